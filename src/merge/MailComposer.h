#pragma once

#include "Error.h"
#include "merge/MailMergeJob.h"
#include "mime/Message.h"
#include "mime/MessagePart.h"
#include "mime/MessageWriter.h"

#include <QString>

namespace serienmail::merge {

// A field whose text holds a line break would end a header line or an SMTP command early, so
// the mail is refused before anything of it goes out.
class FieldLineBreakError : public Error {
public:
    explicit FieldLineBreakError(const QString& fieldName);
};

// "Die Absenderadresse ... ist keine gültige Mailadresse ...": a sender that is not one plain
// address would let a display name or SMTP parameters into the envelope.
class SenderAddressError : public Error {
public:
    SenderAddressError(const QString& address, const std::string& reason);
};

// Turns a job into the mails of its rows.
class MailComposer {
public:
    explicit MailComposer(const MailMergeJob& job);

    // Raises FieldLineBreakError for the first field of the mail to `address` holding CR or LF,
    // then UnsubscribeLinkError for an unsubscribe link that is neither mailto: nor https:.
    void requireValidFields(const QString& address) const;
    // Raises SenderAddressError unless the sender address is one valid mailbox.
    void requireValidSender() const;
    // The body of the list row at `index`: the salutation and an empty line when enabled,
    // then the typed text.
    QString rowBody(int index) const;
    // The name the To line gives the list row at `index`: first name and surname.
    QString rowName(int index) const;
    // The mail to `address` with `body`, ready for the writer. A name goes into the To line
    // when `address` is one bare address; anything else stays as it was typed.
    mime::Message compose(const QString& address, const QString& body,
                          const QString& name = QString()) const;
    // The mail to a list row whose address has been checked: exactly that one mailbox, named.
    mime::Message composeForRow(const QString& address, const QString& body,
                                const QString& name) const;
    // The date of a mail written now; header and body text are UTF-8 whatever the locale,
    // since that is what the program's text is.
    static mime::WriteContext writeContext();

private:
    mime::Message composeWith(mime::MailboxList recipients, const QString& body) const;

    const MailMergeJob& job_;
    mime::Message base_;
};

// The editor's text as the message's lines, UTF-8.
std::vector<std::string> bodyLines(const QString& text);

// The file to attach with its type, found from its name and content; types a mail program
// would open as a mail or a part structure of their own go as application/octet-stream.
mime::AttachmentPart attachmentFor(const QString& path);

} // namespace serienmail::merge
