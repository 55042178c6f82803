/*
 * Builds the German messages of the settings-file errors, turning each path into UTF-8 bytes so
 * that it joins the std::string message.
 */
#include "merge/ConfigError.h"

namespace serienmail::merge {

IniWriteError::IniWriteError(const QString& path)
    : ConfigError("In " + path.toUtf8().toStdString() + " kann nicht geschrieben werden") {}

IntegerValueError::IntegerValueError(const std::string& text)
    : ConfigError("'" + text + "' ist kein gültiger Integerwert") {}

IniReadError::IniReadError(const QString& path)
    : ConfigError("Datei " + path.toUtf8().toStdString() + " kann nicht gelesen werden") {}

} // namespace serienmail::merge
