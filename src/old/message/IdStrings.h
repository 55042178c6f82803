#pragma once

#include <string>
#include <vector>

// Text is 8-bit in the system code page; a string list is an ordered list of such lines.
using TStringList = std::vector<std::string>;
