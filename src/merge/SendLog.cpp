#include "merge/SendLog.h"

#include "merge/FileError.h"

#include <QFile>
#include <utility>

namespace serienmail::merge {

namespace {

const QString kStampFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Appending never empties an existing log; the permissions apply only when it is created.
bool openForAppend(QFile& file) {
    return file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly);
}

} // namespace

SendLog::SendLog(QString path) : path_(std::move(path)) {}

void SendLog::createIfMissing() const {
    if (QFile::exists(path_))
        return;
    QFile file(path_);
    if (!openForAppend(file))
        throw FileCreateError(path_);
}

void SendLog::append(const QDateTime& when, const QString& address, const QString& subject,
                     const QString& note) const {
    const QByteArray bytes = line(when, address, subject, note).toUtf8() + "\r\n";
    QFile file(path_);
    if (!openForAppend(file) || file.write(bytes) != bytes.size() || !file.flush())
        throw FileOpenError(path_);
}

QString SendLog::line(const QDateTime& when, const QString& address, const QString& subject,
                      const QString& note) {
    QString text = when.toString(kStampFormat) + u'\t' + address + u'\t' + subject;
    if (!note.isEmpty())
        text += u'\t' + note;
    return text;
}

} // namespace serienmail::merge
