/*
 * Checks a typed unsubscribe link and turns it into List-Unsubscribe headers. Both the check and
 * the header builder first pass the text through unsubscribeLinkOf, which strips blanks and one
 * pair of angle brackets, so both see the same link.
 */
#include "merge/ListUnsubscribe.h"

#include <QRegularExpression>

namespace serienmail::merge {

namespace {

const QString kMailto = QStringLiteral("mailto:");
const QString kHttps = QStringLiteral("https://");

bool isHttps(const QString& link) {
    return link.startsWith(kHttps, Qt::CaseInsensitive);
}

bool isUnsubscribeLink(const QString& link) {
    // Printable ASCII only (a link is percent-encoded), without the enclosing brackets.
    static const QRegularExpression forbidden(QStringLiteral("[^\\x21-\\x3b=\\x3f-\\x7e]"));
    const bool known = (link.startsWith(kMailto, Qt::CaseInsensitive) && link.size() > 7) ||
                       (isHttps(link) && link.size() > kHttps.size());
    return known && !link.contains(forbidden);
}

} // namespace

UnsubscribeLinkError::UnsubscribeLinkError(const QString& link)
    : Error(QStringLiteral("Die Abmelde-Adresse \"%1\" ist keine mailto:- oder https:-Adresse")
                .arg(link)
                .toUtf8()
                .toStdString()) {}

QString unsubscribeLinkOf(const QString& typed) {
    QString link = typed.trimmed();
    // The brackets come off only as an enclosing pair: "<mailto:a" keeps its "<" and then fails
    // the check.
    if (link.startsWith(u'<') && link.endsWith(u'>'))
        link = link.mid(1, link.size() - 2).trimmed();
    return link;
}

void requireUnsubscribeLink(const QString& typed) {
    const QString link = unsubscribeLinkOf(typed);
    if (!link.isEmpty() && !isUnsubscribeLink(link))
        throw UnsubscribeLinkError(link);
}

void addUnsubscribeHeaders(mime::HeaderFields& headers, const QString& typed) {
    const QString link = unsubscribeLinkOf(typed);
    if (link.isEmpty())
        return;
    headers.add("List-Unsubscribe: <" + link.toUtf8().toStdString() + ">");
    if (isHttps(link))
        headers.add("List-Unsubscribe-Post: List-Unsubscribe=One-Click");
}

} // namespace serienmail::merge
