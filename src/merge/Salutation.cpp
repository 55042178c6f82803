/*
 * Fills a salutation template for one recipient and puts it above the typed mail text. The gender
 * placeholder is resolved first, because an unknown marker throws the whole template away before
 * any name is filled in.
 */
#include "merge/Salutation.h"

namespace serienmail::merge {

namespace {

const QString kGenderPlaceholder = QStringLiteral("%m/w");
const QString kFirstNamePlaceholder = QStringLiteral("%Vorname");
const QString kSurnamePlaceholder = QStringLiteral("%Name");
const QString kFemale = QStringLiteral(" Frau");
const QString kMale = QStringLiteral("r Herr");
const QString kNeutral = QStringLiteral("Sehr geehrte Damen und Herren,");

// Only ASCII a to z count as lower case for the marker.
QChar markerLetter(const QString& gender) {
    if (gender.isEmpty())
        return QChar();
    const QChar first = gender.front();
    // Only a to z are shifted by the ASCII case distance, so "w" becomes "W", while a letter such
    // as "ä" stays as it is and matches neither F/W nor H/M. An empty marker gives a null QChar,
    // which also ends in the neutral line.
    return first >= u'a' && first <= u'z' ? QChar(first.unicode() - (u'a' - u'A')) : first;
}

void replaceFirst(QString& text, const QString& placeholder, const QString& value) {
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

} // namespace

QString personaliseSalutation(const QString& salutationTemplate, const Recipient& recipient) {
    QString line = salutationTemplate;
    const qsizetype at = line.indexOf(kGenderPlaceholder);
    // A template without "%m/w" skips the gender step entirely, so its names are still filled in
    // whatever the marker is.
    if (at >= 0) {
        const QChar letter = markerLetter(recipient.gender);
        // For example, "Sehr geehrte%m/w %Name," with marker "w" and surname "Meier" gives "Sehr
        // geehrte Frau Meier,"; with marker "H" it gives "Sehr geehrter Herr Meier,".
        if (letter == u'F' || letter == u'W')
            line.replace(at, kGenderPlaceholder.size(), kFemale);
        else if (letter == u'H' || letter == u'M')
            line.replace(at, kGenderPlaceholder.size(), kMale);
        else
            return kNeutral;
    }
    // Each name placeholder is replaced only at its first occurrence, so a second "%Name" in the
    // template stays as written.
    replaceFirst(line, kFirstNamePlaceholder, recipient.firstName);
    replaceFirst(line, kSurnamePlaceholder, recipient.surname);
    return line;
}

QString composeRecipientBody(bool salutationEnabled, const QString& salutationTemplate,
                             const Recipient& recipient, const QString& typedText) {
    if (!salutationEnabled)
        return typedText;
    // The "\n\n" leaves one empty line between the salutation and the typed text.
    return personaliseSalutation(salutationTemplate, recipient) + QStringLiteral("\n\n") +
           typedText;
}

} // namespace serienmail::merge
