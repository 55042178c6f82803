#include "ExpectSocketError.h"
#include "Loopback.h"
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SmtpDialogue.h"
#include "TempDir.h"
#include "net/SocketError.h"
#include "smtp/SmtpClient.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace serienmail;
using smtp::SmtpClient;
using smtp::SmtpSettings;

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";

// Far more than the socket buffers of both ends hold, so the client must wait for the server.
constexpr std::size_t kLargeAttachment = 32 * 1024 * 1024;

std::vector<ScriptStep> upToData() {
    return {ehlo(kOk), expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
            expectLine("RCPT to:<bert@example.org>", kOk), expectLine("Data", "354 go ahead\r\n")};
}

// A mail far larger than the socket buffers, sent to servers that read it late or never.
class SlowPeerTest : public ::testing::Test {
protected:
    SlowPeerTest() {
        message.from.address = "anna@example.org";
        message.recipients.add("bert@example.org");
        message.body = {"Anbei die Daten."};
        message.parts.push_back(
            mime::AttachmentPart{dir.write("gross.bin", std::string(kLargeAttachment, 'x'))});
        settings.host = "127.0.0.1";
    }

    SmtpClient clientFor(int port, std::chrono::milliseconds timeout) {
        SmtpSettings chosen = settings;
        chosen.port = port;
        chosen.timeout = timeout;
        return SmtpClient(chosen);
    }

    TempDir dir;
    mime::Message message;
    SmtpSettings settings;
};

// The client waits for room while the server does not read, and the whole mail arrives.
TEST_F(SlowPeerTest, ServerThatReadsLateGetsTheWholeMail) {
    std::vector<ScriptStep> steps = upToData();
    steps.push_back(pauseFor(500));
    steps.push_back(dataBlock("250 queued\r\n"));
    steps.push_back(quit());
    ScriptedServer server({{kGreeting, steps}});
    SmtpClient client = clientFor(server.port(), std::chrono::seconds(10));
    sendOneMail(client, message);
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    const MailSummary mail = checkMail(unstuffed(server.dataBlocks()[0]));
    EXPECT_EQ(mail.defects, std::vector<std::string>{});
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].size, kLargeAttachment);
    EXPECT_EQ(mail.attachments[0].sha256, sha256Hex(std::string(kLargeAttachment, 'x')));
}

// A server that stops reading runs the blocked send into the time limit, which closes the
// connection.
TEST_F(SlowPeerTest, ServerThatNeverReadsEndsInTheTimeLimit) {
    std::vector<ScriptStep> steps = upToData();
    steps.push_back(pauseFor(5000));
    ScriptedServer server({{kGreeting, steps}});
    SmtpClient client = clientFor(server.port(), std::chrono::milliseconds(300));
    client.connect();
    expectSocketError([&] { client.sendMail(message, testContext()); },
                      net::SocketError::kTimedOut);
    EXPECT_FALSE(client.isConnected());
    EXPECT_NO_THROW(client.close());
}

// A server dribbling its greeting or its reply, each byte or line well within the limit, is
// given up on once the limit has passed for that reply, not when all of it has come.
TEST_F(SlowPeerTest, DribbledReplyEndsInTheTimeLimit) {
    const struct {
        const char* name;
        ConnectionScript script;
    } cases[] = {
        {"greeting byte by byte", {"", dribble("220 hier\r\n", 200)}},
        {"ehlo reply line by line",
         {kGreeting,
          joined({{expectLine("ehlo " + clientGreetingName(), "250-test.example\r\n")},
                  {pauseFor(400), sendBytes("250-PIPELINING\r\n"), pauseFor(400),
                   sendBytes("250-8BITMIME\r\n"), pauseFor(400), sendBytes("250 SIZE\r\n")}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.script});
        SmtpClient client = clientFor(server.port(), std::chrono::milliseconds(1000));
        const auto started = std::chrono::steady_clock::now();
        expectSocketError([&] { client.connect(); }, net::SocketError::kTimedOut,
                          "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, std::chrono::milliseconds(950));
        EXPECT_LT(took, std::chrono::milliseconds(1400));
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(server.finish(), "");
    }
}

// Connecting to a host that does not answer ends in the time limit.
TEST_F(SlowPeerTest, ConnectThatGetsNoAnswerEndsInTheTimeLimit) {
    FullLoopbackListener listener;
    SmtpClient client = clientFor(listener.port(), std::chrono::milliseconds(400));
    expectSocketError([&] { client.connect(); }, net::SocketError::kTimedOut);
    EXPECT_FALSE(client.isConnected());
}

} // namespace
