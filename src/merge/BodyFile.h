#pragma once

#include <QString>
#include <QtGlobal>

namespace serienmail::merge {

// Largest body file the editor takes.
inline constexpr qint64 kMaxBodyFileBytes = 32 * 1024 * 1024;

// The file's text for the editor: every line end (CR LF, LF, CR) becomes "\n"; bytes are decoded
// as UTF-8 when valid, else as Windows-1252 (a byte-order mark stays). Raises FileOpenError
// ("Datei %s kann nicht geöffnet werden") when the file cannot be opened or read,
// BodyTooLargeError when it is larger than kMaxBodyFileBytes.
QString loadBodyFile(const QString& path);

// Writes the editor's text as UTF-8 with CR LF line ends, a final line end only where the text
// ends with one. The file is replaced as a whole or not at all; FileCreateError ("Datei %s kann
// nicht erstellt werden") when it cannot be written.
void saveBodyFile(const QString& path, const QString& editorText);

} // namespace serienmail::merge
