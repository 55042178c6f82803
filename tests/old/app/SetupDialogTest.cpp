/*
 * Tests of the setup dialog opened from the main window. Each test starts a window in its own
 * folder, scripts the modal answer on the prompter, and then opens the dialog through a button, a
 * menu action or Optionen1Click. The scripted callback runs while the dialog is shown: it reads or
 * fills the fields through setupOf and ends the dialog with OK, reject or close. Afterwards the
 * test checks Mail.ini and the window's smtp fields. Some tests restart from the same folder to
 * see what the next run reads back.
 */
#include "WindowFixture.h"

#include "tools.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace {

// The values typeAndConfirm types; authType is a combo box index, not the item text.
struct SetupValues {
    QString host, port, user, password, sentObjects;
    int authType;
};

// Types the values into the dialog and presses OK.
std::function<void(QDialog&)> typeAndConfirm(const SetupValues& v) {
    // v is captured by value, so the returned callback stays valid after the temporary SetupValues
    // built at each call site is gone.
    return [v](QDialog& dialog) {
        SetupDialogUi& setup = setupOf(dialog);
        setup.SMTPServer->setText(v.host);
        setup.SMTPPort->setText(v.port);
        setup.cboAuthType->setCurrentIndex(v.authType);
        setup.edtAccount->setText(v.user);
        setup.edtPassword->setText(v.password);
        setup.sentobjects->setText(v.sentObjects);
        setup.BitBtn1->click();
    };
}

} // namespace

using SetupDialogTest = WindowTest;

TEST_F(SetupDialogTest, FieldsShowTheSettingsInUse) {
    // The password goes in through scramblePassword, the form the program stores, so the dialog
    // must unscramble it to show "geheim".
    write("Mail.ini",
          "[Smtp]\r\nServerName=smtp.firma.de\r\nServerPort=587\r\nServerUser=max\r\n"
          "ServerPassword=" +
              scramblePassword("geheim") +
              "\r\nSMTPAuthenticationType=1\r\n[Optionen]\r\nSentObjects=.\\Gesendet\r\n");
    start();
    // The answer must be scripted before the click below, because the click opens the dialog
    // modally and the callback runs inside it; TearDown's expectAllUsed catches an answer that
    // never ran.
    prompter.answerModal([](QDialog& dialog) {
        SetupDialogUi& setup = setupOf(dialog);
        EXPECT_EQ(setup.windowTitle(), QStringLiteral("Setup"));
        EXPECT_EQ(setup.SMTPServer->text(), QStringLiteral("smtp.firma.de"));
        EXPECT_EQ(setup.SMTPPort->text(), QStringLiteral("587"));
        // SMTPAuthenticationType=1 selects the entry shown as "Simple Login".
        EXPECT_EQ(setup.cboAuthType->currentText(), QStringLiteral("Simple Login"));
        EXPECT_EQ(setup.edtAccount->text(), QStringLiteral("max"));
        EXPECT_EQ(setup.edtPassword->text(), QStringLiteral("geheim"));
        EXPECT_EQ(setup.edtPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(setup.sentobjects->text(), QStringLiteral(".\\Gesendet"));
        EXPECT_TRUE(setup.BitBtn1->isDefault());
        // Rejecting leaves everything unchanged, so this test checks only what is shown and that
        // no error came.
        dialog.reject();
    });
    ui().ToolButton3->click();
    EXPECT_TRUE(prompter.errors.isEmpty());
}

TEST_F(SetupDialogTest, OkWritesTheSmtpKeysInOrderAndTakesThemOver) {
    start();
    prompter.answerModal(typeAndConfirm({"smtp.neu.de", "2525", "moritz", "pw", ".\\Gesendet", 1}));
    window->Optionen1Click();

    // The whole file is compared, so key order counts, as do Security, CAFile and MaxProMinute,
    // which this dialog run never typed. The sent-objects folder is not in the file, yet the
    // window takes it over, as checked below.
    EXPECT_EQ(read("Mail.ini"), "[Smtp]\r\nServerName=smtp.neu.de\r\nServerPort=2525\r\n"
                                "ServerUser=moritz\r\nServerPassword=" +
                                    scramblePassword("pw") +
                                    "\r\nSMTPAuthenticationType=1\r\nSecurity=0\r\nCAFile=\r\n"
                                    "MaxProMinute=0\r\n");
    EXPECT_EQ(window->smtpHost, "smtp.neu.de");
    EXPECT_EQ(window->smtpPort, 2525);
    EXPECT_EQ(window->smtpUser, "moritz");
    // The window keeps the plain password, not the scrambled form that is written.
    EXPECT_EQ(window->smtpPassword, "pw");
    EXPECT_EQ(window->smtpAuthType, 1);
    EXPECT_EQ(window->sentObjectsDir, ".\\Gesendet");
}

TEST_F(SetupDialogTest, CloseBoxTakesOverNothing) {
    start();
    prompter.answerModal([](QDialog& dialog) {
        setupOf(dialog).SMTPServer->setText(QStringLiteral("anders.de"));
        setupOf(dialog).sentobjects->setText(QStringLiteral("x"));
        // Closing by the close box does not accept the dialog: no Mail.ini is created and the
        // window keeps its defaults.
        dialog.close();
    });
    ui().Optionen1->trigger();
    EXPECT_EQ(window->smtpHost, TfrmMessageEditor::DefaultServerName);
    EXPECT_EQ(window->sentObjectsDir, "");
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini")));
}

// The port is written as typed; the port in use stays, and the next start reports the text.
TEST_F(SetupDialogTest, PortThatIsNoNumberIsWrittenAsTyped) {
    start();
    prompter.answerModal(typeAndConfirm({"h", "fünfundzwanzig", "u", "p", "", 0}));
    window->Optionen1Click();
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "ServerPort"), "fünfundzwanzig");
    // The port in use stays at 25 because the text is no number; the user name beside it is still
    // taken over.
    EXPECT_EQ(window->smtpPort, 25);
    EXPECT_EQ(window->smtpUser, "u");
    EXPECT_TRUE(prompter.errors.isEmpty());

    // The next start reads the stored text and reports exactly one conversion error that quotes
    // it.
    restart();
    EXPECT_EQ(prompter.errors,
              QStringList{QStringLiteral("'fünfundzwanzig' ist kein gültiger Integerwert.")});
}

TEST_F(SetupDialogTest, FailedOkIsReportedAndTheDialogStillCloses) {
    // The window's folder lies below a regular file, so Mail.ini cannot be written there; errors
    // raised during construction are cleared so that only the one from OK is counted.
    window = std::make_unique<TfrmMessageEditor>(unwritableDir(), QStringList{}, prompter);
    prompter.errors.clear();
    bool closed = false;
    prompter.answerModal([&closed](QDialog& dialog) {
        typeAndConfirm({"smtp.neu.de", "26", "u", "p", "Gesendet", 1})(dialog);
        // This is checked inside the callback right after the click: the dialog is hidden and
        // accepted even though the write fails.
        closed = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
    });
    window->Optionen1Click();
    ASSERT_EQ(prompter.errors.size(), 1);
    // Only the start and end of the message are checked, because the middle names the path.
    EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("In ")));
    EXPECT_TRUE(prompter.errors[0].endsWith(QStringLiteral("kann nicht geschrieben werden.")));
    EXPECT_TRUE(closed);
    // After the failed write the window keeps its defaults rather than the typed values.
    EXPECT_EQ(window->smtpHost, TfrmMessageEditor::DefaultServerName);
    EXPECT_EQ(window->sentObjectsDir, "");
}

struct PasswordCase {
    const char* name;
    const char* password;
};

class PasswordRoundTripTest : public WindowTest,
                              public ::testing::WithParamInterface<PasswordCase> {};

// Every password typed in the dialog is the password after a restart, also those whose
// scrambled bytes a plain settings line cannot carry.
TEST_P(PasswordRoundTripTest, SurvivesARestart) {
    // fromUtf8 makes the umlauts case arrive in the dialog as real characters.
    const QString password = QString::fromUtf8(GetParam().password);
    start();
    prompter.answerModal(typeAndConfirm({"h", "25", "u", password, "", 1}));
    window->Optionen1Click();
    restart();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    // smtpPassword holds bytes here, so it is converted with the local 8-bit codec before the
    // comparison.
    EXPECT_EQ(QString::fromLocal8Bit(window->smtpPassword), password);
    EXPECT_EQ(window->smtpUser, "u");
}

// The lambda turns each case's name into its test name, so a failure names the password case.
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
    window->Optionen1Click();
    const std::string stored = iniValue(path("Mail.ini"), "Smtp", "ServerPassword");
    EXPECT_EQ(stored, scramblePassword("geheim"));
    // Asserting the length first keeps the loop below from indexing past either string.
    ASSERT_EQ(stored.size(), 6u);
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_NE(stored[i], std::string("geheim")[i]);
}
