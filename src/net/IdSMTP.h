#pragma once

#include "IdMessageClient.h"

#include <memory>
#include <string>

enum TAuthenticationType { atNone, atLogin };

// An address or account name that would carry a line break into an SMTP command line.
class EIdSMTPLineBreak : public EIdException {
public:
    explicit EIdSMTPLineBreak(const std::string& what);
};

// The client side of SMTP: greeting, extended greeting with its fallback, LOGIN
// authentication, envelope, data and quit; one mail transaction per SendMail.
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

    // Mechanism names the server offered, upper case, each once.
    const TStringList& AuthSchemes() const { return authSchemes_; }
    bool Authenticated() const { return authenticated_; }

    // Time limit of connecting and of every wait for a reply, in milliseconds; 0 = none.
    void SetTimeout(int milliseconds);
    int Timeout() const { return ReadTimeout; }

    // Copies the settings (host, port, account, password, authentication, agent, time
    // limit), not the connection state.
    void Assign(const TIdSMTP& source);

    // Connects, reads the greeting and introduces the client. Any failure ends with the
    // connection closed ("Quit" written while it was open) and the first error raised.
    void OpenConnection() override;
    // Writes "Quit" when still connected, then closes; safe when not connected.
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
    void SendMailFrom(const std::string& address);
    void SendRecipient(const std::string& address);
    // Data, the message with the header lines prepared before the transaction, and ".".
    void SendData(TIdMessage& message, std::unique_ptr<TIdHeaderList> headers);
    void SendQuit();

private:
    static void CheckEnvelope(const TIdMessage& message);
    void AddAuthScheme(const std::string& name);

    TStringList authSchemes_;
    bool authenticated_ = false;
};
