/*
 * Tests complete mailing runs of the window against local SMTP servers. SmtpTestServer accepts
 * mail or refuses listed addresses, while ScriptedServer replays a fixed dialogue with delayed
 * replies. MailingRunTest writes Mail.ini with the server's port and a per-minute limit, loads a
 * list, and swaps the window's clock and the run control's clock and pause for a fake elapsed
 * time. As a result, waits for the limit take no real time, and every pause records the status
 * text and may run onPause. Tests act in the middle of a run through onPause or a zero-interval
 * timer: they check command states, press Abbrechen or close the window. Afterwards they compare
 * the mails the server received, the log times and the final status.
 */
#include "MailCheck.h"
#include "ScriptedServer.h"
#include "SendTestData.h"
#include "SmtpTestServer.h"
#include "WindowFixture.h"

#include "IdAntiFreezeBase.h"
#include "IdSMTP.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>

namespace {

using namespace sendtest;
using std::chrono::milliseconds;

// Five rows of four semicolon-separated fields. FiveAddresses lists their third fields in the same
// order, so addressRange can name what a run should deliver.
const std::string FiveRecipients = "Eins;Anna;a1@example.com;w\r\n"
                                   "Zwei;Bernd;b2@example.com;m\r\n"
                                   "Drei;Clara;c3@example.com;w\r\n"
                                   "Vier;Dora;d4@example.com;w\r\n"
                                   "Fuenf;Emil;e5@example.com;m\r\n";
const char* const FiveAddresses[] = {"a1@example.com", "b2@example.com", "c3@example.com",
                                     "d4@example.com", "e5@example.com"};
// The fixed base of the fake run clock; logSeconds measures every log line from it.
const QDateTime RunStart(QDate(2026, 12, 12), QTime(10, 0, 0));

// Takes the first RCPT TO of each mail in arrival order. A mail without one gives an empty string,
// so every mail keeps its position in the result.
std::vector<std::string> recipientsOf(const std::vector<ReceivedMail>& mails) {
    std::vector<std::string> addresses;
    for (const ReceivedMail& mail : mails)
        addresses.push_back(mail.rcptTos.empty() ? std::string() : mail.rcptTos.front());
    return addresses;
}

// Half-open range: addressRange(0, 2) is the first two addresses and addressRange(2, 5) the last
// three.
std::vector<std::string> addressRange(std::size_t first, std::size_t end) {
    return {std::begin(FiveAddresses) + first, std::begin(FiveAddresses) + end};
}

// The log lines' times as seconds after RunStart.
std::vector<qint64> logSeconds(const std::string& log) {
    std::vector<qint64> seconds;
    for (const std::string& line : lines(log)) {
        // Each log line begins with a 19-character time stamp in this format. A line stamped one
        // minute into the run gives 60.
        const QDateTime at = QDateTime::fromString(QString::fromStdString(line.substr(0, 19)),
                                                   QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        seconds.push_back(RunStart.secsTo(at));
    }
    return seconds;
}

} // namespace

// A window on a test server with a list, no sent copies, and a run clock that only moves when
// the run pauses for its limit per minute: the pauses advance it and may act.
class MailingRunTest : public WindowTest {
protected:
    // The limit goes under Smtp/MaxProMinute, where start-up reads it, and a fixed subject is
    // added to the base file.
    void writeMailIni(int port, int maxPerMinute = 0) {
        sendtest::writeMailIni(path("Mail.ini"), port, 0, "");
        TIniFile ini(path("Mail.ini"));
        ini.WriteString("Email", "Subject", "Rundbrief");
        ini.WriteInteger("Smtp", "MaxProMinute", maxPerMinute);
    }

    TfrmMessageEditor& startOn(int port, const std::string& list, int maxPerMinute = 0) {
        writeMailIni(port, maxPerMinute);
        // A bare first argument is loaded as the recipient list at start-up.
        start({write("Liste.csv", list)});
        // The second body line starts with a dot, so a delivered body that keeps ".Punkt" shows
        // the dot survived the SMTP transfer.
        ui().Memo->setPlainText(QStringLiteral("Text der Mail.\n.Punkt"));
        // The window's clock stamps the log lines and the run control's clock drives the pacing.
        // Both read elapsed, so the two always agree.
        window->clock = [this] { return RunStart.addMSecs(elapsed.count()); };
        window->runControl.setClock([this] { return SendPacer::Clock::time_point(elapsed); });
        // The pause never sleeps. It advances elapsed by the requested span and records the status
        // before onPause runs, so onPause sees the countdown text of that pause.
        window->runControl.setPause([this](milliseconds span) {
            elapsed += span;
            pauseTexts << status();
            if (onPause)
                onPause();
        });
        return *window;
    }

    // Each test answers the confirm question before calling this, because a list run asks before
    // it sends.
    void listRun() {
        window->guarded([this] { window->sendenClick(); });
    }

    QString status() { return ui().statusMessagePanel->text(); }

    // Every command that could start a send or change what is sent, and closing.
    std::vector<std::pair<std::string, bool>> commandStates() {
        // Pairs each control's name with its enabled state, so a failed expectation names the
        // control.
        MainWindowUi& w = ui();
        const std::pair<const char*, QAction*> actions[] = {
            {"Senden1", w.Senden1},
            {"anListeversenden1", w.anListeversenden1},
            {"anmarkiertenEmpfngerversenden1", w.anmarkiertenEmpfngerversenden1},
            {"abmarkiertemEmpfngerversenden1", w.abmarkiertemEmpfngerversenden1},
            {"Vorschauspeichern1", w.Vorschauspeichern1},
            {"Verteilerlisteffnen1", w.Verteilerlisteffnen1},
            {"Beenden1", w.Beenden1},
            {"Nachrichtffnen1", w.Nachrichtffnen1},
            {"Speichern1", w.Speichern1},
            {"Optionen1", w.Optionen1},
            {"MailKonfigurationffnen1", w.MailKonfigurationffnen1},
            {"MailKonfigurationsichern1", w.MailKonfigurationsichern1},
            {"editliste", w.editliste},
        };
        const std::pair<const char*, QWidget*> widgets[] = {
            {"senden", w.senden},
            {"ToolButton1", w.ToolButton1},
            {"ToolButton3", w.ToolButton3},
            {"edtfrom", w.edtfrom},
            {"edtreal", w.edtreal},
            {"edtReply", w.edtReply},
            {"selEmailProfil", w.selEmailProfil},
            {"edtSubject", w.edtSubject},
            {"cboPriority", w.cboPriority},
            {"chkReturnReciept", w.chkReturnReciept},
            {"edtCC", w.edtCC},
            {"edtBCC", w.edtBCC},
            {"empfaengerliste", w.empfaengerliste},
            {"btnAttachment", w.btnAttachment},
            {"Button1", w.Button1},
            {"useAnrede", w.useAnrede},
            {"Anrede", w.Anrede},
            {"btnBodyopen", w.btnBodyopen},
            {"btnbodysave", w.btnbodysave},
            {"Memo", w.Memo},
        };
        std::vector<std::pair<std::string, bool>> states;
        for (const auto& [name, action] : actions)
            states.emplace_back(name, action->isEnabled());
        for (const auto& [name, widget] : widgets)
            states.emplace_back(name, widget->isEnabled());
        return states;
    }

    // The fake run time starts at zero for each test.
    milliseconds elapsed{0};
    QStringList pauseTexts;
    std::function<void()> onPause;
};

// During a run (seen while it waits for its limit) every command is off and "Abbrechen" is
// offered; closing asks and, answered no, leaves the run going. After it, all is back.
TEST_F(MailingRunTest, CommandsAreOffDuringARunAndOnAfterIt) {
    // The second option lists addresses to refuse; empty means every recipient is accepted.
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    // A limit of one mail a minute forces a pause after the first mail, which gives a moment
    // inside the run to inspect.
    startOn(server.port(), FiveRecipients, 1);
    for (const auto& [name, enabled] : commandStates())
        ASSERT_TRUE(enabled) << name;
    EXPECT_TRUE(ui().btnAbbrechen->isHidden());

    int checks = 0;
    // Only the first pause checks. Later pauses return at once so they do not consume prompter
    // answers or close again.
    onPause = [&] {
        if (++checks > 1)
            return;
        for (const auto& [name, enabled] : commandStates())
            EXPECT_FALSE(enabled) << name;
        EXPECT_FALSE(ui().btnAbbrechen->isHidden());
        EXPECT_TRUE(ui().btnAbbrechen->isEnabled());
        // Answering no to the closing question makes close() return false and lets the run go on.
        prompter.answerConfirm(false);
        EXPECT_FALSE(ui().close());
    };
    // This yes is consumed by the run's own question, so questions holds that question first and
    // the closing question second.
    prompter.answerConfirm(true);
    listRun();

    EXPECT_EQ(prompter.questions.size(), 2);
    EXPECT_EQ(prompter.questions.value(1),
              QStringLiteral("Der Versand läuft noch. Wollen Sie ihn nach der laufenden Mail "
                             "abbrechen und das Programm beenden?"));
    // All five mails still go out after the refused close.
    EXPECT_EQ(recipientsOf(server.mails()), addressRange(0, 5));
    EXPECT_EQ(status(), QStringLiteral("Mailversand durchgeführt."));
    for (const auto& [name, enabled] : commandStates())
        EXPECT_TRUE(enabled) << name;
    EXPECT_TRUE(ui().btnAbbrechen->isHidden());
}

// "Abbrechen" pressed while the second of five mails is on its way: that mail is finished,
// the three after it are neither sent nor logged.
TEST_F(MailingRunTest, AbbrechenDuringTheSecondMailLeavesThreeRowsUnsent) {
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    startOn(server.port(), FiveRecipients);
    // A zero-interval timer fires whenever the run lets events through. It clicks Abbrechen as
    // soon as the status names the second address.
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [this] {
        if (status() == QStringLiteral("Mail wird an b2@example.com versendet"))
            ui().btnAbbrechen->click();
    });
    watcher.start();
    prompter.answerConfirm(true);
    listRun();
    watcher.stop();

    // The second mail is finished, so the server holds two mails and the log two lines.
    EXPECT_EQ(recipientsOf(server.mails()), addressRange(0, 2));
    EXPECT_EQ(logSeconds(read("Email.log")).size(), 2u);
    EXPECT_EQ(status(), QStringLiteral("Versand abgebrochen."));
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
    EXPECT_TRUE(ui().Progress->isHidden());
    EXPECT_TRUE(ui().senden->isEnabled());
}

// A server that takes its time: the window keeps handling its events and painting.
TEST_F(MailingRunTest, TheWindowPaintsWhileASlowServerAnswers) {
    // The client's own host name, so the scripted EHLO line matches what it sends.
    const std::string host = TIdSMTP().LocalHostName();
    // Each step delays its reply by 200 ms, so the single mail takes over a second of real time
    // for the window to paint in.
    ScriptedServer slow(
        {{"220 langsam\r\n",
          {Expect("ehlo " + host, "250 langsam\r\n", 200), Expect("Rset", "250 ok\r\n", 200),
           Expect("Mail from:<absender@example.com>", "250 ok\r\n", 200),
           Expect("RCPT to:<einzel@example.com>", "250 ok\r\n", 200),
           Expect("Data", "354 los\r\n", 200), Data("250 angenommen\r\n", 200),
           Expect("Quit", "221 tschuess\r\n")}}});
    writeMailIni(slow.port());
    start();
    TIdAntiFreezeBase::ActiveHook()->IdleTimeOut = 20;
    ui().show();
    ui().edtTo->setText(QStringLiteral("einzel@example.com"));
    ui().edtSubject->setText(QStringLiteral("Langsam"));

    int paintsDuringRun = 0;
    // Counts paint events only while the run is active. Returning false lets each paint go
    // through.
    struct PaintWatch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted();
            return false;
        }
    } watch;
    watch.painted = [&] {
        if (window->runControl.running())
            ++paintsDuringRun;
    };
    ui().Vorschau->installEventFilter(&watch);
    QTimer repainter;
    repainter.setInterval(10);
    // Requests a repaint of Vorschau every 10 ms, so paints are due throughout the run.
    QObject::connect(&repainter, &QTimer::timeout, [this] { ui().Vorschau->update(); });
    repainter.start();
    // Without a list, the send button sends one mail to the To address.
    ui().senden->click();
    repainter.stop();
    ui().Vorschau->removeEventFilter(&watch);

    // finish() is expected to report nothing, meaning the scripted dialogue was followed as
    // written.
    EXPECT_EQ(slow.finish(), "");
    EXPECT_GT(paintsDuringRun, 0);
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
}

// Six mails a minute against a real server: the seventh waits a minute, counted down in the
// status bar; no 60 seconds ever hold more than six mails.
TEST_F(MailingRunTest, PacingKeepsEveryMinuteWithinTheLimit) {
    // Fifteen recipients at six a minute: with the fake clock, mails 1 to 6 go at 0 s, 7 to 12 at
    // 60 s and 13 to 15 at 120 s.
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    std::string list;
    for (int i = 0; i < 15; ++i)
        list += "Name" + std::to_string(i) + ";;r" + std::to_string(i) + "@example.com;x\r\n";
    startOn(server.port(), list, 6);
    prompter.answerConfirm(true);
    listRun();

    EXPECT_EQ(server.mails().size(), 15u);
    const std::vector<qint64> times = logSeconds(read("Email.log"));
    ASSERT_EQ(times.size(), 15u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::size_t inMinute = 0;
        // For each mail i, counts the mails from i on that were logged less than 60 s after it.
        // Any window starting at a send time thus holds at most six.
        for (std::size_t j = i; j < times.size() && times[j] < times[i] + 60; ++j)
            ++inMinute;
        EXPECT_LE(inMinute, 6u) << "from mail " << i;
    }
    // The last of three batches is logged two minutes after the start.
    EXPECT_EQ(times.back(), 120);
    // pauseTexts index 59 is the 60th pause, so the one-minute wait runs as one-second pauses
    // counting down from 60 s to 1 s.
    EXPECT_EQ(pauseTexts.value(0),
              QStringLiteral("Höchstens 6 Mails pro Minute: nächste Mail in 60 s"));
    EXPECT_EQ(pauseTexts.value(59),
              QStringLiteral("Höchstens 6 Mails pro Minute: nächste Mail in 1 s"));
    EXPECT_EQ(status(), QStringLiteral("Mailversand durchgeführt."));
}

// A limit of two stops the run after the second mail. Abbrechen clicked in the third one-second
// pause ends the wait, so no further pause or mail follows.
TEST_F(MailingRunTest, AbbrechenAlsoEndsTheWaitForTheLimit) {
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    startOn(server.port(), FiveRecipients, 2);
    onPause = [this] {
        if (pauseTexts.size() == 3)
            ui().btnAbbrechen->click();
    };
    prompter.answerConfirm(true);
    listRun();
    EXPECT_EQ(recipientsOf(server.mails()), addressRange(0, 2));
    EXPECT_EQ(pauseTexts.size(), 3);
    EXPECT_EQ(status(), QStringLiteral("Versand abgebrochen."));
}

// Row 3 of 5 is refused: the error box shows the reply, row 3 is selected, and the run from
// the marked recipient sends rows 3 to 5 once the server takes them.
TEST_F(MailingRunTest, ARunResumesFromTheRowThatFailed) {
    // The server refuses the third address, so the run stops after two mails and shows the
    // server's 550 reply.
    SmtpTestServer refusing(SmtpTestServer::Options{false, {"c3@example.com"}});
    startOn(refusing.port(), FiveRecipients);
    prompter.answerConfirm(true);
    listRun();
    EXPECT_EQ(recipientsOf(refusing.mails()), addressRange(0, 2));
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("550")))
        << prompter.errors[0].toStdString();
    // Row 3 is the third recipient, because grid row 0 is the header.
    EXPECT_EQ(window->selectedGridRow(), 3);

    SmtpTestServer accepting(SmtpTestServer::Options{false, {}});
    // Only the port changes; the next run uses it without a restart.
    window->smtpPort = accepting.port();
    prompter.answerConfirm(true);
    ui().abmarkiertemEmpfngerversenden1->trigger();

    // The run from the marked row asks a question naming row 3.
    EXPECT_EQ(prompter.questions.value(1), listQuestion(3));
    EXPECT_EQ(recipientsOf(accepting.mails()), addressRange(2, 5));
    const MailSummary third = CheckMail(accepting.mails().front().raw);
    // The body's line ends come back as LF, and the leading dot of the last line survives the
    // transfer.
    EXPECT_EQ(third.body, "Sehr geehrte Frau Drei,\n\nText der Mail.\n.Punkt\n");
    EXPECT_EQ(status(), QStringLiteral("Mailversand durchgeführt."));
    // The second run adds no error to the one from the refused row.
    EXPECT_EQ(prompter.errors.size(), 1);
}

// The preview holds, for every row, the mail that row would get, byte for byte what the
// server stores for it (its Date and Message-ID aside), and nothing is sent or logged.
TEST_F(MailingRunTest, PreviewFilesAreTheMailsTheServerReceives) {
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    startOn(server.port(), ThreeRecipients);
    const QString folder = QString::fromStdString(dir.path()) + QStringLiteral("/vorschau");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An attachment goes with every mail and into every preview file.
    prompter.answerOpen(write("Anlage .txt", ".\r\nAnlage mit Punkt\r\n"));
    ui().btnAttachment->click();

    prompter.answerFolder(folder);
    ui().Vorschauspeichern1->trigger();
    EXPECT_EQ(prompter.folderTitles, QStringList{QStringLiteral("Vorschau speichern")});
    EXPECT_TRUE(server.mails().empty());
    // Start-up creates an empty Email.log, so only a log with content would show that something
    // was logged.
    EXPECT_FALSE(QFileInfo::exists(path("Email.log")) && !read("Email.log").empty());
    // Sorted by name; each preview file is named by row number and address.
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("1-anna@example.com.eml"),
                                  QStringLiteral("2-bernd@example.com.eml"),
                                  QStringLiteral("3-dieter@example.com.eml")}));

    prompter.answerConfirm(true);
    listRun();
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string preview =
            TempDir::read(QDir(folder).filePath(files.value(i)).toStdString());
        const MailSummary mail = CheckMail(preview);
        EXPECT_TRUE(mail.defects.empty());
        EXPECT_EQ(mail.header("To"), ThreeMails[i].address);
        EXPECT_EQ(mail.attachments.size(), 1u);
        // Message-ID and Date are removed from both sides before the comparison, because they are
        // produced anew for each mail.
        EXPECT_EQ(WithoutHeader(WithoutHeader(preview, "Message-ID"), "Date"),
                  WithoutHeader(WithoutHeader(mails[i].raw, "Message-ID"), "Date"));
    }
}

TEST_F(MailingRunTest, PreviewWithoutAFolderWritesNothing) {
    // Port 1 is used because nothing is sent; a cancelled folder dialog must stay silent.
    startOn(1, ThreeRecipients);
    prompter.answerFolder(std::nullopt);
    ui().Vorschauspeichern1->trigger();
    EXPECT_TRUE(prompter.errors.isEmpty());
}

// The limit comes from Mail.ini at start-up and is stored by OK in the setup dialog.
TEST_F(MailingRunTest, TheLimitIsASettingOfTheSetupDialog) {
    writeMailIni(25, 30);
    start();
    EXPECT_EQ(window->smtpMaxPerMinute, 30);
    // The callback runs while the modal setup dialog is open. It checks the value loaded from
    // Mail.ini, sets 6 and presses BitBtn1.
    prompter.answerModal([](QDialog& dialog) {
        auto& setup = static_cast<SetupDialogUi&>(dialog);
        EXPECT_EQ(setup.edtMaxProMinute->value(), 30);
        setup.edtMaxProMinute->setValue(6);
        setup.BitBtn1->click();
    });
    ui().Optionen1->trigger();
    // OK stores the new limit both in the window and in Mail.ini.
    EXPECT_EQ(window->smtpMaxPerMinute, 6);
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "MaxProMinute"), "6");
}

// Closing during a run, agreed: the run ends after the mail on its way, then the window
// closes as any close does.
TEST_F(MailingRunTest, ClosingDuringARunEndsItAndThenCloses) {
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    // A limit of one puts the first pause right after the first mail. Closing there stops the run
    // before a second mail.
    startOn(server.port(), FiveRecipients, 1);
    bool closed = false;
    QObject::connect(&ui(), &MainWindowUi::closing, [&] { closed = true; });
    onPause = [&] {
        if (pauseTexts.size() != 1)
            return;
        prompter.answerConfirm(true);
        // close() is refused while the run is going; the closing is carried out after the run.
        EXPECT_FALSE(ui().close());
    };
    prompter.answerConfirm(true);
    listRun();
    EXPECT_EQ(recipientsOf(server.mails()), addressRange(0, 1));
    EXPECT_EQ(status(), QStringLiteral("Versand abgebrochen."));
    EXPECT_FALSE(closed);
    // The deferred closing happens only once pending events are processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
}
