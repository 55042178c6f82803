#pragma once

#include "Error.h"

#include <QString>

namespace serienmail::merge {

// A document of the user (list, body, log, sent copy) could not be read or written.
class FileError : public Error {
public:
    using Error::Error;
};

// "Datei %s kann nicht geöffnet werden"
class FileOpenError : public FileError {
public:
    explicit FileOpenError(const QString& path);
};

// "Datei %s kann nicht erstellt werden"
class FileCreateError : public FileError {
public:
    explicit FileCreateError(const QString& path);
};

// A file that cannot be opened or read as input (distribution list).
class InputFileError : public FileError {
public:
    using FileError::FileError;
    // "Datei %s nicht gefunden" when the file is missing, else "Datei %s kann nicht geöffnet
    // werden".
    static InputFileError cannotOpen(const QString& path);
    // "Datei %s kann nicht gelesen werden"
    static InputFileError cannotRead(const QString& path);
};

// "Text überschreitet Memo-Kapazität": a body file too large for the editor.
class BodyTooLargeError : public FileError {
public:
    BodyTooLargeError();
};

} // namespace serienmail::merge
