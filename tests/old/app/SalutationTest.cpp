/*
 * These tests cover how a greeting template is filled from one recipient, or from a 1-based row of
 * a RecipientListModel, and how composeRecipientBody puts that greeting in front of the text. In
 * the template, %Vorname and %Name are replaced, and %m/w becomes " Frau" or "r Herr" depending on
 * the recipient's type. A type that fits neither turns the whole result into "Sehr geehrte Damen
 * und Herren,".
 */
#include "Salutation.h"
#include "RecipientListModel.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

const QString Template0 = QStringLiteral("Hallo %Vorname,");
const QString Template1 = QStringLiteral("Hallo %Vorname %Name,");
const QString Template2 = QStringLiteral("Sehr geehrte%m/w %Name,");

// The name, vorname, typ and expected strings are UTF-8 literals and are converted with
// QString::fromUtf8, so umlauts survive.
struct SalutationCase {
    QString tmpl;
    const char* name;
    const char* vorname;
    const char* typ;
    const char* expected;
};

TEST(Salutation, PersonalisesEachTemplate) {
    const std::vector<SalutationCase> cases = {
        {Template2, "Müller", "", "w", "Sehr geehrte Frau Müller,"},
        {Template2, "Müller", "", "Herr", "Sehr geehrter Herr Müller,"},
        {Template2, "Müller", "", "x", "Sehr geehrte Damen und Herren,"},
        {Template2, "Müller", "", "", "Sehr geehrte Damen und Herren,"},
        {Template1, "Schmidt", "Anna", "", "Hallo Anna Schmidt,"},
        {Template1, "Schmidt", "", "", "Hallo  Schmidt,"},
        {Template0, "Schmidt", "Anna", "w", "Hallo Anna,"},
        // The marker counts by its first letter, a to z taken as capitals.
        {Template2, "M", "", "Frau", "Sehr geehrte Frau M,"},
        {Template2, "M", "", "f", "Sehr geehrte Frau M,"},
        {Template2, "M", "", "weiblich", "Sehr geehrte Frau M,"},
        {Template2, "M", "", "m", "Sehr geehrter Herr M,"},
        {Template2, "M", "", "Mann", "Sehr geehrter Herr M,"},
        {Template2, "M", "", "h", "Sehr geehrter Herr M,"},
        {Template2, "M", "", "d", "Sehr geehrte Damen und Herren,"},
        {Template2, "M", "", "äh", "Sehr geehrte Damen und Herren,"},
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
        // Every case uses the same address because no salutation case depends on it.
        const Recipient r{QString::fromUtf8(c.name), QString::fromUtf8(c.vorname), "a@x.de",
                          QString::fromUtf8(c.typ)};
        // All the cases share one TEST, so the template and the type are printed to show which row
        // failed.
        EXPECT_EQ(personaliseSalutation(c.tmpl, r), QString::fromUtf8(c.expected))
            << c.tmpl.toStdString() << " / " << c.typ;
    }
}

// An empty grid has no row 1, so every field reads as empty. Template0 then gives "Hallo ,", and
// the empty type in Template2 falls back to the general greeting.
TEST(Salutation, RowsTheGridDoesNotHoldReadAsEmpty) {
    RecipientListModel grid;
    EXPECT_EQ(personaliseSalutation(Template0, grid, 1), "Hallo ,");
    EXPECT_EQ(personaliseSalutation(Template2, grid, 1), "Sehr geehrte Damen und Herren,");
}

TEST(Salutation, ReadsTheGivenGridRow) {
    RecipientListModel grid;
    grid.replaceRecipients({{"Schmidt", "Anna", "a@x.de", "w"}, {"Meier", "Otto", "o@x.de", "m"}});
    // Rows count from 1: row 2 is Meier with type "m", so %m/w becomes "r Herr".
    EXPECT_EQ(personaliseSalutation(Template2, grid, 2), "Sehr geehrter Herr Meier,");
    EXPECT_EQ(personaliseSalutation(Template1, grid, 1), "Hallo Anna Schmidt,");
}

TEST(Salutation, ComposedBodyIsSalutationEmptyLineAndUnchangedText) {
    RecipientListModel grid;
    grid.replaceRecipients({{"Schmidt", "Anna", "a@x.de", "w"}});
    const QString memo = QStringLiteral("Text mit %Vorname\nzweite Zeile\n");
    // The body is the greeting, then "\n\n", then the text. The %Vorname inside the text is left
    // as it is.
    EXPECT_EQ(composeRecipientBody(true, Template0, grid, 1, memo),
              "Hallo Anna,\n\nText mit %Vorname\nzweite Zeile\n");
    // With the switch off, the text comes back unchanged and no greeting is added.
    EXPECT_EQ(composeRecipientBody(false, Template0, grid, 1, memo), memo);
    // An empty template still adds the two line breaks in front of the text.
    EXPECT_EQ(composeRecipientBody(true, "", grid, 1, "Text"), "\n\nText");
}

} // namespace
