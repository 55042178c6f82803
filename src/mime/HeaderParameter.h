#pragma once

#include "mime/EncodedWord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace serienmail::mime {

// Parameter lines are kept to this many characters; only a single character whose coding is
// longer than a line allows makes one longer.
constexpr std::size_t kParameterLineLength = 78;

// The extended value of a parameter: the charset, an empty language, then the bytes
// percent-encoded except the characters an attribute value may carry as they are. Under
// ISO-2022-JP the text is converted from Shift_JIS first.
std::string extendedParameterValue(const std::string& value, const HeaderCharset& charset);

// One parameter of a part header as the lines that follow the header's first line, each
// starting with `indent`. Printable ASCII without double quote or backslash goes quoted
// (attribute="value"), anything else in the extended form (attribute*=charset''...), which
// readers decode, unlike an encoded word inside quotes. A parameter longer than a line is
// split into numbered sections (attribute*0=, attribute*1=, ...) that end in ";" except the
// last; a section never splits a character.
std::vector<std::string> formatHeaderParameter(std::string_view attribute, const std::string& value,
                                               const HeaderCharset& charset,
                                               std::string_view indent);

} // namespace serienmail::mime
