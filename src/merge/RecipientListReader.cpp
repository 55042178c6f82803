#include "merge/RecipientListReader.h"

#include "merge/FileError.h"
#include "merge/TextCodec.h"

#include <QFile>
#include <optional>
#include <vector>

namespace serienmail::merge {

namespace {

constexpr QChar kFieldSeparator = u';';
constexpr QChar kAtSign = u'@';

// Takes the text before the first separator off the line, separator included; nothing when the
// line holds no separator.
std::optional<QString> takeField(QString& line) {
    const qsizetype at = line.indexOf(kFieldSeparator);
    if (at < 0)
        return std::nullopt;
    QString field = trimBlanksAndControls(line.left(at));
    line.remove(0, at + 1);
    return field;
}

Recipient parseLine(QString line) {
    Recipient r;
    r.surname = takeField(line).value_or(QString());
    r.firstName = takeField(line).value_or(QString());
    if (std::optional<QString> address = takeField(line)) {
        r.address = *address;
    } else {
        r.address = trimBlanksAndControls(line);
        line.clear();
    }
    r.gender = trimBlanksAndControls(line);
    return r;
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

RecipientList RecipientListReader::read(const QString& path) {
    warnings_.clear();
    return parse(readWholeFile(path));
}

RecipientList RecipientListReader::parse(const QByteArray& bytes) {
    warnings_.clear();
    const QStringList lines = splitLines(decodeTextDroppingBom(bytes));
    std::vector<Recipient> rows;
    rows.reserve(static_cast<std::size_t>(lines.size()));
    int lineNumber = 0;
    for (const QString& line : lines) {
        ++lineNumber;
        rows.push_back(parseLine(line));
        if (!rows.back().address.contains(kAtSign))
            warnings_.append(QStringLiteral("Achtung: Fehlerhafte Mailadresse in Zeile %1: %2")
                                 .arg(QString::number(lineNumber), line));
    }
    return RecipientList(std::move(rows));
}

} // namespace serienmail::merge
