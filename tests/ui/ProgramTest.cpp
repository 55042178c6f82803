#include "MailCheck.h"
#include "ProgramCopy.h"
#include "SmtpTestServer.h"

#include "merge/IniStore.h"
#include "merge/Password.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

constexpr int kStartLimitMs = 30000;
constexpr int kRunLimitMs = 60000;
constexpr int kPollMs = 100;

std::string iniValue(const QString& file, const std::string& section, const std::string& key) {
    return serienmail::merge::IniStore(file).readString(section, key, "");
}

// The built program in a folder of its own, with its own Mail.ini beside it.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.copied()) << program.error(); }

    // Runs the program to its end; fails when it does not end by itself within the limit.
    void runToItsEnd(const QStringList& arguments) {
        ASSERT_TRUE(program.start(arguments, kRunLimitMs));
        ASSERT_TRUE(process.waitForFinished(kRunLimitMs)) << "the program did not end by itself";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    ProgramCopy program;
    QProcess& process = program.process();
};

} // namespace

// Start-up ends by creating the send log; the window then waits for its user.
TEST_F(ProgramTest, StartsAndStaysUp) {
    program.dir().write("Mail.ini", "[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=25\r\n");
    ASSERT_TRUE(program.start({}, kStartLimitMs));
    QDeadlineTimer deadline(kStartLimitMs);
    while (!QFileInfo::exists(program.file("Email.log")) && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        process.waitForFinished(kPollMs);
    EXPECT_TRUE(QFileInfo::exists(program.file("Email.log")));
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
}

// With nothing to send, the automatic send closes the window at once, saving the settings.
TEST_F(ProgramTest, SofortWithoutListClosesAndSavesTheSettings) {
    program.dir().write("Mail.ini", "[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=25\r\n"
                                    "[Email]\r\nPersonalEmail=test@example.com\r\n");
    runToItsEnd({QStringLiteral("/sofort"), QStringLiteral("/S:Test")});
    EXPECT_EQ(iniValue(program.file("Mail.ini"), "Email", "Personalemail"), "test@example.com");
    EXPECT_EQ(iniValue(program.file("Mail.ini"), "Optionen", "BenutzeAnrede"), "0");
    EXPECT_EQ(iniValue(program.file("Mail.ini"), "Smtp", "ServerName"), "127.0.0.1");
}

// Three rows sent at once from the command line against a real server that wants a login:
// three personalised mails in list order with the text and the attachment intact, three log
// lines, one sent copy, and the program ends.
TEST_F(ProgramTest, SofortSendsThePersonalisedMailingAndEnds) {
    SmtpTestServer server;
    {
        serienmail::merge::IniStore ini(program.file("Mail.ini"));
        ini.writeString("Smtp", "ServerName", "127.0.0.1");
        ini.writeInteger("Smtp", "ServerPort", server.port());
        ini.writeString("Smtp", "ServerUser", SmtpTestServer::kUser);
        ini.writeString("Smtp", "ServerPassword",
                        serienmail::merge::passwordToIniValue(SmtpTestServer::kPassword));
        ini.writeInteger("Smtp", "SMTPAuthenticationType", 1);
        ini.writeString("Email", "PersonalEmail", "absender@example.com");
        ini.writeString("Email", "Realname", "Max Absender");
        ini.writeString("Email", "replyto", "antwort@example.com");
        ini.writeBool("Optionen", "BenutzeAnrede", true);
        ini.writeInteger("Optionen", "Anrede", 2);
        ini.writeString("Optionen", "SentObjects", ".\\Gesendet");
    }
    const TempDir& dir = program.dir();
    dir.write("Liste.csv", "Müller;;anna@example.com;w\r\nSchmidt;Bernd;bernd@example.com;Herr\r\n"
                           "Kunz;Dieter;dieter@example.com;x\r\n");
    const std::string text = "wir laden Sie herzlich ein.\r\nGrüße\r\n.\r\nIhr Verein";
    dir.write("text.txt", text);
    std::mt19937 generator(4711);
    std::string pdf = "%PDF-1.4\n";
    for (int i = 0; i < 5000; ++i)
        pdf += static_cast<char>(generator() & 0xFF);
    dir.write("file.pdf", pdf);

    runToItsEnd({QStringLiteral("Liste.csv"), QStringLiteral("/S:Rundbrief"),
                 QStringLiteral("/B:text.txt"), QStringLiteral("/A:file.pdf"),
                 QStringLiteral("/sofort")});

    const struct {
        const char* address;
        const char* salutation;
    } expected[] = {{"anna@example.com", "Sehr geehrte Frau Müller,"},
                    {"bernd@example.com", "Sehr geehrter Herr Schmidt,"},
                    {"dieter@example.com", "Sehr geehrte Damen und Herren,"}};
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (std::size_t i = 0; i < mails.size(); ++i) {
        SCOPED_TRACE(expected[i].address);
        EXPECT_TRUE(mails[i].authenticated);
        EXPECT_EQ(mails[i].rcptTos, std::vector<std::string>{expected[i].address});
        const MailSummary mail = checkMail(mails[i].raw);
        EXPECT_TRUE(mail.defects.empty());
        EXPECT_EQ(mail.body, std::string(expected[i].salutation) +
                                 "\n\nwir laden Sie herzlich ein.\nGrüße\n.\nIhr Verein\n");
        EXPECT_EQ(mail.header("Subject"), "Rundbrief");
        EXPECT_EQ(mail.header("From"), "Max Absender <absender@example.com>");
        EXPECT_EQ(mail.header("Reply-To"), "antwort@example.com");
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].filename, "file.pdf");
        EXPECT_EQ(mail.attachments[0].sha256, sha256Hex(pdf));
    }

    std::istringstream log(TempDir::read(dir.file("Email.log")));
    int logLines = 0;
    for (std::string line; std::getline(log, line);)
        ++logLines;
    EXPECT_EQ(logLines, 3);
    const QStringList copies =
        QDir(QString::fromStdString(dir.file("Gesendet"))).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Rundbrief-\\d{8}-\\d{1,4}\\.txt$"))
                    .match(copies[0])
                    .hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(TempDir::read(dir.file("Gesendet/" + copies[0].toStdString())), text);
}
