#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace serienmail::merge {

// Text files handed to the program come from anywhere: lists exported by Excel on a German
// Windows are Windows-1252, newer files UTF-8. Bytes that are valid UTF-8 are read as UTF-8,
// anything else as Windows-1252. A byte-order mark stays in the text.
QString decodeText(const QByteArray& bytes);

// decodeText after dropping a UTF-8 byte-order mark at the start.
QString decodeTextDroppingBom(const QByteArray& bytes);

bool isValidUtf8(const QByteArray& bytes);

// Every line end (CR LF, LF, CR) as "\n", the form the editors hold.
QString withLineFeeds(const QString& text);

// The bytes the program writes for a text: UTF-8, every line end as CR LF, a final line end only
// where the text ends with one.
QByteArray encodeWithCrLf(const QString& text);

// Lines of a text whose lines end in CR LF, LF or CR. A final line end does not start another
// line; an empty text has no lines.
QStringList splitLines(const QString& text);

// The text without blanks and control characters (code points up to U+0020) at either end.
QString trimBlanksAndControls(const QString& text);

// At most maxLength characters of the text and "…" after them when it is longer; a character
// made of two UTF-16 units is never split.
QString shortened(const QString& text, qsizetype maxLength);

} // namespace serienmail::merge
