/*
 * Loads body files for the editor (open, cap the size, decode, normalize line ends) and saves them
 * encoded with CR LF through the whole-file writer.
 */
#include "merge/BodyFile.h"

#include "merge/FileError.h"
#include "merge/SafeFile.h"
#include "merge/TextCodec.h"

#include <QFile>

namespace serienmail::merge {

QString loadBodyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileOpenError(path);
    if (file.size() > kMaxBodyFileBytes)
        throw BodyTooLargeError();
    // Reading one byte past the limit catches a file that grew after the size check, or whose
    // reported size was smaller than its content.
    const QByteArray bytes = file.read(kMaxBodyFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileOpenError(path);
    if (bytes.size() > kMaxBodyFileBytes)
        throw BodyTooLargeError();
    return withLineFeeds(decodeText(bytes));
}

void saveBodyFile(const QString& path, const QString& editorText) {
    if (!writeFileSafely(path, encodeWithCrLf(editorText), NewFileAccess::Default))
        throw FileCreateError(path);
}

} // namespace serienmail::merge
