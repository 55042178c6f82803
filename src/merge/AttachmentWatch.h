#pragma once

#include "Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace serienmail::merge {

// "Der Anhang %1 wurde während des Versands geändert."
class AttachmentChangedError : public Error {
public:
    explicit AttachmentChangedError(const QString& path);
};

// Remembers size and time stamp of the attachments when a run starts, so that every
// recipient gets the same files: a file rewritten in the middle of a run stops it.
class AttachmentWatch {
public:
    explicit AttachmentWatch(const QStringList& files);

    // Raises AttachmentChangedError for the first file whose size, time stamp or presence
    // differs from the start of the run.
    void requireUnchanged() const;

private:
    struct Stamp {
        QString path;
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;

        friend bool operator==(const Stamp& a, const Stamp& b) {
            return a.path == b.path && a.exists == b.exists && a.size == b.size &&
                   a.modified == b.modified;
        }
    };
    static Stamp stampOf(const QString& path);

    std::vector<Stamp> stamps_;
};

} // namespace serienmail::merge
