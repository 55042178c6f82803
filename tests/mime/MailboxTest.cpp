/*
 * Checks Mailbox (an address with a display name), MailboxList, and the header forms that quote or
 * encode names. Mailbox::parse cases set the expected split into name and address, including
 * malformed texts. List cases cut at commas outside double quotes. formatMailboxForHeader cases
 * fix how special characters are quoted, escaped or encoded. The last two tests send a formatted
 * To header, and then a whole message from MessageWriter, through Python. They confirm that each
 * name comes back attached to its own address and never becomes an address itself.
 */
#include "HeaderTestSupport.h"
#include "MailCheck.h"
#include "MessageTestSupport.h"
#include "mime/MailboxList.h"
#include "mime/Message.h"
#include "mime/MessageWriter.h"

#include <gtest/gtest.h>

using namespace serienmail::mime;

namespace {

const HeaderCharset kUtf8{"UTF-8", 'Q', HeaderTransfer::Plain};
const HeaderCharset kLatin1{"ISO-8859-1", 'Q', HeaderTransfer::Plain};

struct ParseCase {
    const char* text;
    const char* name;
    const char* address;
};

const ParseCase kParseCases[] = {
    {"Hans Meier <hans@example.de>", "Hans Meier", "hans@example.de"},
    {"hans@example.de (Hans Meier)", "Hans Meier", "hans@example.de"},
    {"\"Meier, Hans\" <hans@example.de>", "Meier, Hans", "hans@example.de"},
    {"'Hans Meier' <hans@example.de>", "Hans Meier", "hans@example.de"},
    {"\"'Hans'\" <h@x.de>", "Hans", "h@x.de"},
    {"\"\" <h@x.de>", "", "h@x.de"},
    {"\" <h@x.de>", "\"", "h@x.de"},
    {"\"Hans' <h@x.de>", "\"Hans'", "h@x.de"},
    {"  Hans  <  h@x.de  >", "Hans", "h@x.de"},
    {"<h@x.de>", "", "h@x.de"},
    {"Hans h@x.de>", "", ""},
    {"h@x.de Hans)", "", ""},
    {"(Hans)", "Hans", ""},
    {"A <b> <c@x.de>", "A", "b> <c@x.de"},
    {"hans@example.de", "", "hans@example.de"},
    {"  hans@example.de  ", "", "  hans@example.de  "},
    {"", "", ""},
    {"Hans <h@x.de> ", "", "Hans <h@x.de> "},
};

class MailboxParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(MailboxParseTest, SplitsNameAndAddress) {
    const ParseCase& c = GetParam();
    const Mailbox mailbox = Mailbox::parse(c.text);
    EXPECT_EQ(mailbox.name, c.name);
    EXPECT_EQ(mailbox.address, c.address);
}

INSTANTIATE_TEST_SUITE_P(Texts, MailboxParseTest, testing::ValuesIn(kParseCases));

TEST(MailboxText, NameAndAddressOrTheAddressAlone) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Hans Meier", "hans@example.de", "Hans Meier <hans@example.de>"},
        {"", "hans@example.de", "hans@example.de"},
        {"HANS@EXAMPLE.DE", "hans@example.de", "hans@example.de"},
        {"hans@example.de", "hans@example.de", "hans@example.de <hans@example.de>"},
        {"Meier, Hans", "h@x.de", "Meier, Hans <h@x.de>"},
    };
    for (const auto& [name, address, text] : cases) {
        // A Mailbox is built with the address first and the name second.
        EXPECT_EQ((Mailbox{address, name}.text()), text);
    }
}

TEST(MailboxText, WrittenTextReadsBack) {
    for (const char* text : {"Hans Meier <hans@example.de>", "hans@example.de"}) {
        EXPECT_EQ(Mailbox::parse(text).text(), text);
    }
}

struct ListCase {
    const char* text;
    std::vector<std::pair<std::string, std::string>> items;
};

// Only double quotes protect a comma, not parentheses. So "(Meier, Hans)" splits in two, and "
// Hans)" parses to an item that is empty but still counted. Items that are empty or only blanks
// between commas are dropped.
const ListCase kListCases[] = {
    {"a@x.de, b@y.de", {{"", "a@x.de"}, {"", "b@y.de"}}},
    {"\"Meier, Hans\" <h@x.de>, Eva <e@x.de>", {{"Meier, Hans", "h@x.de"}, {"Eva", "e@x.de"}}},
    {" , a@x.de,,  ,b@y.de , ", {{"", "a@x.de"}, {"", "b@y.de"}}},
    {"", {}},
    {"a@x.de", {{"", "a@x.de"}}},
    {"\"A\" <a@x.de>,\"B\" <b@x.de>", {{"A", "a@x.de"}, {"B", "b@x.de"}}},
    {"h@x.de (Meier, Hans)", {{"", "h@x.de (Meier"}, {"", ""}}},
};

class MailboxListParseTest : public testing::TestWithParam<ListCase> {};

TEST_P(MailboxListParseTest, CutsAtCommasOutsideQuotes) {
    const ListCase& c = GetParam();
    const MailboxList list = MailboxList::parse(c.text);
    ASSERT_EQ(list.size(), c.items.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, c.items[i].first) << i;
        EXPECT_EQ(list[i].address, c.items[i].second) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, MailboxListParseTest, testing::ValuesIn(kListCases));

TEST(MailboxList, AddEraseIterateCopyAndText) {
    MailboxList list;
    EXPECT_EQ(list.text(), "");
    Mailbox& first = list.add("a@x.de");
    list.add("Bea <b@x.de>");
    // add() with no text appends an empty item and returns it for filling in.
    list.add().address = "c@x.de";
    // Items already handed out stay valid while others are added.
    EXPECT_EQ(first.address, "a@x.de");
    EXPECT_EQ(list.text(), "a@x.de, Bea <b@x.de>, c@x.de");
    list.erase(1);
    std::vector<std::string> seen;
    for (const auto& item : list) {
        seen.push_back(item.address);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a@x.de", "c@x.de"}));
    const MailboxList copy = list;
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(copy.size(), 2u);
}

struct HeaderCase {
    const char* name;
    const char* address;
    const HeaderCharset* charset;
    const char* expected;
};

// The expected forms: any name is quoted, with quotes and backslashes escaped by a backslash. A
// name containing non-ASCII is Q-encoded, with "_" for a blank and =2C, =2E, =28, =29 for comma,
// dot and parentheses. An encoded word may end before a plain ASCII part, as in "M=C3=BCller=2C?=
// Hans". A name that already looks like an encoded word is encoded again, so it stays literal
// text.
const HeaderCase kHeaderCases[] = {
    {"", "a@x.de", &kUtf8, "a@x.de"},
    {"Hans Meier", "h@x.de", &kUtf8, "\"Hans Meier\" <h@x.de>"},
    {"Meier, Hans", "h@x.de", &kUtf8, "\"Meier, Hans\" <h@x.de>"},
    {"Hans \"Hannes\" Meier", "h@x.de", &kUtf8, "\"Hans \\\"Hannes\\\" Meier\" <h@x.de>"},
    {"C:\\Back", "h@x.de", &kUtf8, "\"C:\\\\Back\" <h@x.de>"},
    {"J\xC3\xBCrgen", "j@x.de", &kUtf8, "=?UTF-8?Q?J=C3=BCrgen?= <j@x.de>"},
    {"M\xC3\xBCller, Hans", "m@x.de", &kUtf8, "=?UTF-8?Q?M=C3=BCller=2C?= Hans <m@x.de>"},
    {"Dr. M\xC3\xBCller", "m@x.de", &kUtf8, "=?UTF-8?Q?Dr=2E_M=C3=BCller?= <m@x.de>"},
    {"J\xFCrgen (Vertrieb)", "j@x.de", &kLatin1,
     "=?ISO-8859-1?Q?J=FCrgen_=28Vertrieb=29?= <j@x.de>"},
    {"Boss <ceo@corp.example>", "r@x.de", &kUtf8, "\"Boss <ceo@corp.example>\" <r@x.de>"},
    {"\"Boss\" <ceo@corp.example>", "r@x.de", &kUtf8,
     "\"\\\"Boss\\\" <ceo@corp.example>\" <r@x.de>"},
    {"Ende\\", "r@x.de", &kUtf8, "\"Ende\\\\\" <r@x.de>"},
    {"=?utf-8?q?Boss?=", "r@x.de", &kUtf8, "=?UTF-8?Q?=3D=3Futf-8=3Fq=3FBoss=3F=3D?= <r@x.de>"},
};

class MailboxHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(MailboxHeaderTest, QuotesOrEncodesTheName) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(formatMailboxForHeader(Mailbox{c.address, c.name}, *c.charset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Items, MailboxHeaderTest, testing::ValuesIn(kHeaderCases));

TEST(MailboxHeader, ListJoinsItemsAndEmptyListGivesNothing) {
    EXPECT_EQ(formatMailboxListForHeader(MailboxList(), kUtf8), "");
    EXPECT_EQ(formatMailboxListForHeader(MailboxList::parse("Eva <e@x.de>, b@y.de"), kUtf8),
              "\"Eva\" <e@x.de>, b@y.de");
}

TEST(MailboxHeader, ItemsLeftEmptyByParsingAddNoStrayComma) {
    // "Hans>" and " x)" each parse to an item with neither name nor address. Formatting skips
    // these without leaving a comma.
    const MailboxList list = MailboxList::parse("Hans>, a@x.de, x), b@y.de");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(formatMailboxListForHeader(list, kUtf8), "a@x.de, b@y.de");
    EXPECT_EQ(formatMailboxListForHeader(MailboxList::parse("Hans>"), kUtf8), "");
}

// Python's email package reads back the names and addresses we write.
TEST(MailboxHeader, PythonReadsNamesAndAddressesBack) {
    MailboxList list;
    const std::vector<std::pair<std::string, std::string>> items = {
        {"Hans Meier", "h@x.de"},
        {"Meier, Hans", "m@x.de"},
        {"J\xC3\xBCrgen M\xC3\xBCller", "j@x.de"},
        {"M\xC3\xBCller, Hans (Vertrieb)", "v@x.de"},
        {"Say \"hi\" \\ there", "s@x.de"},
        {"Stra\xC3\x9F"
         "e <Nord>",
         "n@x.de"},
        {"Boss <ceo@corp.example>", "real@x.de"},
        {"\"Boss\" <ceo@corp.example>, other@corp.example", "real2@x.de"},
        {"Chef\\", "chef@x.de"},
        {"J\xC3\xBCrgen <ceo@corp.example>", "real3@x.de"},
        {"=?utf-8?q?Boss_=3Cceo=40corp.example=3E?=", "real4@x.de"},
        {"a; b: c, d@e", "real5@x.de"},
        {"", "plain@x.de"},
    };
    std::string expected;
    for (const auto& [name, address] : items) {
        list.add(Mailbox{address, name});
        expected += (expected.empty() ? "" : " ; ") + name + "|" + address;
    }
    const auto headers =
        parseHeadersWithPython("To: " + formatMailboxListForHeader(list, kUtf8) + "\r\n");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].first, "To");
    EXPECT_EQ(headers[0].second, expected);
}

// Names that look like addresses, lists or encoded words stay the names of the one address
// they belong to, in every address header of a written message.
TEST(MailboxHeader, NamesNeverBecomeAddressesInAWrittenMessage) {
    Message message;
    message.from = Mailbox{"anna@example.org", "Boss <ceo@corp.example>"};
    message.sender = Mailbox{"s@example.org", "=?utf-8?q?ceo=40corp.example?="};
    message.recipients.add(Mailbox{"bert@example.org", "\"Bert\" <evil@x.example>, x@y.example"});
    message.ccList.add(Mailbox{"cara@example.org", "Cara \\\" <c@evil.example>"});
    message.replyTo.add(Mailbox{"reply@example.org", "J\xC3\xBCrgen <ceo@corp.example>"});
    message.subject = "Hallo";
    message.body = {"Text"};
    StringSink sink;
    MessageWriter(fixedContext("example.org")).write(message, sink);
    const std::string text = sink.take();

    const MailSummary mail = checkMail(text);
    EXPECT_EQ(mail.defects, std::vector<std::string>{});
    EXPECT_EQ(mail.headerDefects, std::vector<std::string>{});
    std::vector<std::pair<std::string, std::string>> addresses;
    // The header block ends after the CR LF of the last header, hence the +2. Only address entries
    // (holding "|") and DEFECT entries are kept, so any parser defect makes the comparison fail.
    for (const auto& header : parseHeadersWithPython(text.substr(0, text.find("\r\n\r\n") + 2)))
        if (header.second.find('|') != std::string::npos || header.first == "DEFECT")
            addresses.push_back(header);
    // The order is the order in which the written message holds the address headers.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"From", "Boss <ceo@corp.example>|anna@example.org"},
        {"To", "\"Bert\" <evil@x.example>, x@y.example|bert@example.org"},
        {"Cc", "Cara \\\" <c@evil.example>|cara@example.org"},
        {"Sender", "=?utf-8?q?ceo=40corp.example?=|s@example.org"},
        {"Reply-To", "J\xC3\xBCrgen <ceo@corp.example>|reply@example.org"},
    };
    EXPECT_EQ(addresses, expected);
}

} // namespace
