#pragma once

#include "merge/ConfigError.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace serienmail::merge {

// Settings store over one INI file, made for one command. Sections, keys and values are UTF-8
// bytes, passed through unchanged. Section and key names match without regard to ASCII case;
// only the first section of a name and its first key of a name count. The first read loads the
// file once and later reads answer from that snapshot, so a file of thousands of keys is not
// parsed again per key (IniReadError when it exists but cannot be read, and the next read tries
// again; a missing file reads as empty). Every write reads the file afresh, so that another
// program's keys survive, rewrites it whole (temporary file beside it, then rename) before the
// call returns, keeps every other line byte for byte, and is what later reads see. A file
// created here is owner-only (0600), because Mail.ini holds the scrambled SMTP password; an
// existing file keeps its permissions. Copies share the snapshot until one of them writes.
class IniStore {
public:
    // Longest value a read gives back; longer values are cut.
    static constexpr std::size_t kMaxValueLength = 2047;

    explicit IniStore(QString path);

    const QString& path() const { return path_; }

    // The value, blanks around it removed and one pair of enclosing quotes (" or ') taken off;
    // the default when the file, the section or the key is missing. Present-but-empty is "".
    // A file that is there but cannot be read raises IniReadError.
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // parseInteger of the value; the default when it is missing, empty or no whole number.
    int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Any whole number other than 0 is true.
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // Whether the key is in the file, empty or not.
    bool contains(const std::string& section, const std::string& key) const;

    // Sets the key, creating file, section and key as needed. A key not yet there goes after the
    // last non-blank line of its section; a section not yet there goes at the end after an empty
    // line. A value that a plain line would not give back as it is (blanks at an end, enclosed in
    // quotes) is written inside one extra pair of double quotes. Raises IniWriteError when the
    // file cannot be written, or when section, key or value hold a line break or NUL, the
    // section a "]" or the key a "=".
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    // Decimal text; booleans as "1" and "0".
    void writeInteger(const std::string& section, const std::string& key, int value);
    void writeBool(const std::string& section, const std::string& key, bool value);

    // True when "key=value" written as it is reads back as exactly this value.
    static bool lineCarriesAsIs(const std::string& value);

    // A whole number in the store's syntax: optional leading blanks, optional sign, decimal
    // digits, or up to 8 hexadecimal digits after "$", "x", "X", "0x" or "0X" ("$FFFFFFFF" is
    // -1). Nothing else may follow. Empty when the text is no such number or out of 32 bits.
    static std::optional<int> parseInteger(const std::string& text);
    // parseInteger that raises IntegerValueError ("'%s' ist kein gültiger Integerwert").
    static int parseIntegerOrThrow(const std::string& text);

private:
    // The values as reads give them, by section and key in lower case.
    class Snapshot;

    const Snapshot& snapshot() const;
    // The value as written in the file, before the cut to kMaxValueLength; none when missing.
    const std::string* find(const std::string& section, const std::string& key) const;

    QString path_;
    mutable std::shared_ptr<const Snapshot> snapshot_;
};

} // namespace serienmail::merge
