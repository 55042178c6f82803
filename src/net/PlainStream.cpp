/*
 * Passes a TCP socket's bytes through unchanged, with each read bounded by a wait for readability.
 */
#include "net/PlainStream.h"

#include "net/SocketError.h"

namespace serienmail::net {

bool PlainStream::waitForInput(std::chrono::milliseconds limit) {
    return socket_.waitReadable(limit);
}

std::size_t PlainStream::read(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
    // If no input arrives within limit, a time-out is raised instead of blocking in receive.
    if (!socket_.waitReadable(limit))
        throw SocketError(SocketError::kTimedOut);
    return socket_.receive(buffer, size);
}

void PlainStream::write(std::string_view bytes) {
    socket_.sendAll(bytes);
}

} // namespace serienmail::net
