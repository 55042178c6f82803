/*
 * Byte-wise ASCII helpers: trimming drops every byte up to 32, and case folding touches only a to
 * z, so UTF-8 bytes pass unchanged.
 */
#include "mime/Ascii.h"

#include <algorithm>

namespace serienmail::mime {

namespace {

bool isBlankOrControl(char c) {
    // The unsigned cast keeps bytes of 128 and above, which are negative as char, from counting as
    // controls.
    return static_cast<unsigned char>(c) <= ' ';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string trimLeft(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), isBlankOrControl);
    return std::string(first, text.end());
}

std::string trimRight(std::string_view text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlankOrControl);
    // The reverse iterator's base points one past the last kept byte; an all-blank text gives
    // begin, and so an empty string.
    return std::string(text.begin(), last.base());
}

void trimRightInPlace(std::string& text) {
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isBlankOrControl).base(), text.end());
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlankOrControl);
}

std::string trim(std::string_view text) {
    return trimLeft(trimRight(text));
}

std::string upperCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

bool sameText(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace serienmail::mime
