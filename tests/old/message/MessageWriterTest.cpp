/*
 * Tests the exact bytes TIdMessageClient::EmitMessage writes to a connection. It covers the header
 * block, dot stuffing, the MIME layout with fixed mixed, related and alternative boundaries,
 * base64 and quoted-printable bodies, and charset labels. It also covers attachment name encoding,
 * the points where writing fails, status events, and TIdDotStuffer on its own. Each Emit starts a
 * CaptureServer, sends the fixture's message over a new connection, and returns the captured text
 * without Message-ID, so the expected strings stay fixed. Helpers split that text into header
 * lines, body lines and the first attachment's base64 data.
 */
#include "CaptureServer.h"
#include "HeaderTestSupport.h"
#include "IdGlobal.h"
#include "IdHeaderCoder.h"
#include "IdMessageClient.h"
#include "MailCheck.h"
#include "TempDir.h"

#include <exception>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The boundaries are fixed constants of the client, so expected texts can spell them out.
const std::string kMixed = TIdMessageClient::kMixedBoundary;
const std::string kRelated = TIdMessageClient::kRelatedBoundary;
const std::string kAlternative = TIdMessageClient::kAlternativeBoundary;

// Splits only at CR LF, so a bare CR or LF stays inside its line. Text after the last CR LF
// becomes a final line, and a trailing CR LF adds no empty line.
std::vector<std::string> SplitLines(const std::string& wire) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = wire.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(wire.substr(start, end - start));
    if (start < wire.size())
        lines.push_back(wire.substr(start));
    return lines;
}

// Takes the lines before the first empty line, or all lines when there is none.
std::vector<std::string> HeaderLines(const std::string& wire) {
    const auto lines = SplitLines(wire);
    return {lines.begin(), std::find(lines.begin(), lines.end(), std::string())};
}

// The lines after the empty line that ends the header.
std::vector<std::string> BodyLines(const std::string& wire) {
    const auto lines = SplitLines(wire);
    auto separator = std::find(lines.begin(), lines.end(), std::string());
    // The result is empty when no empty line exists, as when the writer stopped right after the
    // header.
    return separator == lines.end() ? std::vector<std::string>{}
                                    : std::vector<std::string>(separator + 1, lines.end());
}

// The base64 lines of the first attachment: from the empty line after its part header
// up to the next empty line.
std::vector<std::string> FirstAttachmentData(const std::string& wire) {
    const auto lines = BodyLines(wire);
    // In these tests only attachment part headers carry Content-Disposition.
    auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Content-Disposition:", 0) == 0;
    });
    auto data = std::find(header, lines.end(), std::string()) + 1;
    return {data, std::find(data, lines.end(), std::string())};
}

class MessageWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        message.From.SetText("Anna Absender <anna@example.org>");
        message.Recipients.Add("bert@example.org");
        message.Subject = "Test";
        message.ContentType = "text/plain";
        // A non-zero Date keeps the Date header fixed instead of following the clock.
        message.Date = EncodeDateTime(2026, 12, 7, 10, 51, 43);
    }

    // Everything the writer puts on a connection for the message; an error of the writer
    // is stored in `error` (when given) after the connection was closed.
    std::string Emit(std::exception_ptr* error = nullptr) {
        CaptureServer server;
        client.Host = "127.0.0.1";
        client.Port = server.port();
        client.OpenConnection();
        try {
            // The client is a fixture member, reused across calls. Each call opens and closes its
            // own connection.
            client.EmitMessage(message);
        } catch (...) {
            // When error is given, the failure is kept and the bytes written up to it are still
            // returned.
            if (!error)
                throw;
            *error = std::current_exception();
        }
        client.Close();
        return WithoutHeader(server.finish(), "Message-ID");
    }

    std::string Attach(const std::string& name, const std::string& bytes) {
        // Writes the bytes into the temporary directory and attaches that path.
        const std::string path = dir.write(name, bytes);
        message.Parts.AddAttachment(path);
        return path;
    }

    ScopedHeaderEnvironment env;
    TempDir dir;
    TIdMessage message;
    TIdMessageClient client;
};

TEST_F(MessageWriterTest, PlainMessageIsWrittenExactlyAndItsBodyIsLeftAsItWas) {
    // The lone dot and the dot-led line go out with a doubled dot, and no terminating dot line
    // appears. The message's own Body keeps its undoubled dots.
    message.Body = {"Hallo", ".", ".x", ""};

    EXPECT_EQ(Emit(), "From: \"Anna Absender\" <anna@example.org>\r\n"
                      "Subject: Test\r\n"
                      "To: bert@example.org\r\n"
                      "Content-Type: text/plain;\r\n"
                      "Date: Mon, 7 Dec 2026 10:51:43 +0100\r\n"
                      "X-Priority: 3\r\n"
                      "X-Library: Serienmail 1.0\r\n"
                      "\r\n"
                      "Hallo\r\n"
                      "..\r\n"
                      "..x\r\n"
                      "\r\n");
    EXPECT_EQ(message.Body, (TStringList{"Hallo", ".", ".x", ""}));
}

TEST_F(MessageWriterTest, MessageWithOneAttachmentIsWrittenExactly) {
    message.Body = {"Hallo", ".x"};
    // 58 bytes fill one 76-character base64 line from 57 bytes, and the one byte left over becomes
    // QQ==.
    Attach("daten.bin", std::string(58, 'A'));

    EXPECT_EQ(Emit(),
              "From: \"Anna Absender\" <anna@example.org>\r\n"
              "Subject: Test\r\n"
              "To: bert@example.org\r\n"
              "Content-Type: multipart/mixed; boundary=\"" +
                  kMixed +
                  "\";\r\n"
                  "MIME-Version: 1.0\r\n"
                  "Date: Mon, 7 Dec 2026 10:51:43 +0100\r\n"
                  "X-Priority: 3\r\n"
                  "X-Library: Serienmail 1.0\r\n"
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
                  "..x\r\n"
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
    // The part fields left empty got defaults written back into the part during the send.
    auto& part = static_cast<TIdAttachment&>(message.Parts[0]);
    EXPECT_EQ(part.ContentTransfer(), "base64");
    EXPECT_EQ(part.ContentDisposition(), "attachment");
    EXPECT_EQ(part.ContentType(), "application/octet-stream");
}

TEST_F(MessageWriterTest, AttachmentSizesGiveWholeBase64LinesAndAShortLast) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> lineLengths;
    };
    // 57 input bytes make one 76-character line, and 58 make 76 plus 4 for the padded leftover
    // byte. 114 bytes make two full lines, and 0 bytes make no data line.
    const Case cases[] = {{0, {}}, {1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        message.Parts.Clear();
        Attach("f.bin", std::string(c.size, 'x'));
        std::vector<std::size_t> lengths;
        for (const auto& line : FirstAttachmentData(Emit()))
            lengths.push_back(line.size());
        EXPECT_EQ(lengths, c.lineLengths);
    }
}

TEST_F(MessageWriterTest, EmptyBodyAndTwoAttachmentsKeepTheSeparatorLines) {
    Attach("a.txt", "abc");
    Attach("b.txt", "ab");
    // Even an empty body gets its own text/plain part, with an empty body line before the next
    // boundary.
    const std::vector<std::string> expected = {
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
    EXPECT_EQ(BodyLines(Emit()), expected);
}

TEST_F(MessageWriterTest, TwoTextPartsUseTheAlternativeTypeWithTheMixedBoundary) {
    // With text parts present, Body is not sent. Two text parts make the top type
    // multipart/alternative, yet the mixed boundary is used. A part with no transfer set goes out
    // quoted-printable; one set to 7bit stays 7bit.
    message.Body = {"nicht gesendet"};
    message.Parts.AddText({"erster", ".punkt"});
    message.Parts.AddText({"zweiter"}).SetContentTransfer("7bit");
    const std::string wire = Emit();

    EXPECT_EQ(HeaderLines(wire)[3],
              "Content-Type: multipart/alternative; boundary=\"" + kMixed + "\";");
    const std::vector<std::string> expected = {
        "This is a multi-part message in MIME format",
        "",
        "--" + kMixed,
        "Content-Type: text/plain",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "erster",
        "..punkt",
        "",
        "--" + kMixed,
        "Content-Type: text/plain",
        "Content-Transfer-Encoding: 7bit",
        "",
        "zweiter",
        "",
        "--" + kMixed + "--",
    };
    EXPECT_EQ(BodyLines(wire), expected);
}

TEST_F(MessageWriterTest, TextPartsBesideAnAttachmentNestTheAlternativeBoundary) {
    // Alternatives beside an attachment sit in a nested part under the mixed boundary. They have
    // their own alternative boundary, which is closed inside the message.
    message.Parts.AddText({"eins"});
    message.Parts.AddText({"zwei"});
    Attach("a.txt", "abc");
    const auto lines = BodyLines(Emit());
    const std::vector<std::string> start = {
        "This is a multi-part message in MIME format",
        "",
        "--" + kMixed,
        "Content-Type: multipart/alternative; ",
        "        boundary=\"" + kAlternative + "\"",
        "",
        "--" + kAlternative,
    };
    ASSERT_GE(lines.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + start.size()), start);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "--" + kAlternative + "--"), lines.end());
}

TEST_F(MessageWriterTest, OneTextPartFailsAfterTheHeader) {
    // A single text part is refused with EIdTextInvalidCount only after the header block went out.
    // The text ends with the last header line and has no empty line, so BodyLines is empty.
    message.Body = {"Text"};
    message.Parts.AddText({"nur einer"});
    std::exception_ptr error;
    const std::string wire = Emit(&error);

    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), EIdTextInvalidCount);
    EXPECT_EQ(wire.substr(wire.size() - 27), "X-Library: Serienmail 1.0\r\n");
    EXPECT_TRUE(BodyLines(wire).empty());
}

TEST_F(MessageWriterTest, ContentIdSwitchesToTheRelatedTypeAndBoundary) {
    Attach("bild.png", "png");
    // A Content-ID in an attachment's extra headers switches the top type to multipart/related.
    // The related boundary then opens and closes the body, and the Content-ID line is written in
    // the part header.
    static_cast<TIdAttachment&>(message.Parts[0]).ExtraHeaders.SetValue("Content-ID", "<b1>");
    const std::string wire = Emit();

    EXPECT_NE(wire.find("Content-Type: multipart/related;"), std::string::npos);
    const auto lines = BodyLines(wire);
    EXPECT_EQ(lines[2], "--" + kRelated);
    EXPECT_EQ(lines.back(), "--" + kRelated + "--");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-ID: <b1>"), lines.end());
}

TEST_F(MessageWriterTest, AttachmentContentTypeDefaultsOnlyForLowerCaseBase64) {
    struct Case {
        std::string transfer;
        std::string contentType;
        std::string expectedLine;
    };
    // The octet-stream default applies only when the transfer is empty or base64 in lower case.
    // With Base64 the content type stays empty and is written as "Content-Type: ;". The data is
    // base64 in all three rows.
    const Case cases[] = {
        {"", "", "Content-Type: application/octet-stream;"},
        {"", "image/png", "Content-Type: image/png;"},
        {"Base64", "", "Content-Type: ;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transfer + "/" + c.contentType);
        message.Parts.Clear();
        Attach("f.bin", "abc");
        auto& part = static_cast<TIdAttachment&>(message.Parts[0]);
        part.SetContentTransfer(c.transfer);
        part.SetContentType(c.contentType);
        const auto lines = BodyLines(Emit());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.expectedLine), lines.end());
        EXPECT_EQ(FirstAttachmentData(Emit()), std::vector<std::string>{"YWJj"});
    }
}

TEST_F(MessageWriterTest, EightBitBodyGoesOutQuotedPrintableWithItsCharset) {
    // CharSet carries its own "charset=" prefix and is appended after "text/plain;" without a
    // blank. The 8-bit body forces quoted-printable, writing each non-ASCII byte as =XX, and dots
    // are still stuffed after encoding.
    message.CharSet = "charset=UTF-8";
    message.Body = {"Grüße aus Köln", ".Punkt"};
    const std::string plain = Emit();
    const auto header = HeaderLines(plain);

    EXPECT_NE(std::find(header.begin(), header.end(), "Content-Type: text/plain;charset=UTF-8"),
              header.end());
    EXPECT_NE(
        std::find(header.begin(), header.end(), "Content-Transfer-Encoding: quoted-printable"),
        header.end());
    EXPECT_EQ(BodyLines(plain),
              (std::vector<std::string>{"Gr=C3=BC=C3=9Fe aus K=C3=B6ln", "..Punkt"}));

    Attach("a.txt", "abc");
    const auto lines = BodyLines(Emit());
    // Inside a multipart message the text part's own header puts a blank before charset. The text
    // part's header and body follow the preamble line and the empty line after it.
    const std::vector<std::string> section = {"--" + kMixed,
                                              "Content-Type: text/plain; charset=UTF-8",
                                              "Content-Transfer-Encoding: quoted-printable",
                                              "",
                                              "Gr=C3=BC=C3=9Fe aus K=C3=B6ln",
                                              "..Punkt"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 8), section);
}

// Under a Shift_JIS code page a plain message's lines go out converted to ISO-2022-JP, which
// is 7-bit: quoting the unconverted bytes would label Shift_JIS text as ISO-2022-JP.
TEST_F(MessageWriterTest, ShiftJisBodyGoesOutConvertedOrLabelledAsWhatItIs) {
    SetProcessLocaleForTesting(TLocaleInfo{"ja", "JP", "SHIFT_JIS"});
    message.CharSet = " charset=ISO-2022-JP";
    const std::string hiragana = "\x82\xA0\x82\xA2";
    message.Body = {hiragana, "." + hiragana, "abc"};
    const std::string wire = Emit();
    const auto header = HeaderLines(wire);

    EXPECT_EQ(
        std::find(header.begin(), header.end(), "Content-Transfer-Encoding: quoted-printable"),
        header.end());
    // The expected lines come from ShiftJisToIso2022Jp. They must differ from the input, or the
    // check would prove nothing.
    const std::string converted = ShiftJisToIso2022Jp(hiragana);
    ASSERT_NE(converted, hiragana);
    EXPECT_EQ(BodyLines(wire), (std::vector<std::string>{converted, ".." + converted, "abc"}));

    // Beside an attachment the lines stay unconverted and are labelled as what they are.
    message.CharSet.clear();
    // With CharSet cleared, the label comes from the code page as Shift_JIS, and the raw bytes go
    // out quoted-printable.
    Attach("a.txt", "abc");
    const auto lines = BodyLines(Emit());
    const std::vector<std::string> section = {"Content-Type: text/plain; charset=Shift_JIS",
                                              "Content-Transfer-Encoding: quoted-printable",
                                              "",
                                              "=82=A0=82=A2",
                                              "..=82=A0=82=A2",
                                              "abc"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 9), section);
}

TEST_F(MessageWriterTest, OnlyBodiesThatSevenBitLinesCannotCarryAreQuoted) {
    struct Case {
        const char* name;
        std::string line;
        bool quoted;
    };
    // 998 bytes is the longest line SMTP allows before CR LF, so 999 bytes must be quoted. 8-bit
    // bytes, bare CR or LF, and NUL also force quoted-printable, while $, @, brackets and = do
    // not.
    const Case cases[] = {
        {"plain with specials", "Preis: 5 $ @ [Liste] = gut", false},
        {"998 bytes", std::string(998, 'x'), false},
        {"999 bytes", std::string(999, 'x'), true},
        {"umlaut", "Gr\xC3\xBC\xC3\x9F", true},
        {"bare CR", "a\rb", true},
        {"bare LF", "a\n.\r\nRset", true},
        {"NUL", std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.Body = {"Anfang", c.line};
        const std::string wire = Emit();
        const auto header = HeaderLines(wire);
        const bool quoted =
            std::find(header.begin(), header.end(),
                      "Content-Transfer-Encoding: quoted-printable") != header.end();
        EXPECT_EQ(quoted, c.quoted);
        const auto body = BodyLines(wire);
        if (!c.quoted) {
            EXPECT_EQ(body, (std::vector<std::string>{"Anfang", c.line}));
        }
        // No written line may be a lone dot, which would end the SMTP data early.
        for (const auto& line : body)
            EXPECT_NE(line, ".");
    }
}

TEST_F(MessageWriterTest, CharsetOfAQuotedBodyComesFromTheMessageOrTheCodePage) {
    struct Case {
        std::string charSet;
        std::string contentType;
        std::string expectedLine;
    };
    // Without CharSet the label falls back to UTF-8, the fixture's default locale, and an empty
    // content type becomes text/plain. A content type that already names a charset keeps it and
    // gets a trailing semicolon.
    const Case cases[] = {
        {"", "text/plain", "Content-Type: text/plain; charset=UTF-8"},
        {"ISO-8859-15", "text/plain", "Content-Type: text/plain; charset=ISO-8859-15"},
        {"", "", "Content-Type: text/plain; charset=UTF-8"},
        {"", "text/plain; charset=\"windows-1252\"",
         "Content-Type: text/plain; charset=\"windows-1252\";"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charSet + "/" + c.contentType);
        message.CharSet = c.charSet;
        message.ContentType = c.contentType;
        message.Body = {"\xE4"};
        const auto header = HeaderLines(Emit());
        EXPECT_NE(std::find(header.begin(), header.end(), c.expectedLine), header.end());
    }
}

TEST_F(MessageWriterTest, OverlongLineIsSoftBrokenAndAContinuationDotIsStuffed) {
    // Quoted-printable breaks after the 75 a's with a soft "=", so the dot starts the continuation
    // line and must be stuffed to "..". The loop undoes the stuffing and the soft breaks, and the
    // result must decode back to the original lines.
    const std::string line = std::string(75, 'a') + "." + std::string(1500, 'b');
    message.Body = {line, "kurz"};
    const auto lines = BodyLines(Emit());

    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(75, 'a') + "=");
    EXPECT_EQ(lines[1].substr(0, 3), "..b");
    std::string decoded;
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 998u);
        const bool soft = !l.empty() && l.back() == '=';
        std::string text = l.rfind("..", 0) == 0 ? l.substr(1) : l;
        decoded += soft ? text.substr(0, text.size() - 1) : text + "\n";
    }
    EXPECT_TRUE(decoded == line + "\nkurz\n") << "quoted-printable does not decode to the line";
}

TEST_F(MessageWriterTest, ContentTypeIsTheSameOnEverySend) {
    Attach("a.txt", "abc");
    // Sending with an attachment never writes multipart/mixed into message.ContentType, so two
    // sends agree. Removing the parts gives plain "text/plain;" again.
    const auto first = HeaderLines(Emit());
    const auto second = HeaderLines(Emit());
    EXPECT_EQ(first, second);
    EXPECT_EQ(message.ContentType, "text/plain");
    message.Parts.Clear();
    EXPECT_EQ(HeaderLines(Emit())[3], "Content-Type: text/plain;");
}

TEST_F(MessageWriterTest, AttachmentNamesOutsideAsciiOrWithQuotesAreEncoded) {
    struct Case {
        std::string name;
        std::string nameLine;
        std::string filenameLine;
    };
    // An ASCII name without quotes goes in as it is. Otherwise name= gets a Q encoded word,
    // leaving any plain leading word outside it, and filename* gets percent-escaped UTF-8.
    const Case cases[] = {
        {"plain-name_1.pdf", "        name=\"plain-name_1.pdf\"",
         "        filename=\"plain-name_1.pdf\""},
        {"Grüße.txt", "        name=\"=?UTF-8?Q?Gr=C3=BC=C3=9Fe.txt?=\"",
         "        filename*=UTF-8''Gr%C3%BC%C3%9Fe.txt"},
        {"sag \"hallo\".txt", "        name=\"sag =?UTF-8?Q?=22hallo=22.txt?=\"",
         "        filename*=UTF-8''sag%20%22hallo%22.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.Parts.Clear();
        Attach(c.name, "abc");
        const auto lines = BodyLines(Emit());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.nameLine), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.filenameLine), lines.end());
    }
}

TEST_F(MessageWriterTest, MissingAttachmentFailsBeforeItsPartHeader) {
    message.Body = {"Text"};
    // dir.file gives a path without creating the file. The writer fails after writing the text
    // part and the next mixed boundary line, before the attachment's part header, and TempFileName
    // stays empty.
    message.Parts.AddAttachment(dir.file("fehlt.bin"));
    std::exception_ptr error;
    const std::string wire = Emit(&error);

    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const EIdAttachmentFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei " + dir.file("fehlt.bin") + " kann nicht geöffnet werden.");
    }
    EXPECT_EQ(wire.substr(wire.size() - kMixed.size() - 6), "\r\n--" + kMixed + "\r\n");
    EXPECT_TRUE(static_cast<TIdAttachment&>(message.Parts[0]).TempFileName.empty());
}

TEST_F(MessageWriterTest, ReportsEncodingStatusAndOneWorkSpan) {
    std::vector<std::string> events;
    // Only StatusText events are kept. One work span wraps one status per text part and one per
    // attachment, in part order.
    client.OnStatus = [&](TIdComponent&, TIdStatus status, const std::string& text) {
        if (status == StatusText)
            events.push_back(text);
    };
    client.OnWorkBegin = [&](TIdComponent&, TWorkMode mode, int64_t maximum) {
        events.push_back("begin " + std::to_string(mode) + " " + std::to_string(maximum));
    };
    client.OnWorkEnd = [&](TIdComponent&, TWorkMode mode) {
        events.push_back("end " + std::to_string(mode));
    };
    message.Parts.AddText({"a"});
    message.Parts.AddText({"b"});
    Attach("a.txt", "abc");
    Emit();
    EXPECT_EQ(events,
              (std::vector<std::string>{"begin 1 0", "Text wird codiert", "Text wird codiert",
                                        "Anlage wird codiert", "end 1"}));
}

TEST_F(MessageWriterTest, LineBreaksInHeaderTextAreFoundBeforeSending) {
    // PrepareHeaders checks without connecting. The fixture message passes, while a line break in
    // an extra header, the subject or an attachment's extra header each throw.
    TIdMessageClient::PrepareHeaders(message);
    message.ExtraHeaders.Add("X-Test: a\r\nBcc: b@example.org");
    EXPECT_THROW(TIdMessageClient::PrepareHeaders(message), EIdHeaderLineBreak);
    message.ExtraHeaders.Clear();
    message.Subject = "Hallo\r\nBcc: b@example.org";
    EXPECT_THROW(TIdMessageClient::PrepareHeaders(message), EIdHeaderLineBreak);
    message.Subject = "Hallo";
    message.Parts.AddAttachment("x").ExtraHeaders.Add("X-Teil: a\r\n.");
    EXPECT_THROW(TIdMessageClient::PrepareHeaders(message), EIdHeaderLineBreak);
}

TEST(DotStufferTest, StuffsEveryLineStartWhereverTheTextIsCut) {
    struct Case {
        std::vector<std::string> pieces;
        std::string expected;
    };
    // One stuffer takes the pieces in turn, so the line-start state carries across calls, even
    // over a CR LF split between pieces. A bare LF also ends a line, and the very start counts as
    // a line start. Dots inside a line stay as they are, and "..\r\n" at a line start becomes
    // three dots.
    const Case cases[] = {
        {{".\r\n"}, "..\r\n"},
        {{"a\r\n", ".b\r\n"}, "a\r\n..b\r\n"},
        {{"a\r", "\n.", "b\r\n"}, "a\r\n..b\r\n"},
        {{"x.y\r\n..\r\n"}, "x.y\r\n...\r\n"},
        {{"a\n.\r\n"}, "a\n..\r\n"},
        {{"", ".", ""}, ".."},
        {{"abc"}, "abc"},
    };
    for (const Case& c : cases) {
        TIdDotStuffer stuffer;
        std::string out;
        for (const auto& piece : c.pieces)
            stuffer.Stuff(piece, out);
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
