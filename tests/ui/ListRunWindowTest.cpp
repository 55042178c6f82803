#include "SendWindowFixture.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

using Choice = ScriptedPrompter::RunSummaryChoice;

// A header row as Excel writes it, four recipients, one address nobody can mail and an empty
// line.
const std::string kExcelList = "Name;Vorname;Email;Typ\r\n"
                               "Müller;Anna;anna@example.com;w\r\n"
                               "Schmidt;Bernd;bernd@example.com;m\r\n"
                               "Meier;Hans;hans.meier(at)example.org;m\r\n"
                               "\r\n"
                               "Kunz;Dieter;dieter@example.com;m\r\n"
                               "Wagner;Eva;eva@example.com;w\r\n";

const QString kSenderLine = QStringLiteral("\r\n(absender@example.com)");

} // namespace

// The list run as its user meets it: what the question counts, the summary at its end, the
// failed rows marked or sent again, and the exit code of the automatic send.
class ListRunWindowTest : public SendWindowTest {
protected:
    QTableView& table() { return the<QTableView>("recipientTable"); }
    QList<int> selectedRows() {
        QList<int> rows;
        for (const QModelIndex& index : table().selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void setContinueOnRefusal() { the<QAction>("continueOnRefusalAction").setChecked(true); }
};

// The question counts the rows that get a mail, names those passed over, and says who gets a
// copy of every mail; nothing is sent while it is answered no.
TEST_F(ListRunWindowTest, TheQuestionCountsValidRowsAndNamesSkippedRowsAndCopies) {
    SmtpTestServer server;
    const struct {
        const char* name;
        std::string list;
        const char* cc;
        const char* bcc;
        QString question;
    } cases[] = {
        {"one invalid row, a header and a blank line", kExcelList, "", "",
         QStringLiteral("Wollen Sie diese Mail an 4 Empfänger (1 Zeile ohne gültige Adresse wird "
                        "übersprungen) verschicken?") +
             kSenderLine},
        {"two invalid rows", "A;;a@example.com;w\r\nB;;b@;m\r\nC;;c example.com;m\r\n", "", "",
         QStringLiteral("Wollen Sie diese Mail an 1 Empfänger (2 Zeilen ohne gültige Adresse "
                        "werden übersprungen) verschicken?") +
             kSenderLine},
        {"copies", kThreeRecipients, " chef@example.com ", "archiv@example.com",
         listQuestion(3) + QStringLiteral("\r\nCC: chef@example.com erhält jede der 3 Mails."
                                          "\r\nBCC: archiv@example.com erhält jede der 3 Mails.")},
        {"a copy of the one mail", "A;;a@example.com;w\r\n", "", "archiv@example.com",
         listQuestion(1) +
             QStringLiteral("\r\nBCC: archiv@example.com erhält diese Mail ebenfalls.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.questions.clear();
        startOn(server, c.list);
        the<QLineEdit>("ccEdit").setText(QString::fromUtf8(c.cc));
        the<QLineEdit>("bccEdit").setText(QString::fromUtf8(c.bcc));
        prompter.answerConfirm(false);
        clickSend();
        EXPECT_EQ(prompter.questions, QStringList{c.question});
        EXPECT_FALSE(window->isSending());
    }
    EXPECT_TRUE(server.mails().empty());
}

// The Excel list sends exactly to its four valid rows; the summary and the status bar count
// the row passed over, and the bar shows the share sent.
TEST_F(ListRunWindowTest, ARunSendsToTheValidRowsAndSummarisesThem) {
    SmtpTestServer server;
    startOn(server, kExcelList);
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(runEnded());

    EXPECT_EQ(recipientsOf(server.mails()),
              (std::vector<std::string>{"anna@example.com", "bernd@example.com",
                                        "dieter@example.com", "eva@example.com"}));
    for (const ReceivedMail& mail : server.mails())
        EXPECT_EQ(checkMail(mail.raw).defects, std::vector<std::string>{});
    ASSERT_EQ(prompter.summaries.size(), 1u);
    EXPECT_EQ(prompter.summaries[0].sent, 4);
    EXPECT_EQ(prompter.summaries[0].skippedCount(), 1);
    EXPECT_EQ(status(),
              QStringLiteral("Mailversand durchgeführt: 4 von 5 Mails gesendet, 1 übersprungen."));
    EXPECT_FALSE(progress().isHidden());
    EXPECT_EQ(progress().value(), 4);
    EXPECT_EQ(progress().maximum(), 5);
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
}

// A list as Excel exports it, with a header row, quoted fields holding the separator and a doubled
// quote, and one address nobody can mail: exactly the valid rows get their mail, each named as its
// fields say.
TEST_F(ListRunWindowTest, AnExcelListWithQuotesSendsExactlyToItsValidRows) {
    SmtpTestServer server;
    startOn(server, "Name;Vorname;Email;Typ\r\n"
                    "\"Meyer; Dr.\";\"O\"\"Brien\";ob@example.com;m\r\n"
                    "Meier;Hans;hans.meier(at)example.org;m\r\n"
                    "Kunz;\"Dieter\";dieter@example.com;m\r\n");
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(runEnded());

    const std::vector<ReceivedMail> mails = server.mails();
    EXPECT_EQ(recipientsOf(mails),
              (std::vector<std::string>{"ob@example.com", "dieter@example.com"}));
    ASSERT_EQ(mails.size(), 2u);
    const MailSummary first = checkMail(mails[0].raw);
    EXPECT_EQ(first.defects, std::vector<std::string>{});
    EXPECT_NE(first.header("To").find("Brien Meyer; Dr.\" <ob@example.com>"), std::string::npos)
        << first.header("To");
    ASSERT_EQ(prompter.summaries.size(), 1u);
    EXPECT_EQ(prompter.summaries[0].skippedCount(), 1);
}

// A list that holds nobody to mail says so instead of asking.
TEST_F(ListRunWindowTest, AListWithoutAValidRowSaysSo) {
    SmtpTestServer server;
    const struct {
        std::string list;
        QString warning;
    } cases[] = {
        {"Name;Vorname;Email;Typ\r\nA;;a(at)example.com;w\r\n",
         QStringLiteral(
             "Keine Zeile der Verteilerliste hat eine gültige Adresse. Es wird nichts versendet.")},
        {"Name;Vorname;Email;Typ\r\n\r\n",
         QStringLiteral("Die Verteilerliste enthält keinen Empfänger.")},
    };
    for (const auto& c : cases) {
        startOn(server, c.list);
        prompter.warnings.clear();
        clickSend();
        EXPECT_EQ(prompter.warnings, QStringList{c.warning});
        EXPECT_TRUE(prompter.questions.isEmpty());
        EXPECT_FALSE(window->isSending());
    }
    EXPECT_TRUE(server.mails().empty());
}

// The marked row without a valid address gets no question and no mail.
TEST_F(ListRunWindowTest, AMarkedRowWithoutAValidAddressIsNotSent) {
    SmtpTestServer server;
    startOn(server, kExcelList);
    prompter.warnings.clear();
    table().setCurrentIndex(table().model()->index(2, 0));
    the<QAction>("sendToSelectedAction").trigger();
    EXPECT_EQ(
        prompter.warnings,
        QStringList{QStringLiteral(
            "Die markierte Zeile kann nicht versendet werden: keine gültige Mailadresse: kein @")});
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_FALSE(window->isSending());
}

// With the option on, two refused recipients fail alone; the summary marks them, and after the
// server is fixed "Fehlgeschlagene erneut senden" sends to those two and no others.
TEST_F(ListRunWindowTest, FailedRowsAreMarkedAndSentAgain) {
    SmtpTestServer refusing(
        SmtpTestServer::Options{true, {"bernd@example.com", "eva@example.com"}});
    startOn(refusing, kExcelList);
    setContinueOnRefusal();
    prompter.answerConfirm(true).answerSummary(Choice::SelectFailed);
    clickSend();
    ASSERT_TRUE(runEnded());

    EXPECT_EQ(recipientsOf(refusing.mails()),
              (std::vector<std::string>{"anna@example.com", "dieter@example.com"}));
    ASSERT_EQ(prompter.summaries.size(), 1u);
    EXPECT_EQ(prompter.summaries[0].failedRows, (std::vector<int>{1, 5}));
    EXPECT_EQ(selectedRows(), (QList<int>{1, 5}));
    EXPECT_EQ(window->failedRows(), (std::vector<int>{1, 5}));
    EXPECT_TRUE(the<QAction>("resendFailedAction").isEnabled());
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
    EXPECT_EQ(status(), QStringLiteral("Mailversand durchgeführt: 2 von 5 Mails gesendet, 2 "
                                       "fehlgeschlagen, 1 übersprungen."));

    SmtpTestServer accepting;
    switchServerTo(accepting);
    prompter.answerConfirm(true);
    the<QAction>("resendFailedAction").trigger();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(prompter.questions.value(1), listQuestion(2));
    EXPECT_EQ(recipientsOf(accepting.mails()),
              (std::vector<std::string>{"bernd@example.com", "eva@example.com"}));
    EXPECT_EQ(checkMail(accepting.mails()[1].raw).header("To"), "Eva Wagner <eva@example.com>");
    EXPECT_TRUE(window->failedRows().empty());
    EXPECT_FALSE(the<QAction>("resendFailedAction").isEnabled());
}

// "Fehlgeschlagene erneut senden" in the summary starts the run over the failed rows at once.
TEST_F(ListRunWindowTest, TheSummaryCanSendTheFailedRowsAgain) {
    SmtpTestServer refusing(SmtpTestServer::Options{true, {"bernd@example.com"}});
    startOn(refusing, kThreeRecipients);
    setContinueOnRefusal();
    prompter.answerConfirm(true).answerSummary(Choice::ResendFailed).answerConfirm(true);
    clickSend();
    ASSERT_TRUE(
        waitFor([this] { return prompter.summaries.size() == 2u && !window->isSending(); }));
    EXPECT_EQ(prompter.questions, (QStringList{listQuestion(3), listQuestion(1)}));
    EXPECT_EQ(prompter.summaries[1].total, 1);
    EXPECT_EQ(prompter.summaries[1].failedRows, std::vector<int>{1});
    EXPECT_EQ(recipientsOf(refusing.mails()),
              (std::vector<std::string>{"anna@example.com", "dieter@example.com"}));
}

// Without the option the first refusal ends the run: the error box, then the summary; the
// row not yet sent is marked.
TEST_F(ListRunWindowTest, WithoutTheOptionARefusalEndsTheRun) {
    SmtpTestServer refusing(SmtpTestServer::Options{true, {"bernd@example.com"}});
    startOn(refusing, kThreeRecipients);
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(recipientsOf(refusing.mails()), std::vector<std::string>{"anna@example.com"});
    EXPECT_EQ(prompter.errors.size(), 1);
    ASSERT_EQ(prompter.summaries.size(), 1u);
    EXPECT_TRUE(prompter.summaries[0].failed);
    EXPECT_EQ(window->selectedRecipient(), 1);
}

// The option is kept in the mail configuration and read back at the next start.
TEST_F(ListRunWindowTest, TheOptionIsKeptAcrossARestart) {
    SmtpTestServer server;
    startOn(server, std::nullopt);
    EXPECT_FALSE(the<QAction>("continueOnRefusalAction").isChecked());
    setContinueOnRefusal();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(iniValue(path("Mail.ini"), "Optionen", "Fortfahren"), "1");
    restart();
    EXPECT_TRUE(the<QAction>("continueOnRefusalAction").isChecked());
}

// The automatic send's exit code: 0 when every row went out, 1 when rows were refused (the
// summary's "Schließen" then closes the window), 2 when the server could not be reached.
TEST_F(ListRunWindowTest, TheAutomaticSendEndsWithItsExitCode) {
    SmtpTestServer server;
    writeMailIni(server.port());
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort")});
    window->show();
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_EQ(window->exitCode(), 0);
    EXPECT_TRUE(prompter.summaries.empty());

    SmtpTestServer refusing(SmtpTestServer::Options{true, {"bernd@example.com"}});
    writeMailIni(refusing.port());
    serienmail::merge::IniStore(path("Mail.ini")).writeBool("Optionen", "Fortfahren", true);
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort")});
    window->show();
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_EQ(window->exitCode(), 1);
    EXPECT_EQ(prompter.summaries.size(), 1u);
    EXPECT_EQ(recipientsOf(refusing.mails()),
              (std::vector<std::string>{"anna@example.com", "dieter@example.com"}));

    // A port nobody listens on: the first mail fails, nothing went out, the window stays.
    int deadPort = 0;
    {
        SmtpTestServer gone;
        deadPort = gone.port();
    }
    writeMailIni(deadPort);
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort")});
    window->show();
    ASSERT_TRUE(waitFor([this] { return prompter.errors.size() == 1; }));
    ASSERT_TRUE(waitFor([this] { return !window->isSending(); }));
    EXPECT_EQ(window->exitCode(), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
}
