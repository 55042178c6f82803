/*
 * Checks ScriptedServer itself with a bare socket client. The server must play each connection's
 * script in order and collect data blocks. finish() must name each kind of deviation in its text,
 * so a test that requires an empty finish() cannot pass by luck.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A bare client socket for checking the fixture itself.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The result is stored so that tests can assert connected() themselves.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(); }
    bool connected() const { return connected_; }
    void send(const std::string& bytes) {
        // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `count` bytes arrived or the peer closed.
    std::string receive(size_t count) {
        std::string got;
        char buffer[4096];
        while (got.size() < count) {
            // Asks only for what is still missing, so bytes beyond count stay in the socket.
            const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            // 0 means the peer closed and a negative value an error; either way the loop stops and
            // returns what has arrived so far.
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    void close() {
        // fd_ is reset to -1, so the destructor does not close it again after an explicit close.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(ScriptedServer, PlaysScriptAndCollectsData) {
    ScriptedServer server(
        {{"220 hi\r\n", {expectLine("HELO a", "250 ok\r\n"), dataBlock("250 queued\r\n")}},
         {"", {expectLine("NOOP", "")}}});
    {
        RawClient client(server.port());
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.receive(8), "220 hi\r\n");
        client.send("HELO a\r\n");
        EXPECT_EQ(client.receive(8), "250 ok\r\n");
        // The block drops the final "." line but keeps "..dot" exactly as sent.
        client.send("line 1\r\n..dot\r\n.\r\n");
        EXPECT_EQ(client.receive(12), "250 queued\r\n");
    }
    {
        RawClient client(server.port());
        // The client sends and then closes at the end of the scope, which ends the second
        // connection's script.
        client.send("NOOP\r\n");
    }
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    EXPECT_EQ(server.dataBlocks()[0], "line 1\r\n..dot\r\n");
    // received() is indexed by connection in order, so the second connection is index 1.
    EXPECT_EQ(server.received()[1], "NOOP\r\n");
}

// The fixture must fail a test whose client goes wrong, never pass it by luck.
TEST(ScriptedServer, ReportsEveryKindOfDeviation) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> steps;
        std::string clientSends;
        const char* expectedProblem;
    };
    const std::vector<Case> cases = {
        {"bare LF", {expectLine("QUIT", "")}, "QUIT\n", "got \"QUIT\\n\""},
        {"other line", {expectLine("QUIT", "")}, "quit\r\n", "expected \"QUIT\\r\\n\""},
        {"step unused", {expectLine("A", ""), expectLine("B", "")}, "A\r\n", "step 2"},
        {"extra data", {expectLine("A", "")}, "A\r\nB\r\n", "more than its script: \"B\\r\\n\""},
        {"data not ended", {dataBlock("250\r\n")}, "text\r\n", "data not ended"},
    };
    for (const auto& c : cases) {
        // Each case's client sends its bytes and closes; finish must mention the expected problem.
        ScriptedServer server({{"", c.steps}}, 500);
        {
            RawClient client(server.port());
            client.send(c.clientSends);
        }
        EXPECT_NE(server.finish().find(c.expectedProblem), std::string::npos) << c.name;
    }
    // Two scripts but only one client, so finish must name the connection that never came.
    ScriptedServer unused({{"", {}}, {"", {}}}, 300);
    { RawClient client(unused.port()); }
    EXPECT_NE(unused.finish().find("connection 2 never came"), std::string::npos);
}

} // namespace
