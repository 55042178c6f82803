#pragma once

#include "Error.h"

#include <string>

namespace serienmail::net {

// Root of the errors of an encrypted connection.
class TlsError : public Error {
public:
    using Error::Error;
};

// The handshake failed for a reason other than the certificate; OpenSSL's reason is appended.
class TlsHandshakeError : public TlsError {
public:
    explicit TlsHandshakeError(const std::string& reason);
};

// The server's certificate does not lead to a trusted issuer (or is otherwise not valid).
class TlsCertificateUntrusted : public TlsError {
public:
    explicit TlsCertificateUntrusted(const std::string& reason);
};

// The server's certificate is valid but made out for another host.
class TlsHostNameMismatch : public TlsError {
public:
    explicit TlsHostNameMismatch(const std::string& host);
};

// Encryption was asked for and the server does not offer it: nothing goes out in clear.
class TlsNotOffered : public TlsError {
public:
    TlsNotOffered();
};

// The file of trusted certificates cannot be used.
class TlsCaFileError : public TlsError {
public:
    TlsCaFileError(const std::string& path, const std::string& reason);
};

// The encrypted connection broke after the handshake (a damaged record, an alert, a write
// after the goodbye).
class TlsConnectionError : public TlsError {
public:
    explicit TlsConnectionError(const std::string& reason);
};

} // namespace serienmail::net
