#pragma once

#include <QString>

namespace serienmail::merge {

// What a list cell gives as a recipient: the address to send to and, when it cannot be one, why.
struct AddressVerdict {
    // The cell without blanks and controls at its ends; an international domain as its A-label
    // ("müller.de" becomes "xn--mller-kva.de").
    QString address;
    // German reason for a tool tip or a log line ("keine gültige Mailadresse: kein @"); empty
    // when the address is one valid mailbox.
    QString problem;

    bool isValid() const { return problem.isEmpty(); }
};

// Judges one Email cell: exactly one mailbox, nothing around it, nothing a server would read as
// a second address or as a command parameter.
AddressVerdict checkRecipientAddress(const QString& cell);

} // namespace serienmail::merge
