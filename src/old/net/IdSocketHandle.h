#pragma once

#include "IdStack.h"

#include <string>

// One socket with its local and remote address, used through SocketStack().
class TIdSocketHandle {
public:
    TIdSocketHandle() = default;
    ~TIdSocketHandle();
    TIdSocketHandle(const TIdSocketHandle&) = delete;
    TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

    // Copies the addresses and ports, not the socket.
    void Assign(const TIdSocketHandle& other);

    // Local address: what to bind to before BindLocal (empty: any), what was bound after.
    std::string IP;
    int Port = 0;
    // The address to connect to; after connecting the actual peer.
    std::string RemoteIP;
    int RemotePort = 0;

    TIdStackSocketHandle SocketId() const { return socketId_; }
    bool IsOpen() const { return isOpen_; }

    void OpenHandle(int type = Id_SOCK_STREAM, int protocol = Id_IPPROTO_IP);
    void ReleaseSocket(bool forgetLocalAddress = true);
    void ResetHandle(bool forgetLocalAddress = true);
    void BindLocal();
    void SetRemote(const std::string& ip, int port);
    // Returns the platform result; a failure is for the caller to check.
    int ConnectRemote(int family = Id_PF_INET, int timeoutMs = IdTimeoutInfinite);
    int ReceiveInto(char* buffer, int length, int flags = 0);
    int SendFrom(const char* buffer, int length, int flags = 0);
    void SetOption(int level, int option, const void* value, int length);
    // Both waits are cut into slices of the active hook's IdleTimeOut, with the window
    // serviced after each slice that ended without the socket becoming ready.
    bool WaitReadable(int timeoutMs);
    // Whether the socket can take more bytes to send within the time.
    bool WaitWritable(int timeoutMs);

private:
    bool WaitReady(bool forWriting, int timeoutMs);

    TIdStackSocketHandle socketId_ = Id_INVALID_SOCKET;
    bool isOpen_ = false;
};
