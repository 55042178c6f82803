#include "IdGlobal.h"
#include "IdSMTP.h"
#include "MailCheck.h"
#include "SmtpDialogue.h"
#include "SmtpTestServer.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The same seed gives the same bytes, so a failing size repeats exactly; each byte is the low 8
// bits of one generator output, and size 0 gives an empty string.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The body text as a mail program shows it: the lines joined with LF, one after the last.
std::string Joined(const TStringList& lines) {
    // Every line gets its own LF, so {"a", ""} gives "a\n\n" and an empty list gives an empty
    // string.
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Sends through a real SMTP server and reads back what it received, as Python sees it.
class SmtpRealServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale is forced to German UTF-8 for each test and cleared in TearDown so it does
        // not carry over into later tests.
        SetProcessLocaleForTesting(TLocaleInfo{"de", "DE", "UTF-8"});
        message.From.SetText("Anna Absender <anna@example.org>");
        message.Recipients.Add("bert@example.org");
        message.Subject = "Testmail";
        message.ContentType = "text/plain";
        message.Body = {"Hallo Bert,", "", "viele Grüße"};
        smtp.Host = "127.0.0.1";
        smtp.Port = server.port();
        smtp.UserId = SmtpTestServer::kUser;
        smtp.Password = SmtpTestServer::kPassword;
        smtp.AuthenticationType = atLogin;
        smtp.SetTimeout(10000);
    }
    void TearDown() override { SetProcessLocaleForTesting(std::nullopt); }

    void Send() { SendOneMail(smtp, message); }

    ReceivedMail LastMail() const {
        const auto mails = server.mails();
        // Checked first so an empty list fails the test with a message instead of calling back()
        // on an empty vector.
        if (mails.empty())
            throw std::runtime_error("the server received no mail");
        return mails.back();
    }

    MailSummary SendAndCheck() {
        Send();
        const MailSummary summary = CheckMail(LastMail().raw);
        // A reported defect fails the test here, but the summary is still returned so the caller
        // can check its fields.
        EXPECT_EQ(summary.defects, std::vector<std::string>{});
        return summary;
    }

    std::string Attach(const std::string& name, const std::string& bytes) {
        // The bytes go into a file in the temporary directory and that path is attached; returning
        // them lets the caller hash them against what arrived.
        message.Parts.AddAttachment(dir.write(name, bytes));
        return bytes;
    }

    // Declared before smtp, so the server is built first and destroyed last, outliving the client
    // that talks to it.
    SmtpTestServer server;
    TempDir dir;
    TIdMessage message;
    TIdSMTP smtp;
};

TEST_F(SmtpRealServerTest, AttachmentsArriveByteForByte) {
    // An empty file, one byte, the neighbouring sizes 57 and 58, and one MiB; seeding with the
    // size gives each its own fixed content.
    const std::size_t sizes[] = {0, 1, 57, 58, 1024 * 1024};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        // The fixture message is reused across sizes, so clearing keeps exactly one attachment per
        // mail.
        message.Parts.Clear();
        const std::string bytes =
            Attach("daten.bin", RandomBytes(size, static_cast<unsigned>(size)));
        const MailSummary mail = SendAndCheck();

        EXPECT_TRUE(LastMail().authenticated);
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].filename, "daten.bin");
        EXPECT_EQ(mail.attachments[0].contentType, "application/octet-stream");
        EXPECT_EQ(mail.attachments[0].size, size);
        EXPECT_EQ(mail.attachments[0].sha256, Sha256Hex(bytes));
        EXPECT_EQ(mail.body, Joined(message.Body));
    }
    // One mail per size, five in all.
    EXPECT_EQ(server.mails().size(), std::size(sizes));
}

TEST_F(SmtpRealServerTest, UmlautsInHeadersAndBodyDecodeToWhatWasSet) {
    message.From.SetText("Jürgen Weiß <anna@example.org>");
    message.Subject = "Grüße aus Köln – Ärger über Öl";
    message.Body = {"Sehr geehrte Frau Müller,", "", "schöne Grüße aus der Straße."};
    // The second pass adds an attachment, so the same text must also survive inside a multipart
    // mail.
    for (bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment);
        if (withAttachment)
            Attach("a.txt", "abc");
        const MailSummary mail = SendAndCheck();
        EXPECT_EQ(mail.header("Subject"), message.Subject);
        EXPECT_EQ(mail.header("From"), "Jürgen Weiß <anna@example.org>");
        EXPECT_EQ(mail.body, Joined(message.Body));
    }
}

TEST_F(SmtpRealServerTest, DotsAndOverlongLinesArriveUnchanged) {
    // Lone and leading dots meet the SMTP end-of-data rule, and the 2000- and 1201-character lines
    // exceed the 998-character line limit of the mail format; the body must still decode to the
    // same text.
    message.Body = {".",   ".x", "..", "", std::string(2000, 'y'), "." + std::string(1200, 'z'),
                    "Ende"};
    for (bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment);
        if (withAttachment)
            Attach("a.txt", "abc");
        const MailSummary mail = SendAndCheck();
        EXPECT_EQ(mail.body, Joined(message.Body));
        EXPECT_LE(mail.maxLineLength, 998u);
    }
}

TEST_F(SmtpRealServerTest, BlindCopiesGoIntoTheEnvelopeOnly) {
    message.CCList.Add("Carla Kopie <carla@example.org>");
    // The blind copy must be among the RCPT commands, after To and Cc, yet appear nowhere in the
    // transmitted text.
    message.BccList.Add("geheim@example.org");
    const MailSummary mail = SendAndCheck();

    EXPECT_EQ(mail.headerCount("Bcc"), 0);
    EXPECT_EQ(mail.header("Cc"), "Carla Kopie <carla@example.org>");
    EXPECT_EQ(mail.header("To"), "bert@example.org");
    const ReceivedMail received = LastMail();
    EXPECT_EQ(received.mailFrom, "anna@example.org");
    EXPECT_EQ(received.rcptTos, (std::vector<std::string>{"bert@example.org", "carla@example.org",
                                                          "geheim@example.org"}));
    EXPECT_EQ(received.raw.find("geheim@"), std::string::npos);
}

TEST_F(SmtpRealServerTest, AttachmentNamesArriveAsTheyWereOnDisk) {
    // Each attachment holds its own name as content, so the hash check also proves names and
    // contents stay paired and in order.
    const std::string names[] = {"Übersicht 2026.pdf", "sag \"hallo\".txt", "plain.txt"};
    for (const auto& name : names)
        Attach(name, name);
    const MailSummary mail = SendAndCheck();
    ASSERT_EQ(mail.attachments.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(mail.attachments[i].filename, names[i]);
        EXPECT_EQ(mail.attachments[i].sha256, Sha256Hex(names[i]));
    }
}

TEST_F(SmtpRealServerTest, OneMessageSentRepeatedlyGivesTheSameMail) {
    // A fixed Date keeps that header equal across sends; with Message-ID stripped, all three raw
    // mails must match byte for byte.
    message.Date = EncodeDateTime(2026, 12, 7, 10, 51, 43);
    message.Body = {"Grüße", ".x"};
    Attach("a.bin", RandomBytes(100, 1));
    for (int i = 0; i < 3; ++i)
        Send();
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    const std::string first = WithoutHeader(mails[0].raw, "Message-ID");
    EXPECT_EQ(WithoutHeader(mails[1].raw, "Message-ID"), first);
    EXPECT_EQ(WithoutHeader(mails[2].raw, "Message-ID"), first);
    EXPECT_EQ(CheckMail(mails[2].raw).body, Joined({"Grüße", ".x"}));
}

TEST_F(SmtpRealServerTest, WrongPasswordIsRefusedAndNothingIsDelivered) {
    // The server answers the wrong password with 535 and stores nothing.
    smtp.Password = "falsch";
    try {
        Send();
        ADD_FAILURE() << "the mail was sent";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 535);
    }
    EXPECT_TRUE(server.mails().empty());
}

TEST(SmtpRealServer, RejectedRecipientEndsTheMailUndelivered) {
    // The options name the second recipient, the send ends in 550 and nothing is stored, so a
    // partly accepted envelope reaches no one.
    SmtpTestServer server(SmtpTestServer::Options{false, {"weg@example.org"}});
    TIdMessage message;
    message.From.Address = "anna@example.org";
    message.Recipients.Add("bert@example.org");
    message.Recipients.Add("weg@example.org");
    message.Body = {"x"};
    TIdSMTP smtp;
    smtp.Host = "127.0.0.1";
    smtp.Port = server.port();
    smtp.AuthenticationType = atLogin;
    smtp.OpenConnection();
    EXPECT_TRUE(smtp.AuthSchemes().empty());
    try {
        smtp.SendMail(message);
        ADD_FAILURE() << "the mail was sent";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
    }
    smtp.Close();
    EXPECT_TRUE(server.mails().empty());
}

} // namespace
