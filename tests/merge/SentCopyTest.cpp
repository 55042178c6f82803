#include "merge/SentCopy.h"

#include "TempDir.h"
#include "merge/FileError.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace serienmail::merge {
namespace {

class SentCopyTest : public ::testing::Test {
protected:
    QString path(const std::string& name) { return QString::fromStdString(dir.file(name)); }

    TempDir dir;
    const QDateTime morning{QDate(2007, 3, 5), QTime(9, 5, 7)};
};

TEST_F(SentCopyTest, SentObjectsFolderOfTheProgram) {
    const QString program = "/opt/serienmail";
    const QString sep = QDir::separator();
    EXPECT_EQ(resolveSentObjectsDir(program, ".\\Gesendet"), program + sep + "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "./Gesendet"), program + sep + "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "/var/mail/gesendet"), "/var/mail/gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "Gesendet"), "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, ""), "");
    EXPECT_EQ(resolveSentObjectsDir(program, "  "), "");
    EXPECT_EQ(resolveSentObjectsDir(program, "./" + QString(300, u'g')),
              program + sep + QString(255, u'g'));
}

TEST_F(SentCopyTest, CopyNameHasDateAndUnpaddedHourAndMinute) {
    const QString sep = QDir::separator();
    EXPECT_EQ(sentCopyFileName("G", "Rundbrief", morning), "G" + sep + "Rundbrief-20070305-95.txt");
    EXPECT_EQ(sentCopyFileName("G", "Rundbrief", QDateTime(QDate(2007, 12, 24), QTime(10, 30))),
              "G" + sep + "Rundbrief-20071224-1030.txt");
    EXPECT_EQ(sentCopyFileName("G", "", QDateTime(QDate(2007, 1, 1), QTime(0, 0))),
              "G" + sep + "-20070101-00.txt");
}

TEST_F(SentCopyTest, CopyIsSavedInANewFolderWithCrLfOwnerOnly) {
    const QString folder = path("Gesendet");
    saveSentCopy(folder, "Rundbrief", morning, "Hallo\nWelt\nGrüße\n");
    const std::string file = dir.file("Gesendet/Rundbrief-20070305-95.txt");
    EXPECT_EQ(TempDir::read(file), "Hallo\r\nWelt\r\nGr\xC3\xBC\xC3\x9F"
                                   "e\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    saveSentCopy(folder, "Rundbrief", morning, "neu");
    EXPECT_EQ(TempDir::read(file), "neu") << "a copy of the same name is replaced";
}

TEST_F(SentCopyTest, SubjectWithAPathSeparatorCannotPlaceTheCopyElsewhere) {
    QDir(QString::fromStdString(dir.path())).mkdir("Gesendet");
    for (const QString& subject : {QString("../ausserhalb"), QString("a/b"), QString("..\\x")}) {
        try {
            saveSentCopy(path("Gesendet"), subject, morning, "Text");
            FAIL() << "no error for " << subject.toStdString();
        } catch (const FileCreateError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      "Datei " + sentCopyFileName(path("Gesendet"), subject, morning) +
                          " kann nicht erstellt werden");
        }
    }
    EXPECT_TRUE(QDir(path("Gesendet")).isEmpty());
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList());
}

TEST_F(SentCopyTest, UnwritableFolderRaisesTheCreateError) {
    dir.write("plainfile", "x");
    EXPECT_THROW(saveSentCopy(path("plainfile"), "Rundbrief", morning, "Text"), FileCreateError);
    EXPECT_EQ(TempDir::read(dir.file("plainfile")), "x");
}

} // namespace
} // namespace serienmail::merge
