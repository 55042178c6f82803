/*
 * Checks how summarizeListWarnings turns list rows with unusable mail addresses into one warning
 * text. No rows give an empty text and one row gives a single line. More rows give a header with
 * the count, at most twenty listed rows and a closing "und N weitere" line. Each row is shortened
 * and made printable so a message box stays readable, and percent signs in a row or reason pass
 * through unchanged. warningsOnLines builds the rows that every count test feeds in.
 */
#include "merge/ListWarnings.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace serienmail::merge {
namespace {

// Every expected line ends with this reason in parentheses, so it is shared rather than repeated.
const QString kReason = QStringLiteral("keine gültige Mailadresse: kein @");

// Warning i, counted from 1, gets line number i + 1 and a row ending in kaputt<i>;h. With count 3
// the lines are 2, 3 and 4, which matches the "Zeile 2" first row the count test checks.
std::vector<ListWarning> warningsOnLines(int count) {
    std::vector<ListWarning> warnings;
    for (int i = 1; i <= count; ++i)
        warnings.push_back({i + 1, QStringLiteral("Meier;Otto;kaputt%1;h").arg(i), kReason});
    return warnings;
}

// An empty list yields an empty string, not a header with a count of zero.
TEST(ListWarningsSummary, NothingToWarnAboutIsEmpty) {
    EXPECT_EQ(summarizeListWarnings({}), "");
}

TEST(ListWarningsSummary, OneRowIsOneLine) {
    EXPECT_EQ(summarizeListWarnings(warningsOnLines(1)),
              "Achtung: Fehlerhafte Mailadresse in Zeile 2: Meier;Otto;kaputt1;h "
              "(keine gültige Mailadresse: kein @)");
}

// Gives the rows fed in, how many of them the summary lists, and its expected last line.
struct CountCase {
    int rows;
    int listed;
    QString last; // the summary's last line
};

class ListWarningsCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(ListWarningsCountTest, ListsTheFirstTwentyRows) {
    const CountCase& c = GetParam();
    const QStringList lines = summarizeListWarnings(warningsOnLines(c.rows)).split(u'\n');
    EXPECT_EQ(lines.front(),
              QStringLiteral("Achtung: Fehlerhafte Mailadresse in %1 Zeilen:").arg(c.rows));
    // The "und N weitere" tail appears only when rows exceed the listed ones. With 21 rows that is
    // 1 header + 20 rows + 1 tail = 22 lines.
    const int more = c.rows > c.listed ? 1 : 0;
    ASSERT_EQ(lines.size(), 1 + c.listed + more);
    EXPECT_EQ(lines[1], "Zeile 2: Meier;Otto;kaputt1;h (keine gültige Mailadresse: kein @)");
    EXPECT_EQ(lines.back(), c.last);
}

// The cases sit at the cut: 19 and 20 list every row, while 21 lists 20 plus one more. 1143 rows
// list 20 and report 1143 - 20 = 1123 more.
INSTANTIATE_TEST_SUITE_P(
    Counts, ListWarningsCountTest,
    ::testing::Values(
        CountCase{2, 2, "Zeile 3: Meier;Otto;kaputt2;h (keine gültige Mailadresse: kein @)"},
        CountCase{19, 19, "Zeile 20: Meier;Otto;kaputt19;h (keine gültige Mailadresse: kein @)"},
        CountCase{20, 20, "Zeile 21: Meier;Otto;kaputt20;h (keine gültige Mailadresse: kein @)"},
        CountCase{21, 20, "und 1 weitere"}, CountCase{1143, 20, "und 1123 weitere"}));

// A box must stay readable whatever the row held.
TEST(ListWarningsSummary, RowsAreShortAndPrintable) {
    // The row mixes a tab, an umlaut, LF, CR, NUL, ESC and U+2028 between a 30-character head and
    // a 5000-character tail.
    const QString longRow = QString(30, u'x') + QStringLiteral("\t\u00e4\n\r") + QChar(0) +
                            QChar(0x1b) + QChar(0x2028) + QString(5000, u'y');
    const QString summary = summarizeListWarnings({{7, longRow, kReason}});
    // Tab, LF, CR and U+2028 each become a space, NUL and ESC become U+FFFD, and the umlaut stays.
    // That is 30 + 7 + 43 = 80 characters before the ellipsis, so the row is cut to 80.
    EXPECT_EQ(summary, "Achtung: Fehlerhafte Mailadresse in Zeile 7: " + QString(30, u'x') +
                           QStringLiteral(" \u00e4  \ufffd\ufffd ") + QString(43, u'y') +
                           QStringLiteral("… (keine gültige Mailadresse: kein @)"));
    EXPECT_FALSE(summary.contains(u'\n'));
}

// The row and the reason are inserted literally, so their %1 and %2 are not taken as placeholders.
TEST(ListWarningsSummary, PercentSignsInRowsStayAsTheyAre) {
    EXPECT_EQ(summarizeListWarnings({{1, "%1 %2;x", "grund %1"}}),
              "Achtung: Fehlerhafte Mailadresse in Zeile 1: %1 %2;x (grund %1)");
}

} // namespace
} // namespace serienmail::merge
