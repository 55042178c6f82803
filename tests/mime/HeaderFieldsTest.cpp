/*
 * Checks how header lines are folded, found, unfolded, removed and written out. The wrap cases
 * call wrapHeaderLine directly, using the "\r\n " break, blanks and tabs as cut points, and the
 * list's fold length. The other tests build a HeaderFields with setValue, add or setLines, then
 * compare lines(), value(), indexOfName() and text(). Two tests push encoded subjects and runs of
 * blanks through folding and require that no line is blank. The encoded subjects are also parsed
 * by Python's email package through parseHeadersWithPython, so those cases need a working Python.
 */
#include "mime/HeaderFields.h"
#include "HeaderTestSupport.h"
#include "mime/Ascii.h"
#include "mime/EncodedWord.h"

#include <gtest/gtest.h>

using namespace serienmail::mime;

namespace {

// Joins count copies of word with single blanks, so the length is known in advance: count 0 gives
// "", and words(15, "abcde") is 15*5 + 14 = 89 characters.
std::string words(int count, const std::string& word = "word") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : " ") + word;
    }
    return text;
}

// No line of a header block may be empty or hold only blanks: that would end the header.
void expectNoEmptyLines(const HeaderFields& list) {
    for (const std::string& line : list) {
        // Printing the whole block on failure shows where the blank line sits.
        EXPECT_NE(trim(line), "") << list.text();
    }
}

struct WrapCase {
    std::string line;
    std::string expected;
};

// The blank after CR LF is what makes the next line a continuation of the same header.
const std::string kBreak = "\r\n ";

// The expected outputs show the limit: 70 + 1 + 8 = 79 characters stays whole, 80 is cut. The
// blank before a cut stays at the end of the earlier line. In the quoted case the quoted run is 83
// characters and is left whole, so cuts fall only on the blanks outside the quotes. In the last
// case each line keeps 15 words: those plus their blank make 75 characters, while a 16th word and
// its blank would reach 80.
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
    {words(40, "abcd"),
     words(15, "abcd") + " " + kBreak + words(15, "abcd") + " " + kBreak + words(10, "abcd")},
};

class WrapHeaderLineTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapHeaderLineTest, BreaksAfterTheLastBlankBeforeTheLimit) {
    // Both blank and tab are allowed as cut points here, and the limit is the same one
    // HeaderFields uses when folding.
    EXPECT_EQ(wrapHeaderLine(GetParam().line, kBreak, " \t", HeaderFields::kFoldLength),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, WrapHeaderLineTest, testing::ValuesIn(kWrapCases));

// "Subject: " (9) plus 89 characters of words plus " x" (2) gives exactly 100. The second line
// must begin with the single fold blank and nothing more. value() must give back the original
// text, so folding neither adds nor drops characters.
TEST(HeaderFields, HundredCharacterLineFoldsIntoTwoLines) {
    HeaderFields list;
    const std::string value = words(15, "abcde") + " x";
    ASSERT_EQ(("Subject: " + value).size(), 100u);
    list.setValue("Subject", value);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_LE(list[0].size(), 78u);
    EXPECT_EQ(list[1][0], ' ');
    EXPECT_NE(list[1][1], ' ');
    EXPECT_EQ(list.value("Subject"), value);
}

// words(30) is 149 characters, so with folding on this line would be cut.
TEST(HeaderFields, FoldingOffKeepsOneLine) {
    HeaderFields list;
    list.setFoldLines(false);
    list.setValue("Subject", words(30));
    EXPECT_EQ(list.lines(), std::vector<std::string>{"Subject: " + words(30)});
}

// The second setValue matches "Subject" regardless of case and replaces the folded lines in place.
// The line takes the new spelling of the name, while From and To keep their order around it.
TEST(HeaderFields, SettingTwiceKeepsOneLineAtItsPlace) {
    HeaderFields list;
    list.setValue("From", "a@x.de");
    list.setValue("Subject", words(30));
    list.setValue("To", "b@x.de");
    list.setValue("subject", "short");
    EXPECT_EQ(list.lines(),
              (std::vector<std::string>{"From: a@x.de", "subject: short", "To: b@x.de"}));
}

TEST(HeaderFields, EmptyValueRemovesTheHeaderWithItsContinuationLines) {
    HeaderFields list;
    list.setValue("From", "a@x.de");
    list.setValue("Subject", words(30));
    list.setValue("To", "b@x.de");
    // The subject has to fold, so that there are continuation lines to remove along with it.
    ASSERT_GT(list.size(), 3u);
    const HeaderFields copy = list;
    list.setValue("SUBJECT", "");
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"From: a@x.de", "To: b@x.de"}));
    // Removing a name that is not present leaves the list unchanged.
    list.remove("Cc");
    EXPECT_EQ(list.size(), 2u);
    // The copy was taken before the removal and still holds the full subject.
    EXPECT_EQ(copy.value("Subject"), words(30));
}

// Indices count raw lines, continuation lines included, so Subject sits at 3. A line without a
// colon has an empty name, and a continuation line is never matched as a name.
TEST(HeaderFields, FindsNamesIgnoringCaseUnlessAskedNotTo) {
    HeaderFields list;
    list.add("X-Mailer: Serienmail");
    list.add(" continued: line");
    list.add("no separator here");
    list.add("Subject: Hallo");
    EXPECT_EQ(list.indexOfName("x-mailer"), 0u);
    EXPECT_EQ(list.indexOfName("subject"), 3u);
    EXPECT_EQ(list.indexOfName("Cc"), std::nullopt);
    EXPECT_EQ(list.nameAt(2), "");
    list.setCaseSensitive(true);
    EXPECT_EQ(list.indexOfName("subject"), std::nullopt);
    EXPECT_EQ(list.indexOfName("Subject"), 3u);
}

TEST(HeaderFields, ReadingUnfoldsContinuationLines) {
    HeaderFields list;
    // The parts are trimmed and joined with one blank: "   first", "\tsecond", "  third " and "
    // fourth" become "first second third fourth". A name that is not present gives "".
    list.setLines({"Subject:   first", "\tsecond", "  third ", " fourth", "To: x@y.de"});
    EXPECT_EQ(list.value("Subject"), "first second third fourth");
    EXPECT_EQ(list.value("To"), "x@y.de");
    EXPECT_EQ(list.value("Cc"), "");
    // With unfolding off, only the text on the name's own line counts.
    list.setUnfoldLines(false);
    EXPECT_EQ(list.value("Subject"), "first");
}

TEST(HeaderFields, TextEndsEveryLineWithCrLf) {
    HeaderFields list;
    list.setValue("A", "1");
    list.add("B: 2");
    // Lines from setValue and add are written alike, and the last line also gets its CR LF.
    EXPECT_EQ(list.text(), "A: 1\r\nB: 2\r\n");
}

// Encoded subjects of every length that splits into several words fold without an empty
// line, and Python reads the header back as the text.
TEST(HeaderFields, FoldedEncodedSubjectsNeverHoldAnEmptyLine) {
    const HeaderCharset charsets[] = {{"UTF-8", 'Q', HeaderTransfer::Plain},
                                      {"UTF-8", 'B', HeaderTransfer::Plain}};
    std::string block;
    std::vector<std::string> subjects;
    for (const HeaderCharset& charset : charsets) {
        // Every seventh character is a blank, so from length 7 on the subject has several words.
        // Each "ä" is two bytes, which makes the encoded words grow fast and fold at many
        // different points.
        for (int length = 1; length <= 60; ++length) {
            std::string subject;
            for (int i = 0; i < length; ++i) {
                subject += i % 7 == 6 ? " " : "ä";
            }
            HeaderFields list;
            list.setValue("Subject", encodeHeaderText(subject, {}, charset));
            expectNoEmptyLines(list);
            for (const std::string& line : list) {
                // Lines are stored without their CR LF; text() adds the line ends.
                EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
            }
            // All 120 blocks are joined so Python runs only once, and the parsed headers line up
            // with subjects by index.
            block += list.text();
            subjects.push_back(subject);
        }
    }
    const auto headers = parseHeadersWithPython(block);
    ASSERT_EQ(headers.size(), subjects.size());
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        EXPECT_EQ(headers[i].first, "Subject");
        // The fold may come right after "Subject:", and a trailing blank is not kept.
        EXPECT_EQ(trim(headers[i].second), trim(subjects[i])) << i;
    }
}

TEST(HeaderFields, ValuesWithRunsOfBlanksFoldWithoutEmptyLines) {
    // The values cover a long run inside the text, at its end, at its start, and after an existing
    // CR LF tab break. A cut anywhere inside such a run could leave a line of only blanks.
    const std::string values[] = {
        "x" + std::string(150, ' ') + "y",
        words(10) + std::string(90, ' '),
        std::string(100, ' ') + "z",
        words(5) + "\r\n\t" + std::string(100, ' ') + "end",
    };
    for (const std::string& value : values) {
        HeaderFields list;
        list.setValue("X-Test", value);
        expectNoEmptyLines(list);
    }
}

} // namespace
