#pragma once

#include <string>

namespace serienmail::merge {

// Stored form of the SMTP password: every byte xor 0x5A. Its own inverse. It only keeps the
// password from being read at a glance; Mail.ini is owner-only for the rest.
std::string scramblePassword(const std::string& text);

// The value to store under ServerPassword for a password in clear (UTF-8 bytes). A scrambled
// password that a plain INI line carries as it is, is stored scrambled exactly, as older files
// have it; one that it cannot carry (line break, NUL, blank at an end, enclosing quotes) is
// stored in an escaped form ("Z" then %XX escapes) that no scrambled real password begins with.
std::string passwordToIniValue(const std::string& clear);
// The password in clear for a stored value of either form.
std::string passwordFromIniValue(const std::string& stored);

} // namespace serienmail::merge
