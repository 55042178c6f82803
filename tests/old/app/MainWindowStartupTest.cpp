/*
 * Tests the window's start-up. The cases cover defaults with no files, SMTP settings read from
 * Mail.ini, the profile list from Email-Profil, the command-line switches, configuration files
 * taking precedence over command-line files, list warnings, a log that cannot be created, and the
 * /sofort mode when the window is shown. ProfileListTest runs one Email-Profil section per case.
 * StartupSwitchTest writes the same set of files before each case, replaces $DIR in the arguments
 * with the program folder, and hands the started window to the case's check function. Every test
 * inspects the window members, the widgets and the prompter's recorded messages after start().
 */
#include "WindowFixture.h"

#include "tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <functional>

namespace {

QStringList comboItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The placeholder item the profile combo always ends with.
const QString Prompt = QStringLiteral("(Email auswählen)");

} // namespace

using StartupTest = WindowTest;

TEST_F(StartupTest, FirstStartWithoutSettingsShowsDefaults) {
    TfrmMessageEditor& w = start();

    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    EXPECT_EQ(w.smtpHost, TfrmMessageEditor::DefaultServerName);
    EXPECT_EQ(w.smtpPort, 25);
    EXPECT_EQ(w.smtpUser, "your_login");
    EXPECT_EQ(w.smtpPassword, scramblePassword("iiu_zazp_srvm"));
    EXPECT_EQ(w.smtpAuthType, 0);
    EXPECT_EQ(w.smtpTimeout, 60);
    EXPECT_EQ(w.senderEmail, TfrmMessageEditor::DefaultPersonalEmail);
    EXPECT_EQ(w.sentObjectsDir, "");
    EXPECT_FALSE(w.sofortMode);
    EXPECT_TRUE(w.profilPlaceholderPending);
    EXPECT_EQ(w.iniFileName, path("Mail.ini"));
    EXPECT_EQ(w.logFileName, path("Email.log"));

    EXPECT_EQ(ui().windowTitle(), QStringLiteral("eMail-Versand"));
    EXPECT_EQ(ui().pnlTopleft->currentWidget(), ui().TabSheet4);
    EXPECT_EQ(ui().pnltopright->currentWidget(), ui().TabSheet2);
    EXPECT_EQ(comboItems(ui().selEmailProfil), QStringList{Prompt});
    EXPECT_EQ(ui().selEmailProfil->currentIndex(), 0);
    EXPECT_EQ(ui().cboPriority->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(w.empfaengerliste().gridRowCount(), 1);
    // With no list loaded, each of the four columns is 60 wide.
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(ui().empfaengerliste->columnWidth(col), 60);
    EXPECT_EQ(ui().edtTo->text(), QString());
    EXPECT_TRUE(ui().edtTo->isEnabled());
    EXPECT_FALSE(ui().useAnrede->isChecked());
    EXPECT_EQ(ui().Anrede->currentText(), QStringLiteral("Hallo %Vorname,"));
    EXPECT_EQ(ui().edtfrom->text(), QString::fromUtf8(TfrmMessageEditor::DefaultPersonalEmail));
    EXPECT_EQ(ui().sAbsender->text(),
              QStringLiteral(" / ") + QString::fromUtf8(TfrmMessageEditor::DefaultPersonalEmail));
    // Start-up creates an empty send log but does not write Mail.ini.
    EXPECT_TRUE(QFileInfo(path("Email.log")).isFile());
    EXPECT_EQ(read("Email.log"), "");
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini"))) << "start-up only reads";
}

TEST_F(StartupTest, SmtpSettingsAreReadFromMailIni) {
    // Section and key names in lower case are still found. The password is stored scrambled and
    // read back as plain text, and the authentication type is written in hex.
    write("Mail.ini", "[smtp]\r\nservername=smtp.firma.de\r\nServerPort=587\r\nServerUser=max\r\n"
                      "ServerPassword=" +
                          scramblePassword("geheim") +
                          "\r\nSMTPAuthenticationType=0x1\r\nTimeout=15\r\n");
    TfrmMessageEditor& w = start();
    EXPECT_EQ(w.smtpHost, "smtp.firma.de");
    EXPECT_EQ(w.smtpPort, 587);
    EXPECT_EQ(w.smtpUser, "max");
    EXPECT_EQ(w.smtpPassword, "geheim");
    EXPECT_EQ(w.smtpAuthType, 1);
    EXPECT_EQ(w.smtpTimeout, 15);
}

// A port that is no whole number stops the start-up at that step; the window opens anyway.
TEST_F(StartupTest, UnreadablePortIsReportedAndEndsStartUp) {
    // Both a non-numeric port and an empty one must give the same kind of message. The log is
    // deleted first, so each pass checks that its own start-up never reached the step that creates
    // it.
    for (const std::string port : {"abc", ""}) {
        SCOPED_TRACE(port);
        write("Mail.ini", "[Smtp]\r\nServerPort=" + port + "\r\n[Email-Profil]\r\n0name=A\r\n");
        std::remove(dir.file("Email.log").c_str());
        prompter.errors.clear();
        start({QStringLiteral("/S:Betreff")});
        EXPECT_EQ(prompter.errors, QStringList{QStringLiteral("'%1' ist kein gültiger Integerwert.")
                                                   .arg(QString::fromStdString(port))});
        // No profiles, no /S: subject and no log show that the steps after the port never ran. The
        // title is still set.
        EXPECT_EQ(ui().selEmailProfil->count(), 0) << "profiles are a later step";
        EXPECT_EQ(ui().edtSubject->text(), QString());
        EXPECT_FALSE(QFileInfo::exists(path("Email.log")));
        EXPECT_EQ(ui().windowTitle(), QStringLiteral("eMail-Versand"));
    }
}

struct ProfileCase {
    const char* name;
    std::string section;
    QStringList profiles;
};

class ProfileListTest : public WindowTest, public ::testing::WithParamInterface<ProfileCase> {};

// Names are read from 0name upward, up to the first missing key or a name of "*". An empty name
// still counts as a profile. The placeholder is appended and selected, so the selected index
// equals the number of profiles.
TEST_P(ProfileListTest, ProfilesEndAtTheFirstStar) {
    write("Mail.ini", GetParam().section);
    start();
    const QStringList expected = GetParam().profiles + QStringList{Prompt};
    EXPECT_EQ(comboItems(ui().selEmailProfil), expected);
    EXPECT_EQ(ui().selEmailProfil->currentIndex(), GetParam().profiles.size());
    EXPECT_TRUE(window->profilPlaceholderPending);
}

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

// One command line, and what the window shows after start-up. The folder holds list.csv (two
// recipients), body.txt, a.pdf, b.pdf and other.ini; Mail.ini holds a mail configuration.
struct StartupSwitchCase {
    const char* name;
    QStringList arguments;
    // Receives the window and the program folder, because expected paths are built from the
    // folder.
    std::function<void(TfrmMessageEditor&, const QString& dir)> check;
};

class StartupSwitchTest : public WindowTest,
                          public ::testing::WithParamInterface<StartupSwitchCase> {
protected:
    // Mail.ini provides the values the switches are expected to override. other.ini is the
    // alternative file for /INI:.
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
    for (const QString& argument : GetParam().arguments)
        arguments << QString(argument).replace(QStringLiteral("$DIR"), programDir());
    start(arguments);
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    GetParam().check(*window, programDir());
}

namespace {

QString subjectOf(TfrmMessageEditor& w) {
    return w.ui().edtSubject->text();
}

bool matches(const QString& text, const QString& pattern) {
    // anchoredPattern requires the whole subject to match, not just part of it.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

QStringList attachmentRows(TfrmMessageEditor& w) {
    QStringList rows;
    for (int i = 0; i < w.ui().lvFiles->topLevelItemCount(); ++i)
        rows << w.ui().lvFiles->topLevelItem(i)->text(0);
    return rows;
}

// Date matches dd.MM.yyyy and Time matches HH:mm:ss; together they check a stamp without fixing
// its value.
const QString Date = QStringLiteral(R"(\d\d\.\d\d\.\d{4})");
const QString Time = QStringLiteral(R"(\d\d:\d\d:\d\d)");

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Switches, StartupSwitchTest,
    ::testing::Values(
        StartupSwitchCase{"listFirst",
                          {QStringLiteral("$DIR/list.csv")},
                          [](TfrmMessageEditor& w, const QString&) {
                              // Two recipients make three rows with the header. cell takes the
                              // column first: column 2, row 2 is the second address. The To field
                              // then shows the list marker and is disabled.
                              EXPECT_EQ(w.empfaengerliste().gridRowCount(), 3);
                              EXPECT_EQ(w.empfaengerliste().cell(2, 2),
                                        QStringLiteral("bernd@example.com"));
                              EXPECT_EQ(w.ui().edtTo->text(), QStringLiteral("*Empfängerliste*"));
                              EXPECT_FALSE(w.ui().edtTo->isEnabled());
                          }},
        StartupSwitchCase{"missingListFirst",
                          {QStringLiteral("$DIR/none.csv")},
                          [](TfrmMessageEditor& w, const QString&) {
                              EXPECT_EQ(w.ui().edtTo->text(), QString());
                              EXPECT_TRUE(w.ui().edtTo->isEnabled());
                          }},
        StartupSwitchCase{
            "heldBackValuesWinOverTheConfiguration",
            {QStringLiteral("/e: cli@example.com "), QStringLiteral("/S:Rundbrief"),
             QStringLiteral("/r:antwort@example.com"), QStringLiteral("/N:Max Muster")},
            [](TfrmMessageEditor& w, const QString&) {
                EXPECT_EQ(w.senderEmail, "cli@example.com");
                EXPECT_EQ(w.ui().edtfrom->text(), QStringLiteral("ini@example.com"));
                EXPECT_EQ(subjectOf(w), QStringLiteral("Rundbrief"));
                EXPECT_EQ(w.ui().edtReply->text(), QStringLiteral("antwort@example.com"));
                EXPECT_EQ(w.ui().edtreal->text(), QStringLiteral("Max Muster"));
                EXPECT_EQ(w.ui().sAbsender->text(), QStringLiteral("Max Muster / cli@example.com"));
            }},
        StartupSwitchCase{"sofortInAnyCase",
                          {QStringLiteral("/SOFORT")},
                          [](TfrmMessageEditor& w, const QString&) { EXPECT_TRUE(w.sofortMode); }},
        StartupSwitchCase{"noSofort",
                          {QStringLiteral("/S:x")},
                          [](TfrmMessageEditor& w, const QString&) { EXPECT_FALSE(w.sofortMode); }},
        StartupSwitchCase{
            "attachmentsInOrderMissingIgnored",
            {QStringLiteral("/A:$DIR/b.pdf"), QStringLiteral("/a:$DIR/none.pdf"),
             QStringLiteral("/A:$DIR/a.pdf")},
            [](TfrmMessageEditor& w, const QString& dir) {
                EXPECT_EQ(attachmentRows(w), (QStringList{dir + "/b.pdf", dir + "/a.pdf"}));
                ASSERT_EQ(w.IdMsgSend.Parts.Count(), 2u);
                EXPECT_EQ(dynamic_cast<TIdAttachment&>(w.IdMsgSend.Parts[0]).FileName,
                          (dir + "/b.pdf").toStdString());
            }},
        StartupSwitchCase{"bodyFile",
                          {QStringLiteral("/B:$DIR/body.txt")},
                          [](TfrmMessageEditor& w, const QString&) {
                              // The file's CRLF line ends appear as single line breaks in the
                              // Memo.
                              EXPECT_EQ(w.ui().Memo->toPlainText(),
                                        QStringLiteral("Liebe Leute,\nbis bald\n"));
                          }},
        StartupSwitchCase{"missingBodyFile",
                          {QStringLiteral("/B:$DIR/none.txt")},
                          [](TfrmMessageEditor& w, const QString&) {
                              EXPECT_EQ(w.ui().Memo->toPlainText(), QString());
                          }},
        StartupSwitchCase{"stampTime",
                          {QStringLiteral("/dt")},
                          [](TfrmMessageEditor& w, const QString&) {
                              EXPECT_TRUE(matches(subjectOf(w), "Ini-Betreff \\(" + Time + "\\)"))
                                  << subjectOf(w).toStdString();
                          }},
        StartupSwitchCase{"stampDateWithSubject",
                          {QStringLiteral("/DD"), QStringLiteral("/S:Rundbrief")},
                          [](TfrmMessageEditor& w, const QString&) {
                              // The date is appended to the /S: subject even though /DD comes
                              // first on the command line.
                              EXPECT_EQ(subjectOf(w),
                                        QStringLiteral("Rundbrief (%1)")
                                            .arg(QDate::currentDate().toString("dd.MM.yyyy")));
                          }},
        StartupSwitchCase{
            "stampBoth",
            {QStringLiteral("/DA")},
            [](TfrmMessageEditor& w, const QString&) {
                EXPECT_TRUE(matches(subjectOf(w), "Ini-Betreff \\(" + Date + " " + Time + "\\)"))
                    << subjectOf(w).toStdString();
            }},
        StartupSwitchCase{"stampAloneOrUnknown",
                          {QStringLiteral("/D"), QStringLiteral("/DX")},
                          [](TfrmMessageEditor& w, const QString&) {
                              EXPECT_EQ(subjectOf(w), QStringLiteral("Ini-Betreff"));
                          }},
        StartupSwitchCase{"otherConfiguration",
                          {QStringLiteral("/INI:$DIR/other.ini")},
                          [](TfrmMessageEditor& w, const QString& dir) {
                              EXPECT_EQ(w.iniFileName, dir + "/other.ini");
                              EXPECT_EQ(w.senderEmail, "other@example.com");
                              EXPECT_EQ(subjectOf(w), QStringLiteral("Anderer"));
                              EXPECT_EQ(w.ui().edtreal->text(), QString());
                          }},
        StartupSwitchCase{"missingConfigurationKeepsMailIni",
                          {QStringLiteral("/ini:$DIR/none.ini")},
                          [](TfrmMessageEditor& w, const QString& dir) {
                              EXPECT_EQ(w.iniFileName, dir + "/Mail.ini");
                              EXPECT_EQ(subjectOf(w), QStringLiteral("Ini-Betreff"));
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// The Dateien entries of Mail.ini replace both the list and the body given on the command line.
// With the list loaded, the address column is widened to 200.
TEST_F(StartupTest, ConfigurationFilesReplaceThoseOfTheCommandLine) {
    write("first.csv", "A;B;a@example.com;w\r\nC;D;c@example.com;m\r\nE;F;e@example.com;w\r\n");
    write("second.csv", "Neu;Nina;nina@example.com;w\r\n");
    write("cli.txt", "vom Aufruf");
    write("conf.txt", "aus der Konfiguration");
    write("Mail.ini", "[Dateien]\r\nEmpfaenger=" + dir.file("second.csv") +
                          "\r\nNachricht=" + dir.file("conf.txt") + "\r\n");
    start({path("first.csv"), QStringLiteral("/B:") + path("cli.txt")});
    EXPECT_EQ(window->empfaengerliste().gridRowCount(), 2);
    EXPECT_EQ(window->empfaengerliste().cell(0, 1), QStringLiteral("Neu"));
    EXPECT_EQ(ui().Memo->toPlainText(), QStringLiteral("aus der Konfiguration"));
    EXPECT_EQ(ui().empfaengerliste->columnWidth(2), 200);
}

// The header line and the empty third line are warned about with their line numbers, yet all three
// lines go into the grid: three plus the header makes four rows.
TEST_F(StartupTest, ListWarningsAppearDuringStartUp) {
    write("list.csv", "Name;Vorname;Email;Typ\r\nMüller;Anna;anna@example.com;w\r\n\r\n");
    start({path("list.csv"), QStringLiteral("/sofort")});
    EXPECT_EQ(prompter.warnings,
              (QStringList{QStringLiteral("Achtung: Fehlerhafte Mailadresse in Zeile 1: "
                                          "Name;Vorname;Email;Typ"),
                           QStringLiteral("Achtung: Fehlerhafte Mailadresse in Zeile 3: ")}));
    EXPECT_EQ(window->empfaengerliste().gridRowCount(), 4);
}

// The constructor alone reports the log file it cannot create, with its full path.
TEST_F(StartupTest, UncreatableSendLogIsReported) {
    const QString folder = unwritableDir();
    window = std::make_unique<TfrmMessageEditor>(folder, QStringList{}, prompter);
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].contains(folder + "/Email.log"))
        << prompter.errors[0].toStdString();
}

// Without a list and with a subject, the automatic send has nothing to do: the window closes
// and the settings are saved as at every closing.
TEST_F(StartupTest, SofortModeClosesTheWindowAfterShowing) {
    // With /sofort and a subject but no list, FormShow closes the window at once. Closing writes
    // the settings as every close does, so Mail.ini now exists.
    start({QStringLiteral("/sofort"), QStringLiteral("/S:Rundbrief")});
    ui().show();
    window->FormShow();
    EXPECT_FALSE(ui().isVisible());
    EXPECT_EQ(iniValue(path("Mail.ini"), "Email", "Personalemail"),
              TfrmMessageEditor::DefaultPersonalEmail);
}

// Without /sofort, FormShow leaves the window open and writes nothing.
TEST_F(StartupTest, WithoutSofortModeShowingChangesNothing) {
    start();
    ui().show();
    window->FormShow();
    EXPECT_TRUE(ui().isVisible());
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini")));
}
