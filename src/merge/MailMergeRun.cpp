#include "merge/MailMergeRun.h"

#include "merge/FileError.h"
#include "merge/MailComposer.h"
#include "merge/RecipientAddress.h"
#include "merge/SendLog.h"
#include "merge/SentCopy.h"
#include "merge/TextCodec.h"
#include "smtp/SmtpClient.h"

#include <algorithm>
#include <exception>

namespace serienmail::merge {

namespace {

constexpr std::chrono::milliseconds kCountdownStep{1000};

long long wholeSeconds(std::chrono::milliseconds span) {
    return (span + kCountdownStep - std::chrono::milliseconds(1)) / kCountdownStep;
}

} // namespace

MailMergeRun::MailMergeRun(MailMergeJob job, SendPacer& pacer, QObject* parent)
    : QObject(parent), job_(std::move(job)), pacer_(pacer),
      pause_([this](std::chrono::milliseconds span) { cancellablePause(span); }),
      log_(job_.logFile) {
    qRegisterMetaType<serienmail::merge::RunSummary>();
}

MailMergeRun::~MailMergeRun() = default;

void MailMergeRun::requestCancel() {
    {
        const std::lock_guard<std::mutex> lock(pauseMutex_);
        cancel_ = true;
    }
    pauseEnded_.notify_all();
}

void MailMergeRun::run() {
    try {
        pacer_.setLimit(job_.maxPerMinute);
        const MailComposer composer(job_);
        // One client for the run: it keeps the TLS session for the next connection.
        smtp::SmtpSettings settings = job_.smtp;
        settings.allowPipelining = job_.mailsPerConnection > 1;
        client_ = std::make_unique<smtp::SmtpClient>(settings);
        attachments_ = std::make_unique<AttachmentWatch>(job_.attachments);
        // Cancelled before it began (the window's button is live while the run is queued):
        // nothing of the run happens, not even the copy of the mailing.
        if (cancel_)
            summary_.cancelled = true;
        else if (job_.kind == MailMergeJob::Kind::List)
            runList(composer);
        else
            runSingle(composer);
    } catch (...) {
        // An error before any mail: the fields, the sender, the copy of the mailing.
        summary_.failed = true;
        summary_.errorText = errorTextOf(std::current_exception());
        // A typed address has no row to mark; its failure is reported all the same.
        if (job_.kind == MailMergeJob::Kind::SingleAddress)
            emit mailFailed(-1, job_.singleAddress, summary_.errorText);
    }
    log_.close();
    finishSummary();
    emit finished(summary_);
}

void MailMergeRun::finishSummary() {
    if (fatal_) {
        summary_.failed = true;
        summary_.errorText = fatal_->text;
        summary_.errorHint = fatal_->hint;
    }
    summary_.cancelled = summary_.cancelled || (cancel_ && !summary_.failed);
    if (job_.kind == MailMergeJob::Kind::SingleAddress)
        return;
    for (const int row : order_) {
        if (!handled_.count(row)) {
            summary_.firstUnsentRow = row;
            break;
        }
    }
}

std::vector<int> MailMergeRun::rowsOfRun() const {
    std::vector<int> rows;
    if (!job_.onlyRows.empty()) {
        for (const int row : job_.onlyRows) {
            if (row >= 0 && row < job_.recipients.size())
                rows.push_back(row);
        }
        return rows;
    }
    for (int row = std::max(job_.firstRow, 0); row < job_.recipients.size(); ++row)
        rows.push_back(row);
    return rows;
}

void MailMergeRun::runList(const MailComposer& composer) {
    composer.requireValidFields(QString());
    composer.requireValidSender();
    if (!job_.sentCopyFolder.isEmpty())
        saveSentCopy(job_.sentCopyFolder, job_.subject, job_.now(), job_.bodyText);
    for (const int row : rowsOfRun()) {
        // A blank row (an empty line, ";;;") is nobody and passed over without a word. A row
        // with a name but no address is skipped and logged like any other invalid address, as
        // the window marks and counts it.
        if (job_.recipients.isBlankRow(row))
            continue;
        order_.push_back(row);
    }
    summary_.total = static_cast<int>(order_.size());
    // Last row first, so that the next row is taken from the back; a second try is marked.
    std::vector<std::pair<int, bool>> queue;
    for (auto row = order_.rbegin(); row != order_.rend(); ++row)
        queue.emplace_back(*row, false);
    while (!queue.empty() && !stopping()) {
        const auto [row, again] = queue.back();
        queue.pop_back();
        sendRow(composer, row, again);
        // Mails a lost connection took with it go first, in their order, once more only.
        for (auto lost = resend_.rbegin(); lost != resend_.rend(); ++lost)
            queue.emplace_back(*lost, true);
        resend_.clear();
    }
    // A mail whose data is on its way when an earlier one ended the run must not go out.
    if (fatal_)
        client_->abandon();
    endConnection();
    retryDeferred(composer);
}

void MailMergeRun::sendRow(const MailComposer& composer, int row, bool again) {
    const QString cell = job_.recipients.at(row).address;
    const AddressVerdict verdict = checkRecipientAddress(cell);
    if (!verdict.problem.isEmpty()) {
        skipRow(row, cell, verdict.problem);
        return;
    }
    if (!waitForTurn())
        return;
    Attempt attempt{row, verdict.address, job_.now(), again};
    emit mailStarted(row, attempt.address);
    mime::Message message;
    try {
        composer.requireValidFields(attempt.address);
        message =
            composer.composeForRow(attempt.address, composer.rowBody(row), composer.rowName(row));
    } catch (...) {
        settle(attempt, false, std::current_exception(), SendPhase::Sending);
        return;
    }
    deliver(attempt, message);
}

void MailMergeRun::runSingle(const MailComposer& composer) {
    const QString& address = job_.singleAddress;
    if (trimBlanksAndControls(address).isEmpty())
        return;
    composer.requireValidFields(address);
    composer.requireValidSender();
    summary_.total = 1;
    if (!waitForTurn())
        return;
    const Attempt attempt{-1, address, job_.now(), false};
    emit mailStarted(-1, address);
    deliver(attempt, composer.compose(address, job_.singleBody, job_.singleName));
    endConnection();
}

void MailMergeRun::skipRow(int row, const QString& address, const QString& reason) {
    const Attempt attempt{row, address, job_.now(), false};
    logAttempt(attempt, SendLog::skippedResult(reason));
    handled_.insert(row);
    summary_.skippedRows.push_back(row);
    emit mailSkipped(row, address, reason);
}

void MailMergeRun::deliver(const Attempt& attempt, const mime::Message& message) {
    try {
        attachments_->requireUnchanged();
        ensureConnection();
    } catch (...) {
        settle(attempt, false, std::current_exception(), SendPhase::Connecting);
        return;
    }
    ++mailsOnConnection_;
    client_->sendMail(message, MailComposer::writeContext(),
                      [this, attempt](const smtp::MailOutcome& outcome) {
                          settle(attempt, outcome.accepted, outcome.error, SendPhase::Sending);
                      });
    if (mailsOnConnection_ >= job_.mailsPerConnection)
        endConnection();
}

void MailMergeRun::ensureConnection() {
    if (!client_->isConnected()) {
        mailsOnConnection_ = 0;
        client_->connect();
    }
}

// The goodbye's own errors add nothing: close() reports a mail still waiting through settle()
// before it says goodbye.
void MailMergeRun::endConnection() {
    try {
        client_->close();
    } catch (...) {
        // The connection is closed all the same.
    }
    mailsOnConnection_ = 0;
}

void MailMergeRun::settle(const Attempt& attempt, bool accepted, const std::exception_ptr& error,
                          SendPhase phase) {
    pacer_.recordSent();
    if (accepted) {
        recordSent(attempt);
        return;
    }
    if (fatal_) {
        // Withdrawn because an earlier mail ended the run: not a failure of its own, and
        // resuming starts with it.
        logAttempt(attempt, SendLog::failedResult(QString::fromUtf8(kWithdrawnNote)));
        return;
    }
    SendFailure failure = classifyFailure(error, attempt.address, job_.smtp, phase);
    const bool severalPerConnection = job_.mailsPerConnection > 1;
    if (failure.scope == FailureScope::Connection && severalPerConnection && !attempt.again) {
        logAttempt(attempt, SendLog::failedResult(failure.text));
        resend_.push_back(attempt.row);
        return;
    }
    const bool recipientOnly = failure.scope == FailureScope::Recipient ||
                               failure.scope == FailureScope::TemporaryRecipient;
    if (!job_.continueOnRefusal || !recipientOnly || attempt.row < 0) {
        recordFailure(attempt, failure, true);
        fatal_ = failure;
        return;
    }
    if (failure.scope == FailureScope::TemporaryRecipient && !attempt.again) {
        logAttempt(attempt, SendLog::failedResult(failure.text));
        deferred_.push_back(
            {attempt.row, std::chrono::steady_clock::now() + retryDelay_, failure.text});
        return;
    }
    recordFailure(attempt, failure, false);
}

void MailMergeRun::recordSent(const Attempt& attempt) {
    logAttempt(attempt, QString::fromUtf8(SendLog::kSentResult));
    if (attempt.row >= 0)
        handled_.insert(attempt.row);
    ++summary_.sent;
    emit mailSent(attempt.row, attempt.address);
}

// A failure that ends the run leaves its row unhandled, so that resuming starts there.
void MailMergeRun::recordFailure(const Attempt& attempt, const SendFailure& failure, bool endsRun) {
    logAttempt(attempt, SendLog::failedResult(failure.text));
    if (endsRun) {
        summary_.failedRow = attempt.row;
    } else {
        handled_.insert(attempt.row);
    }
    if (attempt.row >= 0)
        summary_.failedRows.push_back(attempt.row);
    emit mailFailed(attempt.row, attempt.address, failure.text);
}

void MailMergeRun::logAttempt(const Attempt& attempt, const QString& result) {
    QStringList notes{result};
    if (job_.subjectCut)
        notes.append(QString::fromUtf8(SendLog::kSubjectCutNote));
    try {
        log_.append(attempt.started, attempt.address, job_.subject, notes);
    } catch (const FileError& e) {
        // The mail itself ended as it did; the run ends after it, since what it sends now
        // could not be looked up later.
        if (!fatal_)
            fatal_ = SendFailure{FailureScope::Run, QString::fromUtf8(e.what()), {}};
    }
}

void MailMergeRun::retryDeferred(const MailComposer& composer) {
    auto retry = deferred_.begin();
    for (; retry != deferred_.end() && !stopping() && waitForRetry(*retry); ++retry) {
        sendRow(composer, retry->row, true);
        endConnection();
    }
    // A second try that never came leaves its first refusal: the row failed, and resuming
    // must not start before the rows sent after it.
    for (; retry != deferred_.end(); ++retry) {
        handled_.insert(retry->row);
        summary_.failedRows.push_back(retry->row);
        emit mailFailed(retry->row, job_.recipients.at(retry->row).address, retry->refusal);
    }
    deferred_.clear();
}

bool MailMergeRun::waitForRetry(const Retry& retry) {
    const QString address = job_.recipients.at(retry.row).address;
    return countDown(
        [&retry] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                retry.due - std::chrono::steady_clock::now());
        },
        [&address](long long seconds) {
            return QString::fromUtf8(kRetryStatus).arg(address).arg(seconds);
        });
}

bool MailMergeRun::waitForTurn() {
    // A mail waiting for the server's last word must not wait with the run.
    if (pacer_.delayBeforeNext().count() > 0)
        client_->finishPending();
    return countDown([this] { return pacer_.delayBeforeNext(); },
                     [this](long long seconds) {
                         return QString::fromUtf8(kWaitingStatus).arg(pacer_.limit()).arg(seconds);
                     });
}

bool MailMergeRun::countDown(const std::function<std::chrono::milliseconds()>& timeLeft,
                             const std::function<QString(long long)>& statusText) {
    for (auto left = timeLeft(); left.count() > 0 && !cancel_; left = timeLeft()) {
        emit waiting(statusText(wholeSeconds(left)));
        // The remainder first, so that the shown seconds change on the full second.
        const auto step = left % kCountdownStep;
        pause_(step.count() > 0 ? step : kCountdownStep);
    }
    return !cancel_;
}

void MailMergeRun::cancellablePause(std::chrono::milliseconds span) {
    std::unique_lock<std::mutex> lock(pauseMutex_);
    pauseEnded_.wait_for(lock, span, [this] { return cancel_.load(); });
}

} // namespace serienmail::merge
