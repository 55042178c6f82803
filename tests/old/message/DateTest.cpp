/*
 * Tests the date helpers. EncodeDateTime gives days since 30 Dec 1899 as a double, with the time
 * of day as a fraction, and DecodeDateTime splits such a value back into parts. FormatMessageDate
 * writes a header date with a numeric offset; its one-argument form asks an offset source.
 * SetUtcOffsetSourceForTesting replaces that source, and passing {} has to follow each use so
 * later tests get the normal source again. The TimeZoneTest fixture sets TZ for a test and
 * restores it afterwards, and Trim is checked at the end.
 */
#include "HeaderTestSupport.h"
#include "IdGlobal.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct DateCase {
    int year, month, day, hour, minute, second;
    TUtcOffsetMinutes offset;
    const char* expected;
};

// The cases cover the epoch day itself, a leap day, 2100, which is not a leap year, and offsets
// that are negative, zero, half-hour and less than an hour, such as -30 written as "-0030".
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
    const TDateTime value = EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(FormatMessageDate(value, c.offset), c.expected);
    // The one-argument form takes the offset in force now.
    SetUtcOffsetSourceForTesting([&c] { return c.offset; });
    EXPECT_EQ(FormatMessageDate(value), c.expected);
    SetUtcOffsetSourceForTesting({});
}

INSTANTIATE_TEST_SUITE_P(Dates, MessageDateTest, testing::ValuesIn(kDateCases));

TEST(DateTime, EpochAndTimeOfDayFraction) {
    // Day 0 is 30 Dec 1899, so 1 Jan 1900 is day 2. Noon adds 0.5, as in 25569.5.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1, 12), 25569.5);
}

// Every day from 1900 to 2100 decodes to the date and weekday the C library gives for it.
TEST(DateTime, DecodeAgreesWithTheCLibraryForTwoCenturies) {
    constexpr long long kFirstDay = 2;    // 1900-01-01
    constexpr long long kLastDay = 73416; // 2100-12-31
    constexpr long long kUnixEpochDay = 25569;
    for (long long day = kFirstDay; day <= kLastDay; ++day) {
        // Seconds since the Unix epoch. gmtime_r reads them as UTC, so no time zone affects the
        // expected date.
        const std::time_t seconds = static_cast<std::time_t>((day - kUnixEpochDay) * 86400);
        std::tm utc{};
        ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
        // Adding 0.75 puts the value at 18:00, well inside the day, and also checks the hour
        // decoded from the fraction.
        const TDateTimeParts p = DecodeDateTime(static_cast<double>(day) + 0.75);
        ASSERT_EQ(p.year, utc.tm_year + 1900) << day;
        ASSERT_EQ(p.month, utc.tm_mon + 1) << day;
        ASSERT_EQ(p.day, utc.tm_mday) << day;
        ASSERT_EQ(p.dayOfWeek, utc.tm_wday) << day;
        ASSERT_EQ(p.hour, 18) << day;
    }
}

TEST(DateTime, RoundTripKeepsEverySecondOfADay) {
    // A step of 7 seconds samples all hours, minutes and seconds without visiting all 86400
    // values.
    for (int second = 0; second < 86400; second += 7) {
        const int h = second / 3600, m = second / 60 % 60, s = second % 60;
        const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2026, 12, 7, h, m, s));
        ASSERT_EQ(p.hour * 3600 + p.minute * 60 + p.second, second);
        ASSERT_EQ(p.day, 7);
    }
}

TEST(DateTime, MillisecondsJustBelowMidnightDoNotSpillIntoTheNextDay) {
    // Rounding 999 ms must not carry the value into the next second or day.
    const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2026, 12, 7, 23, 59, 59, 999));
    EXPECT_EQ(p.day, 7);
    EXPECT_EQ(p.hour, 23);
    EXPECT_EQ(p.second, 59);
    EXPECT_EQ(p.millisecond, 999);
}

TEST(UtcOffset, FormatsSignHoursAndMinutes) {
    // Minutes become hours and minutes with a sign: 345 gives "+0545" and -570 gives "-0930".
    const std::pair<TUtcOffsetMinutes, const char*> cases[] = {
        {60, "+0100"},   {-300, "-0500"}, {0, "+0000"},  {345, "+0545"},
        {-570, "-0930"}, {-30, "-0030"},  {840, "+1400"}};
    for (const auto& [offset, expected] : cases) {
        EXPECT_EQ(FormatUtcOffset(offset), expected) << offset;
    }
}

// Sets TZ for the test and restores it after.
class TimeZoneTest : public testing::Test {
protected:
    void SetUp() override {
        // saved_ stays empty when TZ was unset, so TearDown can tell that case apart and unset TZ
        // again instead of setting it.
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
        // tzset makes the C library read TZ again after each change.
        tzset();
    }
    static void Use(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(TimeZoneTest, LocalOffsetComesFromTheCLibrary) {
    // POSIX zone strings count west of UTC as positive; the offset counts east.
    const std::pair<const char*, TUtcOffsetMinutes> zones[] = {
        {"CET-1", 60}, {"EST5", -300}, {"UTC0", 0}, {"IST-5:30", 330}, {"NST3:30", -210}};
    for (const auto& [tz, expected] : zones) {
        Use(tz);
        EXPECT_EQ(LocalUtcOffset(), expected) << tz;
    }
}

TEST_F(TimeZoneTest, NowIsLocalTime) {
    Use("CET-1");
    // CET-1 is UTC+1, so Now() should decode to the UTC hour one hour later.
    const std::time_t before = std::time(nullptr);
    const TDateTimeParts p = DecodeDateTime(Now());
    const std::time_t later = before + 3600;
    std::tm expected{};
    gmtime_r(&later, &expected);
    // The hour may have turned over between the two readings.
    EXPECT_TRUE(p.hour == expected.tm_hour || p.hour == (expected.tm_hour + 1) % 24);
}

TEST(UtcOffset, AFailingTimeZoneSourceStopsTheDate) {
    // The exception from the source has to reach the caller of FormatMessageDate. ADD_FAILURE
    // fires when nothing is thrown, and the catch checks the message text.
    SetUtcOffsetSourceForTesting(
        []() -> TUtcOffsetMinutes { throw EIdFailedToRetreiveTimeZoneInfo(); });
    try {
        FormatMessageDate(EncodeDateTime(2026, 12, 7));
        ADD_FAILURE() << "no exception";
    } catch (const EIdFailedToRetreiveTimeZoneInfo& e) {
        EXPECT_STREQ(e.what(), "Einlesen der Zeitzonen-Informationen ist fehlgeschlagen.");
    }
    SetUtcOffsetSourceForTesting({});
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    // Blanks and control bytes such as tab, CR, LF and 0x01 are trimmed, while a trailing
    // multi-byte non-ASCII character is kept whole.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        // text, Trim, TrimLeft, TrimRight
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\t\r\na\x01", "a", "a\x01", "\t\r\na"},
        {"", "", "", ""},
        {" \t ", "", "", ""},
        {"x", "x", "x", "x"},
        {"\xC3\xA4 ", "\xC3\xA4", "\xC3\xA4 ", "\xC3\xA4"},
    };
    for (const auto& [text, both, left, right] : cases) {
        EXPECT_EQ(Trim(text), both);
        EXPECT_EQ(TrimLeft(text), left);
        EXPECT_EQ(TrimRight(text), right);
    }
}

} // namespace
