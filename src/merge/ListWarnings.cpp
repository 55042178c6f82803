#include "merge/ListWarnings.h"

#include "merge/TextCodec.h"

#include <QStringList>
#include <algorithm>

namespace serienmail::merge {

namespace {

// A box stays readable and a summary stays small whatever the file held.
constexpr std::size_t kListedRows = 20;
constexpr qsizetype kShownRowLength = 80;

// The row as one short printable line: line breaks and tabs become blanks, other controls (NUL
// and the like from a binary file) a replacement character.
QString printableRow(const QString& text) {
    QString shown = shortened(text, kShownRowLength);
    for (QChar& c : shown) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = u' ';
        else if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QString describe(const ListWarning& warning) {
    return QStringLiteral("%1 (%2)").arg(printableRow(warning.text), warning.reason);
}

} // namespace

QString summarizeListWarnings(const std::vector<ListWarning>& warnings) {
    if (warnings.empty())
        return QString();
    if (warnings.size() == 1)
        return QStringLiteral("Achtung: Fehlerhafte Mailadresse in Zeile %1: %2")
            .arg(QString::number(warnings.front().line), describe(warnings.front()));
    QStringList lines;
    lines << QStringLiteral("Achtung: Fehlerhafte Mailadresse in %1 Zeilen:")
                 .arg(QString::number(warnings.size()));
    const std::size_t listed = std::min(warnings.size(), kListedRows);
    for (std::size_t i = 0; i < listed; ++i)
        lines << QStringLiteral("Zeile %1: %2")
                     .arg(QString::number(warnings[i].line), describe(warnings[i]));
    if (warnings.size() > listed)
        lines << QStringLiteral("und %1 weitere").arg(QString::number(warnings.size() - listed));
    return lines.join(u'\n');
}

} // namespace serienmail::merge
