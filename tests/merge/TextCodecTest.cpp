/*
 * Tests the text helpers used when reading and writing files. isValidUtf8 accepts only well-formed
 * UTF-8. decodeText reads valid UTF-8 as UTF-8 and other bytes as Windows-1252, and
 * decodeTextDroppingBom also removes a leading byte order mark. splitLines and withLineFeeds treat
 * CRLF, lone CR and lone LF each as one line end. encodeWithCrLf writes UTF-8 with CRLF.
 * trimBlanksAndControls and shortened prepare texts for display.
 */
#include "merge/TextCodec.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace serienmail::merge {
namespace {

QByteArray bytes(const std::string& text) {
    // QByteArray::fromStdString copies every byte, including invalid sequences, so the decoders
    // see the raw input.
    return QByteArray::fromStdString(text);
}

TEST(TextCodec, RecognisesValidUtf8Only) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"abc", true},
        {"M\xC3\xBCller \xE2\x82\xAC", true},
        {"M\xFCller", false},
        {"abc\xC3", false},         // cut sequence at the end
        {"\xC0\xAF", false},        // overlong form
        {"\xED\xA0\x80", false},    // surrogate
        {"\xF4\x90\x80\x80", false} // beyond U+10FFFF
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidUtf8(bytes(text)), valid) << text;
}

TEST(TextCodec, FallsBackToWindows1252) {
    // This input is not valid UTF-8, so every byte is read through Windows-1252, including the
    // bytes from 0x80 to 0x9F that Latin-1 would map to control characters.
    EXPECT_EQ(decodeText(bytes("Gr\xFC\xDF"
                               "e \x80 \x84x\x93 \x9F")),
              "Grüße € „x“ Ÿ");
    EXPECT_EQ(decodeText(bytes("Gr\xC3\xBC\xC3\x9F"
                               "e")),
              "Grüße");
    // The five bytes Windows-1252 leaves undefined keep their own code point.
    EXPECT_EQ(decodeText(bytes("\x81\x8D\x8F\x90\x9D")),
              QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
}

TEST(TextCodec, ByteOrderMarkIsDroppedOnlyWhenAsked) {
    const QByteArray withBom = bytes("\xEF\xBB\xBFListe");
    EXPECT_EQ(decodeTextDroppingBom(withBom), "Liste");
    // Without the dropping variant, the mark survives as U+FEFF at the front.
    EXPECT_EQ(decodeText(withBom), QString(QChar(0xFEFF)) + "Liste");
}

TEST(TextCodec, SplitsOnEveryKindOfLineEnd) {
    // A CRLF pair is a single break, and a final line end adds no empty line: "a\r\n" gives one
    // line and "\r\n" gives one empty line. LF followed by CR is two breaks, so "a\n\r" gives "a"
    // and "". Empty text has no lines.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(splitLines(text), lines) << text.toStdString();
}

TEST(TextCodec, WritesUtf8WithCrLfAndReadsLineEndsAsLineFeeds) {
    const std::vector<std::pair<QString, std::string>> cases = {{"a\nb", "a\r\nb"},
                                                                {"a\nb\n", "a\r\nb\r\n"},
                                                                {"", ""},
                                                                {"a\r\nb\rc", "a\r\nb\r\nc"},
                                                                {"\n\n", "\r\n\r\n"},
                                                                {"Grüße", "Gr\xC3\xBC\xC3\x9F"
                                                                          "e"}};
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(encodeWithCrLf(text).toStdString(), encoded) << text.toStdString();
    // CRLF and each lone CR become one LF, so "\r\r" gives two line feeds and "a\r\n\nb\r\rc"
    // becomes "a\n\nb\n\nc".
    EXPECT_EQ(withLineFeeds("a\r\n\nb\r\rc"), "a\n\nb\n\nc");
}

TEST(TextCodec, TrimsBlanksAndControlCharactersAtTheEnds) {
    // Only the ends are trimmed, so the blank between "a" and "b" stays. The no-break space U+00A0
    // is neither an ASCII blank nor a control character and is kept.
    EXPECT_EQ(trimBlanksAndControls(" \t\x01 a b \r\n"), "a b");
    EXPECT_EQ(trimBlanksAndControls("   "), "");
    EXPECT_EQ(trimBlanksAndControls(QString(QChar(0xA0)) + "x"), QString(QChar(0xA0)) + "x");
}

// Cut to the length with "…" after it, never between the two halves of a character.
TEST(TextCodec, ShortensLongTextsWithAnEllipsis) {
    // The emoji takes two UTF-16 units, and maxLength counts units.
    const QString face = QStringLiteral("\U0001F600");
    const struct {
        QString text;
        qsizetype maxLength;
        QString shortenedText;
    } cases[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc…")},
        {QString(), 0, QString()},
        {QStringLiteral("a") + face, 2, QStringLiteral("a…")},
        {QStringLiteral("a") + face + "b", 3, QStringLiteral("a") + face + "…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortened(c.text, c.maxLength), c.shortenedText) << c.text.toStdString();
}

} // namespace
} // namespace serienmail::merge
