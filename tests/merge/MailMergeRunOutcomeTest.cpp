#include "MailCheck.h"
#include "MergeRunFixture.h"
#include "SmtpTestServer.h"
#include "merge/MailMergeRun.h"

#include <QDir>
#include <QFile>
#include <chrono>

// What a run does with rows it cannot or may not mail: invalid addresses, refused recipients
// with and without the option to go on, temporary refusals, what the log and the summary say.
namespace mergetest {
namespace {

const std::string kFiveRecipients = "Eins;Anna;a1@example.com;w\r\n"
                                    "Zwei;Bernd;b2@example.com;m\r\n"
                                    "Drei;Clara;c3@example.com;w\r\n"
                                    "Vier;Dora;d4@example.com;w\r\n"
                                    "Fuenf;Emil;e5@example.com;m\r\n";

// The last field of each log line: what became of the mail.
std::vector<std::string> logResults(const std::vector<std::string>& lines) {
    std::vector<std::string> results;
    for (const std::string& line : lines) {
        const std::size_t subjectEnd = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
        results.push_back(subjectEnd == std::string::npos ? "" : line.substr(subjectEnd + 1));
    }
    return results;
}

class MailMergeRunOutcomeTest : public MergeRunTest {
protected:
    MailMergeJob fiveRowJob(int port) const {
        MailMergeJob job = listJob(port);
        job.smtp.auth = serienmail::smtp::AuthMethod::None;
        job.recipients = recipients(kFiveRecipients);
        return job;
    }

    RunSummary runQuickRetry(const MailMergeJob& job) {
        beforeRun = [](MailMergeRun& run) { run.setRetryDelay(std::chrono::milliseconds(50)); };
        return run(job);
    }
};

// Without the option the first refusal ends the run; with it, every other row goes out and
// the refused rows are failed, logged as such and listed for a second run.
TEST_F(MailMergeRunOutcomeTest, RefusedRecipientsStopOrAreGoneAround) {
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "continue" : "stop");
        SmtpTestServer server({false, {"b2@example.com", "d4@example.com"}});
        QFile::remove(QString::fromStdString(dir.file("Email.log")));
        MailMergeJob job = fiveRowJob(server.port());
        job.continueOnRefusal = goOn;
        const RunSummary summary = run(job);

        const std::string refusal = "Fehler: 550 5.1.1 Mailbox unavailable";
        EXPECT_EQ(summary.total, 5);
        if (!goOn) {
            EXPECT_TRUE(summary.failed);
            EXPECT_EQ(summary.sent, 1);
            EXPECT_EQ(summary.failedRows, std::vector<int>{1});
            EXPECT_EQ(summary.firstUnsentRow, 1);
            EXPECT_EQ(logResults(logLines()), (std::vector<std::string>{"gesendet", refusal}));
            EXPECT_NE(summary.errorHint.indexOf(QStringLiteral("b2@example.com")), -1)
                << utf8(summary.errorHint);
            continue;
        }
        EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
        EXPECT_EQ(summary.sent, 3);
        EXPECT_EQ(summary.failedCount(), 2);
        EXPECT_EQ(summary.failedRows, (std::vector<int>{1, 3}));
        EXPECT_EQ(summary.firstUnsentRow, -1);
        EXPECT_EQ(firstRecipients(server.mails()),
                  (std::vector<std::string>{"a1@example.com", "c3@example.com", "e5@example.com"}));
        EXPECT_EQ(logResults(logLines()),
                  (std::vector<std::string>{"gesendet", refusal, "gesendet", refusal, "gesendet"}));
        for (const ReceivedMail& mail : server.mails())
            EXPECT_TRUE(checkMail(mail.raw).defects.empty());
    }
}

// A 451 is tried once more after the delay: a server that takes it then gets the mail, one
// that refuses again leaves the row failed. Either way the others went out in order.
TEST_F(MailMergeRunOutcomeTest, ATemporaryRefusalIsTriedOnceMore) {
    SmtpTestServer::Options options{false, {}};
    options.deferRcptOnce = {"b2@example.com"};
    options.deferRcpt = {"d4@example.com"};
    SmtpTestServer server(options);
    MailMergeJob job = fiveRowJob(server.port());
    job.continueOnRefusal = true;
    const RunSummary summary = runQuickRetry(job);

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 4);
    EXPECT_EQ(summary.failedRows, std::vector<int>{3});
    EXPECT_EQ(firstRecipients(server.mails()),
              (std::vector<std::string>{"a1@example.com", "c3@example.com", "e5@example.com",
                                        "b2@example.com"}));
    const std::string deferred = "Fehler: 451 4.7.1 Try again later";
    EXPECT_EQ(logResults(logLines()),
              (std::vector<std::string>{"gesendet", deferred, "gesendet", deferred, "gesendet",
                                        "gesendet", deferred}));
}

// Cancelled while a 451 waits for its second try, the row stays failed and the rows sent after
// it are done: resuming must not send them again.
TEST_F(MailMergeRunOutcomeTest, ARetryCancelledWhileWaitingLeavesItsRowFailed) {
    SmtpTestServer::Options options{false, {}};
    options.deferRcpt = {"b2@example.com"};
    SmtpTestServer server(options);
    MailMergeJob job = fiveRowJob(server.port());
    job.continueOnRefusal = true;
    onEvent = [](MailMergeRun& run, const std::string& event) {
        if (event.rfind("waiting ", 0) == 0)
            run.requestCancel();
    };
    const RunSummary summary = run(job);

    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.sent, 4);
    EXPECT_EQ(summary.failedRows, std::vector<int>{1});
    EXPECT_EQ(summary.firstUnsentRow, -1);
    EXPECT_EQ(server.mails().size(), 4u);
    EXPECT_EQ(logResults(logLines()).size(), 5u);
}

// A log that can no longer be written ends the run after the mail whose line it lost; that mail
// went out and counts as sent, so resuming starts after it.
TEST_F(MailMergeRunOutcomeTest, ALogThatCannotBeWrittenEndsTheRun) {
    SmtpTestServer server({false, {}});
    MailMergeJob job = fiveRowJob(server.port());
    const QString log = QString::fromStdString(dir.file("Email.log"));
    onEvent = [&log](MailMergeRun&, const std::string& event) {
        if (event.rfind("sent 0 ", 0) == 0) {
            QFile::remove(log);
            QDir().mkdir(log);
        }
    };
    const RunSummary summary = run(job);

    EXPECT_TRUE(summary.failed);
    EXPECT_EQ(summary.errorText, QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(log));
    EXPECT_EQ(summary.sent, 2);
    EXPECT_EQ(summary.firstUnsentRow, 2);
    EXPECT_EQ(server.mails().size(), 2u);
}

// Errors that concern every mail end the run even with the option on, and the error box
// learns what failed and what to do.
TEST_F(MailMergeRunOutcomeTest, ServerWideErrorsEndTheRunWithAHint) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.continueOnRefusal = true;
    job.smtp.password = "falsch";
    const RunSummary refusedLogin = run(job);
    EXPECT_TRUE(refusedLogin.failed);
    EXPECT_EQ(refusedLogin.sent, 0);
    EXPECT_EQ(refusedLogin.firstUnsentRow, 0);
    EXPECT_NE(refusedLogin.errorHint.indexOf(
                  QStringLiteral("Bitte Benutzername und Passwort unter Extras → Optionen prüfen")),
              -1)
        << utf8(refusedLogin.errorHint);
    EXPECT_TRUE(refusedLogin.errorBoxText().startsWith(refusedLogin.errorText));

    const int closedPort = [] {
        SmtpTestServer gone;
        return gone.port();
    }();
    job.smtp.port = closedPort;
    const RunSummary refusedConnection = run(job);
    EXPECT_TRUE(refusedConnection.failed);
    EXPECT_NE(refusedConnection.errorHint.indexOf(
                  QStringLiteral("Verbindung zu 127.0.0.1:%1").arg(closedPort)),
              -1)
        << utf8(refusedConnection.errorHint);
}

// Cells that are not one plain address never reach the server: each row is passed over with
// its reason, the others go out, and the run counts them.
TEST_F(MailMergeRunOutcomeTest, RowsWithoutAValidAddressArePassedOver) {
    SmtpTestServer server({false, {}});
    MailMergeJob job = fiveRowJob(server.port());
    const QString cells[] = {
        QStringLiteral("hans.meier(at)example.org"),
        QStringLiteral("x <a@example.com> NOTIFY=SUCCESS"),
        QStringLiteral("a@example.com,b@example.com"),
        QStringLiteral("a@example.com>"),
        QString::fromUtf8("a@b\0evil@example.com", 21),
    };
    std::vector<int> rows;
    for (const QString& cell : cells) {
        serienmail::merge::Recipient row;
        row.surname = QStringLiteral("Falsch");
        row.address = cell;
        rows.push_back(job.recipients.size());
        job.recipients.resize(job.recipients.size() + 1);
        job.recipients.at(rows.back()) = row;
    }
    const RunSummary summary = run(job);

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 5);
    EXPECT_EQ(summary.skippedRows, rows);
    EXPECT_EQ(summary.total, 10);
    EXPECT_EQ(server.mails().size(), 5u);
    for (const ReceivedMail& mail : server.mails())
        EXPECT_EQ(mail.rcptTos.size(), 1u);
    const std::vector<std::string> results = logResults(logLines());
    ASSERT_EQ(results.size(), 10u);
    for (std::size_t i = 5; i < results.size(); ++i)
        EXPECT_EQ(results[i].rfind("übersprungen: ", 0), 0u) << results[i];
}

// Resuming: a cancelled run names the first row it did not handle, and a run of chosen rows
// sends exactly those.
TEST_F(MailMergeRunOutcomeTest, ARunTellsWhereToResumeAndCanSendChosenRows) {
    SmtpTestServer server({false, {}});
    MailMergeJob job = fiveRowJob(server.port());
    onEvent = [](MailMergeRun& run, const std::string& event) {
        if (event.rfind("sent 1 ", 0) == 0)
            run.requestCancel();
    };
    const RunSummary cancelled = run(job);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.sent, 2);
    EXPECT_EQ(cancelled.firstUnsentRow, 2);

    onEvent = nullptr;
    job.onlyRows = {4, 2};
    const RunSummary chosen = run(job);
    EXPECT_FALSE(chosen.failed) << utf8(chosen.errorText);
    EXPECT_EQ(chosen.total, 2);
    EXPECT_EQ(firstRecipients(server.mails()),
              (std::vector<std::string>{"a1@example.com", "b2@example.com", "e5@example.com",
                                        "c3@example.com"}));
}

// The sender's name stays a name and the sender's address must be one address: nothing of
// either can rewrite the envelope.
TEST_F(MailMergeRunOutcomeTest, SenderFieldsCannotRewriteTheEnvelope) {
    SmtpTestServer server({false, {}});
    MailMergeJob job = fiveRowJob(server.port());
    job.recipients = recipients("Eins;Anna;a1@example.com;w\r\n");
    job.senderName = QStringLiteral("Boss <ceo@corp.example>");
    ASSERT_FALSE(run(job).failed);
    ASSERT_EQ(server.mails().size(), 1u);
    EXPECT_EQ(server.mails()[0].mailFrom, kSender);
    const MailSummary mail = checkMail(server.mails()[0].raw);
    EXPECT_EQ(mail.header("From"), "\"Boss <ceo@corp.example>\" <absender@example.com>");
    EXPECT_TRUE(mail.headerDefects.empty());

    const QString badSenders[] = {
        QStringLiteral("a@example.com> NOTIFY=SUCCESS"),
        QStringLiteral("Boss <ceo@corp.example>"),
        QString(),
    };
    for (const QString& sender : badSenders) {
        SCOPED_TRACE(utf8(sender));
        job.senderAddress = sender;
        const RunSummary refused = run(job);
        EXPECT_TRUE(refused.failed);
        EXPECT_TRUE(refused.errorText.startsWith(QStringLiteral("Die Absenderadresse")))
            << utf8(refused.errorText);
        EXPECT_EQ(refused.sent, 0);
    }
    EXPECT_EQ(server.mails().size(), 1u);
}

// Every recipient gets the same files: an attachment rewritten after the first mail stops the
// run before the second.
TEST_F(MailMergeRunOutcomeTest, AnAttachmentChangedDuringTheRunStopsIt) {
    SmtpTestServer server({false, {}});
    MailMergeJob job = fiveRowJob(server.port());
    const QString file = QString::fromStdString(dir.write("Preisliste.txt", "Version 1\n"));
    job.attachments = {file};
    onEvent = [&](MailMergeRun&, const std::string& event) {
        if (event.rfind("sent 0 ", 0) == 0)
            dir.write("Preisliste.txt", "Version 2, länger\n");
    };
    const RunSummary summary = run(job);

    EXPECT_TRUE(summary.failed);
    EXPECT_EQ(summary.errorText,
              QStringLiteral("Der Anhang %1 wurde während des Versands geändert.").arg(file));
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(summary.firstUnsentRow, 1);
    EXPECT_EQ(server.mails().size(), 1u);
}

} // namespace
} // namespace mergetest
