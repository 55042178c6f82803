#pragma once

#include <QString>

class TIdMessage;

// The file of one row's preview: "<row>-<address>.eml". Characters that a file name cannot
// hold on any platform (path separators, ":*?\"<>|", control characters) become "_", and a
// very long address is cut, so every row gets a file inside the chosen folder.
QString previewFileName(int row, const QString& address);

// Writes the message into the folder as a mail program reads it (the text a server stores
// for it), under previewFileName. Raises EFCreateError when the file cannot be written; an
// existing file of that name is replaced whole or left as it was.
void savePreviewFile(const QString& folder, int row, const QString& address, TIdMessage& message);
