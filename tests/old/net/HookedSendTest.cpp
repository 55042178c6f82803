#include "ExpectSocketError.h"
#include "IdAntiFreezeBase.h"
#include "IdTCPClient.h"
#include "Loopback.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Counts the calls to service the window system and may act on one.
class ServiceCounter : public TIdAntiFreezeBase {
public:
    std::atomic<int> calls{0};
    std::function<void(int)> onCall;
    void ProcessEvents() override {
        const int n = ++calls;
        if (onCall)
            onCall(n);
    }
};

// Services the window every this many milliseconds while a socket call waits.
constexpr int kServiceMs = 20;

// A client for 127.0.0.1 while the window hook is active.
class HookedSend : public ::testing::Test {
protected:
    HookedSend() {
        hook.IdleTimeOut = kServiceMs;
        client.Host = "127.0.0.1";
    }

    ServiceCounter hook;
    TIdTCPClient client;
};

// A loopback peer with a small receive buffer that reads nothing until it is let go, then
// reads everything up to the client's close. Every wait has a time limit.
class SlowReader {
public:
    SlowReader() {
        sockaddr_in address;
        listener_ = BindLoopback(address);
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
        ::listen(listener_, 1);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~SlowReader() {
        letGo();
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    void letGo() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            go_ = true;
        }
        wake_.notify_all();
    }
    // The bytes read once the client has closed (or the limit ran out).
    size_t finish() {
        letGo();
        thread_.join();
        return received_;
    }

private:
    static constexpr int kReceiveBuffer = 4096;

    void run() {
        timeval limit{10, 0};
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::seconds(10), [this] { return go_; });
        }
        char buffer[65536];
        for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
            received_ += static_cast<size_t>(n);
        ::close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool go_ = false;
    size_t received_ = 0;
    std::thread thread_;
};

// Far more than the socket buffers of both ends hold, so the sender must wait for the peer.
constexpr size_t kLargeSend = 32 * 1024 * 1024;

// The peer starts reading only once the window has been serviced three times: a send that
// blocked without servicing would run into the connection's time limit instead.
TEST_F(HookedSend, ASendToASlowPeerServicesTheWindowWhileItWaits) {
    SlowReader peer;
    hook.onCall = [&](int n) {
        if (n == 3)
            peer.letGo();
    };
    client.Port = peer.port();
    client.ReadTimeout = 5000;
    client.OpenConnection();
    client.WriteBytes(std::string(kLargeSend, 'x'));
    client.Close();
    EXPECT_EQ(peer.finish(), kLargeSend);
    EXPECT_GE(hook.calls, 3);
}

// A peer that never reads runs the sliced send into the connection's time limit.
TEST_F(HookedSend, APeerThatNeverReadsEndsInTheTimeLimit) {
    SlowReader peer;
    client.Port = peer.port();
    client.ReadTimeout = 300;
    client.OpenConnection();
    ExpectSocketError([&] { client.WriteBytes(std::string(kLargeSend, 'z')); }, Id_WSAETIMEDOUT);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_GE(hook.calls, 300 / kServiceMs - 1);
}

} // namespace

// Connecting to a host that does not answer services the window between slices and still ends
// in the connection's time limit.
TEST_F(HookedSend, AConnectThatGetsNoAnswerServicesTheWindowUntilTheTimeLimit) {
    FullLoopbackListener listener;
    client.Port = listener.port();
    client.ConnectTimeout = 400;
    ExpectSocketError([&] { client.OpenConnection(); }, Id_WSAETIMEDOUT);
    EXPECT_GE(hook.calls, 5);
    EXPECT_FALSE(client.IsConnected());
}
