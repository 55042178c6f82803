/*
 * Turns the exception from one mail's send attempt into a SendFailure. The result holds the text
 * the user reads, a scope that tells the run whether to drop the recipient, retry it later,
 * reconnect or stop, and an optional German hint naming the server. classifyFailure rethrows the
 * stored exception to choose by its type, and passes SMTP refusals to fromReply. fromReply looks
 * at the reply code and at the command the server refused. Scope starts as Run, so every case not
 * narrowed below stops the whole run.
 */
#include "merge/SendFailure.h"

#include "mime/Ascii.h"
#include "net/ConnectionError.h"
#include "net/SocketError.h"
#include "net/TlsError.h"
#include "smtp/SmtpError.h"
#include "smtp/SmtpReply.h"

namespace serienmail::merge {

namespace {

QString serverText(const smtp::SmtpSettings& server) {
    return QStringLiteral("%1:%2").arg(QString::fromStdString(server.host)).arg(server.port);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a command shorter than the prefix is compared whole
    // and cannot match.
    return mime::sameText(text.substr(0, prefix.size()), prefix);
}

bool isLoginStep(const std::string& command) {
    return startsWithNoCase(command, "auth") || command == "(user name)" || command == "(password)";
}

// The whole command must equal "RCPT to:<address>". A refused RCPT for any other address, such as
// a CC, therefore keeps the scope at Run.
bool namesRecipient(const std::string& command, const QString& address) {
    return mime::sameText(command, "RCPT to:<" + address.toStdString() + ">");
}

// "DATA" opens the mail's content and "." ends it, so a refusal at either concerns this mail.
bool isDataStep(const std::string& command) {
    return command == "." || startsWithNoCase(command, "data");
}

SendFailure fromReply(const smtp::ReplyError& refusal, const QString& address,
                      const smtp::SmtpSettings& server) {
    SendFailure failure;
    failure.text = QString::fromUtf8(refusal.what());
    const int code = refusal.code();
    // A 421 means the server is closing, so the mail is tried again on a new connection, whatever
    // command was refused.
    if (code == smtp::SmtpReply::kServiceClosing) {
        failure.scope = FailureScope::Connection;
        failure.hint =
            QStringLiteral("Der Server %1 hat die Verbindung beendet.").arg(serverText(server));
    } else if (isLoginStep(refusal.command())) {
        failure.hint = QStringLiteral("Die Anmeldung bei %1 wurde abgelehnt. Bitte Benutzername "
                                      "und Passwort unter Extras → Optionen prüfen.")
                           .arg(serverText(server));
    } else {
        // For example, 550 to this RCPT gives Recipient and 450 gives TemporaryRecipient. A
        // refusal of any other command, such as MAIL, leaves the scope at Run but still gets this
        // hint.
        if (namesRecipient(refusal.command(), address) || isDataStep(refusal.command()))
            failure.scope =
                code >= 500 ? FailureScope::Recipient : FailureScope::TemporaryRecipient;
        failure.hint = QStringLiteral("Der Server %1 hat die Mail an %2 abgelehnt.")
                           .arg(serverText(server), address);
    }
    return failure;
}

QString connectionHint(const smtp::SmtpSettings& server) {
    return QStringLiteral("Verbindung zu %1 fehlgeschlagen. Bitte Servername, Port und "
                          "Verschlüsselung unter Extras → Optionen prüfen.")
        .arg(serverText(server));
}

} // namespace

QString errorTextOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

SendFailure classifyFailure(const std::exception_ptr& error, const QString& address,
                            const smtp::SmtpSettings& server, SendPhase phase) {
    SendFailure failure;
    // The text is set before rethrowing, so the catches below only change the scope and the hint.
    failure.text = errorTextOf(error);
    try {
        std::rethrow_exception(error);
    } catch (const smtp::ReplyError& refusal) {
        return fromReply(refusal, address, server);
    } catch (const net::TlsError&) {
        failure.hint = QStringLiteral("Die verschlüsselte Verbindung zu %1 kam nicht zustande. "
                                      "Bitte die Verschlüsselung unter Extras → Optionen prüfen.")
                           .arg(serverText(server));
    } catch (const net::SocketError& e) {
        // A socket error while connecting keeps the scope at Run and adds the settings hint. While
        // sending, any socket error other than a time-out counts as a dropped connection; a
        // time-out stays Run.
        if (phase == SendPhase::Connecting)
            failure.hint = connectionHint(server);
        else if (e.number() != net::SocketError::kTimedOut)
            failure.scope = FailureScope::Connection;
    } catch (const net::ConnectionClosed&) {
        failure.scope = FailureScope::Connection;
    } catch (...) {
        // Anything else concerns the whole run, with its own text.
    }
    return failure;
}

} // namespace serienmail::merge
