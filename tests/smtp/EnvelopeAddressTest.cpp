/*
 * Checks that the SMTP client refuses any envelope address that is not exactly one mailbox before
 * it sends a single transaction command. It also checks that the null sender, quoted local parts
 * and address literals pass unchanged. Each case drives a real client against a scripted server on
 * the loopback address and requires finish() to report nothing.
 */
#include "ScriptedServer.h"
#include "SmtpDialogue.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpError.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace serienmail;
using namespace std::string_literals;

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";

// Connects to the scripted server's port on the loopback address with a five-second limit, so a
// client stuck waiting fails the test instead of hanging.
smtp::SmtpClient clientFor(const ScriptedServer& server) {
    smtp::SmtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.port();
    settings.timeout = std::chrono::seconds(5);
    return smtp::SmtpClient(settings);
}

// Whatever the caller passes, an envelope path is one mailbox: nothing of the mail, not even
// "Rset", goes out for one that is not.
TEST(EnvelopeAddress, AnythingButOneMailboxIsRefusedBeforeTheMailStarts) {
    struct Case {
        const char* name;
        std::function<void(mime::Message&)> spoil;
        std::string shown;
    };
    // The s suffix keeps the NUL inside the first address, which a plain literal would cut off
    // there. The error text shows the NUL as a space, and the line break in the last case as two
    // spaces.
    const Case cases[] = {
        {"NUL in a recipient",
         [](mime::Message& m) { m.recipients.add().address = "a@b\0evil@x"s; },
         "Die Adresse „a@b evil@x“ ist keine gültige Mailadresse: unerlaubtes Zeichen."},
        {"parameters after the sender",
         [](mime::Message& m) { m.from.address = "anna@example.org> NOTIFY=NEVER"; },
         "Die Adresse „anna@example.org> NOTIFY=NEVER“ ist keine gültige Mailadresse: "
         "unerlaubtes Zeichen."},
        {"path cut short", [](mime::Message& m) { m.recipients.add().address = "a@b>"; },
         "Die Adresse „a@b>“ ist keine gültige Mailadresse: unerlaubtes Zeichen."},
        {"two people in one copy", [](mime::Message& m) { m.ccList.add().address = "a@b,c@d"; },
         "Die Adresse „a@b,c@d“ ist keine gültige Mailadresse: unerlaubtes Zeichen."},
        {"8-bit blind copy",
         [](mime::Message& m) { m.bccList.add().address = "j\xC3\xBCrgen@example.org"; },
         "Die Adresse „j\xC3\xBCrgen@example.org“ ist keine gültige Mailadresse: unerlaubtes "
         "Zeichen."},
        {"no @", [](mime::Message& m) { m.recipients.add().address = "Email"; },
         "Die Adresse „Email“ ist keine gültige Mailadresse: kein @."},
        {"empty recipient", [](mime::Message& m) { m.recipients.add().address = ""; },
         "Die Adresse „“ ist keine gültige Mailadresse: leer."},
        {"local part too long",
         [](mime::Message& m) { m.recipients.add().address = std::string(65, 'x') + "@b.org"; },
         "Die Adresse „" + std::string(65, 'x') +
             "@b.org“ ist keine gültige Mailadresse: Teil vor dem @ länger als 64 Zeichen."},
        {"line break in the sender", [](mime::Message& m) { m.from.address = "a@b.org\r\nRset"; },
         "Die Adresse \"a@b.org  Rset\" enthält einen Zeilenumbruch und kann nicht gesendet "
         "werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mime::Message message = smallTestMessage();
        c.spoil(message);
        // The script holds only the greeting, ehlo and quit, so a Rset or any envelope command
        // sent for the spoiled message would not match it and finish() would report it.
        ScriptedServer server({{kGreeting, {ehlo(kOk), quit()}}});
        smtp::SmtpClient client = clientFor(server);
        client.connect();
        try {
            client.sendMail(message, testContext());
            ADD_FAILURE() << "sendMail() succeeded";
        } catch (const smtp::InvalidAddressError& e) {
            EXPECT_EQ(e.what(), c.shown);
        }
        // A refused address leaves the connection open, so close() can still reach the script's
        // quit.
        EXPECT_TRUE(client.isConnected());
        client.close();
        EXPECT_EQ(server.finish(), "");
    }
}

// The null reverse path is a sender (bounces use it); quoted local parts and address literals
// go out as they are.
TEST(EnvelopeAddress, NullSenderAndUnusualMailboxesGoOut) {
    mime::Message message = smallTestMessage();
    // An empty sender gives the null reverse path, sent as Mail from:<>.
    message.from.address.clear();
    message.recipients.add().address = "\"Hans Meier\"@example.org";
    message.ccList.add().address = "root@[192.0.2.1]";
    ScriptedServer server({{kGreeting,
                            {ehlo(kOk), expectLine("Rset", kOk), expectLine("Mail from:<>", kOk),
                             expectLine("RCPT to:<bert@example.org>", kOk),
                             expectLine("RCPT to:<\"Hans Meier\"@example.org>", kOk),
                             expectLine("RCPT to:<root@[192.0.2.1]>", kOk),
                             expectLine("Data", "354 go\r\n"), dataBlock(kOk), quit()}}});
    smtp::SmtpClient client = clientFor(server);
    sendOneMail(client, message);
    EXPECT_EQ(server.finish(), "");
    expectWellFormedMails(server.dataBlocks());
}

} // namespace
