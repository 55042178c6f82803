/*
 * Tests the POSIX socket stack and the socket handle built on it. They cover socket error numbers
 * and their German message texts, the mapping of errno and resolver results onto those numbers,
 * dotted-quad parsing and formatting, host resolution, and the wait over socket lists. They also
 * cover the process-wide stack that components create and free, and the handle's open, connect,
 * wait and release steps against a loopback listener. The tests share two process-wide pieces of
 * state: the stack, which StackLifetime expects to be absent when it starts, and the active
 * anti-freeze hook, which a CountingHook holds only while it lives.
 */
#include "ExpectSocketError.h"
#include "IdAntiFreezeBase.h"
#include "IdComponent.h"
#include "IdException.h"
#include "IdSocketHandle.h"
#include "IdStackPosix.h"
#include "Loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket descriptor that closes itself.
struct Fd {
    // Owned descriptor; a negative value means there is nothing to close, for example when accept
    // or socket returned -1.
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        // The guard keeps a failed call's -1 from being handed to close.
        if (fd >= 0)
            ::close(fd);
    }
};

// A listening loopback socket on a port the kernel chose.
std::unique_ptr<Fd> Listener(int& port) {
    // ListenOnLoopback fills in port; the returned pointer keeps the listener open for as long as
    // the test holds it.
    return std::make_unique<Fd>(ListenOnLoopback(4, port));
}

// Every text starts with "Socket-Fehler # N" and CR LF, followed by the table text for N. Numbers
// without table text, such as 11001 and 0, get the header line alone. The trailing space after the
// 10035 text is part of the expected string.
TEST(SocketErrorText, NumberLineAndTableText) {
    TIdStackPosix stack;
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
        EXPECT_EQ(stack.SocketErrorText(number), text) << number;
}

// ExpectSocketError checks both the error number and the full message of the thrown
// EIdSocketError.
TEST(SocketErrorText, ThrowSocketErrorCarriesNumberAndText) {
    TIdStackPosix stack;
    ExpectSocketError([&] { stack.ThrowSocketError(10054); }, 10054,
                      "Socket-Fehler # 10054\r\nDie Verbindung wurde von Peer zurückgesetzt.");
}

// Both mappings are static. errno values land on numbers in the 10000 range, and getaddrinfo's EAI
// codes land on 11001 to 11004.
TEST(PosixStack, MapsErrnoAndResolverFailuresByName) {
    const std::pair<int, int> errnos[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {ECONNRESET, 10054}, {EPIPE, 10058},
        {EAGAIN, 10035},       {EADDRINUSE, 10048}, {EINTR, 10004},      {ENOTEMPTY, 10066},
        {EHOSTUNREACH, 10065}, {ENOTCONN, 10057},
    };
    for (const auto& [error, number] : errnos)
        EXPECT_EQ(TIdStackPosix::MapErrno(error), number) << error;
    const std::pair<int, int> resolver[] = {
        {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_NODATA, 11004}};
    for (const auto& [result, number] : resolver)
        EXPECT_EQ(TIdStackPosix::MapResolverError(result), number) << result;
}

// A text qualifies only as exactly four non-empty decimal parts, each at most 255, with no sign
// and no trailing blank. Leading zeros are allowed: "0255" is 255 and passes, while "1000" is too
// large.
TEST(DottedQuad, WhichTextsQualify) {
    TIdStackPosix stack;
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"0.0.0.0", true},     {"255.255.255.255", true},
        {"10.0.0.1", true},   {"010.000.0.1", true}, {"256.1.1.1", false},
        {"1.2.3", false},     {"1.2.3.4.5", false},  {"1..3.4", false},
        {"a.b.c.d", false},   {"1.2.3.-4", false},   {"", false},
        {"1.2.3.4 ", false},  {"localhost", false},  {"1.2.3.1000", false},
        {"0255.1.2.3", true},
    };
    for (const auto& [text, qualifies] : cases)
        EXPECT_EQ(stack.IsDottedQuad(text), qualifies) << text;
}

// Leading zeros are read as decimal, so "010" gives 10 and not octal 8. AddressToText writes each
// byte back without leading zeros.
TEST(DottedQuad, TextToAddressAndBack) {
    TIdStackPosix stack;
    const struct {
        const char* text;
        uint8_t bytes[4];
        const char* back;
    } cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}, "127.0.0.1"},
        {"010.001.0.255", {10, 1, 0, 255}, "10.1.0.255"},
        {"192.168.178.20", {192, 168, 178, 20}, "192.168.178.20"},
    };
    for (const auto& c : cases) {
        uint8_t address[4] = {};
        // TextToAddress fills the four bytes in the order they appear in the text.
        stack.TextToAddress(c.text, address);
        EXPECT_EQ(std::vector<uint8_t>(address, address + 4),
                  std::vector<uint8_t>(c.bytes, c.bytes + 4))
            << c.text;
        EXPECT_EQ(stack.AddressToText(address), c.back);
    }
    EXPECT_EQ(stack.TextToAddressValue("127.0.0.1"), htonl(0x7F000001));
    uint8_t address[4];
    // A non-digit part or a missing part throws instead of leaving zeros in the buffer.
    EXPECT_THROW(stack.TextToAddress("1.x.3.4", address), std::invalid_argument);
    EXPECT_THROW(stack.TextToAddress("1.2.3", address), std::invalid_argument);
}

// Records look-ups instead of asking the resolver.
class RecordingStack : public TIdStackPosix {
public:
    std::vector<std::string> lookedUp;
    // Records each name and returns a fixed address, so the test can tell whether ResolveToAddress
    // took the look-up path.
    std::string LookupHost(const std::string& name) override {
        lookedUp.push_back(name);
        return "10.9.8.7";
    }
};

TEST(ResolveToAddress, LooksUpOnlyWhatIsNeitherLocalhostNorDotted) {
    RecordingStack stack;
    EXPECT_EQ(stack.ResolveToAddress("LOCALHOST"), "127.0.0.1");
    EXPECT_EQ(stack.ResolveToAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(stack.ResolveToAddress("LocalHost"), "127.0.0.1");
    EXPECT_EQ(stack.ResolveToAddress("10.0.0.1"), "10.0.0.1");
    EXPECT_TRUE(stack.lookedUp.empty());
    EXPECT_EQ(stack.ResolveToAddress("256.1.1.1"), "10.9.8.7");
    EXPECT_EQ(stack.lookedUp, std::vector<std::string>{"256.1.1.1"});
}

// A name under the reserved "invalid" domain fails as "host not found" without asking
// any name server, so this test never leaves the machine.
TEST(ResolveToAddress, UnknownHostRaisesHostNotFound) {
    TIdStackPosix stack;
    for (const char* name : {"kein-server.invalid", "MAIL.EXAMPLE.INVALID.", "invalid"}) {
        try {
            stack.ResolveToAddress(name);
            FAIL() << name << " resolved";
        } catch (const EIdSocketError& e) {
            // 11001 is what MapResolverError gives for EAI_NONAME, and the message carries no
            // table text.
            EXPECT_EQ(e.ErrorNumber(), 11001) << name;
            EXPECT_EQ(e.Message(), "Socket-Fehler # 11001\r\n") << name;
        }
    }
}

// Numeric names are answered by the resolver itself, so the look-up path is tested without
// a name server.
TEST(ResolveToAddress, LookupGivesTheFirstAddressAsDottedText) {
    TIdStackPosix stack;
    EXPECT_EQ(stack.LookupHost("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(stack.LookupHost("10.1.2.3"), "10.1.2.3");
}

// 65 socket pairs put 65 entries in the list. Both a read list and a write list of that size throw
// EIdStackSetSizeExceeded, while 64 entries are accepted.
TEST(WaitSockets, AtMost64SocketsPerList) {
    TIdStackPosix stack;
    std::vector<std::unique_ptr<Fd>> sockets;
    TIdSocketList list;
    for (int i = 0; i < 65; ++i) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // Both ends are kept open. A socket whose peer has closed reads as ready (end of file),
        // which would make the final wait report it.
        sockets.push_back(std::make_unique<Fd>(pair[0]));
        sockets.push_back(std::make_unique<Fd>(pair[1]));
        list.push_back(pair[0]);
    }
    // Copies are passed because WaitSockets rewrites the list it is given.
    TIdSocketList tooMany = list;
    EXPECT_THROW(stack.WaitSockets(&tooMany, nullptr, nullptr, 0), EIdStackSetSizeExceeded);
    TIdSocketList tooManyToWrite = list;
    EXPECT_THROW(stack.WaitSockets(nullptr, &tooManyToWrite, nullptr, 0), EIdStackSetSizeExceeded);
    // The same call is repeated only to inspect the exception's message text.
    try {
        stack.WaitSockets(&tooMany, nullptr, nullptr, 0);
    } catch (const EIdStackSetSizeExceeded& e) {
        EXPECT_EQ(e.Message(), "Mengengröße überschritten.");
    }
    list.pop_back();
    // A zero time-out only polls. No socket is ready, so the count is 0 and the list is emptied
    // down to the ready ones.
    EXPECT_EQ(stack.WaitSockets(&list, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(list.empty());
}

TEST(WaitSockets, ReportsOnlyTheReadySockets) {
    TIdStackPosix stack;
    int pair[2][2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair[0]), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair[1]), 0);
    Fd a0(pair[0][0]), a1(pair[0][1]), b0(pair[1][0]), b1(pair[1][1]);
    // One byte written into b1 makes only b0 readable; a0's peer a1 stays open and silent.
    ASSERT_EQ(::write(b1.fd, "x", 1), 1);
    TIdSocketList readList{a0.fd, b0.fd};
    EXPECT_EQ(stack.WaitSockets(&readList, nullptr, nullptr, 1000), 1);
    // After the wait, the list holds only the socket that was ready.
    EXPECT_EQ(readList, TIdSocketList{b0.fd});
}

// The stack exists only while at least one TIdComponent lives. The test therefore needs no
// component left over from earlier tests.
TEST(StackLifetime, FirstComponentCreatesLastOneFrees) {
    ASSERT_EQ(TIdComponent::StackUsers(), 0);
    EXPECT_EQ(SocketStack(), nullptr);
    {
        TIdComponent first;
        TIdStack* stack = SocketStack();
        ASSERT_NE(stack, nullptr);
        {
            TIdComponent second;
            EXPECT_EQ(TIdComponent::StackUsers(), 2);
            EXPECT_EQ(SocketStack(), stack);
        }
        EXPECT_EQ(SocketStack(), stack);
        // LocalHostName goes through the stack that first keeps alive.
        EXPECT_FALSE(first.LocalHostName().empty());
    }
    EXPECT_EQ(TIdComponent::StackUsers(), 0);
    EXPECT_EQ(SocketStack(), nullptr);
}

// Socket handles need the process's stack, which a component keeps alive.
class SocketHandleTest : public ::testing::Test {
protected:
    // Declared before handle, so it is constructed first and destroyed last, keeping the stack
    // alive for the handle's whole life.
    TIdComponent keepsStack;
    TIdSocketHandle handle;
};

// Waiting on a handle that was never opened throws EIdConnClosedGracefully. Releasing it does
// nothing and it stays closed.
TEST_F(SocketHandleTest, ClosedHandle) {
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(handle.SocketId(), Id_INVALID_SOCKET);
    EXPECT_THROW(handle.WaitReadable(IdTimeoutInfinite), EIdConnClosedGracefully);
    handle.ReleaseSocket(true);
    EXPECT_FALSE(handle.IsOpen());
}

TEST_F(SocketHandleTest, ConnectWaitAndRelease) {
    int port = 0;
    auto listener = Listener(port);
    handle.OpenHandle();
    handle.IP = "127.0.0.1";
    // With Port left at 0, the kernel picks the local port and BindLocal writes it back into Port.
    handle.BindLocal();
    EXPECT_EQ(handle.IP, "127.0.0.1");
    EXPECT_GT(handle.Port, 0);
    handle.SetRemote("127.0.0.1", port);
    ASSERT_NE(handle.ConnectRemote(), Id_SOCKET_ERROR);
    EXPECT_EQ(handle.RemotePort, port);
    // The kernel completed the connection into the listener's queue, so accept returns it at once.
    Fd server(::accept(listener->fd, nullptr, nullptr));

    // A zero time-out polls; no data has been sent yet.
    EXPECT_FALSE(handle.WaitReadable(0));
    ASSERT_EQ(::write(server.fd, "hi", 2), 2);
    EXPECT_TRUE(handle.WaitReadable(2000));
    char buffer[8];
    EXPECT_EQ(handle.ReceiveInto(buffer, sizeof buffer), 2);

    // Assign copies the addressing fields but not the open socket.
    TIdSocketHandle copy;
    copy.Assign(handle);
    EXPECT_EQ(copy.RemotePort, port);
    EXPECT_FALSE(copy.IsOpen());

    // Releasing clears the remote address but keeps the local IP.
    handle.ReleaseSocket(false);
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(handle.RemoteIP, "");
    EXPECT_EQ(handle.IP, "127.0.0.1");
}

// Binding to the port the listener already holds raises EIdCouldNotBindSocket with the
// address-in-use text.
TEST_F(SocketHandleTest, AddressInUseRaisesCouldNotBind) {
    int port = 0;
    auto listener = Listener(port);
    handle.OpenHandle();
    handle.IP = "127.0.0.1";
    handle.Port = port;
    try {
        handle.BindLocal();
        FAIL() << "bound a port in use";
    } catch (const EIdCouldNotBindSocket& e) {
        EXPECT_EQ(e.Message(),
                  "Socket konnte nicht gebunden werden. Adresse und Port werden bereits benutzt.");
    }
}

// Counts the calls to service the window system; may act on a call.
class CountingHook : public TIdAntiFreezeBase {
public:
    // Number of ProcessEvents calls so far; the test resets it between phases.
    int calls = 0;
    // Optional action run on each call, after calls has been counted.
    std::function<void()> onCall;
    void ProcessEvents() override {
        ++calls;
        if (onCall)
            onCall();
    }
};

// With IdleTimeOut 20, a 60 ms wait is cut into 60 / 20 = 3 slices and the hook is serviced once
// per slice. While Active is false, waits are not sliced and the hook is not called.
TEST_F(SocketHandleTest, ActiveHookSlicesWaitsAndServicesEvents) {
    int port = 0;
    auto listener = Listener(port);
    handle.OpenHandle();
    handle.BindLocal();
    handle.SetRemote("127.0.0.1", port);
    ASSERT_NE(handle.ConnectRemote(), Id_SOCKET_ERROR);
    Fd server(::accept(listener->fd, nullptr, nullptr));
    {
        CountingHook hook;
        // Constructing a hook makes it the active one; its destruction clears that again, as the
        // last check shows.
        EXPECT_EQ(TIdAntiFreezeBase::ActiveHook(), &hook);
        hook.IdleTimeOut = 20;
        EXPECT_FALSE(handle.WaitReadable(60));
        EXPECT_EQ(hook.calls, 3);

        hook.Active = false;
        EXPECT_FALSE(handle.WaitReadable(30));
        EXPECT_EQ(hook.calls, 3);

        hook.Active = true;
        hook.calls = 0;
        // Writes on the second call, so the infinite wait finds data in the slice after it and
        // stops with calls at 2.
        hook.onCall = [&] {
            if (hook.calls == 2) {
                ASSERT_EQ(::write(server.fd, "x", 1), 1);
            }
        };
        EXPECT_TRUE(handle.WaitReadable(IdTimeoutInfinite));
        EXPECT_EQ(hook.calls, 2);

        // Data waiting is not idle: a hook that runs only when idle is left alone.
        EXPECT_TRUE(handle.WaitReadable(0));
        EXPECT_EQ(hook.calls, 2);
        // The explicit call services the active hook once, raising calls from 2 to 3.
        TIdAntiFreezeBase::ServiceEvents(false, true);
        EXPECT_EQ(hook.calls, 3);
    }
    EXPECT_EQ(TIdAntiFreezeBase::ActiveHook(), nullptr);
}

} // namespace
