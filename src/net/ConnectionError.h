#pragma once

#include "Error.h"

#include <string>

namespace serienmail::net {

// The peer has closed the connection, or it was closed before: the operation cannot go on.
class ConnectionClosed : public Error {
public:
    ConnectionClosed() : Error("Die Verbindung wurde erfolgreich geschlossen.") {}

protected:
    // For protocols that know the close came when it should not have.
    explicit ConnectionClosed(const std::string& text) : Error(text) {}
};

// Root of the errors a line connection raises for what it was asked to send or was sent.
class ConnectionError : public Error {
public:
    using Error::Error;
};

// A line meant as one protocol line holds CR or LF, which would smuggle further commands to
// the server; it is refused before any byte of it is written.
class CommandInjectionError : public ConnectionError {
public:
    CommandInjectionError()
        : ConnectionError("Die Zeile enthält einen Zeilenumbruch (CR oder LF) und darf "
                          "so nicht an den Server gesendet werden.") {}
};

// The peer sent more than a sane line may hold; reading stops instead of growing the input
// without bound.
class LineTooLong : public ConnectionError {
public:
    LineTooLong() : ConnectionError("Die Gegenstelle hat eine zu lange Zeile gesendet.") {}
};

// The peer's reply holds more lines (blank ones included) than a sane reply may hold.
class ReplyTooLong : public ConnectionError {
public:
    ReplyTooLong() : ConnectionError("Die Antwort der Gegenstelle hat zu viele Zeilen.") {}
};

// connect() on a connection that is still open.
class AlreadyConnected : public ConnectionError {
public:
    AlreadyConnected() : ConnectionError("Verbindung besteht bereits.") {}
};

// The system would not hand out a socket.
class SocketUnavailable : public Error {
public:
    SocketUnavailable() : Error("Socket kann nicht zugewiesen werden.") {}
};

} // namespace serienmail::net
