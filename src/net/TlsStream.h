#pragma once

#include "net/Stream.h"

#include <chrono>
#include <memory>
#include <openssl/types.h>
#include <string>

namespace serienmail::net {

class TlsContext;

// TLS (OpenSSL) over another stream, which carries the encrypted bytes: over a fresh
// connection for TLS from the first byte, or over one that has spoken in clear (STARTTLS).
//
// OpenSSL works on memory buffers and this class moves the bytes through the inner stream, so
// the caller's time limit bounds the whole handshake and each whole read, and every socket
// error keeps its number. Encrypted output
// is held back (up to 64 KiB) until flush(), the next read or close(), so that a request and
// the handshake's last flight, or the last command and the goodbye, leave in one segment.
class TlsStream : public Stream {
public:
    // Runs the handshake. The server's certificate must lead to one of context's trust anchors
    // and name host (a name or a dotted address; a name also goes out as SNI); the handshake
    // must be done within limit. Failures raise TlsCertificateUntrusted, TlsHostNameMismatch,
    // TlsHandshakeError or SocketError (10060 when the server does not answer in time); the inner
    // stream is then closed without a goodbye.
    TlsStream(std::unique_ptr<Stream> inner, std::shared_ptr<TlsContext> context,
              const std::string& host, std::chrono::milliseconds limit);
    ~TlsStream() override;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    bool waitForInput(std::chrono::milliseconds limit) override;
    // A broken record or an alert raises TlsConnectionError.
    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds limit) override;
    // Writing after close() raises TlsConnectionError; nothing goes out in clear.
    void write(std::string_view bytes) override;
    void flush() override;
    std::size_t pendingBytes() const override;
    void close() noexcept override;
    TcpSocket& socket() override;

    // The protocol negotiated ("TLSv1.3").
    std::string protocolVersion() const;
    // The handshake resumed the session of an earlier connection to the same host and address
    // (made with the same context) instead of checking the certificate again.
    bool sessionResumed() const;

private:
    void expectHost(const std::string& host);
    void handshake(std::chrono::milliseconds limit);
    [[noreturn]] void raiseHandshakeError();
    // receiveRaw() during the handshake.
    bool receiveHandshake(std::chrono::milliseconds limit);
    // Reads raw bytes from the inner stream for OpenSSL; false when the peer closed.
    bool receiveRaw(std::chrono::milliseconds limit);
    [[noreturn]] void failConnection();

    std::unique_ptr<Stream> inner_;
    std::shared_ptr<TlsContext> context_;
    SSL* ssl_ = nullptr;
    BIO* input_ = nullptr;
    BIO* output_ = nullptr;
    // The name or address the certificate must carry.
    std::string host_;
    // Host name and address of the server, which a resumable session belongs to.
    std::string peer_;
};

} // namespace serienmail::net
