/*
 * Tests saving and opening a mail configuration through the window's menu actions, with the
 * fixture's prompter supplying each file dialog's answer. Each test starts the window, fills
 * fields, triggers the save or open action, and then compares either the exact bytes written or
 * the field values restored. ConfigValuesTest opens one ConfigCase at a time over a Mail.ini that
 * already set other values, so a missing or odd key must actively reset its field. The later tests
 * cover what closing writes, where it writes when /INI: names another file, and an unwritable
 * folder, which reports one error and still closes.
 */
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using MailConfigTest = WindowTest;

namespace {

// Sets only the four line edits; window state that depends on them is not updated by setText
// alone.
void fillSender(MainWindowUi& w) {
    w.edtfrom->setText(QStringLiteral("anna@example.com"));
    w.edtreal->setText(QStringLiteral("Anna Müller"));
    w.edtReply->setText(QStringLiteral("antwort@example.com"));
    w.edtSubject->setText(QStringLiteral("Einladung"));
}

// The sender fields, a sent-objects folder and a salutation, as a configuration to be saved.
void fillConfiguration(TfrmMessageEditor& window, const std::string& sentObjects, int anredeIndex) {
    fillSender(window.ui());
    // setText does not run the address field's exit handler, so it is called directly, as leaving
    // the field would do.
    window.edtfromExit();
    // No widget in this file edits the sent-objects folder, so the window member is set directly.
    window.sentObjectsDir = sentObjects;
    window.ui().useAnrede->setChecked(true);
    window.ui().Anrede->setCurrentIndex(anredeIndex);
}

} // namespace

// Sections come in the order Email, Optionen, Dateien, with CRLF line ends and a blank line after
// each section except the last. Within each section the keys run in case-insensitive alphabetical
// order. The checked box is written as BenutzeAnrede=1 and the combo index 2 as Anrede=2. No list
// or body was loaded, so both Dateien values are empty.
TEST_F(MailConfigTest, SavedConfigurationWritesItsKeysInOrder) {
    fillConfiguration(start(), ".\\Gesendet", 2);
    // Queues the path that the next save dialog returns.
    prompter.answerSave(path("konfig.txt"));
    ui().MailKonfigurationsichern1->trigger();

    // One recorded title means exactly one save dialog was shown.
    EXPECT_EQ(prompter.saveTitles, QStringList{QStringLiteral("Mail-Konfiguration sichern")});
    EXPECT_EQ(read("konfig.txt"), "[Email]\r\nPersonalEmail=anna@example.com\r\n"
                                  "realname=Anna Müller\r\nreplyto=antwort@example.com\r\n"
                                  "Subject=Einladung\r\n\r\n"
                                  "[Optionen]\r\nAnrede=2\r\nBenutzeAnrede=1\r\n"
                                  "Sentobjects=.\\Gesendet\r\n\r\n"
                                  "[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n");
}

// list.csv is written but not passed to start(), so the saved Empfaenger entry is empty and
// reopening loads no list.
TEST_F(MailConfigTest, SavedConfigurationOpensAgainWithoutListOrBody) {
    write("list.csv", "Müller;Anna;anna@example.com;w\r\n");
    fillConfiguration(start(), "Gesendet", 1);
    prompter.answerSave(path("konfig.txt"));
    // Calls the action's slot directly rather than triggering the action.
    window->MailKonfigurationsichern1Click();

    // A fresh window must show the default address again, so every value checked after opening can
    // only have come from the file.
    restart();
    EXPECT_EQ(ui().edtfrom->text(), QString::fromUtf8(TfrmMessageEditor::DefaultPersonalEmail));
    prompter.answerOpen(path("konfig.txt"));
    ui().MailKonfigurationffnen1->trigger();
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Mail-Konfiguration öffnen"));
    EXPECT_EQ(prompter.openRequests[0].filterIndex, 1);
    EXPECT_EQ(window->senderEmail, "anna@example.com");
    EXPECT_EQ(ui().edtfrom->text(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(ui().edtreal->text(), QStringLiteral("Anna Müller"));
    EXPECT_EQ(ui().edtReply->text(), QStringLiteral("antwort@example.com"));
    EXPECT_EQ(ui().edtSubject->text(), QStringLiteral("Einladung"));
    // The sender label joins the real name and the address with " / ".
    EXPECT_EQ(ui().sAbsender->text(), QStringLiteral("Anna Müller / anna@example.com"));
    EXPECT_EQ(window->sentObjectsDir, "Gesendet");
    EXPECT_TRUE(ui().useAnrede->isChecked());
    EXPECT_EQ(window->selectedAnredeIndex(), 1);
    // One row is the header row alone, because the configuration names no list.
    EXPECT_EQ(window->empfaengerliste().gridRowCount(), 1);
    // The To field stays enabled because no list took its place.
    EXPECT_TRUE(ui().edtTo->isEnabled());
    EXPECT_EQ(window->iniFileName, path("Mail.ini")) << "closing still writes the start-up file";
}

// nullopt answers both dialogs as cancelled, so neither the open nor the save may touch the fields
// or create a file.
TEST_F(MailConfigTest, CancelledDialogsChangeNothing) {
    start();
    ui().edtSubject->setText(QStringLiteral("bleibt"));
    prompter.answerOpen(std::nullopt).answerSave(std::nullopt);
    window->MailKonfigurationffnen1Click();
    window->MailKonfigurationsichern1Click();
    EXPECT_EQ(ui().edtSubject->text(), QStringLiteral("bleibt"));
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini")));
}

// Saving into Mail.ini itself replaces only the keys a configuration holds, so the Smtp and
// Email-Profil sections survive. The recipient list loaded at start-up gives two grid rows: the
// header and one recipient.
TEST_F(MailConfigTest, SavingOverMailIniKeepsSmtpAndProfiles) {
    write("Mail.ini", "[Smtp]\r\nServerName=smtp.firma.de\r\n[Email-Profil]\r\n0name=Büro\r\n"
                      "[Dateien]\r\nEmpfaenger=" +
                          dir.write("list.csv", "A;B;a@example.com;w\r\n") + "\r\n");
    start();
    EXPECT_EQ(window->empfaengerliste().gridRowCount(), 2);
    prompter.answerSave(path("Mail.ini"));
    window->MailKonfigurationsichern1Click();
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "ServerName"), "smtp.firma.de");
    EXPECT_EQ(iniValue(path("Mail.ini"), "Email-Profil", "0name"), "Büro");
    // Empfaenger is written empty even though a list was loaded at start-up.
    EXPECT_EQ(iniValue(path("Mail.ini"), "Dateien", "Empfaenger"), "");

    // Closing writes its own keys into the same file before restart() reads it back.
    ui().close();
    restart();
    // Only the header row remains, because the saved Empfaenger entry is now empty.
    EXPECT_EQ(window->empfaengerliste().gridRowCount(), 1);
}

// name becomes the test's name suffix, content is the file that is opened, and the last two fields
// are the expected checkbox state and combo index.
struct ConfigCase {
    const char* name;
    std::string content;
    bool anredeOn;
    int anredeIndex;
};

class ConfigValuesTest : public WindowTest, public ::testing::WithParamInterface<ConfigCase> {};

// A configuration missing a key puts the key's default into the field.
TEST_P(ConfigValuesTest, OpeningSetsEveryField) {
    // Every key starts with a value other than its default, so a key missing from the opened file
    // must reset its field rather than leave this value in place.
    write("Mail.ini", "[Email]\r\nPersonalEmail=alt@example.com\r\nRealname=Alt\r\nreplyto=r@x\r\n"
                      "Subject=Alt\r\n[Optionen]\r\nSentObjects=alt\r\nBenutzeAnrede=1\r\n"
                      "Anrede=1\r\n");
    start();
    prompter.answerOpen(write("conf.txt", GetParam().content));
    window->MailKonfigurationffnen1Click();
    EXPECT_EQ(ui().useAnrede->isChecked(), GetParam().anredeOn);
    EXPECT_EQ(window->selectedAnredeIndex(), GetParam().anredeIndex);
    // Only the empty file is checked for sender fields, because the other cases contain only an
    // Optionen section.
    if (GetParam().content.empty()) {
        EXPECT_EQ(window->senderEmail, TfrmMessageEditor::DefaultPersonalEmail);
        EXPECT_EQ(ui().edtreal->text(), QString());
        EXPECT_EQ(ui().edtReply->text(), QString());
        EXPECT_EQ(ui().edtSubject->text(), QString());
        EXPECT_EQ(window->sentObjectsDir, "");
    }
}

// BenutzeAnrede=2 turns the box on while the text ja leaves it off. A missing Anrede gives index
// 0, whereas -1 or 7 (more than the combo's items) leaves no item selected, index -1.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigValuesTest,
    ::testing::Values(ConfigCase{"noKeys", "", false, 0},
                      ConfigCase{"twoIsOn", "[Optionen]\r\nBenutzeAnrede=2\r\nAnrede=2\r\n", true,
                                 2},
                      ConfigCase{"jaIsOff", "[Optionen]\r\nBenutzeAnrede=ja\r\n", false, 0},
                      ConfigCase{"noEntry", "[Optionen]\r\nAnrede=-1\r\n", false, -1},
                      ConfigCase{"beyondTheList", "[Optionen]\r\nAnrede=7\r\n", false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing writes Optionen before Email, in a key order unlike a saved configuration, and writes no
// Subject. Edit text that matches no item is stored as Anrede=-1.
TEST_F(MailConfigTest, ClosingWritesTheWindowKeysInOrder) {
    start();
    fillSender(ui());
    window->sentObjectsDir = ".\\Gesendet";
    ui().Anrede->setEditText(QStringLiteral("Moin %Vorname,"));
    ui().Beenden1->trigger();

    EXPECT_FALSE(ui().isVisible());
    EXPECT_EQ(read("Mail.ini"),
              "[Optionen]\r\nAnrede=-1\r\nSentobjects=.\\Gesendet\r\n"
              "BenutzeAnrede=0\r\n\r\n"
              "[Email]\r\nrealname=Anna Müller\r\nPersonalemail=anna@example.com\r\n"
              "replyto=antwort@example.com\r\n");
}

// With /INI: on the command line, closing writes into that file and leaves its unrelated keys,
// such as Subject, in place. Mail.ini stays byte for byte as it was.
TEST_F(MailConfigTest, ClosingWritesIntoTheConfigurationOfTheCommandLine) {
    write("Mail.ini", "[Smtp]\r\nServerName=h\r\n");
    write("other.ini", "[Email]\r\nSubject=Bleibt\r\n");
    start({QStringLiteral("/INI:") + path("other.ini")});
    ui().useAnrede->setChecked(true);
    ui().close();
    EXPECT_EQ(iniValue(path("other.ini"), "Optionen", "BenutzeAnrede"), "1");
    EXPECT_EQ(iniValue(path("other.ini"), "Email", "Subject"), "Bleibt");
    EXPECT_EQ(read("Mail.ini"), "[Smtp]\r\nServerName=h\r\n");
}

// The user must be able to end the program even when its settings cannot be written.
TEST_F(MailConfigTest, UnwritableSettingsAtClosingAreReportedAndTheWindowCloses) {
    // The window is built directly on an unwritable folder. Construction already reports the log
    // file that cannot be created, so errors are cleared to count only what closing adds.
    window = std::make_unique<TfrmMessageEditor>(unwritableDir(), QStringList{}, prompter);
    prompter.errors.clear();
    ui().show();
    ui().close();
    EXPECT_FALSE(ui().isVisible());
    // Closing reports exactly one error and still hides the window.
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].endsWith(QStringLiteral("kann nicht geschrieben werden.")))
        << prompter.errors[0].toStdString();
}
