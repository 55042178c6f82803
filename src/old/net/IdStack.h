#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using TIdStackSocketHandle = int;

constexpr TIdStackSocketHandle Id_INVALID_SOCKET = -1;
constexpr int Id_SOCKET_ERROR = -1;
constexpr int Id_PF_INET = 2;
constexpr int Id_SOCK_STREAM = 1;
constexpr int Id_IPPROTO_IP = 0;
constexpr int Id_IPPROTO_TCP = 6;
constexpr int Id_TCP_NODELAY = 1;
constexpr int Id_SD_Send = 1;

// Time-outs are milliseconds; this one means no limit.
constexpr int IdTimeoutInfinite = -2;

// Error numbers in the Windows Sockets numbering that the layers above look at by name.
constexpr int Id_WSAEWOULDBLOCK = 10035;
constexpr int Id_WSAEINPROGRESS = 10036;
constexpr int Id_WSAEADDRINUSE = 10048;
constexpr int Id_WSAESHUTDOWN = 10058;
constexpr int Id_WSAETIMEDOUT = 10060;
constexpr int Id_WSAECONNREFUSED = 10061;
constexpr int Id_WSAHOST_NOT_FOUND = 11001;
constexpr int Id_WSATRY_AGAIN = 11002;
constexpr int Id_WSANO_RECOVERY = 11003;
constexpr int Id_WSANO_DATA = 11004;

// One select() call may watch at most this many sockets per list.
constexpr size_t IdMaxSocketsPerSet = 64;

using TIdSocketList = std::vector<TIdStackSocketHandle>;

// The process's socket library behind one abstract class. Addresses travel as dotted IPv4
// text, ports in host byte order; a failing call returns -1 and LastSocketError tells why.
class TIdStack {
public:
    TIdStack() = default;
    virtual ~TIdStack() = default;
    TIdStack(const TIdStack&) = delete;
    TIdStack& operator=(const TIdStack&) = delete;

    // Creates the implementation for this platform; raises when the library cannot start.
    static TIdStack* CreateStack();

    virtual int BindSocket(TIdStackSocketHandle socket, int family, int port,
                           const std::string& ip) = 0;
    virtual int CloseSocketId(TIdStackSocketHandle socket) = 0;
    // Connects, giving up after timeoutMs (IdTimeoutInfinite: wait as long as the platform
    // does); running out fails with 10060.
    virtual int ConnectSocket(TIdStackSocketHandle socket, int family, int port,
                              const std::string& ip, int timeoutMs = IdTimeoutInfinite) = 0;
    virtual std::string LookupHost(const std::string& name) = 0;
    virtual std::string HostName() = 0;
    virtual uint16_t HostToNetShort(uint16_t value) = 0;
    virtual uint16_t NetToHostShort(uint16_t value) = 0;
    virtual int ReceiveBytes(TIdStackSocketHandle socket, char* buffer, int length, int flags) = 0;
    // Null lists are absent; given lists hold at most IdMaxSocketsPerSet sockets and are
    // replaced by the ready ones. Returns the platform's count, -1 on failure.
    virtual int WaitSockets(TIdSocketList* readList, TIdSocketList* writeList,
                            TIdSocketList* errorList, int timeoutMs) = 0;
    // Never raises a signal when the peer has gone.
    virtual int SendBytes(TIdStackSocketHandle socket, const char* buffer, int length,
                          int flags) = 0;
    virtual int SetSocketOption(TIdStackSocketHandle socket, int level, int option,
                                const void* value, int length) = 0;
    // Lets a blocked send give up after timeoutMs (failing with 10035); IdTimeoutInfinite
    // takes the limit away.
    virtual int SetSendTimeout(TIdStackSocketHandle socket, int timeoutMs) = 0;
    virtual TIdStackSocketHandle OpenSocket(int family, int type, int protocol) = 0;
    virtual int ShutdownSocket(TIdStackSocketHandle socket, int how) = 0;
    virtual std::string SocketErrorText(int errorNumber);
    virtual int LastSocketError() = 0;
    virtual void RemoteAddressOf(TIdStackSocketHandle socket, std::string& ip, int& port) = 0;
    virtual void LocalAddressOf(TIdStackSocketHandle socket, std::string& ip, int& port) = 0;
    virtual std::string AddressToText(const uint8_t address[4]);
    virtual void TextToAddress(const std::string& text, uint8_t address[4]);

    std::string ResolveToAddress(const std::string& host);
    bool IsDottedQuad(const std::string& text) const;
    // The four bytes of TextToAddress in network order.
    uint32_t TextToAddressValue(const std::string& text);
    // False when result is not -1; true when the last error is tolerated; raises otherwise.
    bool CheckSocketResult(int result, std::initializer_list<int> tolerated = {});
    [[noreturn]] void ThrowSocketError(int errorNumber);
    TIdStackSocketHandle NewSocketHandle(int type, int protocol);
};

// The one stack of the process while a network component exists, else null.
TIdStack* SocketStack();
