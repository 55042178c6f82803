/*
 * Shared setup for window tests against a local SMTP test server. writeMailIni writes a Mail.ini
 * for the server's account; startOn adds the list, starts the window and fills the body; the small
 * helpers send, wait and read status and progress through widgets found by object name.
 * commandStates gathers the enable state of every command and field that could start or change a
 * send. TearDown ends a run still going before the base fixture tears down.
 */
#pragma once

#include "MailCheck.h"
#include "SmtpTestServer.h"
#include "WindowFixture.h"

#include "merge/IniStore.h"
#include "merge/Password.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline const char* const kSender = "absender@example.com";
// Three semicolon-separated rows ending in CRLF, with the address third; Müller has an empty first
// name.
inline const std::string kThreeRecipients = "Müller;;anna@example.com;w\r\n"
                                            "Schmidt;Bernd;bernd@example.com;Herr\r\n"
                                            "Kunz;Dieter;dieter@example.com;x\r\n";
// The body ends without a newline; the tests expect the sent body to end with one.
inline const QString kBody = QStringLiteral("Liebe Grüße aus Köln.\nEnde");

// listQuestion(3) gives the question with 3 and the sender in parentheses, as confirm receives it.
inline QString listQuestion(int recipients) {
    return QStringLiteral("Wollen Sie diese Mail an %1 Empfänger verschicken?\r\n(%2)")
        .arg(recipients)
        .arg(QString::fromUtf8(kSender));
}

// Takes the first RCPT TO of each mail, or an empty string, so the list stays aligned with the
// mails.
inline std::vector<std::string> recipientsOf(const std::vector<ReceivedMail>& mails) {
    std::vector<std::string> addresses;
    for (const ReceivedMail& mail : mails)
        addresses.push_back(mail.rcptTos.empty() ? std::string() : mail.rcptTos.front());
    return addresses;
}

// The window on a real SMTP server started for the test: questions, status texts, progress,
// the commands during a run, the error box and closing. What goes over the wire belongs to the
// run's own tests.
class SendWindowTest : public WindowTest {
protected:
    void TearDown() override {
        // Cancelling and waiting lets the run end before the base fixture's tear-down runs.
        if (window && window->isSending()) {
            window->cancelSending();
            waitFor([this] { return !window->isSending(); });
        }
        WindowTest::TearDown();
    }

    // A Mail.ini for the test server's account, the salutation "Sehr geehrte%m/w %Name,".
    void writeMailIni(int port, int maxPerMinute = 0) {
        serienmail::merge::IniStore ini(path("Mail.ini"));
        ini.writeString("Smtp", "ServerName", "127.0.0.1");
        ini.writeInteger("Smtp", "ServerPort", port);
        ini.writeString("Smtp", "ServerUser", SmtpTestServer::kUser);
        // The password is stored through passwordToIniValue, in the form the program reads.
        ini.writeString("Smtp", "ServerPassword",
                        serienmail::merge::passwordToIniValue(SmtpTestServer::kPassword));
        ini.writeInteger("Smtp", "SMTPAuthenticationType", 1);
        ini.writeInteger("Smtp", "Timeout", 20);
        // Tests pass 1 to hold a run in its wait between mails, where its state can be checked.
        ini.writeInteger("Smtp", "MaxProMinute", maxPerMinute);
        ini.writeString("Email", "PersonalEmail", kSender);
        ini.writeString("Email", "Realname", "Max Absender");
        ini.writeString("Email", "Subject", "Rundbrief");
        ini.writeBool("Optionen", "BenutzeAnrede", true);
        ini.writeInteger("Optionen", "Anrede", 2);
    }

    MainWindow& startOn(const SmtpTestServer& server, const std::optional<std::string>& list,
                        int maxPerMinute = 0) {
        writeMailIni(server.port(), maxPerMinute);
        // Without a list the window starts with no arguments; otherwise the written list's path is
        // the only one.
        start(list ? QStringList{write("Liste.csv", *list)} : QStringList{});
        // The body is set after start, so it replaces whatever start loaded.
        the<QPlainTextEdit>("bodyEdit").setPlainText(kBody);
        return *window;
    }

    void clickSend() { the<QToolButton>("sendButton").click(); }
    bool runEnded() {
        // Returns what waitFor returns, so the tests assert on it before checking results.
        return waitFor([this] { return !window->isSending(); });
    }
    bool waitForStatus(const QString& prefix) {
        return waitFor([this, prefix] { return status().startsWith(prefix); });
    }
    QString status() { return the<QLabel>("statusMessage").text(); }

    // Points the settings at another server through the setup dialog, as a user would.
    void switchServerTo(const SmtpTestServer& server) {
        // The answer is queued before the trigger, since the settings action runs its dialog
        // through the prompter's runModal, which takes the front action.
        prompter.answerModal([&server](QDialog& dialog) {
            childOf<QLineEdit>(dialog, "portEdit").setText(QString::number(server.port()));
            childOf<QPushButton>(dialog, "okButton").click();
        });
        the<QAction>("settingsAction").trigger();
    }
    QProgressBar& progress() { return the<QProgressBar>("progressBar"); }

    // Every command that could start a send or change what is sent, and the fields.
    std::vector<std::pair<std::string, bool>> commandStates() {
        // Pairs of object name and enabled state, first the actions, then the widgets, so a
        // failing check names its command.
        std::vector<std::pair<std::string, bool>> states;
        for (const char* role :
             {"sendAction", "openListAction", "quitAction", "openBodyAction", "saveBodyAction",
              "settingsAction", "openConfigAction", "saveConfigAction", "editListAction",
              "sendToListAction", "sendToSelectedAction", "sendFromSelectedAction",
              "savePreviewsAction"})
            states.emplace_back(role, the<QAction>(role).isEnabled());
        for (const char* role : {"sendButton",
                                 "openListButton",
                                 "settingsButton",
                                 "senderAddressEdit",
                                 "senderNameEdit",
                                 "replyToEdit",
                                 "senderProfileCombo",
                                 "subjectEdit",
                                 "priorityCombo",
                                 "readReceiptCheck",
                                 "ccEdit",
                                 "bccEdit",
                                 "recipientTable",
                                 "addAttachmentButton",
                                 "removeAttachmentButton",
                                 "useSalutationCheck",
                                 "salutationCombo",
                                 "openBodyButton",
                                 "saveBodyButton",
                                 "bodyEdit"})
            states.emplace_back(role, the<QWidget>(role).isEnabled());
        return states;
    }
};
