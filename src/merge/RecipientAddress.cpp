#include "merge/RecipientAddress.h"

#include "merge/TextCodec.h"
#include "mime/AddressCheck.h"

#include <QUrl>
#include <algorithm>

namespace serienmail::merge {

namespace {

// No real address this long fits a mailbox of 254 octets, whatever its domain converts to; such
// a cell is refused before any conversion (a list cell may hold megabytes).
constexpr qsizetype kLongestCheckedCell = 1024;

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The domain after the last "@" as its A-label when it holds other than ASCII; an empty domain
// when it cannot be converted, which the mailbox check then refuses.
QString withAsciiDomain(const QString& address) {
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0 || isAscii(QStringView(address).mid(at + 1)))
        return address;
    const QByteArray ace = QUrl::toAce(address.mid(at + 1));
    return address.left(at + 1) + QString::fromLatin1(ace);
}

QString problemText(mime::AddressProblem problem) {
    if (problem == mime::AddressProblem::None)
        return QString();
    if (problem == mime::AddressProblem::Empty)
        return QStringLiteral("keine Mailadresse");
    return QStringLiteral("keine gültige Mailadresse: ") +
           QString::fromStdString(mime::addressProblemText(problem));
}

} // namespace

AddressVerdict checkRecipientAddress(const QString& cell) {
    AddressVerdict verdict;
    verdict.address = trimBlanksAndControls(cell);
    if (verdict.address.size() > kLongestCheckedCell) {
        verdict.problem = problemText(mime::AddressProblem::PathTooLong);
        return verdict;
    }
    verdict.address = withAsciiDomain(verdict.address);
    verdict.problem = problemText(mime::checkMailboxAddress(verdict.address.toStdString()));
    return verdict;
}

} // namespace serienmail::merge
