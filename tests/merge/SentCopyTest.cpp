/*
 * Tests where sent copies go and how they are named and written. resolveSentObjectsDir turns the
 * configured folder into a path: "./" or ".\" prefixes are taken relative to the program folder.
 * sentCopyFileName joins the folder with a cleaned subject, the date and the unpadded hour and
 * minute. saveSentCopy creates the folder, writes the text as UTF-8 with CRLF line ends and
 * owner-only access, and replaces a copy of the same name. The cases check that any subject yields
 * one file inside the folder, within the 255-byte name limit. An uncreatable folder raises
 * FileCreateError.
 */
#include "merge/SentCopy.h"

#include "TempDir.h"
#include "merge/FileError.h"

#include <QDir>
#include <QFile>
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
    // Both slash styles of "." mean the program folder; an absolute path is kept as is. A plain
    // relative name such as "Gesendet" is returned unchanged, not joined to the program folder.
    EXPECT_EQ(resolveSentObjectsDir(program, ".\\Gesendet"), program + sep + "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "./Gesendet"), program + sep + "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "/var/mail/gesendet"), "/var/mail/gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, "Gesendet"), "Gesendet");
    EXPECT_EQ(resolveSentObjectsDir(program, ""), "");
    // A setting of blanks only counts as no folder and yields an empty path.
    EXPECT_EQ(resolveSentObjectsDir(program, "  "), "");
    // The folder name after the prefix is cut to 255 characters: 300 'g's become 255.
    EXPECT_EQ(resolveSentObjectsDir(program, "./" + QString(300, u'g')),
              program + sep + QString(255, u'g'));
}

TEST_F(SentCopyTest, CopyNameHasDateAndUnpaddedHourAndMinute) {
    const QString sep = QDir::separator();
    // The time part is hour then minute without leading zeros: 09:05 gives "95", 10:30 gives
    // "1030" and 00:00 gives "00". An empty subject leaves the name starting with "-".
    EXPECT_EQ(sentCopyFileName("G", "Rundbrief", morning), "G" + sep + "Rundbrief-20070305-95.txt");
    EXPECT_EQ(sentCopyFileName("G", "Rundbrief", QDateTime(QDate(2007, 12, 24), QTime(10, 30))),
              "G" + sep + "Rundbrief-20071224-1030.txt");
    EXPECT_EQ(sentCopyFileName("G", "", QDateTime(QDate(2007, 1, 1), QTime(0, 0))),
              "G" + sep + "-20070101-00.txt");
}

TEST_F(SentCopyTest, CopyIsSavedInANewFolderWithCrLfOwnerOnly) {
    const QString folder = path("Gesendet");
    // The Gesendet folder does not exist yet; saveSentCopy has to create it before writing.
    saveSentCopy(folder, "Rundbrief", morning, "Hallo\nWelt\nGrüße\n");
    const std::string file = dir.file("Gesendet/Rundbrief-20070305-95.txt");
    EXPECT_EQ(TempDir::read(file), "Hallo\r\nWelt\r\nGr\xC3\xBC\xC3\x9F"
                                   "e\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Saving again under the same subject and minute overwrites the earlier copy rather than
    // adding a second file.
    saveSentCopy(folder, "Rundbrief", morning, "neu");
    EXPECT_EQ(TempDir::read(file), "neu") << "a copy of the same name is replaced";
}

// Any subject names a copy inside the folder: path separators and the characters file systems
// refuse become "_", and the name is cut on a character boundary so that it and the temporary
// file written first (7 bytes more) keep within the 255 bytes a file name may have:
// "-20070305-95.txt" (16 bytes) leaves 232 bytes for the subject.
TEST_F(SentCopyTest, EverySubjectNamesACopyInsideTheFolder) {
    // Sizes in UTF-8 matter because the limit is counted in bytes, not in QString units.
    const QString ae = QStringLiteral("ä");            // 2 bytes in UTF-8
    const QString clef = QStringLiteral("\U0001D11E"); // 4 bytes, two UTF-16 units
    // Worked cuts against the 232-byte budget: 231 'x' plus "ä" needs 233 bytes, so the "ä" is
    // dropped whole. 150 'y' leave 82 bytes, room for 41 two-byte "ä". 230 'z' plus the four-byte
    // clef would need 234 bytes, so the clef goes with both of its UTF-16 halves. Only "." and
    // ".." lose their dots; "../ausserhalb" keeps them once the slash is replaced.
    const struct {
        QString subject;
        QString name; // without "-20070305-95.txt"
    } cases[] = {
        {"Bericht Q3/2024", "Bericht Q3_2024"},
        {"../ausserhalb", ".._ausserhalb"},
        {"..\\x", ".._x"},
        {"..", "__"},
        {".", "_"},
        {"/", "_"},
        {"Re: Frage? <wichtig> \"a\"|*", "Re_ Frage_ _wichtig_ _a___"},
        {"Tab\there\x01", "Tab_here_"},
        {"Grüße aus Köln", "Grüße aus Köln"},
        {QString(232, u'a'), QString(232, u'a')},
        {QString(233, u'a'), QString(232, u'a')},
        {QString(300, u'b'), QString(232, u'b')},
        {QString(230, u'x') + ae, QString(230, u'x') + ae},
        {QString(231, u'x') + ae, QString(231, u'x')},
        {QString(150, u'y') + QString(60, ae[0]), QString(150, u'y') + QString(41, ae[0])},
        {QString(230, u'z') + clef, QString(230, u'z')},
        {QString(228, u'z') + clef + "e", QString(228, u'z') + clef},
    };
    const QString folder = path("Gesendet");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        const QString expected = c.name + "-20070305-95.txt";
        EXPECT_EQ(sentCopyFileName(folder, c.subject, morning),
                  folder + QDir::separator() + expected);
        // 232 subject bytes plus the 16-byte suffix give 248, and the 7 extra bytes of the
        // temporary name reach exactly 255.
        EXPECT_LE(expected.toUtf8().size(), 255);
        saveSentCopy(folder, c.subject, morning, "Text");
        // Exactly one file, hidden ones included, proves that the subject did not open a subfolder
        // and that no temporary file remains.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{expected});
        // Removing the copy gives the next case an empty folder to check against.
        ASSERT_TRUE(QFile::remove(QDir(folder).filePath(expected)));
    }
    // The test's own directory must hold no files, so a subject such as "../ausserhalb" wrote
    // nothing beside the folder.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(SentCopyTest, UnwritableFolderRaisesTheCreateError) {
    dir.write("plainfile", "x");
    // The target folder path is a regular file, so the folder cannot be made; the file's content
    // must survive the failed save.
    EXPECT_THROW(saveSentCopy(path("plainfile"), "Rundbrief", morning, "Text"), FileCreateError);
    EXPECT_EQ(TempDir::read(dir.file("plainfile")), "x");
}

} // namespace
} // namespace serienmail::merge
