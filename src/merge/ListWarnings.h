#pragma once

#include <QString>
#include <vector>

namespace serienmail::merge {

// A row of a distribution list that cannot be mailed, as the load found it.
struct ListWarning {
    int line = 0; // first line of the row in the file, counted from 1
    QString text; // the row as read, before trimming and splitting
    QString reason;
};

// All warnings of a load as one text for one box or one line of standard error: a first line
// with the count, the first rows one per line (long or binary rows shortened), then "und N
// weitere". Empty when there is nothing to warn about.
QString summarizeListWarnings(const std::vector<ListWarning>& warnings);

} // namespace serienmail::merge
