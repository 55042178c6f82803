#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A test server run as a child process: it prints one line when it is ready (its port or
// ports) and ends when its standard input closes. Its standard error goes to a log file.
// The process is stopped with the object: stdin closed, waited for, killed if it lingers.
class ServerProcess {
public:
    static constexpr int kStartLimitMs = 15000;
    static constexpr int kStopLimitMs = 5000;

    // Starts argv[0] with the arguments and waits at most kStartLimitMs for the first line.
    ServerProcess(const std::vector<std::string>& argv, const std::string& errorLog);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The first line the server printed, without its line end; empty when it printed none.
    const std::string& readyLine() const { return readyLine_; }
    void stop();

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string readyLine_;
};
