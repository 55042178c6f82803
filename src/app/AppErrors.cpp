/*
 * Builds the German error texts of the application's exception types from fixed phrases around a
 * path or value. The QString overloads convert the path to the local 8-bit encoding and forward to
 * the std::string constructors, so both give the same text.
 */
#include "AppErrors.h"

#include <QFileInfo>

namespace {

std::string bytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

std::string withPath(const char* before, const std::string& path, const char* after) {
    return before + path + after;
}

} // namespace

EIniFileError::EIniFileError(const std::string& path)
    : EAppException(withPath("In ", path, " kann nicht geschrieben werden")) {}
EIniFileError::EIniFileError(const QString& path) : EIniFileError(bytes(path)) {}

EConvertError::EConvertError(const std::string& text)
    : EAppException("'" + text + "' ist kein gültiger Integerwert") {}

// QFileInfo::exists picks the wording: a missing path yields "nicht gefunden", an existing one
// that failed to open yields "kann nicht geöffnet werden".
EInOutError EInOutError::cannotOpen(const QString& path) {
    if (!QFileInfo::exists(path))
        return EInOutError(withPath("Datei ", bytes(path), " nicht gefunden"));
    return EInOutError(withPath("Datei ", bytes(path), " kann nicht geöffnet werden"));
}

EInOutError EInOutError::cannotRead(const QString& path) {
    return EInOutError(withPath("Datei ", bytes(path), " kann nicht gelesen werden"));
}

EFOpenError::EFOpenError(const std::string& path)
    : EAppException(withPath("Datei ", path, " kann nicht geöffnet werden")) {}
EFOpenError::EFOpenError(const QString& path) : EFOpenError(bytes(path)) {}

EFCreateError::EFCreateError(const std::string& path)
    : EAppException(withPath("Datei ", path, " kann nicht erstellt werden")) {}
EFCreateError::EFCreateError(const QString& path) : EFCreateError(bytes(path)) {}

EMemoCapacityError::EMemoCapacityError() : EAppException("Text überschreitet Memo-Kapazität") {}
