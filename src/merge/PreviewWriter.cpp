/*
 * Writes each listed row's mail to its own .eml file, using the same composer and writer context
 * as sending. Fields are checked once before any file is written, then again for each row with its
 * address. Every message gets a fresh Message-ID from one generator shared by all rows. The first
 * row that fails throws and ends the loop, and files already written stay in the folder.
 */
#include "merge/PreviewWriter.h"

#include "merge/FileError.h"
#include "merge/MailComposer.h"
#include "merge/PreviewFile.h"
#include "merge/SafeFile.h"
#include "merge/TextCodec.h"
#include "mime/ByteSink.h"
#include "mime/MessageId.h"
#include "mime/MessageWriter.h"
#include "smtp/SmtpClient.h"

#include <QDir>

namespace serienmail::merge {

int PreviewWriter::writeAll(const QString& folder) const {
    const MailComposer composer(job_);
    composer.requireValidFields(QString());
    mime::MessageIdGenerator ids;
    const std::string hostName = smtp::SmtpClient::localHostName();
    int written = 0;
    for (int row = 0; row < job_.recipients.size(); ++row) {
        const QString address = job_.recipients.at(row).address;
        // Only a blank address is passed over. An invalid one still gets a file, since
        // checkRecipientAddress is not used here.
        if (trimBlanksAndControls(address).isEmpty())
            continue;
        composer.requireValidFields(address);
        const mime::Message message =
            composer.compose(address, composer.rowBody(row), composer.rowName(row));
        mime::StringSink text;
        mime::WriteContext context = MailComposer::writeContext();
        context.messageId = ids.newId(mime::messageIdDomain(message.from.address, hostName));
        context.mailer = job_.smtp.mailAgent;
        mime::MessageWriter(context).write(message, text);
        // Files are numbered by grid row, which counts the header row as 0.
        const QString path = QDir(folder).filePath(previewFileName(row + 1, address));
        if (!writeFileSafely(path, QByteArray::fromStdString(text.text()), NewFileAccess::Default))
            throw FileCreateError(path);
        ++written;
    }
    return written;
}

} // namespace serienmail::merge
