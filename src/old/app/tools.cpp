/*
 * Integer parsing, two-digit formatting and the ini form of the SMTP password. parseInteger skips
 * leading blanks and a sign. It then reads hexadecimal after "0x", "$" or "x", and decimal
 * otherwise, allowing no trailing text. strToIntStrict turns a failed parse into EConvertError.
 * Passwords are XORed byte by byte and stored as they are when the ini line can carry them;
 * otherwise they get a leading mark and percent escapes, and passwordFromIniValue reverses either
 * form.
 */
#include "tools.h"

#include "AppErrors.h"
#include "IniFile.h"

#include <cstdint>
#include <limits>

namespace {

constexpr unsigned char ScrambleByte = 0x5A;

// A scrambled real password never starts with this byte: its clear text would begin with NUL.
constexpr char EscapedPasswordMark = 'Z';
constexpr char EscapeIntroducer = '%';

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Hexadecimal digits as a 32-bit pattern (up to 8 digits, "$FFFFFFFF" is -1).
std::optional<int> parseHex(const std::string& digits, bool negative) {
    constexpr std::size_t MaxHexDigits = 8;
    if (digits.empty() || digits.size() > MaxHexDigits)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (!isHexDigit(c))
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(hexValue(c));
    }
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::optional<int> parseDecimal(const std::string& digits, bool negative) {
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // One above the int maximum is let through so that "-2147483648" parses; the positive case
        // is rejected below.
        if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

bool mustEscape(unsigned char c) {
    // Control bytes, space, DEL, both quotes and the escape character itself are escaped; bytes
    // above 0x7F pass through.
    return c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == EscapeIntroducer;
}

std::string escapeBytes(const std::string& bytes) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (mustEscape(c)) {
            out += EscapeIntroducer;
            out += Hex[c >> 4];
            out += Hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string unescapeBytes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only with two hex digits after it; otherwise it is copied as is, so
        // "%4" stays "%4".
        if (text[i] == EscapeIntroducer && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
            isHexDigit(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string scramblePassword(const std::string& text) {
    std::string out = text;
    // XOR with the same byte both scrambles and unscrambles, so this one function serves both
    // directions.
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ ScrambleByte);
    return out;
}

std::string twoDigits(int value) {
    std::string text = std::to_string(value);
    // Only 0 to 9 get a leading zero; negative and larger values are returned unchanged.
    return value >= 0 && value < 10 ? "0" + text : text;
}

std::optional<int> parseInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string rest = text.substr(i);
    // The prefix needs at least one digit after it. "0x" alone falls through to decimal and fails
    // there.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return parseHex(rest.substr(2), negative);
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        return parseHex(rest.substr(1), negative);
    // Trailing blanks are not skipped, so "12 " fails.
    return parseDecimal(rest, negative);
}

int strToIntStrict(const std::string& text) {
    std::optional<int> value = parseInteger(text);
    if (!value)
        throw EConvertError(text);
    return *value;
}

std::string passwordToIniValue(const std::string& clear) {
    std::string scrambled = scramblePassword(clear);
    // Stored plain only when the ini can hold the scrambled bytes unchanged and they do not begin
    // with the mark, which would be read back as escaped.
    bool plain = TIniFile::lineCarriesAsIs(scrambled) &&
                 (scrambled.empty() || scrambled.front() != EscapedPasswordMark);
    if (plain)
        return scrambled;
    // Escaping leaves only printable bytes; passwordFromIniValue sees the mark and unescapes them
    // before unscrambling.
    return EscapedPasswordMark + escapeBytes(scrambled);
}

std::string passwordFromIniValue(const std::string& stored) {
    if (!stored.empty() && stored.front() == EscapedPasswordMark)
        return scramblePassword(unescapeBytes(stored.substr(1)));
    return scramblePassword(stored);
}
