#pragma once

#include "merge/AttachmentWatch.h"
#include "merge/MailMergeJob.h"
#include "merge/SendFailure.h"
#include "merge/SendLog.h"
#include "merge/SendPacer.h"
#include "mime/Message.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace serienmail::smtp {
class SmtpClient;
}

namespace serienmail::merge {

class MailComposer;

// How a run ended.
struct RunSummary {
    int sent = 0;
    // Rows the run was meant to handle (blank rows not counted); 1 for a single-address run.
    int total = 0;
    // Rows whose mail the server refused or that an error ended.
    std::vector<int> failedRows;
    // Rows passed over for want of a valid address.
    std::vector<int> skippedRows;
    // After "Abbrechen" or an error: the first row of the run not yet handled, where
    // resuming starts; -1 when every row was handled.
    int firstUnsentRow = -1;
    // "Abbrechen" ended the run before all mails went out.
    bool cancelled = false;
    // An error ended the run; errorText is what the error box shows.
    bool failed = false;
    QString errorText;
    // What failed and what to do, for the error box after errorText; may be empty.
    QString errorHint;
    // Index into the job's recipients of the row whose mail failed; -1 otherwise.
    int failedRow = -1;

    int failedCount() const { return static_cast<int>(failedRows.size()); }
    int skippedCount() const { return static_cast<int>(skippedRows.size()); }

    // errorText, and the hint in a paragraph of its own; the text keeps the full stop the
    // error box would give it alone.
    QString errorBoxText() const {
        if (errorHint.isEmpty())
            return errorText;
        const QString text = errorText.endsWith(u'.') ? errorText : errorText + u'.';
        return text + QStringLiteral("\n\n") + errorHint;
    }
};

// Sends one job and reports through signals. run() blocks, so the window calls it on a worker
// thread; cancelling is a flag checked between mails and during every wait. Each mail's log
// line is written when its attempt has ended, with its result. Rows without a valid address are
// passed over. The first failure ends the run, unless the job says to go on past refused
// recipients: then only what concerns every mail (server, login, TLS, time-out) ends it, and a
// temporary refusal is tried once more at the end. A connection carries up to the job's number
// of mails; with more than one, a connection the server ends between mails is opened anew and
// the mail it took with it sent again.
class MailMergeRun : public QObject {
    Q_OBJECT
public:
    using Pause = std::function<void(std::chrono::milliseconds)>;

    // The status text while a run waits for its turn.
    static constexpr const char* kWaitingStatus =
        "Höchstens %1 Mails pro Minute: nächste Mail in %2 s";
    // The status text while a temporarily refused mail waits for its second try.
    static constexpr const char* kRetryStatus = "Neuer Versuch für %1 in %2 s";
    // The log's reason for a mail on its way when an earlier one ended the run.
    static constexpr const char* kWithdrawnNote =
        "nicht gesendet, da der Versand nach einem Fehler beendet wurde";
    // The least wait before a temporarily refused mail is tried again.
    static constexpr std::chrono::seconds kRetryDelay{30};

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
    // Tests shorten the wait before a second try.
    void setRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }

signals:
    // row: index into the job's recipients; -1 for a single-address run.
    void mailStarted(int row, const QString& address);
    void mailSent(int row, const QString& address);
    void mailFailed(int row, const QString& address, const QString& reason);
    // The row has no valid address and is passed over; reason says why.
    void mailSkipped(int row, const QString& address, const QString& reason);
    void waiting(const QString& statusText);
    void finished(const serienmail::merge::RunSummary& summary);

private:
    struct Attempt {
        int row = -1;
        QString address;
        QDateTime started;
        // A second try after a temporary refusal or a lost connection ends for good.
        bool again = false;
    };
    struct Retry {
        int row = -1;
        std::chrono::steady_clock::time_point due;
        // The first try's failure text.
        QString refusal;
    };

    void runList(const MailComposer& composer);
    void runSingle(const MailComposer& composer);
    std::vector<int> rowsOfRun() const;
    void retryDeferred(const MailComposer& composer);
    bool waitForRetry(const Retry& retry);
    void skipRow(int row, const QString& address, const QString& reason);
    void sendRow(const MailComposer& composer, int row, bool again);
    // Connects as needed, sends and, with one mail per connection, closes again. The outcome
    // reaches settle(), at once or with a later mail.
    void deliver(const Attempt& attempt, const mime::Message& message);
    void ensureConnection();
    void endConnection();
    void settle(const Attempt& attempt, bool accepted, const std::exception_ptr& error,
                SendPhase phase);
    void recordSent(const Attempt& attempt);
    void recordFailure(const Attempt& attempt, const SendFailure& failure, bool final);
    void logAttempt(const Attempt& attempt, const QString& result);
    bool stopping() const { return cancel_ || fatal_.has_value(); }
    bool waitForTurn();
    // Shows the seconds left, step by step, until no time is left or the run is cancelled;
    // false when it was cancelled.
    bool countDown(const std::function<std::chrono::milliseconds()>& timeLeft,
                   const std::function<QString(long long)>& statusText);
    void cancellablePause(std::chrono::milliseconds span);
    void finishSummary();

    MailMergeJob job_;
    SendPacer& pacer_;
    Pause pause_;
    std::chrono::milliseconds retryDelay_ = kRetryDelay;
    std::unique_ptr<smtp::SmtpClient> client_;
    std::unique_ptr<AttachmentWatch> attachments_;
    SendLog log_;
    std::atomic<bool> cancel_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseEnded_;

    RunSummary summary_;
    std::vector<int> order_;
    std::set<int> handled_;
    std::vector<Retry> deferred_;
    std::vector<int> resend_;
    std::optional<SendFailure> fatal_;
    int mailsOnConnection_ = 0;
};

} // namespace serienmail::merge

Q_DECLARE_METATYPE(serienmail::merge::RunSummary)
