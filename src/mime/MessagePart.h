#pragma once

#include "mime/HeaderFields.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace serienmail::mime {

// A text alternative of a multipart message. Empty fields take their defaults when written
// (text/plain, quoted-printable).
struct TextPart {
    TextPart() = default;
    explicit TextPart(std::vector<std::string> lines) : body(std::move(lines)) {}

    std::vector<std::string> body;
    std::string contentType;
    std::string contentTransferEncoding;
    // Lines written after the part's own header lines.
    HeaderFields extraHeaders;
};

// A file attached to the message, read and coded while the message is written. Empty fields
// take their defaults when written (base64, attachment, application/octet-stream).
struct AttachmentPart {
    AttachmentPart() = default;
    explicit AttachmentPart(std::string path) : fileName(std::move(path)) {}

    // Path of the file to attach.
    std::string fileName;
    std::string contentType;
    std::string contentTransferEncoding;
    std::string contentDisposition;
    // Lines written after the part's own header lines; a "Content-ID" makes the message
    // multipart/related.
    HeaderFields extraHeaders;
};

using MessagePart = std::variant<TextPart, AttachmentPart>;

} // namespace serienmail::mime
