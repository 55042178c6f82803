#include "smtp/SmtpClient.h"

#include "mime/Ascii.h"
#include "mime/Base64.h"
#include "net/ConnectionError.h"
#include "net/TlsError.h"
#include "smtp/DotStuffingSink.h"
#include "smtp/SmtpError.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <utility>

namespace serienmail::smtp {

namespace {

constexpr int kReplyReady = 220;
constexpr int kReplyOk = 250;
constexpr int kReplyAuthSuccess = 235;
constexpr int kReplyAuthContinue = 334;
constexpr int kReplyStartData = 354;
// The server is shutting down this session; it closes the connection after this reply.
constexpr int kReplyClosing = 421;

constexpr const char* kLoginMechanism = "LOGIN";
constexpr const char* kPlainMechanism = "PLAIN";

// The connection as the target of the message during DATA.
class ConnectionSink : public mime::ByteSink {
public:
    explicit ConnectionSink(net::LineConnection& connection) : connection_(connection) {}
    void write(std::string_view bytes) override { connection_.write(bytes); }

private:
    net::LineConnection& connection_;
};

template <typename Visit> void forEachRecipient(const mime::Message& message, Visit visit) {
    for (const mime::MailboxList* list : {&message.recipients, &message.ccList, &message.bccList})
        for (const mime::Mailbox& mailbox : *list)
            visit(mailbox.address);
}

void checkEnvelope(const mime::Message& message) {
    const auto check = [](const std::string& address) {
        if (mime::hasLineBreak(address))
            throw EnvelopeLineBreakError(address);
    };
    check(message.from.address);
    forEachRecipient(message, check);
}

void requireKnownTlsMode(TlsMode mode) {
    switch (mode) {
    case TlsMode::None:
    case TlsMode::StartTls:
    case TlsMode::Implicit:
        return;
    }
    throw UnknownTlsModeError(static_cast<int>(mode));
}

} // namespace

SmtpClient::SmtpClient(SmtpSettings settings, HostNameSource hostNames)
    : settings_(std::move(settings)), hostNames_(std::move(hostNames)) {}

std::string SmtpClient::localHostName() {
    return qualifiedOrEmpty(systemHostName());
}

const std::string& SmtpClient::hostName() {
    if (!hostName_)
        hostName_ = hostNames_ ? hostNames_() : std::string();
    return *hostName_;
}

void SmtpClient::connect() {
    if (connection_.isOpen())
        throw net::AlreadyConnected();
    requireKnownTlsMode(settings_.tls);
    capabilities_ = {};
    authenticated_ = false;
    // Asked before connecting, so that a slow name server does not keep the server waiting.
    const std::string ownName = hostName();
    connection_.setTimeout(settings_.timeout);
    connection_.connect(settings_.host, static_cast<std::uint16_t>(settings_.port));
    connection_.beginWriteBuffer();
    try {
        beginSession(ownName);
    } catch (...) {
        try {
            close();
        } catch (...) {
            // The first error is the one that matters; a failing "Quit" adds nothing to it.
        }
        throw;
    }
}

// Servers that check the greeting refuse a bare host name; an address literal is always
// acceptable.
void SmtpClient::beginSession(const std::string& ownName) {
    greetingName_ = helloName(ownName, connection_.localAddress().ip);
    if (settings_.tls == TlsMode::Implicit)
        connection_.startTls(settings_.host, settings_.caFile);
    readGreeting();
    hello();
    if (settings_.tls == TlsMode::StartTls)
        startTls();
}

void SmtpClient::readGreeting() {
    readReply({}, kReplyReady);
}

void SmtpClient::hello() {
    capabilities_ = {};
    if (sendCommand("ehlo " + greetingName_, kAnyCode).code == kReplyOk)
        capabilities_ = SmtpCapabilities::fromEhloReply(lastReply_);
    else
        sendCommand("Helo " + greetingName_, kReplyOk);
}

// Whatever the server sent behind its 220 came before encryption and is dropped, so nothing
// unencrypted can pass for an answer of the encrypted session. The capabilities are those of
// the encrypted greeting alone.
void SmtpClient::startTls() {
    if (!capabilities_.startTls)
        throw net::TlsNotOffered();
    sendCommand("STARTTLS", kReplyReady);
    connection_.dropBufferedInput();
    connection_.startTls(settings_.host, settings_.caFile);
    hello();
}

void SmtpClient::sendMail(const mime::Message& message, const mime::WriteContext& context) {
    checkEnvelope(message);
    const mime::MessageWriter writer(contextFor(message, context));
    writer.prepareHeaders(message);
    reset();
    if (authenticationDue())
        authenticate();
    mailFrom(message.from.address);
    forEachRecipient(message, [this](const std::string& address) { recipient(address); });
    data(writer, message);
}

mime::WriteContext SmtpClient::contextFor(const mime::Message& message,
                                          const mime::WriteContext& context) {
    mime::WriteContext full = context;
    full.mailer = settings_.mailAgent;
    if (full.messageId.empty())
        full.messageId = messageIds_.newId(
            mime::messageIdDomain(message.from.address, qualifiedOrEmpty(hostName())));
    return full;
}

void SmtpClient::reset() {
    sendCommand("Rset", kAnyCode);
}

bool SmtpClient::authenticationDue() const {
    return settings_.auth == AuthMethod::Login && !authenticated_ &&
           (capabilities_.offersAuth(kLoginMechanism) || usePlainInstead());
}

bool SmtpClient::usePlainInstead() const {
    return connection_.tlsActive() && settings_.auth == AuthMethod::Login &&
           !capabilities_.offersAuth(kLoginMechanism) && capabilities_.offersAuth(kPlainMechanism);
}

void SmtpClient::authenticate() {
    if (usePlainInstead())
        loginUsingPlain();
    else
        loginUsingLogin();
    authenticated_ = true;
}

void SmtpClient::loginUsingLogin() {
    sendCommand("auth LOGIN", kReplyAuthContinue);
    sendCommand(mime::encodeBase64Line(settings_.user), kReplyAuthContinue, "(user name)");
    sendCommand(mime::encodeBase64Line(settings_.password), kReplyAuthSuccess, "(password)");
}

// One line: "AUTH PLAIN" and the Base64 of NUL, account, NUL, password.
void SmtpClient::loginUsingPlain() {
    const std::string credentials =
        std::string(1, '\0') + settings_.user + '\0' + settings_.password;
    sendCommand("AUTH PLAIN " + mime::encodeBase64Line(credentials), kReplyAuthSuccess,
                "AUTH PLAIN");
}

void SmtpClient::mailFrom(const std::string& address) {
    sendCommand("Mail from:<" + address + ">", kReplyOk);
}

void SmtpClient::recipient(const std::string& address) {
    sendCommand("RCPT to:<" + address + ">", kReplyOk);
}

// The message goes through the dot-stuffing sink; the final "." is a line of its own. The
// server closing before its answer to "." broke off the mail.
void SmtpClient::data(const mime::MessageWriter& writer, const mime::Message& message) {
    try {
        sendCommand("Data", kReplyStartData);
        ConnectionSink connection(connection_);
        DotStuffingSink stuffed(connection);
        writer.write(message, stuffed);
        sendCommand(".", kReplyOk);
    } catch (const net::ConnectionClosed&) {
        throw ServerDisconnected();
    }
}

void SmtpClient::close() {
    std::exception_ptr quitError;
    try {
        if (connection_.isOpen())
            quit();
    } catch (...) {
        quitError = std::current_exception();
    }
    connection_.close();
    authenticated_ = false;
    if (quitError)
        std::rethrow_exception(quitError);
}

// No reply is awaited; "Quit" and the TLS goodbye leave together.
void SmtpClient::quit() {
    connection_.writeLine("Quit");
    connection_.endWriteBuffer();
}

const SmtpReply& SmtpClient::sendCommand(const std::string& line, int accepted,
                                         const std::string& shown) {
    connection_.writeLine(line);
    return readReply(shown, accepted);
}

// A 421 ends the session whatever the command accepts ("ehlo" falls back to "Helo" on any
// other refusal): the server's reason is what the user is shown.
const SmtpReply& SmtpClient::readReply(const std::string& command, int accepted) {
    lastReply_ = SmtpReply::read(connection_);
    if (lastReply_.code == kReplyClosing || (accepted != kAnyCode && lastReply_.code != accepted))
        throw ReplyError(command, lastReply_);
    return lastReply_;
}

} // namespace serienmail::smtp
