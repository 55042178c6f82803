#include "merge/MailComposer.h"
#include "MergeRunFixture.h"
#include "mime/MessagePart.h"

#include <variant>

namespace mergetest {
namespace {

using serienmail::merge::bodyLines;
using serienmail::merge::FieldLineBreakError;
using serienmail::merge::MailComposer;
using serienmail::merge::MailPriority;
using serienmail::mime::Priority;

class MailComposerTest : public MergeRunTest {};

// The sender reads "name <address>" with a display name and the address alone without; the
// read receipt goes to exactly that sender.
TEST_F(MailComposerTest, SenderAndReadReceiptFollowTheDisplayName) {
    const struct {
        const char* displayName;
        bool receipt;
        const char* from;
        const char* receiptTo;
    } cases[] = {{"Max Absender", false, "Max Absender <absender@example.com>", ""},
                 {"Max Absender", true, "Max Absender <absender@example.com>",
                  "Max Absender <absender@example.com>"},
                 {"", true, "absender@example.com", "absender@example.com"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayName + std::string(c.receipt ? " with receipt" : ""));
        MailMergeJob job = listJob(1);
        job.senderName = QString::fromUtf8(c.displayName);
        job.readReceipt = c.receipt;
        const auto message = MailComposer(job).compose(QStringLiteral("a@example.com"), kBody);
        EXPECT_EQ(message.from.text(), c.from);
        EXPECT_EQ(message.receiptRecipient.text(), c.receiptTo);
    }
}

// The window's priority list maps in order onto X-Priority; values outside it are clamped.
TEST_F(MailComposerTest, PriorityFollowsTheListAndIsClamped) {
    const struct {
        int picked;
        Priority written;
    } cases[] = {{0, Priority::Highest}, {1, Priority::High},   {2, Priority::Normal},
                 {3, Priority::Low},     {4, Priority::Lowest}, {-1, Priority::Highest},
                 {9, Priority::Lowest}};
    MailMergeJob job = listJob(1);
    for (const auto& c : cases) {
        job.priority = static_cast<MailPriority>(c.picked);
        EXPECT_EQ(MailComposer(job).compose(QStringLiteral("a@example.com"), kBody).priority,
                  c.written)
            << c.picked;
    }
}

// Recipients, copies and the reply address are address lists; the body is split into lines;
// a plain message names its charset, a message with attachments leaves that to its text part.
TEST_F(MailComposerTest, FieldsGoIntoTheMessage) {
    MailMergeJob job = listJob(1);
    job.cc = QStringLiteral("kopie@example.com, zwei@example.com");
    job.bcc = QStringLiteral("blind@example.com");
    const auto plain = MailComposer(job).compose(QStringLiteral("a@example.com, b@example.com"),
                                                 QStringLiteral("Grüße\r\n\nEnde"));
    EXPECT_EQ(plain.recipients.size(), 2u);
    EXPECT_EQ(plain.ccList.text(), "kopie@example.com, zwei@example.com");
    EXPECT_EQ(plain.bccList.text(), "blind@example.com");
    EXPECT_EQ(plain.replyTo.text(), "antwort@example.com");
    EXPECT_EQ(plain.subject, "Rundbrief");
    EXPECT_EQ(plain.body, (std::vector<std::string>{"Grüße", "", "Ende"}));
    EXPECT_EQ(plain.contentType, "text/plain");
    EXPECT_EQ(plain.charset.rfind(" charset=", 0), 0u) << plain.charset;
    EXPECT_TRUE(plain.parts.empty());

    job.attachments = {QStringLiteral("/tmp/eins.pdf"), QStringLiteral("/tmp/zwei.txt")};
    const auto withFiles = MailComposer(job).compose(QStringLiteral("a@example.com"), kBody);
    EXPECT_EQ(withFiles.charset, "");
    ASSERT_EQ(withFiles.parts.size(), 2u);
    EXPECT_EQ(std::get<serienmail::mime::AttachmentPart>(withFiles.parts[0]).fileName,
              "/tmp/eins.pdf");
    EXPECT_EQ(std::get<serienmail::mime::AttachmentPart>(withFiles.parts[1]).fileName,
              "/tmp/zwei.txt");
}

// The fields are checked in the window's order, so the first field holding a break is named.
TEST_F(MailComposerTest, TheFirstFieldWithALineBreakIsNamed) {
    MailMergeJob job = listJob(1);
    job.cc = QStringLiteral("a@b.de\n");
    job.senderName = QStringLiteral("Max\r");
    const MailComposer composer(job);
    try {
        composer.requireValidFields(QStringLiteral("ok@example.com"));
        ADD_FAILURE() << "no error";
    } catch (const FieldLineBreakError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Das Feld \"Angezeigter Name\" enthält einen Zeilenumbruch. Die Mail wird "
                  "nicht versendet.");
    }
    const MailMergeJob clean = listJob(1);
    EXPECT_NO_THROW(MailComposer(clean).requireValidFields(QStringLiteral("ok@example.com")));
    EXPECT_THROW(MailComposer(clean).requireValidFields(QStringLiteral("ok@example.com\n")),
                 FieldLineBreakError);
}

// Each row's body: its salutation and an empty line when enabled, then the typed text; rows
// the list does not hold are greeted as nobody in particular.
TEST_F(MailComposerTest, RowBodiesCarryTheirSalutation) {
    MailMergeJob job = listJob(1);
    const MailMergeJob listed = job;
    const MailComposer composer(listed);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(utf8(composer.rowBody(row)),
                  std::string(kThreeMails[row].salutation) + "\n\n" + utf8(kBody));
    EXPECT_EQ(utf8(composer.rowBody(7)), "Sehr geehrte Damen und Herren,\n\n" + utf8(kBody));
    job.salutationEnabled = false;
    EXPECT_EQ(MailComposer(job).rowBody(1), kBody);
}

// CR LF, LF and CR all end a line; the last line needs no end; text is UTF-8.
TEST(MailComposerBody, BodyLinesSplitEveryLineEnd) {
    const struct {
        QString text;
        std::vector<std::string> lines;
    } cases[] = {{QString(), {}},
                 {QStringLiteral("eine"), {"eine"}},
                 {QStringLiteral("a\r\nb\nc\rd"), {"a", "b", "c", "d"}},
                 {QStringLiteral("a\n\nb\n"), {"a", "", "b"}},
                 {QStringLiteral("Köln\n.Punkt"), {"Köln", ".Punkt"}}};
    for (const auto& c : cases)
        EXPECT_EQ(bodyLines(c.text), c.lines) << utf8(c.text);
}

} // namespace
} // namespace mergetest
