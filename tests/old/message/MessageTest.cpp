/*
 * Tests TIdMessage::BuildHeaders under a fixed locale, a UTC offset of 60 minutes, a fixed clock
 * and a fixed Message-ID generator. It covers header order, the omission of empty fields, Date and
 * priority values, the refusal of line breaks in any value, and Python's email package reading the
 * block back. The later tests cover message parts, the TIdMessageParts container, and TIdMessage
 * defaults, Clear, ClearHeader and Assign. BuildHeadersTest installs the generator and host name
 * source in its constructor and resets them in its destructor, so each test's first build gets
 * counter 1.
 */
#include "HeaderTestSupport.h"
#include "IdMessage.h"
#include "IdMessageId.h"

#include <gtest/gtest.h>

namespace {

const TDateTime kSendTime = EncodeDateTime(2026, 12, 7, 10, 51, 43);
// This is the send time in the +0100 offset the fixture sets. The day has no leading zero here,
// while Python's reading below gives 07.
const char* const kSendDate = "Mon, 7 Dec 2026 10:51:43 +0100";
// The Message-ID of the first build with the fixture's fixed clock and random source.
const char* const kFirstMessageId = "<5f1d2c3b4a596.00000000c0ffee42.1@example.de>";

// Skips lines that start with a blank or tab, since those continue a folded header, so a folded
// header is counted once.
std::vector<std::string> Names(const TIdHeaderList& headers) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < headers.Count(); ++i) {
        if (headers[i][0] != ' ' && headers[i][0] != '\t') {
            names.push_back(headers.Names(i));
        }
    }
    return names;
}

// A German setting, CET and a fixed clock; a message with sender, one recipient and subject.
class BuildHeadersTest : public testing::Test {
protected:
    // env_ is built with the fixed clock before the body runs. rechner.lan only shows up when the
    // From address gives no usable domain.
    BuildHeadersTest() : env_({"de", "DE", "UTF-8"}, 60, kSendTime) {
        SetMessageIdGeneratorForTesting(std::make_unique<TIdMessageIdGenerator>(
            [] { return 0x5f1d2c3b4a596u; }, [] { return 0xc0ffee42u; }));
        SetHostNameSourceForTesting([] { return std::string("rechner.lan"); });
        msg_.From.SetText("Hans Meier <hans@example.de>");
        msg_.Recipients.SetText("eva@example.de");
        msg_.Subject = "Einladung";
        msg_.ContentType = "text/plain";
    }

    ~BuildHeadersTest() override {
        SetMessageIdGeneratorForTesting(nullptr);
        SetHostNameSourceForTesting({});
    }

    // The content type ends in a semicolon, and the Content-Type header repeats it unchanged.
    std::unique_ptr<TIdHeaderList> Build() const { return msg_.BuildHeaders("text/plain;"); }

    ScopedHeaderEnvironment env_;
    TIdMessage msg_;
};

// Date and Message-ID come after Content-Type. MIME-Version is absent in this minimal message and
// appears in the next test.
TEST_F(BuildHeadersTest, MinimalMessageGivesEightHeadersInOrder) {
    const auto headers = Build();
    EXPECT_EQ(headers->Lines(),
              (TStringList{"From: \"Hans Meier\" <hans@example.de>", "Subject: Einladung",
                           "To: eva@example.de", "Content-Type: text/plain;",
                           std::string("Date: ") + kSendDate,
                           std::string("Message-ID: ") + kFirstMessageId, "X-Priority: 3",
                           "X-Library: Serienmail 1.0"}));
}

TEST_F(BuildHeadersTest, AllFieldsInTheirOrderAndBccNowhere) {
    msg_.CCList.SetText("c1@x.de, Carla <c2@x.de>");
    msg_.BccList.SetText("secret@hidden.de, Geheim <geheim@hidden.de>");
    // The groups are joined by commas without blanks. A group containing a blank or a quote is
    // quoted, with inner quotes doubled.
    msg_.NewsGroups = {"de.comp", "with blank", "q\"uote"};
    msg_.ContentTransferEncoding = "7bit";
    msg_.Sender.SetText("Büro <buero@x.de>");
    msg_.ReplyTo.SetText("antwort@x.de");
    msg_.Organization = "Verein e.V.";
    msg_.ReceiptRecipient.SetText("hans@example.de");
    msg_.References = "<a@b>";
    msg_.Parts.AddAttachment("/tmp/a.pdf");
    msg_.ExtraHeaders.Add("X-Mailer: Test");
    // Bcc feeds no header: neither the name Bcc nor the hidden domain appears anywhere.
    // ExtraHeaders follow the generated X- headers. Sender keeps its name unquoted, while Cc
    // quotes display names.
    const auto headers = msg_.BuildHeaders("multipart/mixed;");
    EXPECT_EQ(
        Names(*headers),
        (std::vector<std::string>{"From", "Subject", "To", "Cc", "Newsgroups", "Content-Type",
                                  "MIME-Version", "Content-Transfer-Encoding", "Sender", "Reply-To",
                                  "Organization", "Disposition-Notification-To", "References",
                                  "Date", "Message-ID", "X-Priority", "X-Library", "X-Mailer"}));
    EXPECT_EQ(headers->Value("MIME-Version"), "1.0");
    EXPECT_EQ(headers->Value("Newsgroups"), "de.comp,\"with blank\",\"q\"\"uote\"");
    EXPECT_EQ(headers->Value("Sender"), "Büro <buero@x.de>");
    EXPECT_EQ(headers->Value("Cc"), "c1@x.de, \"Carla\" <c2@x.de>");
    EXPECT_EQ(headers->Text().find("hidden"), std::string::npos);
    EXPECT_EQ(headers->IndexOfName("Bcc"), -1);
}

TEST_F(BuildHeadersTest, EmptyFieldsLeaveTheirHeadersOut) {
    // Blank-only strings count as empty. Without From, the Message-ID domain falls back to
    // rechner.lan, and an empty content type writes no Content-Type line.
    msg_.Subject = "   ";
    msg_.Organization = "\t";
    msg_.Recipients.Clear();
    msg_.From = TIdEMailAddressItem();
    const auto headers = msg_.BuildHeaders("");
    EXPECT_EQ(Names(*headers),
              (std::vector<std::string>{"Date", "Message-ID", "X-Priority", "X-Library"}));
    EXPECT_EQ(headers->Value("Message-ID"), "<5f1d2c3b4a596.00000000c0ffee42.1@rechner.lan>");
    // Every remaining line has a non-blank value after its first colon.
    for (const std::string& line : *headers) {
        EXPECT_NE(Trim(line.substr(line.find(':') + 1)), "") << line;
    }
}

TEST_F(BuildHeadersTest, PriorityGivesOneToFive) {
    // The five priorities map to X-Priority 1 through 5, highest first.
    const std::pair<TIdMessagePriority, const char*> cases[] = {
        {mpHighest, "1"}, {mpHigh, "2"}, {mpNormal, "3"}, {mpLow, "4"}, {mpLowest, "5"}};
    for (const auto& [priority, expected] : cases) {
        msg_.Priority = priority;
        EXPECT_EQ(Build()->Value("X-Priority"), expected);
    }
}

// The fixture leaves Date zero, which UseNowForDate reports as true, so the header follows the
// clock. SetNow moves the clock by 1.0/86400 of a day, one second, from :43 to :44. A non-zero
// Date then wins over the clock.
TEST_F(BuildHeadersTest, DateIsTheClockWhenZeroAndTheFieldOtherwise) {
    EXPECT_TRUE(msg_.UseNowForDate());
    const std::string first = Build()->Value("Date");
    env_.SetNow(kSendTime + 1.0 / 86400);
    const std::string second = Build()->Value("Date");
    EXPECT_EQ(first, kSendDate);
    EXPECT_EQ(second, "Mon, 7 Dec 2026 10:51:44 +0100");
    msg_.Date = EncodeDateTime(2025, 3, 1, 8, 0, 0);
    EXPECT_FALSE(msg_.UseNowForDate());
    EXPECT_EQ(Build()->Value("Date"), "Sat, 1 Mar 2025 08:00:00 +0100");
    msg_.SetUseNowForDate(false);
    EXPECT_EQ(msg_.Date, 0);
}

TEST_F(BuildHeadersTest, ExtraHeadersFollowUnchangedEvenWithAGeneratedName) {
    // The extra Subject does not replace the generated one; it follows as a second Subject line.
    // The 119-character X-Long line ends the block unfolded, byte for byte.
    msg_.ExtraHeaders.Add("Subject: zweiter");
    msg_.ExtraHeaders.Add("X-Long: " + std::string(100, 'x') + " " + std::string(10, 'y'));
    const auto headers = Build();
    const TStringList& lines = headers->Lines();
    EXPECT_EQ(lines[1], "Subject: Einladung");
    EXPECT_EQ(lines[lines.size() - 2], "Subject: zweiter");
    EXPECT_EQ(lines.back(), msg_.ExtraHeaders[1]);
}

TEST_F(BuildHeadersTest, TransferEncodingOverrideLeavesTheMessageAlone) {
    msg_.ContentTransferEncoding = "7bit";
    // The override applies to this one build only. The message field keeps 7bit, and the next
    // build uses it again.
    EXPECT_EQ(msg_.BuildHeaders("text/plain;", std::string("quoted-printable"))
                  ->Value("Content-Transfer-Encoding"),
              "quoted-printable");
    EXPECT_EQ(msg_.ContentTransferEncoding, "7bit");
    EXPECT_EQ(Build()->Value("Content-Transfer-Encoding"), "7bit");
}

TEST_F(BuildHeadersTest, AFailingTimeZoneGivesNoHeaders) {
    // BuildHeaders lets the time zone exception through and returns no list.
    SetUtcOffsetSourceForTesting(
        []() -> TUtcOffsetMinutes { throw EIdFailedToRetreiveTimeZoneInfo(); });
    EXPECT_THROW(Build(), EIdFailedToRetreiveTimeZoneInfo);
}

// header is the name the error message must give; set puts a line break into one field of the
// message.
struct InjectionCase {
    const char* header;
    std::function<void(TIdMessage&)> set;
};

// CR LF, bare LF and bare CR are refused in every kind of field. For an extra header without a
// colon, the whole text before the break is named as the header.
const InjectionCase kInjections[] = {
    {"Subject", [](TIdMessage& m) { m.Subject = "Hallo\r\nBcc: opfer@x.de"; }},
    {"Subject", [](TIdMessage& m) { m.Subject = "Hallo\nX: y"; }},
    {"Subject", [](TIdMessage& m) { m.Subject = "Grüße\rX: y"; }},
    {"From", [](TIdMessage& m) { m.From.Name = "Hans\r\nBcc: opfer@x.de"; }},
    {"From", [](TIdMessage& m) { m.From.Address = "a@x.de\r\nBcc: b@x.de"; }},
    {"To", [](TIdMessage& m) { m.Recipients.Add().Address = "b@x.de\nX: y"; }},
    {"Cc", [](TIdMessage& m) { m.CCList.Add().Name = "Ärger\r\nX: y"; }},
    {"Newsgroups", [](TIdMessage& m) { m.NewsGroups = {"a\r\nX: y"}; }},
    {"Sender", [](TIdMessage& m) { m.Sender.Name = "S\r\nX: y"; }},
    {"Reply-To", [](TIdMessage& m) { m.ReplyTo.Add().Address = "r@x.de\r\n"; }},
    {"Organization", [](TIdMessage& m) { m.Organization = "Org\r\n\r\nbody"; }},
    {"Disposition-Notification-To",
     [](TIdMessage& m) { m.ReceiptRecipient.Address = "d@x.de\r\nX: y"; }},
    {"References", [](TIdMessage& m) { m.References = "<a@b>\r\nX: y"; }},
    {"Content-Transfer-Encoding",
     [](TIdMessage& m) { m.ContentTransferEncoding = "7bit\r\nX: y"; }},
    {"X-Mailer", [](TIdMessage& m) { m.ExtraHeaders.Add("X-Mailer: a\r\nBcc: b@x.de"); }},
    {"Ohne Doppelpunkt", [](TIdMessage& m) { m.ExtraHeaders.Add("Ohne Doppelpunkt\nX: y"); }},
};

// Derives from BuildHeadersTest, so each parameter starts from the fixture's valid message.
class HeaderInjectionTest : public BuildHeadersTest,
                            public testing::WithParamInterface<InjectionCase> {};

TEST_P(HeaderInjectionTest, LineBreakInAValueIsRefusedNamingTheHeader) {
    GetParam().set(msg_);
    try {
        Build();
        ADD_FAILURE() << "no exception";
    } catch (const EIdHeaderLineBreak& e) {
        // The German error text names the offending header in quotes.
        EXPECT_EQ(e.Message(), std::string("Der Header \"") + GetParam().header +
                                   "\" enthält einen Zeilenumbruch.");
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, HeaderInjectionTest, testing::ValuesIn(kInjections));

TEST_F(BuildHeadersTest, LineBreakInTheContentTypeIsRefused) {
    // The content type argument and the transfer encoding override are checked for line breaks as
    // well.
    EXPECT_THROW(msg_.BuildHeaders("text/plain;\r\nBcc: x@y.de"), EIdHeaderLineBreak);
    EXPECT_THROW(msg_.BuildHeaders("text/plain;", std::string("7bit\nX: y")), EIdHeaderLineBreak);
}

// Python's email package reads the whole block back: names, encoded words, addresses, folds.
TEST_F(BuildHeadersTest, PythonReadsTheHeaderBlockBack) {
    msg_.From.SetText("Jürgen Müller <juergen@example.de>");
    msg_.Recipients.SetText("\"Meier, Eva\" <eva@example.de>, Zoë <zoe@example.de>");
    msg_.Subject = "Grüße aus Köln und eine sehr lange Betreffzeile, die über die Faltgrenze "
                   "hinausgeht – mit Ümläuten überall";
    msg_.Organization = "Förderverein e.V.";
    msg_.ReplyTo.SetText("antwort@example.de");
    const auto headers = Build();
    // Every physical line, continuation lines included, must be non-blank and at most 78
    // characters. So the long subject must fold, and the folding must not leave an empty line,
    // which would end the header block.
    for (const std::string& line : *headers) {
        EXPECT_NE(Trim(line), "");
        EXPECT_LE(line.size(), 78u) << line;
    }
    const auto parsed = ParseHeadersWithPython(headers->Text());
    // Address values arrive as "display name|address" joined by " ; ". Reply-To has no display
    // name, hence the leading bar. Subject and names must come back as the original UTF-8.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"From", "Jürgen Müller|juergen@example.de"},
        {"Subject", msg_.Subject},
        {"To", "Meier, Eva|eva@example.de ; Zoë|zoe@example.de"},
        {"Content-Type", "text/plain;"},
        {"Reply-To", "|antwort@example.de"},
        {"Organization", "Förderverein e.V."},
        {"Date", "Mon, 07 Dec 2026 10:51:43 +0100"},
        {"Message-ID", kFirstMessageId},
        {"X-Priority", "3"},
        {"X-Library", "Serienmail 1.0"},
    };
    EXPECT_EQ(parsed, expected);
}

// Constructing the base part throws EIdCanNotCreateMessagePart; the expected text ends in a blank.
TEST(MessagePart, TheAbstractPartCannotBeCreated) {
    try {
        TIdMessagePart part;
        ADD_FAILURE() << "created";
    } catch (const EIdCanNotCreateMessagePart& e) {
        EXPECT_STREQ(e.what(), "TIdMessagePart kann nicht erzeugt werden. Verwenden Sie "
                               "abgeleitete Klassen. ");
    }
}

// These fields are stored in PartHeaders, whose lookup here matches a lower-case name. Setting an
// empty value removes the header rather than keeping an empty one.
TEST(MessagePart, FieldsLiveInThePartHeaders) {
    TIdAttachment part("/data/Bericht.pdf");
    part.SetContentType("application/pdf");
    part.SetContentTransfer("base64");
    part.SetContentDisposition("attachment");
    EXPECT_EQ(part.PartHeaders.Value("content-type"), "application/pdf");
    EXPECT_EQ(part.ContentDisposition(), "attachment");
    part.SetContentType("");
    EXPECT_EQ(part.PartHeaders.IndexOfName("Content-Type"), -1);
    EXPECT_EQ(part.ContentType(), "");
}

// Assign copies the body, content type and extra headers between parts of one class. Assigning a
// TIdText to a TIdAttachment takes the content type but keeps the attachment's FileName.
TEST(MessagePart, AssignCopiesFieldsOfTheSameClass) {
    TIdText text({"Zeile 1", "Zeile 2"});
    text.SetContentType("text/html");
    text.ExtraHeaders.Add("X-A: 1");
    TIdText textCopy;
    textCopy.Assign(text);
    EXPECT_EQ(textCopy.Body, text.Body);
    EXPECT_EQ(textCopy.ContentType(), "text/html");
    EXPECT_EQ(textCopy.ExtraHeaders.Lines(), text.ExtraHeaders.Lines());

    TIdAttachment attachment("/a.pdf");
    attachment.SetContentDisposition("inline");
    TIdAttachment attachmentCopy;
    attachmentCopy.Assign(attachment);
    EXPECT_EQ(attachmentCopy.FileName, "/a.pdf");
    EXPECT_EQ(attachmentCopy.ContentDisposition(), "inline");
    attachmentCopy.Assign(text);
    EXPECT_EQ(attachmentCopy.ContentType(), "text/html");
    EXPECT_EQ(attachmentCopy.FileName, "/a.pdf");
}

// Parts keep insertion order and Delete shifts later parts down. The parts Assign gives the copy
// keep their derived class and outlive the clearing of the source.
TEST(MessageParts, OwnsPartsInOrder) {
    TIdMessageParts parts;
    parts.AddText({"a"});
    parts.AddAttachment("/b.pdf");
    parts.Add(std::make_unique<TIdText>(TStringList{"c"}));
    ASSERT_EQ(parts.Count(), 3u);
    EXPECT_NE(dynamic_cast<TIdAttachment*>(&parts[1]), nullptr);
    parts.Delete(0);
    EXPECT_EQ(dynamic_cast<TIdAttachment&>(parts[0]).FileName, "/b.pdf");
    TIdMessageParts copy;
    copy.Assign(parts);
    parts.Clear();
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_EQ(dynamic_cast<TIdText&>(copy[1]).Body, TStringList{"c"});
}

// ClearHeader resets every header field checked here, including priority, Date, CharSet, Bcc and
// extra headers, but it keeps Body and Parts. Clear empties those too. The copy keeps its own part
// afterwards.
TEST(Message, DefaultsClearAndAssign) {
    TIdMessage msg;
    EXPECT_EQ(msg.Priority, mpNormal);
    EXPECT_TRUE(msg.UseNowForDate());
    EXPECT_FALSE(msg.NoDecode);
    msg.Subject = "S";
    msg.Body = {"x"};
    msg.From.SetText("a@x.de");
    msg.BccList.SetText("b@x.de");
    msg.Priority = mpHigh;
    msg.Date = 1000;
    msg.CharSet = "UTF-8";
    msg.ExtraHeaders.Add("X-A: 1");
    msg.Parts.AddAttachment("/f");

    TIdMessage copy;
    copy.Assign(msg);
    EXPECT_EQ(copy.Subject, "S");
    EXPECT_EQ(copy.BccList.Text(), "b@x.de");
    EXPECT_EQ(copy.Parts.Count(), 1u);
    EXPECT_EQ(copy.Priority, mpHigh);

    msg.ClearHeader();
    EXPECT_EQ(msg.Subject, "");
    EXPECT_EQ(msg.From.Address, "");
    EXPECT_EQ(msg.BccList.Count(), 0u);
    EXPECT_EQ(msg.Priority, mpNormal);
    EXPECT_EQ(msg.Date, 0);
    EXPECT_EQ(msg.ExtraHeaders.Count(), 0u);
    EXPECT_EQ(msg.CharSet, "");
    EXPECT_EQ(msg.Body, TStringList{"x"});
    EXPECT_EQ(msg.Parts.Count(), 1u);
    msg.Clear();
    EXPECT_TRUE(msg.Body.empty());
    EXPECT_EQ(msg.Parts.Count(), 0u);
    EXPECT_EQ(copy.Parts.Count(), 1u);
}

} // namespace
