#pragma once

#include "Error.h"
#include "mime/HeaderFields.h"

#include <QString>

namespace serienmail::merge {

// The unsubscribe link is neither a mailto: nor an https: address; providers ignore any other
// and a blank inside would end the header's value early.
class UnsubscribeLinkError : public Error {
public:
    explicit UnsubscribeLinkError(const QString& link);
};

// The link as it goes between the angle brackets: trimmed, enclosing "<" ">" removed.
QString unsubscribeLinkOf(const QString& typed);

// Raises UnsubscribeLinkError unless the link (see unsubscribeLinkOf) is empty or a mailto: or
// https: address of printable ASCII without blanks and angle brackets.
void requireUnsubscribeLink(const QString& typed);

// Adds "List-Unsubscribe: <link>" and, for an https: link, the one-click header that large
// providers require of bulk mail. An empty link adds nothing.
void addUnsubscribeHeaders(mime::HeaderFields& headers, const QString& typed);

} // namespace serienmail::merge
