#include "CaptureServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitReadable(int fd, Clock::time_point deadline) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, msLeft(deadline)) > 0;
}

} // namespace

CaptureServer::CaptureServer(int waitLimitMs) : waitLimitMs_(waitLimitMs) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("capture server: cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

CaptureServer::~CaptureServer() {
    finish();
}

void CaptureServer::run() {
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
