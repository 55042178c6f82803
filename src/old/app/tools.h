#pragma once

#include <optional>
#include <string>

// Stored form of the SMTP password: every byte xor 0x5A. Its own inverse.
std::string scramblePassword(const std::string& text);

// The number with a leading zero below 10 ("05", "12").
std::string twoDigits(int value);

// Whole number in the store's integer syntax: optional leading blanks, optional sign, decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing else may follow.
// Empty when the text is not such a number or out of the 32-bit range.
std::optional<int> parseInteger(const std::string& text);

// parseInteger that raises EConvertError ("'%s' ist kein gültiger Integerwert").
int strToIntStrict(const std::string& text);

// The value to store under ServerPassword for a password in clear. A scrambled password that a
// plain INI line carries as it is, is stored scrambled exactly; one that it cannot carry (line
// break, NUL, blank at an end, enclosing quotes) is stored in an escaped form behind a mark that
// no scrambled real password begins with.
std::string passwordToIniValue(const std::string& clear);
// The password in clear for a stored value of either form.
std::string passwordFromIniValue(const std::string& stored);
