#pragma once

#include <QString>

namespace serienmail::merge {

// The file of one row's preview: "<row>-<address>.eml". Characters that a file name cannot hold
// on any platform (path separators, ":*?\"<>|", control characters) become "_", blanks around
// the address are dropped and a long address is cut to 100 characters, so every row gets a file
// inside the chosen folder.
QString previewFileName(int row, const QString& address);

} // namespace serienmail::merge
