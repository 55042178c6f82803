/*
 * Builds the German texts that the SMTP layer's exceptions report. Each constructor composes its
 * what() text and hands it to its base class. ReplyError also keeps the command that was sent and
 * the whole reply for callers. An address quoted in a message goes through printable() first, so
 * line breaks in it cannot split the shown text. InvalidAddressError's text-only constructor lets
 * EnvelopeLineBreakError supply a wording of its own.
 */
#include "smtp/SmtpError.h"

#include <algorithm>
#include <utility>

namespace serienmail::smtp {

namespace {

// Control bytes (line breaks, NUL) as blanks, so that the text shows in one piece.
std::string printable(std::string text) {
    // The cast to unsigned char keeps bytes from 0x80 up, so UTF-8 letters such as umlauts pass
    // unchanged. Each control byte is replaced rather than removed, so "a\r\nb" becomes "a  b"
    // with the same length.
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; }, ' ');
    return text;
}

} // namespace

ReplyError::ReplyError(std::string command, SmtpReply reply)
    : Error(reply.lastLine()), command_(std::move(command)), reply_(std::move(reply)) {}

ServerDisconnected::ServerDisconnected()
    : net::ConnectionClosed("Der Server hat die Verbindung unerwartet getrennt.") {}

MailWithdrawn::MailWithdrawn()
    : Error("Die Mail wurde nicht zu Ende übertragen und ist nicht gesendet.") {}

UnknownTlsModeError::UnknownTlsModeError(int value)
    : net::TlsError("Die Verschlüsselungsart " + std::to_string(value) +
                    " ist unbekannt (0 keine, 1 STARTTLS, 2 SSL/TLS).") {}

InvalidAddressError::InvalidAddressError(const std::string& address, mime::AddressProblem problem)
    : Error("Die Adresse „" + printable(address) +
            "“ ist keine gültige Mailadresse: " + mime::addressProblemText(problem) + ".") {}

InvalidAddressError::InvalidAddressError(const std::string& text) : Error(text) {}

EnvelopeLineBreakError::EnvelopeLineBreakError(const std::string& address)
    : InvalidAddressError("Die Adresse \"" + printable(address) +
                          "\" enthält einen Zeilenumbruch und kann nicht gesendet werden.") {}

} // namespace serienmail::smtp
