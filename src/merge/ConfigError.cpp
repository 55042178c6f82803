#include "merge/ConfigError.h"

namespace serienmail::merge {

IniWriteError::IniWriteError(const QString& path)
    : ConfigError("In " + path.toUtf8().toStdString() + " kann nicht geschrieben werden") {}

IntegerValueError::IntegerValueError(const std::string& text)
    : ConfigError("'" + text + "' ist kein gültiger Integerwert") {}

} // namespace serienmail::merge
