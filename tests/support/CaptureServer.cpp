/*
 * Accepts one connection on a loopback listener on a background thread and records every byte the
 * client sends until it closes, a receive fails, or the wait limit passes. The constructor starts
 * the thread at once. finish joins the thread before it closes the listener and returns received_,
 * so the bytes are read only after the thread has ended. The destructor calls finish too.
 */
#include "CaptureServer.h"

#include "Loopback.h"

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool waitReadable(int fd, Clock::time_point deadline) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, msLeft(deadline)) > 0;
}

} // namespace

CaptureServer::CaptureServer(int waitLimitMs) : waitLimitMs_(waitLimitMs) {
    listener_ = listenOnLoopback(1, port_);
    thread_ = std::thread([this] { run(); });
}

CaptureServer::~CaptureServer() {
    finish();
}

void CaptureServer::run() {
    // One deadline covers both the accept and all reads, so a client that keeps sending stops
    // being read once it passes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitLimitMs_);
    if (!waitReadable(listener_, deadline))
        return;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0)
        return;
    char buffer[65536];
    while (waitReadable(client, deadline)) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received_.append(buffer, static_cast<size_t>(n));
    }
    ::close(client);
}

std::string CaptureServer::finish() {
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
    return received_;
}
