/*
 * Starts the main window under different settings files and command lines and checks what it shows
 * and reports afterwards. Fixture helpers write files into a test folder before the start, and the
 * scripted prompter collects errors and warnings instead of showing boxes. The tests cover
 * defaults without settings, SMTP and profile reading from Mail.ini, and a bad value that ends
 * start-up early. A parameterised table covers the command-line switches, each case checking the
 * window through a WindowView. The last tests show the automatic-send mode closing the window once
 * it is shown.
 */
#include "WindowFixture.h"

#include "merge/Password.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <functional>

using serienmail::merge::scramblePassword;

namespace {

// Returns every entry text of a combo box in order, so a whole list can be compared in one
// assertion.
QStringList comboItems(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Entry placed after the profile names; it is the selected entry while no profile has been chosen.
const QString kPrompt = QStringLiteral("(Email auswählen)");
// The sender address the window shows when no configuration provides one.
const QString kDefaultSender = QStringLiteral("your_name@example.com");

} // namespace

using StartupTest = WindowTest;

TEST_F(StartupTest, FirstStartWithoutSettingsShowsDefaults) {
    MainWindow& w = start();

    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    const auto& server = w.smtpConfig().server;
    EXPECT_EQ(server.host, "mail.example.com");
    EXPECT_EQ(server.port, 25);
    EXPECT_EQ(server.user, "your_login");
    // The default password is held in scrambled form and compared with the scrambled literal,
    // whereas a password read from Mail.ini below comes back as plain text.
    EXPECT_EQ(server.password, scramblePassword("iiu_zazp_srvm"));
    EXPECT_EQ(server.auth, serienmail::smtp::AuthMethod::None);
    EXPECT_EQ(server.timeout, std::chrono::seconds(60));
    EXPECT_EQ(w.senderEmail(), kDefaultSender);
    EXPECT_EQ(w.sentObjectsDir(), QString());
    EXPECT_FALSE(w.sendsAtStart());
    EXPECT_TRUE(w.isProfilePromptPending());
    EXPECT_EQ(w.configFile(), path("Mail.ini"));
    EXPECT_EQ(w.logFile(), path("Email.log"));

    EXPECT_EQ(w.windowTitle(), QStringLiteral("eMail-Versand"));
    EXPECT_EQ(the<QTabWidget>("topLeftPanel").currentWidget(), &the<QWidget>("recipientTab"));
    EXPECT_EQ(the<QTabWidget>("topRightPanel").currentWidget(), &the<QWidget>("recipientListTab"));
    EXPECT_EQ(comboItems(the<QComboBox>("senderProfileCombo")), QStringList{kPrompt});
    EXPECT_EQ(the<QComboBox>("senderProfileCombo").currentIndex(), 0);
    EXPECT_EQ(the<QComboBox>("priorityCombo").currentText(), QStringLiteral("Normal"));
    QTableView& table = the<QTableView>("recipientTable");
    EXPECT_EQ(table.model()->rowCount(), 0);
    // An empty table has four columns 60 pixels wide; compare the 200 checked for column 2 once a
    // list is loaded.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table.columnWidth(column), 60);
    EXPECT_EQ(the<QLineEdit>("recipientEdit").text(), QString());
    EXPECT_TRUE(the<QLineEdit>("recipientEdit").isEnabled());
    EXPECT_FALSE(the<QCheckBox>("useSalutationCheck").isChecked());
    EXPECT_EQ(the<QComboBox>("salutationCombo").currentText(), QStringLiteral("Hallo %Vorname,"));
    EXPECT_EQ(the<QLineEdit>("senderAddressEdit").text(), kDefaultSender);
    // The summary reads name, " / ", address; with no sender name it starts with the separator.
    EXPECT_EQ(the<QLabel>("senderSummary").text(), QStringLiteral(" / ") + kDefaultSender);
    // Start-up creates an empty send log but only reads the settings, so no Mail.ini appears.
    EXPECT_TRUE(QFileInfo(path("Email.log")).isFile());
    EXPECT_EQ(read("Email.log"), "");
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini"))) << "start-up only reads";
}

TEST_F(StartupTest, SmtpSettingsAreReadFromMailIni) {
    // Section and key names differ in case from those the window writes, so reading ignores case.
    // The auth type written in hex as 0x1 selects Login, and the scrambled password is read back
    // as plain text.
    write("Mail.ini", "[smtp]\r\nservername=smtp.firma.de\r\nServerPort=587\r\nServerUser=max\r\n"
                      "ServerPassword=" +
                          scramblePassword("geheim") +
                          "\r\nSMTPAuthenticationType=0x1\r\nTimeout=15\r\n");
    const auto& server = start().smtpConfig().server;
    EXPECT_EQ(server.host, "smtp.firma.de");
    EXPECT_EQ(server.port, 587);
    EXPECT_EQ(server.user, "max");
    EXPECT_EQ(server.password, "geheim");
    EXPECT_EQ(server.auth, serienmail::smtp::AuthMethod::Login);
    EXPECT_EQ(server.timeout, std::chrono::seconds(15));
}

// A port that is no whole number stops the start-up at that step; the window opens anyway.
TEST_F(StartupTest, UnreadablePortIsReportedAndEndsStartUp) {
    // Both a word and an empty value fail. The loop reuses one folder, so the log file and the
    // error list are reset before each start.
    for (const std::string port : {"abc", ""}) {
        SCOPED_TRACE(port);
        write("Mail.ini", "[Smtp]\r\nServerPort=" + port + "\r\n[Email-Profil]\r\n0name=A\r\n");
        std::remove(dir.file("Email.log").c_str());
        prompter.errors.clear();
        start({QStringLiteral("/S:Betreff")});
        EXPECT_EQ(prompter.errors, QStringList{QStringLiteral("'%1' ist kein gültiger Integerwert.")
                                                   .arg(QString::fromStdString(port))});
        // The profiles, the /S: subject and the send log all come after the port in start-up, so
        // none of them appears, yet the window title is set.
        EXPECT_EQ(the<QComboBox>("senderProfileCombo").count(), 0) << "profiles are a later step";
        EXPECT_EQ(the<QLineEdit>("subjectEdit").text(), QString());
        EXPECT_FALSE(QFileInfo::exists(path("Email.log")));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("eMail-Versand"));
    }
}

// One Email-Profil section and the profile names the combo must list before its prompt entry.
struct ProfileCase {
    const char* name;
    std::string section;
    QStringList profiles;
};

class ProfileListTest : public WindowTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileListTest, ProfilesEndAtTheFirstStar) {
    write("Mail.ini", GetParam().section);
    start();
    QComboBox& profiles = the<QComboBox>("senderProfileCombo");
    EXPECT_EQ(comboItems(profiles), GetParam().profiles + QStringList{kPrompt});
    // The prompt entry, placed after the profiles, is selected; with three profiles its index is
    // 3.
    EXPECT_EQ(profiles.currentIndex(), GetParam().profiles.size());
    EXPECT_TRUE(window->isProfilePromptPending());
}

// Names are read from 0name upward and stop at the first missing key or a value of *. An empty
// name still counts, and a missing 0name means no profiles even though 1name exists.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileListTest,
    ::testing::Values(
        ProfileCase{"three",
                    "[Email-Profil]\r\n0name=Büro\r\n1name=Privat\r\n2name=Verein\r\n",
                    {QStringLiteral("Büro"), QStringLiteral("Privat"), QStringLiteral("Verein")}},
        ProfileCase{"starEnds",
                    "[Email-Profil]\r\n0name=Büro\r\n1name=*\r\n2name=Verein\r\n",
                    {QStringLiteral("Büro")}},
        ProfileCase{"firstMissing", "[Email-Profil]\r\n1name=Privat\r\n", {}},
        ProfileCase{"emptyName",
                    "[Email-Profil]\r\n0name=\r\n1name=Privat\r\n",
                    {QString(), QStringLiteral("Privat")}},
        ProfileCase{"noFile", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a test reads of the window after start-up.
class WindowView {
public:
    // Holds the window by reference, so a view must not outlive the window the fixture started.
    WindowView(MainWindow& window, QString dir) : window_(window), dir_(std::move(dir)) {}

    MainWindow& window() { return window_; }
    const QString& dir() const { return dir_; }
    // Finds a child widget by object name and dereferences the pointer found.
    template <typename Widget> Widget& the(const char* role) {
        return *window_.findChild<Widget*>(QString::fromLatin1(role));
    }
    QString text(const char* role) { return the<QLineEdit>(role).text(); }
    QString subject() { return text("subjectEdit"); }
    QString body() { return the<QPlainTextEdit>("bodyEdit").toPlainText(); }
    // Collects the first column of each top-level row of the attachment list in display order.
    QStringList attachmentRows() {
        QStringList rows;
        auto& list = the<QTreeWidget>("attachmentList");
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            rows << list.topLevelItem(i)->text(0);
        return rows;
    }

private:
    MainWindow& window_;
    QString dir_;
};

// One command line, and what the window shows after start-up. The folder holds list.csv (two
// recipients), body.txt, a.pdf, b.pdf and other.ini; Mail.ini holds a mail configuration.
struct StartupSwitchCase {
    const char* name;
    QStringList arguments;
    std::function<void(WindowView&)> check;
};

class StartupSwitchTest : public WindowTest,
                          public ::testing::WithParamInterface<StartupSwitchCase> {
protected:
    // Every case starts from the same files, written before the window starts so that arguments
    // can point at them.
    void SetUp() override {
        write("Mail.ini", "[Email]\r\nPersonalEmail=ini@example.com\r\nRealname=Ini Name\r\n"
                          "replyto=ini-reply@example.com\r\nSubject=Ini-Betreff\r\n");
        write("other.ini", "[Email]\r\nPersonalEmail=other@example.com\r\nSubject=Anderer\r\n");
        write("list.csv",
              "Müller;Anna;anna@example.com;w\r\nSchmidt;Bernd;bernd@example.com;m\r\n");
        write("body.txt", "Liebe Leute,\r\nbis bald\r\n");
        write("a.pdf", "A");
        write("b.pdf", "B");
    }
};

TEST_P(StartupSwitchTest, SwitchesTakeEffect) {
    QStringList arguments;
    // $DIR is replaced by the program folder, because the paths are known only once the fixture
    // has made that folder.
    for (const QString& argument : GetParam().arguments)
        arguments << QString(argument).replace(QStringLiteral("$DIR"), programDir());
    start(arguments);
    // No case may raise an error box, whatever its switches.
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    WindowView view(*window, programDir());
    GetParam().check(view);
}

namespace {

// Anchors the pattern, so the whole text must match and not just part of it.
bool matches(const QString& text, const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// The date as dd.MM.yyyy and the time as hh:mm:ss, matching the stamps appended to the subject.
const QString kDate = QStringLiteral(R"(\d\d\.\d\d\.\d{4})");
const QString kTime = QStringLiteral(R"(\d\d:\d\d:\d\d)");

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Switches, StartupSwitchTest,
    ::testing::Values(
        StartupSwitchCase{"listFirst",
                          {QStringLiteral("$DIR/list.csv")},
                          [](WindowView& v) {
                              // A list file given as a plain argument loads its rows; the
                              // recipient field then shows a marker text and is disabled.
                              ASSERT_EQ(v.window().recipients().size(), 2);
                              EXPECT_EQ(v.window().recipients().at(1).address,
                                        QStringLiteral("bernd@example.com"));
                              EXPECT_EQ(v.text("recipientEdit"),
                                        QStringLiteral("*Empfängerliste*"));
                              EXPECT_FALSE(v.the<QLineEdit>("recipientEdit").isEnabled());
                          }},
        StartupSwitchCase{
            "heldBackValuesWinOverTheConfiguration",
            {QStringLiteral("/e: cli@example.com "), QStringLiteral("/S:Rundbrief"),
             QStringLiteral("/r:antwort@example.com"), QStringLiteral("/N:Max Muster")},
            [](WindowView& v) {
                // The /e: value is trimmed of its spaces and becomes the sender, yet the address
                // field keeps the Mail.ini value; the summary follows the sender, not the field.
                EXPECT_EQ(v.window().senderEmail(), QStringLiteral("cli@example.com"));
                EXPECT_EQ(v.text("senderAddressEdit"), QStringLiteral("ini@example.com"));
                EXPECT_EQ(v.subject(), QStringLiteral("Rundbrief"));
                EXPECT_EQ(v.text("replyToEdit"), QStringLiteral("antwort@example.com"));
                EXPECT_EQ(v.text("senderNameEdit"), QStringLiteral("Max Muster"));
                EXPECT_EQ(v.the<QLabel>("senderSummary").text(),
                          QStringLiteral("Max Muster / cli@example.com"));
            }},
        StartupSwitchCase{"sofortInAnyCase",
                          {QStringLiteral("/SOFORT")},
                          [](WindowView& v) { EXPECT_TRUE(v.window().sendsAtStart()); }},
        StartupSwitchCase{"noSofort",
                          {QStringLiteral("/S:x")},
                          [](WindowView& v) { EXPECT_FALSE(v.window().sendsAtStart()); }},
        StartupSwitchCase{"attachmentsInOrder",
                          {QStringLiteral("/A:$DIR/b.pdf"), QStringLiteral("/A:$DIR/a.pdf")},
                          [](WindowView& v) {
                              const QStringList files{v.dir() + "/b.pdf", v.dir() + "/a.pdf"};
                              EXPECT_EQ(v.attachmentRows(), files);
                              // Attachments keep the order of their switches, b.pdf before a.pdf,
                              // not the order of their names.
                              EXPECT_EQ(v.window().attachments(), files);
                          }},
        StartupSwitchCase{
            "bodyFile",
            {QStringLiteral("/B:$DIR/body.txt")},
            [](WindowView& v) { EXPECT_EQ(v.body(), QStringLiteral("Liebe Leute,\nbis bald\n")); }},
        StartupSwitchCase{"stampTime",
                          {QStringLiteral("/dt")},
                          [](WindowView& v) {
                              // /dt appends the time in parentheses to the subject from Mail.ini,
                              // for example "Ini-Betreff (14:05:09)".
                              EXPECT_TRUE(matches(v.subject(), "Ini-Betreff \\(" + kTime + "\\)"))
                                  << v.subject().toStdString();
                          }},
        StartupSwitchCase{"stampDateWithSubject",
                          {QStringLiteral("/DD"), QStringLiteral("/S:Rundbrief")},
                          [](WindowView& v) {
                              // /DD comes before /S:, yet the new subject is the one stamped, so
                              // the stamp is applied after all switches are read.
                              EXPECT_EQ(v.subject(),
                                        QStringLiteral("Rundbrief (%1)")
                                            .arg(QDate::currentDate().toString("dd.MM.yyyy")));
                          }},
        StartupSwitchCase{
            "stampBoth",
            {QStringLiteral("/DA")},
            [](WindowView& v) {
                // /DA stamps the date and the time, separated by a space.
                EXPECT_TRUE(matches(v.subject(), "Ini-Betreff \\(" + kDate + " " + kTime + "\\)"))
                    << v.subject().toStdString();
            }},
        StartupSwitchCase{
            "stampAloneOrUnknown",
            {QStringLiteral("/D"), QStringLiteral("/DX")},
            [](WindowView& v) { EXPECT_EQ(v.subject(), QStringLiteral("Ini-Betreff")); }},
        StartupSwitchCase{"otherConfiguration",
                          {QStringLiteral("/INI:$DIR/other.ini")},
                          [](WindowView& v) {
                              // /INI: reads that file instead of Mail.ini; keys it lacks, such as
                              // the sender name, stay empty rather than coming from Mail.ini.
                              EXPECT_EQ(v.window().configFile(), v.dir() + "/other.ini");
                              EXPECT_EQ(v.window().senderEmail(),
                                        QStringLiteral("other@example.com"));
                              EXPECT_EQ(v.subject(), QStringLiteral("Anderer"));
                              EXPECT_EQ(v.text("senderNameEdit"), QString());
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ConfigurationFilesReplaceThoseOfTheCommandLine) {
    write("first.csv", "A;B;a@example.com;w\r\nC;D;c@example.com;m\r\nE;F;e@example.com;w\r\n");
    write("second.csv", "Neu;Nina;nina@example.com;w\r\n");
    write("cli.txt", "vom Aufruf");
    write("conf.txt", "aus der Konfiguration");
    // Mail.ini names a second list and body file, and these replace the three-row list and the
    // body given on the command line.
    write("Mail.ini", "[Dateien]\r\nEmpfaenger=" + dir.file("second.csv") +
                          "\r\nNachricht=" + dir.file("conf.txt") + "\r\n");
    start({path("first.csv"), QStringLiteral("/B:") + path("cli.txt")});
    ASSERT_EQ(window->recipients().size(), 1);
    EXPECT_EQ(window->recipients().at(0).surname, QStringLiteral("Neu"));
    EXPECT_EQ(the<QPlainTextEdit>("bodyEdit").toPlainText(),
              QStringLiteral("aus der Konfiguration"));
    // Once this list is loaded, the third column is 200 pixels wide instead of 60.
    EXPECT_EQ(the<QTableView>("recipientTable").columnWidth(2), 200);
}

// The rows that cannot be mailed are named in one box; the header row and blank rows are no
// such rows.
TEST_F(StartupTest, ListWarningsAppearDuringStartUpInOneBox) {
    // Row 1 is a header and row 4 is blank; only rows 3 and 5 are reported, numbered by their line
    // in the file, blank line included.
    write("list.csv", "Name;Vorname;Email;Typ\r\nMüller;Anna;anna@example.com;w\r\n"
                      "Meier;Hans;hans(at)example.com;m\r\n\r\nKunz;;kunz@;m\r\n");
    // /sofort is given as well, and the warnings are still shown while start-up runs.
    start({path("list.csv"), QStringLiteral("/sofort")});
    EXPECT_EQ(
        prompter.warnings,
        QStringList{QStringLiteral(
            "Achtung: Fehlerhafte Mailadresse in 2 Zeilen:\n"
            "Zeile 3: Meier;Hans;hans(at)example.com;m (keine gültige Mailadresse: kein @)\n"
            "Zeile 5: Kunz;;kunz@;m (keine gültige Mailadresse: ungültiger Teil nach dem @)")});
    // Four rows remain, so the rows that were warned about stay in the list.
    EXPECT_EQ(window->recipients().size(), 4);
}

TEST_F(StartupTest, UncreatableSendLogIsReported) {
    const QString folder = unwritableDir();
    startIn(folder);
    ASSERT_EQ(prompter.errors.size(), 1);
    // The error names the full path of the log in the unwritable folder, and it is the only error.
    EXPECT_TRUE(prompter.errors[0].contains(folder + "/Email.log"))
        << prompter.errors[0].toStdString();
}

// Without a list and with a subject, the automatic send has nothing to do: the window closes
// and the settings are saved as at every closing.
TEST_F(StartupTest, SofortModeClosesTheWindowAfterShowing) {
    // With /sofort and a subject but no list, the window hides soon after it is shown; waitFor
    // polls until it does.
    start({QStringLiteral("/sofort"), QStringLiteral("/S:Rundbrief")});
    window->show();
    EXPECT_TRUE(waitFor([this] { return !window->isVisible(); }));
    // The closing then saves the settings, so Mail.ini now holds the default sender under the key
    // closing uses.
    EXPECT_EQ(iniValue(path("Mail.ini"), "Email", "Personalemail"), "your_name@example.com");
}

TEST_F(StartupTest, WithoutSofortModeShowingChangesNothing) {
    start();
    window->show();
    // Pending events are processed so that any queued start-up action runs before the window is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini")));
}
