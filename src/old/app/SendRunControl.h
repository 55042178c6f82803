#pragma once

#include "SendPacer.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

// What the user can watch and steer of a send run: whether one is in progress, whether
// "Abbrechen" was pressed, and the pauses that keep the mails within the limit per minute.
// The limit holds across runs, as the provider counts every mail.
class SendRunControl : public QObject {
    Q_OBJECT
public:
    using Pause = std::function<void(std::chrono::milliseconds)>;

    // The status text while a run waits for its turn.
    static constexpr const char* WaitingStatus =
        "Höchstens %1 Mails pro Minute: nächste Mail in %2 s";
    static constexpr const char* CancelledStatus = "Versand abgebrochen.";

    SendRunControl();

    bool running() const { return running_; }
    bool cancelRequested() const { return cancelRequested_; }

    // A run begins: "Abbrechen" is forgotten, the limit set (0 = none). Mails counted by an
    // earlier run with the same limit still count.
    void begin(int maxPerMinute);
    void end();
    // Ends the run after the mail in progress.
    void requestCancel();

    // Waits until the next mail may go, showing the seconds left through `show` once a
    // second; false when "Abbrechen" was pressed before or meanwhile.
    bool waitForTurn(const std::function<void(const QString&)>& show);
    // Counts a mail that has just ended.
    void mailEnded() { pacer_.recordSent(); }

    // Tests replace the clock and the pause (by default the steady clock, and the window's
    // event loop run for that long, which "Abbrechen" cuts short).
    void setClock(SendPacer::ClockSource clock);
    void setPause(Pause pause) { pause_ = std::move(pause); }

signals:
    void runningChanged(bool running);
    void cancelPressed();

private:
    void eventLoopPause(std::chrono::milliseconds span);

    SendPacer::ClockSource clock_;
    SendPacer pacer_;
    Pause pause_;
    bool running_ = false;
    bool cancelRequested_ = false;
};

// Marks a run as in progress for its scope, also when it ends in an error.
class SendRunScope {
public:
    SendRunScope(SendRunControl& control, int maxPerMinute) : control_(control) {
        control_.begin(maxPerMinute);
    }
    ~SendRunScope() { control_.end(); }
    SendRunScope(const SendRunScope&) = delete;
    SendRunScope& operator=(const SendRunScope&) = delete;

private:
    SendRunControl& control_;
};
