/*
 * Runs the built program as a separate process against a scratch folder, to check start-up and the
 * automatic send from end to end. SetUp copies the executable into a TempDir and writes a minimal
 * Mail.ini beside it. It also sets Qt's offscreen platform so no display is needed, and makes the
 * folder the working directory. Each test starts the process and judges it by the files it leaves
 * in the folder and by how it ends. TearDown kills a process that is still running, so no test
 * leaves one behind.
 */
#include "IniFile.h"
#include "TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// StartLimitMs bounds every wait for start, finish or the log file; PollMs is the step between two
// checks for the log.
const int StartLimitMs = 30000;
const int PollMs = 100;

// The built program copied into a folder of its own, with its own Mail.ini beside it.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        exe = QString::fromStdString(dir.file("serienmail"));
        // An ASSERT in SetUp ends the test before its body runs, so a missing build fails with
        // this message and not with a later, confusing one.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SERIENMAIL_EXE), exe))
            << "the program is not built: " << SERIENMAIL_EXE;
        // The file has CRLF line ends and only server and sender, so any other key found
        // afterwards was written by the program itself.
        dir.write("Mail.ini", "[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=25\r\n"
                              "[Email]\r\nPersonalEmail=test@example.com\r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a display the window could not open; the offscreen platform lets it run
        // headless.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(dir.path()));
    }

    void TearDown() override {
        // Killing and then waiting lets the process end before the members are destroyed, the
        // scratch folder last of all.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(StartLimitMs);
        }
    }

    QString file(const char* name) const { return QString::fromStdString(dir.file(name)); }

    TempDir dir;
    QString exe;
    QProcess process;
};

} // namespace

// Start-up ends by creating the send log; the window then waits for its user.
TEST_F(ProgramTest, StartsAndStaysUp) {
    process.start(exe, {});
    ASSERT_TRUE(process.waitForStarted(StartLimitMs));
    QDeadlineTimer deadline(StartLimitMs);
    // waitForFinished(PollMs) serves as a short sleep that returns early if the process exits. The
    // loop stops when the log appears, when the deadline passes or when the program has died.
    while (!QFileInfo::exists(file("Email.log")) && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        process.waitForFinished(PollMs);
    EXPECT_TRUE(QFileInfo::exists(file("Email.log")));
    // Standard error is printed so that a crash at start-up shows its own output.
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
}

// With nothing to send, the automatic send closes the window at once, saving the settings.
TEST_F(ProgramTest, SofortWithoutListClosesAndSavesTheSettings) {
    process.start(exe, {QStringLiteral("/sofort"), QStringLiteral("/S:Test")});
    ASSERT_TRUE(process.waitForStarted(StartLimitMs));
    ASSERT_TRUE(process.waitForFinished(StartLimitMs)) << "the program did not end by itself";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The key is asked in another case than SetUp wrote it, so this check relies on a case-blind
    // lookup. BenutzeAnrede was not in the written file, so finding "0" shows the program saved
    // its settings.
    const TIniFile ini(file("Mail.ini"));
    EXPECT_EQ(ini.ReadString("Email", "Personalemail", ""), "test@example.com");
    EXPECT_EQ(ini.ReadString("Optionen", "BenutzeAnrede", ""), "0");
    EXPECT_EQ(ini.ReadString("Smtp", "ServerName", ""), "127.0.0.1");
}
