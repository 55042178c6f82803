#pragma once

#include <QByteArray>
#include <QString>

namespace serienmail::merge {

// How writeFileSafely creates a file that does not exist yet.
enum class NewFileAccess {
    OwnerOnly, // 0600: settings that may hold secrets, personal data (log, sent copies)
    Default,   // the process's usual permissions (umask): documents the user saves
};

// Replaces the file's content with the bytes: written to a temporary file in the same folder and
// renamed over the target, so readers see the old or the new content and never a part. An
// existing file keeps its permissions; a link is written through and stays a link. Returns false
// when anything fails; the old content then stays untouched and no temporary file remains.
bool writeFileSafely(const QString& path, const QByteArray& bytes, NewFileAccess access);

} // namespace serienmail::merge
