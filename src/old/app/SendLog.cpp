/*
 * File helpers for a send run: they create and append to the tab-separated send log, work out the
 * folder for sent copies, and name and write one copy. When the file work fails, they raise
 * EFCreateError or EFOpenError with the path, which ends the caller's run.
 */
#include "SendLog.h"

#include "AppErrors.h"
#include "BodyFile.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>

namespace {

const QString LogStampFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
constexpr int MaxSentObjectsDirLength = 255;

bool holdsPathSeparator(const QString& text) {
    return text.contains(u'/') || text.contains(u'\\');
}

bool startsInProgramFolder(const QString& dir) {
    return dir.startsWith(QStringLiteral(".\\")) || dir.startsWith(QStringLiteral("./"));
}

} // namespace

void createSendLogIfMissing(const QString& path) {
    if (QFile::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(path);
}

void appendSendLogLine(const QString& path, const QDateTime& now, const QString& address,
                       const QString& subject) {
    const QString line = now.toString(LogStampFormat) + u'\t' + address + u'\t' + subject;
    const QByteArray bytes = line.toLocal8Bit() + "\r\n";
    QFile file(path);
    // WriteOnly with Append creates a missing file, which is why no existence check comes first. A
    // short write or a failed flush is reported as an open error too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw EFOpenError(path);
}

QString resolveSentObjectsDir(const QString& programDir, const QString& sentObjectsDir) {
    // A setting made only of blanks or control characters means no copies are kept.
    if (trimBlanksAndControls(sentObjectsDir).isEmpty())
        return QString();
    if (!startsInProgramFolder(sentObjectsDir))
        return sentObjectsDir;
    // Drops the two-character prefix and keeps at most 255 characters after it. A program folder P
    // and ".\Gesendet" give P, the platform separator, then "Gesendet".
    return programDir + QDir::separator() + sentObjectsDir.mid(2, MaxSentObjectsDirLength);
}

QString sentCopyFileName(const QString& folder, const QString& subject, const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    // A subject "Info" on the 3rd of March at 9:05 gives folder, separator, then "Info-" followed
    // by the four-digit year, "0303-95.txt".
    return QStringLiteral("%1%2%3-%4%5%6-%7%8.txt")
        .arg(folder, QDir::separator(), subject, QString::number(date.year()),
             QString::number(date.month()).rightJustified(2, u'0'),
             QString::number(date.day()).rightJustified(2, u'0'), QString::number(time.hour()),
             QString::number(time.minute()));
}

void saveSentCopy(const QString& folder, const QString& subject, const QDateTime& now,
                  const QString& memoText) {
    const QString path = sentCopyFileName(folder, subject, now);
    // The name is built first, so the error carries the path the subject would have produced.
    if (holdsPathSeparator(subject))
        throw EFCreateError(path);
    // The result of mkdir is not checked; whether the copy can be written is left to saveBodyFile.
    QDir().mkdir(folder);
    saveBodyFile(path, memoText);
}
