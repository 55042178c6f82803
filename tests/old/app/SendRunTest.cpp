#include "IdCoder3To4.h"
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SendTestData.h"
#include "SmtpTestServer.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <climits>
#include <optional>

namespace {

using namespace sendtest;

const QString Body = QStringLiteral("Liebe Grüße aus Köln.\n.Zeile mit Punkt\nEnde");
const QDateTime MarchFifth(QDate(2007, 3, 5), QTime(9, 5, 0));

} // namespace

// A window whose Mail.ini points at a real SMTP server started for the test, with the salutation
// on (template "Sehr geehrte%m/w %Name,"), a sent-objects folder beside the program and a clock
// that stands on 5 March 2007, 9:05.
class SendRunTest : public WindowTest {
protected:
    void startServer(const SmtpTestServer::Options& options = {}) { server.emplace(options); }

    void writeMailIni(int port, int authType = 1, const std::string& sentObjects = ".\\Gesendet") {
        sendtest::writeMailIni(path("Mail.ini"), port, authType, sentObjects);
        TIniFile(path("Mail.ini")).WriteString("Email", "Subject", "Rundbrief");
    }

    // Starts the window on the server with a list; the body and the copies are set in it.
    TfrmMessageEditor& startWithList(const std::string& list = ThreeRecipients) {
        if (!server)
            startServer();
        writeMailIni(server->port());
        start({write("Liste.csv", list)});
        window->clock = [] { return MarchFifth; };
        ui().Memo->setPlainText(Body);
        ui().edtCC->setText(QStringLiteral("kopie@example.com"));
        ui().edtBCC->setText(QStringLiteral("blind@example.com"));
        return *window;
    }

    // The send as the tool button runs it: an error ends up in the error box.
    void send() {
        window->guarded([this] { window->sendenClick(); });
    }

    std::vector<std::string> logLines() const { return lines(read("Email.log")); }
    QString status() { return ui().statusMessagePanel->text(); }
    QString sentCopy(const QString& name) const {
        return QDir(programDir()).filePath(QStringLiteral("Gesendet/") + name);
    }

    std::optional<SmtpTestServer> server;
};

// Three rows: three mails in grid order, each with its own salutation, the typed text, the
// window's fields, the blind copy only in the envelope; three log lines and one sent copy.
TEST_F(SendRunTest, ListRunSendsOneMailPerRowInGridOrder) {
    startWithList();
    ui().cboPriority->setCurrentIndex(1);
    prompter.answerConfirm(true);
    ui().senden->click();

    EXPECT_EQ(prompter.questions, QStringList{listQuestion(3)});
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
    const std::vector<ReceivedMail> mails = server->mails();
    ASSERT_EQ(mails.size(), 3u);
    for (std::size_t i = 0; i < mails.size(); ++i) {
        const char* const address = ThreeMails[i].address;
        SCOPED_TRACE(address);
        const ReceivedMail& mail = mails[i];
        EXPECT_TRUE(mail.authenticated);
        EXPECT_EQ(mail.mailFrom, Sender);
        EXPECT_EQ(mail.rcptTos,
                  (std::vector<std::string>{address, "kopie@example.com", "blind@example.com"}));
        const MailSummary summary = CheckMail(mail.raw);
        EXPECT_TRUE(summary.defects.empty());
        EXPECT_EQ(summary.body,
                  std::string(ThreeMails[i].salutation) + "\n\n" + Body.toStdString() + "\n");
        EXPECT_EQ(summary.header("To"), address);
        EXPECT_EQ(summary.header("From"), "Max Absender <absender@example.com>");
        EXPECT_EQ(summary.header("Subject"), "Rundbrief");
        EXPECT_EQ(summary.header("Cc"), "kopie@example.com");
        EXPECT_EQ(summary.header("Reply-To"), "antwort@example.com");
        EXPECT_EQ(summary.headerCount("Bcc"), 0);
        EXPECT_EQ(summary.header("X-Priority"), "2");
        EXPECT_EQ(summary.headerCount("Disposition-Notification-To"), 0);
        EXPECT_EQ(summary.contentType, "text/plain");
        EXPECT_NE(summary.header("Content-Type").find("charset="), std::string::npos)
            << summary.header("Content-Type");
    }
    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "05.03.2007 09:05:00\tanna@example.com\tRundbrief\r");
    EXPECT_EQ(log[2], "05.03.2007 09:05:00\tdieter@example.com\tRundbrief\r");
    EXPECT_EQ(TempDir::read(sentCopy(QStringLiteral("Rundbrief-20070305-95.txt")).toStdString()),
              "Liebe Grüße aus Köln.\r\n.Zeile mit Punkt\r\nEnde");
    EXPECT_EQ(QDir(QDir(programDir()).filePath(QStringLiteral("Gesendet"))).entryList(QDir::Files),
              QStringList{QStringLiteral("Rundbrief-20070305-95.txt")});
    EXPECT_EQ(status(), QStringLiteral("Mailversand durchgeführt."));
    EXPECT_TRUE(ui().Progress->isHidden());
    EXPECT_EQ(ui().Progress->maximum(), 4);
}

// Each mail is one connection: greeting, extended greeting, reset, LOGIN with the stored
// account, envelope, data, quit; three rows make three such conversations.
TEST_F(SendRunTest, EveryMailIsAConnectionOfItsOwn) {
    const std::string host = TIdSMTP().LocalHostName();
    std::vector<ConnectionScript> scripts;
    for (const ExpectedMail& expected : ThreeMails) {
        const std::string address = expected.address;
        scripts.push_back(
            {"220 hier\r\n",
             {Expect("ehlo " + host, "250-hier\r\n250 AUTH LOGIN\r\n"),
              Expect("Rset", "250 ok\r\n"), Expect("auth LOGIN", "334 VXNlcm5hbWU6\r\n"),
              Expect(EncodeBase64Line(SmtpTestServer::kUser), "334 UGFzc3dvcmQ6\r\n"),
              Expect(EncodeBase64Line(SmtpTestServer::kPassword), "235 ok\r\n"),
              Expect("Mail from:<absender@example.com>", "250 ok\r\n"),
              Expect("RCPT to:<" + address + ">", "250 ok\r\n"), Expect("Data", "354 los\r\n"),
              Data("250 angenommen\r\n"), Expect("Quit", "")}});
    }
    ScriptedServer fake(std::move(scripts));
    writeMailIni(fake.port());
    start({write("Liste.csv", ThreeRecipients)});
    ui().Memo->setPlainText(QStringLiteral(".Punkt"));
    prompter.answerConfirm(true);
    send();
    EXPECT_EQ(fake.finish(), "");
    ASSERT_EQ(fake.dataBlocks().size(), 3u);
    EXPECT_NE(fake.dataBlocks()[1].find("\r\n\r\nSehr geehrter Herr Schmidt,\r\n\r\n..Punkt\r\n"),
              std::string::npos)
        << fake.dataBlocks()[1];
}

// Authentication type 1 logs in with the stored account; 0 sends without logging in.
TEST_F(SendRunTest, AuthenticationTypeDecidesTheLogin) {
    startServer();
    for (const int authType : {0, 1}) {
        SCOPED_TRACE(authType);
        writeMailIni(server->port(), authType);
        restart();
        ui().edtTo->setText(QStringLiteral("einzel@example.com"));
        send();
        EXPECT_EQ(window->SMTP.AuthenticationType, authType == 1 ? atLogin : atNone);
        EXPECT_EQ(window->SMTP.UserId, SmtpTestServer::kUser);
        EXPECT_EQ(window->SMTP.Password, SmtpTestServer::kPassword);
        ASSERT_FALSE(server->mails().empty());
        EXPECT_EQ(server->mails().back().authenticated, authType == 1);
    }
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
}

// A typed address gets the text alone: no salutation, no question, no copy, no progress bar,
// no closing text.
TEST_F(SendRunTest, TypedAddressGetsTheTextAlone) {
    startServer();
    writeMailIni(server->port());
    start();
    window->clock = [] { return MarchFifth; };
    ui().Memo->setPlainText(Body);
    ui().edtTo->setText(QStringLiteral("einzel@example.com"));
    ui().senden->click();

    EXPECT_TRUE(prompter.questions.isEmpty());
    const std::vector<ReceivedMail> mails = server->mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"einzel@example.com"});
    EXPECT_EQ(CheckMail(mails[0].raw).body, Body.toStdString() + "\n");
    EXPECT_FALSE(QFileInfo::exists(QDir(programDir()).filePath(QStringLiteral("Gesendet"))));
    EXPECT_TRUE(ui().Progress->isHidden());
    EXPECT_EQ(status(), QStringLiteral("Mail ist an einzel@example.com versendet worden."));
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"05.03.2007 09:05:00\teinzel@example.com\tRundbrief\r"});
}

// Without a list and without an address the send does nothing visible.
TEST_F(SendRunTest, EmptyAddressWithoutListSendsNothing) {
    startServer();
    writeMailIni(server->port());
    start();
    send();
    EXPECT_TRUE(server->mails().empty());
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(status(), QString());
}

// A blank subject answered with no shows the recipient tab with the cursor in the subject.
TEST_F(SendRunTest, BlankSubjectAnsweredNoShowsTheSubjectField) {
    startWithList();
    ui().edtSubject->setText(QStringLiteral("  \t"));
    ui().pnlTopleft->setCurrentIndex(0);
    prompter.answerConfirm(false);
    send();

    EXPECT_EQ(prompter.questions, QStringList{QStringLiteral(
                                      "Wollen Sie wirklich keinen Betreff der E-mail eingeben?")});
    EXPECT_EQ(ui().pnlTopleft->currentWidget(), ui().TabSheet4);
    EXPECT_EQ(ui().focusWidget(), ui().edtSubject);
    EXPECT_TRUE(server->mails().empty());
    EXPECT_TRUE(logLines().empty());
}

// Answered with yes, the run goes on; the copy's name starts with the folder and a hyphen.
TEST_F(SendRunTest, BlankSubjectAnsweredYesSendsWithCopyNamedFromTheDate) {
    startWithList("Müller;;anna@example.com;w\r\n");
    ui().edtSubject->clear();
    prompter.answerConfirm(true).answerConfirm(true);
    send();
    EXPECT_EQ(prompter.questions.size(), 2);
    EXPECT_EQ(server->mails().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(sentCopy(QStringLiteral("-20070305-95.txt"))));
}

TEST_F(SendRunTest, ListQuestionAnsweredNoSendsNothing) {
    startWithList();
    prompter.answerConfirm(false);
    send();
    EXPECT_TRUE(server->mails().empty());
    EXPECT_TRUE(logLines().empty());
    EXPECT_FALSE(QFileInfo::exists(QDir(programDir()).filePath(QStringLiteral("Gesendet"))));
}

// The automatic send asks nothing about the list and leaves no closing text.
TEST_F(SendRunTest, SofortModeSendsWithoutListQuestionAndCloses) {
    startWithList();
    window->sofortMode = true;
    ui().show();
    window->FormShow();
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(server->mails().size(), 3u);
    EXPECT_EQ(status(), QStringLiteral("Mail ist an dieter@example.com versendet worden."));
    EXPECT_FALSE(ui().isVisible());
}

TEST_F(SendRunTest, SofortModeStillAsksAboutABlankSubject) {
    startWithList();
    window->sofortMode = true;
    ui().edtSubject->clear();
    prompter.answerConfirm(false);
    ui().show();
    window->FormShow();
    EXPECT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(server->mails().empty());
}

// A row without an address is skipped without a line in the log; the bar still advances.
TEST_F(SendRunTest, BlankAddressRowIsSkippedSilently) {
    startWithList("Müller;;anna@example.com;w\r\nLeer;Zeile; ;m\r\nKunz;;dieter@example.com;x\r\n");
    prompter.warnings.clear();
    prompter.answerConfirm(true);
    send();
    const std::vector<ReceivedMail> mails = server->mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].rcptTos[0], "dieter@example.com");
    EXPECT_EQ(logLines().size(), 2u);
    EXPECT_EQ(ui().Progress->value(), 4);
}

// The server refuses the second of five: the run ends there with the error shown, the failed
// mail keeps its log line, later rows get nothing, status and progress bar stay, and the
// automatic send leaves the window open.
TEST_F(SendRunTest, FirstErrorEndsTheRunAndKeepsTheWindowOpen) {
    startServer({true, {"bernd@example.com"}});
    startWithList(ThreeRecipients + "Vier;;vier@example.com;m\r\nFuenf;;fuenf@example.com;w\r\n");
    ui().edtCC->clear();
    window->sofortMode = true;
    ui().show();
    window->FormShow();

    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(prompter.errors[0], QStringLiteral("550 5.1.1 Mailbox unavailable."));
    const std::vector<ReceivedMail> mails = server->mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos[0], "anna@example.com");
    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "05.03.2007 09:05:00\tbernd@example.com\tRundbrief\r");
    EXPECT_EQ(status(), QStringLiteral("Mail wird an bernd@example.com versendet"));
    EXPECT_FALSE(ui().Progress->isHidden());
    EXPECT_EQ(ui().Progress->value(), 2);
    EXPECT_TRUE(ui().isVisible());
    EXPECT_FALSE(window->SMTP.IsConnected());
}

// A subject holding a path separator cannot name the copy; the run stops before any mail.
TEST_F(SendRunTest, SubjectWithPathSeparatorStopsBeforeAnyMail) {
    for (const char* subject : {"Brief/Teil", "..\\Brief"}) {
        SCOPED_TRACE(subject);
        startWithList();
        ui().edtSubject->setText(QString::fromUtf8(subject));
        prompter.answerConfirm(true);
        send();
        ASSERT_EQ(prompter.errors.size(), 1);
        EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("Datei ")));
        EXPECT_TRUE(prompter.errors[0].endsWith(QStringLiteral(" kann nicht erstellt werden.")));
        EXPECT_TRUE(server->mails().empty());
        EXPECT_TRUE(logLines().empty());
        prompter.errors.clear();
        prompter.questions.clear();
    }
}

// The copy goes into the folder as configured; a leading ".\" means the program's folder, an
// empty setting means no copy.
TEST_F(SendRunTest, SentCopyFolderFollowsTheSetting) {
    startServer();
    const std::string elsewhere = dir.file("Ablage");
    struct Case {
        std::string setting;
        std::optional<std::string> folder;
    } cases[] = {{".\\Gesendet", dir.file("Gesendet")},
                 {"./Ausgang", dir.file("Ausgang")},
                 {elsewhere, elsewhere},
                 {"  ", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        writeMailIni(server->port(), 1, c.setting);
        restart({write("Liste.csv", "A;;a@example.com;w\r\n")});
        window->clock = [] { return MarchFifth; };
        prompter.answerConfirm(true);
        send();
        if (c.folder) {
            EXPECT_TRUE(QFileInfo::exists(
                QString::fromStdString(*c.folder + "/Rundbrief-20070305-95.txt")));
        }
    }
    EXPECT_EQ(QDir(programDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Ablage"), QStringLiteral("Ausgang"),
                           QStringLiteral("Gesendet")}));
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
}

// The marked row, after its own question, with the salutation the list run would give it;
// no copy and no progress bar.
TEST_F(SendRunTest, MarkedRecipientGetsItsMailAfterTheQuestion) {
    startWithList();
    ui().empfaengerliste->setCurrentIndex(window->empfaengerliste().index(1, 0));
    for (const bool yes : {false, true}) {
        prompter.answerConfirm(yes);
        ui().anmarkiertenEmpfngerversenden1->trigger();
    }
    EXPECT_EQ(prompter.questions,
              QStringList(2, QStringLiteral("Wollen Sie diese Mail an Schmidt Bernd "
                                            "(bernd@example.com) verschicken?\r\n"
                                            "(von absender@example.com)")));
    const std::vector<ReceivedMail> mails = server->mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos[0], "bernd@example.com");
    EXPECT_EQ(CheckMail(mails[0].raw).body,
              "Sehr geehrter Herr Schmidt,\n\n" + Body.toStdString() + "\n");
    EXPECT_FALSE(QFileInfo::exists(QDir(programDir()).filePath(QStringLiteral("Gesendet"))));
    EXPECT_TRUE(ui().Progress->isHidden());
    EXPECT_EQ(status(), QStringLiteral("Mail ist an bernd@example.com versendet worden."));
}

TEST_F(SendRunTest, MarkedRecipientWithoutSalutationGetsTheTextAlone) {
    startWithList();
    ui().useAnrede->setChecked(false);
    prompter.answerConfirm(true);
    window->anmarkiertenEmpfngerversenden1Click();
    ASSERT_EQ(server->mails().size(), 1u);
    EXPECT_EQ(server->mails()[0].rcptTos[0], "anna@example.com");
    EXPECT_EQ(CheckMail(server->mails()[0].raw).body, Body.toStdString() + "\n");
}

// The read receipt goes to the sender as the From header shows it.
TEST_F(SendRunTest, ReadReceiptGoesToTheSender) {
    startServer();
    writeMailIni(server->port());
    struct Case {
        const char* displayName;
        const char* receipt;
        const char* header;
    } cases[] = {{"", "absender@example.com", "absender@example.com"},
                 {"Max", "Max <absender@example.com>", "\"Max\" <absender@example.com>"}};
    for (const Case& c : cases) {
        restart();
        ui().edtreal->setText(QString::fromUtf8(c.displayName));
        ui().chkReturnReciept->setChecked(true);
        ui().edtTo->setText(QStringLiteral("einzel@example.com"));
        send();
        EXPECT_EQ(window->IdMsgSend.ReceiptRecipient.Text(), c.receipt);
        ASSERT_FALSE(server->mails().empty());
        EXPECT_EQ(CheckMail(server->mails().back().raw).header("Disposition-Notification-To"),
                  c.header);
    }
}

// A line break in any field that ends up in a header or a command refuses the mail before
// its log line; the field is named in the message.
TEST_F(SendRunTest, LineBreakInAFieldRefusesTheMail) {
    startServer();
    writeMailIni(server->port());
    struct Case {
        const char* field;
        std::function<void(TfrmMessageEditor&)> set;
    } cases[] = {
        {"Betreff",
         [](TfrmMessageEditor& w) {
             w.ui().edtSubject->setText(QStringLiteral("Hallo\r\nBcc: x@example.com"));
         }},
        {"CC", [](TfrmMessageEditor& w) { w.ui().edtCC->setText(QStringLiteral("a@b.de\nX: y")); }},
        {"BCC", [](TfrmMessageEditor& w) { w.ui().edtBCC->setText(QStringLiteral("a@b.de\r")); }},
        {"Antwort-Adresse",
         [](TfrmMessageEditor& w) { w.ui().edtReply->setText(QStringLiteral("a@b.de\n")); }},
        {"Angezeigter Name",
         [](TfrmMessageEditor& w) { w.ui().edtreal->setText(QStringLiteral("Max\nMuster")); }},
        {"Email-Adresse", [](TfrmMessageEditor& w) { w.senderEmail = "a@b.de\r\nRCPT to:<c>"; }},
        {"Empfänger",
         [](TfrmMessageEditor& w) {
             w.ui().edtTo->setText(QStringLiteral("a@b.de>\r\nRCPT to:<c@d.de"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        restart();
        ui().edtTo->setText(QStringLiteral("einzel@example.com"));
        c.set(*window);
        send();
        ASSERT_EQ(prompter.errors.size(), 1);
        EXPECT_EQ(prompter.errors[0],
                  QStringLiteral("Das Feld \"%1\" enthält einen Zeilenumbruch. Die Mail wird "
                                 "nicht versendet.")
                      .arg(QString::fromUtf8(c.field)));
        prompter.errors.clear();
    }
    EXPECT_TRUE(server->mails().empty());
    EXPECT_TRUE(logLines().empty());
}

// An edited grid cell with a line break stops the list run at that row.
TEST_F(SendRunTest, LineBreakInAGridCellStopsTheRunAtThatRow) {
    startWithList();
    window->empfaengerliste().setCell(RecipientListModel::ColEmail, 2,
                                      QStringLiteral("bernd@example.com\r\nDATA"));
    prompter.answerConfirm(true);
    send();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].contains(QStringLiteral("\"Empfänger\"")));
    EXPECT_EQ(server->mails().size(), 1u);
    EXPECT_EQ(logLines().size(), 1u);
}

// The time limit of Mail.ini reaches the client: a server that never greets ends the send
// with the time-out error instead of a hang.
TEST_F(SendRunTest, SilentServerEndsTheSendAfterTheTimeLimit) {
    ScriptedServer silent({{"", {Pause(4000)}}}, 8000);
    writeMailIni(silent.port());
    TIniFile(path("Mail.ini")).WriteInteger("Smtp", "Timeout", 1);
    start();
    ui().edtTo->setText(QStringLiteral("einzel@example.com"));
    send();
    EXPECT_EQ(window->SMTP.Timeout(), 1000);
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].contains(QStringLiteral("Zeitüberschreitung")))
        << prompter.errors[0].toStdString();
    EXPECT_EQ(logLines().size(), 1u);
}

// The list run builds each body by the salutation rule: off gives the text alone, an empty
// template two empty lines before it, a template the user typed is used as it stands.
TEST_F(SendRunTest, ListRunBodyFollowsTheSalutationSwitchAndTemplate) {
    struct Case {
        bool useAnrede;
        QString tmpl;
        std::string start;
    } cases[] = {{false, QStringLiteral("Hallo %Vorname,"), ""},
                 {true, QString(), "\n\n"},
                 {true, QStringLiteral("Liebe Freunde,"), "Liebe Freunde,\n\n"},
                 {true, QStringLiteral("Hallo %Vorname %Name,"), "Hallo Bernd Schmidt,\n\n"}};
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl.toStdString());
        startWithList("Schmidt;Bernd;bernd@example.com;m\r\n");
        ui().useAnrede->setChecked(c.useAnrede);
        ui().Anrede->setEditText(c.tmpl);
        prompter.answerConfirm(true);
        send();
        ASSERT_FALSE(server->mails().empty());
        EXPECT_EQ(CheckMail(server->mails().back().raw).body, c.start + Body.toStdString() + "\n");
    }
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
}

// A subject with a line break stops a list run before its copy is written.
TEST_F(SendRunTest, LineBreakInTheSubjectStopsTheListRunBeforeTheCopy) {
    startWithList();
    ui().edtSubject->setText(QStringLiteral("Rundbrief\nBcc: alle@example.com"));
    prompter.answerConfirm(true);
    send();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].contains(QStringLiteral("\"Betreff\"")));
    EXPECT_FALSE(QFileInfo::exists(QDir(programDir()).filePath(QStringLiteral("Gesendet"))));
    EXPECT_TRUE(server->mails().empty());
    EXPECT_TRUE(logLines().empty());
}

// The Timeout key in seconds becomes the client's limit; 0 is no limit, a negative value the
// default of 60 seconds, a huge one the largest limit there is.
TEST_F(SendRunTest, TimeoutSettingBecomesTheClientsLimit) {
    start();
    const struct {
        int seconds;
        int milliseconds;
    } cases[] = {{0, 0}, {7, 7000}, {-5, 60000}, {INT_MAX, INT_MAX / 1000 * 1000}};
    for (const auto& c : cases) {
        window->smtpTimeout = c.seconds;
        window->configureSmtpClient();
        EXPECT_EQ(window->SMTP.Timeout(), c.milliseconds) << c.seconds;
    }
}
