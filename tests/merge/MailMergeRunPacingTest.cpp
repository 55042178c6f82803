#include "MergeRunFixture.h"
#include "ScriptedServer.h"
#include "SmtpTestServer.h"

#include <chrono>
#include <future>
#include <thread>

namespace mergetest {
namespace {

using serienmail::smtp::AuthMethod;
using std::chrono::milliseconds;
using std::chrono::seconds;

const QDateTime kRunStart(QDate(2026, 12, 12), QTime(10, 0, 0));

std::string waitingText(int limit, int secondsLeft) {
    return "Höchstens " + std::to_string(limit) + " Mails pro Minute: nächste Mail in " +
           std::to_string(secondsLeft) + " s";
}

// Runs on a clock that only the pauses move: the pacer's clock and the log's time both stand
// still while a mail goes out and advance by every pause the run takes.
class MailMergeRunPacingTest : public MergeRunTest {
protected:
    MailMergeRunPacingTest() {
        pacer = SendPacer(0, [this] { return SendPacer::Clock::time_point(elapsed); });
        pause = [this](milliseconds span) {
            pauses.push_back(span);
            elapsed += span;
        };
    }

    // A list of `count` rows r0@example.com ... without salutation through a server that
    // asks for no login, limited to maxPerMinute.
    MailMergeJob pacedJob(int port, int count, int maxPerMinute) {
        MailMergeJob job = listJob(port);
        job.smtp.auth = AuthMethod::None;
        job.maxPerMinute = maxPerMinute;
        job.salutationEnabled = false;
        std::string list;
        for (int i = 0; i < count; ++i)
            list += "Name" + std::to_string(i) + ";;r" + std::to_string(i) + "@example.com;x\r\n";
        job.recipients = recipients(list);
        job.clock = [this] { return kRunStart.addMSecs(elapsed.count()); };
        return job;
    }

    MailMergeJob pacedSingleJob(int port, int maxPerMinute) {
        MailMergeJob job = singleJob(port, QStringLiteral("einzel@example.com"));
        job.smtp.auth = AuthMethod::None;
        job.maxPerMinute = maxPerMinute;
        job.clock = [this] { return kRunStart.addMSecs(elapsed.count()); };
        return job;
    }

    // The log lines' times as seconds after kRunStart.
    std::vector<qint64> logSeconds() const {
        std::vector<qint64> times;
        for (const std::string& line : logLines()) {
            const QDateTime at = QDateTime::fromString(QString::fromStdString(line.substr(0, 19)),
                                                       QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            times.push_back(kRunStart.secsTo(at));
        }
        return times;
    }

    milliseconds elapsed{0};
    std::vector<milliseconds> pauses;
};

// Six mails a minute: the seventh waits a minute, counted down once a second; no 60 seconds
// ever hold more than six mails.
TEST_F(MailMergeRunPacingTest, PacingKeepsEveryMinuteWithinTheLimit) {
    SmtpTestServer server({false, {}});
    const RunSummary summary = run(pacedJob(server.port(), 15, 6));

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 15);
    EXPECT_EQ(server.mails().size(), 15u);
    const std::vector<qint64> times = logSeconds();
    ASSERT_EQ(times.size(), 15u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::size_t inMinute = 0;
        for (std::size_t j = i; j < times.size() && times[j] < times[i] + 60; ++j)
            ++inMinute;
        EXPECT_LE(inMinute, 6u) << "from mail " << i;
    }
    EXPECT_EQ(times.back(), 120);
    ASSERT_EQ(waitingTexts.size(), 120u);
    EXPECT_EQ(waitingTexts[0], waitingText(6, 60));
    EXPECT_EQ(waitingTexts[59], waitingText(6, 1));
    EXPECT_EQ(waitingTexts[60], waitingText(6, 60));
    // The countdown comes between the sixth mail and the seventh.
    ASSERT_GE(events.size(), 13u);
    EXPECT_EQ(events[11], "sent 5 r5@example.com");
    EXPECT_EQ(events[12], "waiting " + waitingText(6, 60));
}

// 58.5 seconds to wait: half a second first, so that the shown seconds change on the full
// second, then whole seconds down to 1.
TEST_F(MailMergeRunPacingTest, TheCountdownStepsOnTheFullSecond) {
    SmtpTestServer server({false, {}});
    pacer.setLimit(2);
    pacer.recordSent();
    elapsed += milliseconds(1500);
    pacer.recordSent();
    const RunSummary summary = run(pacedSingleJob(server.port(), 2));

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    ASSERT_EQ(waitingTexts.size(), 59u);
    EXPECT_EQ(waitingTexts.front(), waitingText(2, 59));
    EXPECT_EQ(waitingTexts.back(), waitingText(2, 1));
    ASSERT_EQ(pauses.size(), 59u);
    EXPECT_EQ(pauses.front(), milliseconds(500));
    EXPECT_EQ(pauses.back(), milliseconds(1000));
    EXPECT_EQ(elapsed, milliseconds(60000));
    EXPECT_EQ(server.mails().size(), 1u);
}

// One pacer for all runs: the mails of an earlier run with the same limit still count; a
// changed limit counts afresh; no limit never waits.
TEST_F(MailMergeRunPacingTest, TheLimitHoldsAcrossRunsUntilItChanges) {
    SmtpTestServer server({false, {}});
    const struct {
        int limit;
        std::size_t waits;
    } runs[] = {{1, 0}, {1, 60}, {2, 0}, {2, 0}, {2, 60}, {0, 0}, {0, 0}, {1, 0}};
    int number = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE("run " + std::to_string(++number) + ", limit " + std::to_string(r.limit));
        const RunSummary summary = run(pacedSingleJob(server.port(), r.limit));
        EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
        EXPECT_EQ(waitingTexts.size(), r.waits);
        EXPECT_EQ(pacer.limit(), r.limit);
    }
    EXPECT_EQ(server.mails().size(), std::size(runs));
}

// A mail the server refused was still a mail to the provider: it counts for the next run.
TEST_F(MailMergeRunPacingTest, AFailedMailCountsForTheLimit) {
    SmtpTestServer refusing({false, {"einzel@example.com"}});
    EXPECT_TRUE(run(pacedSingleJob(refusing.port(), 1)).failed);
    SmtpTestServer accepting({false, {}});
    const RunSummary summary = run(pacedSingleJob(accepting.port(), 1));
    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(waitingTexts.size(), 60u);
}

// Cancelled during the wait for the limit: the run ends there, the rows after it unsent.
TEST_F(MailMergeRunPacingTest, CancelEndsTheWaitForTheLimit) {
    SmtpTestServer server({false, {}});
    int waits = 0;
    onEvent = [&waits](MailMergeRun& mergeRun, const std::string& event) {
        if (event.rfind("waiting ", 0) == 0 && ++waits == 3)
            mergeRun.requestCancel();
    };
    const RunSummary summary = run(pacedJob(server.port(), 5, 2));

    EXPECT_TRUE(summary.cancelled);
    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 2);
    EXPECT_EQ(firstRecipients(server.mails()),
              (std::vector<std::string>{"r0@example.com", "r1@example.com"}));
    EXPECT_EQ(waitingTexts.size(), 3u);
    EXPECT_EQ(logLines().size(), 2u);
}

// With the run's own pause a real wait of a minute ends as soon as another thread cancels.
TEST(MailMergeRunRealWait, CancelFromAnotherThreadEndsTheWaitPromptly) {
    TempDir dir;
    // Holds a port on which no mail may arrive.
    ScriptedServer noConnection(std::vector<ConnectionScript>{}, 1000);
    SendPacer pacer(1);
    pacer.recordSent();
    MailMergeJob job;
    job.kind = MailMergeJob::Kind::SingleAddress;
    job.smtp.host = "127.0.0.1";
    job.smtp.port = noConnection.port();
    job.smtp.timeout = seconds(1);
    job.maxPerMinute = 1;
    job.senderAddress = QString::fromUtf8(kSender);
    job.singleAddress = QStringLiteral("einzel@example.com");
    job.logFile = QString::fromStdString(dir.file("Email.log"));
    MailMergeRun mergeRun(job, pacer);
    RunRecorder recorder(mergeRun);
    std::promise<void> waiting;
    recorder.onEvent = [&, told = false](const std::string&) mutable {
        if (!std::exchange(told, true))
            waiting.set_value();
    };

    std::thread runner([&] { mergeRun.run(); });
    const bool waited = waiting.get_future().wait_for(seconds(30)) == std::future_status::ready;
    const auto cancelled = std::chrono::steady_clock::now();
    mergeRun.requestCancel();
    runner.join();
    const auto took = std::chrono::steady_clock::now() - cancelled;

    ASSERT_TRUE(waited);
    EXPECT_LT(took, seconds(5));
    ASSERT_TRUE(recorder.summary.has_value());
    EXPECT_TRUE(recorder.summary->cancelled);
    EXPECT_EQ(recorder.summary->sent, 0);
    for (const std::string& event : recorder.events)
        EXPECT_EQ(event.rfind("waiting Höchstens 1 Mails pro Minute: nächste Mail in ", 0), 0u)
            << event;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("Email.log"))));
}

} // namespace
} // namespace mergetest
