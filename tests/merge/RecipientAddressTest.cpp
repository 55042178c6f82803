/*
 * Checks checkRecipientAddress on single list cells: blanks and control characters around a cell
 * are cut, international domains turn into their xn-- form, and a faulty cell keeps its trimmed
 * text together with a reason. RecipientList::problemAt gives the same verdict for a row as it
 * stands after edits.
 */
#include "merge/RecipientAddress.h"

#include "merge/RecipientList.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace serienmail::merge {
namespace {

struct AddressCase {
    const char* name;
    QString cell;
    QString address; // what a mail would go to
    QString problem; // empty: valid
};

// These texts must equal the checker's reasons word for word, since the cases compare whole
// strings.
const QString kNoAt = QStringLiteral("keine gültige Mailadresse: kein @");
const QString kForbidden = QStringLiteral("keine gültige Mailadresse: unerlaubtes Zeichen");

// Valid cases carry an empty problem. The NUL case passes 13 bytes, so the NUL stays inside the
// QString instead of ending it. The megabyte cell has a local part far above 64 characters, yet
// its reason names the 254-character limit of the whole address.
const std::vector<AddressCase> kAddressCases = {
    {"plain", "anna@x.de", "anna@x.de", ""},
    {"blanks and controls around", " \t anna@x.de \r", "anna@x.de", ""},
    {"international domain", "anna@müller.de", "anna@xn--mller-kva.de", ""},
    {"international domain in capitals", "anna@BÜCHER.example", "anna@xn--bcher-kva.example", ""},
    {"international subdomain", "a@post.münchen.de", "a@post.xn--mnchen-3ya.de", ""},
    {"address literal", "a@[192.0.2.1]", "a@[192.0.2.1]", ""},
    {"empty", "", "", "keine Mailadresse"},
    {"blank", "  \t ", "", "keine Mailadresse"},
    {"at spelled out", "hans.meier(at)example.org", "hans.meier(at)example.org", kNoAt},
    {"umlaut before the at", "jürgen@x.de", "jürgen@x.de", kForbidden},
    {"NUL inside", QString::fromUtf8("a@b\0evil@x.de", 13), QString::fromUtf8("a@b\0evil@x.de", 13),
     kForbidden},
    {"angle bracket", "a@b.de>", "a@b.de>", kForbidden},
    {"mailbox with parameters", "x <a@b.de> NOTIFY=SUCCESS", "x <a@b.de> NOTIFY=SUCCESS",
     kForbidden},
    {"two addresses", "a@b.de,c@d.de", "a@b.de,c@d.de", kForbidden},
    {"two addresses with semicolon", "a@b.de;c@d.de", "a@b.de;c@d.de", kForbidden},
    {"local part of 65", QString(65, u'a') + "@x.de", QString(65, u'a') + "@x.de",
     "keine gültige Mailadresse: Teil vor dem @ länger als 64 Zeichen"},
    {"local part of 64", QString(64, u'a') + "@x.de", QString(64, u'a') + "@x.de", ""},
    {"megabytes in a cell", QString(1 << 20, u'a') + "@x.de", QString(1 << 20, u'a') + "@x.de",
     "keine gültige Mailadresse: Adresse länger als 254 Zeichen"},
};

// Lets gtest name a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class RecipientAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(RecipientAddressTest, JudgesTheCell) {
    const AddressCase& c = GetParam();
    const AddressVerdict verdict = checkRecipientAddress(c.cell);
    EXPECT_EQ(verdict.address, c.address) << c.name;
    EXPECT_EQ(verdict.problem, c.problem) << c.name;
    // isValid must agree with an empty problem text.
    EXPECT_EQ(verdict.isValid(), c.problem.isEmpty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cells, RecipientAddressTest, ::testing::ValuesIn(kAddressCases));

// Edits of the list count: the reason is judged from the row as it stands.
TEST(RecipientListProblems, FollowEditsOfTheAddress) {
    // Row 0 lacks an @, and row 1 is empty in every field.
    RecipientList list({{"Meier", "Otto", "otto(at)x.de", "h"}, {"", "", "", ""}});
    EXPECT_EQ(list.problemAt(0), kNoAt);
    // The address is stored with blanks around it, yet the problem goes away, since the check
    // trims the cell.
    list.setField(0, RecipientField::Address, " otto@x.de ");
    EXPECT_EQ(list.problemAt(0), "");
    EXPECT_FALSE(list.isBlankRow(0));

    EXPECT_TRUE(list.isBlankRow(1));
    EXPECT_EQ(list.problemAt(1), "keine Mailadresse");
    list.setField(1, RecipientField::Gender, "w");
    EXPECT_FALSE(list.isBlankRow(1));
    // A Gender of blanks and a tab counts as blank again.
    list.setField(1, RecipientField::Gender, " \t");
    EXPECT_TRUE(list.isBlankRow(1));

    // Row 2 and row -1 lie outside the two rows; they read as blank rows without an address.
    EXPECT_TRUE(list.isBlankRow(2));
    EXPECT_TRUE(list.isBlankRow(-1));
    EXPECT_EQ(list.problemAt(2), "keine Mailadresse");
}

} // namespace
} // namespace serienmail::merge
