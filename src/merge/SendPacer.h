#pragma once

#include <chrono>
#include <deque>
#include <functional>

namespace serienmail::merge {

// Keeps a run within a number of mails in any 60 seconds, as mail providers demand. Every mail
// is counted when it has ended; before the next one starts, the run asks how long to wait.
// Counting ends bounds the starts as well, since a mail starts after the one before it ended.
class SendPacer {
public:
    using Clock = std::chrono::steady_clock;
    using ClockSource = std::function<Clock::time_point()>;
    static constexpr std::chrono::seconds kWindow{60};

    // maxPerWindow 0 (or less) means no limit. An empty clock takes the steady clock.
    explicit SendPacer(int maxPerWindow = 0, ClockSource clock = {});

    int limit() const { return limit_; }
    // Forgets the mails counted so far.
    void reset() { ended_.clear(); }
    // A new limit starts counting afresh; the same limit keeps the mails counted so far.
    void setLimit(int maxPerWindow);

    // How long to wait before the next mail may start; zero when it may start now.
    std::chrono::milliseconds delayBeforeNext();
    // Counts a mail that has just ended.
    void recordSent();

private:
    void forgetOld(Clock::time_point now);

    int limit_;
    ClockSource clock_;
    std::deque<Clock::time_point> ended_;
};

} // namespace serienmail::merge
