/*
 * Gives each wait the time left until one fixed end, and raises a time-out once that end has
 * passed.
 */
#include "net/Deadline.h"

#include "net/SocketError.h"

namespace serienmail::net {

Deadline::Deadline(std::chrono::milliseconds limit)
    : unlimited_(limit.count() == 0), end_(Clock::now() + limit) {}

std::chrono::milliseconds Deadline::left() const {
    if (unlimited_)
        return std::chrono::milliseconds(0);
    // Rounded up, so 0.4 ms left becomes a 1 ms wait rather than zero.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
    if (left.count() <= 0)
        throw SocketError(SocketError::kTimedOut);
    return left;
}

} // namespace serienmail::net
