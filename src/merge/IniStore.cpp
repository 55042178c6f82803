/*
 * Reads and writes one INI file while keeping its bytes. A read splits the file into raw lines and
 * builds a Snapshot that maps upper-cased section and key pairs to unquoted values, and the store
 * keeps that Snapshot until a write. A write reads the file again, finds the section and key with
 * locate and changes or inserts one line with setEntry. It then joins the lines back unchanged and
 * builds the snapshot from them. Snapshot and locate both count only the first section of a name
 * and its first key, so a read sees the line a write replaces.
 */
#include "merge/IniStore.h"

#include "merge/ConfigError.h"
#include "merge/SafeFile.h"
#include "mime/Ascii.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace serienmail::merge {

namespace {

const char* const kLineEnd = "\r\n";

// One line of the file with the line end it had, so that untouched lines are written back
// byte for byte.
struct RawLine {
    std::string text;
    std::string end;
};

std::vector<RawLine> splitRaw(const std::string& bytes) {
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // A CR, an LF or a CR LF pair each ends a line: "a\rb\nc" gives three lines with the ends
        // "\r", "\n" and "".
        std::size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string::npos) {
            // A final line without a line end keeps an empty end, so joinRaw gives the file back
            // exactly.
            lines.push_back({bytes.substr(start), ""});
            break;
        }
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

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isBlank(char c) {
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
    // "[Mail]" and "[ Mail ] ; note" both give "Mail"; an unclosed "[Mail" takes everything after
    // the bracket.
    return trimBlanks(trimmed.substr(1, close == std::string::npos ? close : close - 1));
}

struct Entry {
    std::string key;
    std::string rawValue;
};

std::optional<Entry> entryOf(const std::string& text) {
    std::string trimmed = trimBlanks(text);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return std::nullopt;
    // The equals sign is searched in the untrimmed line, and the raw value keeps its blanks for
    // valueOf to handle; lines starting with ';' or '[', and lines without '=', are no entries.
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
    // Example: " 'abc' " gives "abc", while a value that opens with one kind of quote and closes
    // with the other keeps both; a lone quote character stays, since two characters are needed.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool holdsLineBreakOrNul(const std::string& text) {
    // The explicit length of 3 keeps the NUL in the set; a plain string literal would stop before
    // it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Where a section and a key lie among the lines of a file.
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
            // Only the first section of the name is searched: the next header after it ends the
            // scan, and later sections of the same name are never looked at.
            if (where.section)
                break;
            if (mime::sameText(*name, section)) {
                where.section = i;
                where.lastContent = i;
            }
            continue;
        }
        if (!where.section)
            continue;
        // Blank lines after a section's last entry are not counted, so a new key goes directly
        // below that entry, before any gap to the next section.
        if (!trimBlanks(text).empty())
            where.lastContent = i;
        std::optional<Entry> entry = entryOf(text);
        // entryOf skips comment lines and lines without '='; a duplicate key later in the section
        // is ignored, so the first one wins.
        if (entry && !where.key && mime::sameText(entry->key, key))
            where.key = i;
    }
    return where;
}

// Replaces the key's line, or adds it after the last line of its section, or adds the section
// at the end of the file.
void setEntry(std::vector<RawLine>& lines, const std::string& section, const std::string& key,
              RawLine entryLine) {
    const Location where = locate(lines, section, key);
    // A last line without a line end gets CR LF first, so that appended lines start on a line of
    // their own.
    if (!lines.empty() && lines.back().end.empty())
        lines.back().end = kLineEnd;
    if (where.key) {
        lines[*where.key] = std::move(entryLine);
    } else if (where.section) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(where.lastContent + 1),
                     std::move(entryLine));
    } else {
        // An empty line separates the new section from earlier content, but an empty or new file
        // starts with the header.
        if (!lines.empty())
            lines.push_back({"", kLineEnd});
        lines.push_back({"[" + section + "]", kLineEnd});
        lines.push_back(std::move(entryLine));
    }
}

// Whole file, or nothing when it does not exist or cannot be read.
std::optional<std::string> readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return asciiLower(c) - 'a' + 10;
}

// Hexadecimal digits as a 32-bit pattern.
std::optional<int> parseHex(const std::string& digits, bool negative) {
    constexpr std::size_t kMaxHexDigits = 8;
    if (digits.empty() || digits.size() > kMaxHexDigits)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (!isHexDigit(c))
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(hexValue(c));
    }
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::optional<int> parseDecimal(const std::string& digits, bool negative) {
    if (digits.empty())
        return std::nullopt;
    // The limit is one above the largest int so that "-2147483648" passes the loop, while
    // "2147483648" fails the range check after the sign; stopping at the limit also keeps long
    // digit strings from overflowing int64.
    constexpr std::int64_t kMaxMagnitude =
        static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > kMaxMagnitude)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

// Section and key joined by a line feed, which no line of a file holds: no two pairs share a slot.
std::string slotOf(const std::string& section, const std::string& key) {
    return mime::upperCase(section) + '\n' + mime::upperCase(key);
}

} // namespace

class IniStore::Snapshot {
public:
    // Keeps the first section of each name and the first key of each name in it, as a scan of
    // the lines from the top finds them.
    explicit Snapshot(const std::vector<RawLine>& lines) {
        std::unordered_set<std::string> sections;
        values_.reserve(lines.size());
        std::string section;
        bool counts = false;
        for (const RawLine& line : lines) {
            if (std::optional<std::string> name = sectionName(line.text)) {
                section = *name;
                // A later section of a name already seen sets counts to false, so its keys are
                // ignored, as locate ignores them; keys above the first header are skipped because
                // counts starts false.
                counts = sections.insert(mime::upperCase(section)).second;
                continue;
            }
            if (!counts)
                continue;
            if (std::optional<Entry> entry = entryOf(line.text))
                values_.emplace(slotOf(section, entry->key), valueOf(entry->rawValue));
        }
    }

    const std::string* find(const std::string& section, const std::string& key) const {
        const auto found = values_.find(slotOf(section, key));
        return found == values_.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, std::string> values_;
};

IniStore::IniStore(QString path) : path_(std::move(path)) {}

const IniStore::Snapshot& IniStore::snapshot() const {
    if (!snapshot_) {
        std::optional<std::string> bytes = readFileBytes(path_);
        // readFileBytes cannot tell a missing file from an unreadable one, hence the exists check;
        // snapshot_ is set only after a good read, which is why a failed read is tried again.
        if (!bytes && QFile::exists(path_))
            throw IniReadError(path_);
        snapshot_ = std::make_shared<const Snapshot>(splitRaw(bytes.value_or(std::string())));
    }
    return *snapshot_;
}

const std::string* IniStore::find(const std::string& section, const std::string& key) const {
    return snapshot().find(section, key);
}

std::string IniStore::readString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const std::string* value = find(section, key);
    if (!value)
        return defaultValue;
    // The cut applies to returned values only; contains and find see the full stored value.
    return value->substr(0, kMaxValueLength);
}

int IniStore::readInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
    // The default handed to readString is empty text, which parseInteger rejects, so a missing key
    // and a bad number both fall back to defaultValue.
    return parseInteger(readString(section, key, "")).value_or(defaultValue);
}

bool IniStore::readBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniStore::contains(const std::string& section, const std::string& key) const {
    return find(section, key) != nullptr;
}

void IniStore::writeString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // These checks keep each write to one line and keep the section and key readable back: a "]"
    // would end the header early and a "=" would split the key.
    if (holdsLineBreakOrNul(section) || holdsLineBreakOrNul(key) || holdsLineBreakOrNul(value) ||
        section.find(']') != std::string::npos || key.find('=') != std::string::npos)
        throw IniWriteError(path_);

    std::vector<RawLine> lines;
    // A file that exists but cannot be read is not replaced, since rewriting it would lose its
    // other lines.
    if (QFile::exists(path_)) {
        std::optional<std::string> bytes = readFileBytes(path_);
        if (!bytes)
            throw IniWriteError(path_);
        lines = splitRaw(*bytes);
    }
    // Example: a value with a leading blank is stored inside double quotes, and a value already in
    // quotes gets a second pair; valueOf takes exactly one pair off again.
    const std::string stored = lineCarriesAsIs(value) ? value : '"' + value + '"';
    setEntry(lines, section, key, {key + "=" + stored, kLineEnd});

    if (!writeFileSafely(path_, QByteArray::fromStdString(joinRaw(lines)),
                         NewFileAccess::OwnerOnly))
        throw IniWriteError(path_);
    // The snapshot is built from the lines just written rather than read back, so later reads see
    // this write without another file read.
    snapshot_ = std::make_shared<const Snapshot>(lines);
}

void IniStore::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniStore::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

bool IniStore::lineCarriesAsIs(const std::string& value) {
    return !holdsLineBreakOrNul(value) && valueOf(value) == value;
}

std::optional<int> IniStore::parseInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string rest = text.substr(i);
    // "0x" alone is too short to count as a prefix, so it falls to parseDecimal and fails; "$1F",
    // "x1F" and "0x1F" all give 31.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return parseHex(rest.substr(2), negative);
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        return parseHex(rest.substr(1), negative);
    return parseDecimal(rest, negative);
}

int IniStore::parseIntegerOrThrow(const std::string& text) {
    std::optional<int> value = parseInteger(text);
    if (!value)
        throw IntegerValueError(text);
    return *value;
}

} // namespace serienmail::merge
