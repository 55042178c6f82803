/*
 * Keeps a message header as a list of physical lines and reads and writes fields by name. Names
 * takes the text before the trimmed separator, and IndexOfName matches it, ignoring case unless
 * CaseSensitive is set. Value joins the found line with the blank-led lines after it. SetValue
 * replaces those lines with the output of WrapHeaderLine, split at CR LF back into list entries.
 * Add, Insert and Delete bypass all of this, so lines added through them are neither folded nor
 * checked.
 */
#include "IdHeaderList.h"

#include "IdGlobal.h"

namespace {

const std::string kCrLf = "\r\n";
// Continuation lines begin with one of these.
const std::string kFoldBlanks = " \t";

bool IsContinuationLine(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// True for CR, LF and any of `blanks`: the characters stepped over after a cut.
bool IsWrapSkip(char c, const std::string& blanks) {
    return c == '\r' || c == '\n' || blanks.find(c) != std::string::npos;
}

// Length of the line break that starts at `pos`: the break text itself (any case), or
// CR LF followed by a blank or tab, which an earlier fold left there. 0 when there is none.
std::size_t ExistingBreakLength(const std::string& line, std::size_t pos,
                                const std::string& breakText) {
    // SameText makes the match ignore case; near the end of the line substr returns fewer
    // characters, so there is no match.
    if (!breakText.empty() && SameText(line.substr(pos, breakText.size()), breakText)) {
        return breakText.size();
    }
    // pos + 2 < line.size() makes sure a character follows the CR LF; a CR LF at the end, or one
    // followed by text, gives 0.
    if (line.compare(pos, kCrLf.size(), kCrLf) == 0 && pos + 2 < line.size() &&
        (line[pos + 2] == ' ' || line[pos + 2] == '\t')) {
        return kCrLf.size() + 1;
    }
    return 0;
}

// Splits at every CR LF.
TStringList SplitLines(const std::string& text) {
    TStringList pieces;
    // At least one piece is always returned: "" gives {""} and "a\r\nb\r\n" gives {"a", "b", ""},
    // so front() needs no check.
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

std::string WrapHeaderLine(const std::string& line, const std::string& breakText,
                           const std::string& blanks, int foldLength) {
    const std::size_t length = line.size();
    std::string result;
    std::size_t pos = 0;
    std::size_t lineStart = 0;
    // Index of the last possible break; lineStart means none in the current line yet.
    std::size_t breakPos = 0;
    bool haveBreak = false;
    // The position the next character takes on the current output line. With foldLength 10, "abcd
    // efgh ijkl" reaches column 11 after the blank at index 9, giving "abcd efgh " + breakText +
    // "ijkl".
    long column = 1;
    bool quoted = false;
    while (pos < length) {
        const char c = line[pos];
        bool existingBreak = false;
        if (!quoted && (c == '\r' || (!breakText.empty() && c == breakText[0]))) {
            if (const std::size_t n = ExistingBreakLength(line, pos, breakText); n > 0) {
                existingBreak = true;
                // pos is left on the break's last character, so the piece appended below ends with
                // the whole old break and no breakText is added.
                pos += n - 1;
                breakPos = pos;
                haveBreak = true;
            }
        }
        if (!existingBreak) {
            if (blanks.find(c) != std::string::npos) {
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
        // breakPos > lineStart keeps a blank that opens the current line from being a cut point;
        // inside quotes no cut is made, so a quoted string longer than foldLength stays whole.
        const bool pastLimit = column > foldLength && haveBreak && breakPos > lineStart;
        if (!quoted && (existingBreak || pastLimit)) {
            result.append(line, lineStart, breakPos - lineStart + 1);
            if (c != '"') {
                // The blanks and breaks after the cut are not scanned as cut points but are still
                // output, because lineStart comes from breakPos and not from pos. After a closing
                // quote nothing is stepped over.
                while (pos < length && IsWrapSkip(line[pos], blanks)) {
                    ++pos;
                }
            }
            // A single character left over stays on the line rather than get one of its own.
            if (!existingBreak && pos + 1 < length) {
                result += breakText;
            }
            lineStart = breakPos + 1;
            // The stepped-over characters already sit on the new line, so the next one takes
            // position pos - breakPos.
            column = static_cast<long>(pos - breakPos);
            haveBreak = false;
        }
    }
    result.append(line, lineStart, std::string::npos);
    return result;
}

void TIdHeaderList::Insert(std::size_t index, const std::string& line) {
    // An index past the end appends instead of failing.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(index, lines_.size())),
                  line);
}

void TIdHeaderList::Delete(std::size_t index) {
    if (index < lines_.size()) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::string TIdHeaderList::Names(std::size_t index) const {
    const std::string& line = lines_.at(index);
    // ": " is searched for as ":"; an empty or all-blank separator gives every line an empty name.
    const std::string marker = Trim(NameValueSeparator);
    const std::size_t pos = marker.empty() ? std::string::npos : line.find(marker);
    return pos == std::string::npos ? std::string() : line.substr(0, pos);
}

int TIdHeaderList::IndexOfName(const std::string& name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string lineName = Names(i);
        // Lines without the separator, such as continuation lines holding none, never match.
        if (lineName.empty()) {
            continue;
        }
        if (CaseSensitive ? lineName == name : SameText(lineName, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string TIdHeaderList::Value(const std::string& name) const {
    const int found = IndexOfName(name);
    if (found < 0) {
        return {};
    }
    const auto index = static_cast<std::size_t>(found);
    const std::string& line = lines_[index];
    const std::string marker = Trim(NameValueSeparator);
    // "Subject: Hi" gives 7 characters of name plus 1 of ":", so substr(8) is " Hi", returned as
    // "Hi".
    std::string value = line.substr(Names(index).size() + marker.size());
    if (UnfoldLines) {
        for (std::size_t i = index + 1; i < lines_.size() && IsContinuationLine(lines_[i]); ++i) {
            // A space is added only when the value does not already end in a blank or tab.
            // "Subject: a b" followed by "  c" gives "a b c".
            if (!value.empty() && kFoldBlanks.find(value.back()) == std::string::npos) {
                value += ' ';
            }
            value += TrimLeft(lines_[i]);
        }
    }
    return TrimLeft(value);
}

void TIdHeaderList::DeleteContinuationLines(std::size_t index) {
    while (index + 1 < lines_.size() && IsContinuationLine(lines_[index + 1])) {
        Delete(index + 1);
    }
}

void TIdHeaderList::SetValue(const std::string& name, const std::string& value) {
    const int found = IndexOfName(name);
    // An empty value removes the header; its continuation lines go with it only when FoldLines is
    // set.
    if (value.empty()) {
        if (found >= 0) {
            if (FoldLines) {
                DeleteContinuationLines(static_cast<std::size_t>(found));
            }
            Delete(static_cast<std::size_t>(found));
        }
        return;
    }
    std::size_t index = found >= 0 ? static_cast<std::size_t>(found) : lines_.size();
    if (found < 0) {
        lines_.emplace_back();
    }
    const std::string line = name + NameValueSeparator + value;
    if (!FoldLines) {
        // Only this line is replaced: an old value's continuation lines stay, and Value still
        // appends them.
        lines_[index] = line;
        return;
    }
    // Old continuation lines are removed first so that the new pieces can be inserted right after
    // index.
    DeleteContinuationLines(index);
    // The break text "\r\n " makes every later piece begin with a blank, which is what
    // IsContinuationLine and Value look for.
    TStringList pieces = SplitLines(WrapHeaderLine(line, kCrLf + " ", kFoldBlanks, FoldLength));
    lines_[index] = TrimRight(pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::string piece = TrimRight(pieces[i]);
        // A line of nothing but blanks would end the header block early.
        if (Trim(piece).empty()) {
            continue;
        }
        Insert(++index, piece);
    }
}

std::string TIdHeaderList::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        // An empty list gives "", not a lone CR LF.
        text += line + kCrLf;
    }
    return text;
}
