/*
 * Works with TDateTime, a count of days since 1899-12-30 whose fraction is the time of day, and
 * formats it for message Date headers with a UTC offset. EncodeDateTime and DecodeDateTime convert
 * between calendar parts and that count through day numbers counted from 1970-01-01. Now and
 * LocalUtcOffset read the system clock and time zone unless a test has installed a replacement
 * through the two setters. Helpers for trimming blanks and folding ASCII case follow.
 */
#include "IdGlobal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr long long kMillisecondsPerDay = 24LL * 60 * 60 * 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar. Constant-evaluated, so
// that dates built while other files' globals are initialised are right.
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are shifted to begin in March, so the leap day ends a year, and split into 400-year
    // eras of 146097 days. For 1970-01-01: y 1969, era 4, year of era 369, day of year 306, day of
    // era 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    // This is the inverse of DaysFromCivil: the same era split, then year and month are recovered
    // from the day of a March-based year. Month indices 10 and 11 become January and February of
    // the following calendar year.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

// Equals -25569, so TDateTime 0 is 1899-12-30 and 25569 is 1970-01-01.
constexpr long long kEpochDays = DaysFromCivil(1899, 12, 30);

std::function<TDateTime()>& ClockOverride() {
    static std::function<TDateTime()> clock;
    return clock;
}

std::function<TUtcOffsetMinutes()>& UtcOffsetOverride() {
    static std::function<TUtcOffsetMinutes()> source;
    return source;
}

bool IsBlankOrControl(char c) {
    // Every byte up to and including space counts, so tab, CR, LF and NUL are trimmed; bytes from
    // 0x80 up are kept because the comparison is unsigned.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // For 1970-01-01 12:00, days is 0 - (-25569) = 25569 and 43200000 ms is half a day, giving
    // 25569.5.
    const long long days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays;
    const long long ms =
        ((hour * 60LL + minute) * 60 + second) * 1000 + static_cast<long long>(millisecond);
    return static_cast<double>(days) + static_cast<double>(ms) / kMillisecondsPerDay;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    // Before the epoch the day counts down while the fraction still counts the time of day.
    const double wholeDays = std::trunc(value);
    long long days = static_cast<long long>(wholeDays);
    long long ms = std::llround(std::fabs(value - wholeDays) * kMillisecondsPerDay);
    // Rounding to milliseconds can reach a whole day, as for 0.9999999999; the day then carries
    // and the time becomes 00:00:00.000.
    if (ms >= kMillisecondsPerDay) {
        ms -= kMillisecondsPerDay;
        days += value < 0 ? -1 : 1;
    }
    TDateTimeParts parts;
    CivilFromDays(days + kEpochDays, parts.year, parts.month, parts.day);
    parts.millisecond = static_cast<int>(ms % 1000);
    const long long seconds = ms / 1000;
    parts.second = static_cast<int>(seconds % kSecondsPerMinute);
    parts.minute = static_cast<int>(seconds / kSecondsPerMinute % kMinutesPerHour);
    parts.hour = static_cast<int>(seconds / (kSecondsPerMinute * kMinutesPerHour));
    // 1899-12-30 was a Saturday.
    parts.dayOfWeek = static_cast<int>(((days + 6) % 7 + 7) % 7);
    return parts;
}

TDateTime Now() {
    // An installed override replaces the clock; an empty function restores the system clock.
    if (ClockOverride()) {
        return ClockOverride()();
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<int>(ms.count()));
}

TUtcOffsetMinutes LocalUtcOffset() {
    if (UtcOffsetOverride()) {
        return UtcOffsetOverride()();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        throw EIdFailedToRetreiveTimeZoneInfo();
    }
    // tm_gmtoff is in seconds east of UTC, so 7200 becomes +120 minutes.
    return static_cast<TUtcOffsetMinutes>(local.tm_gmtoff / kSecondsPerMinute);
}

std::string FormatUtcOffset(TUtcOffsetMinutes offset) {
    // -90 gives "-0130", 330 gives "+0530" and 0 gives "+0000".
    const int magnitude = std::abs(offset);
    return std::string(offset >= 0 ? "+" : "-") + TwoDigits(magnitude / kMinutesPerHour) +
           TwoDigits(magnitude % kMinutesPerHour);
}

std::string FormatMessageDate(TDateTime value) {
    // Uses the offset in force now, not the one at the date of the given value.
    return FormatMessageDate(value, LocalUtcOffset());
}

std::string FormatMessageDate(TDateTime value, TUtcOffsetMinutes offset) {
    const TDateTimeParts p = DecodeDateTime(value);
    // The day of month is unpadded while the time fields take two digits, so day 5 at 5:07:09
    // gives "5 ... 05:07:09".
    return std::string(kDayNames[static_cast<std::size_t>(p.dayOfWeek)]) + ", " +
           std::to_string(p.day) + " " + kMonthNames[static_cast<std::size_t>(p.month - 1)] + " " +
           std::to_string(p.year) + " " + TwoDigits(p.hour) + ":" + TwoDigits(p.minute) + ":" +
           TwoDigits(p.second) + " " + FormatUtcOffset(offset);
}

void SetClockForTesting(std::function<TDateTime()> clock) {
    ClockOverride() = std::move(clock);
}

void SetUtcOffsetSourceForTesting(std::function<TUtcOffsetMinutes()> source) {
    UtcOffsetOverride() = std::move(source);
}

std::string TrimLeft(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlankOrControl);
    return std::string(first, text.end());
}

std::string TrimRight(const std::string& text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankOrControl);
    return std::string(text.begin(), last.base());
}

std::string Trim(const std::string& text) {
    return TrimLeft(TrimRight(text));
}

std::string UpperCase(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        // Only ASCII letters change; all other bytes, including those of UTF-8 sequences, stay as
        // they are.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

bool SameText(const std::string& a, const std::string& b) {
    return UpperCase(a) == UpperCase(b);
}
