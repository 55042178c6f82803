/*
 * Keeps the run state, the cancel flag and the per-minute pacing for send runs. begin and end
 * bracket a run and signal the window. waitForTurn asks the SendPacer for the delay and waits in
 * steps through pause_. By default pause_ runs a local event loop that cancelPressed cuts short.
 */
#include "SendRunControl.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {

constexpr std::chrono::milliseconds CountdownStep{1000};

} // namespace

SendRunControl::SendRunControl()
    : clock_([] { return SendPacer::Clock::now(); }), pacer_(0, clock_),
      pause_([this](std::chrono::milliseconds span) { eventLoopPause(span); }) {}

void SendRunControl::setClock(SendPacer::ClockSource clock) {
    clock_ = std::move(clock);
    // The pacer holds the clock, so it is rebuilt on the new one with the current limit.
    pacer_ = SendPacer(pacer_.limit(), clock_);
}

void SendRunControl::begin(int maxPerMinute) {
    // A negative limit compares as 0, so begin(-5) with limit 0 keeps the pacer. Only a changed
    // limit replaces it.
    if (std::max(maxPerMinute, 0) != pacer_.limit())
        pacer_ = SendPacer(maxPerMinute, clock_);
    cancelRequested_ = false;
    running_ = true;
    emit runningChanged(true);
}

void SendRunControl::end() {
    running_ = false;
    emit runningChanged(false);
}

void SendRunControl::requestCancel() {
    if (!running_)
        return;
    cancelRequested_ = true;
    emit cancelPressed();
}

bool SendRunControl::waitForTurn(const std::function<void(const QString&)>& show) {
    for (auto left = pacer_.delayBeforeNext(); left.count() > 0 && !cancelRequested_;
         left = pacer_.delayBeforeNext()) {
        // Rounds up to whole seconds: 2500 ms left shows 3 s.
        const auto seconds = (left + CountdownStep - std::chrono::milliseconds(1)) / CountdownStep;
        show(QString::fromUtf8(WaitingStatus)
                 .arg(pacer_.limit())
                 .arg(static_cast<long long>(seconds)));
        // The remainder first, so that the shown seconds change on the full second.
        const auto step = left % CountdownStep;
        // With 2500 ms left it sleeps 500 ms, then a full second at a time.
        pause_(step.count() > 0 ? step : CountdownStep);
    }
    return !cancelRequested_;
}

void SendRunControl::eventLoopPause(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    connect(this, &SendRunControl::cancelPressed, &loop, &QEventLoop::quit);
    loop.exec();
}
