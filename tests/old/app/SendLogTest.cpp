/*
 * These tests check the send log, which gets one tab-separated line per mail ending in CR LF, and
 * which is created only when missing. They also check how the sent-objects folder is resolved
 * against the program folder, and how the copy's name is built from the subject, the date and an
 * unpadded hour and minute. The last tests save a copy with CR LF line ends and make sure a
 * subject holding a path separator throws EFCreateError.
 */
#include "SendLog.h"
#include "AppErrors.h"
#include "TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class SendLogTest : public ::testing::Test {
protected:
    // Turns a file name inside the temporary folder into a QString path.
    QString path(const std::string& name) { return QString::fromStdString(dir.file(name)); }

    TempDir dir;
    // The time 9:05:07 has a single-digit hour and minute, which shows the unpadded "95" in copy
    // names.
    const QDateTime morning{QDate(2007, 3, 5), QTime(9, 5, 7)};
};

TEST_F(SendLogTest, AppendsOneTabSeparatedLinePerMail) {
    createSendLogIfMissing(path("Email.log"));
    EXPECT_EQ(TempDir::read(dir.file("Email.log")), "");
    appendSendLogLine(path("Email.log"), morning, "anna@x.de", "Rundbrief");
    appendSendLogLine(path("Email.log"), morning.addSecs(3600), "otto@x.de", "Grüße");
    // A line has the form "dd.MM.yyyy hh:mm:ss", a tab, the address, a tab and the subject, then
    // CR LF. The non-ASCII subject is written as its encoded bytes.
    EXPECT_EQ(TempDir::read(dir.file("Email.log")),
              "05.03.2007 09:05:07\tanna@x.de\tRundbrief\r\n"
              "05.03.2007 10:05:07\totto@x.de\tGr\xC3\xBC\xC3\x9F"
              "e\r\n");
}

TEST_F(SendLogTest, CreatingDoesNotEmptyAnExistingLog) {
    dir.write("Email.log", "alt\r\n");
    createSendLogIfMissing(path("Email.log"));
    EXPECT_EQ(TempDir::read(dir.file("Email.log")), "alt\r\n");
}

TEST_F(SendLogTest, LogThatCannotBeOpenedRaises) {
    dir.write("plainfile", "x");
    // A plain file used as a folder makes the log path impossible to open. Creating it raises
    // EFCreateError, and appending raises EFOpenError.
    EXPECT_THROW(createSendLogIfMissing(path("plainfile/Email.log")), EFCreateError);
    EXPECT_THROW(appendSendLogLine(path("plainfile/Email.log"), morning, "a@x.de", "s"),
                 EFOpenError);
}

TEST_F(SendLogTest, SentObjectsFolderOfTheProgram) {
    const QString program = "/opt/serienmail";
    const QString sep = QDir::separator();
    // A leading ".\" or "./" is resolved against the program folder, and an absolute path is kept.
    // An empty or blank setting gives an empty result.
    EXPECT_EQ(resolveSentObjectsDir(program, ".\\Gesendet"), program + sep + "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "./Gesendet"), program + sep + "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "/var/mail/gesendet"), "/var/mail/gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, ""), "");
    EXPECT_EQ(resolveSentObjectsDir(program, "  "), "");
}

TEST_F(SendLogTest, CopyNameHasDateAndUnpaddedHourAndMinute) {
    const QString sep = QDir::separator();
    // The time 9:05 gives "95" and 0:00 gives "00". An empty subject leaves the name starting with
    // the hyphen.
    EXPECT_EQ(sentCopyFileName("G", "Rundbrief", morning), "G" + sep + "Rundbrief-20070305-95.txt");
    EXPECT_EQ(sentCopyFileName("G", "Rundbrief", QDateTime(QDate(2007, 12, 24), QTime(10, 30))),
              "G" + sep + "Rundbrief-20071224-1030.txt");
    EXPECT_EQ(sentCopyFileName("G", "", QDateTime(QDate(2007, 1, 1), QTime(0, 0))),
              "G" + sep + "-20070101-00.txt");
}

TEST_F(SendLogTest, CopyIsSavedInANewFolderWithCrLf) {
    const QString folder = path("Gesendet");
    saveSentCopy(folder, "Rundbrief", morning, "Hallo\nWelt\n");
    // The folder "Gesendet" does not exist beforehand, so saving creates it. Each "\n" in the text
    // becomes "\r\n".
    EXPECT_EQ(TempDir::read(dir.file("Gesendet/Rundbrief-20070305-95.txt")), "Hallo\r\nWelt\r\n");
}

TEST_F(SendLogTest, SubjectWithAPathSeparatorCannotPlaceTheCopyElsewhere) {
    QDir(QString::fromStdString(dir.path())).mkdir("Gesendet");
    // Subjects with "/" or "\" are refused with EFCreateError.
    for (const QString& subject : {QString("../ausserhalb"), QString("a/b"), QString("..\\x")}) {
        EXPECT_THROW(saveSentCopy(path("Gesendet"), subject, morning, "Text"), EFCreateError)
            << subject.toStdString();
    }
    // Neither the target folder nor its parent holds a file afterwards, so no copy was written
    // anywhere.
    EXPECT_TRUE(QDir(path("Gesendet")).isEmpty());
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList());
}

} // namespace
