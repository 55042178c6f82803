#pragma once

#include "Error.h"
#include "mime/AddressCheck.h"
#include "net/ConnectionError.h"
#include "net/TlsError.h"
#include "smtp/SmtpReply.h"

#include <string>

namespace serienmail::smtp {

// The server answered a step with a code the step does not accept. what() is the reply's last
// line as received (trimmed, code included), which is what the user is shown.
class ReplyError : public Error {
public:
    // command is the line that was sent, with credentials left out; empty for the greeting.
    ReplyError(std::string command, SmtpReply reply);

    const std::string& command() const { return command_; }
    const SmtpReply& reply() const { return reply_; }
    int code() const { return reply_.code; }

private:
    std::string command_;
    SmtpReply reply_;
};

// The server closed the connection in the middle of a mail, before it took it: the user must not
// read that as an orderly end.
class ServerDisconnected : public net::ConnectionClosed {
public:
    ServerDisconnected();
};

// The client gave the connection up before a mail's data had ended, so the server discards
// the mail: it was not sent.
class MailWithdrawn : public Error {
public:
    MailWithdrawn();
};

// A TLS mode outside those the settings know (a stored number from elsewhere): nothing is
// sent rather than guessing how to protect it.
class UnknownTlsModeError : public net::TlsError {
public:
    explicit UnknownTlsModeError(int value);
};

// An envelope address that is not one mailbox: written into "Mail from:<...>" or
// "RCPT to:<...>" it could end the path early, add parameters or name several recipients.
// Raised before anything of the mail is sent; what() names the address and the reason.
class InvalidAddressError : public Error {
public:
    InvalidAddressError(const std::string& address, mime::AddressProblem problem);

protected:
    // For a narrower kind with a text of its own.
    explicit InvalidAddressError(const std::string& text);
};

// An envelope address that would carry a line break into an SMTP command line; the text shows
// the address with its line breaks as blanks.
class EnvelopeLineBreakError : public InvalidAddressError {
public:
    explicit EnvelopeLineBreakError(const std::string& address);
};

} // namespace serienmail::smtp
