#pragma once

#include <string>
#include <utility>
#include <vector>

// Name and decoded value of each header, as Python's email package reads a header block
// (CR LF line ends). Address headers give "display name|address" per address, joined by " ; ".
// Defects the parser found come as entries named "DEFECT".
std::vector<std::pair<std::string, std::string>> parseHeadersWithPython(const std::string& block);

// Latin-1 bytes of a UTF-8 literal (test data for the ISO-8859-1 setting).
std::string latin1(const std::string& utf8);
