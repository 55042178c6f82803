#include "MailCheck.h"
#include "ProgramCopy.h"
#include "SendTestData.h"
#include "SmtpTestServer.h"
#include "TempDir.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

namespace {

const int RunLimitMs = 60000;

std::string randomBytes(std::size_t size) {
    std::mt19937 generator(4711);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

} // namespace

// The built program in a folder of its own with a Mail.ini pointing at a real SMTP server
// that wants a login, run as a user would run a mailing from a script.
class SendProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.copied()) << program.error();
        sendtest::writeMailIni(program.file("Mail.ini"), server.port());
    }

    // Runs the program to its end; fails when it does not end by itself within the limit.
    void run(const QStringList& arguments) {
        QProcess& process = program.process();
        ASSERT_TRUE(program.start(arguments, RunLimitMs));
        ASSERT_TRUE(process.waitForFinished(RunLimitMs)) << "the program did not end by itself";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    SmtpTestServer server;
    ProgramCopy program;
    const TempDir& dir = program.dir();
};

// Three rows, sent at once from the command line: three personalised mails in list order with
// the text and the attachment intact, three log lines, one sent copy, and the program ends.
TEST_F(SendProgramTest, SofortSendsThePersonalisedMailingAndEnds) {
    dir.write("Liste.csv", sendtest::ThreeRecipients);
    const std::string text = "wir laden Sie herzlich ein.\r\nGrüße\r\n.\r\nIhr Verein";
    dir.write("text.txt", text);
    const std::string pdf = "%PDF-1.4\n" + randomBytes(5000);
    dir.write("file.pdf", pdf);

    run({QStringLiteral("Liste.csv"), QStringLiteral("/S:Rundbrief"), QStringLiteral("/B:text.txt"),
         QStringLiteral("/A:file.pdf"), QStringLiteral("/sofort")});

    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (std::size_t i = 0; i < mails.size(); ++i) {
        const char* const address = sendtest::ThreeMails[i].address;
        SCOPED_TRACE(address);
        EXPECT_TRUE(mails[i].authenticated);
        EXPECT_EQ(mails[i].mailFrom, sendtest::Sender);
        EXPECT_EQ(mails[i].rcptTos, std::vector<std::string>{address});
        const MailSummary mail = CheckMail(mails[i].raw);
        EXPECT_TRUE(mail.defects.empty());
        EXPECT_EQ(mail.body, std::string(sendtest::ThreeMails[i].salutation) +
                                 "\n\nwir laden Sie herzlich ein.\nGrüße\n.\nIhr Verein\n");
        EXPECT_EQ(mail.header("Subject"), "Rundbrief");
        EXPECT_EQ(mail.header("To"), address);
        EXPECT_EQ(mail.header("From"), "Max Absender <absender@example.com>");
        EXPECT_EQ(mail.header("Reply-To"), "antwort@example.com");
        EXPECT_EQ(mail.headerCount("Bcc"), 0);
        EXPECT_EQ(mail.header("Content-Type").find("charset"), std::string::npos)
            << mail.header("Content-Type");
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].filename, "file.pdf");
        EXPECT_EQ(mail.attachments[0].sha256, Sha256Hex(pdf));
    }

    EXPECT_EQ(sendtest::lines(TempDir::read(dir.file("Email.log"))).size(), 3u);
    const QStringList copies =
        QDir(QString::fromStdString(dir.file("Gesendet"))).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Rundbrief-\\d{8}-\\d{1,4}\\.txt$"))
                    .match(copies[0])
                    .hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(TempDir::read(dir.file("Gesendet/" + copies[0].toStdString())), text);
}
