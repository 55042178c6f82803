#include "merge/MailMergeRun.h"

#include "merge/MailComposer.h"
#include "merge/SendLog.h"
#include "merge/SentCopy.h"
#include "merge/TextCodec.h"
#include "smtp/SmtpClient.h"

#include <algorithm>
#include <exception>

namespace serienmail::merge {

namespace {

constexpr std::chrono::milliseconds kCountdownStep{1000};

QString errorTextOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

} // namespace

MailMergeRun::MailMergeRun(MailMergeJob job, SendPacer& pacer, QObject* parent)
    : QObject(parent), job_(std::move(job)), pacer_(pacer),
      pause_([this](std::chrono::milliseconds span) { cancellablePause(span); }) {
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
    RunSummary summary;
    try {
        pacer_.setLimit(job_.maxPerMinute);
        const MailComposer composer(job_);
        // One client for the run: it keeps the TLS session for the next mail's connection.
        client_ = std::make_unique<smtp::SmtpClient>(job_.smtp);
        // Cancelled before it began (the window's button is live while the run is queued):
        // nothing of the run happens, not even the copy of the mailing.
        if (cancel_)
            summary.cancelled = true;
        else if (job_.kind == MailMergeJob::Kind::List)
            runList(composer, summary);
        else
            summary.cancelled =
                !sendOne(composer, -1, job_.singleAddress, job_.singleBody, job_.singleName);
    } catch (...) {
        summary.failed = true;
        summary.errorText = errorTextOf(std::current_exception());
        summary.failedRow = currentRow_;
        if (currentRow_ >= 0 || job_.kind == MailMergeJob::Kind::SingleAddress)
            emit mailFailed(currentRow_,
                            job_.kind == MailMergeJob::Kind::List
                                ? job_.recipients.rowOrEmpty(currentRow_).address
                                : job_.singleAddress,
                            summary.errorText);
    }
    summary.sent = sent_;
    emit finished(summary);
}

void MailMergeRun::runList(const MailComposer& composer, RunSummary& summary) {
    composer.requireValidFields(QString());
    if (!job_.sentCopyFolder.isEmpty())
        saveSentCopy(job_.sentCopyFolder, job_.subject, job_.now(), job_.bodyText);
    for (int row = std::max(job_.firstRow, 0); row < job_.recipients.size(); ++row) {
        currentRow_ = row;
        if (cancel_ || !sendOne(composer, row, job_.recipients.at(row).address,
                                composer.rowBody(row), composer.rowName(row))) {
            summary.cancelled = true;
            return;
        }
    }
    currentRow_ = -1;
}

// The log line is written before connecting, so a mail that fails has its line too. A limit
// per minute makes the mail wait for its turn first. A blank address is passed over.
bool MailMergeRun::sendOne(const MailComposer& composer, int row, const QString& address,
                           const QString& body, const QString& name) {
    if (trimBlanksAndControls(address).isEmpty())
        return true;
    composer.requireValidFields(address);
    if (!waitForTurn())
        return false;
    emit mailStarted(row, address);
    SendLog(job_.logFile)
        .append(job_.now(), address, job_.subject,
                job_.subjectCut ? QString::fromUtf8(SendLog::kSubjectCutNote) : QString());
    try {
        transmit(composer, address, body, name);
    } catch (...) {
        pacer_.recordSent();
        throw;
    }
    pacer_.recordSent();
    ++sent_;
    emit mailSent(row, address);
    return true;
}

bool MailMergeRun::waitForTurn() {
    for (auto left = pacer_.delayBeforeNext(); left.count() > 0 && !cancel_;
         left = pacer_.delayBeforeNext()) {
        const auto seconds =
            (left + kCountdownStep - std::chrono::milliseconds(1)) / kCountdownStep;
        emit waiting(QString::fromUtf8(kWaitingStatus)
                         .arg(pacer_.limit())
                         .arg(static_cast<long long>(seconds)));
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

// The connection is closed whatever the send did; the send's own error is the one reported.
// Once the server has taken the mail it is sent: a failing goodbye cannot undo that, and
// reporting it as failed would send it twice on resuming.
void MailMergeRun::transmit(const MailComposer& composer, const QString& address,
                            const QString& body, const QString& name) {
    const mime::Message message = composer.compose(address, body, name);
    smtp::SmtpClient& client = *client_;
    client.connect();
    try {
        client.sendMail(message, MailComposer::writeContext());
    } catch (...) {
        closeQuietly(client);
        throw;
    }
    closeQuietly(client);
}

// The send's outcome is what the user needs to see; a failing "Quit" adds nothing to it.
void MailMergeRun::closeQuietly(smtp::SmtpClient& client) {
    try {
        client.close();
    } catch (...) {
        // The connection is closed all the same.
    }
}

} // namespace serienmail::merge
