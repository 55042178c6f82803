#pragma once

#include "merge/RecipientList.h"

#include <QString>

namespace serienmail::merge {

// The salutation line for one recipient: "%m/w" becomes " Frau" or "r Herr" by the first letter
// of the gender marker (F/W, H/M, ASCII letters in either case), or, for any other marker, the
// whole line becomes "Sehr geehrte Damen und Herren,"; then "%Vorname" and "%Name" are replaced
// by the recipient's fields. Each placeholder only at its first occurrence, case-sensitive.
QString personaliseSalutation(const QString& salutationTemplate, const Recipient& recipient);

// The body of one recipient's mail, lines joined by "\n" as in the editor: the salutation line,
// an empty line, then the typed text unchanged; the typed text alone when the salutation is off.
QString composeRecipientBody(bool salutationEnabled, const QString& salutationTemplate,
                             const Recipient& recipient, const QString& typedText);

} // namespace serienmail::merge
