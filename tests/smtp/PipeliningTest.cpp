#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SmtpDialogue.h"
#include "net/ConnectionError.h"
#include "net/SocketError.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpError.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace serienmail;
using smtp::MailOutcome;
using smtp::SmtpClient;

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";
const std::string kGo = "354 go ahead\r\n";
const std::string kPipeliningOffer = "250-test.example\r\n250-PIPELINING\r\n250 SIZE 1000\r\n";
const std::string kSender = "Mail from:<anna@example.org>";

std::string recipientOf(int mail) {
    return "bert" + std::to_string(mail) + "@example.org";
}

std::string rcptLine(int mail) {
    return "RCPT to:<" + recipientOf(mail) + ">";
}

// The envelope of a mail as one group: the server answers only once the whole group (and the
// data end before it) has come, so a client waiting for a reply inside a group never gets one.
std::vector<ScriptStep> envelopeGroup(int mail, const std::string& replies,
                                      bool withReset = false) {
    std::vector<ScriptStep> steps;
    if (withReset)
        steps.push_back(expectLine("Rset", ""));
    steps.push_back(expectLine(kSender, ""));
    steps.push_back(expectLine(rcptLine(mail), ""));
    steps.push_back(expectLine("Data", replies));
    return steps;
}

// A new connection up to its first mail's envelope, which carries the connection's "Rset".
std::vector<ScriptStep> opening(int mail, const std::string& replies) {
    std::vector<ScriptStep> steps{ehlo(kPipeliningOffer)};
    for (ScriptStep& step : envelopeGroup(mail, kOk + replies, true))
        steps.push_back(std::move(step));
    return steps;
}

// What the client reports, in the order it reports it.
struct Reports {
    std::vector<MailOutcome> outcomes;
    smtp::MailCompletion collect() {
        return [this](const MailOutcome& outcome) { outcomes.push_back(outcome); };
    }
};

// The server's refusal or the error the connection raised, as the user would read it.
std::string errorText(const MailOutcome& outcome) {
    if (!outcome.error)
        return {};
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

int refusalCode(const MailOutcome& outcome) {
    try {
        std::rethrow_exception(outcome.error);
    } catch (const smtp::ReplyError& e) {
        return e.code();
    } catch (...) {
        return -1;
    }
}

class PipeliningTest : public ::testing::Test {
protected:
    PipeliningTest() {
        settings.host = "127.0.0.1";
        settings.timeout = std::chrono::seconds(5);
        settings.allowPipelining = true;
    }

    SmtpClient clientFor(const ScriptedServer& server) {
        smtp::SmtpSettings forServer = settings;
        forServer.port = server.port();
        return SmtpClient(forServer);
    }

    static mime::Message mailTo(int mail) {
        mime::Message message = smallTestMessage();
        message.recipients.clear();
        message.recipients.add(recipientOf(mail));
        message.subject = "Mail " + std::to_string(mail);
        return message;
    }

    void send(SmtpClient& client, int mail) {
        client.sendMail(mailTo(mail), testContext(), reports.collect());
    }

    static void expectScriptDone(ScriptedServer& server) {
        EXPECT_EQ(server.finish(), "");
        expectWellFormedMails(server.dataBlocks());
    }

    smtp::SmtpSettings settings;
    Reports reports;
};

// Mail n's "." leaves with mail n+1's envelope, and its report comes when that group's
// replies are read; the last one's when the connection closes. The first group carries the
// connection's "Rset".
TEST_F(PipeliningTest, EnvelopesTravelInGroupsWithTheEndOfTheMailBefore) {
    ScriptedServer server({{kGreeting, joined({
                                           opening(1, kOk + kOk + kGo),
                                           {dataBlock("")},
                                           envelopeGroup(2, "250 queued 1\r\n" + kOk + kOk + kGo),
                                           {dataBlock("")},
                                           envelopeGroup(3, "250 queued 2\r\n" + kOk + kOk + kGo),
                                           {dataBlock("250 queued 3\r\n"), quit()},
                                       })}});
    SmtpClient client = clientFor(server);
    client.connect();
    EXPECT_TRUE(client.capabilities().pipelining);
    for (int mail = 1; mail <= 3; ++mail) {
        send(client, mail);
        EXPECT_TRUE(client.hasPendingMail());
        EXPECT_EQ(reports.outcomes.size(), static_cast<std::size_t>(mail - 1));
    }
    client.close();
    expectScriptDone(server);

    ASSERT_EQ(reports.outcomes.size(), 3u);
    for (int mail = 1; mail <= 3; ++mail) {
        const MailOutcome& outcome = reports.outcomes[mail - 1];
        EXPECT_TRUE(outcome.accepted) << mail;
        EXPECT_FALSE(outcome.sessionEnded) << mail;
        EXPECT_FALSE(outcome.error) << mail;
        EXPECT_EQ(outcome.reply.lastLine(), "250 queued " + std::to_string(mail));
    }
    ASSERT_EQ(server.dataBlocks().size(), 3u);
    for (int mail = 1; mail <= 3; ++mail)
        EXPECT_EQ(checkMail(unstuffed(server.dataBlocks()[mail - 1])).header("Subject"),
                  "Mail " + std::to_string(mail));
}

// A refused recipient fails the mail; when "Data" was refused too (no recipient left) the
// connection stays and the next envelope begins with "Rset". Nothing of the refused mail's
// data is sent.
TEST_F(PipeliningTest, NoValidRecipientFailsTheMailAndTheNextGroupResets) {
    ScriptedServer server(
        {{kGreeting,
          joined({
              opening(1, kOk + kOk + kGo),
              {dataBlock("")},
              envelopeGroup(2, "250 queued 1\r\n" + kOk +
                                   "550 5.1.1 unknown user\r\n554 5.5.1 no valid recipients\r\n"),
              envelopeGroup(3, kOk + kOk + kOk + kGo, true),
              {dataBlock("250 queued 3\r\n"), quit()},
          })}});
    SmtpClient client = clientFor(server);
    client.connect();
    for (int mail = 1; mail <= 3; ++mail)
        send(client, mail);
    client.close();
    expectScriptDone(server);

    ASSERT_EQ(reports.outcomes.size(), 3u);
    EXPECT_TRUE(reports.outcomes[0].accepted);
    const MailOutcome& refused = reports.outcomes[1];
    EXPECT_FALSE(refused.accepted);
    EXPECT_FALSE(refused.sessionEnded);
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refusalCode(refused), 550);
    EXPECT_EQ(errorText(refused), "550 5.1.1 unknown user");
    EXPECT_EQ(refused.reply.code, 550);
    EXPECT_TRUE(reports.outcomes[2].accepted);
    EXPECT_EQ(server.dataBlocks().size(), 2u);
}

// One recipient refused, another accepted, and "Data" answered 354: the server waits for a
// message the refused mail must not deliver. The client hangs up instead of sending it, and
// the mail after it goes on a new connection.
TEST_F(PipeliningTest, RefusedRecipientWithDataStillAcceptedClosesTheConnection) {
    mime::Message twoRecipients = mailTo(1);
    twoRecipients.recipients.add("nobody@example.org");
    const ConnectionScript first{
        kGreeting,
        {ehlo(kPipeliningOffer), expectLine("Rset", ""), expectLine(kSender, ""),
         expectLine(rcptLine(1), ""), expectLine("RCPT to:<nobody@example.org>", ""),
         expectLine("Data", kOk + kOk + kOk + "550 5.1.1 unknown\r\n" + kGo)}};
    const ConnectionScript second{
        kGreeting, joined({opening(2, kOk + kOk + kGo), {dataBlock("250 queued 2\r\n"), quit()}})};
    ScriptedServer server({first, second});
    SmtpClient client = clientFor(server);
    client.connect();
    client.sendMail(twoRecipients, testContext(), reports.collect());
    ASSERT_EQ(reports.outcomes.size(), 1u);
    const MailOutcome& refused = reports.outcomes[0];
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.sessionEnded);
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(errorText(refused), "550 5.1.1 unknown");
    EXPECT_FALSE(client.isConnected());

    client.connect();
    send(client, 2);
    client.close();
    expectScriptDone(server);
    ASSERT_EQ(reports.outcomes.size(), 2u);
    EXPECT_TRUE(reports.outcomes[1].accepted);
    EXPECT_EQ(server.dataBlocks().size(), 1u);
}

// A 421 ends the session: the mail whose "." was answered before it stays sent, the one it
// answered failed and may go again on the next connection.
TEST_F(PipeliningTest, ServiceClosingInTheMiddleEndsTheSession) {
    const ConnectionScript first{
        kGreeting, joined({opening(1, kOk + kOk + kGo),
                           {dataBlock("")},
                           envelopeGroup(2, "250 queued 1\r\n421 4.3.2 Wartung, bitte spaeter\r\n"),
                           {quit()}})};
    const ConnectionScript second{kGreeting,
                                  joined({opening(2, kOk + kOk + kGo),
                                          {dataBlock("")},
                                          envelopeGroup(3, "250 queued 2\r\n" + kOk + kOk + kGo),
                                          {dataBlock("250 queued 3\r\n"), quit()}})};
    ScriptedServer server({first, second});
    SmtpClient client = clientFor(server);
    client.connect();
    send(client, 1);
    send(client, 2);
    ASSERT_EQ(reports.outcomes.size(), 2u);
    EXPECT_TRUE(reports.outcomes[0].accepted);
    const MailOutcome& closing = reports.outcomes[1];
    EXPECT_FALSE(closing.accepted);
    EXPECT_TRUE(closing.sessionEnded);
    EXPECT_FALSE(closing.refused());
    EXPECT_EQ(closing.reply.code, 421);
    EXPECT_EQ(errorText(closing), "421 4.3.2 Wartung, bitte spaeter");
    EXPECT_FALSE(client.isConnected());

    client.connect();
    send(client, 2);
    send(client, 3);
    client.close();
    expectScriptDone(server);
    ASSERT_EQ(reports.outcomes.size(), 4u);
    EXPECT_TRUE(reports.outcomes[2].accepted);
    EXPECT_TRUE(reports.outcomes[3].accepted);
}

// The connection dies after the server read a mail's ".": with its 250 the mail is sent and
// the mail after it is not; without the 250 neither is, and both are reported as lost.
TEST_F(PipeliningTest, DropAfterTheDataEndWithAndWithoutItsReply) {
    const struct {
        const char* name;
        std::string replyToDot;
        bool firstAccepted;
    } cases[] = {{"with its 250", "250 queued 1\r\n", true}, {"without it", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.outcomes.clear();
        std::vector<ScriptStep> steps = joined({opening(1, kOk + kOk + kGo),
                                                {dataBlock("")},
                                                envelopeGroup(2, c.replyToDot),
                                                {closeNow()}});
        ScriptedServer server({{kGreeting, steps}});
        SmtpClient client = clientFor(server);
        client.connect();
        send(client, 1);
        send(client, 2);
        ASSERT_EQ(reports.outcomes.size(), 2u);
        EXPECT_EQ(reports.outcomes[0].accepted, c.firstAccepted);
        EXPECT_EQ(reports.outcomes[0].sessionEnded, !c.firstAccepted);
        const MailOutcome& lost = reports.outcomes[1];
        EXPECT_FALSE(lost.accepted);
        EXPECT_TRUE(lost.sessionEnded);
        EXPECT_FALSE(lost.refused());
        EXPECT_EQ(errorText(lost), "Der Server hat die Verbindung unerwartet getrennt.");
        EXPECT_FALSE(client.isConnected());
        EXPECT_NO_THROW(client.close());
        EXPECT_EQ(server.finish(), "");
    }
}

// The last mail's "." is answered while closing: its report comes from close(), also when
// the answer never comes.
TEST_F(PipeliningTest, CloseReportsTheLastMail) {
    const struct {
        const char* name;
        std::vector<ScriptStep> end;
        bool accepted;
        std::string error;
    } cases[] = {
        {"answered, then dropped", {dataBlock("250 queued\r\n"), closeNow()}, true, ""},
        {"refused", {dataBlock("552 5.3.4 too big\r\n"), quit()}, false, "552 5.3.4 too big"},
        {"dropped unanswered",
         {dataBlock(""), closeNow()},
         false,
         "Der Server hat die Verbindung unerwartet getrennt."},
        {"silent",
         {dataBlock(""), pauseFor(1500)},
         false,
         "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung."},
    };
    settings.timeout = std::chrono::milliseconds(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.outcomes.clear();
        ScriptedServer server({{kGreeting, joined({opening(1, kOk + kOk + kGo), c.end})}});
        SmtpClient client = clientFor(server);
        client.connect();
        send(client, 1);
        EXPECT_TRUE(reports.outcomes.empty());
        EXPECT_NO_THROW(client.close());
        ASSERT_EQ(reports.outcomes.size(), 1u);
        EXPECT_EQ(reports.outcomes[0].accepted, c.accepted);
        EXPECT_EQ(errorText(reports.outcomes[0]), c.error);
        EXPECT_EQ(server.finish(), "");
    }
}

// The first mail of a connection resets and logs in step by step; a refused login fails that
// mail alone, and the next one tries again before its envelope.
TEST_F(PipeliningTest, FirstMailResetsAndLogsInStepByStep) {
    const auto login = [](const std::string& answer) {
        // Base64 of the account "tester" and the password "geheim".
        return std::vector<ScriptStep>{
            expectLine("Rset", kOk), expectLine("auth LOGIN", "334 VXNlcm5hbWU6\r\n"),
            expectLine("dGVzdGVy", "334 UGFzc3dvcmQ6\r\n"), expectLine("Z2VoZWlt", answer)};
    };
    ScriptedServer server(
        {{kGreeting, joined({{ehlo("250-test.example\r\n250-PIPELINING\r\n250 AUTH LOGIN\r\n")},
                             login("535 5.7.8 Authentication failed\r\n"),
                             login("235 2.7.0 ok\r\n"),
                             envelopeGroup(2, kOk + kOk + kGo),
                             {dataBlock("")},
                             envelopeGroup(3, "250 queued 2\r\n" + kOk + kOk + kGo),
                             {dataBlock("250 queued 3\r\n"), quit()}})}});
    settings.user = "tester";
    settings.password = "geheim";
    settings.auth = smtp::AuthMethod::Login;
    SmtpClient client = clientFor(server);
    client.connect();
    for (int mail = 1; mail <= 3; ++mail)
        send(client, mail);
    client.close();
    expectScriptDone(server);
    ASSERT_EQ(reports.outcomes.size(), 3u);
    EXPECT_FALSE(reports.outcomes[0].accepted);
    EXPECT_FALSE(reports.outcomes[0].sessionEnded);
    EXPECT_EQ(reports.outcomes[0].reply.code, 535);
    EXPECT_TRUE(reports.outcomes[1].accepted);
    EXPECT_TRUE(reports.outcomes[2].accepted);
}

// The replies of a group come one by one; each has the whole time limit, however long the
// group takes together.
TEST_F(PipeliningTest, EachReplyOfAGroupHasItsOwnTimeLimit) {
    settings.timeout = std::chrono::milliseconds(700);
    ScriptedServer server(
        {{kGreeting,
          {ehlo(kPipeliningOffer), expectLine("Rset", ""), expectLine(kSender, ""),
           expectLine(rcptLine(1), ""), expectLine("Data", kOk + kOk, 400), pauseFor(400),
           sendBytes(kOk), pauseFor(400), sendBytes(kGo), dataBlock("250 queued\r\n", 400),
           quit()}}});
    SmtpClient client = clientFor(server);
    client.connect();
    send(client, 1);
    client.close();
    expectScriptDone(server);
    ASSERT_EQ(reports.outcomes.size(), 1u);
    EXPECT_TRUE(reports.outcomes[0].accepted) << errorText(reports.outcomes[0]);
}

// A mail refused for its own addresses is reported in its turn, after the mail waiting
// before it, and nothing of it is sent.
TEST_F(PipeliningTest, InvalidAddressIsReportedInOrderWithoutSendingAnything) {
    ScriptedServer server({{kGreeting, joined({opening(1, kOk + kOk + kGo),
                                               {dataBlock("250 queued 1\r\n")},
                                               envelopeGroup(3, kOk + kOk + kGo),
                                               {dataBlock("250 queued 3\r\n"), quit()}})}});
    SmtpClient client = clientFor(server);
    client.connect();
    send(client, 1);
    mime::Message invalid = mailTo(2);
    invalid.recipients.add("a@b, c@d");
    client.sendMail(invalid, testContext(), reports.collect());
    ASSERT_EQ(reports.outcomes.size(), 2u);
    EXPECT_TRUE(reports.outcomes[0].accepted);
    EXPECT_FALSE(reports.outcomes[1].sessionEnded);
    EXPECT_FALSE(reports.outcomes[1].refused());
    EXPECT_EQ(errorText(reports.outcomes[1]),
              "Die Adresse „a@b, c@d“ ist keine gültige Mailadresse: unerlaubtes Zeichen.");
    send(client, 3);
    client.close();
    expectScriptDone(server);
    ASSERT_EQ(reports.outcomes.size(), 3u);
    EXPECT_TRUE(reports.outcomes[2].accepted);
}

// Without PIPELINING on offer, or without the setting, every mail is today's transaction on
// the same connection, each command waiting for its reply, and its report comes before
// sendMail returns.
TEST_F(PipeliningTest, WithoutPipeliningMailsGoLockStepOnOneConnection) {
    const struct {
        const char* name;
        std::string offer;
        bool allow;
    } cases[] = {{"not offered", "250-test.example\r\n250 SIZE 1000\r\n", true},
                 {"not allowed", kPipeliningOffer, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.outcomes.clear();
        std::vector<ScriptStep> steps{ehlo(c.offer)};
        for (int mail = 1; mail <= 3; ++mail) {
            steps.push_back(expectLine("Rset", kOk));
            steps.push_back(expectLine(kSender, kOk));
            steps.push_back(expectLine(rcptLine(mail), mail == 2 ? "550 5.1.1 unknown\r\n" : kOk));
            if (mail != 2) {
                steps.push_back(expectLine("Data", kGo));
                steps.push_back(dataBlock("250 queued " + std::to_string(mail) + "\r\n"));
            }
        }
        steps.push_back(quit());
        ScriptedServer server({{kGreeting, steps}});
        settings.allowPipelining = c.allow;
        SmtpClient client = clientFor(server);
        client.connect();
        for (int mail = 1; mail <= 3; ++mail) {
            send(client, mail);
            EXPECT_FALSE(client.hasPendingMail());
            EXPECT_EQ(reports.outcomes.size(), static_cast<std::size_t>(mail));
        }
        client.close();
        expectScriptDone(server);
        ASSERT_EQ(reports.outcomes.size(), 3u);
        EXPECT_TRUE(reports.outcomes[0].accepted);
        EXPECT_FALSE(reports.outcomes[1].accepted);
        EXPECT_FALSE(reports.outcomes[1].sessionEnded);
        EXPECT_EQ(reports.outcomes[1].reply.code, 550);
        EXPECT_TRUE(reports.outcomes[2].accepted);
        EXPECT_EQ(reports.outcomes[2].reply.lastLine(), "250 queued 3");
    }
}

// Lock-step reports what a lost connection and a missing connection did, never raising.
TEST_F(PipeliningTest, LockStepReportsLostAndMissingConnections) {
    ScriptedServer server(
        {{kGreeting, {ehlo(kOk), expectLine("Rset", kOk), expectLine(kSender, ""), closeNow()}}});
    SmtpClient client = clientFor(server);
    client.connect();
    send(client, 1);
    send(client, 2);
    ASSERT_EQ(reports.outcomes.size(), 2u);
    for (const MailOutcome& outcome : reports.outcomes) {
        EXPECT_FALSE(outcome.accepted);
        EXPECT_TRUE(outcome.sessionEnded);
        EXPECT_TRUE(outcome.error);
    }
    EXPECT_EQ(errorText(reports.outcomes[0]), "Der Server hat die Verbindung unerwartet getrennt.");
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(server.finish(), "");
}

TEST(SmtpCapabilitiesPipelining, OfferedOnlyByItsOwnKeywordLine) {
    const struct {
        std::vector<std::string> lines;
        bool offered;
    } cases[] = {
        {{"250-x", "250-PIPELINING", "250 HELP"}, true},
        {{"250-x", "250 pipelining"}, true},
        {{"250-PIPELINING"}, false},
        {{"250-x", "250-X-PIPELINING"}, false},
        {{"250-x", "250-PIPELINING-LATER"}, false},
        {{"250-x", "250 SIZE 100"}, false},
    };
    for (const auto& c : cases) {
        smtp::SmtpReply reply;
        reply.code = 250;
        reply.lines = c.lines;
        EXPECT_EQ(smtp::SmtpCapabilities::fromEhloReply(reply).pipelining, c.offered)
            << c.lines.back();
    }
}

} // namespace
