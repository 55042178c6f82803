/*
 * Drives MessageWriter::write end to end into a StringSink and checks the text. It covers exact
 * plain and one-attachment messages, base64 line lengths, chunked reading of large files, and the
 * mixed, alternative, related and nested multipart layouts. It also covers when a body goes
 * quoted-printable and with which charset label, encoding and splitting of attachment name
 * parameters, and what has been written when an error stops the write. The fixture's write()
 * returns the partial text and can capture the exception. attach() stores a file in a TempDir and
 * adds an AttachmentPart for its path. Results are checked with checkMail, Python's email package
 * reading the text.
 */
#include "mime/MessageWriter.h"
#include "MailCheck.h"
#include "MessageTestSupport.h"
#include "TempDir.h"
#include "mime/Base64.h"
#include "mime/HeaderParameter.h"
#include "mime/MessageError.h"
#include "mime/QuotedPrintable.h"

#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace serienmail::mime;

namespace {

using Lines = std::vector<std::string>;

// The writer's fixed boundary strings, used to build the expected text.
const std::string kMixed = MessageWriter::kMixedBoundary;
const std::string kRelated = MessageWriter::kRelatedBoundary;
const std::string kAlternative = MessageWriter::kAlternativeBoundary;
// The header lines before and after the Content-Type and MIME-Version pair. Date and Message-ID
// are those of fixedContext for example.org.
const std::string kHeaderStart = "From: \"Anna Absender\" <anna@example.org>\r\n"
                                 "Subject: Test\r\n"
                                 "To: bert@example.org\r\n";
const std::string kHeaderEnd = "Date: Mon, 7 Dec 2026 10:51:43 +0100\r\n"
                               "Message-ID: <5f1d2c3b4a596.00000000c0ffee42.1@example.org>\r\n"
                               "X-Priority: 3\r\n"
                               "X-Library: Serienmail 1.0\r\n";

// Splits only at CRLF, so a bare CR or LF stays inside a line. A final CRLF adds no empty last
// entry: "a\r\nb" gives {"a", "b"} and "a\r\n" gives {"a"}.
Lines splitLines(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// The lines before the first empty line, or every line if there is none.
Lines headerLines(const std::string& text) {
    const auto lines = splitLines(text);
    return {lines.begin(), std::find(lines.begin(), lines.end(), std::string())};
}

// The lines after the empty line that ends the header.
Lines bodyLines(const std::string& text) {
    const auto lines = splitLines(text);
    auto separator = std::find(lines.begin(), lines.end(), std::string());
    return separator == lines.end() ? Lines{} : Lines(separator + 1, lines.end());
}

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The base64 lines of the first attachment: from the empty line after its part header
// up to the next empty line.
Lines firstAttachmentData(const std::string& text) {
    // Finds the first Content-Disposition line, then the empty line that ends that part header.
    // The data runs from there to the next empty line, so the data must be followed by an empty
    // line.
    const auto lines = bodyLines(text);
    auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Content-Disposition:", 0) == 0;
    });
    auto data = std::find(header, lines.end(), std::string()) + 1;
    return {data, std::find(data, lines.end(), std::string())};
}

// A seeded mt19937 makes the bytes repeatable. Each byte keeps the low 8 bits of one draw.
std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

class MessageWriterTest : public ::testing::Test {
protected:
    // Same minimal message for every test: sender, one recipient, subject Test and text/plain.
    // fixedContext supplies the rest of the header.
    void SetUp() override {
        message.from = Mailbox::parse("Anna Absender <anna@example.org>");
        message.recipients.add("bert@example.org");
        message.subject = "Test";
        message.contentType = "text/plain";
    }

    // Everything the writer puts out for the message; an error of the writer is stored in
    // `error` (when given) and what was written up to it returned.
    std::string write(std::exception_ptr* error = nullptr) const {
        // The sink keeps everything written before an exception, so a failed write still returns
        // its partial text for inspection.
        StringSink sink;
        try {
            MessageWriter(context).write(message, sink);
        } catch (...) {
            if (!error) {
                // Without a place to store it, the exception propagates and fails the test as an
                // unexpected error.
                throw;
            }
            *error = std::current_exception();
        }
        return sink.take();
    }

    std::string attach(const std::string& name, const std::string& bytes) {
        // The file is created in the test's TempDir. Its full path becomes the part, and the
        // returned path can be used in expected error texts.
        const std::string path = dir.write(name, bytes);
        message.parts.push_back(AttachmentPart(path));
        return path;
    }

    AttachmentPart& attachment(std::size_t index) {
        // at() throws for a missing index, and std::get throws if that part is a TextPart rather
        // than an attachment.
        return std::get<AttachmentPart>(message.parts.at(index));
    }

    // Python's email package reads the text without a defect, neither in the structure nor
    // in any header line of the message or its parts.
    static MailSummary expectParses(const std::string& text) {
        // Both the structural defects and the header defects must be empty. Only the first 2000
        // characters are printed on failure.
        MailSummary mail = checkMail(text);
        EXPECT_EQ(mail.defects, Lines{}) << text.substr(0, 2000);
        EXPECT_EQ(mail.headerDefects, Lines{}) << text.substr(0, 2000);
        return mail;
    }

    WriteContext context = fixedContext("example.org");
    TempDir dir;
    Message message;
};

// The lines "." and ".x" come out unchanged, with no dots added. A trailing empty body line
// becomes a lone CRLF.
TEST_F(MessageWriterTest, PlainMessageIsWrittenExactly) {
    message.body = {"Hallo", ".", ".x", ""};
    const std::string text = write();
    EXPECT_EQ(text, kHeaderStart + "Content-Type: text/plain\r\nMIME-Version: 1.0\r\n" +
                        kHeaderEnd +
                        "\r\n"
                        "Hallo\r\n"
                        ".\r\n"
                        ".x\r\n"
                        "\r\n");
    expectParses(text);
}

// 58 'A' bytes give one full 76-character base64 line for the first 57 bytes and "QQ==" for the
// last one. Part parameters go on continuation lines indented by eight blanks. The closing
// delimiter carries the trailing "--".
TEST_F(MessageWriterTest, MessageWithOneAttachmentIsWrittenExactly) {
    message.body = {"Hallo", ".x"};
    attach("daten.bin", std::string(58, 'A'));
    const std::string text = write();
    EXPECT_EQ(text,
              kHeaderStart + "Content-Type: multipart/mixed; boundary=\"" + kMixed +
                  "\"\r\n"
                  "MIME-Version: 1.0\r\n" +
                  kHeaderEnd +
                  "\r\n"
                  "This is a multi-part message in MIME format\r\n"
                  "\r\n"
                  "--" +
                  kMixed +
                  "\r\n"
                  "Content-Type: text/plain\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "\r\n"
                  "Hallo\r\n"
                  ".x\r\n"
                  "\r\n"
                  "--" +
                  kMixed +
                  "\r\n"
                  "Content-Type: application/octet-stream;\r\n"
                  "        name=\"daten.bin\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment;\r\n"
                  "        filename=\"daten.bin\"\r\n"
                  "\r\n"
                  "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB\r\n"
                  "QQ==\r\n"
                  "\r\n"
                  "--" +
                  kMixed + "--\r\n");
    expectParses(text);
    // The defaults apply to the write only.
    EXPECT_EQ(attachment(0).contentTransferEncoding, "");
    EXPECT_EQ(attachment(0).contentDisposition, "");
    EXPECT_EQ(attachment(0).contentType, "");
}

TEST_F(MessageWriterTest, AttachmentSizesGiveWholeBase64LinesAndAShortLast) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> lineLengths;
    };
    // 0 bytes give no data line and 1 byte gives 4 characters. 57 bytes fill exactly one
    // 76-character line, 58 add a 4-character line, and 114 give two full lines.
    const Case cases[] = {{0, {}}, {1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        message.parts.clear();
        attach("f.bin", std::string(c.size, 'x'));
        std::vector<std::size_t> lengths;
        for (const auto& line : firstAttachmentData(write())) {
            lengths.push_back(line.size());
        }
        EXPECT_EQ(lengths, c.lineLengths);
    }
}

// Files longer than one read of the writer arrive whole, read chunk by chunk.
TEST_F(MessageWriterTest, LargeAttachmentsDecodeToTheFileBytes) {
    // One read of the writer covers this many bytes. The sizes fall just below, at and just above
    // one read, and across several reads with a remainder, which tests the joins between chunks.
    const std::size_t chunkRead = kBase64BytesPerLine * MessageWriter::kAttachmentChunksPerRead;
    const std::size_t sizes[] = {chunkRead - 1, chunkRead, chunkRead + 1, 3 * chunkRead + 100};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        message.parts.clear();
        // Seeding with the size gives each case different content that repeats on every run.
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        attach("gross.bin", bytes);
        const std::string text = write();
        const Lines data = firstAttachmentData(text);
        // One data line per kBase64BytesPerLine bytes, rounded up.
        EXPECT_EQ(data.size(), (size + kBase64BytesPerLine - 1) / kBase64BytesPerLine);
        const MailSummary mail = checkMail(text);
        EXPECT_EQ(mail.defects, Lines{});
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].size, size);
        EXPECT_EQ(mail.attachments[0].sha256, sha256Hex(bytes));
    }
}

// An empty body still gets its text part. "abc" encodes to "YWJj" and "ab" to "YWI=". The exact
// empty lines are pinned: the first attachment's data is followed by two empty lines, the last
// one's by one before the closing delimiter.
TEST_F(MessageWriterTest, EmptyBodyAndTwoAttachmentsKeepTheSeparatorLines) {
    attach("a.txt", "abc");
    attach("b.txt", "ab");
    const Lines expected = {
        "This is a multi-part message in MIME format",
        "",
        "--" + kMixed,
        "Content-Type: text/plain",
        "Content-Transfer-Encoding: 7bit",
        "",
        "",
        "--" + kMixed,
        "Content-Type: application/octet-stream;",
        "        name=\"a.txt\"",
        "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment;",
        "        filename=\"a.txt\"",
        "",
        "YWJj",
        "",
        "",
        "--" + kMixed,
        "Content-Type: application/octet-stream;",
        "        name=\"b.txt\"",
        "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment;",
        "        filename=\"b.txt\"",
        "",
        "YWI=",
        "",
        "--" + kMixed + "--",
    };
    const std::string text = write();
    EXPECT_EQ(bodyLines(text), expected);
    expectParses(text);
}

// With two text parts, message.body is not written. The top type is multipart/alternative but uses
// the mixed boundary constant. Index 3 is the line after From, Subject and To.
TEST_F(MessageWriterTest, TwoTextPartsUseTheAlternativeTypeWithTheMixedBoundary) {
    message.body = {"nicht gesendet"};
    message.parts.push_back(TextPart({"erster", ".punkt"}));
    TextPart second({"zweiter"});
    second.contentTransferEncoding = "7bit";
    message.parts.push_back(second);
    const std::string text = write();

    EXPECT_EQ(headerLines(text)[3],
              "Content-Type: multipart/alternative; boundary=\"" + kMixed + "\"");
    // The first part has no declared encoding and is labelled quoted-printable, though its ASCII
    // lines, including ".punkt", stay as they are. The second keeps its declared 7bit.
    const Lines expected = {
        "This is a multi-part message in MIME format",
        "",
        "--" + kMixed,
        "Content-Type: text/plain",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "erster",
        ".punkt",
        "",
        "--" + kMixed,
        "Content-Type: text/plain",
        "Content-Transfer-Encoding: 7bit",
        "",
        "zweiter",
        "",
        "--" + kMixed + "--",
    };
    EXPECT_EQ(bodyLines(text), expected);
    EXPECT_EQ(expectParses(text).texts.size(), 2u);
}

// Text parts beside an attachment: the first mixed part is itself multipart/alternative with its
// own boundary. Its Content-Type line ends in "; " and the boundary parameter is folded onto the
// next line.
TEST_F(MessageWriterTest, TextPartsBesideAnAttachmentNestTheAlternativeBoundary) {
    message.parts.push_back(TextPart({"eins"}));
    message.parts.push_back(TextPart({"zwei"}));
    attach("a.txt", "abc");
    const std::string text = write();
    const auto lines = bodyLines(text);
    const Lines start = {
        "This is a multi-part message in MIME format",
        "",
        "--" + kMixed,
        "Content-Type: multipart/alternative; ",
        "        boundary=\"" + kAlternative + "\"",
        "",
        "--" + kAlternative,
    };
    ASSERT_GE(lines.size(), start.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start.size())),
              start);
    EXPECT_TRUE(contains(lines, "--" + kAlternative + "--"));
    expectParses(text);
}

// A single text part is refused with TextPartCountError, but only after the whole header has been
// written. The 27 characters checked are exactly "X-Library: Serienmail 1.0\r\n", and nothing
// follows the header.
TEST_F(MessageWriterTest, OneTextPartFailsAfterTheHeader) {
    message.body = {"Text"};
    message.parts.push_back(TextPart({"nur einer"}));
    std::exception_ptr error;
    const std::string text = write(&error);

    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const TextPartCountError& e) {
        EXPECT_STREQ(e.what(), "Ungültige Anzahl für Text. TextPart muß größer als 1 sein");
    }
    EXPECT_EQ(text.substr(text.size() - 27), "X-Library: Serienmail 1.0\r\n");
    EXPECT_TRUE(bodyLines(text).empty());
}

// A Content-ID on an attachment switches the top type to multipart/related and the delimiters to
// the related boundary. lines[2] is the first delimiter after the preamble and its empty line.
TEST_F(MessageWriterTest, ContentIdSwitchesToTheRelatedTypeAndBoundary) {
    attach("bild.png", "png");
    attachment(0).extraHeaders.setValue("Content-ID", "<b1>");
    const std::string text = write();

    EXPECT_NE(text.find("Content-Type: multipart/related;"), std::string::npos);
    const auto lines = bodyLines(text);
    EXPECT_EQ(lines[2], "--" + kRelated);
    EXPECT_EQ(lines.back(), "--" + kRelated + "--");
    EXPECT_TRUE(contains(lines, "Content-ID: <b1>"));
    expectParses(text);
}

// application/octet-stream is filled in only when the type is empty and the transfer encoding is
// empty, which defaults to base64. With "Base64" and an empty type, the line stays "Content-Type:
// ;". The data is base64 in every case.
TEST_F(MessageWriterTest, AttachmentContentTypeDefaultsOnlyForLowerCaseBase64) {
    struct Case {
        std::string transfer;
        std::string contentType;
        std::string expectedLine;
    };
    const Case cases[] = {
        {"", "", "Content-Type: application/octet-stream;"},
        {"", "image/png", "Content-Type: image/png;"},
        {"Base64", "", "Content-Type: ;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transfer + "/" + c.contentType);
        message.parts.clear();
        attach("f.bin", "abc");
        attachment(0).contentTransferEncoding = c.transfer;
        attachment(0).contentType = c.contentType;
        const std::string text = write();
        EXPECT_TRUE(contains(bodyLines(text), c.expectedLine));
        EXPECT_EQ(firstAttachmentData(text), Lines{"YWJj"});
    }
}

// In a plain message the charset text is appended right after "text/plain;" with no blank. Inside
// a mixed part the writer puts "; " before it. The lines are quoted-printable, while the ASCII
// line ".Punkt" stays unchanged.
TEST_F(MessageWriterTest, EightBitBodyGoesOutQuotedPrintableWithItsCharset) {
    message.charset = "charset=UTF-8";
    message.body = {"Grüße aus Köln", ".Punkt"};
    const std::string plain = write();
    const auto header = headerLines(plain);

    EXPECT_TRUE(contains(header, "Content-Type: text/plain;charset=UTF-8"));
    EXPECT_TRUE(contains(header, "Content-Transfer-Encoding: quoted-printable"));
    EXPECT_EQ(bodyLines(plain), (Lines{"Gr=C3=BC=C3=9Fe aus K=C3=B6ln", ".Punkt"}));
    EXPECT_EQ(checkMail(plain).body, "Grüße aus Köln\n.Punkt\n");

    attach("a.txt", "abc");
    const std::string mixed = write();
    const auto lines = bodyLines(mixed);
    const Lines section = {"--" + kMixed,
                           "Content-Type: text/plain; charset=UTF-8",
                           "Content-Transfer-Encoding: quoted-printable",
                           "",
                           "Gr=C3=BC=C3=9Fe aus K=C3=B6ln",
                           ".Punkt"};
    // lines.begin() + 2 skips the preamble and its empty line, reaching the body part's delimiter.
    EXPECT_EQ(Lines(lines.begin() + 2, lines.begin() + 8), section);
    expectParses(mixed);
}

// Under a Shift_JIS code page a plain message's lines go out converted to ISO-2022-JP, which
// is 7-bit: quoting the unconverted bytes would label Shift_JIS text as ISO-2022-JP.
TEST_F(MessageWriterTest, ShiftJisBodyGoesOutConvertedOrLabelledAsWhatItIs) {
    // With the Shift_JIS header charset, a plain message's lines are converted rather than quoted,
    // so no quoted-printable label appears.
    context.headerCharset = selectHeaderCharset({"ja", "JP", "SHIFT_JIS"});
    message.charset = " charset=ISO-2022-JP";
    const std::string hiragana = "\x82\xA0\x82\xA2";
    message.body = {hiragana, "." + hiragana, "abc"};
    const std::string text = write();

    EXPECT_FALSE(contains(headerLines(text), "Content-Transfer-Encoding: quoted-printable"));
    const std::string converted = shiftJisToIso2022Jp(hiragana);
    // Makes sure the conversion actually changed the bytes, so the comparison below cannot pass on
    // unconverted input.
    ASSERT_NE(converted, hiragana);
    EXPECT_EQ(bodyLines(text), (Lines{converted, "." + converted, "abc"}));

    // Beside an attachment the lines stay unconverted and are labelled as what they are.
    message.charset.clear();
    attach("a.txt", "abc");
    const auto lines = bodyLines(write());
    const Lines section = {"Content-Type: text/plain; charset=Shift_JIS",
                           "Content-Transfer-Encoding: quoted-printable",
                           "",
                           "=82=A0=82=A2",
                           ".=82=A0=82=A2",
                           "abc"};
    // Offset 3 skips the preamble, the empty line and the delimiter, reaching the part's
    // Content-Type line.
    EXPECT_EQ(Lines(lines.begin() + 3, lines.begin() + 9), section);
}

TEST_F(MessageWriterTest, OnlyBodiesThatSevenBitLinesCannotCarryAreQuoted) {
    struct Case {
        const char* name;
        std::string line;
        bool quoted;
    };
    // ASCII with specials and lines up to 76 bytes stay unquoted, while 77 bytes are already
    // quoted. Non-ASCII bytes, a bare CR, a bare LF and NUL also force quoting. In the bare-LF
    // case a lone "." would otherwise become a line of its own.
    const Case cases[] = {
        {"plain with specials", "Preis: 5 $ @ [Liste] = gut", false},
        {"76 bytes", std::string(76, 'x'), false},
        {"77 bytes", std::string(77, 'x'), true},
        {"998 bytes", std::string(998, 'x'), true},
        {"999 bytes", std::string(999, 'x'), true},
        {"umlaut", "Gr\xC3\xBC\xC3\x9F", true},
        {"bare CR", "a\rb", true},
        {"bare LF", "a\n.\r\nRset", true},
        {"NUL", std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.body = {"Anfang", c.line};
        const std::string text = write();
        EXPECT_EQ(contains(headerLines(text), "Content-Transfer-Encoding: quoted-printable"),
                  c.quoted);
        const auto body = bodyLines(text);
        if (!c.quoted) {
            EXPECT_EQ(body, (Lines{"Anfang", c.line}));
        }
        // Whatever the encoding, no body line may be a lone dot or longer than
        // kQuotedPrintableLineLength.
        for (const auto& line : body) {
            EXPECT_NE(line, ".");
            EXPECT_LE(line.size(), kQuotedPrintableLineLength);
        }
        expectParses(text);
    }
}

TEST_F(MessageWriterTest, CharsetOfAQuotedBodyComesFromTheMessageOrTheCodePage) {
    struct Case {
        std::string charset;
        std::string contentType;
        std::string expectedLine;
    };
    // The label comes from message.charset when set, else UTF-8. An empty content type is written
    // as text/plain. A content type that already names a charset is kept unchanged.
    const Case cases[] = {
        {"", "text/plain", "Content-Type: text/plain; charset=UTF-8"},
        {"ISO-8859-15", "text/plain", "Content-Type: text/plain; charset=ISO-8859-15"},
        {"", "", "Content-Type: text/plain; charset=UTF-8"},
        {"", "text/plain; charset=\"windows-1252\"",
         "Content-Type: text/plain; charset=\"windows-1252\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset + "/" + c.contentType);
        message.charset = c.charset;
        message.contentType = c.contentType;
        // A single byte above 0x7F is enough to force quoting and therefore the charset label.
        message.body = {"\xE4"};
        EXPECT_TRUE(contains(headerLines(write()), c.expectedLine));
    }
}

TEST_F(MessageWriterTest, OverlongLineIsSoftBrokenAndDecodesBack) {
    // 75 'a' and a '.' followed by 1500 'b'. The first line is the 75 'a' plus a soft "=" break,
    // so the dot starts the second line as ".b".
    const std::string line = std::string(75, 'a') + "." + std::string(1500, 'b');
    message.body = {line, "kurz"};
    const std::string text = write();
    const auto lines = bodyLines(text);

    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(75, 'a') + "=");
    EXPECT_EQ(lines[1].substr(0, 2), ".b");
    std::string decoded;
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), kQuotedPrintableLineLength);
        // A trailing '=' is a soft break and joins with the next line; any other line end is a
        // real line end and becomes "\n".
        const bool soft = !l.empty() && l.back() == '=';
        decoded += soft ? l.substr(0, l.size() - 1) : l + "\n";
    }
    EXPECT_EQ(decoded, line + "\nkurz\n");
    EXPECT_EQ(checkMail(text).body, line + "\nkurz\n");
}

// Writing twice gives the same text, and message.contentType stays text/plain though a multipart
// type was written. Once the parts are cleared, the header goes back to text/plain.
TEST_F(MessageWriterTest, ContentTypeIsTheSameOnEveryWrite) {
    attach("a.txt", "abc");
    const std::string first = write();
    EXPECT_EQ(write(), first);
    EXPECT_EQ(message.contentType, "text/plain");
    message.parts.clear();
    EXPECT_EQ(headerLines(write())[3], "Content-Type: text/plain");
}

// The lines of the first attachment's part header.
Lines firstAttachmentHeader(const std::string& text) {
    // From the first "Content-Type: application/" line up to the empty line that ends that part
    // header.
    const auto lines = bodyLines(text);
    auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Content-Type: application/", 0) == 0;
    });
    return {start, std::find(start, lines.end(), std::string())};
}

// Names that a quoted parameter cannot carry go in the extended form in both headers; long
// ones are split into numbered sections, never inside a character, so every line fits.
TEST_F(MessageWriterTest, AttachmentNamesAreEncodedAndFoldedSoReadersDecodeThemExactly) {
    struct Case {
        std::string name;
        Lines header;
    };
    // A plain name goes quoted. A non-ASCII name, or one with a quote, goes as name*=UTF-8'' with
    // percent-encoding. A long ASCII name is split into quoted numbered sections at different
    // points for name and filename, since the prefixes differ in length. A long non-ASCII name
    // fits one name* line, but filename splits into filename*0* and filename*1*.
    const Case cases[] = {
        {"plain-name_1.pdf",
         {"Content-Type: application/octet-stream;", "        name=\"plain-name_1.pdf\"",
          "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
          "        filename=\"plain-name_1.pdf\""}},
        {"Grüße.txt",
         {"Content-Type: application/octet-stream;", "        name*=UTF-8''Gr%C3%BC%C3%9Fe.txt",
          "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
          "        filename*=UTF-8''Gr%C3%BC%C3%9Fe.txt"}},
        {"sag \"hallo\".txt",
         {"Content-Type: application/octet-stream;", "        name*=UTF-8''sag%20%22hallo%22.txt",
          "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
          "        filename*=UTF-8''sag%20%22hallo%22.txt"}},
        {"Protokoll der Mitgliederversammlung vom 7. Dezember 2026, endgueltig.pdf",
         {"Content-Type: application/octet-stream;",
          "        name*0=\"Protokoll der Mitgliederversammlung vom 7. Dezember 2026, en\";",
          "        name*1=\"dgueltig.pdf\"", "Content-Transfer-Encoding: base64",
          "Content-Disposition: attachment;",
          "        filename*0=\"Protokoll der Mitgliederversammlung vom 7. Dezember 2026\";",
          "        filename*1=\", endgueltig.pdf\""}},
        {"Übersicht über die Fördermittel.pdf",
         {"Content-Type: application/octet-stream;",
          "        name*=UTF-8''%C3%9Cbersicht%20%C3%BCber%20die%20F%C3%B6rdermittel.pdf",
          "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
          "        filename*0*=UTF-8''%C3%9Cbersicht%20%C3%BCber%20die%20F%C3%B6rdermitt;",
          "        filename*1*=el.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.parts.clear();
        attach(c.name, "abc");
        const std::string text = write();
        EXPECT_EQ(firstAttachmentHeader(text), c.header);
        const MailSummary mail = expectParses(text);
        ASSERT_EQ(mail.attachments.size(), 1u);
        // Readers must decode both parameters back to the exact original name.
        EXPECT_EQ(mail.attachments[0].filename, c.name);
        EXPECT_EQ(mail.attachments[0].name, c.name);
    }
}

// Very long, multi-byte and punctuation-heavy names must keep every part-header line within
// kParameterLineLength. Parameters must never use "=?" encoded words.
TEST_F(MessageWriterTest, LongAndWideAttachmentNamesKeepEveryLineShort) {
    const std::string names[] = {
        std::string(200, 'n') + ".txt",
        "Übersicht über die Fördermittel für Großprojekte im Jahr 2026 – endgültige Fassung.pdf",
        "日本語のファイル名と絵文字😀😀😀とさらに長い説明が続くファイル.txt",
        "äöüÄÖÜß" + std::string(70, 'x') + "äöüÄÖÜß; \"zitiert\" = gleich.txt",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        message.parts.clear();
        attach(name, "abc");
        const std::string text = write();
        for (const std::string& line : firstAttachmentHeader(text)) {
            EXPECT_LE(line.size(), kParameterLineLength) << line;
            EXPECT_EQ(line.find("=?"), std::string::npos) << line;
        }
        const MailSummary mail = expectParses(text);
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].filename, name);
        EXPECT_EQ(mail.attachments[0].name, name);
    }
}

TEST_F(MessageWriterTest, AFileNameWithALineBreakIsRefused) {
    // The file name itself contains an LF. The write fails with LineBreakError.
    message.parts.push_back(AttachmentPart(dir.write("a\nb.txt", "abc")));
    std::exception_ptr error;
    write(&error);
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const LineBreakError& e) {
        EXPECT_STREQ(e.what(), "Die Zeile enthält einen Zeilenumbruch (CR oder LF) und darf so "
                               "nicht an den Server gesendet werden.");
    }
}

// The file does not exist. The error names its path, and the text ends with that part's delimiter
// line: "\r\n--", the boundary and "\r\n", which is the boundary length plus 6. No part header
// follows.
TEST_F(MessageWriterTest, MissingAttachmentFailsBeforeItsPartHeader) {
    message.body = {"Text"};
    message.parts.push_back(AttachmentPart(dir.file("fehlt.bin")));
    std::exception_ptr error;
    const std::string text = write(&error);

    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const AttachmentFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei " + dir.file("fehlt.bin") + " kann nicht geöffnet werden.");
    }
    EXPECT_EQ(text.substr(text.size() - kMixed.size() - 6), "\r\n--" + kMixed + "\r\n");
}

TEST_F(MessageWriterTest, UnreadableAttachmentNamesTheFile) {
    // A directory given as the file. Only the start of the message, with the path, is fixed, since
    // the reason text may vary.
    message.parts.push_back(AttachmentPart(dir.path()));
    std::exception_ptr error;
    write(&error);
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const AttachmentFileError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Datei " + dir.path() + " kann nicht ", 0), 0u) << text;
    }
}

// The first prepareHeaders succeeds. After the subject gains a CRLF it throws, and a full write
// leaves the sink empty, because the check runs before the first byte is written.
TEST_F(MessageWriterTest, LineBreaksInHeaderTextAreFoundBeforeAnyByteIsWritten) {
    const MessageWriter writer(context);
    writer.prepareHeaders(message);
    message.subject = "Hallo\r\nBcc: b@example.org";
    EXPECT_THROW(writer.prepareHeaders(message), HeaderLineBreakError);
    std::exception_ptr error;
    EXPECT_EQ(write(&error), "");
    EXPECT_TRUE(error);
}

TEST_F(MessageWriterTest, PreparedHeadersAreTheWrittenOnes) {
    context.mailer = "Serienmail";
    attach("a.txt", "abc");
    const MessageWriter writer(context);
    StringSink sink;
    writer.write(message, sink);
    // Cutting at the first blank line plus 2 keeps the last header's CRLF, to match the text of
    // prepareHeaders.
    EXPECT_EQ(sink.text().substr(0, sink.text().find("\r\n\r\n") + 2),
              writer.prepareHeaders(message).text());
}

// What a preview file holds: the written text, read by the email package like a received
// mail, with every attachment's bytes intact.
TEST_F(MessageWriterTest, WrittenTextReadsAsTheMailWithItsAttachments) {
    struct Case {
        const char* name;
        Lines body;
        std::vector<std::string> attachments;
    };
    // Bodies with dot lines, non-ASCII and a 1200-character line, and attachments whose content
    // starts with ".\r\n.". This shows that dots and CRLF inside file bytes survive base64 intact.
    const Case cases[] = {
        {"plain", {"Hallo Bert,", "", ".", "..zwei", ".x"}, {}},
        {"umlauts quoted", {"Grüße", ".Punkt am Anfang", std::string(1200, 'l')}, {}},
        {"attachments", {"Anbei", "."}, {"daten.bin", "Übersicht.txt"}},
    };
    context.mailer = "Serienmail";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.subject = "Vorschau";
        message.body = c.body;
        message.parts.clear();
        std::vector<std::string> contents;
        for (const std::string& name : c.attachments) {
            contents.push_back(".\r\n." + name + std::string(300, '.'));
            attach(name, contents.back());
        }
        const std::string text = write();
        const MailSummary mail = checkMail(text);
        EXPECT_EQ(mail.defects, Lines{});
        EXPECT_EQ(mail.header("Subject"), "Vorschau");
        EXPECT_EQ(mail.header("X-Mailer"), "Serienmail");
        EXPECT_EQ(mail.headerCount("Message-ID"), 1);
        ASSERT_EQ(mail.attachments.size(), c.attachments.size());
        for (std::size_t i = 0; i < contents.size(); ++i) {
            EXPECT_EQ(mail.attachments[i].filename, c.attachments[i]);
            EXPECT_EQ(mail.attachments[i].sha256, sha256Hex(contents[i]));
        }
    }
}

// Every layout carries "MIME-Version: 1.0" once, right after the Content-Type line.
TEST_F(MessageWriterTest, EveryLayoutCarriesMimeVersionAfterTheContentType) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    // The lambdas capture this and change the fixture's message. The loop resets parts, body and
    // charset before each one, so no case inherits another's state.
    const Case cases[] = {
        {"plain 7-bit", [] {}},
        {"plain quoted", [this] { message.body = {"Grüße"}; }},
        {"plain with charset",
         [this] {
             message.charset = " charset=UTF-8";
             message.body = {"Grüße"};
         }},
        {"attachment", [this] { attach("a.pdf", "%PDF"); }},
        {"related",
         [this] {
             attach("bild.png", "png");
             attachment(0).extraHeaders.setValue("Content-ID", "<b1>");
         }},
        {"two text parts",
         [this] {
             message.parts.push_back(TextPart({"eins"}));
             message.parts.push_back(TextPart({"zwei"}));
         }},
        {"text parts and attachment",
         [this] {
             message.parts.push_back(TextPart({"eins"}));
             message.parts.push_back(TextPart({"zwei"}));
             attach("a.pdf", "%PDF");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.parts.clear();
        message.body = {"Hallo"};
        message.charset.clear();
        c.setUp();
        const std::string text = write();
        const Lines header = headerLines(text);
        ASSERT_GE(header.size(), 5u);
        // Index 3 follows From, Subject and To. A Content-Type line ending in ';' would mean its
        // parameters were pushed onto a continuation line.
        EXPECT_EQ(header[3].rfind("Content-Type: ", 0), 0u);
        EXPECT_NE(header[3].back(), ';');
        EXPECT_EQ(header[4], "MIME-Version: 1.0");
        const MailSummary mail = expectParses(text);
        EXPECT_EQ(mail.headerCount("MIME-Version"), 1);
    }
}

// A whole personalised mail in every layout the program sends: Python reads subject, names,
// body and file names back exactly, every line of it fits, and it finds no defect.
TEST_F(MessageWriterTest, EveryWrittenMailDecodesExactlyWithoutDefects) {
    // Quotes, dashes, umlauts, a long paragraph and lone-dot lines in a personalised mail. The
    // expected decoded body is the lines joined with "\n".
    const std::string paragraph =
        "Liebe Mitglieder, wir laden Sie herzlich zur Jahreshauptversammlung des "
        "Fördervereins ein, die am Samstag im großen Saal des Bürgerhauses stattfindet. "
        "Bitte bringen Sie Ihre Unterlagen mit – Tagesordnung und Übersicht liegen bei.";
    const Lines body = {"Sehr geehrte Frau Schäfer,", "", paragraph, ".", "..", "Grüße"};
    std::string expectedBody;
    for (const std::string& line : body) {
        expectedBody += line + "\n";
    }
    const std::vector<std::vector<std::string>> layouts = {
        {}, {"Übersicht.pdf"}, {"Tagesordnung 2026.txt", "Foto Bürgerhaus.jpg"}};
    context.mailer = "Serienmail";
    for (const auto& names : layouts) {
        SCOPED_TRACE(names.size());
        message.from = Mailbox::parse("Förderverein Köln <verein@example.org>");
        message.recipients = MailboxList::parse("Jörg Schäfer <joerg@example.net>");
        message.ccList = MailboxList::parse("\"Meier, Eva\" <eva@example.de>");
        message.subject = "Einladung zur Jahreshauptversammlung – bitte Rückmeldung bis Freitag, "
                          "dem 11. Dezember";
        // A charset is given only for the plain layout. With attachments the body part gets its
        // label from the writer.
        message.charset = names.empty() ? " charset=UTF-8" : "";
        message.body = body;
        message.parts.clear();
        for (const std::string& name : names) {
            attach(name, "Inhalt von " + name);
        }
        const std::string text = write();
        const MailSummary mail = expectParses(text);
        // The longest line anywhere in the mail must fit kParameterLineLength, and body lines must
        // also fit kQuotedPrintableLineLength.
        EXPECT_LE(mail.maxLineLength, kParameterLineLength);
        for (const std::string& line : bodyLines(text)) {
            EXPECT_LE(line.size(), kQuotedPrintableLineLength) << line;
        }
        EXPECT_EQ(mail.header("Subject"), message.subject);
        EXPECT_EQ(mail.header("From"), "Förderverein Köln <verein@example.org>");
        EXPECT_EQ(mail.header("MIME-Version"), "1.0");
        EXPECT_EQ(mail.body, expectedBody);
        ASSERT_EQ(mail.attachments.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(mail.attachments[i].filename, names[i]);
            EXPECT_EQ(mail.attachments[i].name, names[i]);
            EXPECT_EQ(mail.attachments[i].sha256, sha256Hex("Inhalt von " + names[i]));
        }
    }
}

// Under the ISO-2022-JP mode a plain body that the conversion changed names its charset even
// when it goes out unquoted; the label is the context's.
TEST_F(MessageWriterTest, ConvertedPlainBodyNamesTheContextsCharset) {
    // Under ISO-2022-JP a body the conversion changed carries the context's charset label even
    // when it goes out unquoted. An ASCII body that did not change gets a bare text/plain.
    context.headerCharset = selectHeaderCharset({"ja", "JP", "SHIFT_JIS"});
    message.body = {"\x82\xA0\x82\xA2"};
    EXPECT_TRUE(contains(headerLines(write()), "Content-Type: text/plain; charset=ISO-2022-JP"));
    message.body = {"abc"};
    EXPECT_TRUE(contains(headerLines(write()), "Content-Type: text/plain"));
}

TEST_F(MessageWriterTest, ALoneDotLineStaysOneDotAndWritingTwiceGivesTheSameText) {
    // The last 11 characters are exactly "\r\na\r\n.\r\nb\r\n", so the lone dot is written as one
    // dot. A second write gives the same text.
    message.body = {"a", ".", "b"};
    const std::string text = write();
    EXPECT_EQ(text.substr(text.size() - 11), "\r\na\r\n.\r\nb\r\n");
    EXPECT_EQ(write(), text);
}

} // namespace
