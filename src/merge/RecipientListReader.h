#pragma once

#include "merge/RecipientList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace serienmail::merge {

// Reads a distribution list: one recipient per line, "Name;Vorname;Email;Typ", no quoting, no
// header line (a header line is read as a recipient). Bytes are UTF-8 (a byte-order mark is
// dropped) or, when not valid UTF-8, Windows-1252; lines end in CR LF, LF or CR. Every line is
// one row, an empty line too; fields are trimmed of blanks and control characters. Name and
// Vorname come only from fields that end in ";"; with fewer separators the last field is Email;
// everything after the third ";" is Typ.
class RecipientListReader {
public:
    // The rows of the file, index 0 being its first line. A file without lines gives an empty
    // list: the caller keeps the list it has. Raises InputFileError when the file cannot be
    // opened or read.
    RecipientList read(const QString& path);
    // The same for bytes already read.
    RecipientList parse(const QByteArray& bytes);

    // Of the last read: one "Achtung: Fehlerhafte Mailadresse in Zeile %d: %s" per line whose
    // Email field holds no "@", in file order, with the line (1-based) as it was read.
    const QStringList& warnings() const { return warnings_; }

private:
    QStringList warnings_;
};

} // namespace serienmail::merge
