/*
 * Drives the main window through its configuration actions and checks what saving, opening and
 * closing do to INI files. The fixture helpers fill the sender fields, script answers to the
 * settings dialog and to the file prompts, then trigger the window's actions. Each answer is
 * queued before the action that asks for it is triggered. Tests compare written files byte for
 * byte or key by key, and restart the window to see what a saved file restores. Parameterised
 * cases open configurations with missing or odd values to check the defaults and how the
 * salutation keys are read.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

class MailConfigTest : public WindowTest {
protected:
    // Looks up a line edit by its object name; every field helper below goes through it.
    QLineEdit& field(const char* role) { return the<QLineEdit>(role); }

    void fillSender() {
        field("senderAddressEdit").setText(QStringLiteral("anna@example.com"));
        field("senderNameEdit").setText(QStringLiteral("Anna Müller"));
        field("replyToEdit").setText(QStringLiteral("antwort@example.com"));
        field("subjectEdit").setText(QStringLiteral("Einladung"));
    }
    // Simulates leaving the sender address by Tab with a synthetic focus-out event, so whatever
    // the window does on leaving that field also runs without real focus changes in a headless
    // test.
    void leaveSenderField() {
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&field("senderAddressEdit"), &leave);
    }
    // The sender fields, a sent-objects folder and a salutation, as a configuration to be saved.
    void fillConfiguration(const QString& sentObjects, int salutationIndex) {
        fillSender();
        leaveSenderField();
        setSentObjects(sentObjects);
        the<QCheckBox>("useSalutationCheck").setChecked(true);
        the<QComboBox>("salutationCombo").setCurrentIndex(salutationIndex);
    }
    // The folder is a setting of the setup dialog.
    void setSentObjects(const QString& folder) {
        // The answer is queued first because triggering the action opens the modal dialog; the
        // scripted answer then fills the folder and presses OK inside it.
        prompter.answerModal([folder](QDialog& dialog) {
            childOf<QLineEdit>(dialog, "sentObjectsEdit").setText(folder);
            childOf<QPushButton>(dialog, "okButton").click();
        });
        the<QAction>("settingsAction").trigger();
    }
    void saveConfig(const QString& file) {
        // The save prompt's answer must likewise be queued before the action that shows the
        // prompt.
        prompter.answerSave(file);
        the<QAction>("saveConfigAction").trigger();
    }
};

TEST_F(MailConfigTest, SavedConfigurationWritesItsKeysInOrder) {
    start();
    fillConfiguration(QStringLiteral(".\\Gesendet"), 2);
    saveConfig(path("konfig.txt"));

    EXPECT_EQ(prompter.saveTitles, QStringList{QStringLiteral("Mail-Konfiguration sichern")});
    // Saving writes three sections with CRLF endings and a blank line between them. Salutation on
    // is written as 1, and the Dateien keys are empty because no list or body was loaded.
    EXPECT_EQ(read("konfig.txt"), "[Email]\r\nPersonalEmail=anna@example.com\r\n"
                                  "realname=Anna Müller\r\nreplyto=antwort@example.com\r\n"
                                  "Subject=Einladung\r\n\r\n"
                                  "[Optionen]\r\nAnrede=2\r\nBenutzeAnrede=1\r\n"
                                  "Sentobjects=.\\Gesendet\r\n\r\n"
                                  "[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n");
}

TEST_F(MailConfigTest, SavedConfigurationOpensAgainWithoutListOrBody) {
    start();
    fillConfiguration(QStringLiteral("Gesendet"), 1);
    saveConfig(path("konfig.txt"));

    restart();
    // After the restart the default sender shows, so the save went to konfig.txt and left the
    // start-up file alone.
    EXPECT_EQ(field("senderAddressEdit").text(), QStringLiteral("your_name@example.com"));
    prompter.answerOpen(path("konfig.txt"));
    the<QAction>("openConfigAction").trigger();
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Mail-Konfiguration öffnen"));
    EXPECT_EQ(prompter.openRequests[0].filter, ScriptedPrompter::FileFilter::Text);
    EXPECT_EQ(window->senderEmail(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(field("senderAddressEdit").text(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(field("senderNameEdit").text(), QStringLiteral("Anna Müller"));
    EXPECT_EQ(field("replyToEdit").text(), QStringLiteral("antwort@example.com"));
    EXPECT_EQ(field("subjectEdit").text(), QStringLiteral("Einladung"));
    EXPECT_EQ(the<QLabel>("senderSummary").text(),
              QStringLiteral("Anna Müller / anna@example.com"));
    EXPECT_EQ(window->sentObjectsDir(), QStringLiteral("Gesendet"));
    EXPECT_TRUE(the<QCheckBox>("useSalutationCheck").isChecked());
    EXPECT_EQ(window->selectedSalutationIndex(), 1);
    // The file's list and body keys were empty, so opening it leaves no recipients and keeps the
    // recipient field editable.
    EXPECT_EQ(window->recipients().size(), 0);
    EXPECT_TRUE(field("recipientEdit").isEnabled());
    EXPECT_EQ(window->configFile(), path("Mail.ini")) << "closing still writes the start-up file";
}

TEST_F(MailConfigTest, CancelledDialogsChangeNothing) {
    start();
    field("subjectEdit").setText(QStringLiteral("bleibt"));
    // Both prompts answer with no file, as when the user cancels them.
    prompter.answerOpen(std::nullopt).answerSave(std::nullopt);
    the<QAction>("openConfigAction").trigger();
    the<QAction>("saveConfigAction").trigger();
    EXPECT_EQ(field("subjectEdit").text(), QStringLiteral("bleibt"));
    // The cancelled save wrote nothing, not even the start-up file.
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini")));
}

TEST_F(MailConfigTest, SavingOverMailIniKeepsSmtpAndProfiles) {
    // Mail.ini points its list key at a one-row CSV, so start-up loads one recipient, and it also
    // holds SMTP and profile keys that a configuration save does not write.
    write("Mail.ini", "[Smtp]\r\nServerName=smtp.firma.de\r\n[Email-Profil]\r\n0name=Büro\r\n"
                      "[Dateien]\r\nEmpfaenger=" +
                          dir.write("list.csv", "A;B;a@example.com;w\r\n") + "\r\n");
    start();
    EXPECT_EQ(window->recipients().size(), 1);
    saveConfig(path("Mail.ini"));
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "ServerName"), "smtp.firma.de");
    EXPECT_EQ(iniValue(path("Mail.ini"), "Email-Profil", "0name"), "Büro");
    // The list key is written empty even though a list is loaded.
    EXPECT_EQ(iniValue(path("Mail.ini"), "Dateien", "Empfaenger"), "");

    // With that key empty, the next start loads no list.
    window->close();
    restart();
    EXPECT_EQ(window->recipients().size(), 0);
}

// The text of one configuration file and the salutation state that opening it must produce.
struct ConfigCase {
    const char* name;
    std::string content;
    bool salutationOn;
    int salutationIndex;
};

class ConfigValuesTest : public WindowTest, public ::testing::WithParamInterface<ConfigCase> {};

// A configuration missing a key puts the key's default into the field.
TEST_P(ConfigValuesTest, OpeningSetsEveryField) {
    // Mail.ini holds values other than the defaults, so a case without keys shows that opening
    // replaces them rather than keeping the old values.
    write("Mail.ini", "[Email]\r\nPersonalEmail=alt@example.com\r\nRealname=Alt\r\nreplyto=r@x\r\n"
                      "Subject=Alt\r\n[Optionen]\r\nSentObjects=alt\r\nBenutzeAnrede=1\r\n"
                      "Anrede=1\r\n");
    start();
    prompter.answerOpen(write("conf.txt", GetParam().content));
    the<QAction>("openConfigAction").trigger();
    EXPECT_EQ(the<QCheckBox>("useSalutationCheck").isChecked(), GetParam().salutationOn);
    EXPECT_EQ(window->selectedSalutationIndex(), GetParam().salutationIndex);
    // Only the keyless case checks the other fields: the sender falls back to the placeholder
    // address and the rest to empty text.
    if (GetParam().content.empty()) {
        EXPECT_EQ(window->senderEmail(), QStringLiteral("your_name@example.com"));
        EXPECT_EQ(the<QLineEdit>("senderNameEdit").text(), QString());
        EXPECT_EQ(the<QLineEdit>("replyToEdit").text(), QString());
        EXPECT_EQ(the<QLineEdit>("subjectEdit").text(), QString());
        EXPECT_EQ(window->sentObjectsDir(), QString());
    }
}

// A nonzero number turns the salutation on while a word does not; an index of -1 or one past the
// list leaves no entry selected, which reads back as -1.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigValuesTest,
    ::testing::Values(ConfigCase{"noKeys", "", false, 0},
                      ConfigCase{"twoIsOn", "[Optionen]\r\nBenutzeAnrede=2\r\nAnrede=2\r\n", true,
                                 2},
                      ConfigCase{"jaIsOff", "[Optionen]\r\nBenutzeAnrede=ja\r\n", false, 0},
                      ConfigCase{"noEntry", "[Optionen]\r\nAnrede=-1\r\n", false, -1},
                      ConfigCase{"beyondTheList", "[Optionen]\r\nAnrede=7\r\n", false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The closing keys go into the configuration of the command line (empty here), in order.
TEST_F(MailConfigTest, ClosingWritesTheWindowKeysInOrder) {
    // The /INI: switch names an empty file, so the test sees exactly what closing writes and in
    // which order.
    start({QStringLiteral("/INI:") + write("fenster.ini", "")});
    fillSender();
    setSentObjects(QStringLiteral(".\\Gesendet"));
    // A typed text that is no list entry is stored as Anrede=-1; the check box was never set,
    // hence BenutzeAnrede=0.
    the<QComboBox>("salutationCombo").setEditText(QStringLiteral("Moin %Vorname,"));
    window->show();
    the<QAction>("quitAction").trigger();

    EXPECT_FALSE(window->isVisible());
    // Closing writes its keys in a different order from a configuration save, and it writes no
    // subject.
    EXPECT_EQ(read("fenster.ini"),
              "[Optionen]\r\nAnrede=-1\r\nSentobjects=.\\Gesendet\r\n"
              "BenutzeAnrede=0\r\n\r\n"
              "[Email]\r\nrealname=Anna Müller\r\nPersonalemail=anna@example.com\r\n"
              "replyto=antwort@example.com\r\n");
}

TEST_F(MailConfigTest, ClosingWritesIntoTheConfigurationOfTheCommandLine) {
    write("Mail.ini", "[Smtp]\r\nServerName=h\r\n");
    write("other.ini", "[Email]\r\nSubject=Bleibt\r\n");
    // Closing writes only into the file named by /INI:.
    start({QStringLiteral("/INI:") + path("other.ini")});
    the<QCheckBox>("useSalutationCheck").setChecked(true);
    window->close();
    EXPECT_EQ(iniValue(path("other.ini"), "Optionen", "BenutzeAnrede"), "1");
    // The subject survives because closing does not write that key, and Mail.ini keeps its exact
    // bytes.
    EXPECT_EQ(iniValue(path("other.ini"), "Email", "Subject"), "Bleibt");
    EXPECT_EQ(read("Mail.ini"), "[Smtp]\r\nServerName=h\r\n");
}

// The user must be able to end the program even when its settings cannot be written.
TEST_F(MailConfigTest, UnwritableSettingsAtClosingAreReportedAndTheWindowCloses) {
    startIn(unwritableDir());
    // Start-up in that folder has already reported the send log it could not create, so the list
    // is cleared to count only the closing error.
    prompter.errors.clear();
    window->show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].endsWith(QStringLiteral("kann nicht geschrieben werden.")))
        << prompter.errors[0].toStdString();
}
