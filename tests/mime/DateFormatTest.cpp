/*
 * Tests the message date text ("Mon, 7 Dec 2026 10:51:43 +0100"), the UTC offset text and the
 * local time zone lookup, plus the ASCII trim and case helpers. wallClock turns a wall-clock time
 * at a given offset into an instant, and the tests compare formatMessageDate against fixed cases,
 * against gmtime_r for every day of two centuries, and for every seventh second of one day.
 * TimeZoneTest sets TZ for each test and restores it afterwards, so the results of localUtcOffset
 * and formatLocalMessageDate depend only on the zone the test chooses.
 */
#include "mime/DateFormat.h"
#include "mime/Ascii.h"
#include "mime/MessageError.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

using namespace serienmail::mime;
using std::chrono::system_clock;

namespace {

// The instant at which clocks `offset` minutes east of UTC show the given wall-clock time.
system_clock::time_point wallClock(int year, int month, int day, int hour, int minute, int second,
                                   UtcOffset offset) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, and subtracting the offset turns that into the instant when
    // clocks at the offset show this time. For example, 10:51:43 at +60 minutes is 09:51:43 UTC.
    return system_clock::from_time_t(timegm(&parts)) - offset;
}

struct DateCase {
    int year, month, day, hour, minute, second;
    // Minutes east of UTC; negative values lie west.
    int offset;
    const char* expected;
};

// The cases include the leap day of 2000, a date before 1900, a half-hour offset west of UTC that
// has to print as "-0030", and 1 March 2100, which follows 28 February because 2100 is not a leap
// year.
const DateCase kDateCases[] = {
    {2026, 12, 7, 10, 51, 43, 60, "Mon, 7 Dec 2026 10:51:43 +0100"},
    {2026, 7, 5, 0, 0, 0, 120, "Sun, 5 Jul 2026 00:00:00 +0200"},
    {2000, 2, 29, 23, 59, 59, -300, "Tue, 29 Feb 2000 23:59:59 -0500"},
    {1999, 12, 31, 9, 5, 7, 0, "Fri, 31 Dec 1999 09:05:07 +0000"},
    {2024, 1, 13, 12, 30, 0, 330, "Sat, 13 Jan 2024 12:30:00 +0530"},
    {1899, 12, 30, 0, 0, 0, -30, "Sat, 30 Dec 1899 00:00:00 -0030"},
    {2100, 3, 1, 18, 0, 1, 60, "Mon, 1 Mar 2100 18:00:01 +0100"},
};

class MessageDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(MessageDateTest, FormatsDayMonthTimeAndOffset) {
    const DateCase& c = GetParam();
    const UtcOffset offset(c.offset);
    const auto when = wallClock(c.year, c.month, c.day, c.hour, c.minute, c.second, offset);
    EXPECT_EQ(formatMessageDate(when, offset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Dates, MessageDateTest, testing::ValuesIn(kDateCases));

// Every day from 1900 to 2100 gives the date and weekday the C library gives for it.
TEST(MessageDate, AgreesWithTheCLibraryForTwoCenturies) {
    constexpr long long kFirstDay = -25567; // 1900-01-01
    constexpr long long kLastDay = 47846;   // 2100-12-31
    const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (long long day = kFirstDay; day <= kLastDay; ++day) {
        // The product is formed in long long so it cannot overflow, and every day is taken at
        // 18:00 UTC, which is why the expected text always ends in "18:00:00 +0000".
        const std::time_t seconds = static_cast<std::time_t>(day * 86400 + 18 * 3600);
        std::tm utc{};
        ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
        const std::string expected = std::string(days[utc.tm_wday]) + ", " +
                                     std::to_string(utc.tm_mday) + " " + months[utc.tm_mon] + " " +
                                     std::to_string(utc.tm_year + 1900) + " 18:00:00 +0000";
        // ASSERT stops at the first day that differs instead of reporting thousands of failures.
        ASSERT_EQ(formatMessageDate(system_clock::from_time_t(seconds), UtcOffset(0)), expected);
    }
}

TEST(MessageDate, EverySecondOfADayKeepsItsTime) {
    const auto midnight = wallClock(2026, 12, 7, 0, 0, 0, UtcOffset(60));
    // A step of 7 seconds covers 12343 instants of the day. The expected time is built from the
    // seconds count; for example 3661 gives "01:01:01".
    for (int second = 0; second < 86400; second += 7) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                      second % 60);
        ASSERT_EQ(formatMessageDate(midnight + std::chrono::seconds(second), UtcOffset(60)),
                  std::string("Mon, 7 Dec 2026 ") + time + " +0100");
    }
}

TEST(MessageDate, MillisecondsJustBelowMidnightDoNotSpillIntoTheNextDay) {
    const auto when =
        wallClock(2026, 12, 7, 23, 59, 59, UtcOffset(0)) + std::chrono::milliseconds(999);
    // 23:59:59.999 must still print 23:59:59: the part below a second is dropped, not rounded up
    // into the next day.
    EXPECT_EQ(formatMessageDate(when, UtcOffset(0)), "Mon, 7 Dec 2026 23:59:59 +0000");
}

TEST(UtcOffsetText, FormatsSignHoursAndMinutes) {
    // The cases cover a 45-minute offset (345 gives "+0545"), a negative half-hour offset, zero
    // printed as "+0000", the sign kept when the hours are zero (-30 gives "-0030"), and +1400.
    const std::pair<int, const char*> cases[] = {{60, "+0100"},  {-300, "-0500"}, {0, "+0000"},
                                                 {345, "+0545"}, {-570, "-0930"}, {-30, "-0030"},
                                                 {840, "+1400"}};
    for (const auto& [offset, expected] : cases) {
        EXPECT_EQ(formatUtcOffset(UtcOffset(offset)), expected) << offset;
    }
}

// Sets TZ for the test and restores it after.
class TimeZoneTest : public testing::Test {
protected:
    // Only a TZ that is set is saved; when it was unset, TearDown unsets it again, and tzset makes
    // the C library reread the restored value.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // tzset makes the C library pick up the new TZ right away.
    static void use(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(TimeZoneTest, LocalOffsetComesFromTheCLibrary) {
    // POSIX zone strings count west of UTC as positive; the offset counts east.
    const std::pair<const char*, int> zones[] = {
        {"CET-1", 60}, {"EST5", -300}, {"UTC0", 0}, {"IST-5:30", 330}, {"NST3:30", -210}};
    for (const auto& [tz, expected] : zones) {
        use(tz);
        EXPECT_EQ(localUtcOffset(system_clock::now()).count(), expected) << tz;
    }
}

TEST_F(TimeZoneTest, OffsetFollowsDaylightSavingAtTheGivenInstant) {
    // Under this rule, summer time runs from the last Sunday in March to the last Sunday in
    // October, so January noon gives +60 minutes and July noon gives +120.
    use("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(localUtcOffset(wallClock(2026, 1, 15, 12, 0, 0, UtcOffset(0))).count(), 60);
    EXPECT_EQ(localUtcOffset(wallClock(2026, 7, 15, 12, 0, 0, UtcOffset(0))).count(), 120);
}

TEST_F(TimeZoneTest, LocalDateIsTheWallClockOfTheZone) {
    use("CET-1");
    // The instant is built at +60 minutes, the same as the zone, so the formatted text shows the
    // wall-clock time it was built from.
    const auto when = wallClock(2026, 12, 7, 10, 51, 43, UtcOffset(60));
    EXPECT_EQ(formatLocalMessageDate(when), "Mon, 7 Dec 2026 10:51:43 +0100");
}

// The text of the last second is kept: a new second or a new zone gives a new text.
TEST_F(TimeZoneTest, LocalDateFollowsTheSecondAndTheZone) {
    use("CET-1");
    const auto when = wallClock(2026, 12, 7, 10, 51, 43, UtcOffset(60));
    EXPECT_EQ(formatLocalMessageDate(when + std::chrono::milliseconds(999)),
              "Mon, 7 Dec 2026 10:51:43 +0100");
    EXPECT_EQ(formatLocalMessageDate(when + std::chrono::seconds(1)),
              "Mon, 7 Dec 2026 10:51:44 +0100");
    // One millisecond before the second shows the earlier second, so the instant is rounded down,
    // not to the nearest second.
    EXPECT_EQ(formatLocalMessageDate(when - std::chrono::milliseconds(1)),
              "Mon, 7 Dec 2026 10:51:42 +0100");
    use("EST5");
    // The instant is the same as in the previous call but the zone has changed, so the text must
    // be formed anew: 10:51:42 at +0100 is 04:51:42 at -0500.
    EXPECT_EQ(formatLocalMessageDate(when - std::chrono::milliseconds(1)),
              "Mon, 7 Dec 2026 04:51:42 -0500");
}

TEST(TimeZone, ErrorCarriesTheGermanText) {
    // Pins the German message carried by TimeZoneError.
    EXPECT_STREQ(TimeZoneError().what(),
                 "Einlesen der Zeitzonen-Informationen ist fehlgeschlagen.");
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    // The cases show that control bytes such as 0x01 are trimmed like blanks, that 8-bit bytes
    // stay, and that text of blanks only trims to empty. isBlank must be true exactly when trim
    // gives an empty string, and trimRightInPlace must agree with trimRight.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        // text, trim, trimLeft, trimRight
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\t\r\na\x01", "a", "a\x01", "\t\r\na"},
        {"", "", "", ""},
        {" \t ", "", "", ""},
        {"x", "x", "x", "x"},
        {"\xC3\xA4 ", "\xC3\xA4", "\xC3\xA4 ", "\xC3\xA4"},
    };
    for (const auto& [text, both, left, right] : cases) {
        EXPECT_EQ(trim(text), both);
        EXPECT_EQ(trimLeft(text), left);
        EXPECT_EQ(trimRight(text), right);
        std::string inPlace = text;
        trimRightInPlace(inPlace);
        EXPECT_EQ(inPlace, right);
        EXPECT_EQ(isBlank(text), std::string(both).empty());
    }
}

TEST(UpperCase, OnlyAsciiLettersChange) {
    // Bytes above 0x7F pass through upperCase unchanged. sameText ignores case but fails on texts
    // of different length.
    EXPECT_EQ(upperCase("abc-XYZ \xC3\xA4"), "ABC-XYZ \xC3\xA4");
    EXPECT_TRUE(sameText("Content-Type", "CONTENT-type"));
    EXPECT_FALSE(sameText("Content-Type", "Content-Typ"));
}

} // namespace
