/*
 * Checks how MessageWriter::prepareHeaders turns a Message and a WriteContext into a header block.
 * It covers field order, fields left out when empty, priority digits, context-supplied Date,
 * Message-ID and X-Mailer, refusal of line breaks in any value, folding of long unbreakable text,
 * and parse-back through Python's email package. The PrepareHeadersTest fixture holds a minimal
 * message and a fixed context. Each test changes message_ or context_ and then calls prepare(), so
 * every change is seen by a new writer. namesOf and linesOf tell a field's first line from its
 * continuation lines by whether the line starts with a blank or tab.
 */
#include "HeaderTestSupport.h"
#include "MessageTestSupport.h"
#include "mime/Ascii.h"
#include "mime/MessageError.h"
#include "mime/MessageWriter.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace serienmail::mime;

namespace {

using Lines = std::vector<std::string>;

// Collects the name of each field's first line and skips continuation lines that start with a
// blank or tab, so a folded field is counted once.
Lines namesOf(const HeaderFields& headers) {
    Lines names;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i][0] != ' ' && headers[i][0] != '\t') {
            names.push_back(headers.nameAt(i));
        }
    }
    return names;
}

// A message with sender, one recipient and subject, written with the fixed context.
class PrepareHeadersTest : public testing::Test {
protected:
    // Only sender, one recipient, subject and content type are set; every other field keeps its
    // default, which gives the nine-line minimal block.
    PrepareHeadersTest() {
        message_.from = Mailbox::parse("Hans Meier <hans@example.de>");
        message_.recipients = MailboxList::parse("eva@example.de");
        message_.subject = "Einladung";
        message_.contentType = "text/plain";
    }

    // Builds a new writer from context_ on each call, so a context change made earlier in a test
    // takes effect. Being const, it hands message_ over as const.
    HeaderFields prepare() const { return MessageWriter(context_).prepareHeaders(message_); }

    // A fixed date and the first fixed Message-ID for example.de make every generated line exactly
    // predictable.
    WriteContext context_ = fixedContext("example.de");
    Message message_;
};

// The four message fields come first, then MIME-Version, then four lines the writer adds itself.
// X-Priority is 3 because the default priority is Normal. The display name is written in double
// quotes.
TEST_F(PrepareHeadersTest, MinimalMessageGivesNineHeadersInOrder) {
    EXPECT_EQ(
        prepare().lines(),
        (Lines{"From: \"Hans Meier\" <hans@example.de>", "Subject: Einladung", "To: eva@example.de",
               "Content-Type: text/plain", "MIME-Version: 1.0", std::string("Date: ") + kSendDate,
               "Message-ID: <5f1d2c3b4a596.00000000c0ffee42.1@example.de>", "X-Priority: 3",
               "X-Library: Serienmail 1.0"}));
}

// Every optional field is filled to pin the full order. The Bcc addresses must appear neither as a
// field nor anywhere in the text: the search for "hidden" covers both the names and the addresses.
TEST_F(PrepareHeadersTest, AllFieldsInTheirOrderAndBccNowhere) {
    message_.ccList = MailboxList::parse("c1@x.de, Carla <c2@x.de>");
    message_.bccList = MailboxList::parse("secret@hidden.de, Geheim <geheim@hidden.de>");
    message_.newsgroups = {"de.comp", "with blank", "q\"uote"};
    message_.contentTransferEncoding = "7bit";
    message_.sender = Mailbox::parse("Büro <buero@x.de>");
    message_.replyTo = MailboxList::parse("antwort@x.de");
    message_.organization = "Verein e.V.";
    message_.receiptRecipient = Mailbox::parse("hans@example.de");
    message_.references = "<a@b>";
    message_.parts.push_back(AttachmentPart("/tmp/a.pdf"));
    message_.extraHeaders.add("X-Mailer: Test");
    const HeaderFields headers = prepare();
    // Extra headers from the message follow after all generated fields, so X-Mailer comes last.
    EXPECT_EQ(namesOf(headers),
              (Lines{"From", "Subject", "To", "Cc", "Newsgroups", "Content-Type", "MIME-Version",
                     "Content-Transfer-Encoding", "Sender", "Reply-To", "Organization",
                     "Disposition-Notification-To", "References", "Date", "Message-ID",
                     "X-Priority", "X-Library", "X-Mailer"}));
    EXPECT_EQ(headers.value("MIME-Version"), "1.0");
    // Newsgroup entries containing a blank or a quote are put in quotes, and inner quotes are
    // doubled: q"uote becomes "q""uote". Plain entries stay bare, and entries are joined by commas
    // without blanks.
    EXPECT_EQ(headers.value("Newsgroups"), "de.comp,\"with blank\",\"q\"\"uote\"");
    // A display name with a non-ASCII letter goes out as a Q encoded word, and the angle address
    // stays readable.
    EXPECT_EQ(headers.value("Sender"), "=?UTF-8?Q?B=C3=BCro?= <buero@x.de>");
    EXPECT_EQ(headers.value("Cc"), "c1@x.de, \"Carla\" <c2@x.de>");
    EXPECT_EQ(headers.text().find("hidden"), std::string::npos);
    EXPECT_EQ(headers.indexOfName("Bcc"), std::nullopt);
}

// A subject of blanks and an organization of a tab count as empty, just like cleared recipients, a
// default Mailbox and an empty content type. Only MIME-Version and the context-driven lines
// remain.
TEST_F(PrepareHeadersTest, EmptyFieldsLeaveTheirHeadersOut) {
    message_.subject = "   ";
    message_.organization = "\t";
    message_.recipients.clear();
    message_.from = Mailbox();
    message_.contentType.clear();
    const HeaderFields headers = prepare();
    EXPECT_EQ(namesOf(headers),
              (Lines{"MIME-Version", "Date", "Message-ID", "X-Priority", "X-Library"}));
    for (const std::string& line : headers) {
        // Checks that the text after the first colon is not blank, so no field is ever written
        // with an empty value.
        EXPECT_NE(trim(line.substr(line.find(':') + 1)), "") << line;
    }
    // An empty context date removes the Date field instead of writing it empty. The Message-ID
    // still comes from the context.
    context_.date.clear();
    EXPECT_EQ(namesOf(prepare()), (Lines{"MIME-Version", "Message-ID", "X-Priority", "X-Library"}));
}

// Highest to Lowest map to the digits 1 to 5 in that order.
TEST_F(PrepareHeadersTest, PriorityGivesOneToFive) {
    const std::pair<Priority, const char*> cases[] = {{Priority::Highest, "1"},
                                                      {Priority::High, "2"},
                                                      {Priority::Normal, "3"},
                                                      {Priority::Low, "4"},
                                                      {Priority::Lowest, "5"}};
    for (const auto& [priority, expected] : cases) {
        message_.priority = priority;
        EXPECT_EQ(prepare().value("X-Priority"), expected);
    }
}

// Date and Message-ID are copied verbatim from the context. After both are changed, the next
// prepare shows the new values with no reformatting.
TEST_F(PrepareHeadersTest, DateAndMessageIdAreTheContextsOwn) {
    EXPECT_EQ(prepare().value("Date"), kSendDate);
    context_.date = "Sat, 1 Mar 2025 08:00:00 +0100";
    context_.messageId = "<zwei@example.de>";
    EXPECT_EQ(prepare().value("Date"), "Sat, 1 Mar 2025 08:00:00 +0100");
    EXPECT_EQ(prepare().value("Message-ID"), "<zwei@example.de>");
}

// Extra headers are appended exactly as given, even when one repeats a generated name like
// Subject. A 100-character word followed by a blank is not refolded either.
TEST_F(PrepareHeadersTest, ExtraHeadersFollowUnchangedEvenWithAGeneratedName) {
    message_.extraHeaders.add("Subject: zweiter");
    message_.extraHeaders.add("X-Long: " + std::string(100, 'x') + " " + std::string(10, 'y'));
    const HeaderFields headers = prepare();
    const Lines& lines = headers.lines();
    // Index 1 is the generated Subject after From. The extra Subject is second to last because
    // X-Long was added after it.
    EXPECT_EQ(lines[1], "Subject: Einladung");
    EXPECT_EQ(lines[lines.size() - 2], "Subject: zweiter");
    EXPECT_EQ(lines.back(), message_.extraHeaders[1]);
}

// The sender's agent name goes where the old send put it: replacing an X-Mailer line of the
// message in its place, else last; an empty name removes the line.
TEST_F(PrepareHeadersTest, MailerOfTheContextSetsTheXMailerLine) {
    // With a mailer in the context and no X-Mailer in the message, the line is appended last.
    context_.mailer = "Serienmail";
    EXPECT_EQ(prepare().lines().back(), "X-Mailer: Serienmail");
    // When the message has its own X-Mailer, the context's value replaces it at its position, so
    // X-Other, added later, stays last.
    message_.extraHeaders.add("X-Mailer: alt");
    message_.extraHeaders.add("X-Other: 1");
    Lines lines = prepare().lines();
    EXPECT_EQ((Lines{lines.end() - 2, lines.end()}), (Lines{"X-Mailer: Serienmail", "X-Other: 1"}));
    // An empty mailer removes the X-Mailer line. A reset optional leaves the message's own value
    // alone. The final size check shows that prepareHeaders never altered message_.extraHeaders.
    context_.mailer = "";
    EXPECT_EQ(prepare().indexOfName("X-Mailer"), std::nullopt);
    context_.mailer.reset();
    EXPECT_EQ(prepare().value("X-Mailer"), "alt");
    EXPECT_EQ(message_.extraHeaders.size(), 2u);
}

// Non-ASCII body bytes make the header say quoted-printable although the message declares 7bit.
// The declared value itself stays untouched.
TEST_F(PrepareHeadersTest, QuotedBodyDeclaresItsEncodingAndLeavesTheMessageAlone) {
    message_.contentTransferEncoding = "7bit";
    EXPECT_EQ(prepare().value("Content-Transfer-Encoding"), "7bit");
    message_.body = {"Gr\xC3\xBC\xC3\x9F"
                     "e"};
    EXPECT_EQ(prepare().value("Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_EQ(message_.contentTransferEncoding, "7bit");
}

// header is the name the error message must report; set plants a CR, an LF or a CRLF into one
// field of the message.
struct InjectionCase {
    const char* header;
    std::function<void(Message&)> set;
};

// Covers every message field and also part-level fields: attachment extra headers,
// Content-Disposition and a text part's Content-Type. Each of bare CR, bare LF and CRLF appears.
// For an extra line without a colon, the expected name is its text before the break.
const InjectionCase kInjections[] = {
    {"Subject", [](Message& m) { m.subject = "Hallo\r\nBcc: opfer@x.de"; }},
    {"Subject", [](Message& m) { m.subject = "Hallo\nX: y"; }},
    {"Subject", [](Message& m) { m.subject = "Grüße\rX: y"; }},
    {"From", [](Message& m) { m.from.name = "Hans\r\nBcc: opfer@x.de"; }},
    {"From", [](Message& m) { m.from.address = "a@x.de\r\nBcc: b@x.de"; }},
    {"To", [](Message& m) { m.recipients.add().address = "b@x.de\nX: y"; }},
    {"Cc", [](Message& m) { m.ccList.add().name = "Ärger\r\nX: y"; }},
    {"Newsgroups", [](Message& m) { m.newsgroups = {"a\r\nX: y"}; }},
    {"Content-Type", [](Message& m) { m.contentType = "text/plain;\r\nBcc: x@y.de"; }},
    {"Content-Type", [](Message& m) { m.charset = "charset=x\r\nBcc: x@y.de"; }},
    {"Sender", [](Message& m) { m.sender.name = "S\r\nX: y"; }},
    {"Reply-To", [](Message& m) { m.replyTo.add().address = "r@x.de\r\n"; }},
    {"Organization", [](Message& m) { m.organization = "Org\r\n\r\nbody"; }},
    {"Disposition-Notification-To",
     [](Message& m) { m.receiptRecipient.address = "d@x.de\r\nX: y"; }},
    {"References", [](Message& m) { m.references = "<a@b>\r\nX: y"; }},
    {"Content-Transfer-Encoding", [](Message& m) { m.contentTransferEncoding = "7bit\r\nX: y"; }},
    {"Content-Transfer-Encoding", [](Message& m) { m.contentTransferEncoding = "7bit\nX: y"; }},
    {"X-Mailer", [](Message& m) { m.extraHeaders.add("X-Mailer: a\r\nBcc: b@x.de"); }},
    {"Ohne Doppelpunkt", [](Message& m) { m.extraHeaders.add("Ohne Doppelpunkt\nX: y"); }},
    {"X-Teil",
     [](Message& m) {
         AttachmentPart part("x");
         part.extraHeaders.add("X-Teil: a\r\n.");
         m.parts.push_back(part);
     }},
    {"Content-Disposition",
     [](Message& m) {
         AttachmentPart part("x");
         part.contentDisposition = "inline\r\nX: y";
         m.parts.push_back(part);
     }},
    {"Content-Type",
     [](Message& m) {
         // The faulty content type sits on the first of two text parts. The error still names
         // Content-Type, the same name used for the message's own type.
         TextPart part({"a"});
         part.contentType = "text/plain\nX: y";
         m.parts.push_back(part);
         m.parts.push_back(TextPart({"b"}));
     }},
};

// Inherits the fixture, so every parameter starts from the minimal message before its setter runs.
class HeaderInjectionTest : public PrepareHeadersTest,
                            public testing::WithParamInterface<InjectionCase> {};

// prepare must throw HeaderLineBreakError whose text names the header. Any other exception type
// escapes the catch and fails the test, and no exception at all reaches ADD_FAILURE.
TEST_P(HeaderInjectionTest, LineBreakInAValueIsRefusedNamingTheHeader) {
    GetParam().set(message_);
    try {
        prepare();
        ADD_FAILURE() << "no exception";
    } catch (const HeaderLineBreakError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("Der Header \"") + GetParam().header +
                                             "\" enthält einen Zeilenumbruch.");
    }
}

// One test instance for each entry of kInjections.
INSTANTIATE_TEST_SUITE_P(Fields, HeaderInjectionTest, testing::ValuesIn(kInjections));

// Python's email package reads the whole block back: names, encoded words, addresses, folds.
TEST_F(PrepareHeadersTest, PythonReadsTheHeaderBlockBack) {
    // Non-ASCII names, a quoted display name containing a comma, and a subject longer than one
    // line force encoding and folding. Every line must be non-blank and at most 78 characters.
    message_.from = Mailbox::parse("Jürgen Müller <juergen@example.de>");
    message_.recipients =
        MailboxList::parse("\"Meier, Eva\" <eva@example.de>, Zoë <zoe@example.de>");
    message_.subject = "Grüße aus Köln und eine sehr lange Betreffzeile, die über die Faltgrenze "
                       "hinausgeht – mit Ümläuten überall";
    message_.organization = "Förderverein e.V.";
    message_.replyTo = MailboxList::parse("antwort@example.de");
    const HeaderFields headers = prepare();
    for (const std::string& line : headers) {
        EXPECT_NE(trim(line), "");
        EXPECT_LE(line.size(), 78u) << line;
    }
    // The Python helper reports a mailbox as "name|address" and joins several with " ; ". It gives
    // the date with a two-digit day, although the written value is kSendDate.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"From", "Jürgen Müller|juergen@example.de"},
        {"Subject", message_.subject},
        {"To", "Meier, Eva|eva@example.de ; Zoë|zoe@example.de"},
        {"Content-Type", "text/plain"},
        {"MIME-Version", "1.0"},
        {"Reply-To", "|antwort@example.de"},
        {"Organization", "Förderverein e.V."},
        {"Date", "Mon, 07 Dec 2026 10:51:43 +0100"},
        {"Message-ID", "<5f1d2c3b4a596.00000000c0ffee42.1@example.de>"},
        {"X-Priority", "3"},
        {"X-Library", "Serienmail 1.0"},
    };
    EXPECT_EQ(parseHeadersWithPython(headers.text()), expected);
}

// `count` characters without a blank: letters, or letters with an umlaut every fourth.
std::string unbreakableText(std::size_t count, bool umlauts) {
    // A non-ASCII character goes at each index where i % 4 == 3; other indexes get 'a' + i % 26.
    // For example, count 5 with umlauts gives "abcüe" and without gives "abcde".
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += umlauts && i % 4 == 3 ? "ü" : std::string(1, static_cast<char>('a' + i % 26));
    }
    return text;
}

// The header lines of `name` and its continuation lines.
Lines linesOf(const HeaderFields& headers, const std::string& name) {
    // Starts at the field's first line. If the name is absent, value_or(size) keeps the loop from
    // running, so first is never dereferenced and the result is empty.
    Lines lines;
    const std::optional<std::size_t> first = headers.indexOfName(name);
    for (std::size_t i = first.value_or(headers.size()); i < headers.size(); ++i) {
        // Stops at the next line that begins a new field. The first line itself is always taken,
        // whatever its first character.
        if (i > *first && headers[i][0] != ' ' && headers[i][0] != '\t') {
            break;
        }
        lines.push_back(headers[i]);
    }
    return lines;
}

// A subject whose first word no blank can fold is never written as a line longer than SMTP
// allows, nor moved off the "Subject:" line (readers would see a blank in front of it): it goes
// into encoded words on lines of at most 78. A long word after a blank folds as it always did.
// Python reads every one back exactly, without a defect.
TEST_F(PrepareHeadersTest, UnbreakableSubjectNeverMakesAnOverlongLine) {
    // lead is empty for a subject that starts with the long word, or "Hallo " for a word after a
    // blank. encoding selects Q or B encoded words for the header charset.
    const struct {
        const char* lead; // text in front of the long word
        std::size_t characters;
        bool umlauts;
        bool quoted;
        char encoding;
    } cases[] = {
        {"", 900, false, false, 'Q'},  {"", 1000, false, false, 'Q'},
        {"", 5000, false, false, 'Q'}, {"", 900, true, false, 'Q'},
        {"", 1000, true, false, 'Q'},  {"", 5000, true, false, 'Q'},
        {"", 5000, false, false, 'B'}, {"", 5000, true, false, 'B'},
        {"", 1000, false, true, 'Q'},  {"Hallo ", 900, false, false, 'Q'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lead + std::to_string(c.characters) +
                     (c.umlauts ? " with umlauts" : " ASCII") + (c.quoted ? " quoted" : "") + " " +
                     c.encoding);
        // Sets the encoded-word type used for non-ASCII or unfoldable header text in this case.
        context_.headerCharset.encoding = c.encoding;
        // Blanks inside double quotes are no place for a fold either.
        const std::string word = c.quoted ? "\"" + std::string(c.characters / 2, ' ') +
                                                unbreakableText(c.characters / 2, false) + "\""
                                          : unbreakableText(c.characters, c.umlauts);
        message_.subject = c.lead + word;
        const HeaderFields headers = prepare();
        const Lines subject = linesOf(headers, "Subject");
        // With a lead, the subject folds at the blank after "Hallo". The long word goes unencoded
        // onto a single continuation line, even though that line is longer than 78.
        if (*c.lead != '\0') {
            EXPECT_EQ(subject, (Lines{"Subject: " + trimRight(c.lead), " " + word}));
        } else {
            // Without a lead, the word is split into encoded words over several lines, each at
            // most 78 characters.
            ASSERT_GT(subject.size(), 1u);
            for (const std::string& line : subject) {
                EXPECT_LE(line.size(), 78u) << line;
            }
        }
        // No line of any header may pass 998 characters.
        for (const std::string& line : headers) {
            EXPECT_LE(line.size(), 998u);
        }
        // Python must report no DEFECT entry, and must decode the Subject back to exactly the
        // string that was set.
        const auto parsed = parseHeadersWithPython(headers.text());
        EXPECT_EQ(std::count_if(parsed.begin(), parsed.end(),
                                [](const auto& entry) { return entry.first == "DEFECT"; }),
                  0);
        const auto found = std::find_if(parsed.begin(), parsed.end(),
                                        [](const auto& entry) { return entry.first == "Subject"; });
        ASSERT_NE(found, parsed.end());
        EXPECT_EQ(found->second, message_.subject) << headers.text();
    }
}

// The free-text Organization header is written the same way.
TEST_F(PrepareHeadersTest, SubjectEncodedWholeStartsWithinTheFoldLength) {
    // The 1000-letter subject and the 2000-letter organization both have no blank, so both must
    // start as Q encoded words on their first line and continue over lines of at most 78.
    message_.subject = unbreakableText(1000, false);
    message_.organization = unbreakableText(2000, false);
    const HeaderFields headers = prepare();
    for (const std::string name : {"Subject", "Organization"}) {
        const Lines lines = linesOf(headers, name);
        ASSERT_GT(lines.size(), 1u) << name;
        // rfind with position 0 tests for a prefix.
        EXPECT_EQ(lines.front().rfind(name + ": =?UTF-8?Q?", 0), 0u) << lines.front();
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), 78u) << line;
        }
    }
}

// Changing the original after the copy must leave the copy untouched, including the parts
// variants, which are read back with std::get. A new Message has Normal priority.
TEST(Message, CopiesAreIndependentValues) {
    Message message;
    EXPECT_EQ(message.priority, Priority::Normal);
    message.subject = "S";
    message.body = {"x"};
    message.from = Mailbox::parse("a@x.de");
    message.bccList = MailboxList::parse("b@x.de");
    message.priority = Priority::High;
    message.extraHeaders.add("X-A: 1");
    message.parts.push_back(AttachmentPart("/f"));
    TextPart html({"Zeile 1", "Zeile 2"});
    html.contentType = "text/html";
    message.parts.push_back(html);

    Message copy = message;
    message.parts.clear();
    message.bccList.clear();
    message.extraHeaders.clear();
    EXPECT_EQ(copy.subject, "S");
    EXPECT_EQ(copy.bccList.text(), "b@x.de");
    EXPECT_EQ(copy.priority, Priority::High);
    EXPECT_EQ(copy.extraHeaders.lines(), Lines{"X-A: 1"});
    ASSERT_EQ(copy.parts.size(), 2u);
    EXPECT_EQ(std::get<AttachmentPart>(copy.parts[0]).fileName, "/f");
    EXPECT_EQ(std::get<TextPart>(copy.parts[1]).body, (Lines{"Zeile 1", "Zeile 2"}));
    EXPECT_EQ(std::get<TextPart>(copy.parts[1]).contentType, "text/html");
}

} // namespace
