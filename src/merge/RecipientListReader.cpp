#include "merge/RecipientListReader.h"

#include "merge/FileError.h"
#include "merge/RecipientAddress.h"
#include "merge/TextCodec.h"

#include <QFile>
#include <optional>
#include <vector>

namespace serienmail::merge {

namespace {

constexpr QChar kFieldSeparator = u';';
constexpr QChar kQuote = u'"';
constexpr QChar kAtSign = u'@';
// Fields before the rest of the line, which is Typ.
constexpr std::size_t kSeparatedFields = 3;
// A quoted field may hold a few line breaks (a cell with Alt+Enter); a quote that stays open
// longer is a stray one, and the search for its end stays short even in a binary file.
constexpr qsizetype kMaxLinesPerRow = 10;
constexpr qsizetype kMaxRowLength = 4096;

struct Field {
    QString value;
    bool separated = false; // a ";" ended it, so another field follows
};

// One row of the file: its first line, and the next ones while a quoted field stays open.
class RowScanner {
public:
    RowScanner(const QStringList& lines, qsizetype firstLine)
        : lines_(lines), firstLine_(firstLine), lastLine_(firstLine), text_(lines[firstLine]) {}

    Recipient recipient();
    qsizetype lineCount() const { return lastLine_ - firstLine_ + 1; }
    // The row as read, its lines joined by "\n".
    const QString& text() const { return text_; }

private:
    std::vector<QString> fields();
    Field nextField(bool toEnd);
    std::optional<QString> quotedValue();
    bool startsQuoted() const;
    bool closesField(qsizetype from) const;
    bool takeNextLine();

    const QStringList& lines_;
    const qsizetype firstLine_;
    qsizetype lastLine_;
    QString text_;
    qsizetype pos_ = 0;
};

std::vector<QString> RowScanner::fields() {
    std::vector<QString> result;
    bool separated = true;
    while (separated && result.size() < kSeparatedFields) {
        Field field = nextField(false);
        result.push_back(std::move(field.value));
        separated = field.separated;
    }
    if (separated)
        result.push_back(nextField(true).value);
    return result;
}

// Of fewer than four fields the last is Email and those before it Name and Vorname.
Recipient RowScanner::recipient() {
    std::vector<QString> f = fields();
    Recipient r;
    switch (f.size()) {
    case 4:
        r.gender = std::move(f[3]);
        [[fallthrough]];
    case 3:
        r.firstName = std::move(f[1]);
        r.address = std::move(f[2]);
        r.surname = std::move(f[0]);
        break;
    case 2:
        r.surname = std::move(f[0]);
        r.address = std::move(f[1]);
        break;
    default:
        r.address = std::move(f[0]);
        break;
    }
    return r;
}

// The field at the current position, up to the next separator (taken as well) or, for Typ, to
// the end of the row: Typ keeps what follows its quoted part, other fields only blanks.
Field RowScanner::nextField(bool toEnd) {
    QString value;
    if (startsQuoted()) {
        if (std::optional<QString> quoted = quotedValue())
            value = *quoted;
    }
    const qsizetype end = toEnd ? -1 : text_.indexOf(kFieldSeparator, pos_);
    const qsizetype stop = end < 0 ? text_.size() : end;
    value += QStringView(text_).mid(pos_, stop - pos_);
    pos_ = end < 0 ? text_.size() : end + 1;
    return {trimBlanksAndControls(value), end >= 0};
}

bool RowScanner::startsQuoted() const {
    for (qsizetype i = pos_; i < text_.size(); ++i) {
        if (text_[i] == kQuote)
            return true;
        if (text_[i].unicode() > u' ')
            return false;
    }
    return false;
}

// Reads the quoted part of a field and moves past its closing quote; nothing (and nothing
// moved) when the quote does not close within the row's bounds or closes in the wrong place.
std::optional<QString> RowScanner::quotedValue() {
    const qsizetype lengthBefore = text_.size();
    const qsizetype lastLineBefore = lastLine_;
    QString value;
    qsizetype from = text_.indexOf(kQuote, pos_) + 1;
    for (;;) {
        const qsizetype quote = text_.indexOf(kQuote, from);
        if (quote < 0) {
            value += QStringView(text_).mid(from);
            from = text_.size();
            if (takeNextLine())
                continue;
            break;
        }
        value += QStringView(text_).mid(from, quote - from);
        if (quote + 1 < text_.size() && text_[quote + 1] == kQuote) {
            value += kQuote;
            from = quote + 2;
            continue;
        }
        if (!closesField(quote + 1))
            break;
        pos_ = quote + 1;
        return value.replace(u'\n', u' ');
    }
    text_.truncate(lengthBefore);
    lastLine_ = lastLineBefore;
    return std::nullopt;
}

// A closing quote is followed by blanks at most before the separator or the end of the row;
// any other quote leaves the field to be read as it stands.
bool RowScanner::closesField(qsizetype from) const {
    for (qsizetype i = from; i < text_.size() && text_[i] != kFieldSeparator; ++i) {
        if (text_[i].unicode() > u' ')
            return false;
    }
    return true;
}

bool RowScanner::takeNextLine() {
    const qsizetype next = lastLine_ + 1;
    if (next >= lines_.size() || next - firstLine_ >= kMaxLinesPerRow ||
        text_.size() + 1 + lines_[next].size() > lines_[firstLine_].size() + kMaxRowLength)
        return false;
    text_ += u'\n';
    text_ += lines_[next];
    lastLine_ = next;
    return true;
}

// A header names the columns instead of holding an address ("Name;Vorname;Email;Typ",
// "Nachname;Vorname;E-Mail"); a first row whose address is merely faulty still holds an "@".
bool isHeaderRow(const Recipient& r) {
    return !r.address.isEmpty() && !r.address.contains(kAtSign);
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InputFileError::cannotOpen(path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw InputFileError::cannotRead(path);
    return bytes;
}

} // namespace

void RecipientListReader::reset() {
    warnings_.clear();
    headerRowDropped_ = false;
}

RecipientList RecipientListReader::read(const QString& path) {
    reset();
    return parse(readWholeFile(path));
}

RecipientList RecipientListReader::parse(const QByteArray& bytes) {
    reset();
    const QStringList lines = splitLines(decodeTextDroppingBom(bytes));
    std::vector<Recipient> rows;
    rows.reserve(static_cast<std::size_t>(lines.size()));
    for (qsizetype line = 0; line < lines.size();) {
        RowScanner scanner(lines, line);
        Recipient row = scanner.recipient();
        const int lineNumber = static_cast<int>(line + 1);
        line += scanner.lineCount();
        if (lineNumber == 1 && isHeaderRow(row)) {
            headerRowDropped_ = true;
            continue;
        }
        noteProblem(row, lineNumber, scanner.text());
        rows.push_back(std::move(row));
    }
    return RecipientList(std::move(rows));
}

// Blank rows (an empty line, ";;;" at the end of an export) are no recipient to warn about.
void RecipientListReader::noteProblem(const Recipient& row, int lineNumber, const QString& text) {
    if (row.isBlank())
        return;
    AddressVerdict verdict = checkRecipientAddress(row.address);
    if (!verdict.isValid())
        warnings_.push_back({lineNumber, text, std::move(verdict.problem)});
}

} // namespace serienmail::merge
