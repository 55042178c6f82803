#include "IniFile.h"
#include "ProgramCopy.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const int StartLimitMs = 30000;
const int PollMs = 100;

// The built program in a folder of its own, with its own Mail.ini beside it.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.copied()) << program.error();
        program.dir().write("Mail.ini", "[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=25\r\n"
                                        "[Email]\r\nPersonalEmail=test@example.com\r\n");
    }

    QString file(const char* name) const { return program.file(name); }

    ProgramCopy program;
    QProcess& process = program.process();
};

} // namespace

// Start-up ends by creating the send log; the window then waits for its user.
TEST_F(ProgramTest, StartsAndStaysUp) {
    ASSERT_TRUE(program.start({}, StartLimitMs));
    QDeadlineTimer deadline(StartLimitMs);
    while (!QFileInfo::exists(file("Email.log")) && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        process.waitForFinished(PollMs);
    EXPECT_TRUE(QFileInfo::exists(file("Email.log")));
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
}

// With nothing to send, the automatic send closes the window at once, saving the settings.
TEST_F(ProgramTest, SofortWithoutListClosesAndSavesTheSettings) {
    ASSERT_TRUE(
        program.start({QStringLiteral("/sofort"), QStringLiteral("/S:Test")}, StartLimitMs));
    ASSERT_TRUE(process.waitForFinished(StartLimitMs)) << "the program did not end by itself";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const TIniFile ini(file("Mail.ini"));
    EXPECT_EQ(ini.ReadString("Email", "Personalemail", ""), "test@example.com");
    EXPECT_EQ(ini.ReadString("Optionen", "BenutzeAnrede", ""), "0");
    EXPECT_EQ(ini.ReadString("Smtp", "ServerName", ""), "127.0.0.1");
}
