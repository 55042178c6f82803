#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace serienmail::mime {

// Trimming removes blanks and control characters (every byte up to 32).
std::string trim(std::string_view text);
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);
// trimRight without a copy.
void trimRightInPlace(std::string& text);
// Nothing that trim() would leave: blanks and control characters only (or nothing at all).
bool isBlank(std::string_view text);

// ASCII upper case; bytes of 128 and above stay as they are.
std::string upperCase(std::string_view text);
// Equal apart from ASCII case.
bool sameText(std::string_view a, std::string_view b);
// Whether the text holds a CR or LF, which would end a header or command line early.
inline bool hasLineBreak(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
}

} // namespace serienmail::mime
