/*
 * Checks a streaming quoted-printable encoder and a helper that encodes a list of text lines.
 * Table-driven cases pass each input through one feed and finish, and check escapes, hard line
 * breaks and the cutting of long lines into soft lines. Further tests vary the buffer size and the
 * size of the fed pieces, and expect output identical to encoding the whole input at once. The
 * encoder is used in this order: an optional setBufferSize, then feed calls, then finish; reset
 * drops what it holds. Python's quopri and email packages decode the output back as a round-trip
 * check.
 */
#include "mime/QuotedPrintable.h"
#include "PythonRunner.h"

#include <gtest/gtest.h>

using namespace serienmail::mime;

namespace {

// A fresh encoder is used for each call, and its buffer size is set before anything is fed, so one
// feed plus finish gives the complete encoding of the input.
std::string encode(const std::string& input, std::size_t bufferSize = kCoderDefaultBufferSize) {
    QuotedPrintableEncoder coder;
    coder.setBufferSize(bufferSize);
    coder.feed(input);
    return coder.finish();
}

std::string repeat(char c, std::size_t count) {
    return std::string(count, c);
}

// Concatenates text count times; a count of zero or less gives an empty string.
std::string times(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// The name becomes the test-name suffix through the lambda given to each instantiation, so it must
// be unique within a suite and usable as a test name.
struct QpCase {
    const char* name;
    std::string input;
    std::string expected;
};

class QuotedPrintableTest : public testing::TestWithParam<QpCase> {};

// Every table case uses the default buffer size, so these cases check encoding rules rather than
// buffer boundaries.
TEST_P(QuotedPrintableTest, EncodesAsExpected) {
    EXPECT_EQ(encode(GetParam().input), GetParam().expected);
}

// '=' and all control bytes are escaped, including a CR or LF that is not part of a CRLF pair, as
// are bytes of 0x7F and above. Fourteen printable characters are escaped as well and the rest
// stay. Hex digits are upper case.
INSTANTIATE_TEST_SUITE_P(
    Escapes, QuotedPrintableTest,
    testing::Values(
        QpCase{"EqualsSign", "a=b", "a=3Db"}, QpCase{"Tab", "\t", "=09"},
        QpCase{"Byte252", "\xFC", "=FC"}, QpCase{"AtSign", "@", "=40"},
        QpCase{"Umlauts",
               "Gr\xC3\xBC\xC3\x9F"
               "e",
               "Gr=C3=BC=C3=9Fe"},
        QpCase{"LoneCR", "a\rb", "a=0Db"}, QpCase{"LoneLF", "a\nb", "a=0Ab"},
        QpCase{"LFBeforeCR", "a\n\rb", "a=0A=0Db"}, QpCase{"Del", "\x7F", "=7F"},
        QpCase{"Nul", std::string("a\0b", 3), "a=00b"},
        QpCase{"FourteenUnsafe", "!\"#$@[\\]^`{|}~", "=21=22=23=24=40=5B=5C=5D=5E=60=7B=7C=7D=7E"},
        QpCase{"OtherPrintablesStay", "%&'()*+,-./09:;<>?AZ_az", "%&'()*+,-./09:;<>?AZ_az"},
        QpCase{"Nothing", "", ""}),
    [](const auto& info) { return info.param.name; });

// Only the last blank or tab before a CRLF, or before the end of input, is escaped: "a  \r\n"
// keeps its first blank and becomes "a =20\r\n". A CR at the very end has no LF after it, so it is
// escaped as =0D.
INSTANTIATE_TEST_SUITE_P(
    HardBreaks, QuotedPrintableTest,
    testing::Values(
        QpCase{"TrailingBlankBeforeBreak", "Hallo \r\n", "Hallo=20\r\n"},
        QpCase{"TrailingTabBeforeBreak", "Hallo\t\r\n", "Hallo=09\r\n"},
        QpCase{"InnerBlanksStay", "a b  c\r\n", "a b  c\r\n"}, QpCase{"EmptyLine", "\r\n", "\r\n"},
        QpCase{"SeveralLines", "eins\r\n\r\nzwei \r\ndrei", "eins\r\n\r\nzwei=20\r\ndrei"},
        QpCase{"OnlyLastBlankEscaped", "a  \r\n", "a =20\r\n"},
        QpCase{"BlankAtEndOfInput", "ab ", "ab=20"}, QpCase{"CRAtEndOfInput", "abc\r", "abc=0D"},
        QpCase{"DotLineUnchanged", "..\r\n", "..\r\n"}),
    [](const auto& info) { return info.param.name; });

// A complete line may fill a whole quoted-printable line of 76; a longer one is cut into soft
// lines of at most 75 (earlier where an escape would be split) and a last piece of up to 76.
INSTANTIATE_TEST_SUITE_P(
    CompleteLines, QuotedPrintableTest,
    testing::Values(
        QpCase{"SeventyFiveStayWhole", repeat('x', 75) + "\r\n", repeat('x', 75) + "\r\n"},
        QpCase{"SeventySixStayWhole", repeat('x', 76) + "\r\n", repeat('x', 76) + "\r\n"},
        QpCase{"SeventySevenAreCut", repeat('x', 77) + "\r\n", repeat('x', 75) + "=\r\nxx\r\n"},
        QpCase{"LastPieceMayFillALine", repeat('x', 151) + "\r\n",
               repeat('x', 75) + "=\r\n" + repeat('x', 76) + "\r\n"},
        QpCase{"HundredCharacters", repeat('x', 100) + "\r\n",
               repeat('x', 75) + "=\r\n" + repeat('x', 25) + "\r\n"},
        QpCase{"EscapeEndingAt76StaysWhole", repeat('x', 73) + "\xFC\r\n",
               repeat('x', 73) + "=FC\r\n"},
        QpCase{"EscapeEndingAt77MovesOn", repeat('x', 74) + "\xFC\r\n",
               repeat('x', 74) + "=\r\n=FC\r\n"},
        QpCase{"EscapedTrailingBlankCounts", repeat('x', 74) + " \r\n",
               repeat('x', 74) + "=\r\n=20\r\n"},
        QpCase{"SoftBrokenLineMayStartWithADot", repeat('x', 75) + ".y\r\n",
               repeat('x', 75) + "=\r\n.y\r\n"},
        QpCase{"LongestSmtpLine", repeat('x', 998) + "\r\n",
               times(repeat('x', 75) + "=\r\n", 13) + repeat('x', 23) + "\r\n"}),
    [](const auto& info) { return info.param.name; });

// Text after the last hard break is cut at 75 characters, earlier where an escape would
// be split: 74 when the 75th is "=", 73 when the 74th is, 72 when the 73rd is.
INSTANTIATE_TEST_SUITE_P(
    SoftBreaks, QuotedPrintableTest,
    testing::Values(QpCase{"HundredCharactersWithoutBreak", repeat('x', 100),
                           repeat('x', 75) + "=\r\n" + repeat('x', 25)},
                    QpCase{"SeventyFiveFitWithoutBreak", repeat('x', 75), repeat('x', 75)},
                    QpCase{"SeventySixAreCut", repeat('x', 76), repeat('x', 75) + "=\r\nx"},
                    QpCase{"EscapeAt75", repeat('x', 74) + "\xFC" + repeat('y', 5),
                           repeat('x', 74) + "=\r\n=FCyyyyy"},
                    QpCase{"EscapeAt74", repeat('x', 73) + "\xFC" + repeat('y', 5),
                           repeat('x', 73) + "=\r\n=FCyyyyy"},
                    QpCase{"EscapeAt73", repeat('x', 72) + "\xFC" + repeat('y', 5),
                           repeat('x', 72) + "=\r\n=FCyyyyy"},
                    QpCase{"EscapeAt72", repeat('x', 71) + "\xFC" + repeat('y', 5),
                           repeat('x', 71) + "=FCy=\r\nyyyy"},
                    QpCase{"TrailingBlankEscapedThenCut", repeat('x', 75) + " ",
                           repeat('x', 75) + "=\r\n=20"},
                    QpCase{"BlankBeforeSoftBreakStays", repeat('x', 74) + " " + repeat('y', 3),
                           repeat('x', 74) + " =\r\nyyy"}),
    [](const auto& info) { return info.param.name; });

// Beyond what SMTP carries the same cuts apply, so that the text arrives intact.
INSTANTIATE_TEST_SUITE_P(
    OverlongLines, QuotedPrintableTest,
    testing::Values(QpCase{"OneOverSmtpLimit", repeat('x', 999) + "\r\n",
                           times(repeat('x', 75) + "=\r\n", 13) + repeat('x', 24) + "\r\n"},
                    // 25 escapes would end exactly at 75, but one starting at 73 moves on.
                    QpCase{"EscapesCountTowardsTheLimit", times("\xFC", 333) + "\r\n",
                           times(times("=FC", 24) + "=\r\n", 13) + times("=FC", 21) + "\r\n"},
                    QpCase{"TrailingBlankOfOverlongLine", repeat('x', 1000) + " \r\n",
                           times(repeat('x', 75) + "=\r\n", 13) + repeat('x', 25) + "=20\r\n"}),
    [](const auto& info) { return info.param.name; });

// Each "Gr\xC3\xBC\xC3\x9Fe " is 8 input bytes and 16 encoded characters, so 3000 of them make one
// 24000-byte line that must be cut into many soft lines. The "kurz" line after it must come
// through unchanged.
TEST(QuotedPrintable, EveryOutputLineFitsWhenALineIsLongerThanTheBuffer) {
    std::string input;
    for (int i = 0; i < 3000; ++i) {
        input += "Gr\xC3\xBC\xC3\x9F"
                 "e ";
    }
    input += "\r\nkurz\r\n";
    const std::string output = encode(input);
    std::size_t start = 0;
    // Each line is measured from the character after the previous CRLF up to the next CRLF, so the
    // length excludes the break itself.
    for (auto end = output.find("\r\n"); end != std::string::npos;
         end = output.find("\r\n", start)) {
        EXPECT_LE(end - start, kQuotedPrintableLineLength);
        start = end + 2;
    }
    EXPECT_EQ(output.substr(output.size() - 8), "\r\nkurz\r\n");
}

// Buffer boundaries fall where they fall; the output must not depend on them.
struct SplitCase {
    std::string input;
    std::size_t bufferSize;
    std::string expected;
};

class QuotedPrintableBufferTest : public testing::TestWithParam<SplitCase> {};

TEST_P(QuotedPrintableBufferTest, LineBreakSplitBetweenBuffersIsOneBreak) {
    EXPECT_EQ(encode(GetParam().input, GetParam().bufferSize), GetParam().expected);
}

// A CRLF that a small buffer may split is still one hard break. A CR followed by another CR or by
// end of input is escaped as =0D, and in "a \r\nb" the blank before the break is escaped even
// though the break can arrive in a later buffer.
INSTANTIATE_TEST_SUITE_P(Buffers, QuotedPrintableBufferTest,
                         testing::Values(SplitCase{"abc\r\ndef", 4, "abc\r\ndef"},
                                         SplitCase{"ab\r\r\ncd", 4, "ab=0D\r\ncd"},
                                         SplitCase{"abc\rdef", 4, "abc=0Ddef"},
                                         SplitCase{"abc\r", 4, "abc=0D"},
                                         SplitCase{"\r\n\r\n\r\n\r\n", 4, "\r\n\r\n\r\n\r\n"},
                                         SplitCase{"a \r\nb", 4, "a=20\r\nb"},
                                         SplitCase{"x\xFC=\r\n!", 5, "x=FC=3D\r\n=21"}));

// Lines of 0 to 399 'y's followed by a tab go past the 76-character limit many times, and every
// one ends in a blank that needs escaping. Each piece size must give exactly the output of a
// single feed.
TEST(QuotedPrintable, FeedingInPiecesGivesTheSameOutput) {
    std::string input;
    for (int i = 0; i < 400; ++i) {
        input += "Zeile " + std::to_string(i) + " mit \xC3\xBC und = und @ \r\n";
        input += repeat('y', static_cast<std::size_t>(i)) + "\t\r\n";
    }
    const std::string whole = encode(input);
    // The last substr call at the end of the input returns a shorter piece, so input.size() need
    // not be a multiple of the piece size.
    for (std::size_t piece : {1u, 2u, 7u, 4095u, 4097u}) {
        QuotedPrintableEncoder coder;
        for (std::size_t at = 0; at < input.size(); at += piece) {
            coder.feed(std::string_view(input).substr(at, piece));
        }
        EXPECT_EQ(coder.finish(), whole) << "pieces of " << piece;
    }
}

// Lines around the line length, with escapes and blanks near the cut, come out the same
// whatever buffer size cuts the input.
TEST(QuotedPrintable, CutsDoNotDependOnTheBufferSize) {
    // Lengths from 60 to 239 put the cut at many positions. The 'b' lines end in an escape and the
    // 'c' lines end in a blank, so an escape lands close to a cut.
    std::string input;
    for (std::size_t length = 60; length < 240; ++length) {
        input += repeat('a', length) + "\r\n";
        input += repeat('b', length - 2) + "\xFC\r\n";
        input += repeat('c', length) + " \r\n";
        input += repeat('d', length / 2) + " " + repeat('e', length / 2) + "\t\r\n";
    }
    // A buffer one byte larger than the input lets the reference encoding take the whole input in
    // one buffer.
    const std::string whole = encode(input, input.size() + 1);
    // Sizes 76 to 78 sit around the output line length, and the small sizes make buffer ends fall
    // inside lines, escapes and breaks.
    for (std::size_t bufferSize : {4u, 5u, 7u, 76u, 77u, 78u, 4096u}) {
        EXPECT_EQ(encode(input, bufferSize), whole) << "buffer of " << bufferSize;
    }
    std::size_t start = 0;
    for (auto end = whole.find("\r\n"); end != std::string::npos; end = whole.find("\r\n", start)) {
        EXPECT_LE(end - start, kQuotedPrintableLineLength);
        start = end + 2;
    }
}

// With a 4-byte buffer, part of "abcdefgh" may already have been processed before reset. finish
// must still return only "z", so nothing fed before reset may reach the output.
TEST(QuotedPrintable, ResetDropsThePendingLine) {
    QuotedPrintableEncoder coder;
    coder.setBufferSize(4);
    coder.feed("abcdefgh");
    coder.reset();
    coder.feed("z");
    EXPECT_EQ(coder.finish(), "z");
}

// Every line, including the last, gets its own CRLF, and an empty list gives an empty string. The
// blank ending "Hallo " is escaped because a break follows it.
TEST(QuotedPrintableText, EncodesEachLineWithItsLineBreak) {
    EXPECT_EQ(encodeQuotedPrintableText({}), "");
    EXPECT_EQ(encodeQuotedPrintableText({"Hallo ", "", "..",
                                         "Gr\xC3\xBC\xC3\x9F"
                                         "e"}),
              "Hallo=20\r\n\r\n..\r\nGr=C3=BC=C3=9Fe\r\n");
}

TEST(QuotedPrintableText, SoftBrokenLineMayBeginWithADot) {
    // The line has 14 * 75 'x's followed by ".y". After 14 soft lines of 75, the last piece begins
    // with a dot, and the dot is left unescaped.
    const std::string output = encodeQuotedPrintableText({repeat('x', 14 * 75) + ".y"});
    EXPECT_NE(output.find("=\r\n.y\r\n"), std::string::npos);
}

// Python's decoder reads back exactly the lines that went in.
TEST(QuotedPrintableText, PythonDecodesBackToTheLines) {
    // The lines mix multibyte UTF-8, characters that need escaping, leading and trailing tabs and
    // blanks, lines longer than one output line, and a CR and an LF inside a line. The decoded
    // text must give back those lone bytes as bytes, not as line breaks.
    const std::vector<std::string> lines = {
        "Sehr geehrte Frau M\xC3\xBCller,",
        "",
        "die Gr\xC3\xB6\xC3\x9F"
        "e ist 3 = drei, Preis 5 $ / 4 \xE2\x82\xAC @ Stra\xC3\x9F"
        "e ",
        "\tEinger\xC3\xBC"
        "ckt mit Tab\t",
        repeat('a', 100),
        repeat('b', 1500) + " ",
        "Steuerzeichen \x01 \x7F \r allein \n",
        "!\"#$@[\\]^`{|}~ Ende",
        "..",
    };
    std::string expected;
    for (const auto& line : lines) {
        expected += line + "\r\n";
    }
    // The script reads raw bytes from stdin and writes the decoded bytes to stdout in binary, so
    // no text re-encoding alters the comparison.
    const auto result = runPythonCode("import quopri, sys\n"
                                      "sys.stdout.buffer.write(quopri.decodestring("
                                      "sys.stdin.buffer.read()))",
                                      encodeQuotedPrintableText(lines));
    // The exit code is checked first so that a Python failure shows its stderr instead of a
    // confusing output mismatch.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected);
}

// The email package reads a quoted-printable part the way mail programs do.
TEST(QuotedPrintableText, EmailPackageDecodesThePart) {
    const std::vector<std::string> lines = {"Gr\xC3\xBC\xC3\x9F"
                                            "e aus K\xC3\xB6ln ",
                                            repeat('z', 2000), "Ende=gut"};
    // The header block ends in an empty line, which separates it from the encoded body as the
    // email parser requires.
    const std::string mail = "Content-Type: text/plain; charset=UTF-8\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                             encodeQuotedPrintableText(lines);
    const auto result = runPythonCode("import email, sys\n"
                                      "m = email.message_from_bytes(sys.stdin.buffer.read())\n"
                                      "sys.stdout.buffer.write(m.get_payload(decode=True))",
                                      mail);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The decoded payload is the three lines, each ending in CRLF; "Ende=gut" shows that its '='
    // was escaped and decoded back.
    EXPECT_EQ(result.out, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
}

} // namespace
