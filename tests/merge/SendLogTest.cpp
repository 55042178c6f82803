#include "merge/SendLog.h"

#include "TempDir.h"
#include "merge/FileError.h"

#include <cstdio>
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
    SendLog log(path("Email.log"));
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

// The log stays open between lines; one deleted, moved away or replaced during a run is
// written anew at its path, and a moved one keeps what it had.
TEST_F(SendLogTest, ALogRemovedBetweenLinesIsCreatedAgain) {
    SendLog log(path("Email.log"));
    log.append(morning, "a@x.de", "s");
    ASSERT_TRUE(QFile::remove(path("Email.log")));
    log.append(morning, "b@x.de", "s");
    ASSERT_TRUE(QFile::rename(path("Email.log"), path("Email.old")));
    log.append(morning, "c@x.de", "s");
    EXPECT_EQ(TempDir::read(dir.file("Email.old")), "05.03.2007 09:05:07\tb@x.de\ts\r\n");
    EXPECT_EQ(TempDir::read(dir.file("Email.log")), "05.03.2007 09:05:07\tc@x.de\ts\r\n");
    dir.write("Email.neu", "neu\r\n");
    ASSERT_EQ(::rename(dir.file("Email.neu").c_str(), dir.file("Email.log").c_str()), 0);
    log.append(morning, "d@x.de", "s");
    EXPECT_EQ(TempDir::read(dir.file("Email.log")), "neu\r\n05.03.2007 09:05:07\td@x.de\ts\r\n");
}

// Every line is in the file once append returns, also while the log stays open.
TEST_F(SendLogTest, EachLineIsInTheFileAtOnce) {
    SendLog log(path("Email.log"));
    for (int mail = 1; mail <= 3; ++mail) {
        log.append(morning, QStringLiteral("a%1@x.de").arg(mail), "s");
        EXPECT_EQ(TempDir::read(dir.file("Email.log")).size(), 31u * mail) << mail;
    }
}

// A field's line breaks and tabs become blanks, in every field: one line per mail, its fields
// where a reader expects them.
TEST_F(SendLogTest, EveryFieldStaysOnItsLine) {
    EXPECT_EQ(
        SendLog::line(morning, "a\tb@x.de", "Zeile 1\r\nZeile 2",
                      {SendLog::failedResult("550-erste\r\n550 zweite\r\n"), "x\ty"}),
        "05.03.2007 09:05:07\ta b@x.de\tZeile 1  Zeile 2\tFehler: 550-erste  550 zweite\tx y");
    EXPECT_EQ(SendLog::line(morning, "", "", {""}), "05.03.2007 09:05:07\t\t\t");
}

// The time stamp is the text QDateTime gives for the format, whatever the date.
TEST_F(SendLogTest, TimeStampIsTheFormattedDate) {
    const QDateTime cases[] = {
        morning,
        QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)),
        QDateTime(QDate(1000, 10, 10), QTime(10, 10, 10)),
        QDateTime(QDate(999, 2, 3), QTime(4, 5, 6)),
        QDateTime(QDate(12026, 2, 3), QTime(4, 5, 6)),
        QDateTime(),
    };
    for (const QDateTime& when : cases) {
        EXPECT_EQ(SendLog::line(when, "a@x.de", "s"),
                  when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + "\ta@x.de\ts")
            << when.toString(Qt::ISODate).toStdString();
    }
}

// The log lists who was written to: only its owner may read it.
TEST_F(SendLogTest, NewLogIsOwnerOnly) {
    for (const bool created : {true, false}) {
        const std::string name = created ? "created.log" : "appended.log";
        SendLog log(path(name));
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
    SendLog log(path("plainfile/Email.log"));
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
