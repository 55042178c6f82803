#include "merge/MailComposer.h"

#include "merge/Salutation.h"
#include "merge/TextCodec.h"
#include "mime/DateFormat.h"
#include "mime/EncodedWord.h"
#include "mime/MessagePart.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace serienmail::merge {

namespace {

bool holdsLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// The locale's header charset, read once as the program always did.
const mime::HeaderCharset& processCharset() {
    static const mime::HeaderCharset charset = mime::selectHeaderCharset(mime::readProcessLocale());
    return charset;
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

std::vector<std::string> bodyLines(const QString& text) {
    std::vector<std::string> lines;
    for (const QString& line : splitLines(text))
        lines.push_back(utf8(line));
    return lines;
}

FieldLineBreakError::FieldLineBreakError(const QString& fieldName)
    : Error(QStringLiteral("Das Feld \"%1\" enthält einen Zeilenumbruch. Die Mail wird nicht "
                           "versendet.")
                .arg(fieldName)
                .toUtf8()
                .toStdString()) {}

MailComposer::MailComposer(const MailMergeJob& job) : job_(job) {
    base_.contentType = "text/plain";
    for (const QString& file : job.attachments)
        base_.parts.emplace_back(mime::AttachmentPart{utf8(file)});
}

void MailComposer::requireSingleLineFields(const QString& address) const {
    const std::pair<const char*, const QString&> fields[] = {
        {"Empfänger", address},
        {"Betreff", job_.subject},
        {"Email-Adresse", job_.senderAddress},
        {"Angezeigter Name", job_.senderName},
        {"Antwort-Adresse", job_.replyTo},
        {"CC", job_.cc},
        {"BCC", job_.bcc},
    };
    for (const auto& [name, text] : fields) {
        if (holdsLineBreak(text))
            throw FieldLineBreakError(QString::fromUtf8(name));
    }
}

QString MailComposer::rowBody(int index) const {
    return composeRecipientBody(job_.salutationEnabled, job_.salutationTemplate,
                                job_.recipients.rowOrEmpty(index), job_.bodyText);
}

QString MailComposer::senderText() const {
    return job_.senderName.isEmpty()
               ? job_.senderAddress
               : QStringLiteral("%1 <%2>").arg(job_.senderName, job_.senderAddress);
}

mime::Message MailComposer::compose(const QString& address, const QString& body) const {
    mime::Message message = base_;
    message.body = bodyLines(body);
    message.from = mime::Mailbox::parse(utf8(senderText()));
    message.recipients = mime::MailboxList::parse(utf8(address));
    message.subject = utf8(job_.subject);
    message.priority = static_cast<mime::Priority>(
        std::clamp(static_cast<int>(job_.priority), static_cast<int>(MailPriority::Highest),
                   static_cast<int>(MailPriority::Lowest)));
    message.ccList = mime::MailboxList::parse(utf8(job_.cc));
    message.bccList = mime::MailboxList::parse(utf8(job_.bcc));
    message.replyTo = mime::MailboxList::parse(utf8(job_.replyTo));
    if (job_.readReceipt)
        message.receiptRecipient = mime::Mailbox::parse(message.from.text());
    // A multipart message has no charset of its own; its text part declares the one it needs.
    if (message.parts.empty())
        message.charset = " charset=" + processCharset().name;
    return message;
}

mime::WriteContext MailComposer::writeContext() {
    mime::WriteContext context;
    context.date = mime::formatLocalMessageDate(std::chrono::system_clock::now());
    context.headerCharset = processCharset();
    return context;
}

} // namespace serienmail::merge
