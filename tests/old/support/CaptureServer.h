#pragma once

#include <string>
#include <thread>

// Accepts one connection on 127.0.0.1 and a port the kernel picks, and keeps every byte the
// client sends until it closes. Answers nothing. Every wait gives up after waitLimitMs.
class CaptureServer {
public:
    explicit CaptureServer(int waitLimitMs = 10000);
    ~CaptureServer();
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    int port() const { return port_; }
    // Waits until the client has closed (or the limit ran out) and returns what it sent.
    std::string finish();

private:
    void run();

    int waitLimitMs_;
    int listener_ = -1;
    int port_ = 0;
    std::string received_;
    std::thread thread_;
};
