/*
 * Tests SmtpClient over TLS against TlsTestServer, which uses test certificates built once for the
 * whole suite and records each mail it receives. Dialogues that must end before any encryption run
 * against a ScriptedServer instead. The fixture prepares a mail from Anna to Bert, the
 * SmtpTestServer account with LOGIN, and the test CA as caFile; clientFor picks the TLS mode and
 * the port. expectDelivered checks the envelope, the login, and that checkMail reads the mail
 * without defects. Cases cover delivery over STARTTLS and TLS from the first byte, reconnecting,
 * twenty mails with and without pipelining, refused certificates, clear text injected after
 * STARTTLS, STARTTLS missing or refused, the plain mode and an unknown mode.
 */
#include "ExpectTlsRefusal.h"
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SmtpDialogue.h"
#include "SmtpTestServer.h"
#include "TlsTestServer.h"
#include "net/TlsError.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpError.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace serienmail;
using smtp::SmtpClient;
using smtp::SmtpSettings;
using smtp::TlsMode;

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";

// A message, settings for the TLS test server, and the test certificates shared by the suite.
class TlsSmtpTest : public ::testing::Test {
protected:
    // gtest runs this before the first test of the suite, which the constructor relies on because
    // it dereferences certificates.
    static void SetUpTestSuite() { certificates = std::make_unique<TlsTestCertificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    TlsSmtpTest() {
        message.from = mime::Mailbox::parse("Anna Absender <anna@example.org>");
        message.recipients.add("bert@example.org");
        message.subject = "Verschlüsselt";
        message.contentType = "text/plain";
        message.body = {"Hallo Bert,", "", "diese Mail reist verschlüsselt."};
        // The name the certificate check is made against. The tests with a ScriptedServer switch
        // to 127.0.0.1.
        settings.host = "localhost";
        settings.user = SmtpTestServer::kUser;
        settings.password = SmtpTestServer::kPassword;
        settings.auth = smtp::AuthMethod::Login;
        settings.caFile = certificates->pem("ca");
        settings.timeout = std::chrono::seconds(10);
    }

    // Copies the settings, so the mode and port chosen here do not stay in the fixture.
    SmtpClient clientFor(TlsMode tls, int port) {
        SmtpSettings chosen = settings;
        chosen.tls = tls;
        chosen.port = port;
        return SmtpClient(chosen);
    }

    static std::unique_ptr<TlsTestCertificates> certificates;
    mime::Message message;
    SmtpSettings settings;
};

std::unique_ptr<TlsTestCertificates> TlsSmtpTest::certificates;

// The mail the server received came from Anna to Bert, authenticated, and reads as sent.
void expectDelivered(const ReceivedMail& mail) {
    EXPECT_TRUE(mail.authenticated);
    EXPECT_EQ(mail.mailFrom, "anna@example.org");
    EXPECT_EQ(mail.rcptTos, std::vector<std::string>{"bert@example.org"});
    const MailSummary summary = checkMail(mail.raw);
    EXPECT_EQ(summary.defects, std::vector<std::string>{});
    EXPECT_EQ(summary.header("Subject"), "Verschlüsselt");
    EXPECT_EQ(summary.body, "Hallo Bert,\n\ndiese Mail reist verschlüsselt.\n");
}

// Each way of encrypting delivers an authenticated mail that Python reads without defects;
// the mechanisms are those of the encrypted greeting alone.
TEST_F(TlsSmtpTest, DeliversOverStartTlsAndOverTlsFromTheFirstByte) {
    struct Case {
        const char* name;
        // Mechanisms the server offers once encrypted: "login-plain" or "plain".
        const char* auth;
        TlsMode tls;
        std::vector<std::string> mechanisms;
    };
    const Case cases[] = {
        {"STARTTLS, LOGIN offered", "login-plain", TlsMode::StartTls, {"LOGIN", "PLAIN"}},
        {"STARTTLS, only PLAIN offered", "plain", TlsMode::StartTls, {"PLAIN"}},
        {"TLS from the first byte", "login-plain", TlsMode::Implicit, {"LOGIN", "PLAIN"}},
        {"TLS from the first byte, only PLAIN", "plain", TlsMode::Implicit, {"PLAIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer::Options options;
        options.auth = c.auth;
        // The server also listens for TLS from the first byte in every case; the client uses
        // implicitPort() only in Implicit mode.
        options.implicitTls = true;
        TlsTestServer server(*certificates, options);
        SmtpClient client =
            clientFor(c.tls, c.tls == TlsMode::Implicit ? server.implicitPort() : server.port());
        client.connect();
        EXPECT_TRUE(client.tlsActive());
        EXPECT_EQ(client.capabilities().authMechanisms, c.mechanisms);
        client.sendMail(message, testContext());
        EXPECT_TRUE(client.authenticated());
        client.close();
        EXPECT_FALSE(client.isConnected());

        // Each case has its own server, so exactly one mail is expected.
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1u);
        expectDelivered(mails[0]);
    }
}

// A client serves one encrypted connection after the other: each is encrypted and logged in
// afresh.
TEST_F(TlsSmtpTest, EveryConnectionOfOneClientIsEncryptedAndLoggedInAgain) {
    TlsTestServer server(*certificates, {});
    SmtpClient client = clientFor(TlsMode::StartTls, server.port());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        client.connect();
        EXPECT_TRUE(client.tlsActive());
        // After a reconnect the client starts out unauthenticated; the login happens again inside
        // sendMail.
        EXPECT_FALSE(client.authenticated());
        client.sendMail(message, testContext());
        EXPECT_TRUE(client.authenticated());
        client.close();
    }
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 2u);
    for (const ReceivedMail& mail : mails)
        expectDelivered(mail);
}

// Twenty mails on one encrypted, logged-in connection, their envelopes pipelined when the
// server offers it and lock-step when it does not: every mail arrives once, intact.
TEST_F(TlsSmtpTest, TwentyMailsOnOneConnectionThroughStartTlsAndLogin) {
    constexpr int kMails = 20;
    // Both passes run with allowPipelining on, and only the server's offer differs.
    // capabilities().pipelining must follow that offer.
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "PIPELINING offered" : "not offered");
        TlsTestServer::Options options;
        options.pipelining = offered;
        TlsTestServer server(*certificates, options);
        settings.allowPipelining = true;
        SmtpClient client = clientFor(TlsMode::StartTls, server.port());
        client.connect();
        EXPECT_EQ(client.capabilities().pipelining, offered);
        std::vector<smtp::MailOutcome> outcomes;
        for (int i = 0; i < kMails; ++i) {
            mime::Message mail = message;
            mail.recipients.clear();
            mail.recipients.add("person" + std::to_string(i) + "@example.org");
            mail.subject = "Grüße Nr. " + std::to_string(i);
            // A line of just "." and one starting with "." test dot-stuffing; the received body
            // must show them unchanged.
            mail.body = {"Hallo " + std::to_string(i) + ",", ".", ".Punkt am Anfang"};
            client.sendMail(mail, testContext(),
                            [&](const smtp::MailOutcome& outcome) { outcomes.push_back(outcome); });
        }
        EXPECT_TRUE(client.isConnected());
        client.close();

        // The callback must have reported all twenty mails as accepted, none of them ending the
        // session.
        ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kMails));
        for (const smtp::MailOutcome& outcome : outcomes) {
            EXPECT_TRUE(outcome.accepted);
            EXPECT_FALSE(outcome.sessionEnded);
        }
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), static_cast<std::size_t>(kMails));
        // The server's mails arrive in send order, each to its own person<i> recipient.
        for (int i = 0; i < kMails; ++i) {
            const ReceivedMail& mail = mails[i];
            EXPECT_TRUE(mail.authenticated);
            EXPECT_EQ(mail.rcptTos,
                      std::vector<std::string>{"person" + std::to_string(i) + "@example.org"});
            const MailSummary summary = checkMail(mail.raw);
            EXPECT_EQ(summary.defects, std::vector<std::string>{});
            EXPECT_EQ(summary.headerDefects, std::vector<std::string>{});
            EXPECT_EQ(summary.header("Subject"), "Grüße Nr. " + std::to_string(i));
            EXPECT_EQ(summary.body, "Hallo " + std::to_string(i) + ",\n.\n.Punkt am Anfang\n");
        }
    }
}

// A server that cannot prove who it is gets no mail, not even a login: the connection ends
// in the handshake with its error.
TEST_F(TlsSmtpTest, RefusesServersThatFailTheCertificateCheck) {
    struct Case {
        const char* name;
        const char* certificate;
        // A certificate of TlsTestCertificates; empty: the system's trust store.
        const char* caFile;
        bool dropHandshake;
        TlsMode tls;
        TlsRefusal refusal;
    };
    const Case cases[] = {
        {"certificate for another host", "otherhost", "ca", false, TlsMode::StartTls,
         TlsRefusal::HostName},
        {"issuer not in the CA file", "server", "otherca", false, TlsMode::StartTls,
         TlsRefusal::Untrusted},
        {"test CA not in the system store", "server", "", false, TlsMode::StartTls,
         TlsRefusal::Untrusted},
        {"self-signed server", "selfsigned", "ca", false, TlsMode::StartTls, TlsRefusal::Untrusted},
        {"self-signed server, TLS from the first byte", "selfsigned", "ca", false,
         TlsMode::Implicit, TlsRefusal::Untrusted},
        {"server hangs up in the STARTTLS handshake", "server", "ca", true, TlsMode::StartTls,
         TlsRefusal::Handshake},
        {"server hangs up in the first-byte handshake", "server", "ca", true, TlsMode::Implicit,
         TlsRefusal::Handshake},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer::Options options;
        options.certificate = c.certificate;
        options.dropHandshake = c.dropHandshake;
        options.implicitTls = true;
        TlsTestServer server(*certificates, options);
        // An empty caFile in the table means the system's trust store, so settings.caFile is left
        // empty in that case.
        settings.caFile = *c.caFile ? certificates->pem(c.caFile) : "";
        SmtpClient client =
            clientFor(c.tls, c.tls == TlsMode::Implicit ? server.implicitPort() : server.port());
        // ExpectTlsRefusal checks which kind of refusal connect raised. No mail may have reached
        // the server.
        ExpectTlsRefusal([&] { client.connect(); }, c.refusal);
        EXPECT_FALSE(client.isConnected());
        EXPECT_FALSE(client.authenticated());
        EXPECT_TRUE(server.mails().empty());
    }
}

// Bytes that arrive in clear behind the 220 to STARTTLS are no answer of the encrypted
// session: the capabilities are those of the encrypted greeting.
TEST_F(TlsSmtpTest, ClearTextBehindTheStartTlsReplyIsIgnored) {
    TlsTestServer::Options options;
    options.injectAfterStartTls = true;
    TlsTestServer server(*certificates, options);
    SmtpClient client = clientFor(TlsMode::StartTls, server.port());
    client.connect();
    // The encrypted EHLO offers LOGIN alone; the last reply read must be its final line, not bytes
    // injected in clear.
    EXPECT_EQ(client.capabilities().authMechanisms, std::vector<std::string>{"LOGIN"});
    EXPECT_EQ(client.lastReply().lastLine(), "250 AUTH LOGIN");
    client.close();
    EXPECT_FALSE(client.isConnected());
}

// Asked for STARTTLS, a server that does not offer it hears nothing after the greeting but
// "Quit": no login, no envelope, nothing in clear.
TEST_F(TlsSmtpTest, ServerWithoutStartTlsGetsOnlyQuit) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> greeting;
    };
    const Case cases[] = {
        {"extended greeting without STARTTLS",
         {ehlo("250-test.example\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000\r\n")}},
        {"STARTTLS only inside another line", {ehlo("250-test.example\r\n250 X-STARTTLS\r\n")}},
        {"no extended greeting at all",
         {ehlo("500 unbekannt\r\n"), expectLine("Helo " + clientGreetingName(), kOk)}},
    };
    settings.host = "127.0.0.1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptStep> steps = c.greeting;
        steps.push_back(quit());
        ScriptedServer server({{kGreeting, steps}});
        SmtpClient client = clientFor(TlsMode::StartTls, server.port());
        try {
            client.connect();
            ADD_FAILURE() << "connect() succeeded";
        } catch (const net::TlsNotOffered& e) {
            // The script ends with quit right after the greeting steps, so the client must send
            // neither STARTTLS nor anything else in clear.
            EXPECT_STREQ(e.what(), "Der Server bietet keine verschlüsselte Verbindung (STARTTLS) "
                                   "an. Die Mail wurde nicht gesendet.");
        }
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(server.finish(), "");
    }
}

// A 454 to STARTTLS is raised as ReplyError; the client sends Quit and ends disconnected.
TEST_F(TlsSmtpTest, RefusedStartTlsEndsWithQuit) {
    ScriptedServer server(
        {{kGreeting,
          {ehlo("250-test.example\r\n250 STARTTLS\r\n"),
           expectLine("STARTTLS", "454 4.7.0 TLS nicht verfuegbar\r\n"), quit()}}});
    settings.host = "127.0.0.1";
    SmtpClient client = clientFor(TlsMode::StartTls, server.port());
    try {
        client.connect();
        ADD_FAILURE() << "no error";
    } catch (const smtp::ReplyError& error) {
        EXPECT_EQ(error.code(), 454);
        EXPECT_STREQ(error.what(), "454 4.7.0 TLS nicht verfuegbar");
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(server.finish(), "");
}

// Without encryption the dialogue is the plain one byte for byte: an offered STARTTLS is not
// taken up and a server offering PLAIN alone gets no login.
TEST_F(TlsSmtpTest, NoEncryptionKeepsThePlainDialogue) {
    // STARTTLS is offered but TlsMode::None must leave it unused. PLAIN alone brings no login, so
    // the script has no AUTH steps.
    const std::string ehloReply = "250-test.example\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n";
    ScriptedServer server(
        {{kGreeting,
          {ehlo(ehloReply), expectLine("Rset", kOk),
           expectLine("Mail from:<anna@example.org>", kOk),
           expectLine("RCPT to:<bert@example.org>", kOk), expectLine("Data", "354 go ahead\r\n"),
           dataBlock("250 queued\r\n"), quit()}}});
    settings.host = "127.0.0.1";
    SmtpClient client = clientFor(TlsMode::None, server.port());
    sendOneMail(client, message);
    EXPECT_FALSE(client.authenticated());
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    expectWellFormedMails(server.dataBlocks());
}

TEST_F(TlsSmtpTest, UnknownTlsModeSendsNothing) {
    // With no connection scripts the server expects no client at all, and an empty finish() shows
    // nothing reached it.
    ScriptedServer server(std::vector<ConnectionScript>{});
    settings.host = "127.0.0.1";
    // 7 is outside the values of TlsMode; connect must refuse it with UnknownTlsModeError before
    // connecting.
    SmtpClient client = clientFor(static_cast<TlsMode>(7), server.port());
    EXPECT_THROW(client.connect(), smtp::UnknownTlsModeError);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(server.finish(), "");
}

} // namespace
