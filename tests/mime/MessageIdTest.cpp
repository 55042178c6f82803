/*
 * Checks MessageIdGenerator and messageIdDomain. An id has the form <hex microseconds.16 hex
 * digits of randomness.decimal counter@domain>. The generator can take its clock and random source
 * as callables, so values become exact. messageIdDomain picks the sender's domain or falls back to
 * the host name or localhost. The last test writes each id through prepareHeaders and has Python
 * read it back.
 */
#include "mime/MessageId.h"
#include "HeaderTestSupport.h"
#include "MessageTestSupport.h"
#include "mime/Ascii.h"
#include "mime/MessageWriter.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

using namespace serienmail::mime;

namespace {

TEST(MessageId, TenThousandValuesAreAllDifferentAndWellFormed) {
    // Hex time of any length, exactly 16 hex digits of randomness, a decimal counter, and the
    // domain taken from the address.
    const std::regex shape(R"(<[0-9a-f]+\.[0-9a-f]{16}\.[0-9]+@example\.org>)");
    MessageIdGenerator generator;
    std::set<std::string> seen;
    // 10000 ids from one generator must all match the shape, and the set must hold 10000 distinct
    // values.
    for (int i = 0; i < 10000; ++i) {
        const std::string id = generator.newId(messageIdDomain("anna@example.org", "rechner"));
        ASSERT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 10000u);
}

// A clock that stands still and a random source that repeats itself still give new values:
// the counter tells them apart.
TEST(MessageId, TheCounterSeparatesValuesOfOneInstant) {
    MessageIdGenerator generator(
        [] { return std::chrono::system_clock::time_point(std::chrono::microseconds(0x1234)); },
        [] { return 0xabcu; });
    EXPECT_EQ(generator.newId("x.de"), "<1234.0000000000000abc.1@x.de>");
    EXPECT_EQ(generator.newId("x.de"), "<1234.0000000000000abc.2@x.de>");
    // Pins firstMessageId to the value that the fixed contexts of the other tests rely on.
    EXPECT_EQ(firstMessageId("example.de"), "<5f1d2c3b4a596.00000000c0ffee42.1@example.de>");
}

// Two programs started in the same microsecond differ in their random part.
TEST(MessageId, TwoGeneratorsOfOneInstantDiffer) {
    const auto instant = [] {
        return std::chrono::system_clock::time_point(std::chrono::microseconds(42));
    };
    // Only the clock is given, so each generator draws from its own default random source and the
    // two ids differ.
    MessageIdGenerator first(instant);
    MessageIdGenerator second(instant);
    EXPECT_NE(first.newId("x.de"), second.newId("x.de"));
}

TEST(MessageId, DomainComesFromTheSenderOrElseTheHostName) {
    struct Case {
        const char* address;
        const char* hostName;
        const char* domain;
    };
    // The domain is the text after the last '@', with case kept. It falls back to the host name
    // when that text is empty, starts with a dot, has two dots in a row, or contains a blank, '>'
    // or a non-ASCII byte. An empty host name, or one with a blank, gives localhost.
    const Case cases[] = {
        {"anna@example.org", "rechner", "example.org"},
        {"Anna@Mail.Example.ORG", "rechner", "Mail.Example.ORG"},
        {"a@b@post.example.de", "rechner", "post.example.de"},
        {"anna", "rechner.lan", "rechner.lan"},
        {"", "rechner.lan", "rechner.lan"},
        {"anna@", "rechner", "rechner"},
        {"anna@.de", "rechner", "rechner"},
        {"anna@example..de", "rechner", "rechner"},
        {"anna@exa mple.de", "rechner", "rechner"},
        {"anna@exa>mple.de", "rechner", "rechner"},
        {"anna@m\xc3\xbcller.de", "rechner", "rechner"},
        {"anna", "", "localhost"},
        {"anna", "mein rechner", "localhost"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageIdDomain(c.address, c.hostName), c.domain)
            << c.address << " / " << c.hostName;
    }
}

TEST(MessageId, EveryMailOfAGeneratorHasItsOwnIdFromTheSendersDomain) {
    MessageIdGenerator generator;
    const Mailbox from = Mailbox::parse("Jürgen <juergen@verein.example.de>");
    const std::string first = generator.newId(messageIdDomain(from.address, "rechner"));
    const std::string second = generator.newId(messageIdDomain(from.address, "rechner"));
    EXPECT_NE(first, second);
    for (const std::string& id : {first, second}) {
        EXPECT_EQ(id.substr(id.find('@')), "@verein.example.de>") << id;
    }
}

TEST(MessageId, PythonReadsTheIdWithoutDefects) {
    const char* const senders[] = {"Hans Meier <hans@example.de>", "ohne-domain",
                                   "x@very-long-subdomain.of.a.rather.long.domain-name."
                                   "example.com"};
    MessageIdGenerator generator;
    // Covers a sender with a domain, one without, and a long domain that makes the field fold.
    for (const char* sender : senders) {
        Message message;
        message.from = Mailbox::parse(sender);
        WriteContext context;
        context.messageId = generator.newId(messageIdDomain(message.from.address, "rechner.lan"));
        const HeaderFields headers = MessageWriter(context).prepareHeaders(message);
        const std::string id = headers.value("Message-ID");
        EXPECT_EQ(id, context.messageId);
        int found = 0;
        for (const auto& [name, value] : parseHeadersWithPython(headers.text())) {
            // Any DEFECT entry whose text begins with "Message-ID:" fails. That prefix has 11
            // characters, hence substr(0, 11).
            EXPECT_NE(name + "\t" + value.substr(0, 11), "DEFECT\tMessage-ID:") << id;
            if (name == "Message-ID") {
                // A long value is folded onto its own line, which the parser keeps as a blank.
                EXPECT_EQ(trim(value), id);
                ++found;
            }
        }
        // The id must be reported exactly once, so folding must not split it into two fields.
        EXPECT_EQ(found, 1) << id;
    }
}

} // namespace
