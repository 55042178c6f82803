/*
 * Lets tests see a message the way Python's email package does. checkMail feeds the raw message to
 * check_mail.py on stdin, parses the JSON the script prints, and copies its fields into a
 * MailSummary, with attachmentOf converting each attachment object. Header lookups on the summary
 * ignore case. withoutHeader and sha256Hex work on raw bytes, for comparing messages and
 * attachment contents.
 */
#include "MailCheck.h"

#include "PythonRunner.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>
#include <strings.h>

namespace {

std::string text(const QJsonValue& value) {
    return value.toString().toUtf8().toStdString();
}

MailAttachmentSummary attachmentOf(const QJsonObject& o) {
    MailAttachmentSummary a;
    a.filename = text(o.value("filename"));
    a.name = text(o.value("name"));
    a.contentType = text(o.value("content_type"));
    a.transferEncoding = text(o.value("transfer_encoding"));
    // JSON numbers arrive as doubles. A missing size reads as 0.
    a.size = static_cast<std::size_t>(o.value("size").toDouble());
    a.sha256 = text(o.value("sha256"));
    return a;
}

} // namespace

std::string MailSummary::header(const std::string& name) const {
    // Headers keep the parser's order, so the first duplicate wins. A missing name gives an empty
    // string, the same as a header that is present but empty.
    for (const auto& [n, v] : headers)
        if (::strcasecmp(n.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

int MailSummary::headerCount(const std::string& name) const {
    int count = 0;
    for (const auto& entry : headers)
        count += ::strcasecmp(entry.first.c_str(), name.c_str()) == 0 ? 1 : 0;
    return count;
}

MailSummary checkMail(const std::string& rawMessage) {
    const PythonResult run = runPythonScript("check_mail.py", rawMessage, {"-"});
    // A nonzero exit becomes an exception that carries the script's stderr.
    if (run.exitCode != 0)
        throw std::runtime_error("check_mail.py failed: " + run.err);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("check_mail.py printed no JSON: " + run.out);
    const QJsonObject o = doc.object();
    MailSummary s;
    for (const auto& h : o.value("headers").toArray())
        s.headers.emplace_back(text(h.toArray().at(0)), text(h.toArray().at(1)));
    s.contentType = text(o.value("content_type"));
    s.body = text(o.value("body"));
    for (const auto& t : o.value("texts").toArray())
        s.texts.push_back(text(t));
    for (const auto& a : o.value("attachments").toArray())
        s.attachments.push_back(attachmentOf(a.toObject()));
    for (const auto& d : o.value("defects").toArray())
        s.defects.push_back(text(d));
    for (const auto& d : o.value("header_defects").toArray())
        s.headerDefects.push_back(text(d));
    s.maxLineLength = static_cast<std::size_t>(o.value("max_line").toDouble());
    return s;
}

std::string withoutHeader(const std::string& rawMessage, const std::string& name) {
    const std::string prefix = name + ":";
    std::string result;
    bool inHeader = true;
    bool dropping = false;
    std::size_t start = 0;
    while (start < rawMessage.size()) {
        // Lines are split at CRLF and keep their ending. A last line without CRLF runs to the end
        // of the message.
        std::size_t end = rawMessage.find("\r\n", start);
        end = end == std::string::npos ? rawMessage.size() : end + 2;
        const std::string line = rawMessage.substr(start, end - start);
        // The first empty line ends the header block. After it nothing is dropped, so a body line
        // that looks like the header stays.
        if (inHeader && (line == "\r\n" || line.empty()))
            inHeader = false;
        if (inHeader) {
            // A line that starts with a space or tab continues the previous header and keeps its
            // decision. Any other header line decides anew by comparing its start with "name:",
            // ignoring case. For example, with "Message-ID", both "message-id: <a>\r\n" and the
            // following " x\r\n" are dropped.
            const bool continuation = line[0] == ' ' || line[0] == '\t';
            if (!continuation)
                dropping = ::strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0;
        } else {
            dropping = false;
        }
        if (!dropping)
            result += line;
        start = end;
    }
    return result;
}

std::string sha256Hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}
