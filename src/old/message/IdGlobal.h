#pragma once

#include "IdException.h"

#include <functional>
#include <string>

// A point in time as days since 1899-12-30 00:00 local time; the fraction is the time of day.
using TDateTime = double;

// Offset of local time from UTC in minutes, positive east of UTC (+60 for CET).
using TUtcOffsetMinutes = int;

// The broken-down form of a TDateTime.
struct TDateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    // 0 = Sunday ... 6 = Saturday
    int dayOfWeek = 6;
};

// Raised when the C library cannot tell the offset of local time from UTC.
class EIdFailedToRetreiveTimeZoneInfo : public EIdException {
public:
    EIdFailedToRetreiveTimeZoneInfo()
        : EIdException("Einlesen der Zeitzonen-Informationen ist fehlgeschlagen.") {}
};

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
TDateTimeParts DecodeDateTime(TDateTime value);

// The current local date and time (or the clock installed for tests).
TDateTime Now();

// Current offset of local time from UTC, from the C library's tm_gmtoff (or the source
// installed for tests). Raises EIdFailedToRetreiveTimeZoneInfo when it cannot be read.
TUtcOffsetMinutes LocalUtcOffset();

// "+0100", "-0500", "+0000".
std::string FormatUtcOffset(TUtcOffsetMinutes offset);

// "Mon, 7 Dec 2026 10:51:43 +0100": the date with the offset in force now.
std::string FormatMessageDate(TDateTime value);
std::string FormatMessageDate(TDateTime value, TUtcOffsetMinutes offset);

// Tests fix the clock and the time zone with these; an empty function restores the system's.
void SetClockForTesting(std::function<TDateTime()> clock);
void SetUtcOffsetSourceForTesting(std::function<TUtcOffsetMinutes()> source);

// Trimming removes blanks and control characters (every byte up to 32).
std::string Trim(const std::string& text);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);

// ASCII upper case; bytes of 128 and above stay as they are.
std::string UpperCase(const std::string& text);
bool SameText(const std::string& a, const std::string& b);
