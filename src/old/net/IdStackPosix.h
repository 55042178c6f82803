#pragma once

#include "IdStack.h"

// The stack over POSIX sockets. Errors keep the Windows Sockets numbering: errno values are
// mapped by name, resolver failures to 11001..11004. Names are resolved to IPv4 only.
class TIdStackPosix : public TIdStack {
public:
    int BindSocket(TIdStackSocketHandle socket, int family, int port,
                   const std::string& ip) override;
    int CloseSocketId(TIdStackSocketHandle socket) override;
    int ConnectSocket(TIdStackSocketHandle socket, int family, int port, const std::string& ip,
                      int timeoutMs = IdTimeoutInfinite) override;
    std::string LookupHost(const std::string& name) override;
    std::string HostName() override;
    uint16_t HostToNetShort(uint16_t value) override;
    uint16_t NetToHostShort(uint16_t value) override;
    int ReceiveBytes(TIdStackSocketHandle socket, char* buffer, int length, int flags) override;
    int WaitSockets(TIdSocketList* readList, TIdSocketList* writeList, TIdSocketList* errorList,
                    int timeoutMs) override;
    int SendBytes(TIdStackSocketHandle socket, const char* buffer, int length, int flags) override;
    int SetSocketOption(TIdStackSocketHandle socket, int level, int option, const void* value,
                        int length) override;
    int SetSendTimeout(TIdStackSocketHandle socket, int timeoutMs) override;
    TIdStackSocketHandle OpenSocket(int family, int type, int protocol) override;
    int ShutdownSocket(TIdStackSocketHandle socket, int how) override;
    int LastSocketError() override;
    void RemoteAddressOf(TIdStackSocketHandle socket, std::string& ip, int& port) override;
    void LocalAddressOf(TIdStackSocketHandle socket, std::string& ip, int& port) override;

    // The Windows Sockets number of an errno value; unknown values keep 10000 + errno.
    static int MapErrno(int error);
    // The Windows Sockets number of a getaddrinfo result.
    static int MapResolverError(int result);
};
