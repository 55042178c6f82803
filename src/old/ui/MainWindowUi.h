#pragma once

#include <QMainWindow>
#include <functional>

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
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

// The widgets of the "eMail-Versand" window. They only show and forward: the logic that fills
// them and reacts to them lives in TfrmMessageEditor, which connects to the public members.
class MainWindowUi : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindowUi(QWidget* parent = nullptr);

    // Tool bar.
    QToolBar* ToolBar1;
    QToolButton* senden;
    QMenu* sendmenu;
    QAction* anListeversenden1;
    QAction* anmarkiertenEmpfngerversenden1;
    QAction* abmarkiertemEmpfngerversenden1;
    QAction* Vorschauspeichern1;
    QToolButton* ToolButton1;
    QToolButton* ToolButton3;

    // Main menu.
    QAction* Senden1;
    QAction* Verteilerlisteffnen1;
    QAction* Beenden1;
    QAction* Nachrichtffnen1;
    QAction* Speichern1;
    QAction* Optionen1;
    QAction* MailKonfigurationffnen1;
    QAction* MailKonfigurationsichern1;
    QAction* editliste;

    // Top panel, left: sender, recipient and copies.
    QSplitter* Splitter1;
    QWidget* pnlTop;
    QTabWidget* pnlTopleft;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QWidget* TabSheet5;
    QLineEdit* edtreal;
    QLineEdit* edtfrom;
    QLineEdit* edtReply;
    QLabel* sAbsender;
    QComboBox* selEmailProfil;
    QLineEdit* edtTo;
    QLineEdit* edtSubject;
    QComboBox* cboPriority;
    QCheckBox* chkReturnReciept;
    QLineEdit* edtCC;
    QLineEdit* edtBCC;

    // Top panel, right: recipient list and attachments.
    QTabWidget* pnltopright;
    QWidget* TabSheet2;
    QWidget* TabSheet1;
    QTableView* empfaengerliste;
    QTreeWidget* lvFiles;
    QPushButton* btnAttachment;
    QPushButton* Button1;

    // Salutation and body.
    QGroupBox* GroupBox1;
    QCheckBox* useAnrede;
    QComboBox* Anrede;
    QLabel* Vorschau;
    QToolButton* btnBodyopen;
    QToolButton* btnbodysave;
    QPlainTextEdit* Memo;
    QPlainTextEdit* Memo1;

    QProgressBar* Progress;
    QStatusBar* StatusBar1;
    QLabel* statusInfoPanel;
    QLabel* statusMessagePanel;
    // Shown while a send run is in progress; ends it after the mail on its way.
    QPushButton* btnAbbrechen;

    // Asked before the window closes; false keeps it open. Unset, every close goes ahead.
    std::function<bool()> mayClose;

    // Switches the grid between browsing whole rows and editing cells in place.
    void setListEditing(bool editing);
    // While a send run is in progress every command, the fields, the list, the attachments
    // and the body are off, and "Abbrechen" is shown.
    void setSendRunning(bool running);

signals:
    // Focus left edtfrom, edtreal or edtReply.
    void senderFieldLeft();
    // The window is about to close (menu, close box or program) and mayClose allowed it.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    QWidget* buildTopPanel();
    QWidget* buildSenderTab();
    QWidget* buildRecipientTab();
    QWidget* buildCopiesTab();
    QWidget* buildListTab();
    QWidget* buildAttachmentTab();
    QWidget* buildBodyArea();
    void buildStatusBar();
};
