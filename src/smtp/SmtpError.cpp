#include "smtp/SmtpError.h"

#include <algorithm>
#include <utility>

namespace serienmail::smtp {

namespace {

std::string printable(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

} // namespace

ReplyError::ReplyError(std::string command, SmtpReply reply)
    : Error(reply.lastLine()), command_(std::move(command)), reply_(std::move(reply)) {}

ServerDisconnected::ServerDisconnected()
    : net::ConnectionClosed("Der Server hat die Verbindung unerwartet getrennt.") {}

UnknownTlsModeError::UnknownTlsModeError(int value)
    : net::TlsError("Die Verschlüsselungsart " + std::to_string(value) +
                    " ist unbekannt (0 keine, 1 STARTTLS, 2 SSL/TLS).") {}

EnvelopeLineBreakError::EnvelopeLineBreakError(const std::string& address)
    : Error("Die Adresse \"" + printable(address) +
            "\" enthält einen Zeilenumbruch und kann nicht gesendet werden.") {}

} // namespace serienmail::smtp
