#include "mime/QuotedPrintable.h"

#include <array>
#include <cstring>

namespace serienmail::mime {

namespace {

constexpr char kCr = '\r';
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kSoftBreak = "=\r\n";
constexpr char kEscape = '=';
constexpr std::size_t kEscapeLength = 3;
constexpr char kHexDigits[] = "0123456789ABCDEF";
// Printable characters that some gateways alter, so they travel escaped.
constexpr std::string_view kUnsafePrintables = "!\"#$@[\\]^`{|}~";

constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kLastPrintable = 126;

bool needsEscape(unsigned char c) {
    return c < kFirstPrintable || c > kLastPrintable || c == kEscape ||
           kUnsafePrintables.find(static_cast<char>(c)) != std::string_view::npos;
}

// The coding of one byte: its characters and their count in the last of the four places.
using ByteCode = std::array<char, 4>;
constexpr std::size_t kCodeLengthAt = 3;

std::array<ByteCode, 256> makeCodeTable() {
    std::array<ByteCode, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c) {
        if (needsEscape(static_cast<unsigned char>(c))) {
            table[c] = {kEscape, kHexDigits[c >> 4], kHexDigits[c & 0xF], kEscapeLength};
        } else {
            table[c] = {static_cast<char>(c), 0, 0, 1};
        }
    }
    return table;
}

const std::array<ByteCode, 256> kByteCodes = makeCodeTable();

const ByteCode& codeOf(char c) {
    return kByteCodes[static_cast<unsigned char>(c)];
}

void appendEscape(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    const char escape[] = {kEscape, kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    out.append(escape, kEscapeLength);
}

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Length of the next soft-broken piece of `text` (longer than a soft line): the full soft
// line length, shortened so that no escape is split.
std::size_t softCutLength(std::string_view text) {
    for (std::size_t back = 0; back < kEscapeLength; ++back) {
        const std::size_t length = kQuotedPrintableSoftLineLength - back;
        if (text[length - 1] == kEscape) {
            return length - 1;
        }
    }
    return kQuotedPrintableSoftLineLength;
}

// Puts out the start of `text` as soft-broken lines until at most `restLength` characters
// are left; returns how much of `text` went out.
std::size_t putOutSoftLines(std::string_view text, std::string& out, std::size_t restLength) {
    std::size_t done = 0;
    while (text.size() - done > restLength) {
        const std::size_t length = softCutLength(text.substr(done));
        out.append(text.substr(done, length));
        out.append(kSoftBreak);
        done += length;
    }
    return done;
}

void escapeLastBlank(std::string& text, std::size_t start) {
    if (text.size() > start && isBlankOrTab(text.back())) {
        const char last = text.back();
        text.pop_back();
        appendEscape(text, last);
    }
}

// Codes bytes that hold no line break onto `out`. Every byte copies its whole table entry
// and moves on by its length: no branch per byte, no call per byte into the string.
void codeText(std::string_view bytes, std::string& out) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * kEscapeLength + 1);
    char* dest = out.data() + start;
    for (const char c : bytes) {
        const ByteCode& code = codeOf(c);
        std::memcpy(dest, code.data(), code.size());
        dest += code[kCodeLengthAt];
    }
    out.resize(static_cast<std::size_t>(dest - out.data()));
}

// Ends the complete line that starts at `lineStart` of `out`: a last blank or tab escaped,
// soft breaks where the line is longer than a quoted-printable line may be, then CR LF.
void endLine(std::string& out, std::size_t lineStart) {
    escapeLastBlank(out, lineStart);
    if (out.size() - lineStart > kQuotedPrintableLineLength) {
        const std::string line = out.substr(lineStart);
        out.resize(lineStart);
        out.append(line, putOutSoftLines(line, out, kQuotedPrintableLineLength));
    }
    out.append(kCrLf);
}

} // namespace

void QuotedPrintableEncoder::reset() {
    pending_.clear();
}

std::size_t QuotedPrintableEncoder::codeBuffer(std::string_view bytes, std::string& out) {
    // A CR at the very end may start a CR LF that the next buffer completes.
    const std::size_t coded = bytes.back() == kCr ? bytes.size() - 1 : bytes.size();
    const std::size_t start = out.size();
    codeLines(bytes.substr(0, coded), out);
    endBlock(out, start);
    return coded;
}

void QuotedPrintableEncoder::completeCoding(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    codeLines(bytes, out);
    escapeLastBlank(pending_, 0);
    out.append(pending_, putOutSoftLines(pending_, out, kQuotedPrintableSoftLineLength));
    pending_.clear();
    endBlock(out, start);
}

void QuotedPrintableEncoder::codeLines(std::string_view bytes, std::string& out) {
    std::size_t lineStart = 0;
    for (auto end = bytes.find(kCrLf); end != std::string_view::npos;
         end = bytes.find(kCrLf, lineStart)) {
        const std::size_t outLineStart = out.size();
        out.append(pending_);
        pending_.clear();
        codeText(bytes.substr(lineStart, end - lineStart), out);
        endLine(out, outLineStart);
        lineStart = end + kCrLf.size();
    }
    codeText(bytes.substr(lineStart), pending_);
    // Cut only what a complete line would be cut at too, whatever its end turns out to be:
    // the output must not depend on where a buffer ends.
    pending_.erase(0, putOutSoftLines(pending_, out, kQuotedPrintableLineLength));
}

std::string encodeQuotedPrintableText(const std::vector<std::string>& lines) {
    std::size_t plainSize = 0;
    for (const auto& text : lines) {
        plainSize += text.size() + kCrLf.size();
    }
    // Room for the plain text and half as much again, which holds the escapes of German
    // text: a long body is then not copied over while it grows.
    std::string result;
    result.reserve(plainSize + plainSize / 2);
    QuotedPrintableEncoder encoder;
    for (const auto& text : lines) {
        encoder.feed(text);
        encoder.feed(kCrLf);
        encoder.finishTo(result);
    }
    return result;
}

} // namespace serienmail::mime
