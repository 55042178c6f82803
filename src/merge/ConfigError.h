#pragma once

#include "Error.h"

#include <QString>
#include <string>

namespace serienmail::merge {

// A settings file could not be written, or one of its values could not be used.
class ConfigError : public Error {
public:
    using Error::Error;
};

// "In %s kann nicht geschrieben werden": a settings file could not be written, or the value
// would have broken its lines apart.
class IniWriteError : public ConfigError {
public:
    explicit IniWriteError(const QString& path);
};

// "Datei %s kann nicht gelesen werden": the settings file is there but cannot be read (no
// permission, a folder of that name). Its settings are unknown, not empty.
class IniReadError : public ConfigError {
public:
    explicit IniReadError(const QString& path);
};

// "'%s' ist kein gültiger Integerwert": strict conversion of stored text to a whole number.
class IntegerValueError : public ConfigError {
public:
    explicit IntegerValueError(const std::string& text);
};

} // namespace serienmail::merge
