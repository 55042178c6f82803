#pragma once

#include "IdMessageClient.h"
#include "IdSSLOpenSSL.h"

#include <memory>
#include <string>

enum TAuthenticationType { atNone, atLogin };

// How the connection to the server is protected.
enum TIdSecurity : int {
    // The plain dialogue, unchanged.
    secNone = 0,
    // STARTTLS after the extended greeting; a server that does not offer it gets no mail.
    secStartTLS = 1,
    // TLS from the first byte, before the greeting.
    secImplicitTLS = 2
};

// A Security value outside secNone..secImplicitTLS: nothing is sent rather than guessing.
class EIdSMTPUnknownSecurity : public EIdTLSError {
public:
    explicit EIdSMTPUnknownSecurity(int value);
};

// An address or account name that would carry a line break into an SMTP command line.
class EIdSMTPLineBreak : public EIdException {
public:
    explicit EIdSMTPLineBreak(const std::string& what);
};

// The client side of SMTP: greeting, extended greeting with its fallback, LOGIN
// authentication, envelope, data and quit; one mail transaction per SendMail. With Security
// the connection is encrypted (STARTTLS or TLS from the first byte, the certificate checked
// against CAFile or the system's store), and a server offering PLAIN but not LOGIN gets the
// account through PLAIN.
//
// Every step is one command line and one reply whose code the step checks. Writes are
// collected per request and go out before each reply is awaited, so a mail leaves in few
// segments. Connecting and every reply wait have a time limit (SetTimeout).
class TIdSMTP : public TIdMessageClient {
public:
    static constexpr int kDefaultPort = 25;

    TIdSMTP();
    ~TIdSMTP() override;

    TAuthenticationType AuthenticationType = atNone;
    std::string UserId;
    std::string Password;
    // Value of the "X-Mailer" header of every sent message; empty removes that header.
    std::string MailAgent;
    TIdSecurity Security = secNone;
    // PEM file of the trusted certificates; empty means the system's trust store.
    std::string CAFile;

    // Mechanism names the server offered, upper case, each once.
    const TStringList& AuthSchemes() const { return authSchemes_; }
    bool Authenticated() const { return authenticated_; }

    // Time limit of connecting and of every wait for a reply, in milliseconds; 0 = none.
    void SetTimeout(int milliseconds);
    int Timeout() const { return ReadTimeout; }

    // Copies the settings (host, port, account, password, authentication, agent, time
    // limit, security, CA file), not the connection state.
    void Assign(const TIdSMTP& source);

    // Connects, reads the greeting and introduces the client; with Security, encrypts first
    // (secImplicitTLS) or after the extended greeting (secStartTLS, introducing itself again).
    // Any failure ends with the connection closed ("Quit" written while it was open and not
    // lost in a failed handshake) and the first error raised.
    void OpenConnection() override;
    // Writes "Quit" when still connected, ends TLS, then closes; safe when not connected.
    void Close() override;

    virtual bool ServerOffersScheme(TAuthenticationType type) const;
    // Performs the exchange for AuthenticationType; true when one took place.
    virtual bool RunAuthentication();
    // One complete mail transaction; authenticates first when due. Raises at the first failing
    // step and leaves the connection open for Close. A message whose envelope addresses or
    // header lines hold CR or LF is refused before anything of it is written; so the header
    // lines (with MailAgent as "X-Mailer") are built before "Rset".
    virtual void SendMail(TIdMessage& message);

protected:
    // Reads the authentication mechanisms out of the lines of the extended greeting reply.
    void ParseAuthSchemes(const TStringList& replyLines);
    bool AuthenticationDue() const;

    void ReadGreeting();
    void SendHello();
    void SendReset();
    bool AuthenticateLogin();
    bool AuthenticatePlain();
    // Sets up the TLS intercept for Security, or takes it off for a plain connection.
    void PrepareSecurity();
    void StartTLS();
    // On an encrypted connection a server offering PLAIN but not LOGIN gets the account
    // through PLAIN.
    bool UsePlainInstead() const;
    void SendMailFrom(const std::string& address);
    void SendRecipient(const std::string& address);
    // Data, the message with the header lines prepared before the transaction, and ".".
    void SendData(TIdMessage& message, std::unique_ptr<TIdHeaderList> headers);
    void SendQuit();

private:
    static void CheckEnvelope(const TIdMessage& message);
    void AddAuthScheme(const std::string& name);

    TStringList authSchemes_;
    bool startTlsOffered_ = false;
    TIdSSLIntercept tls_;
    bool authenticated_ = false;
};
