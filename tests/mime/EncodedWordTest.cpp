/*
 * Tests encodeHeaderText, which writes header text as plain words and encoded words in a chosen
 * HeaderCharset; selectHeaderCharset and readProcessLocale, which pick that charset from a locale;
 * and shiftJisToIso2022Jp. Fixed cases pin the exact output. Long runs must split into encoded
 * words of at most kMaxEncodedWordLength characters, one per CRLF-and-tab-folded line, and
 * Python's email package must decode them back to the source text. The locale tables pin the
 * charset name, the encoding letter and the transfer mode, and the Shift_JIS conversion is
 * compared against Python's codecs for every character in the tested ranges. ProcessLocaleTest
 * saves, clears and restores the locale variables around its test.
 */
#include "mime/EncodedWord.h"
#include "HeaderTestSupport.h"
#include "PythonRunner.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

using namespace serienmail::mime;

namespace {

// Each charset is a name, the encoding letter 'Q' or 'B', and a transfer mode; all four here use
// Plain.
const HeaderCharset kLatin1Q{"ISO-8859-1", 'Q', HeaderTransfer::Plain};
const HeaderCharset kLatin1B{"ISO-8859-1", 'B', HeaderTransfer::Plain};
const HeaderCharset kUtf8Q{"UTF-8", 'Q', HeaderTransfer::Plain};
const HeaderCharset kUtf8B{"UTF-8", 'B', HeaderTransfer::Plain};

struct EncodeCase {
    std::string text;
    // Characters beyond the usual ones that also force a word to be encoded; with "," the word
    // "Meier," is encoded while "Hans" stays plain.
    std::string extraSpecials;
    const HeaderCharset* charset;
    std::string expected;
};

// The cases show that only words holding an 8-bit or control byte are encoded, and that the
// whitespace between words is kept as it was. Neighbouring encoded words are joined into one, with
// "_" for the space between them. "=", "?" and "_" stay as they are in plain words but become =3D,
// =3F and =5F inside an encoded word. In B words, 4 bytes give 8 characters ending in "==", 2
// bytes end in "=", and 3 bytes need no padding.
const EncodeCase kEncodeCases[] = {
    {latin1("Grüße aus Köln"), "", &kLatin1Q,
     "=?ISO-8859-1?Q?Gr=FC=DFe?= aus =?ISO-8859-1?Q?K=F6ln?="},
    {"Plain ASCII words, (with) specials?", "", &kLatin1Q, "Plain ASCII words, (with) specials?"},
    {"", "", &kLatin1Q, ""},
    {latin1("Schöne Grüße"), "", &kLatin1Q, "=?ISO-8859-1?Q?Sch=F6ne_Gr=FC=DFe?="},
    {latin1("  Köln  "), "", &kLatin1Q, "  =?ISO-8859-1?Q?K=F6ln?=  "},
    {latin1("Köln\tBonn"), "", &kLatin1Q, "=?ISO-8859-1?Q?K=F6ln?=\tBonn"},
    {latin1("a=b?c_d ä"), "", &kLatin1Q, "a=b?c_d =?ISO-8859-1?Q?=E4?="},
    {latin1("ä=b?c_d"), "", &kLatin1Q, "=?ISO-8859-1?Q?=E4=3Db=3Fc=5Fd?="},
    {latin1("Köln"), "", &kLatin1B, "=?ISO-8859-1?B?S/Zsbg==?="},
    {latin1("Kö"), "", &kLatin1B, "=?ISO-8859-1?B?S/Y=?="},
    {latin1("Köl"), "", &kLatin1B, "=?ISO-8859-1?B?S/Zs?="},
    {"Gr\xC3\xBC\xC3\x9F"
     "e",
     "", &kUtf8Q, "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?="},
    {"Meier, Hans", ",", &kUtf8Q, "=?UTF-8?Q?Meier=2C?= Hans"},
    {"bell\x07", "", &kUtf8Q, "=?UTF-8?Q?bell=07?="},
    {"x\x7F", "", &kUtf8Q, "=?UTF-8?Q?x=7F?="},
};

class EncodeHeaderTextTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeHeaderTextTest, EncodesOnlyWordsThatNeedIt) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(encodeHeaderText(c.text, c.extraSpecials, *c.charset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, EncodeHeaderTextTest, testing::ValuesIn(kEncodeCases));

// Finds each encoded word by skipping the '?' after the charset and the '?' after the encoding
// letter, then searching for "?=" only from the text part on. The search for the next word resumes
// after the end of this one.
std::vector<std::string> encodedWords(const std::string& encoded) {
    std::vector<std::string> words;
    for (std::size_t start = encoded.find("=?"); start != std::string::npos;
         start = encoded.find("=?", start)) {
        const std::size_t charsetEnd = encoded.find('?', start + 2);
        const std::size_t textStart = encoded.find('?', charsetEnd + 1) + 1;
        const std::size_t end = encoded.find("?=", textStart) + 2;
        words.push_back(encoded.substr(start, end - start));
        start = end;
    }
    return words;
}

struct LongRunCase {
    const HeaderCharset* charset;
    std::string utf8;
};

class LongRunTest : public testing::TestWithParam<LongRunCase> {};

// A long run is cut into encoded words of at most 75 characters, one per line, each line
// after the first beginning with a tab; Python decodes the whole back to the text.
TEST_P(LongRunTest, SplitsIntoShortWordsThatDecodeBack) {
    const LongRunCase& c = GetParam();
    const bool utf8 = c.charset->name == "UTF-8";
    // The source text is written as UTF-8; for the Latin-1 charsets it is passed through latin1
    // first, while Python's output is always compared with the UTF-8 text.
    const std::string encoded = encodeHeaderText(utf8 ? c.utf8 : latin1(c.utf8), {}, *c.charset);
    const auto words = encodedWords(encoded);
    ASSERT_GT(words.size(), 1u) << encoded;
    for (const std::string& word : words) {
        EXPECT_LE(word.size(), kMaxEncodedWordLength) << word;
    }
    std::istringstream lines(encoded);
    std::size_t lineCount = 0;
    for (std::string line; std::getline(lines, line); ++lineCount) {
        if (lineCount > 0) {
            ASSERT_EQ(line.front(), '\t');
        }
        // The text is read line by line on '\n', so every line except the last must keep the '\r'
        // of its CR LF.
        if (lines.peek() != EOF) {
            ASSERT_EQ(line.back(), '\r');
        }
    }
    // Each line must hold exactly one encoded word, so the line count equals the word count.
    EXPECT_EQ(lineCount, words.size());
    // Python decodes every word on its own: no word may end inside a character.
    const PythonResult decoded =
        runPythonCode("import sys\nfrom email.header import decode_header\n"
                      "out = []\n"
                      "for word in sys.stdin.read().split():\n"
                      "    [(data, charset)] = decode_header(word)\n"
                      "    out.append(data.decode(charset))\n"
                      "sys.stdout.buffer.write(''.join(out).encode('utf-8'))",
                      encoded);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.out, c.utf8);
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The runs use characters of two, three and four UTF-8 bytes, in Q and in B, so a split that cut
// through a character would fail Python's decode.
const LongRunCase kLongRuns[] = {
    {&kLatin1Q, repeat("äöü", 40)},
    {&kLatin1B, repeat("Grüße ", 29) + "Grüße"},
    {&kUtf8Q, repeat("Grüße Köln ", 10) + "Grüße"},
    {&kUtf8B, repeat("Grüße Köln ", 10) + "Grüße"},
    {&kUtf8B, repeat("日本語のテキスト", 8)},
    {&kUtf8Q, repeat("€", 40)},
    {&kUtf8B, repeat("a€", 40)},
    {&kUtf8Q, repeat("😀x", 30)},
};

INSTANTIATE_TEST_SUITE_P(Runs, LongRunTest, testing::ValuesIn(kLongRuns));

// A Latin-1 run splits exactly where the 75-character limit falls.
TEST(EncodeHeaderText, SingleByteRunsFillEachWordToTheLimit) {
    const std::string text = latin1(repeat("ä", 30));
    const auto qWords = encodedWords(encodeHeaderText(text, {}, kLatin1Q));
    // "=?ISO-8859-1?Q?" is 15 characters, "?=" 2: 19 escapes of 3 fit into the first word.
    ASSERT_EQ(qWords.size(), 2u);
    EXPECT_EQ(qWords[0], "=?ISO-8859-1?Q?" + repeat("=E4", 19) + "?=");
    // The 11 characters left of the 30 go into the second word.
    EXPECT_EQ(qWords[1], "=?ISO-8859-1?Q?" + repeat("=E4", 11) + "?=");
    const auto bWords = encodedWords(encodeHeaderText(latin1(repeat("ä", 60)), {}, kLatin1B));
    // 14 groups of 4 fit: 42 bytes in the first word.
    ASSERT_EQ(bWords.size(), 2u);
    // 15 + 56 + 2 = 73 characters; a fifteenth group would make 77, over the limit of 75.
    EXPECT_EQ(bWords[0].size(), 15u + 56u + 2u);
}

// Python decodes a whole header of mixed plain and encoded words to the original text.
TEST(EncodeHeaderText, PythonDecodesMixedTextBack) {
    // The texts include a character outside Latin-1, the characters "=", "?" and "_" in plain and
    // in encoded words, and a long run that has to be split across lines.
    const std::string texts[] = {
        "Grüße aus Köln",
        "Einladung: Sommerfest am 12. Juli – bitte zusagen!",
        "Ärger über Öl = teuer? Ja_nein",
        repeat("Überweisung ", 12) + "fertig",
    };
    for (const HeaderCharset* charset : {&kUtf8Q, &kUtf8B}) {
        for (const std::string& text : texts) {
            const auto headers =
                parseHeadersWithPython("Subject: " + encodeHeaderText(text, {}, *charset) + "\r\n");
            ASSERT_EQ(headers.size(), 1u) << text;
            EXPECT_EQ(headers[0].second, text);
        }
    }
}

struct LocaleCase {
    LocaleInfo locale;
    const char* charset;
    char encoding;
    HeaderTransfer mode;
};

// UTF-8 locales use Q, except Japanese, Chinese and Korean, which use B. "utf8", ASCII and an
// empty charset all give UTF-8. CP1252 maps to ISO-8859-1, GBK to GB2312, and BIG5-HKSCS to Big5.
// SHIFT_JIS is the only case that moves to ISO-2022-JP, with the Iso2022Jp transfer mode.
const LocaleCase kLocaleCases[] = {
    {{"de", "DE", "UTF-8"}, "UTF-8", 'Q', HeaderTransfer::Plain},
    {{"en", "US", "utf8"}, "UTF-8", 'Q', HeaderTransfer::Plain},
    {{"ja", "JP", "UTF-8"}, "UTF-8", 'B', HeaderTransfer::Plain},
    {{"zh", "CN", "UTF-8"}, "UTF-8", 'B', HeaderTransfer::Plain},
    {{"ko", "KR", "UTF-8"}, "UTF-8", 'B', HeaderTransfer::Plain},
    {{"en", "", "ANSI_X3.4-1968"}, "UTF-8", 'Q', HeaderTransfer::Plain},
    {{"en", "", ""}, "UTF-8", 'Q', HeaderTransfer::Plain},
    {{"de", "DE", "ISO-8859-1"}, "ISO-8859-1", 'Q', HeaderTransfer::Plain},
    {{"fr", "FR", "CP1252"}, "ISO-8859-1", 'Q', HeaderTransfer::Plain},
    {{"zh", "CN", "GB2312"}, "GB2312", 'B', HeaderTransfer::Plain},
    {{"zh", "CN", "GBK"}, "GB2312", 'B', HeaderTransfer::Plain},
    {{"zh", "TW", "BIG5"}, "Big5", 'B', HeaderTransfer::Plain},
    {{"zh", "HK", "BIG5-HKSCS"}, "Big5", 'B', HeaderTransfer::Plain},
    {{"ja", "JP", "SHIFT_JIS"}, "ISO-2022-JP", 'B', HeaderTransfer::Iso2022Jp},
    {{"ja", "JP", "EUC-JP"}, "EUC-JP", 'B', HeaderTransfer::Plain},
    {{"ko", "KR", "EUC-KR"}, "EUC-KR", 'B', HeaderTransfer::Plain},
    {{"pl", "PL", "ISO-8859-2"}, "ISO-8859-2", 'Q', HeaderTransfer::Plain},
    {{"de", "DE", "ISO-8859-15"}, "ISO-8859-15", 'Q', HeaderTransfer::Plain},
};

class SelectHeaderCharsetTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(SelectHeaderCharsetTest, ChoosesCharsetEncodingAndMode) {
    const LocaleCase& c = GetParam();
    const HeaderCharset chosen = selectHeaderCharset(c.locale);
    EXPECT_EQ(chosen.name, c.charset);
    EXPECT_EQ(chosen.encoding, c.encoding);
    EXPECT_EQ(chosen.transfer, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Locales, SelectHeaderCharsetTest, testing::ValuesIn(kLocaleCases));

// Sets the locale variables for one test and restores them after.
class ProcessLocaleTest : public testing::Test {
protected:
    // The variables are saved and cleared in this order.
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

    // All three variables are cleared so the machine's own locale cannot change the result;
    // TearDown puts back each one that was set and unsets the others.
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ProcessLocaleTest, ReadsTheFirstSetVariableInPosixOrder) {
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        const char* language;
        const char* territory;
        const char* charset;
    };
    // LC_ALL wins over the others, and a variable set to an empty string is skipped like an unset
    // one. The "@euro" modifier is dropped, and "C", "C.UTF-8" or nothing at all give language
    // "en", no territory and UTF-8.
    const Case cases[] = {
        {"de_DE.UTF-8", "ja_JP.SJIS", "zh_CN.GBK", "de", "DE", "UTF-8"},
        {"", "ja_JP.SJIS", "de_DE.UTF-8", "ja", "JP", "ISO-2022-JP"},
        {"", "", "zh_TW.BIG5", "zh", "TW", "Big5"},
        {"", "", "de_DE.ISO-8859-1@euro", "de", "DE", "ISO-8859-1"},
        {"", "", "C", "en", "", "UTF-8"},
        {"", "", "C.UTF-8", "en", "", "UTF-8"},
        {"", "", "", "en", "", "UTF-8"},
    };
    // setenv with "" leaves the variable set but empty, so these cases test the empty-value rule,
    // not the unset one.
    for (const Case& c : cases) {
        setenv("LC_ALL", c.lcAll, 1);
        setenv("LC_CTYPE", c.lcCtype, 1);
        setenv("LANG", c.lang, 1);
        const LocaleInfo locale = readProcessLocale();
        EXPECT_EQ(locale.language, c.language) << c.lang;
        EXPECT_EQ(locale.territory, c.territory) << c.lang;
        EXPECT_EQ(selectHeaderCharset(locale).name, c.charset) << c.lang;
    }
}

struct JisCase {
    std::string shiftJis;
    std::string expected;
};

// These are the escape sequences that switch to the two-byte JIS set and back to ASCII; each
// converted run is framed by them.
const std::string kToJis = "\x1b$B";
const std::string kToAscii = "\x1b(B";

// A lead byte with no trail byte is dropped, so "\x93" alone converts to nothing, and empty input
// gives empty output.
const JisCase kJisCases[] = {
    {"plain", "plain"},
    // 日本 (0x93FA 0x967B) -> 0x467C 0x4B5C
    {"\x93\xFA\x96\x7B", kToJis + "\x46\x7C\x4B\x5C" + kToAscii},
    {"a\x82\xA0"
     "b",
     "a" + kToJis + "\x24\x22" + kToAscii + "b"},
    // half-width katakana ｶ, ｶﾞ, ﾊﾟ, ｳﾞ, ｰ
    {"\xB6", kToJis + "\x25\x2B" + kToAscii},
    {"\xB6\xDE", kToJis + "\x25\x2C" + kToAscii},
    {"\xCA\xDF", kToJis + "\x25\x51" + kToAscii},
    {"\xB3\xDE", kToJis + "\x25\x74" + kToAscii},
    {"\xB1\xDE", kToJis + "\x25\x22\x21\x2B" + kToAscii},
    // invalid pairs are dropped, the ASCII after a stray byte survives
    {"a\x81\x20"
     "b",
     "a b"},
    {"a\x81\x7F"
     "b",
     "a\x7F"
     "b"},
    {"\x80z", "z"},
    {"\x93", ""},
    {"", ""},
};

class ShiftJisTest : public testing::TestWithParam<JisCase> {};

TEST_P(ShiftJisTest, ConvertsToJisWithEscapes) {
    EXPECT_EQ(shiftJisToIso2022Jp(GetParam().shiftJis), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, ShiftJisTest, testing::ValuesIn(kJisCases));

// Every character of Shift_JIS rows 1 to 84 and every half-width katakana (with and without a
// sound mark) converts to what Python's codecs give (for the kana: of their full-width NFKC form).
TEST(ShiftJis, AgreesWithPythonCodecsForAllCharacters) {
    // The script prints one line per character, holding the Shift_JIS bytes and the ISO-2022-JP
    // bytes as two hex words. Pairs that either codec rejects are skipped.
    const PythonResult r = runPythonCode(
        "import sys, unicodedata\n"
        "chars = []\n"
        "for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xEB)):\n"
        "    for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):\n"
        "        b = bytes([lead, trail])\n"
        "        try:\n"
        "            u = b.decode('shift_jis')\n"
        "            u.encode('iso2022_jp')\n"
        "        except UnicodeError:\n"
        "            continue\n"
        "        chars.append(b)\n"
        "kana = [bytes([k]) for k in range(0xA1, 0xE0)]\n"
        "kana += [bytes([k, m]) for k in range(0xA6, 0xDE) for m in (0xDE, 0xDF)]\n"
        "for b in chars + kana:\n"
        "    u = b.decode('shift_jis')\n"
        "    if b in kana:\n"
        "        u = unicodedata.normalize('NFKC', u)\n"
        "    try:\n"
        "        jis = u.encode('iso2022_jp')\n"
        "    except UnicodeError:\n"
        "        continue\n"
        "    sys.stdout.buffer.write(b.hex().encode() + b' ' + jis.hex().encode() + b'\\n')\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    int checked = 0;
    // Two hex digits make one byte; an odd trailing digit is ignored.
    const auto fromHex = [](const std::string& hex) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        return bytes;
    };
    for (std::string sjis, jis; lines >> sjis >> jis; ++checked) {
        ASSERT_EQ(shiftJisToIso2022Jp(fromHex(sjis)), fromHex(jis)) << sjis;
    }
    // If the script gave only a few lines, the loop above would pass without checking much, so a
    // minimum count of characters is required.
    EXPECT_GT(checked, 6000);
}

// In the Japanese setting the Shift_JIS subject goes out as ISO-2022-JP in B words.
TEST(EncodeHeaderText, JapaneseSubjectIsConvertedAndDecodesBack) {
    // This locale selects ISO-2022-JP with B words, and the subject bytes are converted from
    // Shift_JIS before encoding.
    const HeaderCharset japanese = selectHeaderCharset({"ja", "JP", "SHIFT_JIS"});
    const std::string subject = "\x93\xFA\x96\x7B\x8C\xEA Test";
    const std::string encoded = encodeHeaderText(subject, {}, japanese);
    // rfind with a start position of 0 succeeds only at the very beginning, so this checks that
    // the output starts with the ISO-2022-JP B prefix.
    EXPECT_EQ(encoded.rfind("=?ISO-2022-JP?B?", 0), 0u) << encoded;
    const auto headers = parseHeadersWithPython("Subject: " + encoded + "\r\n");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].second, "日本語 Test");
}

// A long Japanese subject is cut into B words that each start and end in ASCII, so every
// word decodes on its own.
TEST(EncodeHeaderText, LongJapaneseRunsSplitIntoSelfContainedWords) {
    const HeaderCharset japanese = selectHeaderCharset({"ja", "JP", "SHIFT_JIS"});
    std::string subject;
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        // 日本語x, with half-width ｶﾞ
        subject += "\x93\xFA\x96\x7B\x8C\xEAx\xB6\xDE";
        expected += "日本語xガ";
    }
    const std::string encoded = encodeHeaderText(subject, {}, japanese);
    const auto words = encodedWords(encoded);
    // Twelve repeats are long enough to need at least three words.
    ASSERT_GT(words.size(), 2u);
    for (const std::string& word : words) {
        EXPECT_LE(word.size(), kMaxEncodedWordLength);
    }
    const PythonResult decoded = runPythonCode(
        "import sys\nfrom email.header import decode_header\n"
        "out = []\n"
        "for word in sys.stdin.read().split():\n"
        "    [(data, charset)] = decode_header(word)\n"
        "    assert data.rfind(b'\\x1b$B') < data.rfind(b'\\x1b(B') or b'\\x1b' not in data\n"
        "    out.append(data.decode(charset))\n"
        "sys.stdout.buffer.write(''.join(out).encode('utf-8'))",
        encoded);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.out, expected);
}

} // namespace
