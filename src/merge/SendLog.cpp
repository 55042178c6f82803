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

// A log line is one line of tab-separated fields: line breaks and tabs in a field (a server's
// reply of several lines, a list cell) become blanks.
QString flattened(const QString& text) {
    QString flat = text;
    for (QChar& c : flat) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    }
    return flat;
}

QString oneLine(const QString& text) {
    return flattened(text).trimmed();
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

QString SendLog::failedResult(const QString& reason) {
    return QStringLiteral("Fehler: ") + oneLine(reason);
}

QString SendLog::skippedResult(const QString& reason) {
    return QStringLiteral("übersprungen: ") + oneLine(reason);
}

void SendLog::append(const QDateTime& when, const QString& address, const QString& subject,
                     const QStringList& notes) const {
    const QByteArray bytes = line(when, address, subject, notes).toUtf8() + "\r\n";
    QFile file(path_);
    if (!openForAppend(file) || file.write(bytes) != bytes.size() || !file.flush())
        throw FileOpenError(path_);
}

QString SendLog::line(const QDateTime& when, const QString& address, const QString& subject,
                      const QStringList& notes) {
    QString text =
        when.toString(kStampFormat) + u'\t' + flattened(address) + u'\t' + flattened(subject);
    for (const QString& note : notes)
        text += u'\t' + flattened(note);
    return text;
}

} // namespace serienmail::merge
