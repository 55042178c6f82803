#include "mime/HeaderFields.h"

#include "mime/Ascii.h"

#include <algorithm>
#include <string_view>

namespace serienmail::mime {

namespace {

const std::string kCrLf = "\r\n";
const std::string kFoldBreak = kCrLf + " ";
// Continuation lines begin with one of these.
const std::string kFoldBlanks = " \t";
const std::string kNameValueSeparator = ": ";
constexpr char kNameMarker = ':';

// The text before the first ":" of a line, without a copy (empty without one).
std::string_view nameOf(std::string_view line) {
    const std::size_t pos = line.find(kNameMarker);
    return pos == std::string_view::npos ? std::string_view() : line.substr(0, pos);
}

bool isContinuationLine(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// Compared in place: a library search per character costs more than the comparisons.
bool isOneOf(char c, const std::string& set) {
    return std::any_of(set.begin(), set.end(), [c](char s) { return s == c; });
}

bool isWrapSkip(char c, const std::string& blanks) {
    return c == '\r' || c == '\n' || isOneOf(c, blanks);
}

// Length of the line break that starts at `pos`: the break text itself (any case), or
// CR LF followed by a blank or tab, which an earlier fold left there. 0 when there is none.
std::size_t existingBreakLength(const std::string& line, std::size_t pos,
                                const std::string& breakText) {
    if (!breakText.empty() && sameText(line.substr(pos, breakText.size()), breakText)) {
        return breakText.size();
    }
    if (line.compare(pos, kCrLf.size(), kCrLf) == 0 && pos + 2 < line.size() &&
        (line[pos + 2] == ' ' || line[pos + 2] == '\t')) {
        return kCrLf.size() + 1;
    }
    return 0;
}

// Splits at every CR LF.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t pos = text.find(kCrLf); pos != std::string::npos;
         pos = text.find(kCrLf, start)) {
        pieces.push_back(text.substr(start, pos - start));
        start = pos + kCrLf.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

std::string wrapHeaderLine(const std::string& line, const std::string& breakText,
                           const std::string& blanks, std::size_t foldLength) {
    const std::size_t length = line.size();
    std::string result;
    std::size_t pos = 0;
    std::size_t lineStart = 0;
    // Index of the last possible break; lineStart means none in the current line yet.
    std::size_t breakPos = 0;
    bool haveBreak = false;
    long column = 1;
    bool quoted = false;
    while (pos < length) {
        const char c = line[pos];
        bool existingBreak = false;
        if (!quoted && (c == '\r' || (!breakText.empty() && c == breakText[0]))) {
            if (const std::size_t n = existingBreakLength(line, pos, breakText); n > 0) {
                existingBreak = true;
                pos += n - 1;
                breakPos = pos;
                haveBreak = true;
            }
        }
        if (!existingBreak) {
            if (isOneOf(c, blanks)) {
                if (!quoted) {
                    breakPos = pos;
                    haveBreak = true;
                }
            } else if (c == '"') {
                quoted = !quoted;
            }
        }
        ++pos;
        ++column;
        const bool pastLimit =
            column > static_cast<long>(foldLength) && haveBreak && breakPos > lineStart;
        if (!quoted && (existingBreak || pastLimit)) {
            result.append(line, lineStart, breakPos - lineStart + 1);
            if (c != '"') {
                while (pos < length && isWrapSkip(line[pos], blanks)) {
                    ++pos;
                }
            }
            // A single character left over stays on the line rather than get one of its own.
            if (!existingBreak && pos + 1 < length) {
                result += breakText;
            }
            lineStart = breakPos + 1;
            column = static_cast<long>(pos - breakPos);
            haveBreak = false;
        }
    }
    result.append(line, lineStart, std::string::npos);
    return result;
}

void HeaderFields::insert(std::size_t index, const std::string& line) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(index, lines_.size())),
                  line);
}

void HeaderFields::erase(std::size_t index) {
    if (index < lines_.size()) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::string HeaderFields::nameAt(std::size_t index) const {
    return std::string(nameOf(lines_.at(index)));
}

std::optional<std::size_t> HeaderFields::indexOfName(const std::string& name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view lineName = nameOf(lines_[i]);
        if (lineName.empty()) {
            continue;
        }
        if (caseSensitive_ ? lineName == name : sameText(lineName, name)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string HeaderFields::value(const std::string& name) const {
    const std::optional<std::size_t> found = indexOfName(name);
    if (!found) {
        return {};
    }
    const std::size_t index = *found;
    std::string value = lines_[index].substr(nameAt(index).size() + 1);
    if (unfoldLines_) {
        for (std::size_t i = index + 1; i < lines_.size() && isContinuationLine(lines_[i]); ++i) {
            if (!value.empty() && kFoldBlanks.find(value.back()) == std::string::npos) {
                value += ' ';
            }
            value += trimLeft(lines_[i]);
        }
    }
    return trimLeft(value);
}

void HeaderFields::eraseContinuationLines(std::size_t index) {
    while (index + 1 < lines_.size() && isContinuationLine(lines_[index + 1])) {
        erase(index + 1);
    }
}

void HeaderFields::setValue(const std::string& name, const std::string& value) {
    const std::optional<std::size_t> found = indexOfName(name);
    if (value.empty()) {
        if (found) {
            if (foldLines_) {
                eraseContinuationLines(*found);
            }
            erase(*found);
        }
        return;
    }
    std::size_t index = found ? *found : lines_.size();
    if (!found) {
        lines_.emplace_back();
    }
    std::string line;
    line.reserve(name.size() + kNameValueSeparator.size() + value.size());
    line.append(name).append(kNameValueSeparator).append(value);
    if (!foldLines_) {
        lines_[index] = std::move(line);
        return;
    }
    eraseContinuationLines(index);
    // Shorter than the fold length and without a break, the line would come back unchanged.
    if (line.size() < kFoldLength && line.find('\r') == std::string::npos) {
        trimRightInPlace(line);
        lines_[index] = std::move(line);
        return;
    }
    std::vector<std::string> pieces =
        splitLines(wrapHeaderLine(line, kFoldBreak, kFoldBlanks, kFoldLength));
    lines_[index] = trimRight(pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::string piece = trimRight(pieces[i]);
        // A line of nothing but blanks would end the header block early.
        if (isBlank(piece)) {
            continue;
        }
        insert(++index, piece);
    }
}

std::string HeaderFields::text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text.append(line).append(kCrLf);
    }
    return text;
}

} // namespace serienmail::mime
