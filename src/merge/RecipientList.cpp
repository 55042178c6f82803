/*
 * Holds the list's rows, each with four text fields that can be reached by RecipientField. The
 * non-const accessors reuse the const ones through const_cast. at() throws for any index out of
 * range, while rowOrEmpty returns an empty Recipient, so problemAt and isBlankRow accept any
 * index. For example, past the end problemAt gives the "keine Mailadresse" reason. setField grows
 * the list to reach its index and ignores negative ones.
 */
#include "merge/RecipientList.h"

#include "merge/RecipientAddress.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace serienmail::merge {

namespace {

// The order must match the values of RecipientField, because recipientFieldTitle indexes this
// array by the enum value.
const std::array<const char*, kRecipientFieldCount> kFieldTitles = {"Name", "Vorname", "Email",
                                                                    "Typ"};

} // namespace

const QString& Recipient::field(RecipientField which) const {
    switch (which) {
    case RecipientField::Surname:
        return surname;
    case RecipientField::FirstName:
        return firstName;
    case RecipientField::Address:
        return address;
    case RecipientField::Gender:
        break;
    }
    // Gender breaks out of the switch, so any value outside the four cases also yields gender.
    return gender;
}

QString& Recipient::field(RecipientField which) {
    return const_cast<QString&>(static_cast<const Recipient&>(*this).field(which));
}

QString Recipient::displayName() const {
    QStringList parts;
    // Blank parts are dropped before joining. For example, firstName " Anna " with an empty
    // surname gives "Anna", with no stray blank.
    for (const QString& part : {firstName.trimmed(), surname.trimmed()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u' ');
}

bool Recipient::isBlank() const {
    const auto blank = [](const QString& text) {
        // Any character up to U+0020 counts as blank, so a row holding only spaces, tabs or line
        // breaks is blank.
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; });
    };
    return blank(surname) && blank(firstName) && blank(address) && blank(gender);
}

QString recipientFieldTitle(RecipientField which) {
    return QString::fromLatin1(kFieldTitles[static_cast<std::size_t>(which)]);
}

const Recipient& RecipientList::at(int index) const {
    if (index < 0)
        throw std::out_of_range("RecipientList::at");
    return rows_.at(static_cast<std::size_t>(index));
}

Recipient& RecipientList::at(int index) {
    return const_cast<Recipient&>(static_cast<const RecipientList&>(*this).at(index));
}

Recipient RecipientList::rowOrEmpty(int index) const {
    if (index < 0 || index >= size())
        return Recipient();
    return at(index);
}

QString RecipientList::problemAt(int index) const {
    return checkRecipientAddress(rowOrEmpty(index).address).problem;
}

bool RecipientList::isBlankRow(int index) const {
    return rowOrEmpty(index).isBlank();
}

void RecipientList::resize(int count) {
    // A negative count empties the list.
    rows_.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
}

void RecipientList::setField(int index, RecipientField which, const QString& text) {
    if (index < 0)
        return;
    // For example, setField(5, …) on a list of 3 rows adds empty rows 3 to 5 before it sets the
    // field.
    if (index >= size())
        resize(index + 1);
    at(index).field(which) = text;
}

} // namespace serienmail::merge
