#include "MailCheck.h"
#include "MergeRunFixture.h"
#include "ScriptedServer.h"
#include "smtp/HelloName.h"

#include <QFile>

#include <string>
#include <vector>

// Several mails per connection, against a scripted server that offers PIPELINING and checks
// every line: the groups of each mail, a connection the server ends in the middle of a run, and
// no mail lost or sent twice across the new connection.
namespace mergetest {
namespace {

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";
const std::string kGo = "354 go ahead\r\n";
const std::string kOffer = "250-test.example\r\n250 PIPELINING\r\n";
const std::string kClosing = "421 4.3.2 Zu viele Mails auf einer Verbindung\r\n";

const std::string kFiveRecipients = "Eins;Anna;a1@example.com;w\r\n"
                                    "Zwei;Bernd;b2@example.com;m\r\n"
                                    "Drei;Clara;c3@example.com;w\r\n"
                                    "Vier;Dora;d4@example.com;w\r\n"
                                    "Fuenf;Emil;e5@example.com;m\r\n";

std::string address(int row) {
    static const char* const addresses[] = {"a1@example.com", "b2@example.com", "c3@example.com",
                                            "d4@example.com", "e5@example.com"};
    return addresses[row];
}

// A new connection: extended greeting with PIPELINING, then the "Rset" that starts its first
// envelope group (the first envelope's `before` answers it).
std::vector<ScriptStep> opening() {
    return {expectLine("ehlo " + serienmail::smtp::helloName(serienmail::smtp::systemHostName(),
                                                             "127.0.0.1"),
                       kOffer),
            expectLine("Rset", "")};
}

// A mail's envelope as one group, answered when the group is complete; `before` answers what
// travels in the same write ahead of it: the end of the mail before, or the connection's "Rset".
std::vector<ScriptStep> envelope(int row, const std::string& before, const std::string& replies) {
    return {expectLine("Mail from:<" + std::string(kSender) + ">", before),
            expectLine("RCPT to:<" + address(row) + ">", ""), expectLine("Data", replies)};
}

std::vector<ScriptStep> steps(std::vector<std::vector<ScriptStep>> groups) {
    std::vector<ScriptStep> all;
    for (auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

class MailMergeRunConnectionTest : public MergeRunTest {
protected:
    MailMergeJob pipelinedJob(int port, int mailsPerConnection) const {
        MailMergeJob job = listJob(port);
        job.smtp.auth = serienmail::smtp::AuthMethod::None;
        job.smtp.timeout = std::chrono::seconds(5);
        job.recipients = recipients(kFiveRecipients);
        job.mailsPerConnection = mailsPerConnection;
        return job;
    }

    // Every mail the server took, as the recipient's salutation says whose it is.
    static std::vector<std::string> firstNames(const std::vector<std::string>& blocks) {
        std::vector<std::string> names;
        for (const std::string& block : blocks) {
            const std::string body = checkMail(unstuffed(block) + "\r\n").body;
            names.push_back(body.substr(0, body.find(',')));
        }
        return names;
    }
};

// Five mails, three per connection: the end of each mail goes out with the next envelope, the
// fourth mail opens a second connection, and each mail is logged once as sent.
TEST_F(MailMergeRunConnectionTest, MailsShareAConnectionAndTravelInGroups) {
    ScriptedServer server({{kGreeting, steps({opening(),
                                              envelope(0, kOk, kOk + kOk + kGo),
                                              {dataBlock("")},
                                              envelope(1, kOk, kOk + kOk + kGo),
                                              {dataBlock("")},
                                              envelope(2, kOk, kOk + kOk + kGo),
                                              {dataBlock(kOk)},
                                              {expectLine("Quit", "")}})},
                           {kGreeting, steps({opening(),
                                              envelope(3, kOk, kOk + kOk + kGo),
                                              {dataBlock("")},
                                              envelope(4, kOk, kOk + kOk + kGo),
                                              {dataBlock(kOk)},
                                              {expectLine("Quit", "")}})}});
    const RunSummary summary = run(pipelinedJob(server.port(), 3));
    EXPECT_EQ(server.finish(), "");

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 5);
    EXPECT_EQ(firstNames(server.dataBlocks()),
              (std::vector<std::string>{"Sehr geehrte Frau Eins", "Sehr geehrter Herr Zwei",
                                        "Sehr geehrte Frau Drei", "Sehr geehrte Frau Vier",
                                        "Sehr geehrter Herr Fuenf"}));
    EXPECT_EQ(logLines().size(), 5u);
}

// The server ends the connection with 421 instead of taking the third mail: the mails it took
// stay sent, the third goes again on a new connection, and the run goes on to the end.
TEST_F(MailMergeRunConnectionTest, AConnectionTheServerEndsIsOpenedAnew) {
    ScriptedServer server({{kGreeting, steps({opening(),
                                              envelope(0, kOk, kOk + kOk + kGo),
                                              {dataBlock("")},
                                              envelope(1, kOk, kOk + kOk + kGo),
                                              {dataBlock("")},
                                              envelope(2, kOk, kClosing),
                                              {closeNow()}})},
                           {kGreeting, steps({opening(),
                                              envelope(2, kOk, kOk + kOk + kGo),
                                              {dataBlock("")},
                                              envelope(3, kOk, kOk + kOk + kGo),
                                              {dataBlock("")},
                                              envelope(4, kOk, kOk + kOk + kGo),
                                              {dataBlock(kOk)},
                                              {expectLine("Quit", "")}})}});
    const RunSummary summary = run(pipelinedJob(server.port(), 5));
    EXPECT_EQ(server.finish(), "");

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 5);
    EXPECT_EQ(server.dataBlocks().size(), 5u);
    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_NE(log[2].find("c3@example.com\tRundbrief\tFehler: 421"), std::string::npos) << log[2];
}

// A connection that drops after a mail's data: without the server's 250 the mail goes again on
// the next connection; with it the mail is sent and only the next one goes again.
TEST_F(MailMergeRunConnectionTest, ADroppedConnectionLosesNoMailAndSendsNoneTwice) {
    for (const bool tookIt : {false, true}) {
        SCOPED_TRACE(tookIt ? "250 before the drop" : "drop before the 250");
        QFile::remove(QString::fromStdString(dir.file("Email.log")));
        const std::vector<ScriptStep> first =
            tookIt ? steps({opening(),
                            envelope(0, kOk, kOk + kOk + kGo),
                            {dataBlock("")},
                            {expectLine("Mail from:<" + std::string(kSender) + ">", kOk)},
                            {closeNow()}})
                   : steps({opening(),
                            envelope(0, kOk, kOk + kOk + kGo),
                            {dataBlock("")},
                            {closeNow()}});
        const int resentFrom = tookIt ? 1 : 0;
        std::vector<std::vector<ScriptStep>> second{opening()};
        for (int row = resentFrom; row < 5; ++row) {
            second.push_back(envelope(row, kOk, kOk + kOk + kGo));
            second.push_back({dataBlock(row == 4 ? kOk : "")});
        }
        second.push_back({expectLine("Quit", "")});
        ScriptedServer server({{kGreeting, first}, {kGreeting, steps(second)}});
        const RunSummary summary = run(pipelinedJob(server.port(), 10));
        EXPECT_EQ(server.finish(), "");

        EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
        EXPECT_EQ(summary.sent, 5);
        EXPECT_EQ(server.dataBlocks().size(), tookIt ? 5u : 6u);
    }
}

// A server that drops every connection before taking the mail gets it twice at most: the
// second loss ends the run with what happened, and the mail counts as not sent.
TEST_F(MailMergeRunConnectionTest, AMailLostTwiceEndsTheRun) {
    const std::vector<ScriptStep> dropping =
        steps({opening(), envelope(0, kOk, kOk + kOk + kGo), {dataBlock("")}, {closeNow()}});
    ScriptedServer server({{kGreeting, dropping}, {kGreeting, dropping}});
    const RunSummary summary = run(pipelinedJob(server.port(), 5));
    EXPECT_EQ(server.finish(), "");

    EXPECT_TRUE(summary.failed);
    EXPECT_EQ(utf8(summary.errorText), "Der Server hat die Verbindung unerwartet getrennt.");
    EXPECT_EQ(summary.sent, 0);
    EXPECT_EQ(summary.firstUnsentRow, 0);
    EXPECT_EQ(server.dataBlocks().size(), 2u);
}

// The server refuses the first mail's data after the second mail's envelope went out with it:
// the run ends there, and the second mail, whose data is already on its way, never gets its
// final "." - the server would have taken it.
TEST_F(MailMergeRunConnectionTest, AMailOnItsWayWhenTheRunEndsIsWithdrawn) {
    ScriptedServer server(
        {{kGreeting, steps({opening(),
                            envelope(0, kOk, kOk + kOk + kGo),
                            {dataBlock("")},
                            envelope(1, "554 5.7.1 Inhalt abgelehnt\r\n", kOk + kOk + kGo),
                            {dataBlock(kOk)}})}},
        3000);
    const RunSummary summary = run(pipelinedJob(server.port(), 5));
    server.finish();

    EXPECT_TRUE(summary.failed);
    EXPECT_EQ(utf8(summary.errorText), "554 5.7.1 Inhalt abgelehnt");
    EXPECT_EQ(summary.sent, 0);
    EXPECT_EQ(summary.failedRows, std::vector<int>{0});
    EXPECT_EQ(summary.firstUnsentRow, 0);
    EXPECT_EQ(server.dataBlocks().size(), 1u);
    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("\tFehler: 554 5.7.1 Inhalt abgelehnt"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("b2@example.com\tRundbrief\tFehler: nicht gesendet"), std::string::npos)
        << log[1];
}

} // namespace
} // namespace mergetest
