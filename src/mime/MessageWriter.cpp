#include "mime/MessageWriter.h"

#include "mime/Ascii.h"
#include "mime/Base64.h"
#include "mime/Coder.h"
#include "mime/HeaderParameter.h"
#include "mime/MessageError.h"
#include "mime/QuotedPrintable.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string_view>

namespace serienmail::mime {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Part header lines that continue the previous one start with eight blanks.
const std::string kContinuation = "        ";
const std::string kQuotedPrintable = "quoted-printable";
const std::string kBase64 = "base64";
const std::string kCharsetParameter = "charset=";
const std::string kShiftJisCharset = "Shift_JIS";
const std::string kContentType = "Content-Type";
const std::string kContentTransferEncoding = "Content-Transfer-Encoding";
const std::string kContentDisposition = "Content-Disposition";
const std::string kMimeVersion = "1.0";

using Lines = std::vector<std::string>;

// A CR or LF of the caller's text would end the header line and start a header of its own.
void requireSingleLine(const std::string& header, const std::string& value) {
    if (hasLineBreak(value)) {
        throw HeaderLineBreakError(header);
    }
}

void requireSingleLine(const std::string& header, const Mailbox& mailbox) {
    requireSingleLine(header, mailbox.name);
    requireSingleLine(header, mailbox.address);
}

void requireSingleLine(const std::string& header, const MailboxList& list) {
    for (const Mailbox& mailbox : list) {
        requireSingleLine(header, mailbox);
    }
}

// Names the header of the offending line; a line without a name by its text up to the break.
void requireSingleLines(const HeaderFields& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string name = lines.nameAt(i).empty() ? lines[i] : lines.nameAt(i);
        requireSingleLine(name.substr(0, name.find_first_of("\r\n")), lines[i]);
    }
}

void requireSingleLines(const MessagePart& part) {
    if (const auto* text = std::get_if<TextPart>(&part)) {
        requireSingleLine(kContentType, text->contentType);
        requireSingleLine(kContentTransferEncoding, text->contentTransferEncoding);
        requireSingleLines(text->extraHeaders);
        return;
    }
    const auto& attachment = std::get<AttachmentPart>(part);
    requireSingleLine(kContentType, attachment.contentType);
    requireSingleLine(kContentTransferEncoding, attachment.contentTransferEncoding);
    requireSingleLine(kContentDisposition, attachment.contentDisposition);
    requireSingleLines(attachment.extraHeaders);
}

// Entries separated by ","; one holding a control character, blank, comma or double quote
// is quoted, its double quotes doubled.
std::string commaText(const Lines& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        const bool quote = std::any_of(entry.begin(), entry.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
        });
        std::string item = entry;
        if (quote) {
            item = "\"";
            for (char c : entry) {
                item += c;
                if (c == '"') {
                    item += '"';
                }
            }
            item += '"';
        }
        text += (i == 0 ? "" : ",") + item;
    }
    return text;
}

// Sets a generated header; a value of nothing but blanks is left out like an empty one.
void setHeader(HeaderFields& headers, const std::string& name, const std::string& value) {
    headers.setValue(name, isBlank(value) ? std::string() : value);
}

// Folding `headers` (one header) left a line longer than SMTP allows, or moved the whole value
// off the header's own line, which readers take as a blank in front of the text.
bool foldedBadly(const HeaderFields& headers) {
    const bool overlong = std::any_of(headers.begin(), headers.end(), [](const std::string& line) {
        return line.size() > kSmtpMaxLineLength;
    });
    const bool valueMoved = headers.size() > 1 && trim(headers[0]).back() == ':';
    return overlong || valueMoved;
}

// Sets a header of free text. When its first word is too long for the header's line (a subject
// without blanks), the whole text goes into folded encoded words instead.
void setTextHeader(HeaderFields& headers, const std::string& name, const std::string& text,
                   const HeaderCharset& charset) {
    const std::string encoded = encodeHeaderText(text, {}, charset);
    HeaderFields folded;
    folded.setValue(name, encoded);
    if (!foldedBadly(folded)) {
        setHeader(headers, name, encoded);
        return;
    }
    // "Name: " and, as the fold counts it, the first byte of the line break after the word.
    const std::size_t used = name.size() + 3;
    const std::size_t room =
        HeaderFields::kFoldLength > used ? HeaderFields::kFoldLength - used : 0;
    setHeader(headers, name, encodeWholeHeaderText(text, charset, room));
}

// A byte that a 7-bit line of SMTP data cannot carry as it is.
bool isUnsafeBodyByte(unsigned char b) {
    return b >= 128 || b == 0 || b == '\r' || b == '\n';
}

// Such a body would be garbled, refused or marked on the way (8-bit bytes without a declared
// charset, lines longer than a quoted-printable line, line breaks inside a line), so it goes
// out quoted-printable, whose lines all fit.
bool bodyNeedsQuoting(const Lines& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.size() > kQuotedPrintableLineLength ||
               std::any_of(line.begin(), line.end(),
                           [](char c) { return isUnsafeBodyByte(static_cast<unsigned char>(c)); });
    });
}

Lines iso2022JpLines(const Lines& lines) {
    Lines converted;
    converted.reserve(lines.size());
    for (const std::string& line : lines) {
        converted.push_back(shiftJisToIso2022Jp(line));
    }
    return converted;
}

std::size_t findNoCase(const std::string& text, const std::string& what) {
    return upperCase(text).find(upperCase(what));
}

// The value of a "charset=" parameter in the text, without quotes; empty when there is none.
std::string charsetParameter(const std::string& text) {
    const std::size_t at = findNoCase(text, kCharsetParameter);
    if (at == std::string::npos) {
        return {};
    }
    std::string value = text.substr(at + kCharsetParameter.size());
    value = value.substr(0, value.find_first_of("; \t"));
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return value;
}

// The charset the message's body text is in: the message's charset (a bare name or a
// "charset=" parameter), else a charset parameter of its content type, else `fallback`.
std::string messageCharset(const Message& message, const std::string& fallback) {
    std::string charset = charsetParameter(message.charset);
    const std::string bare = trim(message.charset);
    if (charset.empty() && bare.find_first_of("=; \t\"") == std::string::npos) {
        charset = bare;
    }
    if (charset.empty()) {
        charset = charsetParameter(message.contentType);
    }
    return charset.empty() ? fallback : charset;
}

// The content type with a proper charset parameter: kept when it has one, otherwise built
// from the caller's type (text/plain when there is none).
std::string declareCharset(const std::string& contentType, const std::string& baseType,
                           const std::string& charset) {
    if (findNoCase(contentType, kCharsetParameter) != std::string::npos) {
        return contentType;
    }
    std::string base = baseType;
    while (!base.empty() &&
           (base.back() == ';' || static_cast<unsigned char>(base.back()) <= ' ')) {
        base.pop_back();
    }
    return (base.empty() ? "text/plain" : base) + "; " + kCharsetParameter + charset;
}

std::string quotedParameter(const std::string& value) {
    return "\"" + value + "\"";
}

// The file name without its folder: the text after the last "/" or "\".
std::string fileNameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The counts over the message's parts and the choices that follow from them for one write.
struct BodyLayout {
    int texts = 0;
    int attachments = 0;
    // Attachments with a non-empty "Content-ID".
    int related = 0;
    // The message's body goes out quoted-printable, labelled with `charset`.
    bool quoteBody = false;
    // A message without parts whose body goes out converted to ISO-2022-JP.
    bool convertedBody = false;
    std::string charset;
    HeaderCharset headerCharset;

    // A message without parts whose body goes out quoted-printable: its own header
    // declares the charset and the transfer encoding.
    bool quotedPlainMessage() const { return quoteBody && plainMessage(); }
    // Bytes beyond ASCII in a plain message's body need their charset named.
    bool plainMessageDeclaresCharset() const {
        return (quoteBody || convertedBody) && plainMessage();
    }
    bool plainMessage() const { return attachments == 0 && texts == 0; }
    bool iso2022Jp() const { return headerCharset.transfer == HeaderTransfer::Iso2022Jp; }
};

BodyLayout layoutOf(const Message& message, const HeaderCharset& headerCharset) {
    BodyLayout layout;
    for (const MessagePart& part : message.parts) {
        if (const auto* attachment = std::get_if<AttachmentPart>(&part)) {
            ++layout.attachments;
            if (!attachment->extraHeaders.value("Content-ID").empty()) {
                ++layout.related;
            }
        } else {
            ++layout.texts;
        }
    }
    layout.headerCharset = headerCharset;
    // A plain message converted to 7-bit ISO-2022-JP is judged by what goes out.
    if (layout.texts < 2 && layout.attachments == 0 && layout.iso2022Jp()) {
        const Lines converted = iso2022JpLines(message.body);
        layout.quoteBody = bodyNeedsQuoting(converted);
        layout.convertedBody = converted != message.body;
    } else if (layout.texts < 2) {
        layout.quoteBody = bodyNeedsQuoting(message.body);
    }
    // Beside attachments the body goes out unconverted, so in the ISO-2022-JP mode its bytes
    // are still those of the Shift_JIS code page.
    const bool shiftJisBytes = layout.attachments > 0 && layout.iso2022Jp();
    layout.charset = messageCharset(message, shiftJisBytes ? kShiftJisCharset : headerCharset.name);
    return layout;
}

std::string headerContentType(const Message& message, const BodyLayout& layout) {
    std::string contentType;
    if (layout.related > 0) {
        contentType = "multipart/related; type=\"multipart/alternative\"; boundary=" +
                      quotedParameter(MessageWriter::kRelatedBoundary);
    } else if (layout.attachments > 0) {
        contentType = "multipart/mixed; boundary=" + quotedParameter(MessageWriter::kMixedBoundary);
    } else if (layout.texts > 0) {
        contentType =
            "multipart/alternative; boundary=" + quotedParameter(MessageWriter::kMixedBoundary);
    } else {
        contentType = message.contentType;
    }
    // A ";" with no parameter after it is not a valid content type.
    if (!trim(message.charset).empty()) {
        contentType += (contentType.empty() ? "" : ";") + message.charset;
    }
    if (layout.plainMessageDeclaresCharset()) {
        contentType = declareCharset(contentType, message.contentType, layout.charset);
    }
    return contentType;
}

void requireSingleLines(const Message& message, const std::string& contentType,
                        const std::string& encoding, const HeaderFields& extraHeaders) {
    requireSingleLine("From", message.from);
    requireSingleLine("Subject", message.subject);
    requireSingleLine("To", message.recipients);
    requireSingleLine("Cc", message.ccList);
    for (const std::string& group : message.newsgroups) {
        requireSingleLine("Newsgroups", group);
    }
    requireSingleLine(kContentType, contentType);
    requireSingleLine(kContentTransferEncoding, encoding);
    requireSingleLine("Sender", message.sender);
    requireSingleLine("Reply-To", message.replyTo);
    requireSingleLine("Organization", message.organization);
    requireSingleLine("Disposition-Notification-To", message.receiptRecipient);
    requireSingleLine("References", message.references);
    requireSingleLines(extraHeaders);
    for (const MessagePart& part : message.parts) {
        requireSingleLines(part);
    }
}

HeaderFields buildHeaders(const Message& message, const WriteContext& context,
                          const BodyLayout& layout) {
    const std::string contentType = headerContentType(message, layout);
    const std::string& encoding =
        layout.quotedPlainMessage() ? kQuotedPrintable : message.contentTransferEncoding;
    HeaderFields extraHeaders = message.extraHeaders;
    if (context.mailer) {
        extraHeaders.setValue("X-Mailer", *context.mailer);
    }
    requireSingleLines(message, contentType, encoding, extraHeaders);

    const HeaderCharset& charset = context.headerCharset;
    HeaderFields headers;
    setHeader(headers, "From", formatMailboxForHeader(message.from, charset));
    setTextHeader(headers, "Subject", message.subject, charset);
    setHeader(headers, "To", formatMailboxListForHeader(message.recipients, charset));
    setHeader(headers, "Cc", formatMailboxListForHeader(message.ccList, charset));
    setHeader(headers, "Newsgroups", commaText(message.newsgroups));
    setHeader(headers, kContentType, contentType);
    setHeader(headers, "MIME-Version", kMimeVersion);
    setHeader(headers, kContentTransferEncoding, encoding);
    setHeader(headers, "Sender", formatMailboxForHeader(message.sender, charset));
    setHeader(headers, "Reply-To", formatMailboxListForHeader(message.replyTo, charset));
    setTextHeader(headers, "Organization", message.organization, charset);
    setHeader(headers, "Disposition-Notification-To",
              formatMailboxForHeader(message.receiptRecipient, charset));
    setHeader(headers, "References", message.references);
    setHeader(headers, "Date", context.date);
    setHeader(headers, "Message-ID", context.messageId);
    setHeader(headers, "X-Priority", std::to_string(static_cast<int>(message.priority) + 1));
    setHeader(headers, "X-Library", Message::kLibraryName);
    for (const std::string& line : extraHeaders) {
        headers.add(line);
    }
    return headers;
}

// One write of one message onto a sink.
class BodyWriter {
public:
    BodyWriter(const Message& message, const BodyLayout& layout, ByteSink& sink)
        : message_(message), layout_(layout), sink_(sink) {}

    void writeBody() {
        if (layout_.attachments >= 1) {
            writeMixedBody();
        } else if (layout_.texts < 2) {
            writePlainBody();
        } else {
            writeLine(MessageWriter::kMultipartPreamble);
            writeLine();
            writeAlternativeTexts(MessageWriter::kMixedBoundary);
        }
    }

    void writeLine(std::string_view line = {}) {
        if (hasLineBreak(line)) {
            throw LineBreakError();
        }
        line_.assign(line);
        line_.append(kCrLf);
        sink_.write(line_);
    }

private:
    void writePlainBody() {
        // The lines are converted before any quoting, so that the bytes match the charset.
        const Lines converted = layout_.iso2022Jp() ? iso2022JpLines(message_.body) : Lines();
        const Lines& lines = layout_.iso2022Jp() ? converted : message_.body;
        if (layout_.quoteBody) {
            writeQuotedLines(lines);
            return;
        }
        writeLines(lines);
    }

    void writeMixedBody() {
        writeLine(MessageWriter::kMultipartPreamble);
        writeLine();
        const std::string boundary =
            layout_.related >= 1 ? MessageWriter::kRelatedBoundary : MessageWriter::kMixedBoundary;
        writeLine("--" + boundary);
        if (layout_.texts < 2) {
            writeBodyTextSection();
        } else {
            writeLine("Content-Type: multipart/alternative; ");
            writeLine(kContinuation +
                      "boundary=" + quotedParameter(MessageWriter::kAlternativeBoundary));
            writeLine();
            writeAlternativeTexts(MessageWriter::kAlternativeBoundary);
        }
        for (const MessagePart& part : message_.parts) {
            if (const auto* attachment = std::get_if<AttachmentPart>(&part)) {
                writeLine();
                writeLine("--" + boundary);
                writeAttachmentPart(*attachment);
            }
        }
        writeLine("--" + boundary + "--");
    }

    // The message's body as the first section of a message with attachments.
    void writeBodyTextSection() {
        if (layout_.quoteBody) {
            writeLine("Content-Type: text/plain; " + kCharsetParameter + layout_.charset);
            writeLine("Content-Transfer-Encoding: " + kQuotedPrintable);
            writeLine();
            writeQuotedLines(message_.body);
            return;
        }
        writeLine("Content-Type: text/plain");
        writeLine("Content-Transfer-Encoding: 7bit");
        writeLine();
        writeLines(message_.body);
    }

    void writeAlternativeTexts(const std::string& boundary) {
        for (const MessagePart& part : message_.parts) {
            if (const auto* text = std::get_if<TextPart>(&part)) {
                writeLine("--" + boundary);
                writeTextPart(*text);
            }
        }
        writeLine("--" + boundary + "--");
    }

    void writeTextPart(const TextPart& part) {
        const std::string contentType = part.contentType.empty() ? "text/plain" : part.contentType;
        const std::string encoding =
            part.contentTransferEncoding.empty() ? kQuotedPrintable : part.contentTransferEncoding;
        const std::unique_ptr<Coder> coder =
            CoderRegistry::standard().find(contentType, encoding).create();
        writeLine("Content-Type: " + contentType);
        writeLine("Content-Transfer-Encoding: " + encoding);
        writeLines(part.extraHeaders.lines());
        writeLine();
        writeCodedLines(part.body, *coder, layout_.iso2022Jp());
        writeLine();
    }

    void writeLines(const Lines& lines) {
        for (const std::string& line : lines) {
            writeLine(line);
        }
    }

    // The lines are quoted as they are: a caller converts them first where that is due.
    void writeQuotedLines(const Lines& lines) {
        QuotedPrintableEncoder coder;
        writeCodedLines(lines, coder, false);
    }

    // Each line with its CR LF is coded on its own; the coder's output carries its line ends.
    void writeCodedLines(const Lines& lines, Coder& coder, bool convertToIso2022Jp) {
        std::string coded;
        for (const std::string& line : lines) {
            coder.feed(line);
            coder.feed(kCrLf);
            coded.clear();
            coder.finishTo(coded);
            sink_.write(convertToIso2022Jp ? shiftJisToIso2022Jp(coded) : coded);
        }
    }

    void writeAttachmentPart(const AttachmentPart& part) {
        const std::string encoding =
            part.contentTransferEncoding.empty() ? kBase64 : part.contentTransferEncoding;
        const std::string disposition =
            part.contentDisposition.empty() ? "attachment" : part.contentDisposition;
        const std::unique_ptr<Coder> coder =
            CoderRegistry::standard().find(part.contentType, encoding).create();
        // Only the exact lower-case name gets a default type, as it always did.
        const std::string contentType = encoding == kBase64 && part.contentType.empty()
                                            ? "application/octet-stream"
                                            : part.contentType;
        coder->setAddLineBreaks(true);

        // Coded straight from the file onto the sink, chunk by chunk: no temporary file.
        std::ifstream file(part.fileName, std::ios::binary);
        if (!file) {
            throw AttachmentFileError::cannotOpen(part.fileName);
        }
        const std::string name = fileNameOnly(part.fileName);
        const HeaderCharset& charset = layout_.headerCharset;
        writeLine("Content-Type: " + contentType + ";");
        // Coded, a line break would pass unseen into the name the recipient saves.
        if (hasLineBreak(name)) {
            throw LineBreakError();
        }
        writeLines(formatHeaderParameter("name", name, charset, kContinuation));
        writeLine("Content-Transfer-Encoding: " + encoding);
        writeLine("Content-Disposition: " + disposition + ";");
        writeLines(formatHeaderParameter("filename", name, charset, kContinuation));
        writeLines(part.extraHeaders.lines());
        writeLine();
        writeAttachmentData(file, part.fileName, *coder);
        writeLine();
    }

    void writeAttachmentData(std::istream& file, const std::string& path, Coder& coder) {
        std::string raw(kBase64BytesPerLine * MessageWriter::kAttachmentChunksPerRead, '\0');
        std::string coded;
        for (;;) {
            file.read(raw.data(), static_cast<std::streamsize>(raw.size()));
            const auto count = static_cast<std::size_t>(file.gcount());
            if (file.bad()) {
                throw AttachmentFileError::cannotRead(path);
            }
            if (count == 0) {
                break;
            }
            coded.clear();
            for (std::size_t at = 0; at < count; at += kBase64BytesPerLine) {
                coder.feed(
                    std::string_view(raw).substr(at, std::min(kBase64BytesPerLine, count - at)));
                coder.finishTo(coded);
            }
            sink_.write(coded);
            if (file.eof()) {
                break;
            }
        }
    }

    const Message& message_;
    const BodyLayout& layout_;
    ByteSink& sink_;
    std::string line_;
};

} // namespace

HeaderFields MessageWriter::prepareHeaders(const Message& message) const {
    return buildHeaders(message, context_, layoutOf(message, context_.headerCharset));
}

void MessageWriter::write(const Message& message, ByteSink& sink) const {
    write(message, prepareHeaders(message), sink);
}

void MessageWriter::write(const Message& message, const HeaderFields& headers,
                          ByteSink& sink) const {
    const BodyLayout layout = layoutOf(message, context_.headerCharset);
    BodyWriter writer(message, layout, sink);
    for (const std::string& line : headers) {
        writer.writeLine(line);
    }
    if (layout.texts == 1) {
        throw TextPartCountError();
    }
    writer.writeLine();
    writer.writeBody();
}

} // namespace serienmail::mime
