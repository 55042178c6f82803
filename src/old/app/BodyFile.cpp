/*
 * Reads and writes message body files. Loading caps the size, decodes the bytes and turns every
 * line end into "\n". Saving turns each "\n" back into CR LF and hands the bytes to
 * writeFileSafely.
 */
#include "BodyFile.h"

#include "AppErrors.h"
#include "SafeFile.h"
#include "TextCodec.h"

#include <QFile>

namespace {

QString withLineFeeds(const QString& text) {
    QString result = text;
    // CR LF must be replaced before a lone CR, or each CR LF would become two line feeds: "a\r\nb"
    // gives "a\nb", not "a\n\nb".
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

// The editor text with CR LF line ends, encoded in the system code page.
QByteArray bodyFileBytes(const QString& editorText) {
    QString text = withLineFeeds(editorText);
    // Normalising first means "\r\n" already in the editor text is not widened to "\r\r\n".
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text.toLocal8Bit();
}

} // namespace

QString loadBodyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    if (file.size() > MaxBodyFileBytes)
        throw EMemoCapacityError();
    // Reading one byte past the limit catches a file that grew beyond it after the size check
    // above.
    const QByteArray bytes = file.read(MaxBodyFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(path);
    if (bytes.size() > MaxBodyFileBytes)
        throw EMemoCapacityError();
    return withLineFeeds(decodeText(bytes));
}

void saveBodyFile(const QString& path, const QString& editorText) {
    if (!writeFileSafely(path, bodyFileBytes(editorText), NewFileAccess::Default))
        throw EFCreateError(path);
}
