#include "RecipientListLoader.h"

#include "AppErrors.h"
#include "RecipientListModel.h"
#include "TextCodec.h"

#include <QFile>
#include <optional>
#include <vector>

namespace {

const QChar FieldSeparator = u';';
const QChar AtSign = u'@';

// Takes the text before the first separator off the line, separator included; nothing when the
// line holds no separator.
std::optional<QString> takeField(QString& line) {
    const qsizetype at = line.indexOf(FieldSeparator);
    if (at < 0)
        return std::nullopt;
    QString field = trimBlanksAndControls(line.left(at));
    line.remove(0, at + 1);
    return field;
}

// Name and Vorname come only from fields that end in a separator; the Email field is the rest
// of the line when no separator follows; everything after the third separator is Typ.
Recipient parseLine(QString line) {
    Recipient r;
    r.name = takeField(line).value_or(QString());
    r.vorname = takeField(line).value_or(QString());
    if (std::optional<QString> email = takeField(line)) {
        r.email = *email;
    } else {
        r.email = trimBlanksAndControls(line);
        line.clear();
    }
    r.typ = trimBlanksAndControls(line);
    return r;
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError::cannotOpen(path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError::cannotRead(path);
    return bytes;
}

} // namespace

void loadRecipientListFile(const QString& path, RecipientListModel& grid,
                           const std::function<void(const QString& warning)>& warn) {
    const QStringList lines = splitLines(decodeTextDroppingBom(readWholeFile(path)));
    if (lines.isEmpty())
        return;
    std::vector<Recipient> rows;
    rows.reserve(static_cast<std::size_t>(lines.size()));
    int lineNumber = 0;
    for (const QString& line : lines) {
        ++lineNumber;
        rows.push_back(parseLine(line));
        if (!rows.back().email.contains(AtSign) && warn)
            warn(QStringLiteral("Achtung: Fehlerhafte Mailadresse in Zeile %1: %2")
                     .arg(QString::number(lineNumber), line));
    }
    grid.replaceRecipients(std::move(rows));
}
