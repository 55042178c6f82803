#include "merge/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace serienmail::merge {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A link is written through, so the link itself stays a link.
QString finalTarget(const QString& path) {
    QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

// Creates the empty file owner-only, so the content never lies in a file that others could
// read; the save below keeps these permissions.
bool createOwnerOnly(const QString& path) {
    QFile fresh(path);
    if (!fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return false;
    fresh.close();
    return true;
}

bool replaceContent(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool writeFileSafely(const QString& path, const QByteArray& bytes, NewFileAccess access) {
    const QString target = finalTarget(path);
    bool createdHere = false;
    if (access == NewFileAccess::OwnerOnly && !QFileInfo::exists(target)) {
        if (!createOwnerOnly(target))
            return false;
        createdHere = true;
    }
    if (replaceContent(target, bytes))
        return true;
    if (createdHere)
        QFile::remove(target);
    return false;
}

} // namespace serienmail::merge
