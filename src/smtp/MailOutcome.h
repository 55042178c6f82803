#pragma once

#include "smtp/SmtpReply.h"

#include <exception>
#include <functional>

namespace serienmail::smtp {

// How one mail handed to SmtpClient::sendMail with a completion ended.
struct MailOutcome {
    // The server answered 250 to the end of its data: the mail is sent, whatever comes after.
    bool accepted = false;
    // The connection is gone (lost, closed by a 421, or closed by the client because the server
    // waited for data that must not be sent). A mail not accepted may go again on a new one.
    bool sessionEnded = false;
    // Why the mail was not accepted: ReplyError (the server's refusal), InvalidAddressError and
    // the other errors of the mail itself, or what the connection raised (SocketError with
    // 10060 for the time limit, ConnectionClosed, the TLS errors). Empty when accepted.
    std::exception_ptr error;
    // The reply that decided: the one to "." when accepted, the refusing one for a ReplyError;
    // empty when no reply decided.
    SmtpReply reply;

    // The server refused the mail (a ReplyError other than 421), as it would again on a new
    // connection; a mail neither accepted nor refused whose session ended was lost on the way.
    bool refused() const;
};

using MailCompletion = std::function<void(const MailOutcome&)>;

} // namespace serienmail::smtp
