#pragma once

#include "merge/MailMergeJob.h"
#include "merge/SendPacer.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace serienmail::smtp {
class SmtpClient;
}

namespace serienmail::merge {

class MailComposer;

// How a run ended.
struct RunSummary {
    int sent = 0;
    // "Abbrechen" ended the run before all mails went out.
    bool cancelled = false;
    // An error ended the run; errorText is what the error box shows.
    bool failed = false;
    QString errorText;
    // Index into the job's recipients of the row whose mail failed; -1 otherwise.
    int failedRow = -1;
};

// Sends one job, one SMTP connection per mail, and reports through signals. run() blocks, so
// the window calls it on a worker thread; cancelling is a flag checked between mails and
// during the waits for the limit per minute. The first error ends the run.
class MailMergeRun : public QObject {
    Q_OBJECT
public:
    using Pause = std::function<void(std::chrono::milliseconds)>;

    // The status text while a run waits for its turn.
    static constexpr const char* kWaitingStatus =
        "Höchstens %1 Mails pro Minute: nächste Mail in %2 s";

    // The pacer outlives the run: providers count every mail, not every run.
    MailMergeRun(MailMergeJob job, SendPacer& pacer, QObject* parent = nullptr);
    ~MailMergeRun() override;

    // Never throws: an error ends in finished() with failed set.
    void run();
    // Ends the run after the mail in progress; safe from any thread.
    void requestCancel();
    bool cancelRequested() const { return cancel_; }

    // Tests replace the wait between countdown steps (by default a wait that cancelling ends).
    void setPause(Pause pause) { pause_ = std::move(pause); }

signals:
    // row: index into the job's recipients; -1 for a single-address run.
    void mailStarted(int row, const QString& address);
    void mailSent(int row, const QString& address);
    void mailFailed(int row, const QString& address, const QString& reason);
    void waiting(const QString& statusText);
    void finished(const serienmail::merge::RunSummary& summary);

private:
    void runList(const MailComposer& composer, RunSummary& summary);
    // False when "Abbrechen" ended the run before this mail went out.
    bool sendOne(const MailComposer& composer, int row, const QString& address, const QString& body,
                 const QString& name);
    bool waitForTurn();
    void cancellablePause(std::chrono::milliseconds span);
    void transmit(const MailComposer& composer, const QString& address, const QString& body,
                  const QString& name);
    static void closeQuietly(smtp::SmtpClient& client);

    MailMergeJob job_;
    SendPacer& pacer_;
    Pause pause_;
    std::unique_ptr<smtp::SmtpClient> client_;
    std::atomic<bool> cancel_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseEnded_;
    int currentRow_ = -1;
    int sent_ = 0;
};

} // namespace serienmail::merge

Q_DECLARE_METATYPE(serienmail::merge::RunSummary)
