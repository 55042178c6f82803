#include "smtp/SmtpClient.h"

#include "mime/AddressCheck.h"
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

// Each path must be one mailbox; only the sender's may be empty (the null reverse path).
void checkEnvelopeAddress(const std::string& address, bool nullPathAllowed) {
    if (nullPathAllowed && address.empty())
        return;
    if (mime::hasLineBreak(address))
        throw EnvelopeLineBreakError(address);
    const mime::AddressProblem problem = mime::checkMailboxAddress(address);
    if (problem != mime::AddressProblem::None)
        throw InvalidAddressError(address, problem);
}

void checkEnvelope(const mime::Message& message) {
    checkEnvelopeAddress(message.from.address, true);
    forEachRecipient(message,
                     [](const std::string& address) { checkEnvelopeAddress(address, false); });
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
    finishPending();
    capabilities_ = {};
    authenticated_ = false;
    resetDue_ = true;
    dataOpen_ = false;
    // Asked before connecting, so that a slow name server does not keep the server waiting.
    const std::string ownName = hostName();
    connection_.setTimeout(settings_.timeout);
    connection_.connect(settings_.host, static_cast<std::uint16_t>(settings_.port));
    connection_.beginWriteBuffer();
    try {
        beginSession(ownName);
    } catch (...) {
        closeQuietly();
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
    finishPending();
    checkEnvelope(message);
    const mime::MessageWriter writer(contextFor(message, context));
    const mime::HeaderFields headers = writer.prepareHeaders(message);
    reset();
    if (authenticationDue())
        authenticate();
    mailFrom(message.from.address);
    forEachRecipient(message, [this](const std::string& address) { recipient(address); });
    data(writer, message, headers);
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

// The server closing before its answer to "." broke off the mail.
void SmtpClient::data(const mime::MessageWriter& writer, const mime::Message& message,
                      const mime::HeaderFields& headers) {
    try {
        sendCommand("Data", kReplyStartData);
        writeData(writer, message, headers);
        readReply(".", kReplyOk);
    } catch (const net::ConnectionClosed&) {
        throw ServerDisconnected();
    }
}

// The message goes through the dot-stuffing sink; the final "." is a line of its own.
void SmtpClient::writeData(const mime::MessageWriter& writer, const mime::Message& message,
                           const mime::HeaderFields& headers) {
    dataOpen_ = true;
    ConnectionSink connection(connection_);
    DotStuffingSink stuffed(connection);
    writer.write(message, headers, stuffed);
    connection_.writeLine(".");
    dataOpen_ = false;
}

void SmtpClient::close() {
    std::exception_ptr quitError;
    try {
        finishPending();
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

void SmtpClient::closeQuietly() noexcept {
    try {
        close();
    } catch (...) {
        // Whatever went wrong before matters more than a "Quit" that could not be sent.
    }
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
// other refusal): the server's reason is what the user is shown. A server that closes while
// an answer is due has broken the dialogue off; that is no orderly end.
const SmtpReply& SmtpClient::readReply(const std::string& command, int accepted) {
    receiveReply();
    if (lastReply_.code == SmtpReply::kServiceClosing ||
        (accepted != kAnyCode && lastReply_.code != accepted))
        throw ReplyError(command, lastReply_);
    return lastReply_;
}

const SmtpReply& SmtpClient::receiveReply() {
    try {
        lastReply_ = SmtpReply::read(connection_);
    } catch (const net::ConnectionClosed&) {
        throw ServerDisconnected();
    }
    return lastReply_;
}

void SmtpClient::sendMail(const mime::Message& message, const mime::WriteContext& context,
                          MailCompletion done) {
    if (!pipeliningActive()) {
        done(lockStepOutcome(message, context));
        return;
    }
    const mime::MessageWriter writer(contextFor(message, context));
    std::optional<MailOutcome> outcome = sendPipelined(writer, message);
    if (outcome)
        done(*outcome);
    else
        pendingDone_ = std::move(done);
}

void SmtpClient::abandon() noexcept {
    connection_.drop();
    authenticated_ = false;
    const std::optional<MailCompletion> done = takePending();
    if (!done)
        return;
    MailOutcome withdrawn;
    withdrawn.sessionEnded = true;
    withdrawn.error = std::make_exception_ptr(MailWithdrawn());
    try {
        (*done)(withdrawn);
    } catch (...) {
        // The connection is gone either way; a completion must not raise.
    }
}

bool SmtpClient::pipeliningActive() const {
    return settings_.allowPipelining && capabilities_.pipelining && connection_.isOpen();
}

MailOutcome SmtpClient::lockStepOutcome(const mime::Message& message,
                                        const mime::WriteContext& context) {
    try {
        sendMail(message, context);
    } catch (...) {
        return failedOutcome(std::current_exception());
    }
    return acceptedOutcome();
}

// What is wrong with the mail itself is refused before anything of it is written; the mail
// waiting before it is reported first, so that the reports keep the order of the mails.
std::optional<MailOutcome> SmtpClient::sendPipelined(const mime::MessageWriter& writer,
                                                     const mime::Message& message) {
    mime::HeaderFields headers;
    try {
        checkEnvelope(message);
        headers = writer.prepareHeaders(message);
    } catch (...) {
        finishPending();
        return failedOutcome(std::current_exception());
    }
    try {
        loginIfDue();
        PipelinedEnvelope envelope = envelopeFor(message);
        connection_.writeLines(envelope.lines());
        connection_.flushWriteBuffer();
        // A connection that ended with the mail before takes this one with it.
        if (const auto before = finishPending(); before && before->sessionEnded)
            return before;
        return finishEnvelope(std::move(envelope), writer, message, headers);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (const std::optional<MailCompletion> done = takePending())
            (*done)(failedOutcome(error));
        return failedOutcome(error);
    }
}

// The login goes step by step, after the "Rset" the connection's first envelope would carry.
void SmtpClient::loginIfDue() {
    if (!authenticationDue())
        return;
    reset();
    resetDue_ = false;
    authenticate();
}

PipelinedEnvelope SmtpClient::envelopeFor(const mime::Message& message) const {
    PipelinedEnvelope envelope;
    if (resetDue_)
        envelope.add("Rset", PipelinedEnvelope::kAnyCode);
    envelope.add("Mail from:<" + message.from.address + ">", kReplyOk);
    forEachRecipient(message, [&envelope](const std::string& address) {
        envelope.add("RCPT to:<" + address + ">", kReplyOk);
    });
    envelope.add("Data", kReplyStartData);
    return envelope;
}

// Data goes out only when every command was accepted. A server that took "Data" after a
// refusal waits for a message that must not reach the recipients it did accept: the
// connection is given up instead.
std::optional<MailOutcome> SmtpClient::finishEnvelope(PipelinedEnvelope envelope,
                                                      const mime::MessageWriter& writer,
                                                      const mime::Message& message,
                                                      const mime::HeaderFields& headers) {
    while (!envelope.answered())
        envelope.take(receiveReply());
    if (envelope.awaitsData() && !envelope.refused()) {
        resetDue_ = false;
        writeData(writer, message, headers);
        return std::nullopt;
    }
    resetDue_ = true;
    if (envelope.closing())
        closeQuietly();
    else if (envelope.awaitsData())
        connection_.close();
    return failedOutcome(envelope.error());
}

std::optional<MailOutcome> SmtpClient::finishPending() {
    const std::optional<MailCompletion> done = takePending();
    if (!done)
        return std::nullopt;
    const MailOutcome outcome = dataEndOutcome();
    (*done)(outcome);
    return outcome;
}

std::optional<MailCompletion> SmtpClient::takePending() {
    std::optional<MailCompletion> done = std::move(pendingDone_);
    pendingDone_.reset();
    return done;
}

// Whatever the answer to ".", the transaction is over: the next envelope needs no "Rset".
MailOutcome SmtpClient::dataEndOutcome() {
    try {
        readReply(".", kReplyOk);
    } catch (...) {
        return failedOutcome(std::current_exception());
    }
    return acceptedOutcome();
}

MailOutcome SmtpClient::acceptedOutcome() const {
    MailOutcome outcome;
    outcome.accepted = true;
    outcome.reply = lastReply_;
    return outcome;
}

// Half-written data must never be ended with "."; only dropping the connection, with what is
// still buffered, takes it back.
MailOutcome SmtpClient::failedOutcome(const std::exception_ptr& error) {
    if (dataOpen_) {
        dataOpen_ = false;
        connection_.drop();
    }
    MailOutcome outcome;
    outcome.error = error;
    try {
        std::rethrow_exception(error);
    } catch (const ReplyError& refusal) {
        outcome.reply = refusal.reply();
    } catch (...) {
        // Not the server's answer: there is no reply to show.
    }
    if (outcome.reply.code == SmtpReply::kServiceClosing)
        closeQuietly();
    outcome.sessionEnded = !connection_.isOpen();
    return outcome;
}

} // namespace serienmail::smtp
