#pragma once

#include <QMainWindow>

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

    // Switches the grid between browsing whole rows and editing cells in place.
    void setListEditing(bool editing);

signals:
    // Focus left edtfrom, edtreal or edtReply.
    void senderFieldLeft();
    // The window is about to close (menu, close box or program); the close goes ahead.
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
