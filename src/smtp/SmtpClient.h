#pragma once

#include "mime/Message.h"
#include "mime/MessageId.h"
#include "mime/MessageWriter.h"
#include "net/LineConnection.h"
#include "smtp/HelloName.h"
#include "smtp/MailOutcome.h"
#include "smtp/PipelinedEnvelope.h"
#include "smtp/SmtpCapabilities.h"
#include "smtp/SmtpReply.h"
#include "smtp/SmtpSettings.h"

#include <exception>
#include <optional>
#include <string>

namespace serienmail::smtp {

// The client side of SMTP over one blocking connection at a time: greeting, "ehlo" with its
// "Helo" fallback, STARTTLS or TLS from the first byte, LOGIN authentication (PLAIN on an
// encrypted connection whose server offers PLAIN but not LOGIN), and one mail transaction per
// sendMail(). Every step is one command line and one reply whose code the step checks; a
// refused reply raises ReplyError. Requests collect in the connection's write buffer and go
// out before each reply is awaited, so each leaves in one segment and a mail in few.
//
// Connecting, the TLS handshake and every whole reply have the settings' time limit
// (SocketError 10060). A 421 reply to any command ends the session with the server's reason.
// Meant for a worker thread: nothing here waits on anything but the server.
//
// Many mails on one connection go through sendMail with a completion, which reports each
// mail's end instead of raising and, when the settings allow it and the server offers
// PIPELINING, sends a mail's envelope in one write with the end of the mail before it.
class SmtpClient {
public:
    // hostNames tells the client this machine's name; it is asked once, at the first connect
    // or mail, since it may wait on a name server.
    explicit SmtpClient(SmtpSettings settings, HostNameSource hostNames = systemHostName);

    const SmtpSettings& settings() const { return settings_; }

    // Connects, reads the greeting and introduces the client by its fully qualified name or,
    // lacking one, by the address literal of its end of the connection; encrypts first
    // (TlsMode::Implicit) or after the extended greeting (TlsMode::StartTls, introducing itself
    // again). Raises net::AlreadyConnected while connected, UnknownTlsModeError for a mode outside
    // TlsMode before connecting, net::TlsNotOffered when STARTTLS is asked for and not offered, and
    // what connecting, TLS and the replies raise. Any failure after the TCP connection is made
    // ends with "Quit" written (while the connection still works) and the connection closed.
    void connect();

    // One complete mail transaction: "Rset", authentication when due, envelope, "Data", the
    // message dot-stuffed, ".". The caller's context gives the date and the header charset;
    // "X-Mailer" is the settings' mailAgent (empty: none), and an empty messageId is made
    // here for the sender's domain (or this machine's name). An envelope address that is not
    // one mailbox (the sender's may be empty) is refused with InvalidAddressError (for a line
    // break EnvelopeLineBreakError), header lines holding CR or LF with
    // mime::HeaderLineBreakError, both before anything of the mail is sent.
    // Raises at the first failing step and leaves the connection to close().
    void sendMail(const mime::Message& message, const mime::WriteContext& context);

    // The same transaction for a run of mails on one connection; it never raises for what the
    // server or the network does. done is called exactly once per mail, in the order the mails
    // came, with how the mail ended (MailOutcome); after an outcome with sessionEnded the
    // connection is closed.
    //
    // Without pipelining (allowPipelining unset, or PIPELINING not offered) this is the
    // transaction above, and done is called before returning. With it, each envelope ("Rset"
    // for the connection's first mail and after a refused envelope, "Mail from", "RCPT to"...,
    // "Data") goes out in one write together with the "." of the mail before, whose reply is
    // read first. A login due goes step by step before the first envelope, with its "Rset". After
    // the 354 the message is written and its "." left in the write buffer: that mail's done waits
    // for the next mail, finishPending() or close(). When a recipient was refused and "Data" still
    // got its 354, the data is not sent and the connection is closed.
    void sendMail(const mime::Message& message, const mime::WriteContext& context,
                  MailCompletion done);

    // Sends the "." still waiting in the write buffer, reads its reply and reports it to that
    // mail's done; nothing when no mail is waiting. A client destroyed with a mail waiting
    // never reports it (its done may belong to an owner going away too): close() first.
    // Returns what was reported, if anything.
    std::optional<MailOutcome> finishPending();
    bool hasPendingMail() const { return static_cast<bool>(pendingDone_); }

    // Gives the connection up at once, without "Quit". A mail whose "." still waits in the write
    // buffer never ends its data, so the server discards it; its done hears MailWithdrawn.
    void abandon() noexcept;

    // Finishes a mail still waiting (finishPending), writes "Quit" while connected, says the TLS
    // goodbye and closes; safe when not connected. The connection is closed in every case; an
    // error sending "Quit" is raised afterwards.
    void close();

    bool isConnected() const { return connection_.isOpen(); }
    bool tlsActive() const { return connection_.tlsActive(); }
    // The server's offer from the latest extended greeting of this connection (after STARTTLS
    // that of the encrypted session alone).
    const SmtpCapabilities& capabilities() const { return capabilities_; }
    // Set once the authentication due on this connection has taken place.
    bool authenticated() const { return authenticated_; }
    const SmtpReply& lastReply() const { return lastReply_; }

    // The name after "ehlo" and "Helo" on the current or latest connection.
    const std::string& greetingName() const { return greetingName_; }

    // This machine's fully qualified name, empty when it has none: what the Message-ID's
    // domain falls back to when the sender's is unusable (mime::messageIdDomain then takes
    // "localhost" for an empty name). Looks the name up anew each call.
    static std::string localHostName();

private:
    static constexpr int kAnyCode = -1;

    // Writes line and reads its reply, raising ReplyError unless its code is accepted (or
    // accepted is kAnyCode). shown names the command in the error instead of a line holding
    // credentials.
    const SmtpReply& sendCommand(const std::string& line, int accepted, const std::string& shown);
    const SmtpReply& sendCommand(const std::string& line, int accepted) {
        return sendCommand(line, accepted, line);
    }
    const SmtpReply& readReply(const std::string& command, int accepted);
    // The next reply, whatever its code; a close by the server raises ServerDisconnected.
    const SmtpReply& receiveReply();

    // This machine's name from hostNames_, asked on first use.
    const std::string& hostName();

    // Everything of connect() after the TCP connection: TLS, greeting, introduction by
    // ownName when it is fully qualified, else by the connection's address literal.
    void beginSession(const std::string& ownName);
    void readGreeting();
    void hello();
    void startTls();
    void reset();
    bool authenticationDue() const;
    bool usePlainInstead() const;
    void authenticate();
    void loginUsingLogin();
    void loginUsingPlain();
    void mailFrom(const std::string& address);
    void recipient(const std::string& address);
    void data(const mime::MessageWriter& writer, const mime::Message& message,
              const mime::HeaderFields& headers);
    // The message dot-stuffed and the "." line, into the write buffer.
    void writeData(const mime::MessageWriter& writer, const mime::Message& message,
                   const mime::HeaderFields& headers);
    void quit();
    void closeQuietly() noexcept;

    bool pipeliningActive() const;
    MailOutcome lockStepOutcome(const mime::Message& message, const mime::WriteContext& context);
    // The mail's outcome, or nothing when its "." now waits in the write buffer.
    std::optional<MailOutcome> sendPipelined(const mime::MessageWriter& writer,
                                             const mime::Message& message);
    void loginIfDue();
    PipelinedEnvelope envelopeFor(const mime::Message& message) const;
    std::optional<MailOutcome> finishEnvelope(PipelinedEnvelope envelope,
                                              const mime::MessageWriter& writer,
                                              const mime::Message& message,
                                              const mime::HeaderFields& headers);
    // Reports the waiting mail, if any, and returns what it reported.
    // The done of the mail waiting, no longer waiting.
    std::optional<MailCompletion> takePending();
    MailOutcome dataEndOutcome();
    MailOutcome acceptedOutcome() const;
    // Closes what a failure left unusable (a 421, half-written data) and says whether the
    // session ended.
    MailOutcome failedOutcome(const std::exception_ptr& error);

    // The caller's context with this client's mail agent and, when it has none, a Message-ID.
    mime::WriteContext contextFor(const mime::Message& message, const mime::WriteContext& context);

    SmtpSettings settings_;
    HostNameSource hostNames_;
    std::optional<std::string> hostName_;
    std::string greetingName_;
    // Kept across connections: it keeps the TLS trust anchors and the session to resume.
    net::LineConnection connection_;
    SmtpCapabilities capabilities_;
    SmtpReply lastReply_;
    bool authenticated_ = false;
    mime::MessageIdGenerator messageIds_;
    // The done of the mail whose "." waits in the write buffer.
    std::optional<MailCompletion> pendingDone_;
    // The next envelope starts with "Rset": the connection's first one, and one after a refused
    // envelope, which may leave a transaction open.
    bool resetDue_ = false;
    // The server has taken "Data" and the message is not complete yet.
    bool dataOpen_ = false;
};

} // namespace serienmail::smtp
