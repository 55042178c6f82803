/*
 * Opens a client connection. It clears the previous connection's state, creates a stream socket,
 * binds the local address, resolves Host and, when UseNagle is false, turns off Nagle. It then
 * connects within the time limit, starts the connection's send time-out and intercept, and reports
 * the connection through status events and OnConnected. Any failure on the way marks the
 * connection failed, closes it and rethrows the first error.
 */
#include "IdTCPClient.h"

#include "IdStack.h"

void TIdTCPClient::OpenConnection() {
    if (SocketHandle().IsOpen())
        throw EIdAlreadyConnected();
    ResetState();
    auto& handle = SocketHandle();
    handle.OpenHandle(Id_SOCK_STREAM, Id_IPPROTO_IP);
    try {
        auto& stack = *SocketStack();
        handle.IP = BoundIP;
        handle.Port = 0;
        handle.BindLocal();
        if (!stack.IsDottedQuad(Host))
            ReportStatus(StatusResolving, Host);
        handle.SetRemote(stack.ResolveToAddress(Host), Port);
        if (!UseNagle) {
            const int noDelay = 1;
            handle.SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, &noDelay, sizeof noDelay);
        }
        ReportStatus(StatusConnecting, handle.RemoteIP);
        // A ConnectTimeout of 0 or below waits for the connect without limit.
        const int timeout = ConnectTimeout > 0 ? ConnectTimeout : IdTimeoutInfinite;
        stack.CheckSocketResult(handle.ConnectRemote(Id_PF_INET, timeout));
    } catch (...) {
        ConnectionFailed();
        try {
            Close();
        } catch (...) {
            // The first error is the one worth reporting.
        }
        throw;
    }
    ConnectionOpened();
    ReportStatus(StatusConnected, handle.RemoteIP);
    FireConnected();
}

void TIdTCPClient::FireConnected() {
    if (OnConnected)
        OnConnected(*this);
}
