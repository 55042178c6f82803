/*
 * Tests personaliseSalutation, which fills a template from a Recipient's surname, first name and
 * gender. It also tests RecipientList::rowOrEmpty and at, and composeRecipientBody, which puts the
 * salutation and an empty line before the typed text. Per the expected strings, %Vorname and %Name
 * take the names, and %m/w becomes " Frau" for a gender starting with W or F and "r Herr" for M or
 * H. A template containing %m/w with any other gender is replaced by the neutral greeting. Each
 * marker is replaced at its first exact-case occurrence only.
 */
#include "merge/Salutation.h"

#include <gtest/gtest.h>
#include <vector>

namespace serienmail::merge {
namespace {

const QString kTemplate0 = QStringLiteral("Hallo %Vorname,");
const QString kTemplate1 = QStringLiteral("Hallo %Vorname %Name,");
const QString kTemplate2 = QStringLiteral("Sehr geehrte%m/w %Name,");

// The text fields are UTF-8 C strings so the table can hold umlauts; they become QStrings only
// when each Recipient is built.
struct SalutationCase {
    QString tmpl;
    const char* surname;
    const char* firstName;
    const char* gender;
    const char* expected;
};

TEST(Salutation, PersonalisesEachTemplate) {
    // Worked case: "Sehr geehrte%m/w %Name," with gender "Herr" turns %m/w into "r Herr", giving
    // "Sehr geehrter Herr Müller,". The neutral greeting replaces the result only when the
    // template holds %m/w: kTemplate1 with an empty gender still gives "Hallo Anna Schmidt,". An
    // empty first name leaves two blanks in "Hallo  Schmidt,".
    const std::vector<SalutationCase> cases = {
        {kTemplate2, "Müller", "", "w", "Sehr geehrte Frau Müller,"},
        {kTemplate2, "Müller", "", "Herr", "Sehr geehrter Herr Müller,"},
        {kTemplate2, "Müller", "", "x", "Sehr geehrte Damen und Herren,"},
        {kTemplate2, "Müller", "", "", "Sehr geehrte Damen und Herren,"},
        {kTemplate1, "Schmidt", "Anna", "", "Hallo Anna Schmidt,"},
        {kTemplate1, "Schmidt", "", "", "Hallo  Schmidt,"},
        {kTemplate0, "Schmidt", "Anna", "w", "Hallo Anna,"},
        // The marker counts by its first letter, a to z taken as capitals.
        {kTemplate2, "M", "", "Frau", "Sehr geehrte Frau M,"},
        {kTemplate2, "M", "", "f", "Sehr geehrte Frau M,"},
        {kTemplate2, "M", "", "weiblich", "Sehr geehrte Frau M,"},
        {kTemplate2, "M", "", "m", "Sehr geehrter Herr M,"},
        {kTemplate2, "M", "", "Mann", "Sehr geehrter Herr M,"},
        {kTemplate2, "M", "", "h", "Sehr geehrter Herr M,"},
        {kTemplate2, "M", "", "d", "Sehr geehrte Damen und Herren,"},
        {kTemplate2, "M", "", "äh", "Sehr geehrte Damen und Herren,"},
        // The fallback drops everything else the template held.
        {"Liebe%m/w %Name, hallo %Vorname", "M", "Anna", "?", "Sehr geehrte Damen und Herren,"},
        // Only the first occurrence, and only in the exact letter case.
        {"%Vorname und %Vorname", "M", "Anna", "", "Anna und %Vorname"},
        {"Hallo %vorname %NAME,", "M", "Anna", "", "Hallo %vorname %NAME,"},
        {"Guten Tag,", "M", "Anna", "", "Guten Tag,"},
        {"", "M", "Anna", "w", ""},
        {"%m/w%m/w", "M", "", "w", " Frau%m/w"},
    };
    for (const SalutationCase& c : cases) {
        // The fields go in the order surname, first name, address, gender. The address is the same
        // for every case because none of these templates use it.
        const Recipient r{QString::fromUtf8(c.surname), QString::fromUtf8(c.firstName), "a@x.de",
                          QString::fromUtf8(c.gender)};
        // The template and the gender are printed with a failure to show which table row broke.
        EXPECT_EQ(personaliseSalutation(c.tmpl, r), QString::fromUtf8(c.expected))
            << c.tmpl.toStdString() << " / " << c.gender;
    }
}

TEST(Salutation, RowsTheListDoesNotHoldReadAsEmpty) {
    const RecipientList list;
    // rowOrEmpty(0) on an empty list yields a recipient whose fields are all empty. %Vorname
    // therefore vanishes, and the empty gender picks the neutral greeting for kTemplate2.
    EXPECT_EQ(personaliseSalutation(kTemplate0, list.rowOrEmpty(0)), "Hallo ,");
    EXPECT_EQ(personaliseSalutation(kTemplate2, list.rowOrEmpty(0)),
              "Sehr geehrte Damen und Herren,");
}

TEST(Salutation, ReadsTheGivenRow) {
    const RecipientList list(
        {{"Schmidt", "Anna", "a@x.de", "w"}, {"Meier", "Otto", "o@x.de", "m"}});
    // Rows are counted from zero, so at(1) is the second recipient.
    EXPECT_EQ(personaliseSalutation(kTemplate2, list.at(1)), "Sehr geehrter Herr Meier,");
    EXPECT_EQ(personaliseSalutation(kTemplate1, list.at(0)), "Hallo Anna Schmidt,");
}

TEST(Salutation, ComposedBodyIsSalutationEmptyLineAndUnchangedText) {
    const Recipient anna{"Schmidt", "Anna", "a@x.de", "w"};
    const QString typed = QStringLiteral("Text mit %Vorname\nzweite Zeile\n");
    // Only the salutation is personalised: the %Vorname in the typed text stays as written. With
    // salutations switched off, the typed text comes back unchanged.
    EXPECT_EQ(composeRecipientBody(true, kTemplate0, anna, typed),
              "Hallo Anna,\n\nText mit %Vorname\nzweite Zeile\n");
    EXPECT_EQ(composeRecipientBody(false, kTemplate0, anna, typed), typed);
    // An empty template still adds the two line feeds before the text.
    EXPECT_EQ(composeRecipientBody(true, "", anna, "Text"), "\n\nText");
}

} // namespace
} // namespace serienmail::merge
