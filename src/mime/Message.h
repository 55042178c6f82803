#pragma once

#include "mime/HeaderFields.h"
#include "mime/Mailbox.h"
#include "mime/MailboxList.h"
#include "mime/MessagePart.h"

#include <string>
#include <vector>

namespace serienmail::mime {

// Written as "X-Priority" 1 to 5.
enum class Priority { Highest, High, Normal, Low, Lowest };

// One Internet mail message as it is to be written: header fields, plain body and MIME
// parts. The date, the Message-ID and the charset choice of a send come with the writer's
// context, not from here.
struct Message {
    // Written as "X-Library".
    static constexpr const char* kLibraryName = "Serienmail 1.0";

    Mailbox from;
    MailboxList recipients;
    MailboxList ccList;
    // Envelope only: never written into the header.
    MailboxList bccList;
    MailboxList replyTo;
    Mailbox sender;
    // Written as "Disposition-Notification-To" when it holds an address.
    Mailbox receiptRecipient;
    std::string subject;
    std::string organization;
    std::string references;
    std::vector<std::string> newsgroups;
    Priority priority = Priority::Normal;

    // Lines of the plain body (no line ends); beside text parts it is not written.
    std::vector<std::string> body;
    // A charset name or a "charset=" parameter, appended to the content type as it stands.
    std::string charset;
    std::string contentType;
    std::string contentTransferEncoding;
    // Appended unchanged after the generated headers.
    HeaderFields extraHeaders;
    std::vector<MessagePart> parts;
};

} // namespace serienmail::mime
