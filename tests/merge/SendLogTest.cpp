#include "merge/SendLog.h"

#include "TempDir.h"
#include "merge/FileError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace serienmail::merge {
namespace {

class SendLogTest : public ::testing::Test {
protected:
    QString path(const std::string& name) { return QString::fromStdString(dir.file(name)); }

    TempDir dir;
    const QDateTime morning{QDate(2007, 3, 5), QTime(9, 5, 7)};
};

TEST_F(SendLogTest, AppendsOneTabSeparatedLinePerMail) {
    const SendLog log(path("Email.log"));
    log.createIfMissing();
    EXPECT_EQ(TempDir::read(dir.file("Email.log")), "");
    log.append(morning, "anna@x.de", "Rundbrief");
    log.append(morning.addSecs(3600), "otto@x.de", "Grüße");
    EXPECT_EQ(TempDir::read(dir.file("Email.log")),
              "05.03.2007 09:05:07\tanna@x.de\tRundbrief\r\n"
              "05.03.2007 10:05:07\totto@x.de\tGr\xC3\xBC\xC3\x9F"
              "e\r\n");
    EXPECT_EQ(SendLog::line(morning, "a@x.de", "s"), "05.03.2007 09:05:07\ta@x.de\ts");
}

TEST_F(SendLogTest, CreatingDoesNotEmptyAnExistingLog) {
    dir.write("Email.log", "alt\r\n");
    SendLog(path("Email.log")).createIfMissing();
    EXPECT_EQ(TempDir::read(dir.file("Email.log")), "alt\r\n");
}

TEST_F(SendLogTest, ALogThatWentMissingIsCreatedAgain) {
    SendLog(path("Email.log")).append(morning, "a@x.de", "s");
    EXPECT_EQ(TempDir::read(dir.file("Email.log")), "05.03.2007 09:05:07\ta@x.de\ts\r\n");
}

// The log lists who was written to: only its owner may read it.
TEST_F(SendLogTest, NewLogIsOwnerOnly) {
    for (const bool created : {true, false}) {
        const std::string name = created ? "created.log" : "appended.log";
        const SendLog log(path(name));
        if (created)
            log.createIfMissing();
        else
            log.append(morning, "a@x.de", "s");
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
}

TEST_F(SendLogTest, LogThatCannotBeOpenedRaises) {
    dir.write("plainfile", "x");
    const SendLog log(path("plainfile/Email.log"));
    try {
        log.createIfMissing();
        FAIL() << "no error raised";
    } catch (const FileCreateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Datei " + log.path() + " kann nicht erstellt werden");
    }
    try {
        log.append(morning, "a@x.de", "s");
        FAIL() << "no error raised";
    } catch (const FileOpenError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Datei " + log.path() + " kann nicht geöffnet werden");
    }
}

} // namespace
} // namespace serienmail::merge
