#pragma once

#include <QString>

// Largest body file the editor takes; anything bigger raises EMemoCapacityError.
constexpr qint64 MaxBodyFileBytes = 32 * 1024 * 1024;

// The file's text for the editor: every line end (CR LF, LF, CR) becomes "\n"; bytes are decoded
// as UTF-8 when valid, else as Windows-1252. Raises EFOpenError ("Datei %s kann nicht geöffnet
// werden") when the file cannot be opened or read, EMemoCapacityError when it is too large.
QString loadBodyFile(const QString& path);

// Writes the editor's text ("\n" line breaks) with CR LF line ends in the system code page,
// a final line end only where the text ends with one. The file is replaced as a whole or not at
// all; EFCreateError ("Datei %s kann nicht erstellt werden") when it cannot be written.
void saveBodyFile(const QString& path, const QString& editorText);
