#pragma once

#include <QString>
#include <functional>

class RecipientListModel;

// Reads a distribution list (one recipient per line: Name;Vorname;Email;Typ, no quoting, no
// header line) into grid rows 1 .. n, n being the file's number of lines; the row count becomes
// n + 1. A file without lines leaves the grid as it was. Each line whose Email field holds no at
// sign is reported through warn, in file order, with "Achtung: Fehlerhafte Mailadresse in Zeile
// %d: %s" and the line as read. A cell a line gives no field for is written empty.
// Raises EInOutError when the file cannot be opened or read; the grid is then unchanged.
void loadRecipientListFile(const QString& path, RecipientListModel& grid,
                           const std::function<void(const QString& warning)>& warn);
