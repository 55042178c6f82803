#pragma once

#include "smtp/SmtpSettings.h"

#include <QString>
#include <exception>

namespace serienmail::merge {

// What a failed mail means for the rest of the run.
enum class FailureScope {
    // The server refused this recipient or this mail for good (5xx to its RCPT or its data).
    Recipient,
    // The same, for now (4xx): worth one more try later.
    TemporaryRecipient,
    // The connection ended under the mail (a drop, 421) before the server took it: the mail
    // is sent again on a new connection.
    Connection,
    // Anything that concerns every mail: the server, the login, TLS, a time-out, a file.
    Run,
};

// Where in the run an error came up, for the hint of the error box.
enum class SendPhase { Connecting, Sending };

struct SendFailure {
    FailureScope scope = FailureScope::Run;
    // The error's own text: the server's reply as it came, or the program's message.
    QString text;
    // What failed and what to do, in a sentence or two; empty when the text says it all.
    QString hint;
};

// The error's text as the user reads it.
QString errorTextOf(const std::exception_ptr& error);

// Sorts an error of the mail to address. A refusal concerns the recipient only when the
// refused RCPT names that very address (a refused CC address would refuse every mail).
SendFailure classifyFailure(const std::exception_ptr& error, const QString& address,
                            const smtp::SmtpSettings& server, SendPhase phase);

} // namespace serienmail::merge
