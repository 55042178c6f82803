#pragma once

#include "merge/MailConfig.h"
#include "merge/RecipientList.h"
#include "merge/SendPacer.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace serienmail::merge {
struct CommandLineOptions;
struct MailMergeJob;
struct RunSummary;
} // namespace serienmail::merge

namespace serienmail::ui {

class ElidingLabel;
class Prompter;
enum class RunSummaryChoice;
class ProgressPainter;
class RecipientTableModel;
class SendWorker;

// The "eMail-Versand" window: the sender, recipient and copies fields, the recipient list, the
// attachments, the salutation and the body, and the commands on them. Start-up reads the
// settings and the command line; closing saves the window's settings. A send runs on a worker
// thread while the window shows its progress. Every command that the widgets start shows its
// error in the error box and ends there. Widgets carry their role as object name.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The text in the recipient field that makes a send go to the whole list.
    static const QString kListMarker;

    // Starts up at once. programDir is the folder of Mail.ini and Email.log; arguments are the
    // program's arguments without its name.
    MainWindow(QString programDir, QStringList arguments, Prompter& prompter,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The state beside the widgets, for the program and its tests.
    const merge::SmtpConfig& smtpConfig() const { return smtp_; }
    const QString& senderEmail() const { return senderEmail_; }
    const QString& sentObjectsDir() const { return sentObjectsDir_; }
    const QString& configFile() const { return configFile_; }
    const QString& logFile() const { return logFile_; }
    bool sendsAtStart() const { return sendAtStart_; }
    bool isProfilePromptPending() const { return profilePromptPending_; }
    const merge::RecipientList& recipients() const;
    const QStringList& attachments() const { return attachments_; }
    // Index of the salutation template the field shows; -1 when the user typed another text.
    int selectedSalutationIndex() const;
    // The recipient the user marked (0 = first); 0 when nothing is marked.
    int selectedRecipient() const;
    bool isSending() const;
    // The program's exit codes: every valid row of the automatic send went out (or it had
    // nothing to send, or there was none); rows failed, were skipped or the run was cancelled;
    // nothing could be sent (start-up error, settings, files, server).
    static constexpr int kExitAllSent = 0;
    static constexpr int kExitNotAllSent = 1;
    static constexpr int kExitNothingSent = 2;
    int exitCode() const { return exitCode_; }
    // The rows whose mail failed in the last list run, for "Fehlgeschlagene erneut senden".
    const std::vector<int>& failedRows() const { return lastFailedRows_; }
    // The time of the log lines and of the sent copy's name; by default the clock on the wall.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

public slots:
    void sendToList();
    void sendToSelectedRecipient();
    // The list run from the marked recipient to the end, e.g. after a run stopped there.
    void sendFromSelectedRecipient();
    // The list run over the rows whose mail failed in the last run, and no others.
    void resendFailed();
    // Writes every recipient's mail as a file into a folder the user picks; nothing is sent.
    void savePreviews();
    void openRecipientList();
    void setRecipientListEditable(bool editable);
    void openBody();
    void saveBody();
    void openMailConfig();
    void saveMailConfig();
    void showSmtpSettings();
    void addAttachment();
    void removeSelectedAttachment();
    void applySenderProfile(int index);
    void setSalutationEnabled(bool enabled);
    void updateSalutationPreview();
    // Ends a send run after the mail on its way.
    void cancelSending();

signals:
    void sendingChanged(bool sending);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Layout.
    void buildActions();
    void buildMenus();
    void buildToolBar();
    QWidget* buildTopPanel();
    QWidget* buildSenderTab();
    QWidget* buildRecipientTab();
    QWidget* buildCopiesTab();
    QWidget* buildRecipientListTab();
    QWidget* buildAttachmentTab();
    QWidget* buildBodyArea();
    void buildStatusBar();
    void rememberTopShare();
    void keepTopShare();
    void connectCommands();
    template <typename Sender, typename Signal>
    void onCommand(Sender* sender, Signal signal, void (MainWindow::*command)());

    // Start-up and closing.
    void startUp();
    void readProfiles();
    void applyCommandLine(const merge::CommandLineOptions& options);
    void applyHeldBackValues(const merge::CommandLineOptions& options);
    void showServerHint();
    void warnOfCutSubject(const merge::CommandLineOptions& options);
    void loadMailConfiguration(const QString& path);
    void selectSalutation(int index);
    void saveClosingSettings();
    void sendAtStart();
    void senderProfileClicked();
    void senderAddressEdited();
    void showSenderSummary();

    void loadRecipientList(const QString& path);
    void showListInfo();
    void loadBody(const QString& path);
    // False when the user cancelled the dialog.
    bool saveBodyAs();
    // True when the body is unchanged or the user saved or dropped it; false keeps the window.
    bool bodyMayBeDropped();
    void refreshAttachmentList();

    // Sending.
    // Rows of a list run that will get a mail and rows passed over for want of an address.
    struct RowCounts {
        int valid = 0;
        int skipped = 0;
    };
    bool isServerSetUp() const;
    // True when a server is set up, if need be after the setup dialog.
    bool serverReady();
    bool subjectAccepted();
    // The list's rows from first to the end.
    std::vector<int> rowsFrom(int first) const;
    RowCounts countRows(const std::vector<int>& rows) const;
    QString listQuestion(const RowCounts& counts) const;
    void sendListRows(int first, const std::vector<int>& onlyRows);
    void tellNothingToSend(const QString& text);
    // A typed address goes as it stands; a list row's address with the row's name.
    void sendToAddress(const QString& address, const QString& body,
                       const QString& name = QString());
    void startSingleRun(const QString& address, const QString& body, const QString& name);
    merge::MailMergeJob jobForEveryMail() const;
    merge::MailMergeJob listJob(int first) const;
    void startRun(merge::MailMergeJob job, bool list);
    void connectWorker();
    void mailStarted(const QString& address);
    void mailSent(int row, const QString& address);
    void mailSkipped(int row, const QString& reason);
    void runFinished(const merge::RunSummary& summary);
    void showRunResult(const merge::RunSummary& summary);
    void noteAutomaticResult(const merge::RunSummary& summary);
    RunSummaryChoice offerRunSummary(const merge::RunSummary& summary);
    void selectRows(const std::vector<int>& rows);
    void closeByItself();
    void setSending(bool sending);
    void selectRecipient(int index);

    QString programDir_;
    QStringList arguments_;
    Prompter& prompter_;

    merge::SmtpConfig smtp_;
    QString senderEmail_;
    QString sentObjectsDir_;
    QString configFile_;
    QString logFile_;
    QStringList attachments_;
    bool sendAtStart_ = false;
    bool profilePromptPending_ = false;
    bool shownOnce_ = false;
    // The top panel's share of the splitter's height, kept as the window is resized; 0 until the
    // window was first laid out.
    double topShare_ = 0;
    // Closing writes the mail configuration back only when one was loaded into the fields, so
    // that settings never read are not overwritten with empty fields.
    bool configurationLoaded_ = false;
    // The subject as the command line left it after cutting it; a run with this very subject
    // notes the cut in its log lines.
    std::optional<QString> cutSubject_;
    std::function<QDateTime()> clock_;

    // The limit per minute counts every mail of the window's life, as the provider does.
    merge::SendPacer pacer_;
    SendWorker* worker_ = nullptr;
    bool listRunning_ = false;
    bool closeAfterRun_ = false;
    // The automatic send is under way; its end sets the exit code.
    bool automaticRun_ = false;
    // The window closes at the end of an automatic send: nobody is asked about the body.
    bool closingByItself_ = false;
    int exitCode_ = kExitAllSent;
    // Rows of the list run under way that are not blank, and how many of them went out.
    int runTotal_ = 0;
    int runSent_ = 0;
    std::vector<int> lastFailedRows_;
    // The list file in the grid, for the status bar.
    QString listFile_;
    // The folder each kind of file dialog opens in: the one last used for that kind.
    QString listFolder_;
    QString bodyFolder_;
    QString attachmentFolder_;
    QString configFolder_;

    // Commands.
    QAction* sendAction_;
    QAction* openListAction_;
    QAction* quitAction_;
    QAction* openBodyAction_;
    QAction* saveBodyAction_;
    QAction* settingsAction_;
    QAction* openConfigAction_;
    QAction* saveConfigAction_;
    QAction* editListAction_;
    QAction* sendToListAction_;
    QAction* sendToSelectedAction_;
    QAction* sendFromSelectedAction_;
    QAction* savePreviewsAction_;
    QAction* resendFailedAction_;
    QAction* continueOnRefusalAction_;
    QAction* cancelAction_;
    QMenu* sendMenu_;
    QToolBar* toolBar_;
    QToolButton* sendButton_;
    QToolButton* openListButton_;
    QToolButton* settingsButton_;

    // Top panel: sender, recipient and copies on the left, list and attachments on the right.
    QSplitter* splitter_;
    QWidget* topPanel_;
    QTabWidget* topLeftPanel_;
    QWidget* senderTab_;
    QWidget* recipientTab_;
    QWidget* copiesTab_;
    QLineEdit* senderNameEdit_;
    QLineEdit* senderAddressEdit_;
    QLineEdit* replyToEdit_;
    QLineEdit* listUnsubscribeEdit_;
    ElidingLabel* senderSummary_;
    QComboBox* senderProfileCombo_;
    QLineEdit* recipientEdit_;
    QLineEdit* subjectEdit_;
    QComboBox* priorityCombo_;
    QCheckBox* readReceiptCheck_;
    QLineEdit* ccEdit_;
    QLineEdit* bccEdit_;
    QTabWidget* topRightPanel_;
    QWidget* recipientListTab_;
    QWidget* attachmentTab_;
    QTableView* recipientTable_;
    RecipientTableModel* recipientModel_;
    QTreeWidget* attachmentList_;
    QPushButton* addAttachmentButton_;
    QPushButton* removeAttachmentButton_;

    // Salutation and body.
    QGroupBox* salutationGroup_;
    QCheckBox* useSalutationCheck_;
    QComboBox* salutationCombo_;
    QLabel* salutationPreview_;
    QToolButton* openBodyButton_;
    QToolButton* saveBodyButton_;
    QPlainTextEdit* bodyEdit_;

    QProgressBar* progressBar_;
    ElidingLabel* statusInfo_;
    ElidingLabel* statusMessage_;
    QPushButton* cancelButton_;
    ProgressPainter* progressPainter_;
};

} // namespace serienmail::ui
