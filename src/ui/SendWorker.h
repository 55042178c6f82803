#pragma once

#include "merge/MailMergeRun.h"

#include <QObject>
#include <QString>
#include <QThread>

namespace serienmail::ui {

// Runs one send run at a time on a thread of its own, so the window keeps answering while the
// network waits. The run's reports arrive as this object's signals on the window's thread.
class SendWorker : public QObject {
    Q_OBJECT
public:
    explicit SendWorker(QObject* parent = nullptr);
    // A run still going is cancelled; the thread ends when its mail has ended.
    ~SendWorker() override;

    bool isRunning() const { return run_ != nullptr; }
    // Starts the job; the pacer must outlive the run. Ignored while a run is going.
    void start(merge::MailMergeJob job, merge::SendPacer& pacer);
    // Ends the run after the mail on its way, or at once when it waits for its turn.
    void cancel();
    // Off: the next runs report neither the mail in progress, nor a mail sent, nor their
    // waiting; what failed or was passed over and the end are still reported. A run nobody
    // watches saves a crossing to this thread per mail.
    void setReportsProgress(bool reports) { reportsProgress_ = reports; }

signals:
    void mailStarted(int row, const QString& address);
    void mailSent(int row, const QString& address);
    void mailFailed(int row, const QString& address, const QString& reason);
    void mailSkipped(int row, const QString& address, const QString& reason);
    void waiting(const QString& statusText);
    void finished(const serienmail::merge::RunSummary& summary);

private:
    void runEnded(const merge::RunSummary& summary);

    QThread thread_;
    merge::MailMergeRun* run_ = nullptr;
    bool reportsProgress_ = true;
};

} // namespace serienmail::ui
