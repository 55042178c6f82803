#pragma once

#include "mime/ByteSink.h"
#include "mime/EncodedWord.h"
#include "mime/HeaderFields.h"
#include "mime/Message.h"

#include <cstddef>
#include <optional>
#include <string>

namespace serienmail::mime {

// What one write of a message takes from outside the message: everything that differs
// between two sends of the same message.
struct WriteContext {
    // Value of "Date", e.g. formatLocalMessageDate(now); empty leaves the header out.
    std::string date;
    // Value of "Message-ID", e.g. generator.newId(messageIdDomain(from.address, hostName)).
    std::string messageId;
    // How header text (and attachment names) outside ASCII are encoded.
    HeaderCharset headerCharset;
    // When set, replaces (an empty value: removes) the "X-Mailer" line among the message's
    // extra headers for this write, as a sender does with its mail agent name.
    std::optional<std::string> mailer;
};

// Writes a message as the text that follows the SMTP data command (without transparency
// dots): header lines, the empty separator line and the body, plain or as MIME multipart
// with text parts and Base64 attachments. Attachment files are read in chunks while they
// are written. The message is never changed; part defaults apply to the write only.
class MessageWriter {
public:
    static constexpr const char* kMixedBoundary = "=_NextPart_2rfkmrgxsadvnqw3nerasdf";
    static constexpr const char* kRelatedBoundary = "=_NextPart_2relrfksadvnqmrgxw3nerasdf";
    static constexpr const char* kAlternativeBoundary = "=_NextPart_2altrfkmrgxsadvnqw3nerasdf";
    static constexpr const char* kMultipartPreamble = "This is a multi-part message in MIME format";
    // Chunks of kBase64BytesPerLine read from an attachment file at a time.
    static constexpr std::size_t kAttachmentChunksPerRead = 1024;

    explicit MessageWriter(WriteContext context) : context_(std::move(context)) {}

    const WriteContext& context() const { return context_; }

    // The header lines the message is written with, after checking that no header field,
    // part field or extra header line holds CR or LF (HeaderLineBreakError), so that a
    // send can refuse the message before anything of it goes out.
    HeaderFields prepareHeaders(const Message& message) const;

    // Writes the whole message; prepares (and so checks) the header lines first. Raises
    // TextPartCountError after the header lines when the message has exactly one text part,
    // AttachmentFileError when an attachment cannot be opened (after its boundary line) or
    // read, LineBreakError when a generated line would hold CR or LF.
    void write(const Message& message, ByteSink& sink) const;
    // The same with the header lines prepareHeaders() gave for this message, which a sender
    // that checked them first need not build again.
    void write(const Message& message, const HeaderFields& headers, ByteSink& sink) const;

private:
    WriteContext context_;
};

} // namespace serienmail::mime
