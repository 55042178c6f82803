/*
 * Runs TIdSMTP against ScriptedServer, a loopback peer that sends a greeting and then walks a list
 * of steps, each Expect pairing the line the client must send with the reply it gets. Scripts are
 * assembled from the Login, Transaction and Join helpers; every test requires finish() to return
 * an empty string after the dialogue, and dataBlocks() and received() show what was transmitted.
 * The fixture supplies a one-line message and credentials; the tests cover reply codes, login,
 * envelope order, refused line breaks, time limits and the state left after failures.
 */
#include "IdGlobal.h"
#include "IdSMTP.h"
#include "Loopback.h"
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SmtpDialogue.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";
// Base64 of the account "tester" and the password "geheim".
const std::string kUserLine = "dGVzdGVy";
const std::string kPasswordLine = "Z2VoZWlt";

// The server's two 334 prompts are answered with the account and password lines, then 235 accepts
// the login.
std::vector<ScriptStep> Login() {
    return {Expect("auth LOGIN", "334 VXNlcm5hbWU6\r\n"), Expect(kUserLine, "334 UGFzc3dvcmQ6\r\n"),
            Expect(kPasswordLine, "235 2.7.0 ok\r\n")};
}

// Rset, envelope for anna@ to bert@, Data and the data block.
std::vector<ScriptStep> Transaction(std::vector<ScriptStep> afterReset = {}) {
    // afterReset goes between Rset and Mail from, so Transaction(Login()) expects the login after
    // the client's Rset.
    std::vector<ScriptStep> steps{Expect("Rset", kOk)};
    steps.insert(steps.end(), afterReset.begin(), afterReset.end());
    steps.push_back(Expect("Mail from:<anna@example.org>", kOk));
    steps.push_back(Expect("RCPT to:<bert@example.org>", kOk));
    steps.push_back(Expect("Data", "354 go ahead\r\n"));
    // The last step takes the data block, later readable through dataBlocks(), and answers 250.
    steps.push_back(Data("250 queued\r\n"));
    return steps;
}

// Concatenates the groups in the given order into one script.
std::vector<ScriptStep> Join(std::vector<std::vector<ScriptStep>> groups) {
    std::vector<ScriptStep> all;
    for (auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// A port on 127.0.0.1 where nothing listens.
int UnusedPort() {
    // BindLoopback fills address with the bound port; closing that socket at once leaves the port
    // with no listener, so connecting there is refused.
    sockaddr_in address;
    ::close(BindLoopback(address));
    return ntohs(address.sin_port);
}

class SmtpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProcessLocaleForTesting(TLocaleInfo{"de", "DE", "UTF-8"});
        message.From.SetText("Anna <anna@example.org>");
        message.Recipients.Add("bert@example.org");
        message.Subject = "Hallo";
        message.ContentType = "text/plain";
        message.Body = {"Text"};
        smtp.Host = "127.0.0.1";
        smtp.UserId = "tester";
        smtp.Password = "geheim";
        smtp.SetTimeout(5000);
    }
    void TearDown() override { SetProcessLocaleForTesting(std::nullopt); }

    void Connect(const ScriptedServer& server) {
        // The port comes from the server, so the ScriptedServer must exist first; OpenConnection
        // reads the greeting and runs the Ehlo step, which is why capabilities can be checked
        // right after.
        smtp.Port = server.port();
        smtp.OpenConnection();
    }

    TIdMessage message;
    TIdSMTP smtp;
};

TEST_F(SmtpSessionTest, LogsInAfterAMultiLineExtendedGreeting) {
    ScriptedServer server(
        {{kGreeting, Join({{Ehlo("250-test.example\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000\r\n")},
                           Transaction(Login()),
                           {Quit()}})}});
    smtp.AuthenticationType = atLogin;
    Connect(server);
    // Only the AUTH line's names are kept; the host and SIZE lines add nothing.
    EXPECT_EQ(smtp.AuthSchemes(), (TStringList{"LOGIN", "PLAIN"}));
    smtp.SendMail(message);
    EXPECT_TRUE(smtp.Authenticated());
    smtp.Close();
    // Authentication belongs to the connection: true after the send, false after Close.
    EXPECT_FALSE(smtp.Authenticated());

    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    EXPECT_EQ(server.dataBlocks()[0].substr(0, 6), "From: ");
    // The last 8 characters, CRLF, Text, CRLF, show the single body line ends the block.
    EXPECT_EQ(server.dataBlocks()[0].substr(server.dataBlocks()[0].size() - 8), "\r\nText\r\n");
}

TEST_F(SmtpSessionTest, TwoMailsOnOneConnectionAuthenticateOnce) {
    // The second Transaction has no Login, so a second authentication would break the script; one
    // login serves both mails.
    ScriptedServer server({{kGreeting, Join({{Ehlo("250-x\r\n250 AUTH=LOGIN\r\n")},
                                             Transaction(Login()),
                                             Transaction(),
                                             {Quit()}})}});
    smtp.AuthenticationType = atLogin;
    Connect(server);
    smtp.SendMail(message);
    smtp.SendMail(message);
    smtp.Close();
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 2u);
    // Apart from Message-ID both blocks match, so sending leaves the message unchanged.
    EXPECT_EQ(WithoutHeader(server.dataBlocks()[0], "Message-ID"),
              WithoutHeader(server.dataBlocks()[1], "Message-ID"));
}

TEST_F(SmtpSessionTest, WithoutOfferedLoginNoAuthenticationTakesPlace) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> hello;
    };
    const Case cases[] = {
        {"single-line 250", {Ehlo("250 test.example\r\n")}},
        {"X-AUTH", {Ehlo("250-x\r\n250-X-AUTH LOGIN\r\n250 OK\r\n")}},
        {"500 then Helo", {Ehlo("500 unknown\r\n"), Expect("Helo " + ClientHostName(), kOk)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{kGreeting, Join({c.hello, Transaction(), {Quit()}})}});
        // A fresh client per case, so no capability list from an earlier case remains.
        TIdSMTP client;
        client.Host = "127.0.0.1";
        client.Port = server.port();
        client.AuthenticationType = atLogin;
        client.OpenConnection();
        EXPECT_FALSE(client.ServerOffersScheme(atLogin));
        client.SendMail(message);
        client.Close();
        EXPECT_EQ(server.finish(), "");
    }
}

// The using-declaration makes the protected parser public for direct tests.
class ExposedSmtp : public TIdSMTP {
public:
    using TIdSMTP::ParseAuthSchemes;
};

TEST(SmtpCapabilities, AuthenticationNamesAreReadFromTheRightLinesOnly) {
    struct Case {
        TStringList reply;
        TStringList expected;
    };
    // The first line is never read as a capability, so the single-line case gives nothing; names
    // are upper-cased and duplicates dropped, so login and Login give one LOGIN; the AUTH= form
    // counts, X-AUTH, AUTHX and a bare AUTH do not; two AUTH lines merge in first-seen order.
    const Case cases[] = {
        {{"250-host", "250-AUTH LOGIN PLAIN", "250 SIZE 1000"}, {"LOGIN", "PLAIN"}},
        {{"250-host", "250-AUTH=LOGIN"}, {"LOGIN"}},
        {{"250-host", "250 auth login Login cram-md5"}, {"LOGIN", "CRAM-MD5"}},
        {{"250-host", "250-X-AUTH LOGIN"}, {}},
        {{"250-host", "250-AUTHX LOGIN"}, {}},
        {{"250-host", "250-AUTH"}, {}},
        {{"250 AUTH LOGIN"}, {}},
        {{"250-host", "250-AUTH LOGIN", "250 AUTH=PLAIN LOGIN"}, {"LOGIN", "PLAIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.back());
        ExposedSmtp smtp;
        smtp.ParseAuthSchemes(c.reply);
        EXPECT_EQ(smtp.AuthSchemes(), c.expected);
        EXPECT_EQ(smtp.ServerOffersScheme(atLogin),
                  std::find(c.expected.begin(), c.expected.end(), "LOGIN") != c.expected.end());
        // atNone counts as not offered for every one of these replies.
        EXPECT_FALSE(smtp.ServerOffersScheme(atNone));
    }
}

TEST_F(SmtpSessionTest, RefusedGreetingOrHeloWritesQuitAndCloses) {
    struct Case {
        const char* name;
        std::string greeting;
        std::vector<ScriptStep> steps;
        int code;
    };
    // Each refusal still makes the client write Quit before closing; a reply that cannot be parsed
    // reports code 0.
    const Case cases[] = {
        {"554 greeting", "554 go away\r\n", {Quit()}, 554},
        {"Helo refused",
         kGreeting,
         {Ehlo("500 what\r\n"), Expect("Helo " + ClientHostName(), "550 no\r\n"), Quit()},
         550},
        {"garbage greeting", GarbageReply, {Quit()}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.greeting, c.steps}});
        smtp.Port = server.port();
        try {
            smtp.OpenConnection();
            ADD_FAILURE() << "OpenConnection succeeded";
        } catch (const EIdProtocolReplyError& e) {
            EXPECT_EQ(e.ReplyCode(), c.code);
        }
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(SmtpSessionTest, RejectedPasswordRaisesTheReplyAndLeavesUnauthenticated) {
    // Rset comes before the login, and the exception message is the 535 reply line without its
    // CRLF.
    ScriptedServer server(
        {{kGreeting,
          {Ehlo("250-x\r\n250 AUTH LOGIN\r\n"), Expect("Rset", kOk),
           Expect("auth LOGIN", "334 VXNlcm5hbWU6\r\n"), Expect(kUserLine, "334 UGFzc3dvcmQ6\r\n"),
           Expect(kPasswordLine, "535 5.7.8 Authentication failed\r\n"), Quit()}}});
    smtp.AuthenticationType = atLogin;
    Connect(server);
    try {
        smtp.SendMail(message);
        ADD_FAILURE() << "SendMail succeeded";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 535);
        EXPECT_STREQ(e.what(), "535 5.7.8 Authentication failed");
    }
    EXPECT_FALSE(smtp.Authenticated());
    smtp.Close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(SmtpSessionTest, RecipientsOfToCcAndBccAreSentInThatOrder) {
    message.Recipients.Add("zwei@example.org");
    message.CCList.Add("kopie@example.org");
    message.BccList.Add("blind@example.org");
    // RCPT follows To, then Cc, then Bcc; the Cc header is in the data while the Bcc address is
    // not.
    ScriptedServer server(
        {{kGreeting,
          {Ehlo(kOk), Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
           Expect("RCPT to:<bert@example.org>", kOk), Expect("RCPT to:<zwei@example.org>", kOk),
           Expect("RCPT to:<kopie@example.org>", kOk), Expect("RCPT to:<blind@example.org>", kOk),
           Expect("Data", "354 go\r\n"), Data(kOk), Quit()}}});
    Connect(server);
    smtp.SendMail(message);
    smtp.Close();
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    EXPECT_NE(server.dataBlocks()[0].find("Cc: kopie@example.org\r\n"), std::string::npos);
    EXPECT_EQ(server.dataBlocks()[0].find("blind@"), std::string::npos);
}

TEST_F(SmtpSessionTest, OnlyTheListedReplyCodesAreAccepted) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> steps;
        int code;
    };
    // Only the last code of each case is refused: 251 to RCPT and 250 to Data count as errors,
    // while the 500 answer to Rset is passed over and the send goes on to Mail from.
    const Case cases[] = {
        {"251 to a recipient",
         {Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
          Expect("RCPT to:<bert@example.org>", "251 forwarded\r\n")},
         251},
        {"250 to Data",
         {Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
          Expect("RCPT to:<bert@example.org>", kOk), Expect("Data", kOk)},
         250},
        {"550 to the sender",
         {Expect("Rset", "500 whatever\r\n"),
          Expect("Mail from:<anna@example.org>", "550 denied\r\n")},
         550},
        {"garbage to the sender",
         {Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", GarbageReply)},
         0},
        {"452 after the data",
         {Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
          Expect("RCPT to:<bert@example.org>", kOk), Expect("Data", "354 go\r\n"),
          Data("452 full\r\n")},
         452},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto steps = c.steps;
        // Each case opens with a 250 to Ehlo and ends with Quit, so the client still says Quit on
        // Close after a refused code.
        steps.insert(steps.begin(), Ehlo(kOk));
        steps.push_back(Quit());
        ScriptedServer server({{kGreeting, steps}});
        Connect(server);
        try {
            smtp.SendMail(message);
            ADD_FAILURE() << "SendMail succeeded";
        } catch (const EIdProtocolReplyError& e) {
            EXPECT_EQ(e.ReplyCode(), c.code);
        }
        smtp.Close();
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(SmtpSessionTest, LineBreaksInCallerTextAreRefusedBeforeTheMailStarts) {
    struct Case {
        const char* name;
        std::function<void(TIdMessage&)> spoil;
        bool envelope;
    };
    // Each spoilt value holds a line break that would add a command or header line to the
    // dialogue; the blind-copy case uses a bare LF.
    const std::string evil = "x@example.org>\r\nRCPT to:<evil@example.org";
    const Case cases[] = {
        {"sender", [&](TIdMessage& m) { m.From.Address = evil; }, true},
        {"recipient", [&](TIdMessage& m) { m.Recipients.Add().Address = evil; }, true},
        {"copy", [&](TIdMessage& m) { m.CCList.Add().Address = evil; }, true},
        {"blind copy", [&](TIdMessage& m) { m.BccList.Add().Address = "a@b.c\nQuit"; }, true},
        {"subject", [](TIdMessage& m) { m.Subject = "Hallo\r\n.\r\nRset"; }, false},
        {"extra header", [](TIdMessage& m) { m.ExtraHeaders.Add("X-A: 1\r\nBcc: x@y.z"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIdMessage spoilt;
        // The change goes to a copy so the fixture message stays intact for the next case.
        spoilt.Assign(message);
        c.spoil(spoilt);
        // Only Ehlo and Quit are scripted, so the check must fail before Rset is written.
        ScriptedServer server({{kGreeting, {Ehlo(kOk), Quit()}}});
        Connect(server);
        if (c.envelope) {
            EXPECT_THROW(smtp.SendMail(spoilt), EIdSMTPLineBreak);
        } else {
            EXPECT_THROW(smtp.SendMail(spoilt), EIdHeaderLineBreak);
        }
        smtp.Close();
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(SmtpSessionTest, LineBreakErrorNamesTheAddressReadably) {
    EIdSMTPLineBreak error("a@b.c\r\nQuit");
    // CR and LF each become a space, so two spaces stand where CRLF was.
    EXPECT_STREQ(error.what(),
                 "Die Adresse \"a@b.c  Quit\" enthält einen Zeilenumbruch und kann nicht "
                 "gesendet werden.");
}

TEST_F(SmtpSessionTest, ServerThatMisbehavesEndsInAnErrorNeverInSuccess) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> steps;
    };
    // The server vanishes or sends a cut or endless reply at different points; each must raise an
    // EIdException, after which Close neither throws nor leaves a connection. No Quit is scripted
    // since the peer is gone.
    const Case cases[] = {
        {"closes after Rset", {Expect("Rset", ""), CloseNow()}},
        {"closes after Data",
         {Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
          Expect("RCPT to:<bert@example.org>", kOk), Expect("Data", "354 go\r\n"), CloseNow()}},
        {"closes before the final reply",
         {Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
          Expect("RCPT to:<bert@example.org>", kOk), Expect("Data", "354 go\r\n"), Data(""),
          CloseNow()}},
        {"half a reply line",
         {Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", "25"), CloseNow()}},
        {"endless line", {Expect("Rset", ""), EndlessLine()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto steps = c.steps;
        steps.insert(steps.begin(), Ehlo(kOk));
        ScriptedServer server({{kGreeting, steps}});
        Connect(server);
        EXPECT_THROW(smtp.SendMail(message), EIdException);
        EXPECT_NO_THROW(smtp.Close());
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(SmtpSessionTest, CloseAfterTheServerClosedWritesNothing) {
    ScriptedServer server({{kGreeting, {Ehlo(kOk), Expect("Rset", ""), CloseNow()}}});
    Connect(server);
    EXPECT_THROW(smtp.SendMail(message), EIdConnClosedGracefully);
    EXPECT_NO_THROW(smtp.Close());
    EXPECT_EQ(server.finish(), "");
    // Once the peer closed, Close writes no Quit: the first connection's received text holds none.
    EXPECT_EQ(server.received()[0].find("Quit"), std::string::npos);
}

TEST_F(SmtpSessionTest, CloseWhenNeverConnectedDoesNothing) {
    // Closing with no connection does nothing and does not throw.
    EXPECT_NO_THROW(smtp.Close());
    EXPECT_FALSE(smtp.IsConnected());
}

TEST_F(SmtpSessionTest, SecondOpenWhileConnectedIsRefusedAndSendsNothing) {
    ScriptedServer server({{kGreeting, {Ehlo(kOk), Quit()}}});
    Connect(server);
    // The refused second OpenConnection writes nothing, since only Ehlo and Quit are scripted.
    EXPECT_THROW(smtp.OpenConnection(), EIdAlreadyConnected);
    smtp.Close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(SmtpSessionTest, RefusedPortAndUnknownHostRaiseSocketErrors) {
    struct Case {
        std::string host;
        int port;
        int error;
    };
    // The .invalid name never resolves by DNS rule; each error number must also appear in the
    // message text.
    const Case cases[] = {{"127.0.0.1", UnusedPort(), 10061}, {"no-such-host.invalid", 25, 11001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        smtp.Host = c.host;
        smtp.Port = c.port;
        try {
            smtp.OpenConnection();
            ADD_FAILURE() << "OpenConnection succeeded";
        } catch (const EIdSocketError& e) {
            EXPECT_EQ(e.ErrorNumber(), c.error);
            EXPECT_NE(std::string(e.what()).find(std::to_string(c.error)), std::string::npos);
        }
        EXPECT_FALSE(smtp.IsConnected());
    }
}

TEST_F(SmtpSessionTest, SilentServerRunsIntoTheTimeLimit) {
    struct Case {
        const char* name;
        std::string greeting;
        std::vector<ScriptStep> steps;
        bool duringSend;
    };
    // The server pauses 3000 ms against the client's 300 ms limit, first before any greeting, then
    // after the data; both end in the same socket error and a closed client.
    const Case cases[] = {
        {"no greeting", "", {Pause(3000)}, false},
        {"no reply to the end of data",
         kGreeting,
         {Ehlo(kOk), Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
          Expect("RCPT to:<bert@example.org>", kOk), Expect("Data", "354 go\r\n"), Data(""),
          Pause(3000)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.greeting, c.steps}});
        // Set before connecting so the wait for the greeting is limited too.
        smtp.SetTimeout(300);
        smtp.Port = server.port();
        try {
            smtp.OpenConnection();
            if (c.duringSend)
                smtp.SendMail(message);
            ADD_FAILURE() << "no time limit";
        } catch (const EIdSocketError& e) {
            EXPECT_EQ(e.ErrorNumber(), 10060);
            EXPECT_NE(std::string(e.what()).find("Zeitüberschreitung"), std::string::npos);
        }
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_NO_THROW(smtp.Close());
    }
}

TEST_F(SmtpSessionTest, MailAgentSetsOrRemovesTheMailerHeader) {
    message.ExtraHeaders.SetValue("X-Mailer", "vom Aufrufer");
    struct Case {
        std::string agent;
        std::string expected;
    };
    // MailAgent replaces the caller's X-Mailer header; an empty agent removes it.
    const Case cases[] = {{"Serienmail-Test", "X-Mailer: Serienmail-Test\r\n"}, {"", ""}};
    for (const Case& c : cases) {
        ScriptedServer server({{kGreeting, Join({{Ehlo(kOk)}, Transaction(), {Quit()}})}});
        smtp.MailAgent = c.agent;
        Connect(server);
        smtp.SendMail(message);
        smtp.Close();
        ASSERT_EQ(server.finish(), "");
        const std::string data = server.dataBlocks()[0];
        const std::size_t at = data.find("X-Mailer");
        // Cuts the header line through its CRLF, giving "X-Mailer: Serienmail-Test\r\n" in the
        // first case, or empty when absent.
        EXPECT_EQ(at == std::string::npos ? "" : data.substr(at, data.find("\r\n", at) + 2 - at),
                  c.expected);
    }
}

TEST_F(SmtpSessionTest, AssignCopiesSettingsOnly) {
    smtp.Host = "mail.example.org";
    smtp.Port = 587;
    smtp.AuthenticationType = atLogin;
    smtp.MailAgent = "agent";
    TIdSMTP copy;
    // Assign copies host, port, credentials, auth type, agent and time limit; the last two checks
    // pin a new client's defaults, port 25 and 60000 ms.
    copy.Assign(smtp);
    EXPECT_EQ(copy.Host, "mail.example.org");
    EXPECT_EQ(copy.Port, 587);
    EXPECT_EQ(copy.UserId, "tester");
    EXPECT_EQ(copy.Password, "geheim");
    EXPECT_EQ(copy.AuthenticationType, atLogin);
    EXPECT_EQ(copy.MailAgent, "agent");
    EXPECT_EQ(copy.Timeout(), 5000);
    EXPECT_EQ(TIdSMTP().Port, 25);
    EXPECT_EQ(TIdSMTP().Timeout(), 60000);
}

} // namespace
