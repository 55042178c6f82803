/*
 * Records each attachment's existence, size and modification time when the watch is built.
 * requireUnchanged() takes a fresh record of each path in the same order and throws
 * AttachmentChangedError for the first one that differs from its stored record.
 */
#include "merge/AttachmentWatch.h"

#include <QFileInfo>

namespace serienmail::merge {

AttachmentChangedError::AttachmentChangedError(const QString& path)
    : Error(QStringLiteral("Der Anhang %1 wurde während des Versands geändert.")
                .arg(path)
                .toUtf8()
                .toStdString()) {}

AttachmentWatch::AttachmentWatch(const QStringList& files) {
    for (const QString& file : files)
        stamps_.push_back(stampOf(file));
}

void AttachmentWatch::requireUnchanged() const {
    for (const Stamp& stamp : stamps_) {
        if (!(stampOf(stamp.path) == stamp))
            throw AttachmentChangedError(stamp.path);
    }
}

AttachmentWatch::Stamp AttachmentWatch::stampOf(const QString& path) {
    const QFileInfo info(path);
    Stamp stamp;
    stamp.path = path;
    stamp.exists = info.exists();
    // For a missing file only path and exists are filled in, and size and modified keep their
    // defaults.
    if (stamp.exists) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
    }
    return stamp;
}

} // namespace serienmail::merge
