/*
 * Table-driven tests that pass each sample address to checkMailboxAddress and isMailboxAddress and
 * expect the AddressProblem listed beside it. The cases fall into three groups: mailboxes that
 * must pass, cell contents that must be refused before they go onto the wire (control and 8-bit
 * bytes, brackets, separators, blanks, length limits), and syntax faults in the part before or
 * after the @. Each case's label becomes its gtest name once every non-alphanumeric character is
 * replaced by an underscore, and PrintTo shows only that label when a case fails. A last test pins
 * the German reason texts.
 */
#include "mime/AddressCheck.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace serienmail::mime;
using namespace std::string_literals;

namespace {

// One row of the table: a readable label, the address bytes, and the problem the checker must
// report. The address is a std::string so that embedded NUL bytes are kept.
struct AddressCase {
    const char* name;
    std::string address;
    AddressProblem problem;
};

// The longest local part the cases accept: "64 before the @" passes, and one more octet gives
// LocalPartTooLong.
const std::string k64(64, 'l');
// The longest domain label the cases accept: "63 octet label" passes, and a 64-octet label gives
// BadDomain.
const std::string k63Label(63, 'd');
// 4 labels of 63 and three dots: 255 octets.
const std::string k255Domain = k63Label + "." + k63Label + "." + k63Label + "." + k63Label;

// The NUL cases use the std::string literal suffix so the bytes after the NUL stay in the string.
// Length cases: "254 in all" is 64 + 1 + 63 + 1 + 63 + 1 + 61 = 254 octets and passes, while the
// same with 62 is 255 and gives PathTooLong although neither part is over its own limit. "256
// after the @" is the 255-octet domain plus one octet. "spelt-out at" expects MissingAt even
// though its parentheses are also a syntax fault, and "two @" expects BadLocalPart rather than
// BadDomain.
const AddressCase kCases[] = {
    // Valid mailboxes.
    {"plain", "hans.meier@example.org", AddressProblem::None},
    {"plus tag", "hans+newsletter@example.org", AddressProblem::None},
    {"atom specials", "!#$%&'*+-/=?^_`{|}~@example.org", AddressProblem::None},
    {"subdomains", "a@mail.eu-west.corp.example.org", AddressProblem::None},
    {"single label", "postmaster@localhost", AddressProblem::None},
    {"digits and hyphens", "x@1-2.3com.example", AddressProblem::None},
    {"quoted local part", "\"Hans Meier\"@example.org", AddressProblem::None},
    {"quoted specials", "\"a@b,c<d>;e\"@example.org", AddressProblem::None},
    {"quoted pair", "\"say \\\"hi\\\" \\\\ there\"@example.org", AddressProblem::None},
    {"empty quoted", "\"\"@example.org", AddressProblem::None},
    {"IPv4 literal", "root@[192.0.2.1]", AddressProblem::None},
    {"IPv6 literal", "root@[IPv6:2001:db8:0:0:0:0:0:1]", AddressProblem::None},
    {"IPv6 compressed", "root@[IPv6:2001:db8::1]", AddressProblem::None},
    {"IPv6 all zeros", "root@[IPv6:::]", AddressProblem::None},
    {"IPv6 with IPv4", "root@[IPv6:::ffff:192.0.2.1]", AddressProblem::None},
    {"64 before the @", k64 + "@example.org", AddressProblem::None},
    {"63 octet label", "a@" + k63Label + ".example", AddressProblem::None},
    {"254 in all", k64 + "@" + k63Label + "." + k63Label + "." + std::string(61, 'e'),
     AddressProblem::None},

    // What list cells held that went onto the wire.
    {"empty", "", AddressProblem::Empty},
    {"a word", "Email", AddressProblem::MissingAt},
    {"spelt-out at", "hans.meier(at)example.org", AddressProblem::MissingAt},
    {"NUL inside", "a@b\0evil@x"s, AddressProblem::ForbiddenCharacter},
    {"NUL in quotes", "\"a\0b\"@x.org"s, AddressProblem::ForbiddenCharacter},
    {"SMTP parameters", "x <a@b> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;evil@x",
     AddressProblem::ForbiddenCharacter},
    {"closing bracket", "a@b>", AddressProblem::ForbiddenCharacter},
    {"opening bracket", "<a@b", AddressProblem::ForbiddenCharacter},
    {"two addresses", "a@b,c@d", AddressProblem::ForbiddenCharacter},
    {"semicolon", "a@b;c@d", AddressProblem::ForbiddenCharacter},
    {"blank", "hans meier@example.org", AddressProblem::ForbiddenCharacter},
    {"trailing blank", "hans@example.org ", AddressProblem::ForbiddenCharacter},
    {"tab", "hans@example.org\t", AddressProblem::ForbiddenCharacter},
    {"line break", "a@b.org\r\nRCPT TO:<c@d.org>", AddressProblem::ForbiddenCharacter},
    {"DEL", "a\x7F@b.org", AddressProblem::ForbiddenCharacter},
    {"8-bit local part", "j\xC3\xBCrgen@example.org", AddressProblem::ForbiddenCharacter},
    {"8-bit domain", "a@m\xC3\xBCller.de", AddressProblem::ForbiddenCharacter},
    {"8-bit in quotes", "\"j\xC3\xBCrgen\"@example.org", AddressProblem::ForbiddenCharacter},
    {"escaped control", "\"a\\\x01\"@x.org", AddressProblem::ForbiddenCharacter},
    {"65 before the @", k64 + "l@example.org", AddressProblem::LocalPartTooLong},
    {"256 after the @", "a@" + k255Domain + "x", AddressProblem::DomainTooLong},
    {"255 in all", k64 + "@" + k63Label + "." + k63Label + "." + std::string(62, 'e'),
     AddressProblem::PathTooLong},

    // Syntax.
    {"nothing before the @", "@example.org", AddressProblem::BadLocalPart},
    {"leading dot", ".hans@example.org", AddressProblem::BadLocalPart},
    {"trailing dot", "hans.@example.org", AddressProblem::BadLocalPart},
    {"two dots", "hans..meier@example.org", AddressProblem::BadLocalPart},
    {"parenthesis", "hans(x)@example.org", AddressProblem::BadLocalPart},
    {"quote in the middle", "a\"b\"@example.org", AddressProblem::BadLocalPart},
    {"text behind quotes", "\"a\"b@example.org", AddressProblem::BadLocalPart},
    {"unquoted backslash", "a\\b@example.org", AddressProblem::BadLocalPart},
    {"nothing after the @", "hans@", AddressProblem::BadDomain},
    {"two @", "a@b@example.org", AddressProblem::BadLocalPart},
    {"empty label", "a@example..org", AddressProblem::BadDomain},
    {"trailing dot in domain", "a@example.org.", AddressProblem::BadDomain},
    {"leading hyphen", "a@-example.org", AddressProblem::BadDomain},
    {"trailing hyphen", "a@example-.org", AddressProblem::BadDomain},
    {"underscore", "a@ex_ample.org", AddressProblem::BadDomain},
    {"64 octet label", "a@" + std::string(64, 'd') + ".example", AddressProblem::BadDomain},
    {"octet over 255", "a@[192.0.2.256]", AddressProblem::BadDomain},
    {"three octets", "a@[192.0.2]", AddressProblem::BadDomain},
    {"literal without brackets end", "a@[192.0.2.1", AddressProblem::BadDomain},
    {"IPv6 without tag", "a@[2001:db8::1]", AddressProblem::BadDomain},
    {"IPv6 too many groups", "a@[IPv6:1:2:3:4:5:6:7:8:9]", AddressProblem::BadDomain},
    {"IPv6 two gaps", "a@[IPv6:1::2::3]", AddressProblem::BadDomain},
    {"IPv6 seven groups beside gap", "a@[IPv6:1:2:3:4:5:6::7]", AddressProblem::BadDomain},
    {"IPv6 long group", "a@[IPv6:12345::1]", AddressProblem::BadDomain},
    {"general literal", "a@[x400:whatever]", AddressProblem::BadDomain},
};

// gtest finds this overload by argument-dependent lookup in the same unnamed namespace. A failing
// case therefore prints its label instead of raw address bytes, which may hold NUL or control
// bytes.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class AddressCheckTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressCheckTest, FindsTheProblem) {
    const AddressCase& c = GetParam();
    // Both entry points are checked for every case, so isMailboxAddress must agree with
    // checkMailboxAddress: true exactly when the problem is None.
    EXPECT_EQ(checkMailboxAddress(c.address), c.problem);
    EXPECT_EQ(isMailboxAddress(c.address), c.problem == AddressProblem::None);
}

// Test names may hold only letters, digits and underscores, so the label is mapped character by
// character; for example "64 before the @" becomes "64_before_the__". Two labels that map to the
// same name would collide.
INSTANTIATE_TEST_SUITE_P(Addresses, AddressCheckTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<AddressCase>& info) {
                             std::string name;
                             // The cast to unsigned char keeps std::isalnum defined for bytes
                             // above 0x7F.
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The exact German texts are pinned for None (empty), MissingAt, Empty, ForbiddenCharacter and
// LocalPartTooLong. The other four problems only have to yield some non-empty text.
TEST(AddressProblemText, EveryProblemHasAGermanReason) {
    EXPECT_EQ(addressProblemText(AddressProblem::None), "");
    EXPECT_EQ(addressProblemText(AddressProblem::MissingAt), "kein @");
    EXPECT_EQ(addressProblemText(AddressProblem::Empty), "leer");
    EXPECT_EQ(addressProblemText(AddressProblem::ForbiddenCharacter), "unerlaubtes Zeichen");
    EXPECT_EQ(addressProblemText(AddressProblem::LocalPartTooLong),
              "Teil vor dem @ länger als 64 Zeichen");
    for (const AddressProblem problem : {AddressProblem::DomainTooLong, AddressProblem::PathTooLong,
                                         AddressProblem::BadLocalPart, AddressProblem::BadDomain})
        EXPECT_FALSE(addressProblemText(problem).empty());
}

} // namespace
