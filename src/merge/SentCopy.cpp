#include "merge/SentCopy.h"

#include "merge/FileError.h"
#include "merge/SafeFile.h"
#include "merge/TextCodec.h"

#include <QDir>

namespace serienmail::merge {

namespace {

constexpr int kMaxSentObjectsDirLength = 255;

bool holdsPathSeparator(const QString& text) {
    return text.contains(u'/') || text.contains(u'\\');
}

bool startsInProgramFolder(const QString& dir) {
    return dir.startsWith(QStringLiteral(".\\")) || dir.startsWith(QStringLiteral("./"));
}

QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString resolveSentObjectsDir(const QString& programDir, const QString& sentObjectsDir) {
    if (trimBlanksAndControls(sentObjectsDir).isEmpty())
        return QString();
    if (!startsInProgramFolder(sentObjectsDir))
        return sentObjectsDir;
    return programDir + QDir::separator() + sentObjectsDir.mid(2, kMaxSentObjectsDirLength);
}

QString sentCopyFileName(const QString& folder, const QString& subject, const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    return QStringLiteral("%1%2%3-%4%5%6-%7%8.txt")
        .arg(folder, QDir::separator(), subject, QString::number(date.year()),
             twoDigits(date.month()), twoDigits(date.day()), QString::number(time.hour()),
             QString::number(time.minute()));
}

void saveSentCopy(const QString& folder, const QString& subject, const QDateTime& now,
                  const QString& typedText) {
    const QString path = sentCopyFileName(folder, subject, now);
    if (holdsPathSeparator(subject))
        throw FileCreateError(path);
    QDir().mkdir(folder);
    if (!writeFileSafely(path, encodeWithCrLf(typedText), NewFileAccess::OwnerOnly))
        throw FileCreateError(path);
}

} // namespace serienmail::merge
