#include "merge/PreviewFile.h"

namespace serienmail::merge {

namespace {

// Keeps a name well within the 255 bytes that file systems allow.
constexpr int kMaxAddressLength = 100;
const QString kForbiddenInFileName = QStringLiteral("/\\:*?\"<>|");

} // namespace

QString previewFileName(int row, const QString& address) {
    QString safe = address.trimmed().left(kMaxAddressLength);
    for (QChar& c : safe) {
        if (c.unicode() < 32 || c.unicode() == 127 || kForbiddenInFileName.contains(c))
            c = QLatin1Char('_');
    }
    return QStringLiteral("%1-%2.eml").arg(row).arg(safe);
}

} // namespace serienmail::merge
