/*
 * A Stream that owns a TcpSocket and adds nothing to it: nothing is buffered, so flush does
 * nothing and pendingBytes is always zero, and close just closes the socket.
 */
#pragma once

#include "net/Stream.h"
#include "net/TcpSocket.h"

#include <utility>

namespace serienmail::net {

// The bytes of a TCP socket as they are.
class PlainStream : public Stream {
public:
    explicit PlainStream(TcpSocket socket) : socket_(std::move(socket)) {}

    bool waitForInput(std::chrono::milliseconds limit) override;
    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds limit) override;
    void write(std::string_view bytes) override;
    void flush() override {}
    std::size_t pendingBytes() const override { return 0; }
    void close() noexcept override { socket_.close(); }
    TcpSocket& socket() override { return socket_; }

private:
    TcpSocket socket_;
};

} // namespace serienmail::net
