/*
 * Checks that writeFileSafely gives a new file 0600 when asked for owner-only access and the
 * umask's mode otherwise. It checks that rewriting an existing file keeps that file's mode for
 * either access value. It checks that a failed write leaves the directory as it was. The fixture
 * resolves names inside one TempDir per test, reads permission bits with stat, and lists plain and
 * hidden files so that a leftover temporary file would show up.
 */
#include "merge/SafeFile.h"

#include "TempDir.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace serienmail::merge {
namespace {

class SafeFileTest : public ::testing::Test {
protected:
    QString path(const std::string& name) { return QString::fromStdString(dir.file(name)); }
    mode_t permissions(const std::string& name) {
        struct stat info {};
        EXPECT_EQ(::stat(dir.file(name).c_str(), &info), 0);
        // Masking with 07777 drops the file-type bits of st_mode, so the result compares directly
        // with octal modes such as 0600.
        return info.st_mode & 07777;
    }
    QStringList files() {
        // QDir::Hidden is included so that a dot-named leftover is counted too.
        return QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden);
    }

    TempDir dir;
};

TEST_F(SafeFileTest, NewFilesAreOwnerOnlyWhenAskedAndByUmaskOtherwise) {
    // Fixes the umask at 022 for the two writes, so the expected 0644 of the Default file does not
    // depend on the mask the test runner happens to have.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(writeFileSafely(path("secret"), "geheim", NewFileAccess::OwnerOnly));
    ASSERT_TRUE(writeFileSafely(path("text"), "offen", NewFileAccess::Default));
    ::umask(mask);
    EXPECT_EQ(permissions("secret"), 0600u);
    EXPECT_EQ(permissions("text"), 0644u);
    EXPECT_EQ(TempDir::read(dir.file("secret")), "geheim");
}

// A write never widens what an existing file allows.
TEST_F(SafeFileTest, ExistingPermissionsAreKept) {
    for (const mode_t mode : {0600u, 0640u, 0644u}) {
        dir.write("f", "alt");
        ASSERT_EQ(::chmod(dir.file("f").c_str(), mode), 0);
        // Both access values are tried on each existing mode: OwnerOnly leaves an existing 0644 at
        // 0644, so it only shapes files that are new.
        for (const NewFileAccess access : {NewFileAccess::OwnerOnly, NewFileAccess::Default}) {
            ASSERT_TRUE(writeFileSafely(path("f"), "neu", access));
            EXPECT_EQ(permissions("f"), mode);
        }
        EXPECT_EQ(TempDir::read(dir.file("f")), "neu");
    }
    EXPECT_EQ(files(), QStringList{"f"}) << "no temporary file remains";
}

TEST_F(SafeFileTest, FailedWriteLeavesNothingBehind) {
    dir.write("plainfile", "x");
    // A path below a regular file cannot be created, and a missing parent directory is not made,
    // so both writes must fail without creating anything.
    EXPECT_FALSE(writeFileSafely(path("plainfile/f"), "neu", NewFileAccess::OwnerOnly));
    EXPECT_FALSE(writeFileSafely(path("missing/f"), "neu", NewFileAccess::Default));
    EXPECT_EQ(files(), QStringList{"plainfile"});
    EXPECT_EQ(TempDir::read(dir.file("plainfile")), "x");
}

} // namespace
} // namespace serienmail::merge
