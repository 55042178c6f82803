#include "merge/PreviewWriter.h"
#include "MailCheck.h"
#include "MergeRunFixture.h"
#include "SmtpTestServer.h"
#include "merge/FileError.h"
#include "merge/MailComposer.h"

#include <QDir>
#include <functional>

namespace mergetest {
namespace {

using serienmail::merge::FieldLineBreakError;
using serienmail::merge::FileCreateError;
using serienmail::merge::PreviewWriter;

// The list job of the run tests, previewed into a folder of the temporary folder.
class PreviewWriterTest : public MergeRunTest {
protected:
    PreviewWriterTest() { QDir().mkpath(folder); }

    QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    std::string file(const QString& name) const {
        return TempDir::read(utf8(QDir(folder).filePath(name)));
    }

    const QString folder = QString::fromStdString(dir.file("vorschau"));
};

// The preview holds, for every row, the mail that row would get, byte for byte what the
// server stores for it (its Date and Message-ID aside), with or without an X-Mailer; nothing
// is sent or logged.
TEST_F(PreviewWriterTest, PreviewFilesAreTheMailsTheServerReceives) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.cc = QStringLiteral("kopie@example.com");
    job.bcc = QStringLiteral("blind@example.com");
    job.readReceipt = true;
    // An attachment goes with every mail and into every preview file.
    job.attachments = {
        QString::fromStdString(dir.write("Anlage .txt", ".\r\nAnlage mit Punkt\r\n"))};

    for (const char* mailAgent : {"Serienmail", ""}) {
        SCOPED_TRACE(mailAgent);
        job.smtp.mailAgent = mailAgent;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const std::size_t mailsBefore = server.mails().size();
        const std::size_t logBefore = logLines().size();
        EXPECT_EQ(PreviewWriter(job).writeAll(folder), 3);
        EXPECT_EQ(server.mails().size(), mailsBefore);
        EXPECT_EQ(logLines().size(), logBefore);
        ASSERT_EQ(files(), (QStringList{QStringLiteral("1-anna@example.com.eml"),
                                        QStringLiteral("2-bernd@example.com.eml"),
                                        QStringLiteral("3-dieter@example.com.eml")}));

        const RunSummary summary = run(job);
        ASSERT_FALSE(summary.failed) << utf8(summary.errorText);
        const std::vector<ReceivedMail> mails = server.mails();
        ASSERT_EQ(mails.size(), mailsBefore + 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::string preview = file(files().value(i));
            const MailSummary parsed = checkMail(preview);
            EXPECT_EQ(parsed.defects, std::vector<std::string>{});
            EXPECT_EQ(parsed.header("To"), kThreeMails[i].to);
            EXPECT_EQ(parsed.header("X-Mailer"), mailAgent);
            EXPECT_EQ(parsed.headerCount("Message-ID"), 1);
            EXPECT_EQ(parsed.headerCount("Date"), 1);
            ASSERT_EQ(parsed.attachments.size(), 1u);
            EXPECT_EQ(parsed.attachments[0].filename, "Anlage .txt");
            EXPECT_EQ(
                withoutHeader(withoutHeader(preview, "Message-ID"), "Date"),
                withoutHeader(withoutHeader(mails[mailsBefore + i].raw, "Message-ID"), "Date"));
        }
    }
}

// The file is the text after the data command without transparency dots; rows without an
// address get no file, and the files keep the numbers of their rows (counted from 1).
TEST_F(PreviewWriterTest, FilesHoldTheUnstuffedTextAndSkipBlankRows) {
    MailMergeJob job = listJob(1);
    job.salutationEnabled = false;
    job.bodyText = QStringLiteral("Hallo Bert,\n.\nEnde");
    job.recipients =
        recipients("Bert;;bert@example.org;m\r\nLeer;;  ;w\r\nKurz;;kurz@example.org;w\r\n;;;\r\n");

    EXPECT_EQ(PreviewWriter(job).writeAll(folder), 2);
    ASSERT_EQ(files(), (QStringList{QStringLiteral("1-bert@example.org.eml"),
                                    QStringLiteral("3-kurz@example.org.eml")}));
    const std::string text = file(files().value(0));
    EXPECT_NE(text.find("\r\n\r\nHallo Bert,\r\n.\r\nEnde\r\n"), std::string::npos) << text;
    const MailSummary parsed = checkMail(text);
    EXPECT_EQ(parsed.defects, std::vector<std::string>{});
    EXPECT_EQ(parsed.body, "Hallo Bert,\n.\nEnde\n");
    EXPECT_EQ(parsed.header("To"), "Bert <bert@example.org>");
    EXPECT_EQ(parsed.headerCount("Message-ID"), 1);
    EXPECT_NE(checkMail(file(files().value(1))).header("Message-ID"), parsed.header("Message-ID"));
}

// A file that cannot be written names its path; nothing else is written after it.
TEST_F(PreviewWriterTest, AFailedWriteIsReportedWithItsPath) {
    const QString notAFolder = QString::fromStdString(dir.write("datei", "x"));
    try {
        PreviewWriter(listJob(1)).writeAll(notAFolder);
        ADD_FAILURE() << "no error";
    } catch (const FileCreateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei " +
                      utf8(QDir(notAFolder).filePath(QStringLiteral("1-anna@example.com.eml"))) +
                      " kann nicht erstellt werden");
    }
}

// A field with a line break refuses the preview before any file; a row's address with a line
// break stops it at that row.
TEST_F(PreviewWriterTest, LineBreaksAreRefusedAsTheRunRefusesThem) {
    const struct {
        const char* field;
        std::function<void(MailMergeJob&)> set;
        QStringList written;
    } cases[] = {
        {"Betreff", [](MailMergeJob& j) { j.subject = QStringLiteral("a\nb"); }, {}},
        {"CC", [](MailMergeJob& j) { j.cc = QStringLiteral("a@b.de\r\n"); }, {}},
        {"Empfänger",
         [](MailMergeJob& j) { j.recipients.at(1).address = QStringLiteral("b@c.de\nX: y"); },
         {QStringLiteral("1-anna@example.com.eml")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        MailMergeJob job = listJob(1);
        c.set(job);
        try {
            PreviewWriter(job).writeAll(folder);
            ADD_FAILURE() << "no error";
        } catch (const FieldLineBreakError& e) {
            EXPECT_EQ(std::string(e.what()), "Das Feld \"" + std::string(c.field) +
                                                 "\" enthält einen Zeilenumbruch. Die Mail "
                                                 "wird nicht versendet.");
        }
        EXPECT_EQ(files(), c.written);
    }
}

} // namespace
} // namespace mergetest
