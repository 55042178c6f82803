#pragma once

#include "merge/ListWarnings.h"
#include "merge/RecipientList.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace serienmail::merge {

// Reads a distribution list: one recipient per line, "Name;Vorname;Email;Typ". Bytes are UTF-8
// (a byte-order mark is dropped) or, when not valid UTF-8, Windows-1252; lines end in CR LF, LF
// or CR. Every line is one row, an empty line too (but see quoting); fields are trimmed of
// blanks and control characters. Name and Vorname come only from fields that end in ";"; with fewer
// separators the last field is Email; everything after the third ";" is Typ.
//
// A field that starts with a double quote is read as Excel writes it: up to the closing quote
// the separator is data and a doubled quote is one quote; such a field may go on over a few
// lines (each line break becomes a blank). A quote that does not close leaves the field as it
// stands. A first line that names the columns (its Email field holds no "@") is a header and no
// recipient.
class RecipientListReader {
public:
    // The rows of the file, index 0 being its first recipient. A file without lines gives an
    // empty list: the caller keeps the list it has (unless a header row was dropped: then the
    // file holds no recipient). Raises InputFileError when the file cannot be opened or read.
    RecipientList read(const QString& path);
    // The same for bytes already read.
    RecipientList parse(const QByteArray& bytes);

    // Of the last read: one entry per row whose address is not valid, in file order; rows with
    // all four fields empty are not warned about.
    const std::vector<ListWarning>& listWarnings() const { return warnings_; }
    // Of the last read: whether its first line was taken for a header row.
    bool headerRowDropped() const { return headerRowDropped_; }

private:
    void reset();
    void noteProblem(const Recipient& row, int lineNumber, const QString& text);

    std::vector<ListWarning> warnings_;
    bool headerRowDropped_ = false;
};

} // namespace serienmail::merge
