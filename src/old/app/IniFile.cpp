/*
 * Implements the INI store by reading the whole file on every call and splitting it into raw lines
 * that keep their own line ends. The section and key are found by a linear scan. A write edits
 * that line list and rewrites the file through writeFileSafely, so untouched lines keep their
 * bytes and only new lines get CR LF.
 */
#include "IniFile.h"

#include "AppErrors.h"
#include "IdGlobal.h"
#include "SafeFile.h"
#include "tools.h"

#include <QFile>
#include <optional>
#include <vector>

namespace {

const char* const LineEnd = "\r\n";

// One line of the file with the line end it had, so that untouched lines are written back
// byte for byte.
struct RawLine {
    std::string text;
    std::string end;
};

// CR LF counts as one line end, and a lone CR or LF ends a line too. A last fragment without a
// line end gets an empty end, and bytes that end in a line end add no empty line. For example,
// "a\r\nb\nc" gives ("a","\r\n"), ("b","\n"), ("c","").
std::vector<RawLine> splitRaw(const std::string& bytes) {
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        // At the last byte, compare with count 2 sees only one character, so a final "\r" is never
        // taken for CR LF.
        std::size_t endLength = bytes.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({bytes.substr(start, stop - start), bytes.substr(stop, endLength)});
        start = stop + endLength;
    }
    return lines;
}

std::string joinRaw(const std::vector<RawLine>& lines) {
    std::string bytes;
    for (const RawLine& line : lines)
        bytes += line.text + line.end;
    return bytes;
}

bool isBlank(char c) {
    // Only spaces and tabs count as blanks; other whitespace stays part of a key or value.
    return c == ' ' || c == '\t';
}

std::string trimBlanks(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::optional<std::string> sectionName(const std::string& text) {
    std::string trimmed = trimBlanks(text);
    if (trimmed.empty() || trimmed.front() != '[')
        return std::nullopt;
    std::size_t close = trimmed.find(']');
    // For "[ab]", close is 3 and substr(1, 2) gives "ab". Text after the first ']' is ignored. A
    // header with no ']' takes everything after '[' (substr with npos), so "[Smtp" names "Smtp".
    return trimBlanks(trimmed.substr(1, close == std::string::npos ? close : close - 1));
}

struct Entry {
    std::string key;
    std::string rawValue;
};

std::optional<Entry> entryOf(const std::string& text) {
    std::string trimmed = trimBlanks(text);
    // Comment lines (';') and headers never count as entries, even when they contain '='.
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return std::nullopt;
    // The split is made on the untrimmed text at the first '=', so a value may itself contain '='.
    // rawValue keeps its blanks until valueOf strips them.
    std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    return Entry{trimBlanks(text.substr(0, equals)), text.substr(equals + 1)};
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// The value as a read gives it: blanks around it removed, one enclosing pair of quotes taken off.
std::string valueOf(const std::string& rawValue) {
    std::string value = trimBlanks(rawValue);
    // Only a matching pair comes off: "'x'" gives x, while "\"x'" and a lone quote stay as they
    // are.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool holdsLineBreakOrNul(const std::string& text) {
    // The explicit length of 3 puts NUL into the set; a bare literal would end at the NUL.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Where a section and a key lie among the lines of a file. Only the first section of a name
// counts, as only its first key of a name does.
struct Location {
    std::optional<std::size_t> section;
    std::optional<std::size_t> key;
    std::size_t lastContent = 0; // last non-blank line of the section (the header at least)
};

Location locate(const std::vector<RawLine>& lines, const std::string& section,
                const std::string& key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        if (std::optional<std::string> name = sectionName(text)) {
            // Any header after the matching one ends the scan. Headers before it are only skipped,
            // so only the first section of that name is searched.
            if (where.section)
                break;
            if (SameText(*name, section)) {
                where.section = i;
                where.lastContent = i;
            }
            continue;
        }
        if (!where.section)
            continue;
        // lastContent skips blank lines, so a new key lands before the blank lines that separate
        // the section from the next one.
        if (!trimBlanks(text).empty())
            where.lastContent = i;
        std::optional<Entry> entry = entryOf(text);
        if (entry && !where.key && SameText(entry->key, key))
            where.key = i;
    }
    return where;
}

// Replaces the key's line, or adds it after the last line of its section, or adds the section
// at the end of the file.
void setEntry(std::vector<RawLine>& lines, const std::string& section, const std::string& key,
              RawLine entryLine) {
    const Location where = locate(lines, section, key);
    // The last line gets a line end before anything is added after it; otherwise a new line would
    // run on from it.
    if (!lines.empty() && lines.back().end.empty())
        lines.back().end = LineEnd;
    if (where.key) {
        // The whole line is replaced, so the old line's spacing and quoting give way to the new
        // key=value form.
        lines[*where.key] = std::move(entryLine);
    } else if (where.section) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(where.lastContent + 1),
                     std::move(entryLine));
    } else {
        // A blank line separates the new section from existing content; an empty file starts
        // directly with the header.
        if (!lines.empty())
            lines.push_back({"", LineEnd});
        lines.push_back({"[" + section + "]", LineEnd});
        lines.push_back(std::move(entryLine));
    }
}

// Whole file, or nothing when it does not exist or cannot be read (reads then give defaults).
std::optional<std::string> readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    std::optional<std::string> bytes = readFileBytes(fileName_);
    if (!bytes)
        return defaultValue;
    std::vector<RawLine> lines = splitRaw(*bytes);
    Location where = locate(lines, section, key);
    if (!where.key)
        return defaultValue;
    // entryOf cannot fail here, because locate records only lines for which it returned an entry.
    std::string value = valueOf(entryOf(lines[*where.key].text)->rawValue);
    if (value.size() > MaxValueLength)
        value.resize(MaxValueLength);
    return value;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
    // The empty default makes a missing key and unreadable text both end in the caller's default.
    return parseInteger(ReadString(section, key, "")).value_or(defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    // The bool default goes through ReadInteger as 1 or 0. A stored "2" or "-1" reads as true, and
    // "ja" gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // A ']' in the section would end the header early, and an '=' in the key would split the line
    // at the wrong place.
    if (holdsLineBreakOrNul(section) || holdsLineBreakOrNul(key) || holdsLineBreakOrNul(value) ||
        section.find(']') != std::string::npos || key.find('=') != std::string::npos)
        throw EIniFileError(fileName_);

    std::vector<RawLine> lines;
    // A missing file starts from no lines. An existing file that cannot be read raises instead of
    // being replaced by a file holding only this key.
    if (QFile::exists(fileName_)) {
        std::optional<std::string> bytes = readFileBytes(fileName_);
        if (!bytes)
            throw EIniFileError(fileName_);
        lines = splitRaw(*bytes);
    }
    // For example, " a" would read back as "a", so it is stored as "\" a\"". The value "\"x\"" is
    // stored as "\"\"x\"\"" and valueOf takes off only the outer pair.
    const std::string stored = lineCarriesAsIs(value) ? value : '"' + value + '"';
    setEntry(lines, section, key, {key + "=" + stored, LineEnd});

    if (!writeFileSafely(fileName_, QByteArray::fromStdString(joinRaw(lines)),
                         NewFileAccess::OwnerOnly))
        throw EIniFileError(fileName_);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::lineCarriesAsIs(const std::string& value) {
    // Holds when trimming and quote removal leave the value unchanged.
    return !holdsLineBreakOrNul(value) && valueOf(value) == value;
}
