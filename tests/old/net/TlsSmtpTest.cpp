#include "IdGlobal.h"
#include "IdSMTP.h"
#include "IdSSLOpenSSL.h"
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SmtpDialogue.h"
#include "SmtpTestServer.h"
#include "TlsTestServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTestTimeoutMs = 10000;

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";

// An SMTP client and a message, and the test certificates shared by the whole suite.
class TlsSmtpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = std::make_unique<TlsTestCertificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    void SetUp() override {
        SetProcessLocaleForTesting(TLocaleInfo{"de", "DE", "UTF-8"});
        message.From.SetText("Anna Absender <anna@example.org>");
        message.Recipients.Add("bert@example.org");
        message.Subject = "Verschlüsselt";
        message.ContentType = "text/plain";
        message.Body = {"Hallo Bert,", "", "diese Mail reist verschlüsselt."};
        smtp.Host = "localhost";
        smtp.UserId = SmtpTestServer::kUser;
        smtp.Password = SmtpTestServer::kPassword;
        smtp.AuthenticationType = atLogin;
        smtp.CAFile = certificates->pem("ca");
        smtp.SetTimeout(kTestTimeoutMs);
    }
    void TearDown() override { SetProcessLocaleForTesting(std::nullopt); }

    void Send() { SendOneMail(smtp, message); }

    // The socket is closed and the client knows it.
    void ExpectClosed() {
        EXPECT_FALSE(smtp.SocketHandle().IsOpen());
        EXPECT_FALSE(smtp.IsConnected());
    }

    static std::unique_ptr<TlsTestCertificates> certificates;
    TIdMessage message;
    TIdSMTP smtp;
};

std::unique_ptr<TlsTestCertificates> TlsSmtpTest::certificates;

struct DeliveryCase {
    const char* name;
    // Mechanisms the server offers once encrypted: "login-plain" or "plain".
    const char* auth;
    TIdSecurity security;
    TStringList schemes;
};

// Each way of encrypting delivers an authenticated mail that Python reads without defects;
// the mechanisms are those of the encrypted greeting alone.
TEST_F(TlsSmtpTest, DeliversOverStartTlsAndOverTlsFromTheFirstByte) {
    const DeliveryCase cases[] = {
        {"STARTTLS, LOGIN offered", "login-plain", secStartTLS, {"LOGIN", "PLAIN"}},
        {"STARTTLS, only PLAIN offered", "plain", secStartTLS, {"PLAIN"}},
        {"TLS from the first byte", "login-plain", secImplicitTLS, {"LOGIN", "PLAIN"}},
        {"TLS from the first byte, only PLAIN", "plain", secImplicitTLS, {"PLAIN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer::Options options;
        options.auth = c.auth;
        options.implicitTls = true;
        TlsTestServer server(*certificates, options);
        smtp.Security = c.security;
        smtp.Port = c.security == secImplicitTLS ? server.implicitPort() : server.port();
        smtp.OpenConnection();
        EXPECT_EQ(smtp.AuthSchemes(), c.schemes);
        smtp.SendMail(message);
        EXPECT_TRUE(smtp.Authenticated());
        smtp.Close();
        ExpectClosed();

        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_TRUE(mails[0].authenticated);
        EXPECT_EQ(mails[0].mailFrom, "anna@example.org");
        EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"bert@example.org"});
        const MailSummary summary = CheckMail(mails[0].raw);
        EXPECT_EQ(summary.defects, std::vector<std::string>{});
        EXPECT_EQ(summary.header("Subject"), "Verschlüsselt");
        EXPECT_EQ(summary.body, "Hallo Bert,\n\ndiese Mail reist verschlüsselt.\n");
    }
}

struct RefusalCase {
    const char* name;
    const char* certificate;
    // A certificate of TlsTestCertificates; empty: the system's trust store.
    const char* caFile;
    bool dropHandshake;
    TIdSecurity security;
    TlsRefusal refusal;
};

// A server that cannot prove who it is gets no mail, not even a login: the connection ends
// in the handshake with its error.
TEST_F(TlsSmtpTest, RefusesServersThatFailTheCertificateCheck) {
    const RefusalCase cases[] = {
        {"certificate for another host", "otherhost", "ca", false, secStartTLS,
         TlsRefusal::HostName},
        {"issuer not in the CA file", "server", "otherca", false, secStartTLS,
         TlsRefusal::Untrusted},
        {"test CA not in the system store", "server", "", false, secStartTLS,
         TlsRefusal::Untrusted},
        {"self-signed server", "selfsigned", "ca", false, secStartTLS, TlsRefusal::Untrusted},
        {"self-signed server, TLS from the first byte", "selfsigned", "ca", false, secImplicitTLS,
         TlsRefusal::Untrusted},
        {"server hangs up in the STARTTLS handshake", "server", "ca", true, secStartTLS,
         TlsRefusal::Handshake},
        {"server hangs up in the first-byte handshake", "server", "ca", true, secImplicitTLS,
         TlsRefusal::Handshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer::Options options;
        options.certificate = c.certificate;
        options.dropHandshake = c.dropHandshake;
        options.implicitTls = true;
        TlsTestServer server(*certificates, options);
        smtp.Security = c.security;
        smtp.Port = c.security == secImplicitTLS ? server.implicitPort() : server.port();
        smtp.CAFile = *c.caFile ? certificates->pem(c.caFile) : "";
        ExpectTlsRefusal([this] { smtp.OpenConnection(); }, c.refusal);
        ExpectClosed();
        EXPECT_FALSE(smtp.Authenticated());
        EXPECT_TRUE(server.mails().empty());
    }
}

// Bytes that arrive in clear behind the 220 to STARTTLS are no answer of the encrypted
// session: the capabilities are those of the encrypted greeting.
TEST_F(TlsSmtpTest, ClearTextBehindTheStartTlsReplyIsIgnored) {
    TlsTestServer::Options options;
    options.injectAfterStartTls = true;
    TlsTestServer server(*certificates, options);
    smtp.Security = secStartTLS;
    smtp.Port = server.port();
    smtp.OpenConnection();
    EXPECT_EQ(smtp.AuthSchemes(), TStringList{"LOGIN"});
    EXPECT_EQ(smtp.LastReplyLine(), "250 AUTH LOGIN");
    smtp.Close();
    ExpectClosed();
}

struct NotOfferedCase {
    const char* name;
    std::vector<ScriptStep> greeting;
};

// Asked for STARTTLS, a server that does not offer it hears nothing after the greeting but
// "Quit": no login, no envelope, nothing in clear.
TEST_F(TlsSmtpTest, ServerWithoutStartTlsGetsOnlyQuit) {
    const NotOfferedCase cases[] = {
        {"extended greeting without STARTTLS",
         {Ehlo("250-test.example\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000\r\n")}},
        {"STARTTLS only inside another line", {Ehlo("250-test.example\r\n250 X-STARTTLS\r\n")}},
        {"no extended greeting at all",
         {Ehlo("500 unbekannt\r\n"), Expect("Helo " + ClientHostName(), kOk)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptStep> steps = c.greeting;
        steps.push_back(Quit());
        ScriptedServer server({{kGreeting, steps}});
        smtp.Security = secStartTLS;
        smtp.Host = "127.0.0.1";
        smtp.Port = server.port();
        EXPECT_THROW(smtp.OpenConnection(), EIdTLSNotOffered);
        ExpectClosed();
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(TlsSmtpTest, RefusedStartTlsEndsWithQuit) {
    ScriptedServer server({{kGreeting,
                            {Ehlo("250-test.example\r\n250 STARTTLS\r\n"),
                             Expect("STARTTLS", "454 4.7.0 TLS nicht verfuegbar\r\n"), Quit()}}});
    smtp.Security = secStartTLS;
    smtp.Host = "127.0.0.1";
    smtp.Port = server.port();
    try {
        smtp.OpenConnection();
        FAIL() << "no error";
    } catch (const EIdProtocolReplyError& error) {
        EXPECT_EQ(error.ReplyCode(), 454);
        EXPECT_STREQ(error.what(), "454 4.7.0 TLS nicht verfuegbar");
    }
    ExpectClosed();
    EXPECT_EQ(server.finish(), "");
}

// Without encryption the dialogue is the plain one byte for byte: an offered STARTTLS is not
// taken up and a server offering PLAIN alone gets no login, also from a client that encrypted
// its previous connection.
TEST_F(TlsSmtpTest, NoEncryptionKeepsThePlainDialogue) {
    TlsTestServer tlsServer(*certificates, {});
    smtp.Security = secStartTLS;
    smtp.Port = tlsServer.port();
    Send();
    ASSERT_EQ(tlsServer.mails().size(), 1u);

    const std::string ehloReply = "250-test.example\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n";
    ScriptedServer server(
        {{kGreeting,
          {Ehlo(ehloReply), Expect("Rset", kOk), Expect("Mail from:<anna@example.org>", kOk),
           Expect("RCPT to:<bert@example.org>", kOk), Expect("Data", "354 go ahead\r\n"),
           Data("250 queued\r\n"), Quit()}}});
    smtp.Security = secNone;
    smtp.Host = "127.0.0.1";
    smtp.Port = server.port();
    Send();
    EXPECT_FALSE(smtp.Authenticated());
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    EXPECT_EQ(CheckMail(server.dataBlocks()[0]).defects, std::vector<std::string>{});
}

TEST_F(TlsSmtpTest, UnknownSecurityValueSendsNothing) {
    ScriptedServer server(std::vector<ConnectionScript>{});
    smtp.Security = static_cast<TIdSecurity>(7);
    smtp.Host = "127.0.0.1";
    smtp.Port = server.port();
    EXPECT_THROW(smtp.OpenConnection(), EIdSMTPUnknownSecurity);
    ExpectClosed();
    EXPECT_EQ(server.finish(), "");
}

} // namespace
