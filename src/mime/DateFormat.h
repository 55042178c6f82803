#pragma once

#include <chrono>
#include <string>

namespace serienmail::mime {

// Offset of local time from UTC, positive east of UTC (+60 minutes for CET).
using UtcOffset = std::chrono::minutes;

// The offset of local time from UTC in force at `when`, from the C library's tm_gmtoff.
// Raises TimeZoneError when it cannot be read.
UtcOffset localUtcOffset(std::chrono::system_clock::time_point when);

// "+0100", "-0500", "+0000".
std::string formatUtcOffset(UtcOffset offset);

// "Mon, 7 Dec 2026 10:51:43 +0100": the instant `when` as wall-clock time at `offset` from
// UTC, seconds cut off.
std::string formatMessageDate(std::chrono::system_clock::time_point when, UtcOffset offset);

// formatMessageDate with the local offset in force at `when` (TimeZoneError when unknown).
std::string formatLocalMessageDate(std::chrono::system_clock::time_point when);

} // namespace serienmail::mime
