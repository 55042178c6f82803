#pragma once

#include "Error.h"

#include <string>

namespace serienmail::mime {

// Base of the errors raised while a message is composed or written.
class MessageError : public Error {
public:
    using Error::Error;
};

// A header value would carry a line break of its own and so start a header of its own.
class HeaderLineBreakError : public MessageError {
public:
    explicit HeaderLineBreakError(const std::string& headerName)
        : MessageError("Der Header \"" + headerName + "\" enthält einen Zeilenumbruch.") {}
};

// A line the writer is about to put out holds CR or LF (a file name can carry them).
class LineBreakError : public MessageError {
public:
    LineBreakError()
        : MessageError("Die Zeile enthält einen Zeilenumbruch (CR oder LF) und darf so nicht an "
                       "den Server gesendet werden.") {}
};

// A message with exactly one text part: such parts only make sense as alternatives.
class TextPartCountError : public MessageError {
public:
    TextPartCountError()
        : MessageError("Ungültige Anzahl für Text. TextPart muß größer als 1 sein") {}
};

// An attachment file that cannot be opened or read while the message is written.
class AttachmentFileError : public MessageError {
public:
    using MessageError::MessageError;
    static AttachmentFileError cannotOpen(const std::string& path) {
        return AttachmentFileError("Datei " + path + " kann nicht geöffnet werden.");
    }
    static AttachmentFileError cannotRead(const std::string& path) {
        return AttachmentFileError("Datei " + path + " kann nicht gelesen werden.");
    }
};

// The C library cannot tell the offset of local time from UTC.
class TimeZoneError : public MessageError {
public:
    TimeZoneError() : MessageError("Einlesen der Zeitzonen-Informationen ist fehlgeschlagen.") {}
};

// A coder registry without a pass-through entry has nothing for a transfer encoding.
class UnknownCoderError : public MessageError {
public:
    explicit UnknownCoderError(const std::string& transferEncoding)
        : MessageError("Kein Codierer für \"" + transferEncoding + "\" registriert.") {}
};

} // namespace serienmail::mime
