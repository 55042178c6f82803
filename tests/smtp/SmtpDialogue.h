#pragma once

#include "MailCheck.h"
#include "ScriptedServer.h"
#include "smtp/HelloName.h"
#include "smtp/SmtpClient.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The date every test mail carries, so that two sends of one message compare equal.
inline const std::string kTestMailDate = "Mon, 7 Dec 2026 10:51:43 +0100";

// The small mail most dialogue tests send: from Anna to Bert, one line of text.
inline serienmail::mime::Message smallTestMessage() {
    serienmail::mime::Message message;
    message.from = serienmail::mime::Mailbox::parse("Anna <anna@example.org>");
    message.recipients.add("bert@example.org");
    message.subject = "Hallo";
    message.contentType = "text/plain";
    message.body = {"Text"};
    return message;
}

// A write context as a send run gives it: a fixed date, the Message-ID left to the client.
inline serienmail::mime::WriteContext testContext() {
    serienmail::mime::WriteContext context;
    context.date = kTestMailDate;
    return context;
}

// One connection for one mail, as the send run does it; close() also after a failure.
inline void sendOneMail(serienmail::smtp::SmtpClient& client,
                        const serienmail::mime::Message& message,
                        const serienmail::mime::WriteContext& context = testContext()) {
    client.connect();
    try {
        client.sendMail(message, context);
    } catch (...) {
        client.close();
        throw;
    }
    client.close();
}

// The name a client with the system's host name puts after "ehlo " and "Helo " when it
// connects over 127.0.0.1: the machine's full name, or "[127.0.0.1]" where it has none.
inline const std::string& clientGreetingName() {
    static const std::string name =
        serienmail::smtp::helloName(serienmail::smtp::systemHostName(), "127.0.0.1");
    return name;
}

// The client's extended greeting, answered with reply.
inline ScriptStep ehlo(const std::string& reply) {
    return expectLine("ehlo " + clientGreetingName(), reply);
}

// The client's goodbye, which waits for no reply.
inline ScriptStep quit() {
    return expectLine("Quit", "");
}

inline std::vector<ScriptStep> joined(std::vector<std::vector<ScriptStep>> groups) {
    std::vector<ScriptStep> all;
    for (auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// A data block as the server received it, with the transparency dots taken out again.
inline std::string unstuffed(const std::string& block) {
    std::string text;
    bool lineStart = true;
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (!(lineStart && block[i] == '.'))
            text += block[i];
        lineStart = block[i] == '\n';
    }
    return text;
}

// Every data block the server received reads as a mail without defects.
inline void expectWellFormedMails(const std::vector<std::string>& dataBlocks) {
    for (const std::string& block : dataBlocks)
        EXPECT_EQ(checkMail(unstuffed(block)).defects, std::vector<std::string>{});
}
