#include "merge/MailComposer.h"

#include "merge/ListUnsubscribe.h"
#include "merge/Salutation.h"
#include "merge/TextCodec.h"
#include "mime/AddressCheck.h"
#include "mime/DateFormat.h"
#include "mime/EncodedWord.h"
#include "mime/MessagePart.h"

#include <QMimeDatabase>
#include <algorithm>
#include <chrono>
#include <utility>

namespace serienmail::merge {

namespace {

bool holdsLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// The program's text is Unicode and goes out as UTF-8 bytes, so it is labelled UTF-8 under
// any locale: a label taken from a legacy locale would not match the bytes.
const mime::HeaderCharset kUtf8Charset{"UTF-8", 'Q', mime::HeaderTransfer::Plain};
const std::string kOctetStream = "application/octet-stream";

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

// Splits as splitLines() does, but the UTF-8 bytes of the whole text: one conversion per body
// instead of one per line (a line end is the same single byte in both).
std::vector<std::string> bodyLines(const QString& text) {
    const std::string bytes = utf8(text);
    const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    std::vector<std::string> lines;
    auto start = bytes.begin();
    for (auto end = std::find_if(start, bytes.end(), isLineEnd); end != bytes.end();
         end = std::find_if(start, bytes.end(), isLineEnd)) {
        lines.emplace_back(start, end);
        const bool crLf = *end == '\r' && end + 1 != bytes.end() && end[1] == '\n';
        start = end + (crLf ? 2 : 1);
    }
    if (start != bytes.end())
        lines.emplace_back(start, bytes.end());
    return lines;
}

mime::AttachmentPart attachmentFor(const QString& path) {
    mime::AttachmentPart part(utf8(path));
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    const bool ownStructure = type.startsWith(QLatin1String("message/")) ||
                              type.startsWith(QLatin1String("multipart/")) ||
                              !type.contains(u'/') || type.startsWith(QLatin1String("inode/"));
    part.contentType = ownStructure ? kOctetStream : utf8(type);
    return part;
}

FieldLineBreakError::FieldLineBreakError(const QString& fieldName)
    : Error(QStringLiteral("Das Feld \"%1\" enthält einen Zeilenumbruch. Die Mail wird nicht "
                           "versendet.")
                .arg(fieldName)
                .toUtf8()
                .toStdString()) {}

SenderAddressError::SenderAddressError(const QString& address, const std::string& reason)
    : Error(QStringLiteral("Die Absenderadresse \"%1\" ist keine gültige Mailadresse (%2). Die "
                           "Mail wird nicht versendet.")
                .arg(address, QString::fromStdString(reason))
                .toUtf8()
                .toStdString()) {}

MailComposer::MailComposer(const MailMergeJob& job) : job_(job) {
    base_.contentType = "text/plain";
    for (const QString& file : job.attachments)
        base_.parts.emplace_back(attachmentFor(file));
    addUnsubscribeHeaders(base_.extraHeaders, job.listUnsubscribe);
    // What is the same for every mail is converted once. The sender's name and address are
    // taken as they are: a name that looks like "x <y>" stays a name, never the envelope's address.
    base_.from = mime::Mailbox{utf8(job_.senderAddress.trimmed()), utf8(job_.senderName)};
    base_.subject = utf8(job_.subject);
    base_.priority = static_cast<mime::Priority>(
        std::clamp(static_cast<int>(job_.priority), static_cast<int>(MailPriority::Highest),
                   static_cast<int>(MailPriority::Lowest)));
    base_.ccList = mime::MailboxList::parse(utf8(job_.cc));
    base_.bccList = mime::MailboxList::parse(utf8(job_.bcc));
    base_.replyTo = mime::MailboxList::parse(utf8(job_.replyTo));
    if (job_.readReceipt)
        base_.receiptRecipient = base_.from;
    // A multipart message has no charset of its own; its text part declares the one it needs.
    if (base_.parts.empty())
        base_.charset = " charset=" + kUtf8Charset.name;
}

void MailComposer::requireValidFields(const QString& address) const {
    const std::pair<const char*, const QString&> fields[] = {
        {"Empfänger", address},
        {"Betreff", job_.subject},
        {"Email-Adresse", job_.senderAddress},
        {"Angezeigter Name", job_.senderName},
        {"Antwort-Adresse", job_.replyTo},
        {"CC", job_.cc},
        {"BCC", job_.bcc},
        {"Abmelde-Adresse", job_.listUnsubscribe},
    };
    for (const auto& [name, text] : fields) {
        if (holdsLineBreak(text))
            throw FieldLineBreakError(QString::fromUtf8(name));
    }
    requireUnsubscribeLink(job_.listUnsubscribe);
}

void MailComposer::requireValidSender() const {
    const mime::AddressProblem problem =
        mime::checkMailboxAddress(utf8(job_.senderAddress.trimmed()));
    if (problem != mime::AddressProblem::None)
        throw SenderAddressError(job_.senderAddress, mime::addressProblemText(problem));
}

QString MailComposer::rowName(int index) const {
    return job_.recipients.rowOrEmpty(index).displayName();
}

QString MailComposer::rowBody(int index) const {
    return composeRecipientBody(job_.salutationEnabled, job_.salutationTemplate,
                                job_.recipients.rowOrEmpty(index), job_.bodyText);
}

mime::Message MailComposer::compose(const QString& address, const QString& body,
                                    const QString& name) const {
    mime::MailboxList recipients = mime::MailboxList::parse(utf8(address));
    if (recipients.size() == 1 && recipients[0].name.empty())
        recipients[0].name = utf8(name);
    return composeWith(std::move(recipients), body);
}

mime::Message MailComposer::composeForRow(const QString& address, const QString& body,
                                          const QString& name) const {
    mime::MailboxList recipients;
    recipients.add(mime::Mailbox{utf8(address), utf8(name)});
    return composeWith(std::move(recipients), body);
}

mime::Message MailComposer::composeWith(mime::MailboxList recipients, const QString& body) const {
    mime::Message message = base_;
    message.body = bodyLines(body);
    message.recipients = std::move(recipients);
    return message;
}

mime::WriteContext MailComposer::writeContext() {
    mime::WriteContext context;
    context.date = mime::formatLocalMessageDate(std::chrono::system_clock::now());
    context.headerCharset = kUtf8Charset;
    return context;
}

} // namespace serienmail::merge
