/*
 * Tests of the encryption choice in the setup dialog. They cover the cboSecurity drop-down and its
 * three entries, its labelled row in the form, the Security and CAFile keys that the window reads
 * at start and OK writes, and the port text that follows a pick. The helpers look at the dialog's
 * widgets from inside a scripted modal answer, which runs while the dialog opened by
 * Optionen1Click is shown.
 */
#include "WindowFixture.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Collects the item texts in index order, so the whole list compares in one expectation.
QStringList itemsOf(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// The label text of the form row that holds field.
QString labelOf(QWidget* field) {
    // Takes the first QFormLayout found below the field's parent; a missing form, or a label that
    // is no QLabel, yields an empty string.
    auto* form = field->parentWidget()->findChild<QFormLayout*>();
    auto* label = form ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
    return label ? label->text() : QString();
}

// Unlike labelOf, this does not check for a missing form; row stays -1 when the field is not in
// it.
int formRowOf(QWidget* field) {
    int row = -1;
    QFormLayout::ItemRole role;
    field->parentWidget()->findChild<QFormLayout*>()->getWidgetPosition(field, &row, &role);
    return row;
}

} // namespace

using SetupSecurityTest = WindowTest;

TEST_F(SetupSecurityTest, DropDownUnderTheTypeShowsTheSettingInUse) {
    // Security=1 is index 1 of the drop-down, "STARTTLS"; the CA file path is read as written.
    write("Mail.ini", "[Smtp]\r\nSecurity=1\r\nCAFile=/etc/firma/ca.pem\r\n");
    start();
    EXPECT_EQ(window->smtpSecurity, 1);
    EXPECT_EQ(window->smtpCAFile, "/etc/firma/ca.pem");
    prompter.answerModal([](QDialog& dialog) {
        SetupDialogUi& setup = setupOf(dialog);
        EXPECT_EQ(itemsOf(*setup.cboSecurity),
                  (QStringList{QStringLiteral("Keine"), QStringLiteral("STARTTLS"),
                               QStringLiteral("SSL/TLS")}));
        EXPECT_EQ(setup.cboSecurity->currentText(), QStringLiteral("STARTTLS"));
        EXPECT_EQ(labelOf(setup.cboSecurity), QStringLiteral("&Verschlüsselung"));
        // The encryption row sits directly under the authentication type row.
        EXPECT_EQ(formRowOf(setup.cboSecurity), formRowOf(setup.cboAuthType) + 1);
        dialog.reject();
    });
    window->Optionen1Click();
}

// Without Mail.ini: no encryption, and an empty CA file, which this test's name calls the system
// store.
TEST_F(SetupSecurityTest, MissingKeysMeanNoEncryptionAndTheSystemStore) {
    start();
    EXPECT_EQ(window->smtpSecurity, 0);
    EXPECT_EQ(window->smtpCAFile, "");
}

TEST_F(SetupSecurityTest, OkWritesSecurityAndCAFileAndTheNextStartReadsThem) {
    // Only CAFile is preset; OK must write it back unchanged along with the new Security.
    write("Mail.ini", "[Smtp]\r\nCAFile=/etc/firma/ca.pem\r\n");
    start();
    prompter.answerModal([](QDialog& dialog) {
        SetupDialogUi& setup = setupOf(dialog);
        // Index 2 is SSL/TLS. The pick from "Keine" also puts 465 into the port field, so the
        // restart below reads port 465.
        setup.cboSecurity->setCurrentIndex(2);
        setup.BitBtn1->click();
    });
    window->Optionen1Click();
    EXPECT_EQ(window->smtpSecurity, 2);
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "Security"), "2");
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "CAFile"), "/etc/firma/ca.pem");

    restart();
    EXPECT_EQ(window->smtpSecurity, 2);
    EXPECT_EQ(window->smtpCAFile, "/etc/firma/ca.pem");
    EXPECT_EQ(window->smtpPort, 465);
}

// shown is the Security value in Mail.ini when the dialog opens, port the text typed, picked the
// index chosen, and expected the port text after the pick.
struct PortCase {
    int shown;
    const char* port;
    int picked;
    const char* expected;
};

class SecurityPortTest : public WindowTest, public ::testing::WithParamInterface<PortCase> {};

// Only the usual port of the previous choice follows a pick of STARTTLS or SSL/TLS; a port
// the user chose stays, and picking "Keine" changes no port.
TEST_P(SecurityPortTest, UsualPortFollowsThePick) {
    const PortCase c = GetParam();
    write("Mail.ini", "[Smtp]\r\nSecurity=" + std::to_string(c.shown) + "\r\n");
    start();
    prompter.answerModal([c](QDialog& dialog) {
        SetupDialogUi& setup = setupOf(dialog);
        // The port is typed before the pick, because the pick looks at the port text to decide
        // whether to replace it.
        setup.SMTPPort->setText(QString::fromUtf8(c.port));
        setup.cboSecurity->setCurrentIndex(c.picked);
        EXPECT_EQ(setup.SMTPPort->text(), QString::fromUtf8(c.expected));
        dialog.reject();
    });
    window->Optionen1Click();
}

// For example, {0,"25",1,"587"}: 25 is the usual port of "Keine", so STARTTLS brings 587.
// {1,"25",2,"25"}: 25 is not the usual port of STARTTLS, so it stays.
INSTANTIATE_TEST_SUITE_P(
    Picks, SecurityPortTest,
    ::testing::Values(PortCase{0, "25", 1, "587"}, PortCase{0, "25", 2, "465"},
                      PortCase{1, "587", 2, "465"}, PortCase{2, "465", 1, "587"},
                      PortCase{0, "2525", 1, "2525"}, PortCase{0, "587", 2, "587"},
                      PortCase{1, "587", 0, "587"}, PortCase{2, "465", 0, "465"},
                      PortCase{1, "25", 2, "25"}));
