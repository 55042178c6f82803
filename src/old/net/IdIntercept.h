#pragma once

#include "IdComponent.h"

#include <functional>
#include <string>

class TIdTCPConnection;

// A hook on a connection's traffic: it is told of connect, disconnect and of the bytes
// received and sent, and may take over receiving and sending altogether (an encrypting
// layer does so). The base class takes nothing over.
class TIdConnectionIntercept : public TIdBaseComponent {
public:
    // Leaving, it detaches itself from the connection it is set on.
    ~TIdConnectionIntercept() override;

    std::function<void(TIdConnectionIntercept& sender)> OnConnect;

    // The connection has been opened; the default fires OnConnect.
    virtual void Connect(TIdTCPConnection& connection);
    virtual void Disconnect();
    virtual void DataReceived(const char* bytes, int count);
    virtual void DataSent(const char* bytes, int count);

    // When true the connection receives through Receive instead of its socket.
    virtual bool HandlesReceive() const { return false; }
    // When true the connection sends through Send instead of its socket.
    virtual bool HandlesSend() const { return false; }
    // Like recv/send: bytes moved, 0 when the peer closed, -1 on failure (the connection
    // then reads the reason from the socket stack).
    virtual int Receive(char* buffer, int length);
    virtual int Send(const char* buffer, int length);
    // Bytes already received and decoded that a wait on the socket would not see.
    virtual int PendingBytes() const { return 0; }

protected:
    // The connection last told of a connect, until the disconnect.
    TIdTCPConnection* connection_ = nullptr;

private:
    friend class TIdTCPConnection;
    TIdTCPConnection* attachedTo_ = nullptr;
};
