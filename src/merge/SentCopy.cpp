#include "merge/SentCopy.h"

#include "merge/FileError.h"
#include "merge/SafeFile.h"
#include "merge/TextCodec.h"

#include <QDir>

namespace serienmail::merge {

namespace {

constexpr int kMaxSentObjectsDirLength = 255;
// The longest file name the file systems in use take is 255 bytes (UTF-8); the copy is first
// written under its name plus ".XXXXXX", which must fit as well.
constexpr qsizetype kMaxFileNameBytes = 255 - 7;

// Characters no file name on Windows may hold (the Linux ones, "/" and NUL, among them) and
// controls: each becomes "_", so that the copy is a plain file inside the folder.
bool unfitForFileName(QChar c) {
    static const QString kReserved = QStringLiteral("/\\:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7F || kReserved.contains(c);
}

// Cut so that its UTF-8 form stays within maxBytes, never inside a character.
QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes) {
    QString cut;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        bytes += character.toUtf8().size();
        if (bytes > maxBytes)
            break;
        cut += character;
        i += length;
    }
    return cut;
}

// A lone "." or ".." would name the folder or the one above it.
QString withoutFolderName(const QString& name) {
    return name == QStringLiteral(".") || name == QStringLiteral("..") ? QString(name.size(), u'_')
                                                                       : name;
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

QString sentCopySubjectName(const QString& subject, qsizetype maxBytes) {
    QString name = subject;
    for (QChar& c : name) {
        if (unfitForFileName(c))
            c = u'_';
    }
    return withoutFolderName(cutToUtf8Bytes(name, maxBytes));
}

QString sentCopyFileName(const QString& folder, const QString& subject, const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    const QString suffix =
        QStringLiteral("-%1%2%3-%4%5.txt")
            .arg(QString::number(date.year()), twoDigits(date.month()), twoDigits(date.day()),
                 QString::number(time.hour()), QString::number(time.minute()));
    const QString name = sentCopySubjectName(subject, kMaxFileNameBytes - suffix.toUtf8().size());
    return folder + QDir::separator() + name + suffix;
}

void saveSentCopy(const QString& folder, const QString& subject, const QDateTime& now,
                  const QString& typedText) {
    const QString path = sentCopyFileName(folder, subject, now);
    QDir().mkdir(folder);
    if (!writeFileSafely(path, encodeWithCrLf(typedText), NewFileAccess::OwnerOnly))
        throw FileCreateError(path);
}

} // namespace serienmail::merge
