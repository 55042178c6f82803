/*
 * Table-driven tests for e-mail address items and lists. SetText parses text into a name and an
 * address, Text writes them back, and list parsing cuts at commas. FormatAddressForHeader and
 * FormatAddressListForHeader quote the name, escape it or turn it into an encoded word in a given
 * charset. The parse tests start from an item or list that already holds data, so every case also
 * shows that SetText replaces the old content rather than adding to it. The last test sends a
 * formatted To header through Python's email package and expects the same names and addresses
 * back.
 */
#include "HeaderTestSupport.h"
#include "IdEMailAddress.h"

#include <gtest/gtest.h>

namespace {

// Header charset descriptors that use Q encoding. The third field is passed on exactly as it is
// given here.
const THeaderCharset kUtf8{"UTF-8", 'Q', 1};
const THeaderCharset kLatin1{"ISO-8859-1", 'Q', 1};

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

class AddressParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(AddressParseTest, SplitsNameAndAddress) {
    const ParseCase& c = GetParam();
    TIdEMailAddressItem item;
    // Both fields are preset so each case proves SetText overwrites them, even with empty strings.
    item.Name = "old name";
    item.Address = "old@address";
    item.SetText(c.text);
    EXPECT_EQ(item.Name, c.name);
    EXPECT_EQ(item.Address, c.address);
}

INSTANTIATE_TEST_SUITE_P(Texts, AddressParseTest, testing::ValuesIn(kParseCases));

TEST(AddressItemText, NameAndAddressOrTheAddressAlone) {
    // An empty name gives the address alone. The two cases whose name spells the address pin down
    // the exact output for a name that differs only in case and for a name that matches exactly.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Hans Meier", "hans@example.de", "Hans Meier <hans@example.de>"},
        {"", "hans@example.de", "hans@example.de"},
        {"HANS@EXAMPLE.DE", "hans@example.de", "hans@example.de"},
        {"hans@example.de", "hans@example.de", "hans@example.de <hans@example.de>"},
        {"Meier, Hans", "h@x.de", "Meier, Hans <h@x.de>"},
    };
    for (const auto& [name, address, text] : cases) {
        TIdEMailAddressItem item;
        item.Name = name;
        item.Address = address;
        EXPECT_EQ(item.Text(), text);
    }
}

TEST(AddressItemText, WrittenTextReadsBack) {
    for (const char* text : {"Hans Meier <hans@example.de>", "hans@example.de"}) {
        EXPECT_EQ(TIdEMailAddressItem(text).Text(), text);
    }
}

struct ListCase {
    const char* text;
    std::vector<std::pair<std::string, std::string>> items;
};

const ListCase kListCases[] = {
    {"a@x.de, b@y.de", {{"", "a@x.de"}, {"", "b@y.de"}}},
    {"\"Meier, Hans\" <h@x.de>, Eva <e@x.de>", {{"Meier, Hans", "h@x.de"}, {"Eva", "e@x.de"}}},
    {" , a@x.de,,  ,b@y.de , ", {{"", "a@x.de"}, {"", "b@y.de"}}},
    {"", {}},
    {"a@x.de", {{"", "a@x.de"}}},
    {"\"A\" <a@x.de>,\"B\" <b@x.de>", {{"A", "a@x.de"}, {"B", "b@x.de"}}},
    {"h@x.de (Meier, Hans)", {{"", "h@x.de (Meier"}, {"", ""}}},
};

class AddressListParseTest : public testing::TestWithParam<ListCase> {};

TEST_P(AddressListParseTest, CutsAtCommasOutsideQuotes) {
    const ListCase& c = GetParam();
    TIdEMailAddressList list;
    // The old entry has to disappear, so the count check also proves that SetText clears the list
    // first.
    list.Add("old@address");
    list.SetText(c.text);
    // ASSERT stops the test here, so the loop below never indexes past either container.
    ASSERT_EQ(list.Count(), c.items.size());
    for (std::size_t i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].Name, c.items[i].first) << i;
        EXPECT_EQ(list[i].Address, c.items[i].second) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, AddressListParseTest, testing::ValuesIn(kListCases));

TEST(AddressList, AddDeleteIterateAndText) {
    TIdEMailAddressList list;
    EXPECT_EQ(list.Text(), "");
    TIdEMailAddressItem& first = list.Add("a@x.de");
    list.Add("Bea <b@x.de>");
    // Add() without text returns an empty item that the caller fills in place.
    list.Add().Address = "c@x.de";
    // Items already handed out stay valid while others are added.
    EXPECT_EQ(first.Address, "a@x.de");
    EXPECT_EQ(list.Text(), "a@x.de, Bea <b@x.de>, c@x.de");
    list.Delete(1);
    std::vector<std::string> seen;
    for (const auto& item : list) {
        seen.push_back(item.Address);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a@x.de", "c@x.de"}));
    TIdEMailAddressList copy;
    // Assign copies the items, so clearing the source afterwards leaves the copy with two items.
    copy.Assign(list);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(copy.Count(), 2u);
}

struct HeaderCase {
    const char* name;
    const char* address;
    const THeaderCharset* charset;
    const char* expected;
};

// A plain name is still put in double quotes, and inside them backslash and double quote get a
// backslash in front. A name with non-ASCII bytes becomes a Q encoded word in which blank is '_'
// and '.', ',', '(' and ')' are hex escapes. When a comma follows the non-ASCII word, only that
// first word is encoded and " Hans" stays as plain text.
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
};

class AddressHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(AddressHeaderTest, QuotesOrEncodesTheName) {
    const HeaderCase& c = GetParam();
    TIdEMailAddressItem item;
    item.Name = c.name;
    item.Address = c.address;
    EXPECT_EQ(FormatAddressForHeader(item, *c.charset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Items, AddressHeaderTest, testing::ValuesIn(kHeaderCases));

TEST(AddressHeader, ListJoinsItemsAndEmptyListGivesNothing) {
    TIdEMailAddressList list;
    EXPECT_EQ(FormatAddressListForHeader(list, kUtf8), "");
    list.SetText("Eva <e@x.de>, b@y.de");
    EXPECT_EQ(FormatAddressListForHeader(list, kUtf8), "\"Eva\" <e@x.de>, b@y.de");
}

// Parsing leaves two of the four items empty, and the list formatter skips them instead of writing
// an extra comma.
TEST(AddressHeader, ItemsLeftEmptyByParsingAddNoStrayComma) {
    TIdEMailAddressList list;
    list.SetText("Hans>, a@x.de, x), b@y.de");
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(FormatAddressListForHeader(list, kUtf8), "a@x.de, b@y.de");
    list.SetText("Hans>");
    EXPECT_EQ(FormatAddressListForHeader(list, kUtf8), "");
}

// Python's email package reads back the names and addresses we write.
TEST(AddressHeader, PythonReadsNamesAndAddressesBack) {
    TIdEMailAddressList list;
    const std::vector<std::pair<std::string, std::string>> items = {
        {"Hans Meier", "h@x.de"},
        {"Meier, Hans", "m@x.de"},
        {"J\xC3\xBCrgen M\xC3\xBCller", "j@x.de"},
        {"M\xC3\xBCller, Hans (Vertrieb)", "v@x.de"},
        {"Say \"hi\" \\ there", "s@x.de"},
        {"Stra\xC3\x9F"
         "e <Nord>",
         "n@x.de"},
        {"", "plain@x.de"},
    };
    std::string expected;
    for (const auto& [name, address] : items) {
        TIdEMailAddressItem& item = list.Add();
        item.Name = name;
        item.Address = address;
        expected += (expected.empty() ? "" : " ; ") + name + "|" + address;
    }
    const auto headers =
        ParseHeadersWithPython("To: " + FormatAddressListForHeader(list, kUtf8) + "\r\n");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].first, "To");
    EXPECT_EQ(headers[0].second, expected);
}

} // namespace
