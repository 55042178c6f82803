/*
 * Turns one message into a preview file: previewFileName builds a row-prefixed, file-system-safe
 * name, and savePreviewFile renders the message text and writes it under that name in the chosen
 * folder.
 */
#include "PreviewFile.h"

#include "AppErrors.h"
#include "IdMessageFileWriter.h"
#include "SafeFile.h"

#include <QDir>

namespace {

// Keeps a name well within the 255 bytes that file systems allow.
constexpr int MaxAddressLength = 100;
const QString ForbiddenInFileName = QStringLiteral("/\\:*?\"<>|");

} // namespace

QString previewFileName(int row, const QString& address) {
    QString safe = address.trimmed().left(MaxAddressLength);
    for (QChar& c : safe) {
        if (c.unicode() < 32 || c.unicode() == 127 || ForbiddenInFileName.contains(c))
            c = QLatin1Char('_');
    }
    return QStringLiteral("%1-%2.eml").arg(row).arg(safe);
}

void savePreviewFile(const QString& folder, int row, const QString& address, TIdMessage& message) {
    const std::string text = TIdMessageFileWriter().MessageText(message);
    const QString path = QDir(folder).filePath(previewFileName(row, address));
    if (!writeFileSafely(path, QByteArray::fromStdString(text), NewFileAccess::Default))
        throw EFCreateError(path);
}
