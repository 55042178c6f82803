/*
 * Owns one socket descriptor of the process's stack together with its local and remote address,
 * and hands every platform call to SocketStack(). OpenHandle creates the descriptor, BindLocal and
 * ConnectRemote fill IP/Port and RemoteIP/RemotePort from what the stack reports, and
 * ReleaseSocket or the destructor shuts down sending, closes and clears the addresses. Waiting for
 * readiness goes through WaitReady, which splits long waits into slices while an anti-freeze hook
 * is active.
 */
#include "IdSocketHandle.h"

#include "IdAntiFreezeBase.h"
#include "IdException.h"

TIdSocketHandle::~TIdSocketHandle() {
    ReleaseSocket(true);
}

void TIdSocketHandle::Assign(const TIdSocketHandle& other) {
    IP = other.IP;
    Port = other.Port;
    RemoteIP = other.RemoteIP;
    RemotePort = other.RemotePort;
}

void TIdSocketHandle::OpenHandle(int type, int protocol) {
    // Any earlier descriptor is closed first and the local address forgotten; if NewSocketHandle
    // raises, isOpen_ is already false, so the handle stays closed.
    ReleaseSocket(true);
    socketId_ = SocketStack()->NewSocketHandle(type, protocol);
    isOpen_ = true;
}

void TIdSocketHandle::ReleaseSocket(bool forgetLocalAddress) {
    if (!isOpen_)
        return;
    // Cleared before the stack calls so a second call, or the destructor after an explicit
    // release, does nothing instead of closing the number twice.
    isOpen_ = false;
    // The results of shutdown and close are not checked, so releasing never raises.
    SocketStack()->ShutdownSocket(socketId_, Id_SD_Send);
    SocketStack()->CloseSocketId(socketId_);
    ResetHandle(forgetLocalAddress);
}

void TIdSocketHandle::ResetHandle(bool forgetLocalAddress) {
    isOpen_ = false;
    socketId_ = Id_INVALID_SOCKET;
    RemoteIP.clear();
    RemotePort = 0;
    if (forgetLocalAddress) {
        IP.clear();
        Port = 0;
    }
}

void TIdSocketHandle::BindLocal() {
    auto& stack = *SocketStack();
    const int result = stack.BindSocket(socketId_, Id_PF_INET, Port, IP);
    // Only an address in use (10048) becomes EIdCouldNotBindSocket; every other failure raises
    // EIdSocketError inside CheckSocketResult.
    if (stack.CheckSocketResult(result, {Id_WSAEADDRINUSE}))
        throw EIdCouldNotBindSocket();
    // Reads back what was really bound, so Port 0 before the call becomes the port the system
    // chose.
    stack.LocalAddressOf(socketId_, IP, Port);
}

void TIdSocketHandle::SetRemote(const std::string& ip, int port) {
    RemoteIP = ip;
    RemotePort = port;
}

int TIdSocketHandle::ConnectRemote(int family, int timeoutMs) {
    auto& stack = *SocketStack();
    const int result = stack.ConnectSocket(socketId_, family, RemotePort, RemoteIP, timeoutMs);
    // Only a successful connect overwrites the addresses with the actual local and peer ones; on
    // failure RemoteIP keeps the requested target.
    if (result != Id_SOCKET_ERROR) {
        stack.LocalAddressOf(socketId_, IP, Port);
        stack.RemoteAddressOf(socketId_, RemoteIP, RemotePort);
    }
    return result;
}

int TIdSocketHandle::ReceiveInto(char* buffer, int length, int flags) {
    return SocketStack()->ReceiveBytes(socketId_, buffer, length, flags);
}

int TIdSocketHandle::SendFrom(const char* buffer, int length, int flags) {
    return SocketStack()->SendBytes(socketId_, buffer, length, flags);
}

void TIdSocketHandle::SetOption(int level, int option, const void* value, int length) {
    auto& stack = *SocketStack();
    stack.CheckSocketResult(stack.SetSocketOption(socketId_, level, option, value, length));
}

bool TIdSocketHandle::WaitReadable(int timeoutMs) {
    return WaitReady(false, timeoutMs);
}

bool TIdSocketHandle::WaitWritable(int timeoutMs) {
    return WaitReady(true, timeoutMs);
}

bool TIdSocketHandle::WaitReady(bool forWriting, int timeoutMs) {
    if (!isOpen_)
        throw EIdConnClosedGracefully();
    if (TIdAntiFreezeBase::HookActive()) {
        const int slice = TIdAntiFreezeBase::ActiveHook()->IdleTimeOut;
        // With no limit, slices of IdleTimeOut are repeated until one finds the socket ready.
        if (timeoutMs == IdTimeoutInfinite) {
            while (!WaitReady(forWriting, slice)) {
            }
            return true;
        }
        // Example with a 5000 ms limit and a 1000 ms slice: the recursion goes down to a 1000 ms
        // call that polls first, and each level above then polls its own last 1000 ms, five slices
        // in all.
        if (timeoutMs > slice) {
            if (WaitReady(forWriting, timeoutMs - slice))
                return true;
            timeoutMs = slice;
        }
    }
    TIdSocketList sockets{socketId_};
    const int ready = forWriting
                          ? SocketStack()->WaitSockets(nullptr, &sockets, nullptr, timeoutMs)
                          : SocketStack()->WaitSockets(&sockets, nullptr, nullptr, timeoutMs);
    TIdAntiFreezeBase::ServiceEvents(ready != 1);
    // A failed wait (-1) counts as not ready.
    return ready == 1;
}
