/*
 * Builds the salutation line and the mail body for one recipient. personaliseSalutation copies the
 * template and settles the gender placeholder first, from the first letter of the recipient's Typ.
 * It then fills in the first name and the surname. The grid overload looks the row up before doing
 * the same, and composeRecipientBody puts that line and an empty line in front of the memo text.
 */
#include "Salutation.h"

#include "RecipientListModel.h"

namespace {

const QString GenderPlaceholder = QStringLiteral("%m/w");
const QString FirstNamePlaceholder = QStringLiteral("%Vorname");
const QString SurnamePlaceholder = QStringLiteral("%Name");
const QString Female = QStringLiteral(" Frau");
const QString Male = QStringLiteral("r Herr");
const QString Fallback = QStringLiteral("Sehr geehrte Damen und Herren,");

// Only ASCII a to z count as lower case for the marker.
QChar markerLetter(const QString& typ) {
    if (typ.isEmpty())
        return QChar();
    const QChar first = typ.front();
    // Shifting by the distance between 'a' and 'A' upper-cases ASCII letters only. "frau" gives
    // 'F', while a non-ASCII first letter stays as it is and later matches neither gender set.
    return first >= u'a' && first <= u'z' ? QChar(first.unicode() - (u'a' - u'A')) : first;
}

void replaceFirst(QString& text, const QString& placeholder, const QString& value) {
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

} // namespace

QString personaliseSalutation(const QString& tmpl, const Recipient& recipient) {
    QString line = tmpl;
    const qsizetype at = line.indexOf(GenderPlaceholder);
    // Typ is only looked at when the template holds the gender placeholder. Without that
    // placeholder, any Typ, even an empty one, keeps the template.
    if (at >= 0) {
        const QChar letter = markerLetter(recipient.typ);
        // Any other Typ, such as "X" or an empty cell, throws the whole template away, so the
        // names are not filled in either.
        if (letter == u'F' || letter == u'W')
            line.replace(at, GenderPlaceholder.size(), Female);
        else if (letter == u'H' || letter == u'M')
            line.replace(at, GenderPlaceholder.size(), Male);
        else
            return Fallback;
    }
    // The first name is filled in after the gender step and before the surname, each at its first
    // occurrence only.
    replaceFirst(line, FirstNamePlaceholder, recipient.vorname);
    replaceFirst(line, SurnamePlaceholder, recipient.name);
    return line;
}

QString personaliseSalutation(const QString& tmpl, const RecipientListModel& grid, int gridRow) {
    return personaliseSalutation(tmpl, grid.recipientOrEmpty(gridRow));
}

QString composeRecipientBody(bool useAnrede, const QString& tmpl, const RecipientListModel& grid,
                             int gridRow, const QString& memoText) {
    if (!useAnrede)
        return memoText;
    return personaliseSalutation(tmpl, grid, gridRow) + QStringLiteral("\n\n") + memoText;
}
