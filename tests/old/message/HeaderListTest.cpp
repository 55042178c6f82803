/*
 * Tests header line folding and the header list. WrapHeaderLine cuts a long line after the last
 * blank before the limit, never at a blank inside double quotes, and puts the break string at the
 * cut. TIdHeaderList::SetValue folds through it unless FoldLines is off. SetValue also replaces an
 * existing header in place, matching the name without case, and removes it when the value is
 * empty. Value joins continuation lines back together. Every test keeps one rule: no line in the
 * block may be empty or blank-only.
 */
#include "HeaderTestSupport.h"
#include "IdHeaderCoder.h"
#include "IdHeaderList.h"

#include <gtest/gtest.h>

namespace {

// Joins count copies with single blanks, so Words(15, "abcde") is 15 * 5 + 14 = 89 characters.
std::string Words(int count, const std::string& word = "word") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : " ") + word;
    }
    return text;
}

TStringList Lines(const TIdHeaderList& list) {
    return list.Lines();
}

// No line of a header block may be empty or hold only blanks: that would end the header.
void ExpectNoEmptyLines(const TIdHeaderList& list) {
    for (const std::string& line : list) {
        EXPECT_NE(Trim(line), "") << list.Text();
    }
}

struct WrapCase {
    std::string line;
    std::string expected;
};

const std::string kBreak = "\r\n ";

// The cases pin the limit: 70 + 1 + 8 = 79 characters stay whole, and one more character forces a
// cut after that blank. The blank stays at the end of the first line, and the break's own blank
// starts the next one. Lines without a blank past the start are never cut. An existing CR LF
// followed by a blank or tab counts columns from zero again.
const WrapCase kWrapCases[] = {
    // up to 79 characters stay on one line
    {std::string(70, 'a') + " bbbbbbbb", std::string(70, 'a') + " bbbbbbbb"},
    // 80 characters: cut after the last blank before the limit
    {std::string(70, 'a') + " bbbbbbbbb", std::string(70, 'a') + " " + kBreak + "bbbbbbbbb"},
    // no blank: never cut
    {std::string(120, 'x'), std::string(120, 'x')},
    // blank only at the very start of the line: no cut
    {" " + std::string(100, 'x'), " " + std::string(100, 'x')},
    // a blank inside double quotes is no break
    {"To: \"" + std::string(40, 'a') + " " + std::string(40, 'b') + "\" <x@y.de>",
     "To: " + kBreak + "\"" + std::string(40, 'a') + " " + std::string(40, 'b') + "\" " + kBreak +
         "<x@y.de>"},
    // an existing break restarts the column
    {std::string(60, 'a') + kBreak + std::string(60, 'b'),
     std::string(60, 'a') + kBreak + std::string(60, 'b')},
    // so does CR LF followed by a tab
    {std::string(60, 'a') + "\r\n\t" + std::string(60, 'b') + " c",
     std::string(60, 'a') + "\r\n\t" + std::string(60, 'b') + " c"},
    // several cuts
    {Words(40, "abcd"),
     Words(15, "abcd") + " " + kBreak + Words(15, "abcd") + " " + kBreak + Words(10, "abcd")},
};

class WrapHeaderLineTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapHeaderLineTest, BreaksAfterTheLastBlankBeforeTheLimit) {
    // The break is CR LF plus a blank, and both blank and tab count as places to break.
    EXPECT_EQ(WrapHeaderLine(GetParam().line, kBreak, " \t", TIdHeaderList::kDefaultFoldLength),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, WrapHeaderLineTest, testing::ValuesIn(kWrapCases));

TEST(HeaderList, HundredCharacterLineFoldsIntoTwoLines) {
    TIdHeaderList list;
    const std::string value = Words(15, "abcde") + " x";
    // "Subject: " is 9 characters, the value 89 + 2, so the line is 100 long.
    ASSERT_EQ(("Subject: " + value).size(), 100u);
    list.SetValue("Subject", value);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_LE(list[0].size(), 78u);
    // The continuation line starts with exactly one blank. Value then unfolds the two lines back
    // to the original text.
    EXPECT_EQ(list[1][0], ' ');
    EXPECT_NE(list[1][1], ' ');
    EXPECT_EQ(list.Value("Subject"), value);
}

TEST(HeaderList, FoldingOffKeepsOneLine) {
    TIdHeaderList list;
    list.FoldLines = false;
    list.SetValue("Subject", Words(30));
    EXPECT_EQ(Lines(list), TStringList{"Subject: " + Words(30)});
}

TEST(HeaderList, SettingTwiceKeepsOneLineAtItsPlace) {
    TIdHeaderList list;
    list.SetValue("From", "a@x.de");
    list.SetValue("Subject", Words(30));
    list.SetValue("To", "b@x.de");
    // The lower-case name replaces the folded Subject lines at their position, continuation lines
    // included, and the line takes the new spelling of the name.
    list.SetValue("subject", "short");
    EXPECT_EQ(Lines(list), (TStringList{"From: a@x.de", "subject: short", "To: b@x.de"}));
}

TEST(HeaderList, EmptyValueRemovesTheHeaderWithItsContinuationLines) {
    TIdHeaderList list;
    list.SetValue("From", "a@x.de");
    list.SetValue("Subject", Words(30));
    list.SetValue("To", "b@x.de");
    ASSERT_GT(list.Count(), 3u);
    list.SetValue("SUBJECT", "");
    EXPECT_EQ(Lines(list), (TStringList{"From: a@x.de", "To: b@x.de"}));
    list.Remove("Cc");
    EXPECT_EQ(list.Count(), 2u);
}

TEST(HeaderList, FindsNamesIgnoringCaseUnlessAskedNotTo) {
    TIdHeaderList list;
    // A continuation line and a line without a colon have no name, so lookups skip them and Names
    // gives "" for them.
    list.Add("X-Mailer: Serienmail");
    list.Add(" continued: line");
    list.Add("no separator here");
    list.Add("Subject: Hallo");
    EXPECT_EQ(list.IndexOfName("x-mailer"), 0);
    EXPECT_EQ(list.IndexOfName("subject"), 3);
    EXPECT_EQ(list.IndexOfName("Cc"), -1);
    EXPECT_EQ(list.Names(2), "");
    list.CaseSensitive = true;
    EXPECT_EQ(list.IndexOfName("subject"), -1);
    EXPECT_EQ(list.IndexOfName("Subject"), 3);
}

TEST(HeaderList, ReadingUnfoldsContinuationLines) {
    TIdHeaderList list;
    // Continuation lines starting with a tab or blank are joined with single blanks, and the extra
    // blanks around each part are trimmed. With UnfoldLines off, only the first line's value is
    // returned.
    list.SetLines({"Subject:   first", "\tsecond", "  third ", " fourth", "To: x@y.de"});
    EXPECT_EQ(list.Value("Subject"), "first second third fourth");
    EXPECT_EQ(list.Value("To"), "x@y.de");
    EXPECT_EQ(list.Value("Cc"), "");
    list.UnfoldLines = false;
    EXPECT_EQ(list.Value("Subject"), "first");
}

TEST(HeaderList, TextEndsEveryLineWithCrLf) {
    TIdHeaderList list;
    list.SetValue("A", "1");
    list.Add("B: 2");
    EXPECT_EQ(list.Text(), "A: 1\r\nB: 2\r\n");
}

// Encoded subjects of every length that splits into several words fold without an empty
// line, and Python reads the header back as the text.
TEST(HeaderList, FoldedEncodedSubjectsNeverHoldAnEmptyLine) {
    // Both Q and B encoding, with lengths 1 to 60 and a blank at every seventh character, so that
    // each subject splits into several encoded words and folds at many positions.
    const THeaderCharset charsets[] = {{"UTF-8", 'Q', 1}, {"UTF-8", 'B', 1}};
    std::string block;
    std::vector<std::string> subjects;
    for (const THeaderCharset& charset : charsets) {
        for (int length = 1; length <= 60; ++length) {
            std::string subject;
            for (int i = 0; i < length; ++i) {
                subject += i % 7 == 6 ? " " : "ä";
            }
            TIdHeaderList list;
            list.SetValue("Subject", EncodeHeaderText(subject, {}, charset));
            ExpectNoEmptyLines(list);
            // The list stores lines without breaks. A stray CR or LF inside a line would end the
            // header early.
            for (const std::string& line : list) {
                EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
            }
            block += list.Text();
            subjects.push_back(subject);
        }
    }
    // All blocks are parsed in one call, so the count check also shows that each header was read
    // on its own.
    const auto headers = ParseHeadersWithPython(block);
    ASSERT_EQ(headers.size(), subjects.size());
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        EXPECT_EQ(headers[i].first, "Subject");
        // The fold may come right after "Subject:", and a trailing blank is not kept.
        EXPECT_EQ(Trim(headers[i].second), Trim(subjects[i])) << i;
    }
}

TEST(HeaderList, ValuesWithRunsOfBlanksFoldWithoutEmptyLines) {
    // Long runs of blanks, leading blanks, and blanks right after an existing fold are the inputs
    // most likely to leave a line holding only blanks after a cut.
    const std::string values[] = {
        "x" + std::string(150, ' ') + "y",
        Words(10) + std::string(90, ' '),
        std::string(100, ' ') + "z",
        Words(5) + "\r\n\t" + std::string(100, ' ') + "end",
    };
    for (const std::string& value : values) {
        TIdHeaderList list;
        list.SetValue("X-Test", value);
        ExpectNoEmptyLines(list);
    }
}

} // namespace
