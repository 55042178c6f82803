#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serienmail::net {

// An IPv4 address as dotted text and a port.
struct SocketAddress {
    std::string ip;
    std::uint16_t port = 0;
};

// One TCP socket over POSIX sockets; it owns its descriptor and closes it when it goes away.
// Time limits are std::chrono::milliseconds, zero meaning no limit. Failing calls raise
// SocketError with the Windows Sockets number; calls on a closed socket raise
// ConnectionClosed.
class TcpSocket {
public:
    TcpSocket() = default;
    // Takes over a connected descriptor.
    explicit TcpSocket(int descriptor) : descriptor_(descriptor) {}
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Resolves host (resolveToAddress) and connects to it, giving up after limit with 10060.
    static TcpSocket connect(const std::string& host, std::uint16_t port,
                             std::chrono::milliseconds limit);

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

    // Sends some of bytes (at least one) and returns how many; never raises SIGPIPE. A send
    // blocked longer than the send time limit raises 10060.
    std::size_t send(std::string_view bytes);
    // Sends all of bytes.
    void sendAll(std::string_view bytes);
    // Receives up to size bytes into buffer; 0 when the peer has closed.
    std::size_t receive(char* buffer, std::size_t size);

    // Whether receive() would not block within limit (data, the peer's close, or an error).
    bool waitReadable(std::chrono::milliseconds limit) const;
    // Whether send() would not block within limit.
    bool waitWritable(std::chrono::milliseconds limit) const;
    // Lets a blocked send give up after limit.
    void setSendTimeout(std::chrono::milliseconds limit);

    SocketAddress localAddress() const;
    SocketAddress peerAddress() const;

    // Shuts down sending and closes the descriptor; safe when closed.
    void close() noexcept;

private:
    void requireOpen() const;
    bool waitFor(short events, std::chrono::milliseconds limit) const;

    int descriptor_ = -1;
};

} // namespace serienmail::net
