/*
 * Checks the socket layer over real loopback traffic: socket error numbers and their texts, which
 * host texts bypass the resolver, name look-ups, and a TcpSocket's connect, wait, send, receive,
 * move and close. Listening ports are reported by listenOnLoopback through its out parameter, or
 * chosen by the kernel for RefusingPort, so no test needs a fixed port number. Failures are
 * checked with expectSocketError, which takes the action, the expected number and the full text.
 * Every name used is either answered locally or falls under the reserved "invalid" domain.
 */
#include "net/TcpSocket.h"
#include "ExpectSocketError.h"
#include "Loopback.h"
#include "net/ConnectionError.h"
#include "net/Resolver.h"
#include "net/SocketError.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace serienmail::net;

// Upper bound for waits that should end well before it; only ConnectRunsOutOfTime passes a short
// limit, because there the wait itself must expire.
constexpr auto kTestLimit = 3000ms;

// A descriptor that closes itself.
struct Fd {
    // Negative means nothing to close, so an ::accept that failed with -1 is skipped by the
    // destructor.
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    // Copying is deleted so that no two objects ever close the same descriptor.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// A socket bound to a loopback port the kernel chose. Never listening, it refuses every
// connection.
class RefusingPort {
public:
    // address_ is declared before fd_, so its zero initialiser runs first and bindLoopback then
    // fills it; in the other order the initialiser would wipe the bound port.
    RefusingPort() : fd_(bindLoopback(address_)) {}
    // sin_port is held in network byte order, hence ntohs.
    std::uint16_t port() const { return ntohs(address_.sin_port); }

private:
    sockaddr_in address_{};
    Fd fd_;
};

// A known number yields "Socket-Fehler # n", CRLF and its table text; a number without an entry,
// such as 11001 or 0, yields the header line alone. Comparison is exact, so the trailing blank in
// the 10035 text counts.
TEST(SocketErrorText, NumberLineAndTableText) {
    const std::pair<int, std::string> cases[] = {
        {10060, "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung."},
        {10061, "Socket-Fehler # 10061\r\nVerbindung abgelehnt."},
        {10035, "Socket-Fehler # 10035\r\nDie Operation würde blockieren. "},
        {10047, "Socket-Fehler # 10047\r\nDie Adreßfamilie wird von der Protokollfamilie nicht "
                "unterstützt."},
        {10066, "Socket-Fehler # 10066\r\nVerzeichnis ist nicht leer"},
        {10004, "Socket-Fehler # 10004\r\nUnterbrochener Systemaufruf."},
        {11001, "Socket-Fehler # 11001\r\n"},
        {0, "Socket-Fehler # 0\r\n"},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(SocketError::textOf(number), text) << number;
}

// The second check shows SocketError derives from serienmail::Error, so a handler for the general
// error also catches it.
TEST(SocketErrorText, ErrorCarriesNumberAndText) {
    expectSocketError([] { throw SocketError(10054); }, 10054,
                      "Socket-Fehler # 10054\r\nDie Verbindung wurde von Peer zurückgesetzt.");
    EXPECT_THROW(throw SocketError(10054), serienmail::Error);
}

// Paired errno values map to fixed numbers; an unpaired one comes out as 10000 plus the errno, as
// ENOMEM shows. Resolver failures map to 11001 through 11004.
TEST(SocketErrorNumbers, MapsErrnoAndResolverFailuresByName) {
    const std::pair<int, int> errnos[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {ECONNRESET, 10054},      {EPIPE, 10058},
        {EAGAIN, 10035},       {EADDRINUSE, 10048}, {EINTR, 10004},           {ENOTEMPTY, 10066},
        {EHOSTUNREACH, 10065}, {ENOTCONN, 10057},   {ENOMEM, 10000 + ENOMEM},
    };
    for (const auto& [error, number] : errnos)
        EXPECT_EQ(socketErrorFromErrno(error), number) << error;
    const std::pair<int, int> resolver[] = {
        {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_NODATA, 11004}};
    for (const auto& [result, number] : resolver)
        EXPECT_EQ(socketErrorFromResolver(result), number) << result;
}

// Exactly four dot-separated decimal fields, each worth 0 to 255, qualify. Range decides, not
// digit count: "0255" passes, "1000" and "256" fail. Empty fields, signs and trailing blanks do
// not qualify.
TEST(DottedQuad, WhichTextsQualify) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"0.0.0.0", true},     {"255.255.255.255", true},
        {"10.0.0.1", true},   {"010.000.0.1", true}, {"256.1.1.1", false},
        {"1.2.3", false},     {"1.2.3.4.5", false},  {"1..3.4", false},
        {"a.b.c.d", false},   {"1.2.3.-4", false},   {"", false},
        {"1.2.3.4 ", false},  {"localhost", false},  {"1.2.3.1000", false},
        {"0255.1.2.3", true},
    };
    for (const auto& [text, qualifies] : cases)
        EXPECT_EQ(isDottedQuad(text), qualifies) << text;
}

// Neither "localhost" nor a dotted quad is put to the resolver.
TEST(ResolveToAddress, LocalhostAndDottedQuadsStandForThemselves) {
    // The "localhost" match ignores case.
    for (const char* name : {"LOCALHOST", "localhost", "LocalHost"})
        EXPECT_EQ(resolveToAddress(name), "127.0.0.1") << name;
    EXPECT_EQ(resolveToAddress("10.0.0.1"), "10.0.0.1");
    // A dotted quad comes back as written, leading zeros included.
    EXPECT_EQ(resolveToAddress("0255.1.2.3"), "0255.1.2.3");
}

// A name under the reserved "invalid" domain fails as "host not found" without asking
// any name server, so this test never leaves the machine.
TEST(ResolveToAddress, UnknownHostRaisesHostNotFound) {
    // Upper case, a trailing dot and the bare name "invalid" all still count as the reserved
    // domain.
    for (const char* name : {"kein-server.invalid", "MAIL.EXAMPLE.INVALID.", "invalid"}) {
        SCOPED_TRACE(name);
        expectSocketError([&] { resolveToAddress(name); }, 11001, "Socket-Fehler # 11001\r\n");
    }
}

// Numeric names are answered by the resolver itself, so the look-up path is tested without
// a name server.
TEST(ResolveToAddress, LookupGivesTheFirstAddressAsDottedText) {
    // Numeric input makes lookupHost return the first address as dotted text.
    EXPECT_EQ(lookupHost("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(lookupHost("10.1.2.3"), "10.1.2.3");
}

TEST(LocalHostName, IsTheSystemsName) {
    char name[256] = {};
    // One byte less than the buffer is passed so the zeroed last byte always ends the string, even
    // if the name is cut.
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    EXPECT_FALSE(localHostName().empty());
    EXPECT_EQ(localHostName(), name);
}

// "localhost" and numbers are answered from /etc/hosts and by the resolver itself; names
// under "invalid" are not put to a name server. Nothing here leaves the machine.
TEST(CanonicalHostName, IsTheResolversNameOrEmpty) {
    // The results must be the same whether the limit is zero or five seconds; an unknown name and
    // the empty text give "" rather than an error.
    for (const auto limit : {0ms, 5000ms}) {
        EXPECT_EQ(canonicalHostName("localhost", limit), "localhost");
        EXPECT_EQ(canonicalHostName("127.0.0.1", limit), "127.0.0.1");
        EXPECT_EQ(canonicalHostName("kein-server.invalid", limit), "");
        EXPECT_EQ(canonicalHostName("", limit), "");
    }
}

// A default-built socket holds descriptor -1; each I/O call then raises ConnectionClosed, and
// close on an already closed socket is allowed.
TEST(TcpSocket, ClosedSocketRaisesConnectionClosed) {
    TcpSocket socket;
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.descriptor(), -1);
    EXPECT_THROW(socket.waitReadable(0ms), ConnectionClosed);
    EXPECT_THROW(socket.send("x"), ConnectionClosed);
    char buffer[4];
    EXPECT_THROW(socket.receive(buffer, sizeof buffer), ConnectionClosed);
    socket.close();
    EXPECT_FALSE(socket.isOpen());
}

TEST(TcpSocket, ConnectWaitReceiveAndClose) {
    int port = 0;
    Fd listener(listenOnLoopback(4, port));
    // The mixed-case host goes through the "localhost" shortcut.
    TcpSocket socket =
        TcpSocket::connect("LocalHost", static_cast<std::uint16_t>(port), kTestLimit);
    ASSERT_TRUE(socket.isOpen());
    EXPECT_EQ(socket.peerAddress().ip, "127.0.0.1");
    EXPECT_EQ(socket.peerAddress().port, port);
    EXPECT_EQ(socket.localAddress().ip, "127.0.0.1");
    EXPECT_GT(socket.localAddress().port, 0);
    Fd server(::accept(listener.fd, nullptr, nullptr));

    // Nothing has been sent yet, so a 1 ms wait must report not readable.
    EXPECT_FALSE(socket.waitReadable(1ms));
    EXPECT_TRUE(socket.waitWritable(kTestLimit));
    ASSERT_EQ(::write(server.fd, "hi", 2), 2);
    EXPECT_TRUE(socket.waitReadable(kTestLimit));
    char buffer[8];
    EXPECT_EQ(socket.receive(buffer, sizeof buffer), 2u);

    socket.sendAll("hallo");
    char got[5];
    // MSG_WAITALL keeps recv waiting until all five bytes are in, even if they arrive in pieces.
    ASSERT_EQ(::recv(server.fd, got, sizeof got, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(got, 5), "hallo");

    // Moving hands the descriptor over; the moved-from socket is closed.
    TcpSocket moved = std::move(socket);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_TRUE(moved.isOpen());
    moved.close();
    EXPECT_FALSE(moved.isOpen());
    // recv returning 0 shows the server sees end of stream, so close on the moved-to socket really
    // shut the descriptor.
    EXPECT_EQ(::recv(server.fd, got, sizeof got, 0), 0);
}

TEST(TcpSocket, PeerCloseMakesItReadableWithNothingToReceive) {
    int port = 0;
    Fd listener(listenOnLoopback(4, port));
    TcpSocket socket =
        TcpSocket::connect("127.0.0.1", static_cast<std::uint16_t>(port), kTestLimit);
    ::close(::accept(listener.fd, nullptr, nullptr));
    EXPECT_TRUE(socket.waitReadable(kTestLimit));
    char buffer[8];
    // End of stream shows as a zero count from receive, not as an exception.
    EXPECT_EQ(socket.receive(buffer, sizeof buffer), 0u);
}

TEST(TcpSocket, RefusedPort) {
    RefusingPort refusing;
    expectSocketError([&] { TcpSocket::connect("127.0.0.1", refusing.port(), kTestLimit); }, 10061,
                      "Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
}

// A listener whose queue is full takes no further connection: connecting to it waits until
// the client's own limit runs out.
TEST(TcpSocket, ConnectRunsOutOfTime) {
    FullLoopbackListener busy;
    expectSocketError(
        [&] { TcpSocket::connect("127.0.0.1", static_cast<std::uint16_t>(busy.port()), 300ms); },
        10060, "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
}

TEST(TcpSocket, UnknownHost) {
    expectSocketError([] { TcpSocket::connect("kein-server.invalid", 25, kTestLimit); }, 11001,
                      "Socket-Fehler # 11001\r\n");
}

} // namespace
