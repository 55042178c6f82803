#pragma once

#include <openssl/ssl.h>

#include <string>

namespace serienmail::net {

// The client settings shared by the TLS connections made with the same trust anchors:
// TLS 1.2 or newer, the server's certificate checked. Building it (loading the trust store)
// costs more than a handshake, so a connection keeps it for its next connections.
//
// It also keeps the latest session a server offered for resumption: the next connection to
// the same host and address resumes it and so skips checking the certificate again. A session
// only exists after a handshake whose certificate passed, and it dies with these trust anchors.
class TlsContext {
public:
    // caFile is a PEM file of trusted certificates; empty means the system's trust store.
    // Raises TlsCaFileError when it cannot be used.
    explicit TlsContext(std::string caFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    const std::string& caFile() const { return caFile_; }
    SSL_CTX* handle() const { return context_; }

    // Lets ssl resume the kept session when it belongs to peer.
    void offerResumption(SSL* ssl, const std::string& peer) const;

private:
    static int takeOfferedSession(SSL* ssl, SSL_SESSION* session);

    std::string caFile_;
    SSL_CTX* context_ = nullptr;
    SSL_SESSION* resumable_ = nullptr;
    std::string resumableFor_;
};

} // namespace serienmail::net
