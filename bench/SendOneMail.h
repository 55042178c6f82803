#pragma once

#include "mime/DateFormat.h"
#include "mime/Message.h"
#include "mime/MessageWriter.h"
#include "smtp/SmtpClient.h"

#include <chrono>

// One connection for one mail, as the send run does it: the date of now, the Message-ID left
// to the client, close() also after a failure.
inline void sendOneMail(serienmail::smtp::SmtpClient& client,
                        const serienmail::mime::Message& message) {
    serienmail::mime::WriteContext context;
    context.date = serienmail::mime::formatLocalMessageDate(std::chrono::system_clock::now());
    client.connect();
    try {
        client.sendMail(message, context);
    } catch (...) {
        client.close();
        throw;
    }
    client.close();
}
