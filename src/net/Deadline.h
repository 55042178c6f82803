#pragma once

#include <chrono>

namespace serienmail::net {

// The moment a whole exchange (a reply of several lines, a handshake of several flights) must
// be done by, so that a peer dribbling bytes cannot stretch it wait by wait.
class Deadline {
public:
    // limit from now; zero means no limit.
    explicit Deadline(std::chrono::milliseconds limit);

    // The time left as the limit of the next wait, never zero while limited (zero would mean no
    // limit to that wait); zero when unlimited. Raises SocketError 10060 once the time is up.
    std::chrono::milliseconds left() const;

private:
    using Clock = std::chrono::steady_clock;

    bool unlimited_;
    Clock::time_point end_;
};

} // namespace serienmail::net
