#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One attachment as a mail program sees it after decoding.
struct MailAttachmentSummary {
    std::string filename;
    // The "name" parameter of the part's Content-Type, decoded.
    std::string name;
    std::string contentType;
    std::string transferEncoding;
    std::size_t size = 0;
    std::string sha256;
};

// What Python's email package (policy=default) makes of a message: decoded headers, the body
// text with LF line ends, attachments, and the defects it found. Texts are UTF-8.
struct MailSummary {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    std::string body;
    std::vector<std::string> texts;
    std::vector<MailAttachmentSummary> attachments;
    std::vector<std::string> defects;
    // Defects of the header lines of the message and of every part: "Name: Class: text".
    std::vector<std::string> headerDefects;
    std::size_t maxLineLength = 0;

    // The first header of that name (ignoring case), empty when there is none.
    std::string header(const std::string& name) const;
    int headerCount(const std::string& name) const;
};

// Parses the raw message with tests/scripts/check_mail.py; throws when the parse fails.
MailSummary checkMail(const std::string& rawMessage);

// The raw message without the header lines of that name (ignoring case) and their
// continuation lines; for comparing mails whose "Message-ID" differs by design.
std::string withoutHeader(const std::string& rawMessage, const std::string& name);

// Lower-case hex SHA-256, for comparing attachment bytes with the summary.
std::string sha256Hex(const std::string& bytes);
