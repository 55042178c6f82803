/*
 * Builds an OpenSSL client context that verifies servers against a CA file or the system store,
 * and keeps a single resumable session. OpenSSL's internal session store is switched off, so
 * takeOfferedSession, found through the context's app data, is the only keeper. It stores each
 * resumable new session together with the peer key that the connection's app data points to.
 * offerResumption hands the session back only for an equal key.
 */
#include "net/TlsContext.h"

#include "net/OpenSslReason.h"
#include "net/TlsError.h"

#include <openssl/ssl.h>

namespace serienmail::net {

TlsContext::TlsContext(std::string caFile)
    : caFile_(std::move(caFile)), context_(SSL_CTX_new(TLS_client_method())) {
    if (context_ == nullptr)
        throw TlsHandshakeError(openSslReason());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_app_data(context_, this);
    SSL_CTX_set_session_cache_mode(context_,
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context_, &TlsContext::takeOfferedSession);
    const bool loaded =
        caFile_.empty() ? SSL_CTX_set_default_verify_paths(context_) == 1
                        : SSL_CTX_load_verify_locations(context_, caFile_.c_str(), nullptr) == 1;
    // A constructor that throws runs no destructor, so the context is freed here first.
    if (!loaded) {
        const std::string reason = openSslReason();
        SSL_CTX_free(context_);
        throw TlsCaFileError(caFile_, reason);
    }
}

TlsContext::~TlsContext() {
    SSL_SESSION_free(resumable_);
    SSL_CTX_free(context_);
}

// OpenSSL hands over a new session of a connection whose app data names its peer; taking it
// (returning 1) makes it ours to free.
int TlsContext::takeOfferedSession(SSL* ssl, SSL_SESSION* session) {
    auto* self = static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    const auto* peer = static_cast<const std::string*>(SSL_get_app_data(ssl));
    if (self == nullptr || peer == nullptr || SSL_SESSION_is_resumable(session) != 1)
        return 0;
    // The previously kept session is freed, so at most one is held at a time.
    SSL_SESSION_free(self->resumable_);
    self->resumable_ = session;
    self->resumableFor_ = *peer;
    return 1;
}

void TlsContext::offerResumption(SSL* ssl, const std::string& peer) const {
    // The key must match exactly, host and address alike, or the connection gets a full handshake.
    if (resumable_ != nullptr && resumableFor_ == peer)
        SSL_set_session(ssl, resumable_);
}

} // namespace serienmail::net
