/*
 * Turns the SMTP password into the value stored in the INI file and back again. Each byte is first
 * xored with a fixed byte by scramblePassword, which also undoes it. If the scrambled bytes fit a
 * plain INI line as they are and do not start with the mark, they are stored unchanged. Otherwise
 * they are stored as the mark followed by percent escapes. Reading looks at the first byte to tell
 * the two forms apart.
 */
#include "merge/Password.h"

#include "merge/IniStore.h"

namespace serienmail::merge {

namespace {

constexpr unsigned char kScrambleByte = 0x5A;

// A scrambled real password never starts with this byte: its clear text would begin with NUL.
constexpr char kEscapedPasswordMark = 'Z';
constexpr char kEscapeIntroducer = '%';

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

// Escapes blanks, controls, DEL, both quote signs and '%' itself. The escaped text then holds none
// of the bytes that made the plain form unusable, and a literal '%' cannot be read back as an
// escape. For example, a line-break byte becomes "%0A".
bool mustEscape(unsigned char c) {
    return c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == kEscapeIntroducer;
}

std::string escapeBytes(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (mustEscape(c)) {
            out += kEscapeIntroducer;
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string unescapeBytes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it is. escapeBytes never writes one, so
        // only a value edited by hand reaches that case.
        if (text[i] == kEscapeIntroducer && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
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
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleByte);
    return out;
}

std::string passwordToIniValue(const std::string& clear) {
    const std::string scrambled = scramblePassword(clear);
    const bool plain = IniStore::lineCarriesAsIs(scrambled) &&
                       (scrambled.empty() || scrambled.front() != kEscapedPasswordMark);
    if (plain)
        return scrambled;
    // The escaped form is also used when the scrambled text happens to start with the mark, so
    // reading never mistakes a plain value for an escaped one.
    return kEscapedPasswordMark + escapeBytes(scrambled);
}

std::string passwordFromIniValue(const std::string& stored) {
    if (!stored.empty() && stored.front() == kEscapedPasswordMark)
        return scramblePassword(unescapeBytes(stored.substr(1)));
    return scramblePassword(stored);
}

} // namespace serienmail::merge
