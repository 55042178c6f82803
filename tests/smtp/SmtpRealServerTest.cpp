#include "MailCheck.h"
#include "SmtpDialogue.h"
#include "SmtpTestServer.h"
#include "TempDir.h"
#include "mime/ByteSink.h"
#include "mime/MessageWriter.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpError.h"

#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace serienmail;
using smtp::SmtpClient;
using smtp::SmtpSettings;

// Draws from a Mersenne Twister seeded with seed and keeps the low eight bits of each draw, so one
// seed always gives the same bytes; size 0 gives an empty string.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The body text as a mail program shows it: the lines joined with LF, one after the last.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    // Each line gets its own LF, so {"a", ""} becomes "a\n\n" and an empty list gives an empty
    // string.
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Sends through a real SMTP server and reads back what it received, as Python sees it.
class SmtpRealServerTest : public ::testing::Test {
protected:
    SmtpRealServerTest() {
        message.from = mime::Mailbox::parse("Anna Absender <anna@example.org>");
        message.recipients.add("bert@example.org");
        message.subject = "Testmail";
        message.contentType = "text/plain";
        message.body = {"Hallo Bert,", "", "viele Grüße"};
        settings.host = "127.0.0.1";
        // server.port() can be used here because every member, server included, is constructed
        // before the constructor body runs.
        settings.port = server.port();
        settings.user = SmtpTestServer::kUser;
        settings.password = SmtpTestServer::kPassword;
        settings.auth = smtp::AuthMethod::Login;
        settings.timeout = std::chrono::seconds(10);
    }

    void send() {
        SmtpClient client(settings);
        sendOneMail(client, message);
    }

    ReceivedMail lastMail() const {
        const auto mails = server.mails();
        // Throwing instead of indexing an empty list makes a test that stored nothing fail with a
        // message.
        if (mails.empty())
            throw std::runtime_error("the server received no mail");
        return mails.back();
    }

    // Sends, expects a mail without defects, and hands back the summary for the test's own checks.
    MailSummary sendAndCheck() {
        send();
        const MailSummary summary = checkMail(lastMail().raw);
        EXPECT_EQ(summary.defects, std::vector<std::string>{});
        return summary;
    }

    // Returns the bytes so the caller keeps the exact content to compare hashes against.
    std::string attach(const std::string& name, const std::string& bytes) {
        message.parts.push_back(mime::AttachmentPart{dir.write(name, bytes)});
        return bytes;
    }

    SmtpTestServer server;
    TempDir dir;
    mime::Message message;
    SmtpSettings settings;
};

TEST_F(SmtpRealServerTest, AttachmentsArriveByteForByte) {
    const std::size_t sizes[] = {0, 1, 57, 58, 1024 * 1024};
    // Parts are cleared each round and the seed is the size, so each round sends exactly one
    // attachment with its own repeatable content.
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        message.parts.clear();
        const std::string bytes =
            attach("daten.bin", randomBytes(size, static_cast<unsigned>(size)));
        const MailSummary mail = sendAndCheck();

        EXPECT_TRUE(lastMail().authenticated);
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].filename, "daten.bin");
        EXPECT_EQ(mail.attachments[0].contentType, "application/octet-stream");
        EXPECT_EQ(mail.attachments[0].size, size);
        EXPECT_EQ(mail.attachments[0].sha256, sha256Hex(bytes));
        EXPECT_EQ(mail.body, joinedLines(message.body));
    }
    // One stored mail per size, five in all.
    EXPECT_EQ(server.mails().size(), std::size(sizes));
}

TEST_F(SmtpRealServerTest, UmlautsInHeadersAndBodyDecodeToWhatWasSet) {
    message.from = mime::Mailbox::parse("Jürgen Weiß <anna@example.org>");
    message.subject = "Grüße aus Köln – Ärger über Öl";
    message.body = {"Sehr geehrte Frau Müller,", "", "schöne Grüße aus der Straße."};
    for (bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment);
        // The second round sends the same headers and body again, now as a multipart mail with a
        // small attachment.
        if (withAttachment)
            attach("a.txt", "abc");
        const MailSummary mail = sendAndCheck();
        EXPECT_EQ(mail.header("Subject"), message.subject);
        EXPECT_EQ(mail.header("From"), "Jürgen Weiß <anna@example.org>");
        EXPECT_EQ(mail.body, joinedLines(message.body));
    }
}

TEST_F(SmtpRealServerTest, DotsAndOverlongLinesArriveUnchanged) {
    message.body = {".",   ".x", "..", "", std::string(2000, 'y'), "." + std::string(1200, 'z'),
                    "Ende"};
    for (bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment);
        if (withAttachment)
            attach("a.txt", "abc");
        const MailSummary mail = sendAndCheck();
        EXPECT_EQ(mail.body, joinedLines(message.body));
        // The 2000-character line must decode back whole while no stored line is longer than 998
        // characters.
        EXPECT_LE(mail.maxLineLength, 998u);
    }
}

TEST_F(SmtpRealServerTest, BlindCopiesGoIntoTheEnvelopeOnly) {
    message.ccList.add("Carla Kopie <carla@example.org>");
    message.bccList.add("geheim@example.org");
    const MailSummary mail = sendAndCheck();

    // The blind copy appears neither as a header nor anywhere in the stored text, yet the envelope
    // carries all three recipients in order.
    EXPECT_EQ(mail.headerCount("Bcc"), 0);
    EXPECT_EQ(mail.header("Cc"), "Carla Kopie <carla@example.org>");
    EXPECT_EQ(mail.header("To"), "bert@example.org");
    const ReceivedMail received = lastMail();
    EXPECT_EQ(received.mailFrom, "anna@example.org");
    EXPECT_EQ(received.rcptTos, (std::vector<std::string>{"bert@example.org", "carla@example.org",
                                                          "geheim@example.org"}));
    EXPECT_EQ(received.raw.find("geheim@"), std::string::npos);
}

TEST_F(SmtpRealServerTest, AttachmentNamesArriveAsTheyWereOnDisk) {
    const std::string names[] = {"Übersicht 2026.pdf", "sag \"hallo\".txt", "plain.txt"};
    for (const auto& name : names)
        attach(name, name);
    const MailSummary mail = sendAndCheck();
    ASSERT_EQ(mail.attachments.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(mail.attachments[i].filename, names[i]);
        EXPECT_EQ(mail.attachments[i].sha256, sha256Hex(names[i]));
    }
}

TEST_F(SmtpRealServerTest, OneMessageSentRepeatedlyGivesTheSameMail) {
    message.body = {"Grüße", ".x"};
    attach("a.bin", randomBytes(100, 1));
    for (int i = 0; i < 3; ++i)
        send();
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    // The Message-ID is left to the client and differs per send; with the date fixed by
    // testContext, everything else must match byte for byte.
    const std::string first = withoutHeader(mails[0].raw, "Message-ID");
    EXPECT_EQ(withoutHeader(mails[1].raw, "Message-ID"), first);
    EXPECT_EQ(withoutHeader(mails[2].raw, "Message-ID"), first);
    const MailSummary last = checkMail(mails[2].raw);
    EXPECT_EQ(last.defects, std::vector<std::string>{});
    EXPECT_EQ(last.body, joinedLines({"Grüße", ".x"}));
}

// A preview written with the same context holds exactly what the server stores: the dots the
// client adds for the wire are all taken out again by the server.
TEST_F(SmtpRealServerTest, PreviewTextIsWhatTheServerStores) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::vector<std::string> attachments;
    };
    const Case cases[] = {
        {"plain", {"Hallo Bert,", "", ".", "..zwei", ".x"}, {}},
        {"umlauts quoted", {"Grüße", ".Punkt am Anfang", std::string(1200, 'l')}, {}},
        {"attachments", {"Anbei", "."}, {"daten.bin", "Übersicht.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.body = c.body;
        message.parts.clear();
        for (const std::string& name : c.attachments)
            attach(name, ".\r\n." + name + std::string(300, '.'));
        mime::WriteContext context = testContext();
        // A fixed Message-ID lets the preview and the sent mail match exactly.
        context.messageId = "<vorschau@example.org>";
        SmtpClient client(settings);
        sendOneMail(client, message, context);

        mime::StringSink preview;
        // The preview is written with the same context straight into a string, with no wire dots
        // added, so it can be compared with what the server stored.
        mime::MessageWriter(context).write(message, preview);
        const std::string stored = lastMail().raw;
        EXPECT_EQ(stored, preview.text());
        EXPECT_EQ(checkMail(stored).defects, std::vector<std::string>{});
    }
}

TEST_F(SmtpRealServerTest, WrongPasswordIsRefusedAndNothingIsDelivered) {
    settings.password = "falsch";
    try {
        send();
        // Reached only when send does not throw; any exception other than ReplyError escapes and
        // fails the test.
        ADD_FAILURE() << "the mail was sent";
    } catch (const smtp::ReplyError& e) {
        // 535 is the server's refusal of the login.
        EXPECT_EQ(e.code(), 535);
    }
    EXPECT_TRUE(server.mails().empty());
}

TEST(SmtpRealServer, RejectedRecipientEndsTheMailUndelivered) {
    SmtpTestServer server(SmtpTestServer::Options{false, {"weg@example.org"}});
    mime::Message message;
    message.from.address = "anna@example.org";
    message.recipients.add("bert@example.org");
    message.recipients.add("weg@example.org");
    message.body = {"x"};
    SmtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.port();
    settings.auth = smtp::AuthMethod::Login;
    SmtpClient client(settings);
    client.connect();
    // The server offers no AUTH mechanism, yet the send still gets as far as the recipients, where
    // the refusal ends it with 550.
    EXPECT_TRUE(client.capabilities().authMechanisms.empty());
    try {
        client.sendMail(message, testContext());
        ADD_FAILURE() << "the mail was sent";
    } catch (const smtp::ReplyError& e) {
        EXPECT_EQ(e.code(), 550);
    }
    // close runs after the caught reply error, so the connection is ended before the check.
    client.close();
    EXPECT_TRUE(server.mails().empty());
}

} // namespace
