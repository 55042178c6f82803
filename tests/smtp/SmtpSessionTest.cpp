#include "ExpectSocketError.h"
#include "Loopback.h"
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SmtpDialogue.h"
#include "mime/MessageError.h"
#include "net/ConnectionError.h"
#include "net/SocketError.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpError.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace serienmail;
using smtp::AuthMethod;
using smtp::SmtpClient;
using smtp::SmtpSettings;

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";
// Base64 of the account "tester" and the password "geheim".
const std::string kUserLine = "dGVzdGVy";
const std::string kPasswordLine = "Z2VoZWlt";

// The three steps of AUTH LOGIN in order: the command, the user line, then the password line,
// whose 235 ends the login. The 334 prompts are sent verbatim.
std::vector<ScriptStep> login() {
    return {expectLine("auth LOGIN", "334 VXNlcm5hbWU6\r\n"),
            expectLine(kUserLine, "334 UGFzc3dvcmQ6\r\n"),
            expectLine(kPasswordLine, "235 2.7.0 ok\r\n")};
}

// Rset, envelope for anna@ to bert@, Data and the data block.
std::vector<ScriptStep> transaction(std::vector<ScriptStep> afterReset = {}) {
    // Rset opens every transaction, and steps passed in go between it and Mail from. This is where
    // the tests put login(), so the client is expected to authenticate inside the first sendMail,
    // not during connect.
    std::vector<ScriptStep> steps{expectLine("Rset", kOk)};
    steps.insert(steps.end(), afterReset.begin(), afterReset.end());
    steps.push_back(expectLine("Mail from:<anna@example.org>", kOk));
    steps.push_back(expectLine("RCPT to:<bert@example.org>", kOk));
    steps.push_back(expectLine("Data", "354 go ahead\r\n"));
    steps.push_back(dataBlock("250 queued\r\n"));
    return steps;
}

// A port on 127.0.0.1 where nothing listens.
int unusedPort() {
    // bindLoopback fills address with the port it bound. The socket is closed at once, so nothing
    // listens there and a connection to it is refused. ntohs turns the port into host byte order.
    sockaddr_in address;
    ::close(bindLoopback(address));
    return ntohs(address.sin_port);
}

class SmtpSessionTest : public ::testing::Test {
protected:
    // Defaults for every test; the port is left out because each test's server picks its own and
    // clientFor sets it.
    SmtpSessionTest() {
        settings.host = "127.0.0.1";
        settings.user = "tester";
        settings.password = "geheim";
        settings.timeout = std::chrono::seconds(5);
    }

    // Works on a copy, so setting the port leaves the fixture's settings alone. Changes a test
    // makes to settings before this call, such as auth, do reach the client.
    SmtpClient clientFor(const ScriptedServer& server) {
        SmtpSettings forServer = settings;
        forServer.port = server.port();
        return SmtpClient(forServer);
    }

    // The script ran as written and every mail the server got reads without defects.
    static void expectScriptDone(ScriptedServer& server) {
        EXPECT_EQ(server.finish(), "");
        expectWellFormedMails(server.dataBlocks());
    }

    // Every mail gets a fresh testContext().
    void sendMail(SmtpClient& client) { client.sendMail(message, testContext()); }

    // Tests edit this message before sending it; the copy is per test because gtest builds a new
    // fixture for each.
    mime::Message message = smallTestMessage();
    SmtpSettings settings;
};

// One three-line EHLO reply supplies the mechanisms, and the login happens during sendMail. After
// close both authenticated and isConnected are false. The recorded data block starts with the From
// header and ends with the last body line, without the end marker.
TEST_F(SmtpSessionTest, LogsInAfterAMultiLineExtendedGreeting) {
    ScriptedServer server(
        {{kGreeting,
          joined({{ehlo("250-test.example\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000\r\n")},
                  transaction(login()),
                  {quit()}})}});
    // Set before clientFor, which copies the settings.
    settings.auth = AuthMethod::Login;
    SmtpClient client = clientFor(server);
    client.connect();
    EXPECT_EQ(client.capabilities().authMechanisms, (std::vector<std::string>{"LOGIN", "PLAIN"}));
    sendMail(client);
    EXPECT_TRUE(client.authenticated());
    client.close();
    EXPECT_FALSE(client.authenticated());
    EXPECT_FALSE(client.isConnected());

    expectScriptDone(server);
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    const std::string data = server.dataBlocks()[0];
    EXPECT_EQ(data.substr(0, 6), "From: ");
    EXPECT_EQ(data.substr(data.size() - 8), "\r\nText\r\n");
}

// The second transaction has no login steps, so a second AUTH on the same connection would break
// the script. With Message-ID removed, both data blocks must match byte for byte.
TEST_F(SmtpSessionTest, TwoMailsOnOneConnectionAuthenticateOnce) {
    ScriptedServer server({{kGreeting, joined({{ehlo("250-x\r\n250 AUTH=LOGIN\r\n")},
                                               transaction(login()),
                                               transaction(),
                                               {quit()}})}});
    settings.auth = AuthMethod::Login;
    SmtpClient client = clientFor(server);
    client.connect();
    sendMail(client);
    sendMail(client);
    client.close();
    expectScriptDone(server);
    ASSERT_EQ(server.dataBlocks().size(), 2u);
    EXPECT_EQ(withoutHeader(server.dataBlocks()[0], "Message-ID"),
              withoutHeader(server.dataBlocks()[1], "Message-ID"));
}

// A context without a Message-ID gets one for the sender's domain, new for every mail; one
// the caller made is written as it is.
TEST_F(SmtpSessionTest, MessageIdComesFromTheContextOrTheClient) {
    // Three transactions: two with the plain testContext and a third whose context carries its own
    // Message-ID.
    ScriptedServer server(
        {{kGreeting,
          joined({{ehlo(kOk)}, transaction(), transaction(), transaction(), {quit()}})}});
    SmtpClient client = clientFor(server);
    client.connect();
    sendMail(client);
    sendMail(client);
    mime::WriteContext given = testContext();
    given.messageId = "<eins@example.org>";
    client.sendMail(message, given);
    client.close();
    expectScriptDone(server);

    std::vector<std::string> ids;
    for (const std::string& block : server.dataBlocks())
        ids.push_back(checkMail(block).header("Message-ID"));
    ASSERT_EQ(ids.size(), 3u);
    for (const std::string& id : ids) {
        EXPECT_EQ(id.front(), '<');
        // The last 13 characters, "@example.org>", are the sender's domain plus the closing
        // bracket.
        EXPECT_EQ(id.substr(id.size() - 13), "@example.org>");
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(ids[2], "<eins@example.org>");
}

// None of these EHLO replies offers LOGIN in a form the client takes up: a single line, whose
// first line is never searched; "X-AUTH"; PLAIN alone on an unencrypted connection; and a refused
// EHLO followed by Helo. The transaction has no login steps, so any AUTH the client sent would
// break the script.
TEST_F(SmtpSessionTest, WithoutOfferedLoginNoAuthenticationTakesPlace) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> hello;
    };
    const Case cases[] = {
        {"single-line 250", {ehlo("250 test.example\r\n")}},
        {"X-AUTH", {ehlo("250-x\r\n250-X-AUTH LOGIN\r\n250 OK\r\n")}},
        {"PLAIN only, in clear", {ehlo("250-x\r\n250 AUTH PLAIN\r\n")}},
        {"500 then Helo",
         {ehlo("500 unknown\r\n"), expectLine("Helo " + clientGreetingName(), kOk)}},
    };
    // Set once before the loop; each clientFor below copies it.
    settings.auth = AuthMethod::Login;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{kGreeting, joined({c.hello, transaction(), {quit()}})}});
        SmtpClient client = clientFor(server);
        client.connect();
        EXPECT_FALSE(client.capabilities().offersAuth("LOGIN"));
        sendMail(client);
        EXPECT_FALSE(client.authenticated());
        client.close();
        expectScriptDone(server);
    }
}

// connect must throw the refusing reply as ReplyError and leave the client disconnected; the
// scripts expect Quit after every refusal. A 421 to EHLO is raised at once, with no Helo tried. In
// the closeNow case the server hangs up instead of reading Quit, and the 421 is still what the
// client reports.
TEST_F(SmtpSessionTest, RefusedGreetingOrHeloWritesQuitAndCloses) {
    struct Case {
        const char* name;
        std::string greeting;
        std::vector<ScriptStep> steps;
        int code;
        std::string shown;
    };
    const Case cases[] = {
        {"554 greeting", "554 go away\r\n", {quit()}, 554, "554 go away"},
        {"Helo refused",
         kGreeting,
         {ehlo("500 what\r\n"), expectLine("Helo " + clientGreetingName(), "550 no\r\n"), quit()},
         550,
         "550 no"},
        {"garbage greeting",
         GarbageReply,
         {quit()},
         smtp::SmtpReply::kNoCode,
         "\xFF\xFEnonsense without a code"},
        // A server shutting down ends the session with its reason: no "Helo" after it.
        {"421 to ehlo",
         kGreeting,
         {ehlo("421 4.3.2 Wartung, bitte spaeter\r\n"), quit()},
         421,
         "421 4.3.2 Wartung, bitte spaeter"},
        {"421 to ehlo, then closed",
         kGreeting,
         {ehlo("421 4.3.2 Wartung, bitte spaeter\r\n"), closeNow()},
         421,
         "421 4.3.2 Wartung, bitte spaeter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.greeting, c.steps}});
        SmtpClient client = clientFor(server);
        try {
            client.connect();
            ADD_FAILURE() << "connect() succeeded";
        } catch (const smtp::ReplyError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.what(), c.shown);
        }
        EXPECT_FALSE(client.isConnected());
        expectScriptDone(server);
    }
}

// The password is refused after Rset and the first two login steps. The error carries 535 and its
// text, but its command must not contain the encoded password, so the secret cannot reach a
// message shown to the user.
TEST_F(SmtpSessionTest, RejectedPasswordRaisesTheReplyAndLeavesUnauthenticated) {
    ScriptedServer server(
        {{kGreeting,
          {ehlo("250-x\r\n250 AUTH LOGIN\r\n"), expectLine("Rset", kOk),
           expectLine("auth LOGIN", "334 VXNlcm5hbWU6\r\n"),
           expectLine(kUserLine, "334 UGFzc3dvcmQ6\r\n"),
           expectLine(kPasswordLine, "535 5.7.8 Authentication failed\r\n"), quit()}}});
    settings.auth = AuthMethod::Login;
    SmtpClient client = clientFor(server);
    client.connect();
    try {
        sendMail(client);
        ADD_FAILURE() << "sendMail() succeeded";
    } catch (const smtp::ReplyError& e) {
        EXPECT_EQ(e.code(), 535);
        EXPECT_STREQ(e.what(), "535 5.7.8 Authentication failed");
        EXPECT_EQ(e.command().find(kPasswordLine), std::string::npos);
    }
    EXPECT_FALSE(client.authenticated());
    client.close();
    expectScriptDone(server);
}

// A lone "." of the text goes out doubled; the only lone "." is the end of the data.
TEST_F(SmtpSessionTest, DataEndsWithTheOnlyLoneDotLine) {
    // A body line consisting only of "." tests dot-stuffing.
    message.body = {"a", ".", "b"};
    ScriptedServer server({{kGreeting, joined({{ehlo(kOk)}, transaction(), {quit()}})}});
    SmtpClient client = clientFor(server);
    sendOneMail(client, message);
    expectScriptDone(server);
    // Everything the client wrote on the one connection.
    const std::string sent = server.received()[0];
    // The expected tail: the empty line after the headers, "a", the doubled dot, "b", the
    // single-dot end marker, then Quit.
    const std::string end = "\r\n\r\na\r\n..\r\nb\r\n.\r\nQuit\r\n";
    // Guards the substr below: if sent were shorter than end, the unsigned subtraction would wrap
    // and substr would throw.
    ASSERT_GE(sent.size(), end.size());
    EXPECT_EQ(sent.substr(sent.size() - end.size()), end);
}

// RCPT lines go out in the order To, Cc, Bcc. The data carries the Cc header but no trace of the
// blind copy.
TEST_F(SmtpSessionTest, RecipientsOfToCcAndBccAreSentInThatOrder) {
    message.recipients.add("zwei@example.org");
    message.ccList.add("kopie@example.org");
    message.bccList.add("blind@example.org");
    ScriptedServer server(
        {{kGreeting,
          {ehlo(kOk), expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
           expectLine("RCPT to:<bert@example.org>", kOk),
           expectLine("RCPT to:<zwei@example.org>", kOk),
           expectLine("RCPT to:<kopie@example.org>", kOk),
           expectLine("RCPT to:<blind@example.org>", kOk), expectLine("Data", "354 go\r\n"),
           dataBlock(kOk), quit()}}});
    SmtpClient client = clientFor(server);
    client.connect();
    sendMail(client);
    client.close();
    expectScriptDone(server);
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    EXPECT_NE(server.dataBlocks()[0].find("Cc: kopie@example.org\r\n"), std::string::npos);
    EXPECT_EQ(server.dataBlocks()[0].find("blind@"), std::string::npos);
}

// Each case ends with a reply outside what the client accepts for that command: 251 to RCPT, 250
// instead of 354 to Data, 550 to Mail from (the 500 to Rset before it is tolerated), a reply
// without a code, and 452 after the data. The error names the command, "." for the end of data.
// The client stays connected and still sends Quit.
TEST_F(SmtpSessionTest, OnlyTheListedReplyCodesAreAccepted) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> steps;
        int code;
        std::string command;
    };
    const Case cases[] = {
        {"251 to a recipient",
         {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
          expectLine("RCPT to:<bert@example.org>", "251 forwarded\r\n")},
         251,
         "RCPT to:<bert@example.org>"},
        {"250 to Data",
         {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
          expectLine("RCPT to:<bert@example.org>", kOk), expectLine("Data", kOk)},
         250,
         "Data"},
        {"550 to the sender",
         {expectLine("Rset", "500 whatever\r\n"),
          expectLine("Mail from:<anna@example.org>", "550 denied\r\n")},
         550,
         "Mail from:<anna@example.org>"},
        {"garbage to the sender",
         {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", GarbageReply)},
         smtp::SmtpReply::kNoCode,
         "Mail from:<anna@example.org>"},
        {"452 after the data",
         {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
          expectLine("RCPT to:<bert@example.org>", kOk), expectLine("Data", "354 go\r\n"),
          dataBlock("452 full\r\n")},
         452,
         "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts after ehlo and ends with quit, so only the middle differs between
        // them.
        auto steps = c.steps;
        steps.insert(steps.begin(), ehlo(kOk));
        steps.push_back(quit());
        ScriptedServer server({{kGreeting, steps}});
        SmtpClient client = clientFor(server);
        client.connect();
        try {
            sendMail(client);
            ADD_FAILURE() << "sendMail() succeeded";
        } catch (const smtp::ReplyError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.command(), c.command);
        }
        EXPECT_TRUE(client.isConnected());
        client.close();
        expectScriptDone(server);
    }
}

// CR or LF in an envelope address raises EnvelopeLineBreakError, and in header text
// HeaderLineBreakError. The script is only ehlo and quit, so the refusal must come before Rset.
// The blind copy uses a bare LF, which is refused as well.
TEST_F(SmtpSessionTest, LineBreaksInCallerTextAreRefusedBeforeTheMailStarts) {
    struct Case {
        const char* name;
        std::function<void(mime::Message&)> spoil;
        bool envelope;
    };
    const std::string evil = "x@example.org>\r\nRCPT to:<evil@example.org";
    const Case cases[] = {
        {"sender", [&](mime::Message& m) { m.from.address = evil; }, true},
        {"recipient", [&](mime::Message& m) { m.recipients.add().address = evil; }, true},
        {"copy", [&](mime::Message& m) { m.ccList.add().address = evil; }, true},
        {"blind copy", [&](mime::Message& m) { m.bccList.add().address = "a@b.c\nQuit"; }, true},
        {"subject", [](mime::Message& m) { m.subject = "Hallo\r\n.\r\nRset"; }, false},
        {"extra header", [](mime::Message& m) { m.extraHeaders.add("X-A: 1\r\nBcc: x@y.z"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spoils a copy, so the fixture's message stays intact for the next case.
        mime::Message spoilt = message;
        c.spoil(spoilt);
        ScriptedServer server({{kGreeting, {ehlo(kOk), quit()}}});
        SmtpClient client = clientFor(server);
        client.connect();
        if (c.envelope) {
            EXPECT_THROW(client.sendMail(spoilt, testContext()), smtp::EnvelopeLineBreakError);
        } else {
            EXPECT_THROW(client.sendMail(spoilt, testContext()), mime::HeaderLineBreakError);
        }
        client.close();
        expectScriptDone(server);
    }
}

// An empty answer to expectLine means the server answers nothing. The cases drop the connection at
// several points, send half a code ("25") or send a line that never ends. Each must end in an
// Error, after which close must not throw and the client must be disconnected.
TEST_F(SmtpSessionTest, ServerThatMisbehavesEndsInAnErrorNeverInSuccess) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> steps;
    };
    const Case cases[] = {
        {"closes after Rset", {expectLine("Rset", ""), closeNow()}},
        {"closes after Data",
         {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
          expectLine("RCPT to:<bert@example.org>", kOk), expectLine("Data", "354 go\r\n"),
          closeNow()}},
        {"closes before the final reply",
         {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
          expectLine("RCPT to:<bert@example.org>", kOk), expectLine("Data", "354 go\r\n"),
          dataBlock(""), closeNow()}},
        {"half a reply line",
         {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", "25"), closeNow()}},
        {"endless line", {expectLine("Rset", ""), endlessLine()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto steps = c.steps;
        steps.insert(steps.begin(), ehlo(kOk));
        ScriptedServer server({{kGreeting, steps}});
        SmtpClient client = clientFor(server);
        client.connect();
        EXPECT_THROW(sendMail(client), Error);
        EXPECT_NO_THROW(client.close());
        EXPECT_FALSE(client.isConnected());
        expectScriptDone(server);
    }
}

// A server going away while an answer is due broke the dialogue off; that is no orderly close.
TEST_F(SmtpSessionTest, ConnectionDroppedMidDialogueSaysTheServerBrokeIt) {
    const std::vector<ScriptStep> upToData = {ehlo(kOk), expectLine("Rset", kOk),
                                              expectLine("Mail from:<anna@example.org>", kOk),
                                              expectLine("RCPT to:<bert@example.org>", kOk)};
    const struct {
        const char* name;
        std::string greeting;
        std::vector<ScriptStep> steps;
    } cases[] = {
        {"closed instead of greeting", "", {closeNow()}},
        {"closed inside the greeting", "220-hier\r\n", {closeNow()}},
        {"closed in the middle of a reply line", kGreeting, {ehlo("250-x\r\n25"), closeNow()}},
        {"closed instead of answering Rset",
         kGreeting,
         {ehlo(kOk), expectLine("Rset", ""), closeNow()}},
        {"closed instead of answering Data", kGreeting,
         joined({upToData, {expectLine("Data", ""), closeNow()}})},
        {"closed after the whole mail", kGreeting,
         joined({upToData, {expectLine("Data", "354 go\r\n"), dataBlock(""), closeNow()}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.greeting, c.steps}});
        SmtpClient client = clientFor(server);
        try {
            client.connect();
            sendMail(client);
            ADD_FAILURE() << "sendMail() succeeded";
        } catch (const net::ConnectionClosed& e) {
            EXPECT_STREQ(e.what(), "Der Server hat die Verbindung unerwartet getrennt.");
        }
        EXPECT_FALSE(client.isConnected());
        EXPECT_NO_THROW(client.close());
        expectScriptDone(server);
    }
}

// A 421 ends the session even where any other reply would do.
TEST_F(SmtpSessionTest, ServiceClosingToResetEndsTheMail) {
    ScriptedServer server(
        {{kGreeting, {ehlo(kOk), expectLine("Rset", "421 4.3.2 Wartung\r\n"), quit()}}});
    SmtpClient client = clientFor(server);
    client.connect();
    try {
        sendMail(client);
        ADD_FAILURE() << "sendMail() succeeded";
    } catch (const smtp::ReplyError& e) {
        EXPECT_EQ(e.code(), 421);
        EXPECT_STREQ(e.what(), "421 4.3.2 Wartung");
    }
    client.close();
    expectScriptDone(server);
}

// Once the server has closed, close must not write Quit; the recorded text of the connection is
// searched for it.
TEST_F(SmtpSessionTest, CloseAfterTheServerClosedWritesNothing) {
    ScriptedServer server({{kGreeting, {ehlo(kOk), expectLine("Rset", ""), closeNow()}}});
    SmtpClient client = clientFor(server);
    client.connect();
    EXPECT_THROW(sendMail(client), net::ConnectionClosed);
    EXPECT_NO_THROW(client.close());
    expectScriptDone(server);
    EXPECT_EQ(server.received()[0].find("Quit"), std::string::npos);
}

// close on a client that never connected must not throw.
TEST_F(SmtpSessionTest, CloseWhenNeverConnectedDoesNothing) {
    SmtpClient client(settings);
    EXPECT_NO_THROW(client.close());
    EXPECT_FALSE(client.isConnected());
}

// The script holds only one ehlo and quit, so the second connect must throw AlreadyConnected
// without writing anything and keep the first connection open.
TEST_F(SmtpSessionTest, SecondConnectWhileConnectedIsRefusedAndSendsNothing) {
    ScriptedServer server({{kGreeting, {ehlo(kOk), quit()}}});
    SmtpClient client = clientFor(server);
    client.connect();
    EXPECT_THROW(client.connect(), net::AlreadyConnected);
    EXPECT_TRUE(client.isConnected());
    client.close();
    expectScriptDone(server);
}

// One client serves one connection after the other, as a send run does it.
TEST_F(SmtpSessionTest, ConnectsAgainAfterClose) {
    const ConnectionScript script{
        kGreeting, joined({{ehlo("250-x\r\n250 AUTH LOGIN\r\n")}, transaction(login()), {quit()}})};
    ScriptedServer server({script, script});
    settings.auth = AuthMethod::Login;
    SmtpClient client = clientFor(server);
    sendOneMail(client, message);
    sendOneMail(client, message);
    expectScriptDone(server);
    EXPECT_EQ(server.dataBlocks().size(), 2u);
}

// A refused port and a name under the reserved ".invalid" top-level domain, which never resolves,
// must each raise SocketError with their number. what() must contain that number in decimal.
TEST_F(SmtpSessionTest, RefusedPortAndUnknownHostRaiseSocketErrors) {
    struct Case {
        std::string host;
        int port;
        int error;
    };
    const Case cases[] = {{"127.0.0.1", unusedPort(), net::SocketError::kConnectionRefused},
                          {"no-such-host.invalid", 25, net::SocketError::kHostNotFound}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        settings.host = c.host;
        settings.port = c.port;
        SmtpClient client(settings);
        try {
            client.connect();
            ADD_FAILURE() << "connect() succeeded";
        } catch (const net::SocketError& e) {
            EXPECT_EQ(e.number(), c.error);
            EXPECT_NE(std::string(e.what()).find(std::to_string(c.error)), std::string::npos);
        }
        EXPECT_FALSE(client.isConnected());
    }
}

// The server stays silent for 3000 ms while the client waits 300 ms, either for the greeting or
// for the reply after the data. Both must fail with kTimedOut and its fixed text and leave the
// client disconnected.
TEST_F(SmtpSessionTest, SilentServerRunsIntoTheTimeLimit) {
    struct Case {
        const char* name;
        std::string greeting;
        std::vector<ScriptStep> steps;
        bool duringSend;
    };
    const Case cases[] = {
        {"no greeting", "", {pauseFor(3000)}, false},
        {"no reply to the end of data",
         kGreeting,
         {ehlo(kOk), expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
          expectLine("RCPT to:<bert@example.org>", kOk), expectLine("Data", "354 go\r\n"),
          dataBlock(""), pauseFor(3000)},
         true},
    };
    // Set before the loop so both clients get the short limit.
    settings.timeout = std::chrono::milliseconds(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.greeting, c.steps}});
        SmtpClient client = clientFor(server);
        expectSocketError(
            [&] {
                client.connect();
                if (c.duringSend)
                    sendMail(client);
            },
            net::SocketError::kTimedOut,
            "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
        EXPECT_FALSE(client.isConnected());
        EXPECT_NO_THROW(client.close());
    }
}

// A nonempty mailAgent replaces the caller's X-Mailer value, and an empty one removes the header.
// Either way the caller's message keeps its own value afterwards.
TEST_F(SmtpSessionTest, MailAgentSetsOrRemovesTheMailerHeader) {
    message.extraHeaders.setValue("X-Mailer", "vom Aufrufer");
    struct Case {
        std::string agent;
        std::string expected;
    };
    const Case cases[] = {{"Serienmail-Test", "X-Mailer: Serienmail-Test\r\n"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        ScriptedServer server({{kGreeting, joined({{ehlo(kOk)}, transaction(), {quit()}})}});
        settings.mailAgent = c.agent;
        SmtpClient client = clientFor(server);
        client.connect();
        sendMail(client);
        client.close();
        expectScriptDone(server);
        ASSERT_EQ(server.dataBlocks().size(), 1u);
        const std::string data = server.dataBlocks()[0];
        const std::size_t at = data.find("X-Mailer");
        // Cuts out the header line through its CRLF. If "X-Mailer" starts at 100 and the next CRLF
        // is at 125, the length is 125 + 2 - 100 = 27. When the header is missing the result is
        // "".
        EXPECT_EQ(at == std::string::npos ? "" : data.substr(at, data.find("\r\n", at) + 2 - at),
                  c.expected);
    }
    EXPECT_EQ(message.extraHeaders.value("X-Mailer"), "vom Aufrufer");
}

// A default SmtpSettings has port 25 and a 60-second timeout, and the client built from it reports
// the same port.
TEST(SmtpSettingsDefaults, PortTwentyFiveAndAMinuteForEveryWait) {
    const SmtpSettings settings;
    EXPECT_EQ(settings.port, 25);
    EXPECT_EQ(settings.timeout, std::chrono::seconds(60));
    EXPECT_EQ(SmtpClient(settings).settings().port, 25);
}

} // namespace
