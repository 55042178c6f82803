#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace serienmail::net {

class TcpSocket;

// A byte stream over one TCP socket: plain (PlainStream) or encrypted (TlsStream). Time limits
// bound one call, zero meaning no limit. Errors raise SocketError, the TLS errors or
// ConnectionClosed; after an error the stream is done with and only destroyed.
class Stream {
public:
    virtual ~Stream() = default;

    // Waits until read() has bytes to give (decoded bytes waiting, or the socket readable) or
    // the peer's close to report; false when limit ran out first.
    virtual bool waitForInput(std::chrono::milliseconds limit) = 0;
    // Reads up to size bytes, at least one, or returns 0 when the peer has closed. Not done
    // within limit, all its waits together, raises SocketError 10060.
    virtual std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds limit) = 0;
    // Writes all of bytes. A stream may hold them back until flush(), the next read or close().
    virtual void write(std::string_view bytes) = 0;
    // Sends whatever is held back.
    virtual void flush() = 0;
    // Bytes already received and decoded that a wait on the socket would not see.
    virtual std::size_t pendingBytes() const = 0;
    // Says goodbye where the protocol has one (TLS close_notify, without waiting for the
    // answer) and closes the socket. Never raises.
    virtual void close() noexcept = 0;
    // The socket underneath.
    virtual TcpSocket& socket() = 0;
};

} // namespace serienmail::net
