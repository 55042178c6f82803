#include "SendWindowFixture.h"

#include "ui/SendWorker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <optional>
#include <utility>
#include <vector>

TEST_F(SendWindowTest, ListRunAsksFirstAndEndsWithItsClosingText) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(runEnded());

    EXPECT_EQ(prompter.questions, QStringList{listQuestion(3)});
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
    EXPECT_EQ(
        recipientsOf(server.mails()),
        (std::vector<std::string>{"anna@example.com", "bernd@example.com", "dieter@example.com"}));
    EXPECT_EQ(checkMail(server.mails()[1].raw).body,
              "Sehr geehrter Herr Schmidt,\n\n" + kBody.toStdString() + "\n");
    EXPECT_EQ(status(), QStringLiteral("Mailversand durchgeführt."));
    EXPECT_TRUE(progress().isHidden());
    EXPECT_EQ(progress().maximum(), 3);
    EXPECT_EQ(progress().value(), 3);
    ASSERT_EQ(prompter.summaries.size(), 1u);
    EXPECT_EQ(prompter.summaries[0].sent, 3);
}

// A typed address gets the text alone: no question, no progress bar, no closing text.
TEST_F(SendWindowTest, TypedAddressGetsTheTextAloneWithoutAQuestion) {
    SmtpTestServer server;
    startOn(server, std::nullopt);
    the<QLineEdit>("recipientEdit").setText(QStringLiteral("einzel@example.com"));
    clickSend();
    ASSERT_TRUE(runEnded());

    EXPECT_TRUE(prompter.questions.isEmpty());
    ASSERT_EQ(server.mails().size(), 1u);
    EXPECT_EQ(checkMail(server.mails()[0].raw).body, kBody.toStdString() + "\n");
    EXPECT_EQ(checkMail(server.mails()[0].raw).header("To"), "einzel@example.com");
    EXPECT_TRUE(progress().isHidden());
    EXPECT_EQ(status(), QStringLiteral("Mail ist an einzel@example.com versendet worden."));
}

// Without a list and without an address the send says so and sends nothing.
TEST_F(SendWindowTest, EmptyAddressWithoutListSaysSoAndSendsNothing) {
    SmtpTestServer server;
    startOn(server, std::nullopt);
    the<QLineEdit>("recipientEdit").setText(QStringLiteral("  "));
    clickSend();
    EXPECT_FALSE(window->isSending());
    EXPECT_EQ(prompter.warnings,
              QStringList{QStringLiteral("Es ist kein Empfänger angegeben. Bitte geben Sie eine "
                                         "Adresse ein oder öffnen Sie eine Verteilerliste.")});
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(server.mails().empty());
}

// A blank subject answered with no shows the recipient tab with the cursor in the subject.
TEST_F(SendWindowTest, BlankSubjectAnsweredNoShowsTheSubjectField) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    window->show();
    the<QLineEdit>("subjectEdit").setText(QStringLiteral("  \t"));
    the<QTabWidget>("topLeftPanel").setCurrentIndex(0);
    prompter.answerConfirm(false);
    clickSend();

    EXPECT_EQ(prompter.questions, QStringList{QStringLiteral(
                                      "Wollen Sie wirklich keinen Betreff der E-mail eingeben?")});
    EXPECT_EQ(the<QTabWidget>("topLeftPanel").currentWidget(), &the<QWidget>("recipientTab"));
    EXPECT_EQ(window->focusWidget(), &the<QLineEdit>("subjectEdit"));
    EXPECT_FALSE(window->isSending());
}

TEST_F(SendWindowTest, ListQuestionAnsweredNoSendsNothing) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    prompter.answerConfirm(false);
    clickSend();
    EXPECT_FALSE(window->isSending());
    EXPECT_TRUE(progress().isHidden());
    EXPECT_TRUE(server.mails().empty());
}

// The marked row, after its own question, with the salutation the list run would give it.
TEST_F(SendWindowTest, MarkedRecipientGetsItsMailAfterTheQuestion) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    QTableView& table = the<QTableView>("recipientTable");
    table.setCurrentIndex(table.model()->index(1, 0));
    for (const bool yes : {false, true}) {
        prompter.answerConfirm(yes);
        the<QAction>("sendToSelectedAction").trigger();
    }
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(prompter.questions,
              QStringList(2, QStringLiteral("Wollen Sie diese Mail an Schmidt Bernd "
                                            "(bernd@example.com) verschicken?\r\n"
                                            "(von absender@example.com)")));
    ASSERT_EQ(recipientsOf(server.mails()), std::vector<std::string>{"bernd@example.com"});
    EXPECT_EQ(checkMail(server.mails()[0].raw).body,
              "Sehr geehrter Herr Schmidt,\n\n" + kBody.toStdString() + "\n");
    EXPECT_EQ(checkMail(server.mails()[0].raw).header("To"), "Bernd Schmidt <bernd@example.com>");
    EXPECT_TRUE(progress().isHidden());
    EXPECT_EQ(status(), QStringLiteral("Mail ist an bernd@example.com versendet worden."));
}

// The automatic send asks nothing about the list, leaves no closing text and closes.
TEST_F(SendWindowTest, SofortSendsWithoutListQuestionAndCloses) {
    SmtpTestServer server;
    writeMailIni(server.port());
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort")});
    window->show();
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(server.mails().size(), 3u);
    EXPECT_EQ(status(), QStringLiteral("Mail ist an dieter@example.com versendet worden."));
}

// Under /still nobody sees the window: the run reports no mail in progress or sent, only its end.
TEST_F(SendWindowTest, AQuietRunSendsEveryMailWithoutProgressReports) {
    SmtpTestServer server;
    writeMailIni(server.port());
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort"),
           QStringLiteral("/still")});
    const QString before = status();
    window->show();
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_EQ(server.mails().size(), 3u);
    EXPECT_EQ(status(), before);
    EXPECT_EQ(window->exitCode(), 0);
}

TEST_F(SendWindowTest, SofortStillAsksAboutABlankSubject) {
    SmtpTestServer server;
    writeMailIni(server.port());
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort"), QStringLiteral("/S:")});
    prompter.answerConfirm(false);
    window->show();
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(server.mails().empty());
}

// The server refuses the second of four: the error box shows the reply and which recipient
// the server refused, the failed row is marked, status and progress show what the run achieved, and
// the automatic send leaves the window open.
TEST_F(SendWindowTest, AnErrorDuringTheAutomaticSendLeavesTheWindowOpen) {
    SmtpTestServer refusing(SmtpTestServer::Options{true, {"bernd@example.com"}});
    writeMailIni(refusing.port());
    start({write("Liste.csv", kThreeRecipients + "Vier;;vier@example.com;m\r\n"),
           QStringLiteral("/sofort")});
    window->show();
    ASSERT_TRUE(waitFor([this] { return !prompter.errors.isEmpty(); }));

    EXPECT_EQ(prompter.errors,
              QStringList{QStringLiteral("550 5.1.1 Mailbox unavailable.\n\nDer Server "
                                         "127.0.0.1:%1 hat die Mail an bernd@example.com "
                                         "abgelehnt.")
                              .arg(refusing.port())});
    EXPECT_EQ(recipientsOf(refusing.mails()), std::vector<std::string>{"anna@example.com"});
    EXPECT_EQ(window->selectedRecipient(), 1);
    EXPECT_EQ(status(), QStringLiteral("Versand nach einem Fehler beendet: 1 von 4 Mails "
                                       "gesendet, 1 fehlgeschlagen."));
    EXPECT_FALSE(progress().isHidden());
    EXPECT_EQ(progress().value(), 1);
    EXPECT_EQ(progress().maximum(), 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->exitCode(), 1);

    // What the user sends next from the open window is asked about as always.
    prompter.answerConfirm(false);
    clickSend();
    EXPECT_EQ(prompter.questions, QStringList{listQuestion(4)});
    EXPECT_EQ(refusing.mails().size(), 1u);
}

// After an error the run from the marked recipient, with the list question for the rows left,
// sends the rest once the server takes them.
TEST_F(SendWindowTest, ARunResumesFromTheRowThatFailed) {
    SmtpTestServer refusing(SmtpTestServer::Options{true, {"bernd@example.com"}});
    startOn(refusing, kThreeRecipients + "Vier;;vier@example.com;m\r\n");
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(runEnded());
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(window->selectedRecipient(), 1);

    SmtpTestServer accepting;
    switchServerTo(accepting);
    prompter.answerConfirm(true);
    the<QAction>("sendFromSelectedAction").trigger();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(prompter.questions, (QStringList{listQuestion(4), listQuestion(3)}));
    EXPECT_EQ(
        recipientsOf(accepting.mails()),
        (std::vector<std::string>{"bernd@example.com", "dieter@example.com", "vier@example.com"}));
    EXPECT_EQ(status(), QStringLiteral("Mailversand durchgeführt."));
    EXPECT_TRUE(progress().isHidden());
    EXPECT_EQ(prompter.errors.size(), 1);
}

// During a run (seen while it waits for its limit) every command is off and "Abbrechen" is
// offered; closing asks and, answered no, leaves the run going; "Abbrechen" ends the wait.
// After it, all is back.
TEST_F(SendWindowTest, CommandsAreOffDuringARunAndAbbrechenEndsIt) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients, 1);
    window->show();
    for (const auto& [role, enabled] : commandStates())
        ASSERT_TRUE(enabled) << role;
    EXPECT_TRUE(the<QPushButton>("cancelButton").isHidden());

    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Höchstens 1 Mails pro Minute: nächste Mail in ")));
    for (const auto& [role, enabled] : commandStates())
        EXPECT_FALSE(enabled) << role;
    QPushButton& cancel = the<QPushButton>("cancelButton");
    EXPECT_FALSE(cancel.isHidden());
    EXPECT_TRUE(cancel.isEnabled());
    prompter.answerConfirm(false);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isSending());

    cancel.click();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(prompter.questions.value(1),
              QStringLiteral("Der Versand läuft noch. Wollen Sie ihn nach der laufenden Mail "
                             "abbrechen und das Programm beenden?"));
    EXPECT_EQ(recipientsOf(server.mails()), std::vector<std::string>{"anna@example.com"});
    EXPECT_EQ(status(), QStringLiteral("Versand abgebrochen: 1 von 3 Mails gesendet."));
    EXPECT_FALSE(progress().isHidden());
    EXPECT_EQ(progress().value(), 1);
    EXPECT_EQ(window->selectedRecipient(), 1);
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
    for (const auto& [role, enabled] : commandStates())
        EXPECT_TRUE(enabled) << role;
    EXPECT_TRUE(cancel.isHidden());
}

// Closing during a run, agreed: the run ends after the mail on its way, then the window closes
// as any close does, saving its settings.
TEST_F(SendWindowTest, ClosingDuringARunEndsItAndThenCloses) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients, 1);
    window->show();
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Höchstens 1 Mails pro Minute")));
    prompter.answerConfirm(true);
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_EQ(recipientsOf(server.mails()), std::vector<std::string>{"anna@example.com"});
    EXPECT_EQ(status(), QStringLiteral("Versand abgebrochen: 1 von 3 Mails gesendet."));
    EXPECT_EQ(iniValue(path("Mail.ini"), "Email", "Personalemail"), kSender);
}

// The limit counts every mail of the window's life: a second run waits for the first one's mail.
TEST_F(SendWindowTest, TheLimitHoldsAcrossRuns) {
    SmtpTestServer server;
    startOn(server, std::nullopt, 1);
    the<QLineEdit>("recipientEdit").setText(QStringLiteral("einzel@example.com"));
    clickSend();
    ASSERT_TRUE(runEnded());
    clickSend();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Höchstens 1 Mails pro Minute")));
    window->cancelSending();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(server.mails().size(), 1u);
}

// The preview asks for a folder and reports how many files it wrote; nothing is sent.
TEST_F(SendWindowTest, PreviewsGoIntoTheChosenFolder) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    const QString folder = programDir() + QStringLiteral("/vorschau");
    ASSERT_TRUE(QDir().mkpath(folder));
    prompter.answerFolder(folder);
    the<QAction>("savePreviewsAction").trigger();
    EXPECT_EQ(prompter.folderTitles, QStringList{QStringLiteral("Vorschau speichern")});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("1-anna@example.com.eml"),
                           QStringLiteral("2-bernd@example.com.eml"),
                           QStringLiteral("3-dieter@example.com.eml")}));
    EXPECT_EQ(status(), QStringLiteral("3 Vorschau-Dateien in %1 gespeichert.")
                            .arg(QDir::toNativeSeparators(folder)));
    EXPECT_TRUE(server.mails().empty());
}

TEST_F(SendWindowTest, PreviewWithoutAFolderWritesNothing) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    prompter.answerFolder(std::nullopt);
    the<QAction>("savePreviewsAction").trigger();
    EXPECT_TRUE(prompter.errors.isEmpty());
    EXPECT_EQ(status(), QString());
}

// A fast run reports thousands of mails a second; the window paints the first report at once
// and then only the latest one, a few times a second.
TEST_F(SendWindowTest, ABurstOfReportsRepaintsTheStatusAtAHumanRate) {
    start();
    auto* worker = window->findChild<serienmail::ui::SendWorker*>();
    ASSERT_NE(worker, nullptr);
    for (int row = 0; row < 5000; ++row)
        emit worker->mailSent(row, QStringLiteral("r%1@example.com").arg(row));
    EXPECT_EQ(status(), QStringLiteral("Mail ist an r0@example.com versendet worden."));
    EXPECT_TRUE(waitFor([this] {
        return status() == QStringLiteral("Mail ist an r4999@example.com versendet worden.");
    }));
}

// The unsubscribe link comes from the mail configuration, goes with every mail of the run and
// is kept at closing.
TEST_F(SendWindowTest, TheUnsubscribeLinkOfTheConfigurationGoesWithEveryMail) {
    SmtpTestServer server;
    writeMailIni(server.port());
    serienmail::merge::IniStore(path("Mail.ini"))
        .writeString("Email", "ListUnsubscribe", "mailto:abmelden@example.com");
    start({write("Liste.csv", kThreeRecipients)});
    QLineEdit& link = the<QLineEdit>("listUnsubscribeEdit");
    EXPECT_EQ(link.text(), QStringLiteral("mailto:abmelden@example.com"));
    link.setText(QStringLiteral("https://example.com/abmelden"));
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(runEnded());
    ASSERT_EQ(server.mails().size(), 3u);
    for (const ReceivedMail& mail : server.mails()) {
        const MailSummary parsed = checkMail(mail.raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.header("List-Unsubscribe"), "<https://example.com/abmelden>");
        EXPECT_EQ(parsed.header("List-Unsubscribe-Post"), "List-Unsubscribe=One-Click");
    }
    EXPECT_TRUE(window->close());
    EXPECT_EQ(iniValue(path("Mail.ini"), "Email", "ListUnsubscribe"),
              "https://example.com/abmelden");
}

// A refused link shows its error and sends nothing.
TEST_F(SendWindowTest, AnUnusableUnsubscribeLinkStopsTheSend) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    the<QLineEdit>("listUnsubscribeEdit").setText(QStringLiteral("www.example.com/abmelden"));
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(prompter.errors, QStringList{QStringLiteral(
                                   "Die Abmelde-Adresse \"www.example.com/abmelden\" ist keine "
                                   "mailto:- oder https:-Adresse.")});
    EXPECT_TRUE(server.mails().empty());
}

namespace {

const QString kSubjectCutWarning =
    QStringLiteral("Der Betreff war länger als 100 Zeichen und wurde gekürzt.");

std::vector<std::string> logLinesOf(const std::string& log) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(log.substr(start, end - start));
    return lines;
}

} // namespace

// A /S: subject longer than the switch allows: the window warns before anything is sent, and
// the log lines of a run with that subject note the cut after their three fields.
TEST_F(SendWindowTest, ACutSubjectIsShownAndLogged) {
    SmtpTestServer server;
    writeMailIni(server.port());
    // Ten words fill the hundred characters; the blank at the end goes with the trimming.
    const QString subject = QStringLiteral("Rundbrief ").repeated(10).trimmed();
    start({QStringLiteral("/S:") + subject + QStringLiteral(" Nachtrag")});
    EXPECT_EQ(prompter.warnings, QStringList{kSubjectCutWarning});
    EXPECT_EQ(the<QLineEdit>("subjectEdit").text(), subject);
    the<QPlainTextEdit>("bodyEdit").setPlainText(kBody);
    the<QLineEdit>("recipientEdit").setText(QStringLiteral("einzel@example.com"));
    clickSend();
    ASSERT_TRUE(runEnded());
    // Another subject is the user's own; its lines carry no note.
    the<QLineEdit>("subjectEdit").setText(QStringLiteral("Kurz"));
    clickSend();
    ASSERT_TRUE(runEnded());
    ASSERT_EQ(server.mails().size(), 2u);
    EXPECT_EQ(checkMail(server.mails()[0].raw).header("Subject"), subject.toStdString());
    const std::vector<std::string> lines = logLinesOf(read("Email.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(19), "\teinzel@example.com\t" + subject.toStdString() +
                                       "\tgesendet\tBetreff auf 100 Zeichen gekürzt");
    EXPECT_EQ(lines[1].substr(19), "\teinzel@example.com\tKurz\tgesendet");
}

// The automatic send shows no box; its log lines note the cut all the same. A subject that
// fits warns of nothing.
TEST_F(SendWindowTest, SofortNotesACutSubjectOnlyInTheLog) {
    SmtpTestServer server;
    writeMailIni(server.port());
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort"),
           QStringLiteral("/S:") + QString(101, u'x')});
    window->show();
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_TRUE(prompter.warnings.isEmpty());
    EXPECT_EQ(server.mails().size(), 3u);
    for (const std::string& line : logLinesOf(read("Email.log")))
        EXPECT_EQ(line.substr(line.rfind('\t')), "\tBetreff auf 100 Zeichen gekürzt");

    restart({QStringLiteral("/S:") + QString(100, u'x') + QStringLiteral("   ")});
    EXPECT_TRUE(prompter.warnings.isEmpty());
}
