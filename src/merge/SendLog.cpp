/*
 * Writes the send log, one tab-separated UTF-8 line ending in CR LF per mail. append builds its
 * line with the static line() and writes it through a QFile kept open between calls. Before each
 * write, openFile compares the device and inode of the path with those of the open handle, and
 * reopens the file when they differ. A failed write or flush drops the handle, so the next append
 * starts afresh.
 */
#include "merge/SendLog.h"

#include "merge/FileError.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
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
void flatten(QChar* begin, QChar* end) {
    std::replace_if(
        begin, end, [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; }, QChar(u' '));
}

// Appends a tab and the field, flattened where it stands.
void appendField(QString& text, const QString& field) {
    text += u'\t';
    // start is taken after the tab, so only the field is flattened and the separating tab
    // survives.
    const qsizetype start = text.size();
    text += field;
    flatten(text.begin() + start, text.end());
}

// The same text as QDateTime::toString(kStampFormat), without reading the format for every line.
QString stampText(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    // Only valid dates with four-digit years take the fast path, where each zero-padded number
    // fills exactly its field of the format. Every other value goes through toString.
    if (!date.isValid() || !time.isValid() || date.year() < 1000 || date.year() > 9999)
        return when.toString(kStampFormat);
    // The stamp is 19 characters, well within the buffer.
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", date.day(), date.month(),
                      date.year(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, length);
}

} // namespace

SendLog::SendLog(QString path) : path_(std::move(path)), encodedPath_(QFile::encodeName(path_)) {}

SendLog::~SendLog() = default;

void SendLog::createIfMissing() const {
    if (QFile::exists(path_))
        return;
    QFile file(path_);
    // Opening in append mode creates the file owner-only; the QFile closes when it goes out of
    // scope.
    if (!openForAppend(file))
        throw FileCreateError(path_);
}

QString SendLog::failedResult(const QString& reason) {
    return QStringLiteral("Fehler: ") + reason.trimmed();
}

QString SendLog::skippedResult(const QString& reason) {
    return QStringLiteral("übersprungen: ") + reason.trimmed();
}

void SendLog::append(const QDateTime& when, const QString& address, const QString& subject,
                     const QStringList& notes) {
    const QByteArray bytes = line(when, address, subject, notes).toUtf8() + "\r\n";
    QFile& file = openFile();
    // A short write or a failed flush drops the handle, so the next append opens the file again
    // instead of reusing a broken one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        close();
        throw FileOpenError(path_);
    }
}

void SendLog::close() {
    file_.reset();
}

QFile& SendLog::openFile() {
    if (file_ && openFileIsAtPath())
        return *file_;
    file_ = std::make_unique<QFile>(path_);
    if (!openForAppend(*file_)) {
        file_.reset();
        throw FileOpenError(path_);
    }
    return *file_;
}

bool SendLog::openFileIsAtPath() const {
    struct stat atPath {};
    struct stat open {};
    // Both stat calls must succeed. When the log was deleted, stat on the path fails, and the
    // reopen creates a new log at the path.
    return ::stat(encodedPath_.constData(), &atPath) == 0 && ::fstat(file_->handle(), &open) == 0 &&
           atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
}

QString SendLog::line(const QDateTime& when, const QString& address, const QString& subject,
                      const QStringList& notes) {
    // kStampFormat has 19 characters, the same length as the stamp. The 2 covers the tabs before
    // address and subject, and each note adds its own tab.
    qsizetype length = kStampFormat.size() + address.size() + subject.size() + 2;
    for (const QString& note : notes)
        length += note.size() + 1;
    QString text = stampText(when);
    text.reserve(length);
    appendField(text, address);
    appendField(text, subject);
    for (const QString& note : notes)
        appendField(text, note);
    return text;
}

} // namespace serienmail::merge
