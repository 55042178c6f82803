/*
 * Owns a thread started at construction and at most one MailMergeRun on it at a time. start() sets
 * run_, and runEnded() clears it and relays the run's final summary.
 */
#include "ui/SendWorker.h"

namespace serienmail::ui {

SendWorker::SendWorker(QObject* parent) : QObject(parent) {
    // Registered so that a RunSummary can travel through the queued cross-thread finished signal.
    qRegisterMetaType<merge::RunSummary>();
    thread_.setObjectName(QStringLiteral("SendWorker"));
    thread_.start();
}

SendWorker::~SendWorker() {
    cancel();
    thread_.quit();
    // The wait lets the thread stop before a run_ that is still set is deleted here.
    thread_.wait();
    delete run_;
}

// The run lives on the worker thread; its signals cross to this object's thread queued, in the
// order they were sent.
void SendWorker::start(merge::MailMergeJob job, merge::SendPacer& pacer) {
    if (run_)
        return;
    run_ = new merge::MailMergeRun(std::move(job), pacer);
    run_->moveToThread(&thread_);
    if (reportsProgress_) {
        connect(run_, &merge::MailMergeRun::mailStarted, this, &SendWorker::mailStarted);
        connect(run_, &merge::MailMergeRun::mailSent, this, &SendWorker::mailSent);
        connect(run_, &merge::MailMergeRun::waiting, this, &SendWorker::waiting);
    }
    connect(run_, &merge::MailMergeRun::mailFailed, this, &SendWorker::mailFailed);
    connect(run_, &merge::MailMergeRun::mailSkipped, this, &SendWorker::mailSkipped);
    connect(run_, &merge::MailMergeRun::finished, this, &SendWorker::runEnded);
    // Queued, so run() executes on the worker thread's loop rather than inside start().
    QMetaObject::invokeMethod(
        run_, [run = run_] { run->run(); }, Qt::QueuedConnection);
}

void SendWorker::cancel() {
    if (run_)
        run_->requestCancel();
}

void SendWorker::runEnded(const merge::RunSummary& summary) {
    run_->deleteLater();
    // Cleared before finished is emitted, so a handler can start the next run at once.
    run_ = nullptr;
    emit finished(summary);
}

} // namespace serienmail::ui
