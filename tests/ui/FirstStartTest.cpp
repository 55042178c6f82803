#include "SendWindowFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kServerHint =
    QStringLiteral("Bitte zuerst unter Extras → Optionen den Mailserver einrichten");

} // namespace

// A first start has no server of its own (no Mail.ini, or still the example server): the
// status bar says where to set it up, and "Senden" opens the setup dialog instead of failing.
class FirstStartTest : public SendWindowTest {
protected:
    // The setup dialog as the user fills it in for the test server, or cancels it.
    void answerSetup(std::optional<int> port) {
        prompter.answerModal([port](QDialog& dialog) {
            if (!port) {
                childOf<QPushButton>(dialog, "cancelButton").click();
                return;
            }
            childOf<QLineEdit>(dialog, "hostEdit").setText(QStringLiteral("127.0.0.1"));
            childOf<QLineEdit>(dialog, "portEdit").setText(QString::number(*port));
            childOf<QComboBox>(dialog, "authCombo").setCurrentIndex(0);
            childOf<QPushButton>(dialog, "okButton").click();
        });
    }
    void typeAddressAndText() {
        the<QLineEdit>("recipientEdit").setText(QStringLiteral("einzel@example.com"));
        the<QLineEdit>("subjectEdit").setText(QStringLiteral("Erste Mail"));
        the<QPlainTextEdit>("bodyEdit").setPlainText(kBody);
    }
};

TEST_F(FirstStartTest, TheStatusBarSaysWhereToSetUpTheServer) {
    for (const std::string& settings :
         {std::string(), std::string("[Smtp]\r\nServerName=mail.example.com\r\n"),
          std::string("[Smtp]\r\nServerName=\r\n")}) {
        SCOPED_TRACE(settings);
        write("Mail.ini", settings);
        start();
        EXPECT_EQ(status(), kServerHint);
    }
    write("Mail.ini", "[Smtp]\r\nServerName=smtp.firma.de\r\n");
    start();
    EXPECT_EQ(status(), QString());
}

// Set up in the dialog, the send goes on to the server just entered; the hint is gone.
TEST_F(FirstStartTest, SendOpensTheSetupDialogAndThenSends) {
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    start();
    typeAddressAndText();
    answerSetup(server.port());
    clickSend();
    ASSERT_TRUE(runEnded());
    ASSERT_EQ(recipientsOf(server.mails()), std::vector<std::string>{"einzel@example.com"});
    EXPECT_EQ(checkMail(server.mails()[0].raw).defects, std::vector<std::string>{});
    EXPECT_EQ(status(), QStringLiteral("Mail ist an einzel@example.com versendet worden."));
    EXPECT_EQ(iniValue(path("Mail.ini"), "Smtp", "ServerName"), "127.0.0.1");
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
}

TEST_F(FirstStartTest, ACancelledSetupSendsNothing) {
    start();
    typeAddressAndText();
    answerSetup(std::nullopt);
    clickSend();
    EXPECT_FALSE(window->isSending());
    EXPECT_TRUE(prompter.errors.isEmpty());
    EXPECT_EQ(status(), kServerHint);
}

// Nobody is there to fill in the dialog of an automatic send: it ends with the hint as its
// error, sends nothing and returns "nothing could be sent".
TEST_F(FirstStartTest, TheAutomaticSendWithoutAServerEndsWithTheHint) {
    write("Mail.ini", "[Email]\r\nSubject=Rundbrief\r\n");
    start({write("Liste.csv", kThreeRecipients), QStringLiteral("/sofort")});
    window->show();
    ASSERT_TRUE(waitFor([this] { return !prompter.errors.isEmpty(); }));
    EXPECT_EQ(prompter.errors, QStringList{kServerHint + QLatin1Char('.')});
    EXPECT_FALSE(window->isSending());
    EXPECT_EQ(window->exitCode(), 2);
}
