#pragma once

#include <chrono>
#include <string>

namespace serienmail::smtp {

// How the connection to the server is protected. The numbers are those stored in Mail.ini
// (`Security`); a stored value outside them is kept as it is and refused by the client.
enum class TlsMode : int { None = 0, StartTls = 1, Implicit = 2 };

// How the client logs in. The numbers are those stored in Mail.ini (`SMTPAuthenticationType`).
enum class AuthMethod : int { None = 0, Login = 1 };

// Everything the client needs to reach and log in to one server.
struct SmtpSettings {
    static constexpr int kDefaultPort = 25;
    static constexpr std::chrono::seconds kDefaultTimeout{60};

    std::string host;
    int port = kDefaultPort;
    std::string user;
    // In clear; only the INI store scrambles it.
    std::string password;
    AuthMethod auth = AuthMethod::None;
    TlsMode tls = TlsMode::None;
    // PEM file of trusted certificates; empty means the system's trust store.
    std::string caFile;
    // Limit of connecting and of every wait for a reply; zero means none.
    std::chrono::milliseconds timeout = kDefaultTimeout;
    // Value of the "X-Mailer" header of every sent mail; empty leaves the header out.
    std::string mailAgent;
    // Send the envelope of a mail in one go, together with the end of the mail before it,
    // when the server offers PIPELINING (only through sendMail with a completion).
    bool allowPipelining = false;
};

} // namespace serienmail::smtp
