/*
 * Builds the German message of each application error as one 8-bit string for std::runtime_error.
 * Each QString overload converts the path with localBytes and hands it to the std::string
 * overload, so both forms give the same text.
 */
#include "AppErrors.h"

#include "LocalText.h"

#include <QFileInfo>

EIniFileError::EIniFileError(const std::string& path)
    : EAppException("In " + path + " kann nicht geschrieben werden") {}
EIniFileError::EIniFileError(const QString& path) : EIniFileError(localBytes(path)) {}

EConvertError::EConvertError(const std::string& text)
    : EAppException("'" + text + "' ist kein gültiger Integerwert") {}

// Existence is checked only after opening has failed, so a missing file and a file that exists but
// still cannot be opened get different messages.
EInOutError EInOutError::cannotOpen(const QString& path) {
    if (!QFileInfo::exists(path))
        return EInOutError("Datei " + localBytes(path) + " nicht gefunden");
    return EInOutError("Datei " + localBytes(path) + " kann nicht geöffnet werden");
}

EInOutError EInOutError::cannotRead(const QString& path) {
    return EInOutError("Datei " + localBytes(path) + " kann nicht gelesen werden");
}

EFOpenError::EFOpenError(const std::string& path)
    : EAppException("Datei " + path + " kann nicht geöffnet werden") {}
EFOpenError::EFOpenError(const QString& path) : EFOpenError(localBytes(path)) {}

EFCreateError::EFCreateError(const std::string& path)
    : EAppException("Datei " + path + " kann nicht erstellt werden") {}
EFCreateError::EFCreateError(const QString& path) : EFCreateError(localBytes(path)) {}

EMemoCapacityError::EMemoCapacityError() : EAppException("Text überschreitet Memo-Kapazität") {}
