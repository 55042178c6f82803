/*
 * Formats instants as text for a mail Date header. formatMessageDate shifts the instant by a UTC
 * offset and splits the local seconds into days and a second of day by flooring division. It then
 * turns the day count into a calendar date with integer arithmetic alone. Only localUtcOffset
 * consults the C library, to read the zone offset. formatLocalMessageDate keeps the last text per
 * thread and reuses it while the second and the offset stay the same.
 */
#include "mime/DateFormat.h"

#include "mime/MessageError.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace serienmail::mime {

namespace {

using Seconds = std::chrono::seconds;
constexpr long long kSecondsPerDay = 24LL * 60 * 60;
constexpr int kMinutesPerHour = 60;

constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CivilDate {
    int year;
    int month;
    int day;
};

// The date of the proleptic Gregorian calendar `days` after 1970-01-01.
CivilDate civilFromDays(long long days) {
    // Trace for days 0: era 4, doe 135080, yoe 369, doy 306, mp 10. This gives day 1, month 1 and
    // year 369 + 1600 + 1 = 1970.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March (mp 0 gives month 3). January and February (mp 10 and 11)
    // therefore belong to the following year, which the `date.month <= 2` term on the year line
    // adds.
    const unsigned mp = (5 * doy + 2) / 153;
    CivilDate date{};
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (date.month <= 2));
    return date;
}

long long floorDiv(long long a, long long b) {
    // Rounds toward minus infinity. floorDiv(-1, 86400) is -1, not 0, so one second before
    // midnight falls on the day before, at second of day 86399.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

std::string twoDigits(long long value) {
    char text[24];
    // Pads to at least two digits. Larger values are printed in full.
    std::snprintf(text, sizeof text, "%02lld", value);
    return text;
}

} // namespace

UtcOffset localUtcOffset(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r is the reentrant POSIX call, so threads do not share the C library's static tm.
    if (seconds == static_cast<std::time_t>(-1) || localtime_r(&seconds, &local) == nullptr) {
        throw TimeZoneError();
    }
    // tm_gmtoff counts seconds east of UTC. duration_cast to minutes truncates toward zero, which
    // drops any seconds part of an offset.
    return std::chrono::duration_cast<UtcOffset>(Seconds(local.tm_gmtoff));
}

std::string formatUtcOffset(UtcOffset offset) {
    // Example: -330 minutes gives magnitude 330 and "-" "05" "30", so "-0530". An offset of zero
    // is written "+0000".
    const long long magnitude = std::llabs(offset.count());
    return std::string(offset.count() >= 0 ? "+" : "-") + twoDigits(magnitude / kMinutesPerHour) +
           twoDigits(magnitude % kMinutesPerHour);
}

std::string formatMessageDate(std::chrono::system_clock::time_point when, UtcOffset offset) {
    // Flooring keeps an instant half a second into a second within that second, even before the
    // epoch.
    const auto sinceEpoch = std::chrono::floor<Seconds>(when.time_since_epoch());
    // The minutes of the offset are added as seconds. Example: 10:51:43 UTC at +60 becomes
    // 11:51:43.
    const long long local = (sinceEpoch + offset).count();
    const long long days = floorDiv(local, kSecondsPerDay);
    // Always from 0 to 86399, because days was floored.
    const long long secondOfDay = local - days * kSecondsPerDay;
    const CivilDate date = civilFromDays(days);
    // 1970-01-01 was a Thursday.
    const auto weekday = static_cast<std::size_t>(((days + 4) % 7 + 7) % 7);
    // Day 0 gives weekday index 4, "Thu". The double modulo keeps negative days in range: day -1
    // gives 3, "Wed".
    return std::string(kDayNames[weekday]) + ", " + std::to_string(date.day) + " " +
           kMonthNames[static_cast<std::size_t>(date.month - 1)] + " " + std::to_string(date.year) +
           " " + twoDigits(secondOfDay / 3600) + ":" + twoDigits(secondOfDay / 60 % 60) + ":" +
           twoDigits(secondOfDay % 60) + " " + formatUtcOffset(offset);
}

// A run dates a mail many times a second; the text changes once a second at most.
std::string formatLocalMessageDate(std::chrono::system_clock::time_point when) {
    // second is empty until the first call, so the first call always formats.
    struct LastDate {
        std::optional<Seconds> second;
        UtcOffset offset{};
        std::string text;
    };
    // thread_local gives each thread its own cache, so concurrent runs neither share nor race on
    // it.
    thread_local LastDate last;
    const auto second = std::chrono::floor<Seconds>(when.time_since_epoch());
    // The offset is read on every call, so a zone change within the same second still produces new
    // text.
    const UtcOffset offset = localUtcOffset(when);
    if (last.second != second || last.offset != offset) {
        last.text = formatMessageDate(when, offset);
        last.second = second;
        last.offset = offset;
    }
    return last.text;
}

} // namespace serienmail::mime
