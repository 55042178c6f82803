/*
 * Tests a TLS intercept attached to a TCP client by speaking SMTP with local test servers, either
 * over TLS from the first byte or after STARTTLS in clear. Each test gets a new fixture: the
 * intercept is installed and enabled, and its CA file is reset to the suite's CA. connect() points
 * the client and the intercept at the same host before opening, so the certificate name check and
 * session reuse both see the name dialled. The tests also cover session resumption, writes after
 * shutdown, large buffered writes, refused handshakes, error texts, a silent server and a disabled
 * intercept.
 */
#include "CaptureServer.h"
#include "IdAntiFreezeBase.h"
#include "IdSSLOpenSSL.h"
#include "IdTCPClient.h"
#include "ScriptedServer.h"
#include "SmtpTestServer.h"
#include "TlsTestServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Used for both read and connect timeouts, so a server that hangs fails the test within five
// seconds instead of blocking it.
constexpr int kTestTimeoutMs = 5000;

// A TCP client with a TLS intercept, and the test certificates shared by the whole suite.
class TlsInterceptTest : public ::testing::Test {
protected:
    // Built once before the first test and freed after the last, so every test and server share
    // one CA; the fixture constructor dereferences it and relies on this running first.
    static void SetUpTestSuite() { certificates = std::make_unique<TlsTestCertificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    // The intercept is hooked in and enabled before any connection exists, and CAFile is set again
    // here because earlier tests overwrite it.
    TlsInterceptTest() {
        client.ReadTimeout = kTestTimeoutMs;
        client.ConnectTimeout = kTestTimeoutMs;
        client.SetIntercept(&tls);
        client.SetInterceptEnabled(true);
        tls.CAFile = certificates->pem("ca");
    }

    void connect(const std::string& host, int port) {
        client.Host = host;
        client.Port = port;
        // Setting tls.Host to the dialled host is what lets a dotted address be checked against
        // the certificate and keys the resumption cache by host.
        tls.Host = host;
        client.OpenConnection();
    }

    static std::unique_ptr<TlsTestCertificates> certificates;
    TIdTCPClient client;
    TIdSSLIntercept tls;
};

std::unique_ptr<TlsTestCertificates> TlsInterceptTest::certificates;

// The server answers with a TLS handshake on implicitPort(), so the client must call StartTLS
// before reading the greeting.
TlsTestServer::Options ImplicitTls(const std::string& certificate = "server") {
    TlsTestServer::Options options;
    options.certificate = certificate;
    options.implicitTls = true;
    return options;
}

TEST_F(TlsInterceptTest, EncryptsFromTheFirstByteForANameAndForADottedAddress) {
    TlsTestServer server(*certificates, ImplicitTls());
    // One fixture serves both hosts, so each pass must shut down and close before the next
    // connect.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        connect(host, server.implicitPort());
        tls.StartTLS();
        ASSERT_TRUE(tls.Active());
        EXPECT_TRUE(tls.ProtocolVersion() == "TLSv1.2" || tls.ProtocolVersion() == "TLSv1.3")
            << tls.ProtocolVersion();
        // The 220 greeting is read only after the handshake because this server sends it inside
        // TLS.
        client.ReadReply(220);
        client.SendCommand("EHLO client", 250);
        EXPECT_NE(client.ReplyLines().back().find("HELP"), std::string::npos);
        client.SendCommand("QUIT", 221);
        tls.Shutdown();
        client.Close();
        EXPECT_FALSE(client.SocketHandle().IsOpen());
        EXPECT_FALSE(tls.Active());
    }
}

TEST_F(TlsInterceptTest, PassesBytesUnchangedUntilStartTLS) {
    TlsTestServer server(*certificates, {});
    connect("localhost", server.port());
    // Before StartTLS the intercept does not handle receives, so the greeting and EHLO travel in
    // clear.
    EXPECT_FALSE(tls.HandlesReceive());
    client.ReadReply(220);
    client.SendCommand("EHLO client", 250);
    const auto& plainCapabilities = client.ReplyLines();
    EXPECT_NE(std::find(plainCapabilities.begin(), plainCapabilities.end(), "250-STARTTLS"),
              plainCapabilities.end());
    // The 220 answer to STARTTLS must be read in clear before the handshake begins, or the
    // handshake would consume it.
    client.SendCommand("STARTTLS", 220);
    tls.StartTLS();
    EXPECT_TRUE(tls.HandlesReceive());
    // EHLO is repeated because the capability list after encryption differs: AUTH is expected only
    // in the encrypted list.
    client.SendCommand("EHLO client", 250);
    const auto& capabilities = client.ReplyLines();
    EXPECT_NE(std::find(capabilities.begin(), capabilities.end(), "250-AUTH LOGIN PLAIN"),
              capabilities.end());
    client.SendCommand("QUIT", 221);
    tls.Shutdown();
    client.Close();
}

// The second connection to the same host and address resumes the first one's session; another
// host name or another CA file means a full handshake with the certificate checked.
TEST_F(TlsInterceptTest, ResumesOnlyForTheSameHostAndTrustAnchors) {
    TlsTestServer server(*certificates, ImplicitTls());
    const auto handshake = [&](const std::string& host, const std::string& caFile) {
        tls.CAFile = caFile;
        connect(host, server.implicitPort());
        tls.StartTLS();
        client.ReadReply(220);
        client.SendCommand("QUIT", 221);
        // SessionResumed is read before Shutdown, while the session it reports on still exists.
        const bool resumed = tls.SessionResumed();
        tls.Shutdown();
        client.Close();
        return resumed;
    };
    const std::string ca = certificates->pem("ca");
    EXPECT_FALSE(handshake("localhost", ca));
    EXPECT_TRUE(handshake("localhost", ca));
    EXPECT_FALSE(handshake("127.0.0.1", ca));
    EXPECT_TRUE(handshake("127.0.0.1", ca));
    TempDir copy;
    EXPECT_FALSE(handshake("127.0.0.1", copy.write("ca.pem", TempDir::read(ca))));
}

// After the goodbye nothing more is written, least of all in clear.
TEST_F(TlsInterceptTest, WritingAfterShutdownFails) {
    TlsTestServer server(*certificates, ImplicitTls());
    connect("localhost", server.implicitPort());
    tls.StartTLS();
    client.ReadReply(220);
    tls.Shutdown();
    // After Shutdown a write must throw rather than fall back to plaintext, and the socket is
    // already closed at that point.
    EXPECT_THROW(client.WriteLine("NOOP"), EIdTLSConnectionError);
    EXPECT_FALSE(client.SocketHandle().IsOpen());
}

// Calls to service the window system, counted.
class EventCounter : public TIdAntiFreezeBase {
public:
    int calls = 0;
    // Each servicing call is counted; the test compares counts before and after the write.
    void ProcessEvents() override { ++calls; }
};

// A mail far larger than one TLS record and one write chunk arrives byte for byte, also when
// an event hook cuts the sends into pieces and is serviced between them.
TEST_F(TlsInterceptTest, CarriesALargeMailIntact) {
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked ? "with event hook" : "without event hook");
        std::unique_ptr<EventCounter> hook;
        if (hooked) {
            hook = std::make_unique<EventCounter>();
            // With OnlyWhenIdle false the hook is called while the client is busy writing, which
            // is what cuts the sends into pieces.
            hook->OnlyWhenIdle = false;
        }
        TlsTestServer server(*certificates, ImplicitTls());
        connect("localhost", server.implicitPort());
        tls.StartTLS();
        client.ReadReply(220);
        client.SendCommand("EHLO client", 250);
        client.SendCommand("MAIL FROM:<a@example.org>", 250);
        client.SendCommand("RCPT TO:<b@example.org>", 250);
        client.SendCommand("DATA", 354);
        std::string text = "Subject: gross\r\n\r\n";
        // Each line is "Zeile", the number, 70 'x' and CRLF, about 84 bytes. Lines are added until
        // the text reaches 3 MiB.
        for (int line = 0; text.size() < 3 * 1024 * 1024; ++line)
            text += "Zeile " + std::to_string(line) + std::string(70, 'x') + "\r\n";
        // Calls made during the handshake and the commands are excluded from the count.
        const int callsBefore = hook ? hook->calls : 0;
        client.BeginWriteBuffer();
        client.WriteText(text);
        client.FlushWriteBuffer();
        if (hook) {
            // 3 MiB / 64 KiB = 48, so the hook must be called more than 48 times during the flush.
            EXPECT_GT(hook->calls - callsBefore, 3 * 1024 * 1024 / (64 * 1024));
        }
        client.SendCommand(".", 250);
        client.SendCommand("QUIT", 221);
        tls.Shutdown();
        client.Close();
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1u);
        // The server's stored mail is compared byte for byte with the text written, headers
        // included.
        EXPECT_EQ(mails[0].raw, text);
    }
}

struct RefusedHandshake {
    const char* name;
    const char* certificate;
    // A certificate of TlsTestCertificates ("missing" names none); empty: the system's store.
    const char* caFile;
    const char* host;
    // When true, the server hangs up during the handshake instead of completing it.
    bool dropHandshake;
    TlsRefusal refusal;
};

// Each refusal raises its own error and leaves the socket closed, with nothing sent after.
TEST_F(TlsInterceptTest, RefusesUntrustedWrongAndBrokenServers) {
    const RefusedHandshake cases[] = {
        {"issuer not in the CA file", "server", "otherca", "localhost", false,
         TlsRefusal::Untrusted},
        {"test CA not in the system store", "server", "", "localhost", false,
         TlsRefusal::Untrusted},
        {"self-signed server", "selfsigned", "ca", "localhost", false, TlsRefusal::Untrusted},
        {"certificate for another name", "otherhost", "ca", "localhost", false,
         TlsRefusal::HostName},
        {"certificate for another address", "otherhost", "ca", "127.0.0.1", false,
         TlsRefusal::HostName},
        {"CA file missing", "server", "missing", "localhost", false, TlsRefusal::CAFile},
        {"server hangs up in the handshake", "server", "ca", "localhost", true,
         TlsRefusal::Handshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer::Options options = ImplicitTls(c.certificate);
        options.dropHandshake = c.dropHandshake;
        TlsTestServer server(*certificates, options);
        // A CA name is turned into a PEM path from the suite's certificates; an empty name leaves
        // CAFile empty.
        tls.CAFile = *c.caFile ? certificates->pem(c.caFile) : "";
        connect(c.host, server.implicitPort());
        // StartTLS runs inside ExpectTlsRefusal, which is given the expected refusal kind for this
        // case.
        ExpectTlsRefusal([this] { tls.StartTLS(); }, c.refusal);
        EXPECT_FALSE(tls.Active());
        // Socket and connection state are checked after the refusal, so a failed handshake must
        // close the socket itself.
        EXPECT_FALSE(client.SocketHandle().IsOpen());
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(server.mails().empty());
    }
}

TEST_F(TlsInterceptTest, ErrorTextsNameTheCause) {
    // Each exception puts its argument into the German message: the host name in quotes, or the
    // reason after a colon.
    EXPECT_STREQ(EIdTLSHostNameMismatch("mail.example.org").what(),
                 "Das Zertifikat des Servers ist nicht für den Host-Namen \"mail.example.org\" "
                 "ausgestellt.");
    EXPECT_STREQ(EIdTLSCertificateUntrusted("self-signed certificate").what(),
                 "Das Zertifikat des Servers ist nicht vertrauenswürdig: self-signed certificate");
    EXPECT_STREQ(EIdTLSHandshakeFailed("wrong version number").what(),
                 "Die verschlüsselte Verbindung zum Server konnte nicht aufgebaut werden: wrong "
                 "version number");
    EXPECT_STREQ(EIdTLSNotOffered().what(),
                 "Der Server bietet keine verschlüsselte Verbindung (STARTTLS) an. Die Mail wurde "
                 "nicht gesendet.");
}

// A plain SMTP server on the port where TLS was expected: OpenSSL's reason is in the text.
TEST_F(TlsInterceptTest, PlainServerOnATlsPortFailsTheHandshakeWithTheReason) {
    // The server sends one plaintext line and closes, so the client's handshake reads non-TLS
    // bytes.
    ScriptedServer server({{"220 nur Klartext\r\n", {CloseNow()}}});
    connect("localhost", server.port());
    try {
        tls.StartTLS();
        FAIL() << "no error";
    } catch (const EIdTLSHandshakeFailed& error) {
        const std::string text = error.what();
        // rfind with position 0 checks that the text starts with the fixed prefix.
        EXPECT_EQ(text.rfind("Die verschlüsselte Verbindung zum Server konnte nicht aufgebaut "
                             "werden: ",
                             0),
                  0u);
        // Requires at least one character after ": ", that is, a non-empty reason.
        EXPECT_GT(text.size(), text.find(": ") + 2);
    }
    EXPECT_FALSE(client.SocketHandle().IsOpen());
}

// A server that takes the connection and never answers the handshake runs into ReadTimeout.
TEST_F(TlsInterceptTest, SilentServerEndsInTheTimeLimit) {
    CaptureServer server;
    // Shortened so the handshake read gives up after 300 ms.
    client.ReadTimeout = 300;
    connect("localhost", server.port());
    try {
        tls.StartTLS();
        FAIL() << "no error";
    } catch (const EIdSocketError& error) {
        EXPECT_EQ(error.ErrorNumber(), 10060);
    }
    EXPECT_FALSE(client.SocketHandle().IsOpen());
    // The server did receive the client's handshake bytes, so the capture is not empty.
    EXPECT_NE(server.finish(), "");
}

// Without the intercept enabled the connection never touches TLS.
TEST_F(TlsInterceptTest, DisabledInterceptLeavesTheDialoguePlain) {
    ScriptedServer server({{"220 hier\r\n", {Expect("QUIT", "221 tschuess\r\n")}}});
    // Disabled before connecting, so the intercept is never used on this connection.
    client.SetInterceptEnabled(false);
    connect("127.0.0.1", server.port());
    client.ReadReply(220);
    client.SendCommand("QUIT", 221);
    client.Close();
    EXPECT_FALSE(tls.Active());
    EXPECT_EQ(server.finish(), "");
}

} // namespace
