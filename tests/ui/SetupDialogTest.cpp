/*
 * Drives the SMTP setup dialog through the main window and checks what it shows, what OK, Cancel,
 * Escape and the close box write to Mail.ini and take into use, and what a restart reads back.
 * Each fixture test writes Mail.ini if needed, starts the window, registers an answer for the
 * modal dialog and only then opens the dialog, so the answer sees the open dialog. Helpers in the
 * anonymous namespace fill fields by object name, read form labels and rows, and find Alt
 * mnemonics. Parameterized suites cover passwords that must survive a restart and the port that
 * follows an encryption pick. One test builds the dialog alone and reads entered() directly.
 */
#include "WindowFixture.h"

#include "merge/Password.h"
#include "ui/SmtpSettingsDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <functional>
#include <map>
#include <optional>

using serienmail::merge::scramblePassword;

namespace {

// Field texts for typeAndConfirm; authType goes to setCurrentIndex of authCombo, so it is a
// position in that list, not a text.
struct SetupValues {
    QString host, port, user, password, sentObjects;
    int authType;
};

// Types the values into the dialog and presses OK.
std::function<void(QDialog&)> typeAndConfirm(const SetupValues& v) {
    // The values are captured by copy, so the returned lambda stays valid after the SetupValues
    // temporary at the call site is gone.
    return [v](QDialog& dialog) {
        childOf<QLineEdit>(dialog, "hostEdit").setText(v.host);
        childOf<QLineEdit>(dialog, "portEdit").setText(v.port);
        childOf<QComboBox>(dialog, "authCombo").setCurrentIndex(v.authType);
        childOf<QLineEdit>(dialog, "userEdit").setText(v.user);
        childOf<QLineEdit>(dialog, "passwordEdit").setText(v.password);
        childOf<QLineEdit>(dialog, "sentObjectsEdit").setText(v.sentObjects);
        // OK is clicked last, so every field is filled before the dialog reads them.
        childOf<QPushButton>(dialog, "okButton").click();
    };
}

// Collects every entry text of box in index order, so a whole list can be compared at once.
QStringList itemsOf(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// The label text and the row of the form row that holds field.
QString labelOf(QWidget& field) {
    // Takes the first QFormLayout under the field's parent; a field outside any form, or a label
    // slot that holds no QLabel, gives an empty string.
    auto* form = field.parentWidget()->findChild<QFormLayout*>();
    auto* label = form ? qobject_cast<QLabel*>(form->labelForField(&field)) : nullptr;
    return label ? label->text() : QString();
}

// The letter after a single "&" in text, upper case; none for a text without one.
std::optional<QChar> mnemonicOf(const QString& text) {
    // A "&&" pair is a literal ampersand: ++i skips its second character so it is never taken as a
    // marker. Example: "A&&B &Cd" passes the pair at 1 and 2, then returns 'C' from the "&" at 5.
    // A trailing "&" is never examined, since i + 1 must be in range.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) != u'&')
            return text.at(i + 1).toUpper();
        ++i;
    }
    return std::nullopt;
}

// The field's parent must hold a QFormLayout; row stays -1 if the layout does not contain the
// field.
int formRowOf(QWidget& field) {
    int row = -1;
    QFormLayout::ItemRole role;
    field.parentWidget()->findChild<QFormLayout*>()->getWidgetPosition(&field, &row, &role);
    return row;
}

} // namespace

// openSetup reaches the dialog through the settings action, while the first test uses the settings
// button, so both ways of opening it are exercised.
class SetupDialogTest : public WindowTest {
protected:
    void openSetup() { the<QAction>("settingsAction").trigger(); }
};

// Every field mirrors a prepared Mail.ini, the password is shown unscrambled but masked, and OK is
// the default button.
TEST_F(SetupDialogTest, FieldsShowTheSettingsInUse) {
    // The password is stored scrambled, as the window reads it, so the field must show the plain
    // text "geheim".
    write("Mail.ini", "[Smtp]\r\nServerName=smtp.firma.de\r\nServerPort=587\r\nServerUser=max\r\n"
                      "ServerPassword=" +
                          scramblePassword("geheim") +
                          "\r\nSMTPAuthenticationType=1\r\nMaxProMinute=30\r\n"
                          "[Optionen]\r\nSentObjects=.\\Gesendet\r\n");
    start();
    prompter.answerModal([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Setup"));
        EXPECT_EQ(childOf<QLineEdit>(dialog, "hostEdit").text(), QStringLiteral("smtp.firma.de"));
        EXPECT_EQ(childOf<QLineEdit>(dialog, "portEdit").text(), QStringLiteral("587"));
        EXPECT_EQ(childOf<QComboBox>(dialog, "authCombo").currentText(),
                  QStringLiteral("Simple Login"));
        EXPECT_EQ(childOf<QLineEdit>(dialog, "userEdit").text(), QStringLiteral("max"));
        QLineEdit& password = childOf<QLineEdit>(dialog, "passwordEdit");
        EXPECT_EQ(password.text(), QStringLiteral("geheim"));
        EXPECT_EQ(password.echoMode(), QLineEdit::Password);
        EXPECT_EQ(childOf<QSpinBox>(dialog, "maxPerMinuteSpin").value(), 30);
        EXPECT_EQ(childOf<QLineEdit>(dialog, "sentObjectsEdit").text(),
                  QStringLiteral(".\\Gesendet"));
        EXPECT_TRUE(childOf<QPushButton>(dialog, "okButton").isDefault());
        // Rejecting takes nothing over; the error list must stay empty afterwards.
        dialog.reject();
    });
    the<QToolButton>("settingsButton").click();
    EXPECT_TRUE(prompter.errors.isEmpty());
}

// Without a Mail.ini at start, OK creates one with the keys in a fixed order; keys with no typed
// field get the values shown, here Security=0, an empty CAFile, MaxProMinute=0 and
// MailsProVerbindung=1.
TEST_F(SetupDialogTest, OkWritesTheSmtpKeysInOrderAndTakesThemOver) {
    start();
    prompter.answerModal(typeAndConfirm({"smtp.neu.de", "2525", "moritz", "pw", ".\\Gesendet", 1}));
    openSetup();

    // The whole file is compared, so key order and the CR LF line ends count too; the typed sent
    // folder does not appear in this file, yet it is taken into use below.
    EXPECT_EQ(read("Mail.ini"), "[Smtp]\r\nServerName=smtp.neu.de\r\nServerPort=2525\r\n"
                                "ServerUser=moritz\r\nServerPassword=" +
                                    scramblePassword("pw") +
                                    "\r\nSMTPAuthenticationType=1\r\nSecurity=0\r\nCAFile=\r\n"
                                    "MaxProMinute=0\r\nMailsProVerbindung=1\r\n");
    // The window takes the values over at once, without a restart; auth index 1 becomes
    // AuthMethod::Login.
    const auto& server = window->smtpConfig().server;
    EXPECT_EQ(server.host, "smtp.neu.de");
    EXPECT_EQ(server.port, 2525);
    EXPECT_EQ(server.user, "moritz");
    EXPECT_EQ(server.password, "pw");
    EXPECT_EQ(server.auth, serienmail::smtp::AuthMethod::Login);
    EXPECT_EQ(window->sentObjectsDir(), QStringLiteral(".\\Gesendet"));
}

// Closing through the close box keeps host and sent folder at their start-up values and creates no
// Mail.ini.
TEST_F(SetupDialogTest, CloseBoxTakesOverNothing) {
    start();
    prompter.answerModal([](QDialog& dialog) {
        childOf<QLineEdit>(dialog, "hostEdit").setText(QStringLiteral("anders.de"));
        childOf<QLineEdit>(dialog, "sentObjectsEdit").setText(QStringLiteral("x"));
        dialog.close();
    });
    openSetup();
    EXPECT_EQ(window->smtpConfig().server.host, "mail.example.com");
    EXPECT_EQ(window->sentObjectsDir(), QString());
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini")));
}

// "Abbrechen" and Escape leave the dialog as the close box does: nothing typed is taken over.
TEST_F(SetupDialogTest, CancelAndEscapeTakeOverNothing) {
    // Each way pairs a trace name with a callback that leaves the open dialog.
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> ways = {
        {"Abbrechen",
         [](QDialog& dialog) { childOf<QPushButton>(dialog, "cancelButton").click(); }},
        {"Escape", [](QDialog& dialog) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&dialog, &escape);
         }}};
    // start runs once per pass, before that pass registers its answer.
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        start();
        bool rejected = false;
        // Before C++20 a structured binding cannot be captured by name, so leave is copied in
        // through an init-capture.
        prompter.answerModal([&rejected, leave = leave](QDialog& dialog) {
            childOf<QLineEdit>(dialog, "hostEdit").setText(QStringLiteral("anders.de"));
            childOf<QSpinBox>(dialog, "mailsPerConnectionSpin").setValue(50);
            childOf<QLineEdit>(dialog, "sentObjectsEdit").setText(QStringLiteral("x"));
            leave(dialog);
            // result() is read inside the callback, while the dialog still exists; rejected
            // carries it out.
            rejected = dialog.result() == QDialog::Rejected;
        });
        openSetup();
        EXPECT_TRUE(rejected);
        EXPECT_EQ(window->smtpConfig().server.host, "mail.example.com");
        // mailsPerConnection stays 1, the value in use without a Mail.ini, though the field was
        // set to 50.
        EXPECT_EQ(window->smtpConfig().mailsPerConnection, 1);
        EXPECT_EQ(window->sentObjectsDir(), QString());
        EXPECT_FALSE(QFileInfo::exists(path("Mail.ini")));
    }
}

// Cancel reads "Abbrechen", is neither default nor auto-default, so Enter still means OK, and sits
// on OK's line to its right.
TEST_F(SetupDialogTest, CancelSitsBesideOkAndIsNotTheDefault) {
    start();
    prompter.answerModal([](QDialog& dialog) {
        QPushButton& ok = childOf<QPushButton>(dialog, "okButton");
        QPushButton& cancel = childOf<QPushButton>(dialog, "cancelButton");
        EXPECT_EQ(cancel.text(), QStringLiteral("Abbrechen"));
        EXPECT_FALSE(cancel.isDefault());
        EXPECT_FALSE(cancel.autoDefault());
        // Positions only reflect the layout once the dialog is shown and pending events are
        // processed.
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_GT(cancel.x(), ok.x());
        EXPECT_EQ(cancel.y(), ok.y());
        dialog.reject();
    });
    openSetup();
}

// The number comes from Mail.ini at start-up, is shown in its own field under the limit per
// minute, and OK stores it and puts it in use.
TEST_F(SetupDialogTest, MailsPerConnectionAreShownAndStoredByOk) {
    // MaxProMinute is written too, so the dialog has a filled limit row to compare the new row
    // against.
    write("Mail.ini", "[Smtp]\r\nMaxProMinute=30\r\nMailsProVerbindung=20\r\n");
    start();
    EXPECT_EQ(window->smtpConfig().mailsPerConnection, 20);
    prompter.answerModal([](QDialog& dialog) {
        QSpinBox& field = childOf<QSpinBox>(dialog, "mailsPerConnectionSpin");
        EXPECT_EQ(field.value(), 20);
        EXPECT_EQ(field.minimum(), 1);
        EXPECT_EQ(field.maximum(), 1000);
        EXPECT_EQ(labelOf(field), QStringLiteral("&Mails pro Verbindung"));
        // The field must sit in the row right after the per-minute limit.
        EXPECT_EQ(formRowOf(field), formRowOf(childOf<QSpinBox>(dialog, "maxPerMinuteSpin")) + 1);
        field.setValue(100);
        childOf<QPushButton>(dialog, "okButton").click();
    });
    openSetup();
    EXPECT_EQ(window->smtpConfig().mailsPerConnection, 100);
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "MailsProVerbindung"), "100");
    // restart reads Mail.ini again, showing the value was stored and not only held by the window.
    restart();
    EXPECT_EQ(window->smtpConfig().mailsPerConnection, 100);
}

// Alt plus a letter must reach one field or button only.
TEST_F(SetupDialogTest, EveryMnemonicOfTheDialogIsItsOwn) {
    start();
    prompter.answerModal([](QDialog& dialog) {
        // Maps each upper-case mnemonic letter to every label or button text that uses it.
        std::map<QChar, QStringList> users;
        QStringList texts;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            texts << button->text();
        for (const QString& text : texts) {
            if (const auto letter = mnemonicOf(text))
                users[*letter] << text;
        }
        // At least six mnemonics must exist, so a dialog with none cannot pass the uniqueness
        // check by default.
        EXPECT_GE(users.size(), 6u);
        for (const auto& [letter, shared] : users)
            EXPECT_EQ(shared.size(), 1) << shared.join(QStringLiteral(", ")).toStdString();
        dialog.reject();
    });
    openSetup();
}

// The dialog alone: what it gives back is what it was shown, until the user changes a field.
TEST(SetupDialogAlone, GivesBackTheSettingsItShows) {
    serienmail::merge::SmtpConfig inUse;
    inUse.server.host = "smtp.firma.de";
    inUse.server.port = 465;
    inUse.server.user = "max";
    inUse.server.password = "geheim";
    inUse.server.auth = serienmail::smtp::AuthMethod::Login;
    inUse.server.tls = serienmail::smtp::TlsMode::Implicit;
    inUse.maxPerMinute = 30;
    inUse.mailsPerConnection = 250;
    serienmail::ui::SmtpSettingsDialog dialog(inUse, QStringLiteral("Gesendet"));
    // entered() reads the fields back: the port as text, auth and security as combo indexes, where
    // Login is 1 and Implicit is 2.
    const serienmail::merge::SmtpSetup shown = dialog.entered();
    EXPECT_EQ(shown.host, QStringLiteral("smtp.firma.de"));
    EXPECT_EQ(shown.port, QStringLiteral("465"));
    EXPECT_EQ(shown.user, QStringLiteral("max"));
    EXPECT_EQ(shown.password, QStringLiteral("geheim"));
    EXPECT_EQ(shown.authIndex, 1);
    EXPECT_EQ(shown.securityIndex, 2);
    EXPECT_EQ(shown.maxPerMinute, 30);
    EXPECT_EQ(shown.mailsPerConnection, 250);
    EXPECT_EQ(shown.sentObjectsDir, QStringLiteral("Gesendet"));

    // The spin box clamps 0 to its minimum of 1, so entered() gives 1.
    childOf<QSpinBox>(dialog, "mailsPerConnectionSpin").setValue(0);
    EXPECT_EQ(dialog.entered().mailsPerConnection, 1);
}

// The port is written as typed; the port in use stays, and the next start reports the text.
TEST_F(SetupDialogTest, PortThatIsNoNumberIsWrittenAsTyped) {
    // OK writes the port text as typed; the port in use stays 25, the start-up value, with no
    // error now, and only the next start reports the text as no valid integer.
    start();
    prompter.answerModal(typeAndConfirm({"h", "fünfundzwanzig", "u", "p", "", 0}));
    openSetup();
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "ServerPort"), "fünfundzwanzig");
    EXPECT_EQ(window->smtpConfig().server.port, 25);
    EXPECT_EQ(window->smtpConfig().server.user, "u");
    EXPECT_TRUE(prompter.errors.isEmpty());

    restart();
    EXPECT_EQ(prompter.errors,
              QStringList{QStringLiteral("'fünfundzwanzig' ist kein gültiger Integerwert.")});
}

TEST_F(SetupDialogTest, FailedOkIsReportedAndTheDialogStillCloses) {
    startIn(unwritableDir());
    // Errors from starting in that directory are cleared, so the count below holds only what OK
    // raised.
    prompter.errors.clear();
    bool closed = false;
    prompter.answerModal([&closed](QDialog& dialog) {
        typeAndConfirm({"smtp.neu.de", "26", "u", "p", "Gesendet", 1})(dialog);
        // closed needs both a hidden dialog and an accepted result; a rejected close does not
        // count.
        closed = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
    });
    openSetup();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("In ")));
    EXPECT_TRUE(prompter.errors[0].endsWith(QStringLiteral("kann nicht geschrieben werden.")));
    EXPECT_TRUE(closed);
    EXPECT_EQ(window->smtpConfig().server.host, "mail.example.com");
    EXPECT_EQ(window->sentObjectsDir(), QString());
}

// The limit comes from Mail.ini at start-up and is stored by OK.
TEST_F(SetupDialogTest, TheLimitPerMinuteIsStoredByOk) {
    write("Mail.ini", "[Smtp]\r\nMaxProMinute=30\r\n");
    start();
    EXPECT_EQ(window->smtpConfig().maxPerMinute, 30);
    prompter.answerModal([](QDialog& dialog) {
        QSpinBox& limit = childOf<QSpinBox>(dialog, "maxPerMinuteSpin");
        // A spin box shows its special value text at its minimum, so the lowest limit reads
        // "unbegrenzt".
        EXPECT_EQ(limit.specialValueText(), QStringLiteral("unbegrenzt"));
        limit.setValue(6);
        childOf<QPushButton>(dialog, "okButton").click();
    });
    openSetup();
    EXPECT_EQ(window->smtpConfig().maxPerMinute, 6);
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "MaxProMinute"), "6");
}

// name becomes the test name suffix through the lambda in INSTANTIATE_TEST_SUITE_P; password is
// UTF-8 text.
struct PasswordCase {
    const char* name;
    const char* password;
};

class PasswordRoundTripTest : public SetupDialogTest,
                              public ::testing::WithParamInterface<PasswordCase> {};

// Every password typed in the dialog is the password after a restart, also those whose
// scrambled bytes a plain settings line cannot carry.
TEST_P(PasswordRoundTripTest, SurvivesARestart) {
    // fromUtf8 keeps umlauts such as those in "Grüße" intact.
    const QString password = QString::fromUtf8(GetParam().password);
    start();
    prompter.answerModal(typeAndConfirm({"h", "25", "u", password, "", 1}));
    openSetup();
    // restart re-reads the stored scrambled password, so a value lost in writing or reading shows
    // as an error or a different password.
    restart();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    EXPECT_EQ(QString::fromStdString(window->smtpConfig().server.password), password);
    EXPECT_EQ(window->smtpConfig().server.user, "u");
}

// Single letters, blanks at either end, quotes and umlauts each get their own case, labelled by
// name in test output.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordRoundTripTest,
    ::testing::Values(PasswordCase{"W_isCR", "W"}, PasswordCase{"P_isLF", "P"},
                      PasswordCase{"Z_isNUL", "Z"}, PasswordCase{"z_isBlank", "z"},
                      PasswordCase{"x_isQuote", "x"}, PasswordCase{"leadingBlank", " leer"},
                      PasswordCase{"trailingBlank", "hinten "}, PasswordCase{"allFive", "WPZzx"},
                      PasswordCase{"quoted", "\"zitiert\""}, PasswordCase{"singleQuoted", "'a'"},
                      PasswordCase{"umlauts", "Grüße"}, PasswordCase{"plain", "geheim"}),
    [](const auto& info) { return std::string(info.param.name); });

// Passwords whose scrambled form a plain line carries are stored exactly so, as older files have
// them, and the stored text differs from the password in every character.
TEST_F(SetupDialogTest, PlainPasswordIsStoredScrambled) {
    start();
    prompter.answerModal(typeAndConfirm({"h", "25", "u", "geheim", "", 0}));
    openSetup();
    const std::string stored = iniValue(path("Mail.ini"), "Smtp", "ServerPassword");
    EXPECT_EQ(stored, scramblePassword("geheim"));
    // The stored text has the plain text's length, so the comparison below runs character by
    // character.
    ASSERT_EQ(stored.size(), 6u);
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_NE(stored[i], std::string("geheim")[i]);
}

TEST_F(SetupDialogTest, EncryptionDropDownUnderTheTypeShowsTheSettingInUse) {
    write("Mail.ini", "[Smtp]\r\nSecurity=1\r\nCAFile=/etc/firma/ca.pem\r\n");
    start();
    EXPECT_EQ(window->smtpConfig().server.tls, serienmail::smtp::TlsMode::StartTls);
    EXPECT_EQ(window->smtpConfig().server.caFile, "/etc/firma/ca.pem");
    prompter.answerModal([](QDialog& dialog) {
        QComboBox& security = childOf<QComboBox>(dialog, "securityCombo");
        EXPECT_EQ(itemsOf(security),
                  (QStringList{QStringLiteral("Keine"), QStringLiteral("STARTTLS"),
                               QStringLiteral("SSL/TLS")}));
        EXPECT_EQ(security.currentText(), QStringLiteral("STARTTLS"));
        EXPECT_EQ(labelOf(security), QStringLiteral("&Verschlüsselung"));
        // The security row must follow the authentication type row directly.
        EXPECT_EQ(formRowOf(security), formRowOf(childOf<QComboBox>(dialog, "authCombo")) + 1);
        dialog.reject();
    });
    openSetup();
}

// Only the security pick changes; CAFile is not touched in the dialog, yet OK must write back the
// value read at start.
TEST_F(SetupDialogTest, OkWritesSecurityAndCAFileAndTheNextStartReadsThem) {
    write("Mail.ini", "[Smtp]\r\nCAFile=/etc/firma/ca.pem\r\n");
    start();
    prompter.answerModal([](QDialog& dialog) {
        childOf<QComboBox>(dialog, "securityCombo").setCurrentIndex(2);
        childOf<QPushButton>(dialog, "okButton").click();
    });
    openSetup();
    EXPECT_EQ(window->smtpConfig().server.tls, serienmail::smtp::TlsMode::Implicit);
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "Security"), "2");
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "CAFile"), "/etc/firma/ca.pem");

    restart();
    EXPECT_EQ(window->smtpConfig().server.tls, serienmail::smtp::TlsMode::Implicit);
    EXPECT_EQ(window->smtpConfig().server.caFile, "/etc/firma/ca.pem");
    // Port 465 after the restart: picking SSL/TLS moved the shown port 25 to 465 before OK.
    EXPECT_EQ(window->smtpConfig().server.port, 465);
}

// shown is the Security value in Mail.ini at start, port the typed text, picked the chosen
// security index, expected the port text after the pick.
struct PortCase {
    int shown;
    const char* port;
    int picked;
    const char* expected;
};

class SecurityPortTest : public SetupDialogTest, public ::testing::WithParamInterface<PortCase> {};

// Only the usual port of the previous choice follows a pick of STARTTLS or SSL/TLS; a port the
// user chose stays, and picking "Keine" changes no port.
TEST_P(SecurityPortTest, UsualPortFollowsThePick) {
    const PortCase c = GetParam();
    write("Mail.ini", "[Smtp]\r\nSecurity=" + std::to_string(c.shown) + "\r\n");
    start();
    prompter.answerModal([c](QDialog& dialog) {
        QLineEdit& port = childOf<QLineEdit>(dialog, "portEdit");
        port.setText(QString::fromUtf8(c.port));
        // The pick comes after the typing, so the rule judges the typed text.
        childOf<QComboBox>(dialog, "securityCombo").setCurrentIndex(c.picked);
        EXPECT_EQ(port.text(), QString::fromUtf8(c.expected));
        dialog.reject();
    });
    openSetup();
}

// {0,"25",1,"587"}: 25 is the usual port of "Keine", so STARTTLS moves it to 587.
// {0,"2525",1,"2525"}: 2525 is no usual port and stays. {1,"25",2,"25"}: 25 is not STARTTLS's
// usual port, so SSL/TLS leaves it.
INSTANTIATE_TEST_SUITE_P(
    Picks, SecurityPortTest,
    ::testing::Values(PortCase{0, "25", 1, "587"}, PortCase{0, "25", 2, "465"},
                      PortCase{1, "587", 2, "465"}, PortCase{2, "465", 1, "587"},
                      PortCase{0, "2525", 1, "2525"}, PortCase{0, "587", 2, "587"},
                      PortCase{1, "587", 0, "587"}, PortCase{2, "465", 0, "465"},
                      PortCase{1, "25", 2, "25"}));
