#include "QtAntiFreeze.h"
#include "IdTCPClient.h"
#include "Loopback.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A widget that counts how often it was painted.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A client connected to a loopback socket that the test answers on by hand, so that an
// answer can depend on the window's events having been handled.
class QtAntiFreezeTest : public testing::Test {
protected:
    void SetUp() override {
        int port = 0;
        const int listener = ListenOnLoopback(1, port);
        client.Host = "127.0.0.1";
        client.Port = port;
        client.ReadTimeout = 5000;
        client.OpenConnection();
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        ASSERT_GE(server, 0);
    }
    void TearDown() override {
        client.Close();
        ::close(server);
    }

    void answer(const std::string& line) {
        ASSERT_EQ(::write(server, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    TIdTCPClient client;
    int server = -1;
};

TEST_F(QtAntiFreezeTest, ItIsTheActiveHookForItsLife) {
    {
        QtAntiFreeze hook;
        EXPECT_EQ(TIdAntiFreezeBase::ActiveHook(), &hook);
        EXPECT_TRUE(TIdAntiFreezeBase::HookActive());
    }
    EXPECT_EQ(TIdAntiFreezeBase::ActiveHook(), nullptr);
}

// The reply comes from a timer of the window's event loop: without the hook the wait would
// run into its time limit, since nobody else could answer.
TEST_F(QtAntiFreezeTest, TimersRunWhileAReplyIsAwaited) {
    QtAntiFreeze hook;
    hook.IdleTimeOut = 20;
    QTimer::singleShot(50, [this] { answer("220 bereit\r\n"); });
    EXPECT_EQ(client.ReadLine(), "220 bereit");
}

TEST_F(QtAntiFreezeTest, TheWindowRepaintsWhileAReplyIsAwaited) {
    QtAntiFreeze hook;
    hook.IdleTimeOut = 20;
    PaintCounter widget;
    widget.resize(100, 50);
    widget.show();
    QTimer::singleShot(0, [&] {
        widget.paints = 0;
        widget.update();
    });
    QTimer::singleShot(100, [&] {
        if (widget.paints > 0)
            answer("250 gemalt\r\n");
        else
            answer("500 nicht gemalt\r\n");
    });
    EXPECT_EQ(client.ReadLine(), "250 gemalt");
}

TEST_F(QtAntiFreezeTest, AnInactiveHookLeavesTheEventsWaiting) {
    QtAntiFreeze hook;
    hook.IdleTimeOut = 20;
    hook.Active = false;
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_EQ(client.ReadLine({}, 100), "");
    EXPECT_TRUE(client.LineTimedOut());
    EXPECT_FALSE(fired);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

} // namespace
