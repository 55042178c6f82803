/*
 * Drives an SMTP client session. OpenConnection sets up or removes the TLS intercept, reads the
 * 220 greeting, introduces the client with EHLO (falling back to HELO) and may upgrade with
 * STARTTLS, recording the offered AUTH mechanisms and STARTTLS support from the reply. SendMail
 * then checks the envelope, authenticates once per connection with LOGIN or PLAIN, and sends Rset,
 * Mail from, one RCPT per address, and the data. The steps share authSchemes_, startTlsOffered_
 * and authenticated_, which are reset when a new greeting or Close makes them stale.
 */
#include "IdSMTP.h"

#include "IdCoder3To4.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kReplyReady = 220;
constexpr int kReplyOk = 250;
constexpr int kReplyAuthSuccess = 235;
constexpr int kReplyAuthContinue = 334;
constexpr int kReplyStartData = 354;

// A capability line describes authentication when "AUTH" starts at its fifth character
// ("250-AUTH", "250 AUTH") and the ninth is a blank or "=".
constexpr std::size_t kAuthKeywordAt = 4;
// Example: in "250-AUTH=LOGIN PLAIN" the separator at index 8 is "=", and the names start at index
// 9.
constexpr std::size_t kAuthSeparatorAt = 8;
constexpr std::size_t kAuthNamesAt = 9;

// Replaces CR and LF with blanks so an address quoted in an error message stays on one line.
std::string Printable(const std::string& text) {
    std::string shown = text;
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return shown;
}

// A line of the extended greeting reply ("250-STARTTLS") announcing STARTTLS.
constexpr std::size_t kKeywordAt = 4;

bool OffersStartTls(const TStringList& replyLines) {
    // The first reply line is the greeting line, not a capability, so it is skipped; on an empty
    // list begin() is used so the range stays valid.
    return std::any_of(replyLines.begin() + (replyLines.empty() ? 0 : 1), replyLines.end(),
                       [](const std::string& line) {
                           // Example: "250-STARTTLS" gives "STARTTLS" from index 4, while
                           // "250-STARTTLSX" does not match.
                           return line.size() > kKeywordAt &&
                                  SameText(line.substr(kKeywordAt), "STARTTLS");
                       });
}

bool HasLineBreak(const std::string& text) {
    return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

} // namespace

EIdSMTPUnknownSecurity::EIdSMTPUnknownSecurity(int value)
    : EIdTLSError("Die Verschlüsselungsart " + std::to_string(value) +
                  " ist unbekannt (0 keine, 1 STARTTLS, 2 SSL/TLS).") {}

EIdSMTPLineBreak::EIdSMTPLineBreak(const std::string& what)
    : EIdException("Die Adresse \"" + Printable(what) +
                   "\" enthält einen Zeilenumbruch und kann nicht gesendet werden.") {}

TIdSMTP::TIdSMTP() {
    Port = kDefaultPort;
}

TIdSMTP::~TIdSMTP() = default;

void TIdSMTP::SetTimeout(int milliseconds) {
    ConnectTimeout = milliseconds;
    ReadTimeout = milliseconds;
}

void TIdSMTP::Assign(const TIdSMTP& source) {
    AuthenticationType = source.AuthenticationType;
    Host = source.Host;
    MailAgent = source.MailAgent;
    Password = source.Password;
    Port = source.Port;
    UserId = source.UserId;
    Security = source.Security;
    CAFile = source.CAFile;
    ConnectTimeout = source.ConnectTimeout;
    ReadTimeout = source.ReadTimeout;
}

void TIdSMTP::OpenConnection() {
    // The intercept is only chosen while no socket is open, so the TLS settings are in place
    // before the base class connects.
    if (!SocketHandle().IsOpen())
        PrepareSecurity();
    TIdTCPClient::OpenConnection();
    BeginWriteBuffer();
    try {
        // Implicit TLS handshakes before the greeting is read, so even the 220 arrives encrypted.
        if (Security == secImplicitTLS)
            tls_.StartTLS();
        ReadGreeting();
        authSchemes_.clear();
        SendHello();
        if (Security == secStartTLS)
            StartTLS();
    } catch (...) {
        try {
            Close();
        } catch (...) {
            // The first error is the one that matters; a failing "Quit" adds nothing to it.
        }
        throw;
    }
}

void TIdSMTP::PrepareSecurity() {
    // Values outside 0..2 are rejected before anything is connected.
    if (Security < secNone || Security > secImplicitTLS)
        throw EIdSMTPUnknownSecurity(Security);
    if (Security == secNone) {
        // Only this client's own TLS intercept is taken off; an intercept set by the caller stays
        // in place.
        if (Intercept() == &tls_)
            SetIntercept(nullptr);
        return;
    }
    tls_.Host = Host;
    tls_.CAFile = CAFile;
    SetIntercept(&tls_);
    SetInterceptEnabled(true);
}

// Whatever the server sent after its 220 came before encryption and is dropped, so nothing
// unencrypted can pass for an answer of the encrypted session. The capabilities are those
// of the encrypted greeting alone.
void TIdSMTP::StartTLS() {
    // startTlsOffered_ comes from the latest EHLO reply; after a HELO fallback it is false, so no
    // mail goes out unencrypted.
    if (!startTlsOffered_)
        throw EIdTLSNotOffered();
    SendCommand("STARTTLS", kReplyReady);
    DropFromInput(BufferedCount());
    tls_.StartTLS();
    authSchemes_.clear();
    SendHello();
}

void TIdSMTP::ReadGreeting() {
    ReadReply(kReplyReady);
}

void TIdSMTP::SendHello() {
    startTlsOffered_ = false;
    // SendCommand returns the reply code. Any code other than 250 falls back to HELO, which must
    // get 250, and then no AUTH scheme or STARTTLS is known.
    if (SendCommand("ehlo " + LocalHostName()) == kReplyOk) {
        ParseAuthSchemes(ReplyLines());
        startTlsOffered_ = OffersStartTls(ReplyLines());
    } else
        SendCommand("Helo " + LocalHostName(), kReplyOk);
}

void TIdSMTP::ParseAuthSchemes(const TStringList& replyLines) {
    for (std::size_t i = 1; i < replyLines.size(); ++i) {
        const std::string line = UpperCase(replyLines[i]);
        // find returns the first "AUTH", so the line counts only when that first occurrence sits
        // at index 4 and a separator follows.
        if (line.find("AUTH") != kAuthKeywordAt || line.size() <= kAuthSeparatorAt)
            continue;
        if (line[kAuthSeparatorAt] != ' ' && line[kAuthSeparatorAt] != '=')
            continue;
        std::string names = line.substr(kAuthNamesAt);
        // Turning "=" into blanks lets both forms split alike; "LOGIN PLAIN" yields LOGIN in the
        // loop, then the remainder PLAIN.
        std::replace(names.begin(), names.end(), '=', ' ');
        std::size_t start = 0;
        for (std::size_t blank; (blank = names.find(' ', start)) != std::string::npos;
             start = blank + 1)
            AddAuthScheme(names.substr(start, blank - start));
        AddAuthScheme(names.substr(start));
    }
}

void TIdSMTP::AddAuthScheme(const std::string& name) {
    // A name announced on several AUTH lines is kept once.
    const bool known = std::any_of(authSchemes_.begin(), authSchemes_.end(),
                                   [&](const std::string& s) { return SameText(s, name); });
    if (!known)
        authSchemes_.push_back(name);
}

bool TIdSMTP::ServerOffersScheme(TAuthenticationType type) const {
    if (type != atLogin)
        return false;
    // An exact match suffices because the parsed names were upper-cased.
    return std::find(authSchemes_.begin(), authSchemes_.end(), "LOGIN") != authSchemes_.end();
}

bool TIdSMTP::UsePlainInstead() const {
    return tls_.Active() && AuthenticationType == atLogin && !ServerOffersScheme(atLogin) &&
           std::find(authSchemes_.begin(), authSchemes_.end(), "PLAIN") != authSchemes_.end();
}

bool TIdSMTP::AuthenticationDue() const {
    // Authentication happens once per connection: authenticated_ blocks repeats until Close clears
    // it, and a server offering no usable mechanism is not asked.
    return AuthenticationType != atNone &&
           (ServerOffersScheme(AuthenticationType) || UsePlainInstead()) && !authenticated_;
}

bool TIdSMTP::RunAuthentication() {
    const bool exchanged = AuthenticationType == atLogin &&
                           (UsePlainInstead() ? AuthenticatePlain() : AuthenticateLogin());
    // Reached only when no step threw, so a rejected login is tried again with the next mail.
    authenticated_ = true;
    return exchanged;
}

bool TIdSMTP::AuthenticateLogin() {
    // LOGIN takes three round trips: the command and the account each expect 334, and the password
    // expects 235.
    SendCommand("auth LOGIN", kReplyAuthContinue);
    SendCommand(EncodeBase64Line(UserId), kReplyAuthContinue);
    SendCommand(EncodeBase64Line(Password), kReplyAuthSuccess);
    return true;
}

// One line: "AUTH PLAIN" and the Base64 of NUL, account, NUL, password.
bool TIdSMTP::AuthenticatePlain() {
    // Example: account "a" and password "b" give the bytes NUL a NUL b, sent as "AUTH PLAIN
    // AGEAYg==".
    const std::string credentials = std::string(1, '\0') + UserId + '\0' + Password;
    SendCommand("AUTH PLAIN " + EncodeBase64Line(credentials), kReplyAuthSuccess);
    return true;
}

void TIdSMTP::SendMail(TIdMessage& message) {
    // Checking first means a bad address raises before any command of this mail is written.
    CheckEnvelope(message);
    message.ExtraHeaders.SetValue("X-Mailer", MailAgent);
    std::unique_ptr<TIdHeaderList> headers = PrepareHeaders(message);
    SendReset();
    if (AuthenticationDue())
        RunAuthentication();
    SendMailFrom(message.From.Address);
    // Recipients, CC and Bcc addresses all become RCPT commands, each of which must get 250.
    for (const TIdEMailAddressList* list : {&message.Recipients, &message.CCList, &message.BccList})
        for (const TIdEMailAddressItem& item : *list)
            SendRecipient(item.Address);
    SendData(message, std::move(headers));
}

void TIdSMTP::CheckEnvelope(const TIdMessage& message) {
    if (HasLineBreak(message.From.Address))
        throw EIdSMTPLineBreak(message.From.Address);
    for (const TIdEMailAddressList* list : {&message.Recipients, &message.CCList, &message.BccList})
        for (const TIdEMailAddressItem& item : *list)
            if (HasLineBreak(item.Address))
                throw EIdSMTPLineBreak(item.Address);
}

void TIdSMTP::SendReset() {
    SendCommand("Rset");
}

void TIdSMTP::SendMailFrom(const std::string& address) {
    SendCommand("Mail from:<" + address + ">", kReplyOk);
}

void TIdSMTP::SendRecipient(const std::string& address) {
    SendCommand("RCPT to:<" + address + ">", kReplyOk);
}

void TIdSMTP::SendData(TIdMessage& message, std::unique_ptr<TIdHeaderList> headers) {
    SendCommand("Data", kReplyStartData);
    // The header list prepared before Rset is the one emitted; it is not rebuilt after the
    // envelope.
    UsePreparedHeaders(std::move(headers));
    EmitMessage(message);
    // A lone "." ends the data, and its 250 confirms that the server accepted the mail.
    SendCommand(".", kReplyOk);
}

void TIdSMTP::SendQuit() {
    WriteLine("Quit");
    // Quit is written without waiting for a reply; EndWriteBuffer sends the collected writes out.
    EndWriteBuffer();
}

void TIdSMTP::Close() {
    // A failing Quit is held back, so the TLS shutdown and the socket close still happen before it
    // is rethrown.
    std::exception_ptr quitError;
    try {
        if (IsConnected())
            SendQuit();
    } catch (...) {
        quitError = std::current_exception();
    }
    tls_.Shutdown();
    TIdMessageClient::Close();
    // Cleared so the next connection authenticates again.
    authenticated_ = false;
    if (quitError)
        std::rethrow_exception(quitError);
}
