#include "IdMessageClient.h"

#include "IdCoder.h"
#include "IdCoderText.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string_view>

namespace {

constexpr std::string_view kCRLF = "\r\n";
// Part header lines that continue the previous one start with eight blanks.
const std::string kContinuation = "        ";
const std::string kTextEncodingStatus = "Text wird codiert";
const std::string kAttachmentEncodingStatus = "Anlage wird codiert";
const std::string kQuotedPrintable = "quoted-printable";
const std::string kBase64 = "base64";
const std::string kCharsetParameter = "charset=";

// Two plain searches: every body line passes here, so this stays cheap.
bool HasLineBreak(std::string_view text) {
    return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos;
}

// A byte that a 7-bit line of SMTP data cannot carry as it is.
bool IsUnsafeBodyByte(unsigned char b) {
    return b >= 128 || b == 0 || b == '\r' || b == '\n';
}

// Such a body would be garbled or refused on the way (8-bit bytes without a declared charset,
// lines beyond what SMTP carries, line breaks inside a line), so it goes out quoted-printable.
bool BodyNeedsQuoting(const TStringList& lines) {
    for (const std::string& line : lines) {
        if (line.size() > kSmtpMaxLineLength)
            return true;
        for (char c : line)
            if (IsUnsafeBodyByte(static_cast<unsigned char>(c)))
                return true;
    }
    return false;
}

const std::string kShiftJisCharset = "Shift_JIS";

TStringList Iso2022JpLines(const TStringList& lines) {
    TStringList converted;
    converted.reserve(lines.size());
    for (const std::string& line : lines)
        converted.push_back(ShiftJisToIso2022Jp(line));
    return converted;
}

std::size_t FindNoCase(const std::string& text, const std::string& what) {
    return UpperCase(text).find(UpperCase(what));
}

// The value of a "charset=" parameter in the text, without quotes; empty when there is none.
std::string CharsetParameter(const std::string& text) {
    const std::size_t at = FindNoCase(text, kCharsetParameter);
    if (at == std::string::npos)
        return {};
    std::string value = text.substr(at + kCharsetParameter.size());
    value = value.substr(0, value.find_first_of("; \t"));
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return value;
}

// The charset the message's body text is in: the message's CharSet (a bare name or a
// "charset=" parameter), else a charset parameter of its ContentType, else `fallback`.
std::string MessageCharset(const TIdMessage& message, const std::string& fallback) {
    std::string charset = CharsetParameter(message.CharSet);
    const std::string bare = Trim(message.CharSet);
    if (charset.empty() && bare.find_first_of("=; \t\"") == std::string::npos)
        charset = bare;
    if (charset.empty())
        charset = CharsetParameter(message.ContentType);
    return charset.empty() ? fallback : charset;
}

// The content type with a proper charset parameter: kept when it has one, otherwise built
// from the caller's type (text/plain when there is none).
std::string DeclareCharset(const std::string& contentType, const std::string& baseType,
                           const std::string& charset) {
    if (FindNoCase(contentType, kCharsetParameter) != std::string::npos)
        return contentType;
    std::string base = baseType;
    while (!base.empty() && (base.back() == ';' || static_cast<unsigned char>(base.back()) <= ' '))
        base.pop_back();
    return (base.empty() ? "text/plain" : base) + "; " + kCharsetParameter + charset;
}

std::string QuotedParameter(const std::string& value) {
    return "\"" + value + "\"";
}

// The file name without its folder: the text after the last "/" or "\".
std::string FileNameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// name= as encoded words on one line (mail programs decode them in the quoted value).
std::string EncodedNameParameter(const std::string& name, const THeaderCharset& charset) {
    std::string encoded = EncodeHeaderText(name, "\"", charset);
    for (std::size_t at; (at = encoded.find("\r\n\t")) != std::string::npos;)
        encoded.replace(at, 3, " ");
    return QuotedParameter(encoded);
}

// filename*= in the extended form: charset, empty language, then the bytes percent-encoded
// except the characters an attribute value may carry as they are.
std::string ExtendedFilenameValue(const std::string& name, const THeaderCharset& charset) {
    static constexpr std::string_view kPlain = "!#$&+-.^_`|~";
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes =
        charset.transferMode == kTransferIso2022Jp ? ShiftJisToIso2022Jp(name) : name;
    std::string value = charset.headerCharset + "''";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 128 && std::isalnum(b)) || kPlain.find(c) != std::string_view::npos) {
            value += c;
        } else {
            value += '%';
            value += kHex[b >> 4];
            value += kHex[b & 15];
        }
    }
    return value;
}

// Ends the work begun at the start of the body in every case.
class WorkScope {
public:
    WorkScope(TIdComponent& component, TWorkMode mode) : component_(component), mode_(mode) {
        component_.StartWork(mode_, 0);
    }
    ~WorkScope() { component_.FinishWork(mode_); }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    TIdComponent& component_;
    TWorkMode mode_;
};

} // namespace

EIdAttachmentFileError EIdAttachmentFileError::CannotOpen(const std::string& path) {
    return EIdAttachmentFileError("Datei " + path + " kann nicht geöffnet werden.");
}

EIdAttachmentFileError EIdAttachmentFileError::CannotRead(const std::string& path) {
    return EIdAttachmentFileError("Datei " + path + " kann nicht gelesen werden.");
}

TIdMessageClient::TBodyLayout TIdMessageClient::LayoutOf(const TIdMessage& message) {
    TBodyLayout layout;
    for (std::size_t i = 0; i < message.Parts.Count(); ++i) {
        const TIdMessagePart& part = message.Parts[i];
        if (dynamic_cast<const TIdText*>(&part)) {
            ++layout.texts;
        } else if (dynamic_cast<const TIdAttachment*>(&part)) {
            ++layout.attachments;
            if (!part.ExtraHeaders.Value("Content-ID").empty())
                ++layout.related;
        }
    }
    layout.headerCharset = SelectHeaderCharset();
    // A plain message converted to 7-bit ISO-2022-JP is judged by what goes out.
    if (layout.texts < 2) {
        if (layout.attachments == 0 && layout.headerCharset.transferMode == kTransferIso2022Jp)
            layout.quoteBody = BodyNeedsQuoting(Iso2022JpLines(message.Body));
        else
            layout.quoteBody = BodyNeedsQuoting(message.Body);
    }
    // Beside attachments the body goes out unconverted, so in the ISO-2022-JP mode its bytes
    // are still those of the Shift_JIS code page.
    const bool shiftJisBytes =
        layout.attachments > 0 && layout.headerCharset.transferMode == kTransferIso2022Jp;
    layout.charset = MessageCharset(message, shiftJisBytes ? kShiftJisCharset
                                                           : layout.headerCharset.headerCharset);
    return layout;
}

std::string TIdMessageClient::HeaderContentType(const TIdMessage& message,
                                                const TBodyLayout& layout) {
    std::string contentType;
    if (layout.related > 0)
        contentType = "multipart/related; type=\"multipart/alternative\"; boundary=" +
                      QuotedParameter(kRelatedBoundary);
    else if (layout.attachments > 0)
        contentType = "multipart/mixed; boundary=" + QuotedParameter(kMixedBoundary);
    else if (layout.texts > 0)
        contentType = "multipart/alternative; boundary=" + QuotedParameter(kMixedBoundary);
    else
        contentType = message.ContentType;
    contentType = contentType.empty() ? message.CharSet : contentType + ";" + message.CharSet;
    if (layout.QuotedPlainMessage())
        contentType = DeclareCharset(contentType, message.ContentType, layout.charset);
    return contentType;
}

std::unique_ptr<TIdHeaderList> TIdMessageClient::BuildHeaders(const TIdMessage& message,
                                                              const TBodyLayout& layout) {
    return message.BuildHeaders(HeaderContentType(message, layout),
                                layout.QuotedPlainMessage() ? std::optional(kQuotedPrintable)
                                                            : std::nullopt);
}

std::unique_ptr<TIdHeaderList> TIdMessageClient::PrepareHeaders(const TIdMessage& message) {
    // Building checks the message's own fields and extra headers; the parts are left.
    auto headers = BuildHeaders(message, LayoutOf(message));
    for (std::size_t i = 0; i < message.Parts.Count(); ++i) {
        const TIdMessagePart& part = message.Parts[i];
        RequireSingleLines(part.PartHeaders);
        RequireSingleLines(part.ExtraHeaders);
    }
    return headers;
}

void TIdMessageClient::EmitMessage(TIdMessage& message) {
    const TBodyLayout layout = LayoutOf(message);
    stuffer_.Reset();
    EmitHeader(message, layout);
    if (layout.texts == 1)
        throw EIdTextInvalidCount();
    WriteDataLine();
    EmitBody(message, layout);
}

void TIdMessageClient::EmitHeader(TIdMessage& message, const TBodyLayout& layout) {
    std::unique_ptr<TIdHeaderList> headers = std::move(preparedHeaders_);
    if (!headers)
        headers = BuildHeaders(message, layout);
    for (const std::string& line : *headers)
        WriteDataLine(line);
}

void TIdMessageClient::EmitBody(TIdMessage& message, const TBodyLayout& layout) {
    WorkScope work(*this, WorkWrite);
    if (layout.attachments >= 1) {
        EmitMixedBody(message, layout);
    } else if (layout.texts < 2) {
        EmitPlainBody(message, layout);
    } else {
        WriteDataLine(kMultipartPreamble);
        WriteDataLine();
        EmitAlternativeTexts(message, layout, kMixedBoundary);
    }
}

void TIdMessageClient::EmitPlainBody(const TIdMessage& message, const TBodyLayout& layout) {
    ReportStatus(StatusText, kTextEncodingStatus);
    // The lines are converted before any quoting, so that the bytes match the declared charset.
    const bool convert = layout.headerCharset.transferMode == kTransferIso2022Jp;
    const TStringList converted = convert ? Iso2022JpLines(message.Body) : TStringList();
    const TStringList& lines = convert ? converted : message.Body;
    if (layout.quoteBody) {
        EmitQuotedLines(lines);
        return;
    }
    for (const std::string& line : lines)
        WriteDataLine(line);
}

void TIdMessageClient::EmitMixedBody(TIdMessage& message, const TBodyLayout& layout) {
    WriteDataLine(kMultipartPreamble);
    WriteDataLine();
    const std::string boundary = layout.related >= 1 ? kRelatedBoundary : kMixedBoundary;
    WriteDataLine("--" + boundary);
    if (layout.texts < 2) {
        EmitBodyTextSection(message, layout);
    } else {
        WriteDataLine("Content-Type: multipart/alternative; ");
        WriteDataLine(kContinuation + "boundary=" + QuotedParameter(kAlternativeBoundary));
        WriteDataLine();
        EmitAlternativeTexts(message, layout, kAlternativeBoundary);
    }
    for (std::size_t i = 0; i < message.Parts.Count(); ++i) {
        if (auto* attachment = dynamic_cast<TIdAttachment*>(&message.Parts[i])) {
            WriteDataLine();
            WriteDataLine("--" + boundary);
            EmitAttachmentPart(*attachment, layout);
        }
    }
    WriteDataLine("--" + boundary + "--");
}

// The message's Body as the first section of a message with attachments.
void TIdMessageClient::EmitBodyTextSection(const TIdMessage& message, const TBodyLayout& layout) {
    if (layout.quoteBody) {
        WriteDataLine("Content-Type: text/plain; " + kCharsetParameter + layout.charset);
        WriteDataLine("Content-Transfer-Encoding: " + kQuotedPrintable);
        WriteDataLine();
        EmitQuotedLines(message.Body);
        return;
    }
    WriteDataLine("Content-Type: text/plain");
    WriteDataLine("Content-Transfer-Encoding: 7bit");
    WriteDataLine();
    for (const std::string& line : message.Body)
        WriteDataLine(line);
}

void TIdMessageClient::EmitAlternativeTexts(TIdMessage& message, const TBodyLayout& layout,
                                            const std::string& boundary) {
    for (std::size_t i = 0; i < message.Parts.Count(); ++i) {
        if (auto* text = dynamic_cast<TIdText*>(&message.Parts[i])) {
            WriteDataLine("--" + boundary);
            EmitTextPart(*text, layout);
        }
    }
    WriteDataLine("--" + boundary + "--");
}

void TIdMessageClient::EmitTextPart(TIdText& part, const TBodyLayout& layout) {
    ReportStatus(StatusText, kTextEncodingStatus);
    if (part.ContentType().empty())
        part.SetContentType("text/plain");
    if (part.ContentTransfer().empty())
        part.SetContentTransfer(kQuotedPrintable);
    const std::unique_ptr<TIdCoder> coder =
        FindCoder(part.ContentType(), part.ContentTransfer()).CreateCoder();
    WriteDataLine("Content-Type: " + part.ContentType());
    WriteDataLine("Content-Transfer-Encoding: " + part.ContentTransfer());
    for (const std::string& line : part.ExtraHeaders)
        WriteDataLine(line);
    WriteDataLine();
    EmitCodedLines(part.Body, *coder, layout.headerCharset.transferMode);
    WriteDataLine();
}

// The lines are quoted as they are: a caller converts them first where that is due.
void TIdMessageClient::EmitQuotedLines(const TStringList& lines) {
    const std::unique_ptr<TIdCoder> coder = FindCoder("text/plain", kQuotedPrintable).CreateCoder();
    EmitCodedLines(lines, *coder, kTransferPlain);
}

// Each line with its CR LF is coded on its own; the coder's output carries its line ends.
void TIdMessageClient::EmitCodedLines(const TStringList& lines, TIdCoder& coder, int transferMode) {
    std::string coded;
    for (const std::string& line : lines) {
        coder.FeedInput(line);
        coder.FeedInput(kCRLF);
        coded.clear();
        coder.FinishInputTo(coded);
        WriteData(transferMode == kTransferIso2022Jp ? ShiftJisToIso2022Jp(coded) : coded);
    }
}

void TIdMessageClient::EmitAttachmentPart(TIdAttachment& part, const TBodyLayout& layout) {
    ReportStatus(StatusText, kAttachmentEncodingStatus);
    if (part.ContentTransfer().empty())
        part.SetContentTransfer(kBase64);
    if (part.ContentDisposition().empty())
        part.SetContentDisposition("attachment");
    const TIdCoderItem& coderItem = FindCoder(part.ContentType(), part.ContentTransfer());
    if (part.ContentTransfer() == kBase64 && part.ContentType().empty())
        part.SetContentType("application/octet-stream");
    const std::unique_ptr<TIdCoder> coder = coderItem.CreateCoder();
    coder->SetAddCRLF(true);

    // Coded straight from the file onto the connection, chunk by chunk: no temporary file.
    std::ifstream file(part.FileName, std::ios::binary);
    if (!file)
        throw EIdAttachmentFileError::CannotOpen(part.FileName);
    part.TempFileName.clear();

    const std::string name = FileNameOnly(part.FileName);
    // A quoted parameter cannot carry bytes outside printable ASCII or a double quote.
    const bool encodeName = NeedsEncodedWord(name, "\"");
    const THeaderCharset& charset = layout.headerCharset;
    WriteDataLine("Content-Type: " + part.ContentType() + ";");
    WriteDataLine(kContinuation + "name=" +
                  (encodeName ? EncodedNameParameter(name, charset) : QuotedParameter(name)));
    WriteDataLine("Content-Transfer-Encoding: " + part.ContentTransfer());
    WriteDataLine("Content-Disposition: " + part.ContentDisposition() + ";");
    WriteDataLine(kContinuation + (encodeName ? "filename*=" + ExtendedFilenameValue(name, charset)
                                              : "filename=" + QuotedParameter(name)));
    for (const std::string& line : part.ExtraHeaders)
        WriteDataLine(line);
    WriteDataLine();
    EmitAttachmentData(file, part.FileName, *coder);
    WriteDataLine();
}

void TIdMessageClient::EmitAttachmentData(std::istream& file, const std::string& path,
                                          TIdCoder& coder) {
    std::string raw(kAttachmentChunkSize * kAttachmentChunksPerRead, '\0');
    std::string coded;
    for (;;) {
        file.read(raw.data(), static_cast<std::streamsize>(raw.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        if (file.bad())
            throw EIdAttachmentFileError::CannotRead(path);
        if (count == 0)
            break;
        coded.clear();
        for (std::size_t at = 0; at < count; at += kAttachmentChunkSize) {
            coder.FeedInput(
                std::string_view(raw).substr(at, std::min(kAttachmentChunkSize, count - at)));
            coder.FinishInputTo(coded);
        }
        WriteData(coded);
        if (file.eof())
            break;
    }
}

void TIdMessageClient::WriteData(std::string_view text) {
    stuffed_.clear();
    stuffer_.Stuff(text, stuffed_);
    WriteText(stuffed_);
}

void TIdMessageClient::WriteDataLine(const std::string& line) {
    if (HasLineBreak(line))
        throw EIdCommandInjection();
    stuffed_.clear();
    stuffer_.Stuff(line, stuffed_);
    stuffer_.Stuff(kCRLF, stuffed_);
    WriteText(stuffed_);
}
