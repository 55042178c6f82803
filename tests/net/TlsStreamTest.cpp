/*
 * Drives LineConnection and TlsStream against local TLS test servers: TLS from the first byte,
 * STARTTLS after a plain start, session resumption, batching of writes, a large transfer, refusals
 * and time limits. Test certificates are made once per suite and held in a static member; each
 * test gets a fresh LineConnection with a five-second timeout and the path of the test CA.
 * readReply and exchange play the client side of an SMTP dialogue, reading multi-line replies
 * until a line without "-" after the code. Failure cases check the exception type and that the
 * connection ends closed, with nothing delivered.
 */
#include "net/TlsStream.h"
#include "CaptureServer.h"
#include "ExpectTlsRefusal.h"
#include "ScriptedServer.h"
#include "StreamDecorators.h"
#include "TlsTestServer.h"
#include "net/ConnectionError.h"
#include "net/LineConnection.h"
#include "net/PlainStream.h"
#include "net/SocketError.h"
#include "net/TlsContext.h"
#include "net/TlsError.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace serienmail::net;

constexpr auto kTestTimeout = 5000ms;

// The lines of one reply: up to a line whose fourth byte is no "-".
std::vector<std::string> readReply(LineConnection& connection) {
    // readReplyLine is passed the index of the line within the reply, 0 for the first.
    std::vector<std::string> lines{connection.readReplyLine(0)};
    // A line under four bytes also ends the reply, so a bare "250" does not make the loop read on.
    while (lines.back().size() >= 4 && lines.back()[3] == '-')
        lines.push_back(connection.readReplyLine(lines.size()));
    return lines;
}

// Sends command (unless empty), reads the reply and expects its last line to carry code.
std::vector<std::string> exchange(LineConnection& connection, const std::string& command,
                                  const std::string& code) {
    // An empty command only reads, which is how the greeting the server sends unasked is taken.
    if (!command.empty())
        connection.writeLine(command);
    auto lines = readReply(connection);
    // Only the last line's first three bytes are checked; the command is streamed in to name the
    // failing step.
    EXPECT_EQ(lines.back().substr(0, 3), code) << command;
    return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Narrows the int ports the test servers report to the uint16_t that connect takes.
std::uint16_t portOf(int port) {
    return static_cast<std::uint16_t>(port);
}

// A connection and the test certificates shared by the whole suite.
class TlsStreamTest : public ::testing::Test {
protected:
    // The certificates are costly to make, so the suite shares one set; TearDownTestSuite frees it
    // after the last test.
    static void SetUpTestSuite() { certificates = std::make_unique<TlsTestCertificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    // SetUpTestSuite has run by the time a test is constructed, so certificates is set; the
    // timeout is set before any connect.
    TlsStreamTest() : caFile(certificates->pem("ca")) { connection.setTimeout(kTestTimeout); }

    // Connects and encrypts from the first byte.
    void connectTls(const std::string& host, int port) {
        connection.connect(host, portOf(port));
        connection.startTls(host, caFile);
    }

    static std::unique_ptr<TlsTestCertificates> certificates;
    std::string caFile;
    LineConnection connection;
};

std::unique_ptr<TlsTestCertificates> TlsStreamTest::certificates;

// Options for a server that speaks TLS from the first byte, presenting the named certificate of
// TlsTestCertificates, "server" unless given.
TlsTestServer::Options ImplicitTls(const std::string& certificate = "server") {
    TlsTestServer::Options options;
    options.certificate = certificate;
    options.implicitTls = true;
    return options;
}

TEST_F(TlsStreamTest, EncryptsFromTheFirstByteForANameAndForADottedAddress) {
    TlsTestServer server(*certificates, ImplicitTls());
    // The same connection is reused; after close it must report no TLS and an empty version, so
    // the second round starts from the same state as the first.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        connectTls(host, server.implicitPort());
        ASSERT_TRUE(connection.tlsActive());
        const auto version = connection.tlsProtocolVersion();
        // Either version is accepted, since the one negotiated depends on the local TLS library.
        EXPECT_TRUE(version == "TLSv1.2" || version == "TLSv1.3") << version;
        exchange(connection, "", "220");
        const auto capabilities = exchange(connection, "EHLO client", "250");
        EXPECT_NE(capabilities.back().find("HELP"), std::string::npos);
        exchange(connection, "QUIT", "221");
        connection.close();
        EXPECT_FALSE(connection.isOpen());
        EXPECT_FALSE(connection.tlsActive());
        EXPECT_EQ(connection.tlsProtocolVersion(), "");
    }
}

TEST_F(TlsStreamTest, PassesBytesUnchangedUntilStartTls) {
    // Default options give a server that starts in clear and offers STARTTLS in its capabilities.
    TlsTestServer server(*certificates, {});
    connection.connect("localhost", portOf(server.port()));
    EXPECT_FALSE(connection.tlsActive());
    exchange(connection, "", "220");
    EXPECT_TRUE(holds(exchange(connection, "EHLO client", "250"), "250-STARTTLS"));
    exchange(connection, "STARTTLS", "220");
    connection.startTls("localhost", caFile);
    EXPECT_TRUE(connection.tlsActive());
    // The authentication line is checked only in the capabilities sent over the encrypted session.
    EXPECT_TRUE(holds(exchange(connection, "EHLO client", "250"), "250-AUTH LOGIN PLAIN"));
    exchange(connection, "QUIT", "221");
    connection.close();
}

// Whatever came in clear behind the 220 to STARTTLS is dropped, so it cannot pass for an
// answer of the encrypted session.
TEST_F(TlsStreamTest, InputFromBeforeTheSwitchIsDropped) {
    TlsTestServer::Options options;
    // Makes the server put an extra line "250 eingeschleust" in clear behind its 220 to STARTTLS.
    options.injectAfterStartTls = true;
    TlsTestServer server(*certificates, options);
    connection.connect("localhost", portOf(server.port()));
    exchange(connection, "", "220");
    exchange(connection, "EHLO client", "250");
    exchange(connection, "STARTTLS", "220");
    // The injected line sits in the connection's input buffer, counted to the byte.
    EXPECT_EQ(connection.bufferedCount(), std::string("250 eingeschleust\r\n").size());
    // The buffered clear text is dropped before startTls; the next check shows the first encrypted
    // reply is the server's own, ending in "250 AUTH LOGIN", not the injected line.
    connection.dropBufferedInput();
    connection.startTls("localhost", caFile);
    EXPECT_EQ(exchange(connection, "EHLO client", "250").back(), "250 AUTH LOGIN");
    exchange(connection, "QUIT", "221");
    connection.close();
}

// The second connection to the same host and address resumes the first one's session; another
// host name or another CA file means a full handshake with the certificate checked.
TEST_F(TlsStreamTest, ResumesOnlyForTheSameHostAndTrustAnchors) {
    TlsTestServer server(*certificates, ImplicitTls());
    // Each call opens, handshakes, talks and closes, so every handshake starts on a new
    // connection; the result is whether that one resumed.
    const auto handshake = [&](const std::string& host, const std::string& caFile) {
        connection.connect(host, portOf(server.implicitPort()));
        connection.startTls(host, caFile);
        exchange(connection, "", "220");
        exchange(connection, "QUIT", "221");
        const bool resumed = connection.tlsSessionResumed();
        connection.close();
        return resumed;
    };
    const std::string ca = certificates->pem("ca");
    EXPECT_FALSE(handshake("localhost", ca));
    EXPECT_TRUE(handshake("localhost", ca));
    EXPECT_FALSE(handshake("127.0.0.1", ca));
    EXPECT_TRUE(handshake("127.0.0.1", ca));
    TempDir copy;
    // The same CA content under another path is treated as other trust anchors, so the handshake
    // is full again.
    EXPECT_FALSE(handshake("127.0.0.1", copy.write("ca.pem", TempDir::read(ca))));
}

// The handshake's last flight goes out with the first request, the last command with the
// goodbye: one piece each on the wire.
TEST_F(TlsStreamTest, HeldBackOutputSharesTheNextSend) {
    TlsTestServer server(*certificates, {});
    // CountingStream sits under the connection and counts each write in counter.
    WriteRecord counter;
    auto counted =
        connectThrough<CountingStream>("localhost", server.port(), counter, kTestTimeout);
    exchange(counted, "", "220");
    exchange(counted, "EHLO client", "250");
    exchange(counted, "STARTTLS", "220");
    counted.startTls("localhost", caFile);
    const int afterHandshake = counter.writes;
    exchange(counted, "EHLO client", "250");
    // The handshake's last flight and the EHLO go out in a single write.
    EXPECT_EQ(counter.writes, afterHandshake + 1);
    counted.beginWriteBuffer();
    counted.writeLine("QUIT");
    // Between beginWriteBuffer and endWriteBuffer the QUIT is only held: the write count does not
    // move at endWriteBuffer.
    counted.endWriteBuffer();
    EXPECT_EQ(counter.writes, afterHandshake + 1);
    counted.close();
    // close puts the held QUIT and the goodbye on the wire in one write.
    EXPECT_EQ(counter.writes, afterHandshake + 2);
}

// After the goodbye nothing more is written, least of all in clear.
TEST_F(TlsStreamTest, WritingAfterTheGoodbyeFails) {
    TlsTestServer server(*certificates, ImplicitTls());
    // A TlsStream is built by hand over a PlainStream so its own close and write can be reached
    // directly.
    auto plain = std::make_unique<PlainStream>(
        TcpSocket::connect("localhost", portOf(server.implicitPort()), kTestTimeout));
    TlsStream tls(std::move(plain), std::make_shared<TlsContext>(caFile), "localhost",
                  kTestTimeout);
    // The server greets unasked, so input must arrive before read is tried.
    ASSERT_TRUE(tls.waitForInput(kTestTimeout));
    char greeting[64];
    EXPECT_GT(tls.read(greeting, sizeof greeting, kTestTimeout), 0u);
    tls.close();
    // Closing the TlsStream also closes the socket below it.
    EXPECT_FALSE(tls.socket().isOpen());
    // A write after close raises TlsConnectionError instead of going out at all.
    EXPECT_THROW(tls.write("NOOP\r\n"), TlsConnectionError);

    connectTls("localhost", server.implicitPort());
    exchange(connection, "", "220");
    connection.close();
    // Through LineConnection the same situation raises ConnectionClosed.
    EXPECT_THROW(connection.writeLine("NOOP"), ConnectionClosed);
}

// A mail far larger than one TLS record, one write chunk and the held-back output arrives
// byte for byte.
TEST_F(TlsStreamTest, CarriesALargeMailIntact) {
    TlsTestServer server(*certificates, ImplicitTls());
    connectTls("localhost", server.implicitPort());
    exchange(connection, "", "220");
    exchange(connection, "EHLO client", "250");
    exchange(connection, "MAIL FROM:<a@example.org>", "250");
    exchange(connection, "RCPT TO:<b@example.org>", "250");
    exchange(connection, "DATA", "354");
    std::string text = "Subject: gross\r\n\r\n";
    // Lines of "Zeile n", 70 x and CRLF are added until the text reaches 3 MiB, spanning many TLS
    // records and write chunks.
    for (int line = 0; text.size() < 3 * 1024 * 1024; ++line)
        text += "Zeile " + std::to_string(line) + std::string(70, 'x') + "\r\n";
    connection.beginWriteBuffer();
    connection.write(text);
    // The whole body passes through the write buffer; flushWriteBuffer sends it before the "."
    // line ends the data.
    connection.flushWriteBuffer();
    exchange(connection, ".", "250");
    exchange(connection, "QUIT", "221");
    connection.close();
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    // The raw mail the server stored must equal the text byte for byte.
    EXPECT_EQ(mails[0].raw, text);
}

// One refusal case: the certificate the server presents, the host passed to startTls, whether the
// server hangs up mid-handshake, and the refusal kind expected.
struct RefusedHandshake {
    const char* name;
    const char* certificate;
    // A certificate of TlsTestCertificates ("missing" names none); empty: the system's store.
    const char* caFile;
    const char* host;
    bool dropHandshake;
    TlsRefusal refusal;
};

// Each refusal raises its own error and leaves the connection closed, with nothing sent after.
TEST_F(TlsStreamTest, RefusesUntrustedWrongAndBrokenServers) {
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
        {"no host name", "server", "ca", "", false, TlsRefusal::HostName},
        {"CA file missing", "server", "missing", "localhost", false, TlsRefusal::CaFile},
        {"server hangs up in the handshake", "server", "ca", "localhost", true,
         TlsRefusal::Handshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer::Options options = ImplicitTls(c.certificate);
        options.dropHandshake = c.dropHandshake;
        TlsTestServer server(*certificates, options);
        // An empty caFile text selects the system's store; connect always goes to "localhost", so
        // only c.host decides the name check.
        const std::string ca = *c.caFile ? certificates->pem(c.caFile) : "";
        connection.connect("localhost", portOf(server.implicitPort()));
        // ExpectTlsRefusal checks that the action raises the error belonging to c.refusal.
        ExpectTlsRefusal([&] { connection.startTls(c.host, ca); }, c.refusal);
        EXPECT_FALSE(connection.tlsActive());
        EXPECT_FALSE(connection.isOpen());
        // No mail may reach the server after a refused handshake.
        EXPECT_TRUE(server.mails().empty());
    }
}

// Each TLS error wraps its argument in a fixed sentence; the last two checks show TlsNotOffered
// derives from TlsError and from serienmail::Error.
TEST_F(TlsStreamTest, ErrorTextsNameTheCause) {
    EXPECT_STREQ(TlsHostNameMismatch("mail.example.org").what(),
                 "Das Zertifikat des Servers ist nicht für den Host-Namen \"mail.example.org\" "
                 "ausgestellt.");
    EXPECT_STREQ(TlsCertificateUntrusted("self-signed certificate").what(),
                 "Das Zertifikat des Servers ist nicht vertrauenswürdig: self-signed certificate");
    EXPECT_STREQ(TlsHandshakeError("wrong version number").what(),
                 "Die verschlüsselte Verbindung zum Server konnte nicht aufgebaut werden: wrong "
                 "version number");
    EXPECT_STREQ(TlsNotOffered().what(),
                 "Der Server bietet keine verschlüsselte Verbindung (STARTTLS) an. Die Mail wurde "
                 "nicht gesendet.");
    EXPECT_STREQ(TlsCaFileError("/x/ca.pem", "no such file").what(),
                 "Die Zertifikatsdatei \"/x/ca.pem\" kann nicht gelesen werden: no such file");
    EXPECT_STREQ(TlsConnectionError("bad record mac").what(),
                 "Fehler in der verschlüsselten Verbindung: bad record mac");
    EXPECT_THROW(throw TlsNotOffered(), TlsError);
    EXPECT_THROW(throw TlsNotOffered(), serienmail::Error);
}

// A plain SMTP server on the port where TLS was expected: OpenSSL's reason is in the text.
TEST_F(TlsStreamTest, PlainServerOnATlsPortFailsTheHandshakeWithTheReason) {
    // The server sends a plain greeting and closes, which the TLS handshake cannot parse.
    ScriptedServer server({{"220 nur Klartext\r\n", {closeNow()}}});
    connection.connect("localhost", portOf(server.port()));
    try {
        connection.startTls("localhost", caFile);
        FAIL() << "no error";
    } catch (const TlsHandshakeError& error) {
        const std::string text = error.what();
        // rfind at position 0 compared with 0 is a starts-with check.
        EXPECT_EQ(text.rfind("Die verschlüsselte Verbindung zum Server konnte nicht aufgebaut "
                             "werden: ",
                             0),
                  0u);
        // Something must follow ": ", so the TLS library's reason is not empty.
        EXPECT_GT(text.size(), text.find(": ") + 2);
    }
    EXPECT_FALSE(connection.isOpen());
}

// A server that takes the connection and never answers the handshake runs into the time limit.
TEST_F(TlsStreamTest, SilentServerEndsInTheTimeLimit) {
    // CaptureServer accepts the connection but never answers the handshake.
    CaptureServer server;
    // A short timeout keeps the test quick; the handshake must give up after it.
    connection.setTimeout(300ms);
    connection.connect("localhost", portOf(server.port()));
    try {
        connection.startTls("localhost", caFile);
        FAIL() << "no error";
    } catch (const SocketError& error) {
        // The time limit surfaces as SocketError 10060, not as a TLS error.
        EXPECT_EQ(error.number(), 10060);
    }
    EXPECT_FALSE(connection.isOpen());
    EXPECT_NE(server.finish(), "");
}

TEST_F(TlsStreamTest, StartTlsNeedsAnOpenConnection) {
    // startTls before any connect raises ConnectionClosed and leaves TLS off.
    EXPECT_THROW(connection.startTls("localhost", caFile), ConnectionClosed);
    EXPECT_FALSE(connection.tlsActive());
}

// Without startTls the connection never touches TLS.
TEST_F(TlsStreamTest, WithoutStartTlsTheDialogueStaysPlain) {
    // The script greets, then expects exactly "QUIT" and answers it.
    ScriptedServer server({{"220 hier\r\n", {expectLine("QUIT", "221 tschuess\r\n")}}});
    connection.connect("127.0.0.1", portOf(server.port()));
    exchange(connection, "", "220");
    exchange(connection, "QUIT", "221");
    EXPECT_FALSE(connection.tlsActive());
    EXPECT_FALSE(connection.tlsSessionResumed());
    connection.close();
    EXPECT_EQ(server.finish(), "");
}

} // namespace
