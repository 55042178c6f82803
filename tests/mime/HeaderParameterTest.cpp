/*
 * Checks formatHeaderParameter, which turns a parameter name and value into indented lines. A
 * short plain value becomes one quoted line. A value that needs encoding takes the name*= form
 * with a charset and percent escapes. A long value is split into numbered sections, each no longer
 * than kParameterLineLength. pythonValue places the lines under a Content-Disposition header and
 * lets Python's email package, with the default policy, decode the filename. Python exits non-zero
 * on any header defect, so each case is checked the way a real reader sees it.
 */
#include "mime/HeaderParameter.h"
#include "PythonRunner.h"

#include <gtest/gtest.h>

using namespace serienmail::mime;

namespace {

using Lines = std::vector<std::string>;

const std::string kIndent = "        ";

// Python's email package reads the parameter back from a header made of the lines.
std::string pythonValue(const Lines& lines) {
    // The lines follow "attachment;" as continuation lines. The script appends the CR LF that ends
    // the header block.
    std::string header = "Content-Disposition: attachment;\r\n";
    for (const std::string& line : lines) {
        header += line + "\r\n";
    }
    const auto result = runPythonCode(
        "import email, sys\n"
        "from email import policy\n"
        "m = email.message_from_bytes(sys.stdin.buffer.read() + b'\\r\\n', policy=policy.default)\n"
        "h = m['Content-Disposition']\n"
        "assert not h.defects, h.defects\n"
        "sys.stdout.buffer.write(m.get_filename().encode('utf-8'))",
        header);
    // A non-zero exit means the defect assertion failed or the script could not run; the error
    // output explains which.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(HeaderParameter, ShortValuesTakeOneLine) {
    const HeaderCharset utf8;
    // A blank and a semicolon are allowed inside quotes, but a backslash switches to the encoded
    // form with %5C. An empty value still gives a pair of quotes.
    EXPECT_EQ(formatHeaderParameter("filename", "a b;c.txt", utf8, kIndent),
              Lines{kIndent + "filename=\"a b;c.txt\""});
    EXPECT_EQ(formatHeaderParameter("filename", "a\\b", utf8, kIndent),
              Lines{kIndent + "filename*=UTF-8''a%5Cb"});
    EXPECT_EQ(formatHeaderParameter("filename", "", utf8, kIndent),
              Lines{kIndent + "filename=\"\""});
}

// Each section is decoded on its own by Python, so a character split between two would not
// come back: four-byte characters, ISO-2022-JP runs and runs of a legacy charset stay whole.
TEST(HeaderParameter, SectionsNeverSplitACharacterAndFitTheLine) {
    struct Case {
        const char* name;
        HeaderCharset charset;
        std::string value;
        std::string decoded;
    };
    const std::string hiragana = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8";
    // Each value is long enough to need at least two sections in its charset.
    const Case cases[] = {
        {"emoji", {}, "Bild 😀😀😀😀😀😀😀😀😀😀😀😀😀😀.jpg", "Bild 😀😀😀😀😀😀😀😀😀😀😀😀😀😀.jpg"},
        {"umlauts",
         {},
         "Übersicht über die Fördermittel für Großprojekte.pdf",
         "Übersicht über die Fördermittel für Großprojekte.pdf"},
        {"iso-2022-jp",
         {"ISO-2022-JP", 'B', HeaderTransfer::Iso2022Jp},
         "a" + hiragana + "b" + hiragana + ".txt",
         "aあいうえおbあいうえお.txt"},
        {"latin-1",
         {"ISO-8859-1", 'Q', HeaderTransfer::Plain},
         "Gr\xFC\xDF"
         "e an alle Mitglieder des F\xF6rdervereins \xFC\xFC\xFC.txt",
         "Grüße an alle Mitglieder des Fördervereins üüü.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines lines = formatHeaderParameter("filename", c.value, c.charset, kIndent);
        EXPECT_GE(lines.size(), 2u);
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), kParameterLineLength) << line;
        }
        // rfind with position 0 tests for a prefix: the first section carries the charset followed
        // by an empty language between the two apostrophes.
        EXPECT_EQ(lines[0].rfind(kIndent + "filename*0*=" + c.charset.name + "''", 0), 0u);
        EXPECT_EQ(pythonValue(lines), c.decoded);
    }
}

TEST(HeaderParameter, LongPlainValuesGoInQuotedSections) {
    // 150 characters split into 60, 60 and 30 gives three quoted sections. Every section but the
    // last ends with ";". No encoding is needed, so the name*N= form without the star is used.
    const std::string value(150, 'n');
    const Lines lines = formatHeaderParameter("name", value, {}, kIndent);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kIndent + "name*0=\"" + std::string(60, 'n') + "\";");
    EXPECT_EQ(lines[2], kIndent + "name*2=\"" + std::string(30, 'n') + "\"");
    Lines asFilename = formatHeaderParameter("filename", value, {}, kIndent);
    EXPECT_EQ(pythonValue(asFilename), value);
}

} // namespace
