#pragma once

#include <stdexcept>
#include <string>

// Root of the errors of the network and message libraries. The message is German text in
// the system code page and is what the application's error box shows.
class EIdException : public std::runtime_error {
public:
    explicit EIdException(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// An error that ends an operation in an expected way (the peer closed the connection).
class EIdSilentException : public EIdException {
public:
    using EIdException::EIdException;
};

// A failed socket call; ErrorNumber is in the Windows Sockets numbering (10061 refused, ...).
class EIdSocketError : public EIdException {
public:
    EIdSocketError(int errorNumber, const std::string& message)
        : EIdException(message), errorNumber_(errorNumber) {}
    int ErrorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

class EIdInvalidSocket : public EIdException {
public:
    EIdInvalidSocket() : EIdException("Socket kann nicht zugewiesen werden.") {}
};

class EIdStackError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdStackInitializationFailed : public EIdStackError {
public:
    EIdStackInitializationFailed() : EIdStackError("Fehler bei der Winsock-Initialisierung.") {}
};

class EIdStackSetSizeExceeded : public EIdStackError {
public:
    EIdStackSetSizeExceeded() : EIdStackError("Mengengröße überschritten.") {}
};

class EIdStackCanNotLoadWinsock : public EIdException {
public:
    explicit EIdStackCanNotLoadWinsock(const std::string& library)
        : EIdException(library + " konnte nicht geladen werden.") {}
};

class EIdSocketHandleError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdCouldNotBindSocket : public EIdSocketHandleError {
public:
    EIdCouldNotBindSocket()
        : EIdSocketHandleError(
              "Socket konnte nicht gebunden werden. Adresse und Port werden bereits benutzt.") {}
};

class EIdConnClosedGracefully : public EIdSilentException {
public:
    EIdConnClosedGracefully()
        : EIdSilentException("Die Verbindung wurde erfolgreich geschlossen.") {}
};

class EIdAlreadyConnected : public EIdException {
public:
    EIdAlreadyConnected() : EIdException("Verbindung besteht bereits.") {}
};

// The server's reply carried a code the step does not accept; the message is the reply line.
class EIdProtocolReplyError : public EIdException {
public:
    EIdProtocolReplyError(int replyCode, const std::string& replyLine)
        : EIdException(replyLine), replyCode_(replyCode) {}
    int ReplyCode() const { return replyCode_; }

private:
    int replyCode_;
};

class EIdTCPConnectionError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdNotEnoughDataInBuffer : public EIdTCPConnectionError {
public:
    EIdNotEnoughDataInBuffer() : EIdTCPConnectionError("Nicht genügend Daten im Puffer.") {}
};

class EIdNoDataToRead : public EIdTCPConnectionError {
public:
    EIdNoDataToRead() : EIdTCPConnectionError("Keine Daten für den Lesezugriff.") {}
};

class EIdInterceptPropIsNil : public EIdTCPConnectionError {
public:
    EIdInterceptPropIsNil()
        : EIdTCPConnectionError(
              "InterceptEnabled darf nicht auf true gesetzt sein, wenn Intercept nil ist.") {}
};

// A line meant as one protocol line holds CR or LF, which would smuggle further commands
// to the server; it is refused before any byte of it is written.
class EIdCommandInjection : public EIdTCPConnectionError {
public:
    EIdCommandInjection()
        : EIdTCPConnectionError("Die Zeile enthält einen Zeilenumbruch (CR oder LF) und darf "
                                "so nicht an den Server gesendet werden.") {}
};

// The peer sent more than a sane line (or reply) may hold; reading stops instead of growing
// the input buffer without bound.
class EIdLineTooLong : public EIdTCPConnectionError {
public:
    EIdLineTooLong() : EIdTCPConnectionError("Die Gegenstelle hat eine zu lange Zeile gesendet.") {}
};

class EIdReplyTooLong : public EIdTCPConnectionError {
public:
    EIdReplyTooLong() : EIdTCPConnectionError("Die Antwort der Gegenstelle hat zu viele Zeilen.") {}
};
