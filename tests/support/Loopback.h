#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Time limits and sockets on 127.0.0.1 for test peers. Header only, so that the benchmarks can
// use it without the test support library.

// Milliseconds until deadline, 0 once it has passed: the time limit for one poll.
inline int msLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A TCP socket bound to 127.0.0.1 and a port the kernel picks; address receives that port.
// Throws when the socket cannot be made or bound.
inline int bindLoopback(sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    return fd;
}

// A socket bound as by BindLoopback and listening with backlog; port receives its port.
inline int listenOnLoopback(int backlog, int& port) {
    sockaddr_in address;
    const int fd = bindLoopback(address);
    if (::listen(fd, backlog) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return fd;
}

// A listener on 127.0.0.1 that never accepts and whose accept queue is full, so that a
// further connect waits for an answer that never comes.
class FullLoopbackListener {
public:
    FullLoopbackListener() {
        sockaddr_in address;
        listener_ = bindLoopback(address);
        ::listen(listener_, 0);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < kMaxFillers && fillQueueOnce(address); ++i) {
        }
    }
    ~FullLoopbackListener() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    FullLoopbackListener(const FullLoopbackListener&) = delete;
    FullLoopbackListener& operator=(const FullLoopbackListener&) = delete;

    int port() const { return port_; }

private:
    static constexpr int kMaxFillers = 16;
    static constexpr int kConnectWaitMs = 200;

    // Connects one more socket; false once a connect no longer completes at once.
    bool fillQueueOnce(const sockaddr_in& address) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        fillers_.push_back(fd);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd pending{fd, POLLOUT, 0};
        return ::poll(&pending, 1, kConnectWaitMs) == 1;
    }

    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};
