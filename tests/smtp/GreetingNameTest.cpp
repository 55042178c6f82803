/*
 * Tests how the client picks the name after ehlo and Helo: the rules for a fully qualified name,
 * the address literal that replaces any other name, how often the machine's name is asked for, and
 * where the Message-ID's domain comes from. The fixture hands each client a host-name function
 * that counts its calls, and scripted servers check the exact greeting lines. A stricter test
 * server then shows the chosen greeting is accepted.
 */
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SmtpDialogue.h"
#include "SmtpTestServer.h"
#include "net/LineConnection.h"
#include "net/Resolver.h"
#include "smtp/HelloName.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpError.h"
#include "smtp/SmtpReply.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace serienmail;
using smtp::SmtpClient;
using smtp::SmtpSettings;

const std::string kGreeting = "220 test.example ESMTP\r\n";
const std::string kOk = "250 ok\r\n";
const std::string kRefused = "504 5.5.2 need fully-qualified hostname\r\n";

// A dotted name of length characters: labels of 63 letters and a shorter last one.
std::string dottedName(std::size_t length) {
    // Adds 63 letters and a dot while more than 64 characters remain, then fills the rest with b.
    // For 253 that gives three 63-letter labels (192 characters) and a last label of 61; for 254
    // the last label is 62.
    std::string name;
    while (length - name.size() > 64)
        name += std::string(63, 'a') + ".";
    return name + std::string(length - name.size(), 'b');
}

TEST(GreetingName, OnlyDottedNamesOthersCanLookUpCountAsFullyQualified) {
    struct Case {
        std::string name;
        bool qualified;
    };
    // Together the cases show that a name needs at least one dot, labels of 1 to 63 letters,
    // digits or inner hyphens, at most 253 characters and no trailing dot. It must not be an IP
    // address, a bracketed literal, or a localhost, localdomain, .local or .invalid name.
    const Case cases[] = {
        {"mail.example.org", true},
        {"Mail-1.Example.ORG", true},
        {"a.b", true},
        {"host.internal", true},
        {"xn--mller-kva.example", true},
        {"vm", false},
        {"", false},
        {"localhost", false},
        {"localhost.localdomain", false},
        {"LOCALHOST.LOCALDOMAIN", false},
        {"localhost6.localdomain6", false},
        {"vm.localdomain", false},
        {"localhost.example.org", false},
        {"printer.local", false},
        {"mail.example.invalid", false},
        {"192.0.2.1", false},
        {"host.example.org.", false},
        {".example.org", false},
        {"mail..example.org", false},
        {"-mail.example.org", false},
        {"mail-.example.org", false},
        {"mail_1.example.org", false},
        {"mail example.org", false},
        {"[192.0.2.1]", false},
        {std::string(64, 'a') + ".example.org", false},
        {std::string(63, 'a') + ".example.org", true},
        {dottedName(253), true},
        {dottedName(254), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smtp::isFullyQualifiedName(c.name), c.qualified) << '"' << c.name << '"';
}

TEST(GreetingName, AddressLiteralsAsMailServersWriteThem) {
    // IPv4 goes in brackets and IPv6 gets the IPv6: tag. An IPv4-mapped address written in dotted
    // form is shown as plain IPv4, while the same address in hex groups stays IPv6.
    const std::pair<std::string, std::string> cases[] = {
        {"192.0.2.1", "[192.0.2.1]"},
        {"127.0.0.1", "[127.0.0.1]"},
        {"2001:db8::1", "[IPv6:2001:db8::1]"},
        {"::1", "[IPv6:::1]"},
        {"::ffff:192.0.2.1", "[192.0.2.1]"},
        {"::FFFF:192.0.2.1", "[192.0.2.1]"},
        {"::ffff:c000:201", "[IPv6:::ffff:c000:201]"},
    };
    for (const auto& [ip, literal] : cases)
        EXPECT_EQ(smtp::addressLiteral(ip), literal) << ip;
}

// What the system reports is either a name that may stand after "ehlo" or the bare name
// gethostname gives, which the client replaces by the address literal.
TEST(GreetingName, SystemNameIsQualifiedOrTheBareHostName) {
    const std::string name = smtp::systemHostName();
    EXPECT_TRUE(smtp::isFullyQualifiedName(name) || name == net::localHostName()) << name;
    // The client's own lookup keeps a qualified name and turns a bare name into an empty one,
    // which the client then replaces by the address literal.
    EXPECT_EQ(SmtpClient::localHostName(), smtp::qualifiedOrEmpty(name));
}

class GreetingTest : public ::testing::Test {
protected:
    GreetingTest() {
        settings.host = "127.0.0.1";
        settings.timeout = std::chrono::seconds(5);
    }

    // A client on port that learns the machine's name from the test, counting the questions.
    SmtpClient clientFor(int port, const std::string& hostName) {
        SmtpSettings forServer = settings;
        forServer.port = port;
        // The lambda captures this, so each client must not outlive the fixture; every call adds
        // one to hostNameQuestions.
        return SmtpClient(forServer, [this, hostName] {
            ++hostNameQuestions;
            return hostName;
        });
    }

    // Rset, envelope, Data and the data block.
    static std::vector<ScriptStep> transaction() {
        // These steps follow the hello for every mail, so the tests vary only the greeting and
        // keep the envelope fixed to smallTestMessage's sender and recipient.
        return {expectLine("Rset", kOk), expectLine("Mail from:<anna@example.org>", kOk),
                expectLine("RCPT to:<bert@example.org>", kOk),
                expectLine("Data", "354 go ahead\r\n"), dataBlock("250 queued\r\n")};
    }

    mime::Message message = smallTestMessage();
    SmtpSettings settings;
    int hostNameQuestions = 0;
};

// A fully qualified name is the greeting; anything else gives way to the address of the
// client's end of the connection, also in the "Helo" the client falls back to.
TEST_F(GreetingTest, FullNameOrAddressLiteralAfterEhloAndHelo) {
    struct Case {
        std::string hostName;
        std::string greeting;
    };
    const Case cases[] = {
        {"mail.example.org", "mail.example.org"},
        {"vm", "[127.0.0.1]"},
        {"", "[127.0.0.1]"},
        {"localhost.localdomain", "[127.0.0.1]"},
    };
    for (const Case& c : cases) {
        // Each name runs twice, once with ehlo accepted and once with ehlo refused by a 500, so
        // the same name must reappear after Helo.
        for (const bool ehloRefused : {false, true}) {
            SCOPED_TRACE(c.hostName + (ehloRefused ? ", Helo" : ", ehlo"));
            std::vector<ScriptStep> hello{expectLine("ehlo " + c.greeting, kOk)};
            if (ehloRefused)
                hello = {expectLine("ehlo " + c.greeting, "500 unknown\r\n"),
                         expectLine("Helo " + c.greeting, kOk)};
            // One connection: hello, one transaction and quit, in that order.
            ScriptedServer server({{kGreeting, joined({hello, transaction(), {quit()}})}});
            SmtpClient client = clientFor(server.port(), c.hostName);
            sendOneMail(client, message);
            EXPECT_EQ(client.greetingName(), c.greeting);
            EXPECT_EQ(server.finish(), "");
        }
    }
}

TEST_F(GreetingTest, RefusedHeloEndsTheConnectionWithTheServersReply) {
    // Both greetings get 504, after which the client still sends Quit before giving up.
    ScriptedServer server({{kGreeting,
                            {expectLine("ehlo [127.0.0.1]", kRefused),
                             expectLine("Helo [127.0.0.1]", kRefused), quit()}}});
    SmtpClient client = clientFor(server.port(), "vm");
    try {
        client.connect();
        ADD_FAILURE() << "connect() succeeded";
    } catch (const smtp::ReplyError& e) {
        EXPECT_EQ(e.code(), 504);
        EXPECT_EQ(e.command(), "Helo [127.0.0.1]");
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(server.finish(), "");
}

// The name may wait on a name server: one client asks once, however many connections and
// mails it makes.
TEST_F(GreetingTest, HostNameIsAskedOncePerClient) {
    // Each of the two connections expects one ehlo and two full transactions, yet the host-name
    // function must run only once in total.
    const auto script = [] {
        return ConnectionScript{kGreeting, joined({{expectLine("ehlo mail.example.org", kOk)},
                                                   transaction(),
                                                   transaction(),
                                                   {quit()}})};
    };
    ScriptedServer server({script(), script()});
    SmtpClient client = clientFor(server.port(), "mail.example.org");
    for (int connection = 0; connection < 2; ++connection) {
        client.connect();
        client.sendMail(message, testContext());
        client.sendMail(message, testContext());
        client.close();
    }
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(hostNameQuestions, 1);
}

// The sender's domain stays the Message-ID's domain; without a usable one the machine's full
// name takes its place, and without that "localhost".
TEST_F(GreetingTest, MessageIdFallsBackToTheFullNameNotTheAddressLiteral) {
    struct Case {
        std::string sender;
        std::string hostName;
        std::string greeting;
        std::string domain;
    };
    const Case cases[] = {
        {"anna@example.org", "mail.example.org", "mail.example.org", "@example.org>"},
        {"anna@example.org", "vm", "[127.0.0.1]", "@example.org>"},
        {"anna@[192.0.2.7]", "mail.example.org", "mail.example.org", "@mail.example.org>"},
        {"anna@[192.0.2.7]", "vm", "[127.0.0.1]", "@localhost>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender + " " + c.hostName);
        message.from = mime::Mailbox{c.sender, ""};
        ScriptedServer server(
            {{kGreeting,
              {expectLine("ehlo " + c.greeting, kOk), expectLine("Rset", kOk),
               expectLine("Mail from:<" + c.sender + ">", kOk),
               expectLine("RCPT to:<bert@example.org>", kOk),
               expectLine("Data", "354 go ahead\r\n"), dataBlock("250 queued\r\n"), quit()}}});
        SmtpClient client = clientFor(server.port(), c.hostName);
        sendOneMail(client, message);
        ASSERT_EQ(server.finish(), "");
        ASSERT_EQ(server.dataBlocks().size(), 1u);
        const std::string id = checkMail(server.dataBlocks()[0]).header("Message-ID");
        // Guards the substr below: with a shorter id the start position would wrap around, and
        // substr would throw out_of_range instead of failing the assertion.
        ASSERT_GE(id.size(), c.domain.size());
        EXPECT_EQ(id.substr(id.size() - c.domain.size()), c.domain);
    }
}

// A server that insists on a fully qualified greeting, as postfix with
// reject_non_fqdn_helo_hostname does, refuses a bare name and takes what the client sends.
class StrictGreetingTest : public GreetingTest {
protected:
    StrictGreetingTest() : server(SmtpTestServer::Options{false, {}, true}) {}

    SmtpTestServer server;
};

TEST_F(StrictGreetingTest, ServerRefusesABareName) {
    // A raw line connection sends the bare name vm itself, which SmtpClient would replace by an
    // address literal.
    net::LineConnection connection;
    connection.setTimeout(std::chrono::seconds(10));
    connection.connect("127.0.0.1", static_cast<std::uint16_t>(server.port()));
    EXPECT_EQ(smtp::SmtpReply::read(connection).code, 220);
    connection.writeLine("ehlo vm");
    EXPECT_EQ(smtp::SmtpReply::read(connection).code, 504);
    connection.writeLine("Helo vm");
    EXPECT_EQ(smtp::SmtpReply::read(connection).code, 504);
    connection.close();
}

TEST_F(StrictGreetingTest, ServerTakesTheClientsGreeting) {
    struct Case {
        std::string hostName;
        std::string greeting;
    };
    const Case cases[] = {
        {"mail.example.org", "mail.example.org"},
        {"vm", "[127.0.0.1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostName);
        // The first two mails use the counting host-name function; the client below has none and
        // uses its default lookup.
        SmtpClient client = clientFor(server.port(), c.hostName);
        sendOneMail(client, message);
    }
    SmtpSettings withPort = settings;
    withPort.port = server.port();
    SmtpClient client(withPort);
    sendOneMail(client, message);

    const std::vector<ReceivedMail> mails = server.mails();
    // One mail per case plus the one from the client without a name function, three in all.
    ASSERT_EQ(mails.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(mails[i].greeting, cases[i].greeting);
    EXPECT_EQ(mails.back().greeting, clientGreetingName());
    EXPECT_EQ(mails.back().greeting, client.greetingName());
}

} // namespace
