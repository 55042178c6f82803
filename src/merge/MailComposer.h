#pragma once

#include "Error.h"
#include "merge/MailMergeJob.h"
#include "mime/Message.h"
#include "mime/MessageWriter.h"

#include <QString>

namespace serienmail::merge {

// A field whose text holds a line break would end a header line or an SMTP command early, so
// the mail is refused before anything of it goes out.
class FieldLineBreakError : public Error {
public:
    explicit FieldLineBreakError(const QString& fieldName);
};

// Turns a job into the mails of its rows.
class MailComposer {
public:
    explicit MailComposer(const MailMergeJob& job);

    // Raises FieldLineBreakError for the first field of the mail to `address` holding CR or LF.
    void requireSingleLineFields(const QString& address) const;
    // The body of the list row at `index`: the salutation and an empty line when enabled,
    // then the typed text.
    QString rowBody(int index) const;
    // The mail to `address` with `body`, ready for the writer.
    mime::Message compose(const QString& address, const QString& body) const;
    // The date of a mail written now and the header charset of the locale.
    static mime::WriteContext writeContext();

private:
    QString senderText() const;

    const MailMergeJob& job_;
    mime::Message base_;
};

// The editor's text as the message's lines, UTF-8.
std::vector<std::string> bodyLines(const QString& text);

} // namespace serienmail::merge
