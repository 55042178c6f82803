#pragma once

#include "ServerProcess.h"
#include "SmtpTestServer.h"
#include "TempDir.h"

#include <string>
#include <vector>

// Throw-away certificates made by tests/scripts/make_tls_certs.py with the openssl tool:
// "ca" and "otherca" (two test CAs), "server" (localhost and 127.0.0.1, issued by ca),
// "otherhost" (other.example, issued by ca), "selfsigned" (localhost, no issuer).
class TlsTestCertificates {
public:
    // Throws when openssl fails or outlives its time limit.
    TlsTestCertificates();

    std::string pem(const std::string& name) const { return dir_.file(name + ".pem"); }
    std::string key(const std::string& name) const { return dir_.file(name + ".key"); }

private:
    TempDir dir_;
};

// A real SMTP server with TLS (aiosmtpd, tests/scripts/smtp_tls_server.py) on 127.0.0.1,
// running as long as the object lives. Its first port demands STARTTLS before a mail; the
// account is SmtpTestServer's kUser / kPassword, offered on encrypted connections only.
class TlsTestServer {
public:
    struct Options {
        // The certificate the server shows (a name of TlsTestCertificates).
        std::string certificate = "server";
        // "login-plain" or "plain".
        std::string auth = "login-plain";
        // A second port speaks TLS from the first byte.
        bool implicitTls = false;
        // Both ports hang up on the client's first TLS bytes.
        bool dropHandshake = false;
        // The first port puts a reply of its own in clear behind its 220 to STARTTLS, then
        // speaks TLS: EHLO answered with AUTH LOGIN, QUIT with 221.
        bool injectAfterStartTls = false;
        // PIPELINING is offered in the reply to EHLO.
        bool pipelining = false;
    };

    // Throws when the server does not report its ports within the time limit.
    TlsTestServer(const TlsTestCertificates& certificates, const Options& options);
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // The STARTTLS (or plain) port.
    int port() const { return ports_.at(0); }
    // The port with TLS from the first byte (Options::implicitTls).
    int implicitPort() const { return ports_.at(1); }
    // Every complete mail received so far, oldest first.
    std::vector<ReceivedMail> mails() const;

private:
    TempDir dir_;
    ServerProcess process_;
    std::vector<int> ports_;
};
