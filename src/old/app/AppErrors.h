#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// Errors of the mail-merge application. Messages are German, in the system code page (UTF-8
// bytes here); the window shows them with QString::fromLocal8Bit(what()). Constructors that
// take a file path accept it as QString (converted with toLocal8Bit) or as 8-bit bytes.
class EAppException : public std::runtime_error {
public:
    explicit EAppException(const std::string& message) : std::runtime_error(message) {}
};

// "In %s kann nicht geschrieben werden": a settings file could not be written.
class EIniFileError : public EAppException {
public:
    explicit EIniFileError(const std::string& path);
    explicit EIniFileError(const QString& path);
};

// "'%s' ist kein gültiger Integerwert": strict conversion of text to a whole number.
class EConvertError : public EAppException {
public:
    explicit EConvertError(const std::string& text);
};

// A file that cannot be opened or read as input (distribution list).
class EInOutError : public EAppException {
public:
    explicit EInOutError(const std::string& message) : EAppException(message) {}
    // "Datei %s nicht gefunden" when the file is missing, else "Datei %s kann nicht geöffnet
    // werden".
    static EInOutError cannotOpen(const QString& path);
    // "Datei %s kann nicht gelesen werden"
    static EInOutError cannotRead(const QString& path);
};

// "Datei %s kann nicht geöffnet werden"
class EFOpenError : public EAppException {
public:
    explicit EFOpenError(const std::string& path);
    explicit EFOpenError(const QString& path);
};

// "Datei %s kann nicht erstellt werden"
class EFCreateError : public EAppException {
public:
    explicit EFCreateError(const std::string& path);
    explicit EFCreateError(const QString& path);
};

// "Text überschreitet Memo-Kapazität"
class EMemoCapacityError : public EAppException {
public:
    EMemoCapacityError();
};
