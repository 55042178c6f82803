#pragma once

#include <QString>
#include <string>

// Settings store over one INI file, created for one command and released at its end.
// Sections, keys and values are 8-bit bytes in the system code page. Section and key names are
// matched without regard to ASCII case. Every read goes to the file; every write rewrites the
// file completely (temporary file beside it, then rename) before the call returns, so nothing is
// held open or half-written. A file that does not exist yet is created owner-only (0600) because
// it may hold the scrambled SMTP password; an existing file keeps its permissions.
class TIniFile {
public:
    // Longest value a read gives back; longer values are cut.
    static constexpr std::size_t MaxValueLength = 2047;

    explicit TIniFile(const QString& fileName);

    // The value, blanks around it removed and one pair of enclosing quotes (" or ') taken off;
    // the default when the file, the section or the key is missing. Present-but-empty is "".
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Decimal (signed, leading blanks allowed) or hexadecimal after "0x", "$" or "x"; empty or
    // unreadable text gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Any integer other than 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Sets the key, creating file, section and key as needed; all other lines stay byte for byte.
    // A value that a plain line would not give back as it is (blanks at an end, enclosed in
    // quotes) is written inside one extra pair of double quotes, so it reads back unchanged.
    // Raises EIniFileError when the file cannot be written, or when section, key or value hold
    // a line break or NUL (which would break the file's lines apart).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // True when "key=value" written as it is reads back as exactly this value.
    static bool lineCarriesAsIs(const std::string& value);

private:
    QString fileName_;
};
