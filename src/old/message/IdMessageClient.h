#pragma once

#include "IdCoder3To4.h"
#include "IdDotStuffer.h"
#include "IdHeaderCoder.h"
#include "IdMessage.h"
#include "IdTCPClient.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

class TIdCoder;

// An attachment file that cannot be opened or read while the message is written.
class EIdAttachmentFileError : public EIdMessageException {
public:
    using EIdMessageException::EIdMessageException;
    static EIdAttachmentFileError CannotOpen(const std::string& path);
    static EIdAttachmentFileError CannotRead(const std::string& path);
};

// Writes a TIdMessage onto the connection as the text that follows the SMTP data command:
// header lines, the empty separator line and the body, plain or as MIME multipart with text
// parts and Base64 attachments. Everything written passes one dot-stuffing filter.
class TIdMessageClient : public TIdTCPClient {
public:
    static constexpr const char* kMixedBoundary = "=_NextPart_2rfkmrgxsadvnqw3nerasdf";
    static constexpr const char* kRelatedBoundary = "=_NextPart_2relrfksadvnqmrgxw3nerasdf";
    static constexpr const char* kAlternativeBoundary = "=_NextPart_2altrfkmrgxsadvnqw3nerasdf";
    static constexpr const char* kMultipartPreamble = "This is a multi-part message in MIME format";
    // Attachments are read and Base64-coded in chunks of this many bytes, one line each.
    static constexpr std::size_t kAttachmentChunkSize = kBase64BytesPerLine;
    // Chunks read from an attachment file at a time, so a file is never in memory whole.
    static constexpr std::size_t kAttachmentChunksPerRead = 1024;

    // The counts over the message's parts and the choices that follow from them for one send.
    struct TBodyLayout {
        int texts = 0;       // T: TIdText parts
        int attachments = 0; // A: TIdAttachment parts
        int related = 0;     // R: attachments with a non-empty "Content-ID"
        // The message's Body goes out quoted-printable (8-bit bytes, overlong lines or line
        // breaks inside a line), labelled with `charset`.
        bool quoteBody = false;
        std::string charset;
        THeaderCharset headerCharset;

        // A message without parts whose body goes out quoted-printable: its own header
        // declares the charset and the transfer encoding.
        bool QuotedPlainMessage() const { return quoteBody && attachments == 0 && texts == 0; }
    };

    // Writes the whole message. Raises EIdTextInvalidCount after the header lines when the
    // message has exactly one text part.
    void EmitMessage(TIdMessage& message);

    // The header lines the message will be written with, after checking that no header
    // field, part header or extra header line of it holds CR or LF (EIdHeaderLineBreak), so
    // that a send can refuse the message before writing anything.
    static std::unique_ptr<TIdHeaderList> PrepareHeaders(const TIdMessage& message);

    // The counts and choices of one send; nothing is stored in the message.
    static TBodyLayout LayoutOf(const TIdMessage& message);
    // The content type written for the message's header in this send.
    static std::string HeaderContentType(const TIdMessage& message, const TBodyLayout& layout);

protected:
    // The next EmitMessage writes these lines (from PrepareHeaders) instead of building them.
    void UsePreparedHeaders(std::unique_ptr<TIdHeaderList> headers) {
        preparedHeaders_ = std::move(headers);
    }

    void EmitHeader(TIdMessage& message, const TBodyLayout& layout);
    void EmitBody(TIdMessage& message, const TBodyLayout& layout);
    void EmitTextPart(TIdText& part, const TBodyLayout& layout);
    void EmitAttachmentPart(TIdAttachment& part, const TBodyLayout& layout);

private:
    // The message's header lines for the content type and transfer encoding of this layout.
    static std::unique_ptr<TIdHeaderList> BuildHeaders(const TIdMessage& message,
                                                       const TBodyLayout& layout);

    void EmitPlainBody(const TIdMessage& message, const TBodyLayout& layout);
    void EmitMixedBody(TIdMessage& message, const TBodyLayout& layout);
    void EmitBodyTextSection(const TIdMessage& message, const TBodyLayout& layout);
    void EmitAlternativeTexts(TIdMessage& message, const TBodyLayout& layout,
                              const std::string& boundary);
    void EmitQuotedLines(const TStringList& lines);
    void EmitCodedLines(const TStringList& lines, TIdCoder& coder, int transferMode);
    void EmitAttachmentData(std::istream& file, const std::string& path, TIdCoder& coder);

    // Writes text through the dot-stuffing filter.
    void WriteData(std::string_view text);
    // Writes one line plus CR LF through the filter; a line holding CR or LF is refused.
    void WriteDataLine(const std::string& line = {});

    std::unique_ptr<TIdHeaderList> preparedHeaders_;
    TIdDotStuffer stuffer_;
    std::string stuffed_;
};
