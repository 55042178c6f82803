#pragma once

#include "IdException.h"
#include "IdIntercept.h"

#include <memory>

class TIdSocketHandle;
#include <string>

// Root of the errors of an encrypted connection.
class EIdTLSError : public EIdException {
public:
    using EIdException::EIdException;
};

// The handshake failed for a reason other than the certificate; OpenSSL's reason is appended.
class EIdTLSHandshakeFailed : public EIdTLSError {
public:
    explicit EIdTLSHandshakeFailed(const std::string& reason);
};

// The server's certificate does not lead to a trusted issuer (or is otherwise not valid).
class EIdTLSCertificateUntrusted : public EIdTLSError {
public:
    explicit EIdTLSCertificateUntrusted(const std::string& reason);
};

// The server's certificate is valid but made out for another host.
class EIdTLSHostNameMismatch : public EIdTLSError {
public:
    explicit EIdTLSHostNameMismatch(const std::string& host);
};

// Encryption was asked for, and the server does not offer it: nothing goes out in clear.
class EIdTLSNotOffered : public EIdTLSError {
public:
    EIdTLSNotOffered();
};

// The file of trusted certificates cannot be used.
class EIdTLSCAFileError : public EIdTLSError {
public:
    EIdTLSCAFileError(const std::string& path, const std::string& reason);
};

// The encrypted connection broke after the handshake (a damaged record, an alert).
class EIdTLSConnectionError : public EIdTLSError {
public:
    explicit EIdTLSConnectionError(const std::string& reason);
};

// TLS (1.2 or newer, OpenSSL) on a connection's own socket. Set as the connection's intercept
// and enabled before connecting, it passes bytes through unchanged until StartTLS has run the
// handshake; from then on it takes over receiving and sending. The server's certificate must
// lead to a trusted issuer (CAFile, or the system's store) and name Host.
//
// OpenSSL works on memory buffers; the intercept moves the bytes through the connection's
// socket itself, so every wait keeps the connection's ReadTimeout and every socket error
// keeps its Windows Sockets number. Encrypted output is held back (up to 64 KiB) until the
// next read or Shutdown, so that a request and the handshake's last flight, or "Quit" and
// the goodbye, leave in one segment.
class TIdSSLIntercept : public TIdConnectionIntercept {
public:
    TIdSSLIntercept();
    ~TIdSSLIntercept() override;

    // The name (or dotted address) the certificate must carry; a name is also sent as SNI.
    std::string Host;
    // PEM file of trusted certificates; empty means the system's trust store.
    std::string CAFile;

    // Runs the handshake on the connected socket. Any failure closes the connection (nothing
    // more is written to it) and raises: EIdTLSCertificateUntrusted, EIdTLSHostNameMismatch,
    // EIdTLSHandshakeFailed, EIdTLSCAFileError, or EIdSocketError 10060 when the server
    // does not answer in time.
    void StartTLS();
    // Says goodbye in TLS (close_notify) without waiting for the answer; the connection is
    // closed afterwards by its owner. Writing after it fails; nothing goes out in clear.
    void Shutdown();
    // The handshake is done and the connection encrypted.
    bool Active() const { return active_; }
    // The protocol negotiated ("TLSv1.3"), empty before the handshake.
    std::string ProtocolVersion() const;
    // The handshake resumed the session of an earlier connection to the same host and address
    // (made with the same CAFile) instead of checking the certificate again.
    bool SessionResumed() const;

    void Disconnect() override;
    bool HandlesReceive() const override { return active_; }
    bool HandlesSend() const override { return active_; }
    int Receive(char* buffer, int length) override;
    int Send(const char* buffer, int length) override;
    int PendingBytes() const override;

private:
    struct Context;
    struct Session;

    void Handshake();
    [[noreturn]] void RaiseHandshakeError();
    // Writes what OpenSSL has produced to the socket; false on a socket failure.
    bool FlushOutput();
    int SendRaw(TIdSocketHandle& socket, const char* data, int length);
    // The connection's ReadTimeout as a wait limit.
    int WaitLimit() const;
    // Closes the connection and raises EIdSocketError 10060.
    [[noreturn]] void RaiseTimeout();
    // Waits for and receives raw bytes for OpenSSL: the count, 0 when the peer closed, -1 on
    // a socket failure. Running out of ReadTimeout closes the connection and raises 10060.
    int FillInput();
    // Closes the connection after a failure; nothing more is written to it.
    void Abandon();
    [[noreturn]] void FailConnection();
    void EndSession();

    std::unique_ptr<Context> context_;
    std::unique_ptr<Session> session_;
    bool active_ = false;
};
