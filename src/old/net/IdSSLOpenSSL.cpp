#include "IdSSLOpenSSL.h"

#include "IdAntiFreezeBase.h"
#include "IdStack.h"
#include "IdTCPConnection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace {

// Plain bytes handed to one SSL_write; the connection sends the rest in the next call.
constexpr int MaxPlainChunk = 64 * 1024;
// Encrypted bytes held back before they go out without waiting for a read.
constexpr size_t HeldOutputLimit = 64 * 1024;
// The most bytes handed to one send call while an event hook is active, as the connection's
// own sends do: after a wait for room such a piece goes out without blocking for long.
constexpr int HookedSendPiece = 16 * 1024;
// Raw bytes taken from the socket in one receive.
constexpr int RawChunk = 32 * 1024;

// OpenSSL's reason for the most recent failure of this thread, emptied afterwards.
std::string OpenSSLReason() {
    unsigned long code = 0;
    for (unsigned long next; (next = ERR_get_error()) != 0;)
        code = next;
    if (code == 0)
        return "unbekannter Fehler";
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr)
        return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The socket layer's text of its last error, on one line.
std::string LastSocketErrorText() {
    std::string text = SocketStack()->SocketErrorText(SocketStack()->LastSocketError());
    const auto lineBreak = text.find("\r\n");
    if (lineBreak != std::string::npos)
        text.replace(lineBreak, 2, ": ");
    return text;
}

} // namespace

EIdTLSHandshakeFailed::EIdTLSHandshakeFailed(const std::string& reason)
    : EIdTLSError("Die verschlüsselte Verbindung zum Server konnte nicht aufgebaut werden: " +
                  reason) {}

EIdTLSCertificateUntrusted::EIdTLSCertificateUntrusted(const std::string& reason)
    : EIdTLSError("Das Zertifikat des Servers ist nicht vertrauenswürdig: " + reason) {}

EIdTLSHostNameMismatch::EIdTLSHostNameMismatch(const std::string& host)
    : EIdTLSError("Das Zertifikat des Servers ist nicht für den Host-Namen \"" + host +
                  "\" ausgestellt.") {}

EIdTLSNotOffered::EIdTLSNotOffered()
    : EIdTLSError("Der Server bietet keine verschlüsselte Verbindung (STARTTLS) an. Die Mail "
                  "wurde nicht gesendet.") {}

EIdTLSCAFileError::EIdTLSCAFileError(const std::string& path, const std::string& reason)
    : EIdTLSError("Die Zertifikatsdatei \"" + path + "\" kann nicht gelesen werden: " + reason) {}

EIdTLSConnectionError::EIdTLSConnectionError(const std::string& reason)
    : EIdTLSError("Fehler in der verschlüsselten Verbindung: " + reason) {}

// The client settings shared by every connection made with the same trust anchors; building
// them (loading the trust store) costs more than a handshake.
//
// It also keeps the latest session a server offered for resumption: the next connection to
// the same host and address resumes it and so skips checking the certificate again, which is
// most of a handshake's cost when one connection carries one mail. A session only exists
// after a handshake whose certificate passed, and it dies with these trust anchors.
struct TIdSSLIntercept::Context {
    std::string caFile;
    SSL_CTX* ctx = nullptr;
    SSL_SESSION* resumable = nullptr;
    std::string resumableFor;

    explicit Context(const std::string& file)
        : caFile(file), ctx(SSL_CTX_new(TLS_client_method())) {
        if (ctx == nullptr)
            throw EIdTLSHandshakeFailed(OpenSSLReason());
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_app_data(ctx, this);
        SSL_CTX_set_session_cache_mode(ctx,
                                       SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(ctx, &Context::SessionOffered);
        LoadTrustAnchors();
    }
    ~Context() {
        SSL_SESSION_free(resumable);
        SSL_CTX_free(ctx);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // OpenSSL hands over a new session of a connection whose app data names its peer; taking
    // it (returning 1) makes it ours to free.
    static int SessionOffered(SSL* ssl, SSL_SESSION* session) {
        auto* self = static_cast<Context*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        const auto* peer = static_cast<const std::string*>(SSL_get_app_data(ssl));
        if (self == nullptr || peer == nullptr || SSL_SESSION_is_resumable(session) != 1)
            return 0;
        SSL_SESSION_free(self->resumable);
        self->resumable = session;
        self->resumableFor = *peer;
        return 1;
    }

    void OfferResumption(SSL* ssl, const std::string& peer) const {
        if (resumable != nullptr && resumableFor == peer)
            SSL_set_session(ssl, resumable);
    }

    void LoadTrustAnchors() {
        const bool loaded = caFile.empty()
                                ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                : SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) == 1;
        if (!loaded) {
            const std::string reason = OpenSSLReason();
            SSL_CTX_free(ctx);
            ctx = nullptr;
            throw EIdTLSCAFileError(caFile, reason);
        }
    }
};

// One TLS session over memory buffers: OpenSSL reads from input and writes to output.
struct TIdSSLIntercept::Session {
    SSL* ssl = nullptr;
    BIO* input = nullptr;
    BIO* output = nullptr;
    // Host name and address of the server, which a resumable session belongs to.
    std::string peer;

    explicit Session(SSL_CTX* ctx)
        : ssl(SSL_new(ctx)), input(BIO_new(BIO_s_mem())), output(BIO_new(BIO_s_mem())) {
        if (ssl == nullptr || input == nullptr || output == nullptr) {
            BIO_free(input);
            BIO_free(output);
            SSL_free(ssl);
            throw EIdTLSHandshakeFailed(OpenSSLReason());
        }
        SSL_set_bio(ssl, input, output);
        SSL_set_connect_state(ssl);
    }
    ~Session() { SSL_free(ssl); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The certificate must name host; a name also goes out as SNI.
    void ExpectHost(const std::string& host) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1)
            return;
        ERR_clear_error();
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ssl, host.c_str()) != 1 ||
            SSL_set_tlsext_host_name(ssl, host.c_str()) != 1)
            throw EIdTLSHostNameMismatch(host);
    }
};

TIdSSLIntercept::TIdSSLIntercept() = default;

TIdSSLIntercept::~TIdSSLIntercept() = default;

std::string TIdSSLIntercept::ProtocolVersion() const {
    return active_ ? SSL_get_version(session_->ssl) : std::string();
}

bool TIdSSLIntercept::SessionResumed() const {
    return active_ && SSL_session_reused(session_->ssl) == 1;
}

void TIdSSLIntercept::StartTLS() {
    if (connection_ == nullptr || !connection_->SocketHandle().IsOpen())
        throw EIdConnClosedGracefully();
    EndSession();
    try {
        if (!context_ || context_->caFile != CAFile)
            context_ = std::make_unique<Context>(CAFile);
        session_ = std::make_unique<Session>(context_->ctx);
        if (Host.empty())
            throw EIdTLSHostNameMismatch(Host);
        session_->ExpectHost(Host);
        const auto& socket = connection_->SocketHandle();
        session_->peer = Host + "|" + socket.RemoteIP + ":" + std::to_string(socket.RemotePort);
        SSL_set_app_data(session_->ssl, &session_->peer);
        context_->OfferResumption(session_->ssl, session_->peer);
        Handshake();
    } catch (...) {
        Abandon();
        throw;
    }
}

void TIdSSLIntercept::Handshake() {
    for (;;) {
        ERR_clear_error();
        const int result = SSL_do_handshake(session_->ssl);
        // The last flight goes out together with the first request.
        if (result == 1)
            break;
        const int error = SSL_get_error(session_->ssl, result);
        // What OpenSSL wrote goes out first, an alert telling the server why we stop included.
        const bool flushed = FlushOutput();
        if (error != SSL_ERROR_WANT_READ)
            RaiseHandshakeError();
        if (!flushed)
            throw EIdTLSHandshakeFailed(LastSocketErrorText());
        const int received = FillInput();
        if (received == 0)
            throw EIdTLSHandshakeFailed(
                "Der Server hat die Verbindung während des Aushandelns geschlossen.");
        if (received < 0)
            throw EIdTLSHandshakeFailed(LastSocketErrorText());
    }
    active_ = true;
}

void TIdSSLIntercept::RaiseHandshakeError() {
    const long verdict = SSL_get_verify_result(session_->ssl);
    if (verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH)
        throw EIdTLSHostNameMismatch(Host);
    if (verdict != X509_V_OK)
        throw EIdTLSCertificateUntrusted(X509_verify_cert_error_string(verdict));
    throw EIdTLSHandshakeFailed(OpenSSLReason());
}

void TIdSSLIntercept::Abandon() {
    active_ = false;
    if (connection_ != nullptr)
        connection_->DropConnection();
    EndSession();
}

void TIdSSLIntercept::Shutdown() {
    if (!active_ || connection_ == nullptr)
        return;
    ERR_clear_error();
    SSL_shutdown(session_->ssl);
    try {
        FlushOutput();
    } catch (const EIdException&) {
        // A goodbye that cannot be delivered changes nothing; the connection is closed anyway.
    }
}

void TIdSSLIntercept::Disconnect() {
    active_ = false;
    EndSession();
    TIdConnectionIntercept::Disconnect();
}

void TIdSSLIntercept::EndSession() {
    session_.reset();
    ERR_clear_error();
}

bool TIdSSLIntercept::FlushOutput() {
    char* data = nullptr;
    const long pending = BIO_get_mem_data(session_->output, &data);
    auto& socket = connection_->SocketHandle();
    for (long done = 0; done < pending;) {
        const int chunk = static_cast<int>(std::min<long>(pending - done, MaxPlainChunk));
        const int sent = SendRaw(socket, data + done, chunk);
        if (sent <= 0) {
            (void)BIO_reset(session_->output);
            return false;
        }
        done += sent;
    }
    (void)BIO_reset(session_->output);
    return true;
}

// With an event hook the window is serviced while a slow server makes room.
int TIdSSLIntercept::SendRaw(TIdSocketHandle& socket, const char* data, int length) {
    if (TIdAntiFreezeBase::HookActive()) {
        if (!socket.WaitWritable(WaitLimit()))
            RaiseTimeout();
        length = std::min(length, HookedSendPiece);
    }
    const int sent = socket.SendFrom(data, length);
    TIdAntiFreezeBase::ServiceEvents(false);
    return sent;
}

int TIdSSLIntercept::WaitLimit() const {
    return connection_->ReadTimeout > 0 ? connection_->ReadTimeout : IdTimeoutInfinite;
}

void TIdSSLIntercept::RaiseTimeout() {
    connection_->DropConnection();
    SocketStack()->ThrowSocketError(Id_WSAETIMEDOUT);
}

int TIdSSLIntercept::FillInput() {
    auto& socket = connection_->SocketHandle();
    if (!socket.WaitReadable(WaitLimit()))
        RaiseTimeout();
    char raw[RawChunk];
    const int received = socket.ReceiveInto(raw, sizeof raw);
    if (received > 0)
        BIO_write(session_->input, raw, received);
    return received;
}

int TIdSSLIntercept::Receive(char* buffer, int length) {
    if (!FlushOutput())
        return Id_SOCKET_ERROR;
    for (;;) {
        ERR_clear_error();
        const int count = SSL_read(session_->ssl, buffer, length);
        if (count > 0)
            return count;
        const int error = SSL_get_error(session_->ssl, count);
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (error != SSL_ERROR_WANT_READ)
            FailConnection();
        // Reading may have produced an answer of its own (a key update).
        if (!FlushOutput())
            return Id_SOCKET_ERROR;
        const int received = FillInput();
        if (received <= 0)
            return received;
    }
}

int TIdSSLIntercept::Send(const char* buffer, int length) {
    ERR_clear_error();
    const int written = SSL_write(session_->ssl, buffer, std::min(length, MaxPlainChunk));
    if (written <= 0)
        FailConnection();
    if (BIO_ctrl_pending(session_->output) < HeldOutputLimit)
        return written;
    return FlushOutput() ? written : Id_SOCKET_ERROR;
}

void TIdSSLIntercept::FailConnection() {
    const std::string reason = OpenSSLReason();
    Abandon();
    throw EIdTLSConnectionError(reason);
}

int TIdSSLIntercept::PendingBytes() const {
    if (!active_)
        return 0;
    // Held output counts too: the connection must come to Receive, which sends it, instead of
    // waiting for an answer to a request that has not left.
    const auto held = BIO_ctrl_pending(session_->output) > 0 ? 1 : 0;
    const auto raw = BIO_ctrl_pending(session_->input);
    return SSL_pending(session_->ssl) + static_cast<int>(std::min<size_t>(raw, RawChunk)) + held;
}
