#include "mime/HeaderParameter.h"

#include "mime/Ascii.h"

#include <algorithm>
#include <cctype>

namespace serienmail::mime {

namespace {

constexpr std::string_view kPlainAttributeChars = "!#$&+-.^_`|~";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kEsc = '\x1b';

using Lines = std::vector<std::string>;

bool isHighByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool isUtf8(const std::string& charsetName) {
    return sameText(charsetName, "UTF-8") || sameText(charsetName, "UTF8");
}

std::string percentEncoded(std::string_view bytes) {
    std::string coded;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x80 && std::isalnum(b)) ||
            kPlainAttributeChars.find(c) != std::string_view::npos) {
            coded += c;
        } else {
            coded += '%';
            coded += kHexDigits[b >> 4];
            coded += kHexDigits[b & 0xF];
        }
    }
    return coded;
}

// Length of the run at the start of `bytes` that no section may split. Every section is
// decoded on its own by some readers, so a UTF-8 character, an ISO-2022-JP run from its
// switch to JIS up to the switch back, and in any other charset a run of 8-bit bytes stay
// whole.
std::size_t unitLength(std::string_view bytes, const HeaderCharset& charset) {
    if (charset.transfer == HeaderTransfer::Iso2022Jp) {
        if (bytes.size() >= 2 && bytes[0] == kEsc && bytes[1] == '$') {
            const std::size_t back = bytes.find(std::string_view("\x1b("), 1);
            return back == std::string_view::npos ? bytes.size() : std::min(back + 3, bytes.size());
        }
        return 1;
    }
    std::size_t length = 1;
    if (isUtf8(charset.name)) {
        while (length < bytes.size() && isUtf8Continuation(bytes[length])) {
            ++length;
        }
    } else if (isHighByte(bytes[0])) {
        while (length < bytes.size() && isHighByte(bytes[length])) {
            ++length;
        }
    }
    return length;
}

// The value cut into the pieces that sections are filled with, each already coded.
Lines codedUnits(const std::string& value, bool extended, const HeaderCharset& charset) {
    Lines units;
    if (!extended) {
        for (char c : value) {
            units.emplace_back(1, c);
        }
        return units;
    }
    const std::string bytes =
        charset.transfer == HeaderTransfer::Iso2022Jp ? shiftJisToIso2022Jp(value) : value;
    const std::string_view rest(bytes);
    for (std::size_t at = 0; at < rest.size();) {
        const std::size_t length = unitLength(rest.substr(at), charset);
        units.push_back(percentEncoded(rest.substr(at, length)));
        at += length;
    }
    return units;
}

// Numbered sections, each filled with as many units as leave room for its closing quote
// and the ";" that separates it from the next.
Lines sectionLines(std::string_view attribute, const Lines& units, bool extended,
                   const HeaderCharset& charset, std::string_view indent) {
    const std::size_t tail = (extended ? 0 : 1) + 1;
    Lines lines;
    std::string line;
    bool holdsUnit = false;
    auto open = [&] {
        line = std::string(indent) + std::string(attribute) + "*" + std::to_string(lines.size()) +
               (extended ? "*=" : "=\"");
        if (extended && lines.empty()) {
            line += charset.name + "''";
        }
        holdsUnit = false;
    };
    auto close = [&] { lines.push_back(line + (extended ? "" : "\"")); };
    open();
    for (const std::string& unit : units) {
        if (holdsUnit && line.size() + unit.size() + tail > kParameterLineLength) {
            close();
            open();
        }
        line += unit;
        holdsUnit = true;
    }
    close();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        lines[i] += ';';
    }
    return lines;
}

} // namespace

std::string extendedParameterValue(const std::string& value, const HeaderCharset& charset) {
    const std::string bytes =
        charset.transfer == HeaderTransfer::Iso2022Jp ? shiftJisToIso2022Jp(value) : value;
    return charset.name + "''" + percentEncoded(bytes);
}

std::vector<std::string> formatHeaderParameter(std::string_view attribute, const std::string& value,
                                               const HeaderCharset& charset,
                                               std::string_view indent) {
    const bool extended = needsEncodedWord(value, "\"\\");
    const std::string whole =
        std::string(indent) + std::string(attribute) +
        (extended ? "*=" + extendedParameterValue(value, charset) : "=\"" + value + "\"");
    if (whole.size() <= kParameterLineLength) {
        return {whole};
    }
    return sectionLines(attribute, codedUnits(value, extended, charset), extended, charset, indent);
}

} // namespace serienmail::mime
