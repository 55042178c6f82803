#pragma once

#include "IdMessage.h"
#include "IdSMTP.h"
#include "RecipientListModel.h"
#include "SendRunControl.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

class MainWindowUi;
struct CommandLineOptions;
class Prompter;
class QtAntiFreeze;
class SendRun;

// The main window "eMail-Versand": start-up from the settings files and the command line,
// the sender, list, salutation, body and attachment commands, and the save at closing.
// Every handler that the widgets start runs through guarded(), so an error ends only the
// command in progress and shows up in the error box.
class TfrmMessageEditor : public QObject {
    Q_OBJECT
public:
    // Placeholders that a missing settings file gives.
    static constexpr const char* DefaultServerName = "mail.example.com";
    static constexpr const char* DefaultServerPort = "25";
    static constexpr const char* DefaultServerUser = "your_login";
    static constexpr const char* DefaultScrambledPassword = "iiu_zazp_srvm";
    static constexpr const char* DefaultPersonalEmail = "your_name@example.com";
    static constexpr int DefaultTimeoutSeconds = 60;
    // The text in edtTo that makes a send go to the whole grid.
    static const QString ListMarker;

    // Runs FormCreate. programDir is the folder of the executable (Mail.ini, Email.log);
    // arguments are those after the program name.
    TfrmMessageEditor(const QString& programDir, const QStringList& arguments, Prompter& prompter);
    ~TfrmMessageEditor() override;

    MainWindowUi& ui() { return *ui_; }
    RecipientListModel& empfaengerliste() { return grid_; }
    Prompter& prompter() { return prompter_; }
    const QString& programDir() const { return programDir_; }
    // Mail.ini beside the program: SMTP settings and profiles always come from here.
    QString mailIniPath() const;

    // Shows the window; FormShow follows as soon as the event loop runs.
    void show();

    // Start-up, shutdown and the sender caption.
    void FormCreate();
    void FormShow();
    void FormClose();
    void Beenden1Click();
    void edtfromExit();

    // The send run (SendRun). They take over the window's fields and the settings below.
    void sendenClick();
    void anmarkiertenEmpfngerversenden1Click();
    // The list run from the marked row to the end, e.g. after a run stopped at that row.
    void abmarkiertemEmpfngerversenden1Click();
    // Writes every row's mail as a file into a folder the user picks; nothing is sent.
    void Vorschauspeichern1Click();
    void sendOne(const QString& address);
    // Gives SMTP the server, account, encryption and time limit from the settings in memory,
    // before every mail.
    void configureSmtpClient();
    // smtpTimeout for the client: 0 stays "no limit", a negative value gives the default.
    int smtpTimeoutMilliseconds() const;

    // Recipient list.
    void loadRecipientList(const QString& fileName);
    void Verteilerlisteffnen1Click();
    void editlisteClick();

    // Salutation.
    void AnredeChange();
    void useAnredeClick();
    // Index of the template entry the field shows; -1 when the user typed another text.
    int selectedAnredeIndex() const;

    // Settings, profiles and the setup dialog.
    void loadMailConfiguration(const QString& fileName);
    void MailKonfigurationffnen1Click();
    void MailKonfigurationsichern1Click();
    void selEmailProfilClick();
    void selEmailProfilChange();
    void Optionen1Click();

    // Body file and attachments.
    void Nachrichtffnen1Click();
    void Speichern1Click();
    void btnAttachmentClick();
    void Button1Click();
    void refreshAttachmentList();

    // Puts the body of the mail to one grid row into Memo1: salutation and empty line when
    // useAnrede is on, then the text of Memo.
    void composeMemo1(int gridRow);
    // The grid row the user marked (1 = first recipient); 1 when nothing is marked.
    int selectedGridRow() const;
    // Marks a grid row (1 = first recipient), as the user would.
    void selectGridRow(int gridRow);
    // Sets the second status-bar panel and repaints it at once (the send blocks the loop).
    void setStatusMessage(const QString& text);

    // Runs one command; an error it raises goes to the error box and the program goes on.
    // Returns false when the command failed.
    bool guarded(const std::function<void()>& command);

    // The message every mail is built in; attachments stay on it for every send.
    TIdMessage IdMsgSend;
    // The client every mail goes out through, one connection per mail.
    TIdSMTP SMTP;
    // Whether a run is in progress, "Abbrechen", and the pauses for the limit per minute.
    SendRunControl runControl;
    // Time of the send log lines and of the sent copy's name.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // Settings in memory, 8-bit text in the system code page.
    std::string senderEmail;
    std::string sentObjectsDir;
    std::string smtpHost;
    int smtpPort = 25;
    std::string smtpUser;
    std::string smtpPassword;
    int smtpAuthType = 0;
    // 0 none, 1 STARTTLS, 2 TLS from the first byte (TIdSMTP::Security).
    int smtpSecurity = 0;
    // PEM file of the trusted certificates; empty: the system's trust store.
    std::string smtpCAFile;
    // Seconds for connecting and for each reply; 0 = no limit.
    int smtpTimeout = DefaultTimeoutSeconds;
    // The most mails in any 60 seconds; 0 = no limit.
    int smtpMaxPerMinute = 0;
    QString iniFileName;
    QString logFileName;
    bool sofortMode = false;
    bool profilPlaceholderPending = false;

private:
    void connectHandlers();
    void connectSendRun();
    void runSendCommand(void (SendRun::*command)());
    // Closing during a run asks first; agreed, the run ends after its mail and then the
    // window closes.
    bool closeAllowed();
    void sendRunChanged(bool running);
    template <typename Signal, typename Sender>
    void on(Sender* sender, Signal signal, void (TfrmMessageEditor::*handler)());

    void readSmtpSettings();
    void readProfiles();
    void applyCommandLine(const CommandLineOptions& options);
    void loadBodyIntoMemo(const QString& fileName);
    void addAttachment(const QString& fileName);
    void setSenderCaption();

    QString programDir_;
    QStringList arguments_;
    Prompter& prompter_;
    RecipientListModel grid_;
    std::unique_ptr<MainWindowUi> ui_;
    // Keeps the window answering while a mail waits on the network.
    std::unique_ptr<QtAntiFreeze> antiFreeze_;
    bool closeAfterRun_ = false;
};
