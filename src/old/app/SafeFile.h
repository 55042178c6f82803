#pragma once

#include <QByteArray>
#include <QString>

// How a file that does not exist yet is created by writeFileSafely.
enum class NewFileAccess {
    OwnerOnly, // 0600: files that may hold secrets
    Default,   // the process's usual permissions (umask)
};

// Replaces the file's content with the bytes: written to a temporary file in the same folder
// and renamed over the target, so readers see the old or the new content and never a part.
// An existing file keeps its permissions. Returns false when anything fails; the old content
// then stays untouched.
bool writeFileSafely(const QString& path, const QByteArray& bytes, NewFileAccess access);
