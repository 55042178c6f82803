/*
 * Starts a program with its standard input and output on pipes and its error output in a log file,
 * then blocks until the program prints its first line or a time limit runs out, and keeps that
 * line as readyLine_. stop closes the program's input, gives it kStopLimitMs to exit, and kills
 * and reaps it after that. It clears pid_ and stdinFd_, so the destructor's call after an explicit
 * stop does nothing.
 */
#include "ServerProcess.h"

#include "Loopback.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Reads in chunks until an LF arrives, the deadline passes, poll fails or the pipe ends, and
// returns the text before the first CR or LF, so "4711\r\nrest" gives "4711" and no output gives
// "".
std::string readFirstLine(int fd, int limitMs) {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (line.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        const int left = msLeft(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line.substr(0, line.find_first_of("\r\n"));
}

bool waitForExit(pid_t pid, int limitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < deadline) {
        // The child is checked without blocking every 20 ms, and false means it still ran at the
        // deadline.
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::string& errorLog) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> args = argv;
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0)
            ::dup2(err, 2);
        std::vector<char*> pointers;
        for (auto& a : args)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];
    readyLine_ = readFirstLine(out[0], kStartLimitMs);
    ::close(out[0]);
}

ServerProcess::~ServerProcess() {
    stop();
}

void ServerProcess::stop() {
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ > 0) {
        if (!waitForExit(pid_, kStopLimitMs)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
}
