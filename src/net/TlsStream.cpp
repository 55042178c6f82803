#include "net/TlsStream.h"

#include "net/Deadline.h"
#include "net/OpenSslReason.h"
#include "net/SocketError.h"
#include "net/TcpSocket.h"
#include "net/TlsContext.h"
#include "net/TlsError.h"

#include <algorithm>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace serienmail::net {

namespace {

// Plain bytes handed to one SSL_write.
constexpr std::size_t kMaxPlainChunk = 64 * 1024;
// Encrypted bytes held back before they go out without waiting for a read.
constexpr std::size_t kHeldOutputLimit = 64 * 1024;
// Raw bytes taken from the inner stream in one read.
constexpr std::size_t kRawChunk = 32 * 1024;

// A socket error's text on one line: "Socket-Fehler # 10054: Die Verbindung ...".
std::string oneLine(std::string text) {
    const auto lineBreak = text.find("\r\n");
    if (lineBreak != std::string::npos)
        text.replace(lineBreak, 2, ": ");
    return text;
}

} // namespace

TlsStream::TlsStream(std::unique_ptr<Stream> inner, std::shared_ptr<TlsContext> context,
                     const std::string& host, std::chrono::milliseconds limit)
    : inner_(std::move(inner)), context_(std::move(context)), ssl_(SSL_new(context_->handle())),
      input_(BIO_new(BIO_s_mem())), output_(BIO_new(BIO_s_mem())), host_(host) {
    if (ssl_ == nullptr || input_ == nullptr || output_ == nullptr) {
        BIO_free(input_);
        BIO_free(output_);
        SSL_free(ssl_);
        throw TlsHandshakeError(openSslReason());
    }
    SSL_set_bio(ssl_, input_, output_);
    SSL_set_connect_state(ssl_);
    try {
        expectHost(host);
        const SocketAddress address = inner_->socket().peerAddress();
        peer_ = host + "|" + address.ip + ":" + std::to_string(address.port);
        SSL_set_app_data(ssl_, &peer_);
        context_->offerResumption(ssl_, peer_);
        handshake(limit);
    } catch (...) {
        SSL_free(ssl_);
        ERR_clear_error();
        throw;
    }
}

TlsStream::~TlsStream() {
    SSL_free(ssl_);
    ERR_clear_error();
}

// The certificate must name host; a name also goes out as SNI.
void TlsStream::expectHost(const std::string& host) {
    if (host.empty())
        throw TlsHostNameMismatch(host);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1)
        return;
    ERR_clear_error();
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl_, host.c_str()) != 1 || SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1)
        throw TlsHostNameMismatch(host);
}

// The last flight stays held back, to go out together with the first request.
void TlsStream::handshake(std::chrono::milliseconds limit) {
    const Deadline deadline(limit);
    for (;;) {
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        if (result == 1)
            return;
        const int error = SSL_get_error(ssl_, result);
        // What OpenSSL wrote goes out first, an alert telling the server why we stop included.
        std::string sendFailure;
        try {
            flush();
        } catch (const SocketError& failure) {
            sendFailure = oneLine(failure.what());
        }
        if (error != SSL_ERROR_WANT_READ)
            raiseHandshakeError();
        if (!sendFailure.empty())
            throw TlsHandshakeError(sendFailure);
        if (!receiveHandshake(deadline.left()))
            throw TlsHandshakeError(
                "Der Server hat die Verbindung während des Aushandelns geschlossen.");
    }
}

// Running out of time stays a time-out; any other socket failure fails the handshake.
bool TlsStream::receiveHandshake(std::chrono::milliseconds limit) {
    try {
        return receiveRaw(limit);
    } catch (const SocketError& failure) {
        if (failure.number() == SocketError::kTimedOut)
            throw;
        throw TlsHandshakeError(oneLine(failure.what()));
    }
}

void TlsStream::raiseHandshakeError() {
    const long verdict = SSL_get_verify_result(ssl_);
    if (verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH)
        throw TlsHostNameMismatch(host_);
    if (verdict != X509_V_OK)
        throw TlsCertificateUntrusted(X509_verify_cert_error_string(verdict));
    throw TlsHandshakeError(openSslReason());
}

bool TlsStream::receiveRaw(std::chrono::milliseconds limit) {
    char raw[kRawChunk];
    const std::size_t received = inner_->read(raw, sizeof raw, limit);
    if (received > 0)
        BIO_write(input_, raw, static_cast<int>(received));
    return received > 0;
}

bool TlsStream::waitForInput(std::chrono::milliseconds limit) {
    if (pendingBytes() > 0)
        return true;
    flush();
    return inner_->waitForInput(limit);
}

std::size_t TlsStream::read(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
    flush();
    const int wanted = static_cast<int>(std::min(size, kMaxPlainChunk));
    // A record dribbled in piece by piece must still be whole within the limit.
    const Deadline deadline(limit);
    for (;;) {
        ERR_clear_error();
        const int count = SSL_read(ssl_, buffer, wanted);
        if (count > 0)
            return static_cast<std::size_t>(count);
        const int error = SSL_get_error(ssl_, count);
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (error != SSL_ERROR_WANT_READ)
            failConnection();
        // Reading may have produced an answer of its own (a key update).
        flush();
        if (!receiveRaw(deadline.left()))
            return 0;
    }
}

void TlsStream::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ERR_clear_error();
        const int chunk = static_cast<int>(std::min(bytes.size(), kMaxPlainChunk));
        const int written = SSL_write(ssl_, bytes.data(), chunk);
        if (written <= 0)
            failConnection();
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (BIO_ctrl_pending(output_) >= kHeldOutputLimit)
            flush();
    }
}

void TlsStream::flush() {
    char* data = nullptr;
    const long held = BIO_get_mem_data(output_, &data);
    if (held <= 0)
        return;
    const std::string_view bytes(data, static_cast<std::size_t>(held));
    try {
        inner_->write(bytes);
    } catch (...) {
        (void)BIO_reset(output_);
        throw;
    }
    (void)BIO_reset(output_);
}

std::size_t TlsStream::pendingBytes() const {
    return static_cast<std::size_t>(SSL_pending(ssl_)) +
           std::min<std::size_t>(BIO_ctrl_pending(input_), kRawChunk);
}

void TlsStream::close() noexcept {
    ERR_clear_error();
    SSL_shutdown(ssl_);
    try {
        flush();
    } catch (...) {
        // A goodbye that cannot be delivered changes nothing; the connection closes anyway.
    }
    inner_->close();
}

TcpSocket& TlsStream::socket() {
    return inner_->socket();
}

std::string TlsStream::protocolVersion() const {
    return SSL_get_version(ssl_);
}

bool TlsStream::sessionResumed() const {
    return SSL_session_reused(ssl_) == 1;
}

void TlsStream::failConnection() {
    throw TlsConnectionError(openSslReason());
}

} // namespace serienmail::net
