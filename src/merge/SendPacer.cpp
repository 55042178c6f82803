/*
 * Caps sending at limit_ mails per kWindow by keeping the times of recent sends in ended_, oldest
 * first. delayBeforeNext says how long to wait before the next mail, and recordSent stores the
 * current time. Both first drop the times that have left the window. A limit of 0 turns pacing
 * off.
 */
#include "merge/SendPacer.h"

#include <utility>

namespace serienmail::merge {

SendPacer::SendPacer(int maxPerWindow, ClockSource clock)
    : limit_(maxPerWindow > 0 ? maxPerWindow : 0), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return Clock::now(); };
}

void SendPacer::setLimit(int maxPerWindow) {
    const int limit = maxPerWindow > 0 ? maxPerWindow : 0;
    if (limit == limit_)
        return;
    limit_ = limit;
    // A changed limit starts counting afresh through reset; setting the same limit keeps the
    // recorded sends.
    reset();
}

std::chrono::milliseconds SendPacer::delayBeforeNext() {
    if (limit_ == 0)
        return std::chrono::milliseconds::zero();
    const Clock::time_point now = clock_();
    forgetOld(now);
    if (ended_.size() < static_cast<std::size_t>(limit_))
        return std::chrono::milliseconds::zero();
    // The oldest of the last `limit_` mails has to leave the window first.
    const Clock::time_point free = ended_[ended_.size() - limit_] + kWindow;
    // Rounding up means the caller never wakes before the slot is free.
    return std::chrono::ceil<std::chrono::milliseconds>(free - now);
}

void SendPacer::recordSent() {
    if (limit_ == 0)
        return;
    const Clock::time_point now = clock_();
    forgetOld(now);
    ended_.push_back(now);
}

void SendPacer::forgetOld(Clock::time_point now) {
    // A send exactly kWindow old no longer counts.
    while (!ended_.empty() && ended_.front() + kWindow <= now)
        ended_.pop_front();
}

} // namespace serienmail::merge
