#pragma once

#include <QString>

class RecipientListModel;
struct Recipient;

// The salutation line for one recipient: "%m/w" becomes " Frau" or "r Herr" by the first letter
// of Typ (F/W, H/M, either case), or the whole line becomes "Sehr geehrte Damen und Herren,";
// then "%Vorname" and "%Name" are replaced by the cells. Each placeholder only at its first
// occurrence, case-sensitive.
QString personaliseSalutation(const QString& tmpl, const Recipient& recipient);
// The same for a grid row; rows the grid does not hold read as empty cells.
QString personaliseSalutation(const QString& tmpl, const RecipientListModel& grid, int gridRow);

// The body of one recipient's mail, lines joined by "\n" as in the editor: the salutation line,
// an empty line, then the memo text unchanged; the memo text alone when useAnrede is off.
QString composeRecipientBody(bool useAnrede, const QString& tmpl, const RecipientListModel& grid,
                             int gridRow, const QString& memoText);
