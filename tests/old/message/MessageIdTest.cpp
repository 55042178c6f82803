/*
 * Tests Message-ID creation: the process-wide generator behind NewMessageId, and
 * TIdMessageIdGenerator built from injected clock and random sources. It also tests the domain
 * choice made by MessageIdDomain and the ids that TIdMessage::BuildHeaders puts in its header
 * block. Tests swap the generator and the host name source through the ForTesting setters. The
 * fixture destructor hands both back to the system, so later tests see normal values.
 */
#include "HeaderTestSupport.h"
#include "IdMessage.h"
#include "IdMessageId.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace {

// The process's generator and host name go back to the system's after each test.
class MessageIdTest : public testing::Test {
protected:
    ~MessageIdTest() override {
        SetMessageIdGeneratorForTesting(nullptr);
        SetHostNameSourceForTesting({});
    }

    void FixHostName(const std::string& name) {
        SetHostNameSourceForTesting([name] { return name; });
    }
};

TEST_F(MessageIdTest, TenThousandValuesAreAllDifferentAndWellFormed) {
    // The shape is a hex clock part, a random part of exactly 16 hex digits, a decimal counter and
    // the sender's domain, all inside angle brackets.
    const std::regex shape(R"(<[0-9a-f]+\.[0-9a-f]{16}\.[0-9]+@example\.org>)");
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::string id = NewMessageId("anna@example.org");
        ASSERT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 10000u);
}

// A clock that stands still and a random source that repeats itself still give new values:
// the counter tells them apart.
TEST_F(MessageIdTest, TheCounterSeparatesValuesOfOneInstant) {
    // The first lambda is the clock and the second the random source. 0x1234 and 0xabc show up in
    // hex, with the random part padded to 16 digits. Only the trailing counter moves, from 1 to 2.
    TIdMessageIdGenerator generator([] { return 0x1234u; }, [] { return 0xabcu; });
    EXPECT_EQ(generator.NewId("x.de"), "<1234.0000000000000abc.1@x.de>");
    EXPECT_EQ(generator.NewId("x.de"), "<1234.0000000000000abc.2@x.de>");
}

// Two programs started in the same microsecond differ in their random part.
TEST_F(MessageIdTest, TwoGeneratorsOfOneInstantDiffer) {
    // Only a clock is given, so each generator draws its random part from its own default source.
    // The test requires the two results to differ.
    TIdMessageIdGenerator first([] { return 42u; });
    TIdMessageIdGenerator second([] { return 42u; });
    EXPECT_NE(first.NewId("x.de"), second.NewId("x.de"));
}

TEST_F(MessageIdTest, DomainComesFromTheSenderOrElseTheHostName) {
    struct Case {
        const char* address;
        const char* hostName;
        const char* domain;
    };
    // A valid domain after the last @ is kept with its case unchanged. An empty domain, a leading
    // dot, a double dot, a blank, an angle bracket or non-ASCII bytes send it to the host name. An
    // empty host name, or one with a blank, falls back further to localhost.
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
        // Set again for each row; the fixture destructor resets it after the test.
        FixHostName(c.hostName);
        EXPECT_EQ(MessageIdDomain(c.address), c.domain) << c.address << " / " << c.hostName;
    }
}

TEST_F(MessageIdTest, WithoutATestHostNameTheMachinesNameIsUsable) {
    const std::string domain = MessageIdDomain("ohne-domain");
    EXPECT_FALSE(domain.empty());
    // The real machine name varies, so only its usability is checked: it must be non-empty and
    // free of blanks, angle brackets, @ and line breaks.
    EXPECT_EQ(domain.find_first_of(" <>@\r\n"), std::string::npos) << domain;
}

TEST_F(MessageIdTest, EveryBuildOfAMessageHasItsOwnIdFromTheSendersDomain) {
    ScopedHeaderEnvironment env;
    TIdMessage msg;
    msg.From.SetText("Jürgen <juergen@verein.example.de>");
    msg.Recipients.SetText("eva@example.org");
    // Two builds of one unchanged message must not reuse an id. The domain comes from the From
    // address, not from the host name.
    const std::string first = msg.BuildHeaders("text/plain")->Value("Message-ID");
    const std::string second = msg.BuildHeaders("text/plain")->Value("Message-ID");
    EXPECT_NE(first, second);
    for (const std::string& id : {first, second})
        EXPECT_EQ(id.substr(id.find('@')), "@verein.example.de>") << id;
}

TEST_F(MessageIdTest, PythonReadsTheIdWithoutDefects) {
    ScopedHeaderEnvironment env;
    FixHostName("rechner.lan");
    // The senders are a named address, one without a domain (falling back to rechner.lan), and one
    // with a long domain that makes the header fold.
    const char* const senders[] = {"Hans Meier <hans@example.de>", "ohne-domain",
                                   "x@very-long-subdomain.of.a.rather.long.domain-name."
                                   "example.com"};
    for (const char* sender : senders) {
        TIdMessage msg;
        msg.From.SetText(sender);
        const auto headers = msg.BuildHeaders("text/plain");
        const std::string id = headers->Value("Message-ID");
        const auto parsed = ParseHeadersWithPython(headers->Text());
        int found = 0;
        for (const auto& [name, value] : parsed) {
            // A defect value starting with the 11 characters "Message-ID:" fails the test, so any
            // parser complaint about this header is caught.
            EXPECT_NE(name + "\t" + value.substr(0, 11), "DEFECT\tMessage-ID:") << id;
            if (name == "Message-ID") {
                // A long value is folded onto its own line, which the parser keeps as a blank.
                EXPECT_EQ(Trim(value), id);
                ++found;
            }
        }
        // The header must appear exactly once per build.
        EXPECT_EQ(found, 1) << id;
    }
}

} // namespace
