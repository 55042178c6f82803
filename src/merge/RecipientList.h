#pragma once

#include <QString>
#include <vector>

namespace serienmail::merge {

// The four fields of a list line, in file order ("Name;Vorname;Email;Typ").
enum class RecipientField { Surname = 0, FirstName = 1, Address = 2, Gender = 3 };
inline constexpr int kRecipientFieldCount = 4;

// One row of a distribution list.
struct Recipient {
    QString surname;   // "Name"
    QString firstName; // "Vorname"
    QString address;   // "Email"
    // "Typ": the gender marker; its first letter picks the salutation (F/W, H/M).
    QString gender;

    const QString& field(RecipientField which) const;
    QString& field(RecipientField which);
    // First name and surname with a blank between, the empty ones left out: the name the
    // mail's To line carries.
    QString displayName() const;
    // All four fields empty or blank: a row no mail is meant for (an empty line of the file).
    bool isBlank() const;

    friend bool operator==(const Recipient& a, const Recipient& b) {
        return a.surname == b.surname && a.firstName == b.firstName && a.address == b.address &&
               a.gender == b.gender;
    }
    friend bool operator!=(const Recipient& a, const Recipient& b) { return !(a == b); }
};

// The column title of a field as the grid shows it: "Name", "Vorname", "Email", "Typ".
QString recipientFieldTitle(RecipientField which);

// The recipients of a mailing in list order. Index 0 is the first recipient (the first line of
// the file). The window's grid shows a header row above them, so grid row r (r >= 1) is index
// r - 1; the grid's row count is size() + 1.
class RecipientList {
public:
    RecipientList() = default;
    explicit RecipientList(std::vector<Recipient> rows) : rows_(std::move(rows)) {}

    int size() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    const std::vector<Recipient>& rows() const { return rows_; }

    // The row at index; std::out_of_range outside 0 .. size() - 1.
    const Recipient& at(int index) const;
    Recipient& at(int index);
    // An empty recipient for indexes the list does not hold.
    Recipient rowOrEmpty(int index) const;

    // Why the address of the row at index cannot be mailed (German, for a tool tip or a log
    // line); empty when it is one valid mailbox. Judged afresh, so edits count. Blank rows and
    // indexes the list does not hold have no valid address either: ask isBlankRow first.
    QString problemAt(int index) const;
    // Whether the row at index is blank (see Recipient::isBlank); true outside the list.
    bool isBlankRow(int index) const;

    // Grows with empty rows or drops rows at the end; values below 0 empty the list.
    void resize(int count);
    // Grows the list when the index lies beyond it; negative indexes are ignored.
    void setField(int index, RecipientField which, const QString& text);

    friend bool operator==(const RecipientList& a, const RecipientList& b) {
        return a.rows_ == b.rows_;
    }

private:
    std::vector<Recipient> rows_;
};

} // namespace serienmail::merge
