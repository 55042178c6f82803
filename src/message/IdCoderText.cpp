#include "IdCoderText.h"

#include <array>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kSoftBreak = "=\r\n";
constexpr char kEscape = '=';
constexpr std::size_t kEscapeLength = 3;
constexpr char kHexDigits[] = "0123456789ABCDEF";
// Printable characters that some gateways alter, so they travel escaped.
constexpr std::string_view kUnsafePrintables = "!\"#$@[\\]^`{|}~";

constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kLastPrintable = 126;

// For every byte: true when it is put out as "=XX".
std::array<bool, 256> MakeEscapeTable() {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c) {
        table[c] = c < kFirstPrintable || c > kLastPrintable;
    }
    table[static_cast<unsigned char>(kEscape)] = true;
    for (char c : kUnsafePrintables) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}

const std::array<bool, 256> kNeedsEscape = MakeEscapeTable();

bool NeedsEscape(char c) {
    return kNeedsEscape[static_cast<unsigned char>(c)];
}

char* WriteEscape(char* dest, char c) {
    const auto byte = static_cast<unsigned char>(c);
    dest[0] = kEscape;
    dest[1] = kHexDigits[byte >> 4];
    dest[2] = kHexDigits[byte & 0xF];
    return dest + kEscapeLength;
}

void AppendEscape(std::string& out, char c) {
    char escape[kEscapeLength];
    WriteEscape(escape, c);
    out.append(escape, kEscapeLength);
}

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Length of the next soft-broken piece of `text` (longer than a soft line): the full soft
// line length, shortened so that no escape is split.
std::size_t SoftCutLength(std::string_view text) {
    for (std::size_t back = 0; back < kEscapeLength; ++back) {
        const std::size_t length = kQuotedPrintableSoftLineLength - back;
        if (text[length - 1] == kEscape) {
            return length - 1;
        }
    }
    return kQuotedPrintableSoftLineLength;
}

// Puts out the start of `text` as soft-broken lines until at most a soft line is left;
// returns how much of `text` went out.
std::size_t PutOutSoftLines(std::string_view text, std::string& out) {
    std::size_t done = 0;
    while (text.size() - done > kQuotedPrintableSoftLineLength) {
        const std::size_t length = SoftCutLength(text.substr(done));
        out.append(text.substr(done, length));
        out.append(kSoftBreak);
        done += length;
    }
    return done;
}

// Puts out one complete line: a last blank or tab escaped, then CR LF.
void PutOutLine(std::string_view line, std::string& out) {
    if (line.empty() || !IsBlankOrTab(line.back())) {
        if (line.size() <= kSmtpMaxLineLength) {
            out.append(line);
            out.append(kCRLF);
            return;
        }
    }
    std::string escaped(line);
    if (!line.empty() && IsBlankOrTab(line.back())) {
        escaped.pop_back();
        AppendEscape(escaped, line.back());
    }
    // Whole lines stay whole, as long as SMTP can carry them.
    const std::size_t cut = escaped.size() > kSmtpMaxLineLength ? PutOutSoftLines(escaped, out) : 0;
    out.append(escaped, cut);
    out.append(kCRLF);
}

} // namespace

void TIdQuotedPrintableEncoder::Reset() {
    pending_.clear();
}

std::size_t TIdQuotedPrintableEncoder::CodeBuffer(std::string_view bytes, std::string& out) {
    // A CR at the very end may start a CR LF that the next buffer completes.
    const bool holdBackCR = bytes.back() == kCR;
    const std::size_t coded = holdBackCR ? bytes.size() - 1 : bytes.size();
    CodeBytes(bytes.substr(0, coded));
    PutOutLines(out);
    return coded;
}

void TIdQuotedPrintableEncoder::CompleteCoding(std::string_view bytes, std::string& out) {
    CodeBytes(bytes);
    PutOutLines(out);
    if (pending_.empty()) {
        return;
    }
    std::string rest;
    rest.swap(pending_);
    if (IsBlankOrTab(rest.back())) {
        const char last = rest.back();
        rest.pop_back();
        AppendEscape(rest, last);
    }
    const std::size_t start = out.size();
    const std::size_t cut = PutOutSoftLines(rest, out);
    out.append(rest, cut);
    EndBlock(out, start);
}

void TIdQuotedPrintableEncoder::CodeBytes(std::string_view bytes) {
    // Written through a pointer into room for the worst case: one call per byte into the
    // string's append costs more than the coding itself.
    const std::size_t start = pending_.size();
    pending_.resize(start + bytes.size() * kEscapeLength);
    char* dest = pending_.data() + start;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (!NeedsEscape(c)) {
            *dest++ = c;
        } else if (c == kCR && i + 1 < bytes.size() && bytes[i + 1] == kLF) {
            *dest++ = kCR;
            *dest++ = kLF;
            ++i;
        } else {
            dest = WriteEscape(dest, c);
        }
    }
    pending_.resize(static_cast<std::size_t>(dest - pending_.data()));
}

void TIdQuotedPrintableEncoder::PutOutLines(std::string& out) {
    const std::size_t start = out.size();
    const std::string_view pending = pending_;
    std::size_t lineStart = 0;
    for (auto end = pending.find(kCRLF); end != std::string_view::npos;
         end = pending.find(kCRLF, lineStart)) {
        PutOutLine(pending.substr(lineStart, end - lineStart), out);
        lineStart = end + kCRLF.size();
    }
    lineStart += PutOutSoftLines(pending.substr(lineStart), out);
    pending_.erase(0, lineStart);
    EndBlock(out, start);
}

std::string EncodeQuotedPrintableText(const TStringList& lines) {
    TIdQuotedPrintableEncoder encoder;
    std::string result;
    std::size_t plainSize = 0;
    for (const auto& text : lines) {
        plainSize += text.size() + kCRLF.size();
    }
    result.reserve(plainSize);
    std::string line;
    for (const auto& text : lines) {
        line.assign(text);
        line.append(kCRLF);
        encoder.FeedInput(line);
        encoder.FinishInputTo(result);
    }
    return result;
}
