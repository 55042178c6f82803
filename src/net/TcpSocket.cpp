/*
 * Wraps one IPv4 TCP socket descriptor with the calls the streams need, turning errno failures
 * into SocketError. connect resolves the host, creates the socket and connects within a time
 * limit, using non-blocking mode only for the connect itself. send, receive and the waits then
 * work on a blocking descriptor. Wait limits come from poll, while send limits come from
 * SO_SNDTIMEO. A move hands over the descriptor and leaves -1 behind, so only one object closes
 * it.
 */
#include "net/TcpSocket.h"

#include "net/ConnectionError.h"
#include "net/Resolver.h"
#include "net/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace serienmail::net {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void raiseErrno(int error) {
    throw SocketError(socketErrorFromErrno(error));
}

// inet_pton accepts only dotted IPv4 text; anything else raises 10049 instead of connecting.
sockaddr_in toSockAddr(const std::string& ip, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
        throw SocketError(SocketError::kAddressNotAvailable);
    return address;
}

SocketAddress fromSockAddr(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return {text, ntohs(address.sin_port)};
}

// poll() on one descriptor until an event or the limit (zero: none), going on after signals
// with the time that is left. Returns the events, 0 when the time ran out.
short pollFor(int descriptor, short events, std::chrono::milliseconds limit) {
    // A zero limit becomes poll's -1, which waits without end.
    const bool unlimited = limit.count() == 0;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int wait = -1;
        if (!unlimited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The wait is recomputed from a fixed deadline on each pass, so an EINTR 400 ms into a
            // 1000 ms limit resumes with about 600 ms. A deadline already past gives 0, so poll
            // returns at once.
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd fd{descriptor, events, 0};
        const int result = ::poll(&fd, 1, wait);
        if (result >= 0)
            return result == 0 ? 0 : fd.revents;
        if (errno != EINTR)
            raiseErrno(errno);
    }
}

void setBlocking(int descriptor, bool blocking) {
    const int flags = ::fcntl(descriptor, F_GETFL, 0);
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    // If F_GETFL failed, the || stops before F_SETFL and that error is raised.
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, wanted) != 0)
        raiseErrno(errno);
}

// Connects the blocking socket within limit; the socket is blocking again afterwards.
void connectWithin(int descriptor, const sockaddr_in& address, std::chrono::milliseconds limit) {
    setBlocking(descriptor, false);
    int error = 0;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno;
    // A non-blocking connect normally answers EINPROGRESS, and an interrupted connect also goes on
    // in the background. Both cases wait for writability and then read the outcome from SO_ERROR.
    if (error == EINPROGRESS || error == EINTR) {
        if (pollFor(descriptor, POLLOUT, limit) == 0)
            throw SocketError(SocketError::kTimedOut);
        socklen_t length = sizeof error;
        // SO_ERROR holds 0 after a successful connect; a refusal leaves ECONNREFUSED there, which
        // becomes 10061.
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
    }
    if (error != 0)
        raiseErrno(error);
    // The socket returns to blocking mode so that send and receive block, with their limits coming
    // from poll and SO_SNDTIMEO.
    setBlocking(descriptor, true);
}

} // namespace

TcpSocket::~TcpSocket() {
    close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // The own descriptor is closed before the other's is taken over; the self check keeps a
        // self-move from closing the only descriptor.
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

TcpSocket TcpSocket::connect(const std::string& host, std::uint16_t port,
                             std::chrono::milliseconds limit) {
    const sockaddr_in address = toSockAddr(resolveToAddress(host), port);
    // Owning the new descriptor at once means a failing connect below closes it through the
    // destructor. SOCK_CLOEXEC keeps it out of child processes.
    TcpSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        throw SocketUnavailable();
    connectWithin(socket.descriptor_, address, limit);
    return socket;
}

std::size_t TcpSocket::send(std::string_view bytes) {
    requireOpen();
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE (10058) instead of a SIGPIPE.
        const ssize_t count = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        // A blocking send that gave up has run out of the send time limit.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw SocketError(SocketError::kTimedOut);
        if (errno != EINTR)
            raiseErrno(errno);
    }
}

void TcpSocket::sendAll(std::string_view bytes) {
    // Each pass drops what send took, until nothing is left; an error leaves the remainder unsent.
    while (!bytes.empty())
        bytes.remove_prefix(send(bytes));
}

std::size_t TcpSocket::receive(char* buffer, std::size_t size) {
    requireOpen();
    for (;;) {
        const ssize_t count = ::recv(descriptor_, buffer, size, 0);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        // Only EINTR is retried; an interrupted recv is simply repeated.
        if (errno != EINTR)
            raiseErrno(errno);
    }
}

bool TcpSocket::waitReadable(std::chrono::milliseconds limit) const {
    return waitFor(POLLIN, limit);
}

bool TcpSocket::waitWritable(std::chrono::milliseconds limit) const {
    return waitFor(POLLOUT, limit);
}

bool TcpSocket::waitFor(short events, std::chrono::milliseconds limit) const {
    requireOpen();
    const short ready = pollFor(descriptor_, events, limit);
    // POLLNVAL means the descriptor is not open, and it is reported as EBADF (10009).
    if (ready & POLLNVAL)
        raiseErrno(EBADF);
    // A hang-up or an error counts as ready, so the following receive or send reports it rather
    // than leaving the caller waiting.
    return (ready & (events | POLLHUP | POLLERR)) != 0;
}

void TcpSocket::setSendTimeout(std::chrono::milliseconds limit) {
    requireOpen();
    timeval value{};
    // A limit of 1500 ms becomes 1 s and 500000 µs. Zero sets both to zero, which SO_SNDTIMEO
    // takes as no time-out.
    value.tv_sec = static_cast<time_t>(limit.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    if (::setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0)
        raiseErrno(errno);
}

SocketAddress TcpSocket::localAddress() const {
    requireOpen();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        raiseErrno(errno);
    return fromSockAddr(address);
}

SocketAddress TcpSocket::peerAddress() const {
    requireOpen();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        raiseErrno(errno);
    return fromSockAddr(address);
}

void TcpSocket::close() noexcept {
    if (!isOpen())
        return;
    ::shutdown(descriptor_, SHUT_WR);
    ::close(descriptor_);
    // Setting -1 makes later close calls, including the destructor's, do nothing.
    descriptor_ = -1;
}

void TcpSocket::requireOpen() const {
    // Every operation on the descriptor goes through this check first.
    if (!isOpen())
        throw ConnectionClosed();
}

} // namespace serienmail::net
