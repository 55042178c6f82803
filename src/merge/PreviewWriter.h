#pragma once

#include "merge/MailMergeJob.h"

#include <QString>
#include <utility>

namespace serienmail::merge {

// Writes, for every row of a list job, the mail it would get as "<row>-<address>.eml" into a
// folder: the very text that would follow the data command, without connecting or logging.
class PreviewWriter {
public:
    explicit PreviewWriter(MailMergeJob job) : job_(std::move(job)) {}

    // The number of files written; rows without an address get none. FileCreateError when a
    // file cannot be written, FieldLineBreakError for a field holding a line break.
    int writeAll(const QString& folder) const;

private:
    MailMergeJob job_;
};

} // namespace serienmail::merge
