/*
 * Builds and drives the main window of the mail-merge sender. The constructor lays out the menus,
 * the tool bar, a splitter with the sender, recipient and copies tabs and the list and attachment
 * tabs above the body, and the status bar. It then wires the commands and the SendWorker and runs
 * startUp(). Each send command checks the subject, the server and the rows and asks the user. It
 * then copies the window's fields into a MailMergeJob that SendWorker runs. The worker's signals
 * reach the status bar through ProgressPainter, and runFinished() restores the controls, sets an
 * automatic send's exit code and offers the run summary.
 */
#include "ui/MainWindow.h"

#include "merge/BodyFile.h"
#include "merge/CommandLine.h"
#include "merge/ConfigError.h"
#include "merge/ListWarnings.h"
#include "merge/MailMergeRun.h"
#include "merge/PreviewWriter.h"
#include "merge/RecipientListReader.h"
#include "merge/Salutation.h"
#include "merge/SendLog.h"
#include "merge/SentCopy.h"
#include "merge/TextCodec.h"
#include "ui/ElidingLabel.h"
#include "ui/ProgressPainter.h"
#include "ui/Prompter.h"
#include "ui/RecipientTableModel.h"
#include "ui/RunSummaryDialog.h"
#include "ui/SendWorker.h"
#include "ui/SmtpSettingsDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

namespace serienmail::ui {

namespace {

constexpr int kWindowWidth = 747;
constexpr int kWindowHeight = 634;
constexpr int kTopPanelHeight = 172;
constexpr int kTopLeftWidth = 281;
constexpr int kToolButtonWidth = 70;
constexpr int kGridRowHeight = 18;
constexpr int kGridDefaultColumnWidth = 60;
constexpr int kGridMinimumColumnWidth = 16;
constexpr int kProgressHeight = 16;
constexpr int kStatusBarHeight = 19;
constexpr int kStatusInfoWidth = 120;
// The list's name and counts may widen the first panel this far; the rest is elided.
constexpr int kStatusInfoMaxWidth = 320;
constexpr int kStatusPadding = 6;
constexpr int kStatusMessageMinWidth = 50;
constexpr int kSplitterHandle = 5;
constexpr int kSalutationMinWidth = 220;
// Index of "Normal" in the priority combo, whose items are Highest, High, Normal, Low and Lowest
// in this order; startUp selects it first.
constexpr int kNormalPriority = 2;
// Name, Vorname, Email, Typ once a list is loaded.
constexpr std::array<int, 4> kListColumnWidths = {90, 80, 200, 23};

// Added as the profile combo's last entry and selected until the first pick removes it.
const char* const kProfilePrompt = "(Email auswählen)";
const char* const kCloseDuringRunQuestion = "Der Versand läuft noch. Wollen Sie ihn nach der "
                                            "laufenden Mail abbrechen und das Programm beenden?";
const char* const kNoSubjectQuestion = "Wollen Sie wirklich keinen Betreff der E-mail eingeben?";
// %1 is the number of rows that will be mailed, %2 the sender address.
const char* const kListQuestion = "Wollen Sie diese Mail an %1 Empfänger verschicken?\r\n(%2)";
// Filled by one multi-argument arg() call, so a "%" sign inside the skipped-rows text or the
// sender address is not read as a further placeholder.
const char* const kListQuestionWithSkipped =
    "Wollen Sie diese Mail an %1 Empfänger (%2) verschicken?\r\n(%3)";
const char* const kOneRowSkipped = "1 Zeile ohne gültige Adresse wird übersprungen";
const char* const kRowsSkipped = "%1 Zeilen ohne gültige Adresse werden übersprungen";
const char* const kCopyToEveryMail = "%1: %2 erhält jede der %3 Mails.";
const char* const kCopyToTheMail = "%1: %2 erhält diese Mail ebenfalls.";
const char* const kNoRecipient = "Es ist kein Empfänger angegeben. Bitte geben Sie eine Adresse "
                                 "ein oder öffnen Sie eine Verteilerliste.";
const char* const kEmptyList = "Die Verteilerliste enthält keinen Empfänger.";
const char* const kNoValidRow =
    "Keine Zeile der Verteilerliste hat eine gültige Adresse. Es wird nichts versendet.";
const char* const kSelectedRowUnusable = "Die markierte Zeile kann nicht versendet werden: %1";
const char* const kSelectedRowBlank = "Die markierte Zeile enthält keine Adresse.";
const char* const kNoFailedRows = "Im letzten Versand ist keine Mail fehlgeschlagen.";
const char* const kServerHint = "Bitte zuerst unter Extras → Optionen den Mailserver einrichten";
const char* const kSaveBodyQuestion =
    "Der Nachrichtentext wurde geändert. Wollen Sie ihn vor dem Beenden speichern?";
// Surname, first name and address of the marked row, then the sender address.
const char* const kSelectedQuestion =
    "Wollen Sie diese Mail an %1 %2 (%3) verschicken?\r\n(von %4)";
const char* const kSendingStatus = "Mail wird an %1 versendet";
const char* const kSentStatus = "Mail ist an %1 versendet worden.";
const char* const kRunDoneStatus = "Mailversand durchgeführt.";
const char* const kSkippedStatus = "Zeile %1 übersprungen: %2";
const char* const kFailedStatus = "Mail an %1 nicht versendet: %2";
const char* const kSingleFailedStatus = "Die Mail wurde nicht versendet.";
const char* const kCancelledStatus = "Versand abgebrochen.";
const char* const kRunCounts = "%1 von %2 Mails gesendet";
const char* const kDoneWithCounts = "Mailversand durchgeführt: %1.";
const char* const kCancelledWithCounts = "Versand abgebrochen: %1.";
const char* const kFailedWithCounts = "Versand nach einem Fehler beendet: %1.";
const char* const kListInfo = "%1: %2 Empfänger";
const char* const kListInfoWithInvalid = "%1: %2 Empfänger, %3 ohne gültige Adresse";
const char* const kPreviewTitle = "Vorschau speichern";
const char* const kPreviewDoneStatus = "%1 Vorschau-Dateien in %2 gespeichert.";
const char* const kSubjectCutWarning = "Der Betreff war länger als %1 Zeichen und wurde gekürzt.";

// The icons of the tool bar and menus.
enum class Icon { Send, Settings, Open, SaveConfig };

// The desktop theme's icon where there is one, otherwise the style's built-in icon. The empty icon
// at the end is reached only for a value outside the enum, since the switch has a case for each
// Icon.
QIcon iconOf(const QWidget* w, Icon icon) {
    switch (icon) {
    case Icon::Send:
        return QIcon::fromTheme(QStringLiteral("mail-send"),
                                w->style()->standardIcon(QStyle::SP_ArrowForward));
    case Icon::Settings:
        return QIcon::fromTheme(QStringLiteral("preferences-system"),
                                w->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    case Icon::Open:
        return QIcon::fromTheme(QStringLiteral("document-open"),
                                w->style()->standardIcon(QStyle::SP_DialogOpenButton));
    case Icon::SaveConfig:
        return QIcon::fromTheme(QStringLiteral("document-save"),
                                w->style()->standardIcon(QStyle::SP_DialogSaveButton));
    }
    return {};
}

// Sets the object name and hands the same pointer back, so that creating, naming and storing a
// widget fit into one expression. The names make each widget findable by QObject::findChild.
template <typename Object> Object* named(Object* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QLabel* buddyLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    // The label's "&" mnemonic moves the focus to buddy; a text without "&" only shows.
    label->setBuddy(buddy);
    return label;
}

// A page of fields that scrolls when the window is too low for it, so that every field stays
// within reach at any window size.
QScrollArea* scrollable(QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidget(page);
    // The page stretches to the area's width and only its height scrolls.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// A page of labels above their fields, packed tightly for the short top panel.
QWidget* labelledColumn(std::initializer_list<std::pair<QString, QWidget*>> fields) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(1);
    for (const auto& [text, field] : fields) {
        column->addWidget(buddyLabel(text, field));
        column->addWidget(field);
    }
    // Extra height goes below the last field instead of spreading the fields apart.
    column->addStretch(1);
    return page;
}

bool isExistingFile(const QString& path) {
    // QFileInfo::isFile is false for a folder or a missing path, so a stored path that now names a
    // folder counts as no file.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString folderOf(const QString& file) {
    // The folder remembered as the starting point of the next file dialog of the same kind.
    return QFileInfo(file).absolutePath();
}

// "3 von 5 Mails gesendet, 1 fehlgeschlagen, 1 übersprungen": the counts that are not zero.
QString runCounts(const merge::RunSummary& summary, int total) {
    // The total is passed in because showRunResult falls back to the run's own count when the
    // summary's total is zero.
    QString text = QString::fromUtf8(kRunCounts).arg(summary.sent).arg(total);
    if (summary.failedCount() > 0)
        text += QStringLiteral(", %1 fehlgeschlagen").arg(summary.failedCount());
    if (summary.skippedCount() > 0)
        text += QStringLiteral(", %1 übersprungen").arg(summary.skippedCount());
    return text;
}

// Nothing failed, nothing passed over, nothing left: the run as it was meant.
bool isComplete(const merge::RunSummary& summary) {
    return !summary.failed && !summary.cancelled && summary.failedCount() == 0 &&
           summary.skippedCount() == 0;
}

} // namespace

// Text in the recipient field that means "send to the loaded list". loadRecipientList writes it
// and disables the field, and sendToList compares the field with it to choose between list and
// single address.
const QString MainWindow::kListMarker = QStringLiteral("*Empfängerliste*");

MainWindow::MainWindow(QString programDir, QStringList arguments, Prompter& prompter,
                       QWidget* parent)
    : QMainWindow(parent), programDir_(std::move(programDir)), arguments_(std::move(arguments)),
      prompter_(prompter), clock_([] { return QDateTime::currentDateTime(); }) {
    setWindowTitle(QStringLiteral("eMail-Versand"));
    resize(kWindowWidth, kWindowHeight);
    // The actions come first, since the menus and the tool bar add them. buildMenus creates
    // sendMenu_, which buildToolBar hangs on the send button, so these three calls keep this
    // order.
    buildActions();
    buildMenus();
    buildToolBar();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter_ = named(new QSplitter(Qt::Vertical), "splitter");
    splitter_->setHandleWidth(kSplitterHandle);
    // Neither part can be dragged down to nothing.
    splitter_->setChildrenCollapsible(false);
    // Kept as a member, so keepTopShare can keep the panel at least at its minimum height.
    topPanel_ = buildTopPanel();
    splitter_->addWidget(topPanel_);
    splitter_->addWidget(buildBodyArea());
    // Only the body takes extra height until rememberTopShare has a share; keepTopShare then
    // splits the height by that share.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kTopPanelHeight, kWindowHeight - kTopPanelHeight});
    // The splitter's Resize events reach eventFilter, which lays the parts out again by the
    // remembered share.
    splitter_->installEventFilter(this);
    // A drag of the handle by the user sets the new share.
    connect(splitter_, &QSplitter::splitterMoved, this, &MainWindow::rememberTopShare);
    layout->addWidget(splitter_);

    progressBar_ = named(new QProgressBar, "progressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setFixedHeight(kProgressHeight);
    progressBar_->setTextVisible(false);
    // The bar is shown only during a list run.
    progressBar_->hide();
    layout->addWidget(progressBar_);
    setCentralWidget(central);
    buildStatusBar();
    // Needs statusMessage_ and progressBar_, so it is built after the status bar.
    progressPainter_ = new ProgressPainter(*statusMessage_, *progressBar_, this);

    // Centred on the primary screen's free area; without a screen the window keeps its default
    // place.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // connectWorker must run before startUp. applyCommandLine calls worker_->setReportsProgress,
    // and isSending() asks worker_.
    connectCommands();
    connectWorker();
    startUp();
}

// The worker goes first: a run still going uses the pacer, which the members take with them.
MainWindow::~MainWindow() {
    // Child objects are deleted by the QObject base only after the members are gone. Deleting the
    // worker here ends it while pacer_ still exists.
    delete worker_;
}

// ---- Layout ----------------------------------------------------------------------------------

void MainWindow::buildActions() {
    // The icon is optional; an action made without one shows text only.
    auto action = [this](const char* name, const QString& text, std::optional<Icon> icon = {}) {
        auto* made = named(new QAction(text, this), name);
        if (icon)
            made->setIcon(iconOf(this, *icon));
        return made;
    };
    sendAction_ = action("sendAction", QStringLiteral("&Senden"), Icon::Send);
    // Alt+S sends to the list like the send button.
    sendAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    openListAction_ =
        action("openListAction", QStringLiteral("&Verteilerliste öffnen"), Icon::Open);
    quitAction_ = action("quitAction", QStringLiteral("&Beenden"));
    quitAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    openBodyAction_ = action("openBodyAction", QStringLiteral("&Öffnen"));
    saveBodyAction_ = action("saveBodyAction", QStringLiteral("&Speichern"));
    settingsAction_ = action("settingsAction", QStringLiteral("&Optionen"), Icon::Settings);
    openConfigAction_ =
        action("openConfigAction", QStringLiteral("Mail-Konfiguration öffnen"), Icon::Open);
    saveConfigAction_ =
        action("saveConfigAction", QStringLiteral("&Mail-Konfiguration sichern"), Icon::SaveConfig);
    editListAction_ = action("editListAction", QStringLiteral("&Empfängerliste bearbeiten"));
    // Checked, the list cells become editable; see setRecipientListEditable.
    editListAction_->setCheckable(true);
    sendToListAction_ = action("sendToListAction", QStringLiteral("an &Liste versenden"));
    sendToSelectedAction_ =
        action("sendToSelectedAction", QStringLiteral("an &markierten Empfänger versenden"));
    sendFromSelectedAction_ =
        action("sendFromSelectedAction", QStringLiteral("ab markiertem Empfänger versenden"));
    savePreviewsAction_ = action("savePreviewsAction", QStringLiteral("Vorschau speichern..."));
    resendFailedAction_ =
        action("resendFailedAction", QStringLiteral("Fehlgeschlagene erneut senden"));
    // Enabled only while the last list run left failed rows; see setSending and runFinished.
    resendFailedAction_->setEnabled(false);
    continueOnRefusalAction_ =
        action("continueOnRefusalAction", QStringLiteral("Bei abgelehnten Empfängern fortfahren"));
    continueOnRefusalAction_->setCheckable(true);
    // Escape ends a run wherever the focus is; between runs it is left to the fields.
    cancelAction_ = action("cancelAction", QStringLiteral("Abbrechen"));
    cancelAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    // Reacts wherever the focus is within this window.
    cancelAction_->setShortcutContext(Qt::WindowShortcut);
    // Disabled between runs, so Escape then reaches the fields and dialogs.
    cancelAction_->setEnabled(false);
    // The action is in no menu or tool bar, and its shortcut works only once it is added to a
    // widget of the window.
    addAction(cancelAction_);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->addAction(sendAction_);
    file->addAction(openListAction_);
    file->addSeparator();
    file->addAction(quitAction_);

    QMenu* message = menuBar()->addMenu(QStringLiteral("&Nachricht"));
    message->addAction(openBodyAction_);
    message->addAction(saveBodyAction_);

    QMenu* extras = menuBar()->addMenu(QStringLiteral("&Extras"));
    extras->addAction(settingsAction_);
    extras->addSeparator();
    extras->addAction(openConfigAction_);
    extras->addAction(saveConfigAction_);
    extras->addSeparator();
    extras->addAction(editListAction_);
    extras->addAction(continueOnRefusalAction_);

    // Opened only from the arrow of the send button; its entries are the send variants and the
    // preview export.
    sendMenu_ = named(new QMenu(this), "sendMenu");
    sendMenu_->addAction(sendToListAction_);
    sendMenu_->addAction(sendToSelectedAction_);
    sendMenu_->addAction(sendFromSelectedAction_);
    sendMenu_->addAction(resendFailedAction_);
    sendMenu_->addSeparator();
    sendMenu_->addAction(savePreviewsAction_);
}

void MainWindow::buildToolBar() {
    toolBar_ = named(addToolBar(QStringLiteral("Werkzeuge")), "toolBar");
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // No context menu, through which the bar could be hidden.
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);

    auto makeButton = [this](const char* name, const QString& text, const QString& hint,
                             Icon icon) {
        auto* button = named(new QToolButton, name);
        button->setText(text);
        button->setToolTip(hint);
        button->setIcon(iconOf(this, icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setMinimumWidth(kToolButtonWidth);
        return button;
    };
    sendButton_ = makeButton("sendButton", QStringLiteral("Senden"),
                             QStringLiteral("Email versenden"), Icon::Send);
    sendButton_->setMenu(sendMenu_);
    // A click on the button itself sends to the list, while the arrow opens sendMenu_.
    sendButton_->setPopupMode(QToolButton::MenuButtonPopup);
    openListButton_ = makeButton("openListButton", QStringLiteral("Verteiler"),
                                 QStringLiteral("Verteilerliste öffnen"), Icon::Open);
    settingsButton_ = makeButton("settingsButton", QStringLiteral("Optionen"),
                                 QStringLiteral("Mailoptionen ändern"), Icon::Settings);

    toolBar_->addWidget(sendButton_);
    toolBar_->addSeparator();
    toolBar_->addWidget(openListButton_);
    toolBar_->addSeparator();
    toolBar_->addWidget(settingsButton_);
}

QWidget* MainWindow::buildTopPanel() {
    auto* panel = named(new QWidget, "topPanel");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    topLeftPanel_ = named(new QTabWidget, "topLeftPanel");
    // Fixed width for the left tabs; the right tabs take what is left through their stretch factor
    // below.
    topLeftPanel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    senderTab_ = named(scrollable(buildSenderTab()), "senderTab");
    recipientTab_ = named(scrollable(buildRecipientTab()), "recipientTab");
    copiesTab_ = named(scrollable(buildCopiesTab()), "copiesTab");
    topLeftPanel_->addTab(senderTab_, QStringLiteral("Absender"));
    topLeftPanel_->addTab(recipientTab_, QStringLiteral("Empfänger"));
    topLeftPanel_->addTab(copiesTab_, QStringLiteral("Kopien"));
    // The recipient tab with subject and priority is shown first.
    topLeftPanel_->setCurrentWidget(recipientTab_);
    // At least the designed width, wider when the system font needs it for the labels, with
    // room for the scroll bar a low window gives the fields.
    topLeftPanel_->setMinimumWidth(
        std::max(kTopLeftWidth, topLeftPanel_->sizeHint().width() +
                                    style()->pixelMetric(QStyle::PM_ScrollBarExtent)));

    topRightPanel_ = named(new QTabWidget, "topRightPanel");
    recipientListTab_ = named(buildRecipientListTab(), "recipientListTab");
    attachmentTab_ = named(buildAttachmentTab(), "attachmentTab");
    topRightPanel_->addTab(recipientListTab_, QStringLiteral("Empfängerliste"));
    topRightPanel_->addTab(attachmentTab_, QStringLiteral("Anhang"));
    topRightPanel_->setCurrentWidget(recipientListTab_);

    row->addWidget(topLeftPanel_);
    // Stretch 1 gives the list and attachment tabs all extra width.
    row->addWidget(topRightPanel_, 1);
    return panel;
}

QWidget* MainWindow::buildSenderTab() {
    senderNameEdit_ = named(new QLineEdit, "senderNameEdit");
    senderAddressEdit_ = named(new QLineEdit, "senderAddressEdit");
    replyToEdit_ = named(new QLineEdit, "replyToEdit");
    listUnsubscribeEdit_ = named(new QLineEdit, "listUnsubscribeEdit");
    listUnsubscribeEdit_->setToolTip(
        QStringLiteral("mailto:- oder https:-Adresse zum Abmelden; leer: keine Angabe"));
    // FocusOut of these three fields reaches eventFilter, which takes over the sender address. The
    // List-Unsubscribe field is not watched.
    for (QLineEdit* field : {senderNameEdit_, senderAddressEdit_, replyToEdit_})
        field->installEventFilter(this);
    return labelledColumn(
        {{QStringLiteral("Angezeigter Name (realname)"), senderNameEdit_},
         {QStringLiteral("E&mail-Adresse:"), senderAddressEdit_},
         {QStringLiteral("Antwort-Adresse (reply-To)"), replyToEdit_},
         {QStringLiteral("Abmelde-Adresse (List-&Unsubscribe)"), listUnsubscribeEdit_}});
}

QWidget* MainWindow::buildRecipientTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    // Shows name and address in bold, cut with "…" when the tab is narrow.
    senderSummary_ = named(new ElidingLabel(QStringLiteral("Absender")), "senderSummary");
    QFont bold = senderSummary_->font();
    bold.setBold(true);
    senderSummary_->setFont(bold);
    senderProfileCombo_ = named(new QComboBox, "senderProfileCombo");
    senderProfileCombo_->setToolTip(QStringLiteral("Absender-Profil wählen"));
    recipientEdit_ = named(new QLineEdit, "recipientEdit");
    subjectEdit_ = named(new QLineEdit, "subjectEdit");
    priorityCombo_ = named(new QComboBox, "priorityCombo");
    // Wide enough for the longest priority name.
    priorityCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    priorityCombo_->addItems({QStringLiteral("Highest"), QStringLiteral("High"),
                              QStringLiteral("Normal"), QStringLiteral("Low"),
                              QStringLiteral("Lowest")});
    readReceiptCheck_ = named(new QCheckBox(QStringLiteral("Lesebestätigung")), "readReceiptCheck");
    // Puts the box to the right of its text.
    readReceiptCheck_->setLayoutDirection(Qt::RightToLeft);

    grid->addWidget(senderSummary_, 0, 0, 1, 4);
    grid->addWidget(senderProfileCombo_, 1, 0, 1, 4);
    grid->addWidget(buddyLabel(QStringLiteral("Empfänger"), recipientEdit_), 2, 0);
    grid->addWidget(recipientEdit_, 2, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("&Betreff:"), subjectEdit_), 3, 0);
    grid->addWidget(subjectEdit_, 3, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("&Priorität"), priorityCombo_), 4, 0);
    grid->addWidget(priorityCombo_, 4, 1);
    grid->addWidget(readReceiptCheck_, 4, 2, 1, 2, Qt::AlignRight);
    // The address and subject fields take all extra width.
    grid->setColumnStretch(1, 1);
    // An empty row takes the extra height and keeps the fields at the top.
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* MainWindow::buildCopiesTab() {
    ccEdit_ = named(new QLineEdit, "ccEdit");
    bccEdit_ = named(new QLineEdit, "bccEdit");
    return labelledColumn({{QStringLiteral("&CC:"), ccEdit_}, {QStringLiteral("BCC:"), bccEdit_}});
}

QWidget* MainWindow::buildRecipientListTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Owned by the window; the same model backs the table, the counts and every list job.
    recipientModel_ = new RecipientTableModel(this);
    recipientTable_ = named(new QTableView, "recipientTable");
    recipientTable_->setModel(recipientModel_);
    recipientTable_->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    recipientTable_->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    recipientTable_->horizontalHeader()->setMinimumSectionSize(kGridMinimumColumnWidth);
    recipientTable_->horizontalHeader()->setDefaultSectionSize(kGridDefaultColumnWidth);
    recipientTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Columns keep the widths loadRecipientList sets instead of the last one filling the view.
    recipientTable_->horizontalHeader()->setStretchLastSection(false);
    recipientTable_->horizontalHeader()->setHighlightSections(false);
    recipientTable_->setShowGrid(true);
    recipientTable_->setWordWrap(false);
    // One cell or row at a time; "markierter Empfänger" always means the current row.
    recipientTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab goes on to the next control instead of walking the cells.
    recipientTable_->setTabKeyNavigation(false);
    layout->addWidget(recipientTable_);
    // The list starts read-only, matching the unchecked editListAction_.
    setRecipientListEditable(false);
    return page;
}

QWidget* MainWindow::buildAttachmentTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    attachmentList_ = named(new QTreeWidget, "attachmentList");
    attachmentList_->setColumnCount(1);
    attachmentList_->setHeaderLabels({QStringLiteral("Dateiname")});
    attachmentList_->setRootIsDecorated(false);
    // File names are shown only; the list is changed only through the two buttons.
    attachmentList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    attachmentList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    attachmentList_->setSelectionMode(QAbstractItemView::SingleSelection);
    attachmentList_->setMouseTracking(true);
    attachmentList_->setStyleSheet(
        QStringLiteral("QTreeWidget::item:hover { text-decoration: underline; }"));
    attachmentList_->header()->setSectionResizeMode(QHeaderView::Stretch);
    // A long path keeps its start and its file name, cut in the middle.
    attachmentList_->setTextElideMode(Qt::ElideMiddle);
    attachmentList_->setTabKeyNavigation(false);

    addAttachmentButton_ = named(new QPushButton(style()->standardIcon(QStyle::SP_FileIcon),
                                                 QStringLiteral("Datei anhängen")),
                                 "addAttachmentButton");
    addAttachmentButton_->setToolTip(QStringLiteral("Send a file as an attachment"));
    removeAttachmentButton_ = named(new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon),
                                                    QStringLiteral("Anhang löschen")),
                                    "removeAttachmentButton");
    removeAttachmentButton_->setToolTip(QStringLiteral("Markierten Anhang entfernen"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addAttachmentButton_);
    buttons->addWidget(removeAttachmentButton_);
    buttons->addStretch(1);

    layout->addWidget(attachmentList_, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* MainWindow::buildBodyArea() {
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->setSpacing(2);

    salutationGroup_ =
        named(new QGroupBox(QStringLiteral("Anrede (Verteilerliste)")), "salutationGroup");
    auto* grid = new QGridLayout(salutationGroup_);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(1);
    useSalutationCheck_ = named(new QCheckBox, "useSalutationCheck");
    useSalutationCheck_->setToolTip(QStringLiteral("Jede Mail mit der Anrede beginnen"));
    salutationCombo_ = named(new QComboBox, "salutationCombo");
    salutationCombo_->setEditable(true);
    // A typed template becomes the current text but is not added as an entry, so
    // selectedSalutationIndex then reports -1.
    salutationCombo_->setInsertPolicy(QComboBox::NoInsert);
    // The placeholders are filled for each recipient by merge::personaliseSalutation.
    salutationCombo_->addItems({QStringLiteral("Hallo %Vorname,"),
                                QStringLiteral("Hallo %Vorname %Name,"),
                                QStringLiteral("Sehr geehrte%m/w %Name,")});
    salutationCombo_->setCurrentIndex(0);
    salutationCombo_->setMinimumWidth(kSalutationMinWidth);
    // Shows the salutation of the marked row while the check box is on.
    salutationPreview_ = named(new QLabel(QStringLiteral("...")), "salutationPreview");
    openBodyButton_ = named(new QToolButton, "openBodyButton");
    openBodyButton_->setAutoRaise(true);
    openBodyButton_->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    openBodyButton_->setToolTip(QStringLiteral("Textdatei öffnen"));
    saveBodyButton_ = named(new QToolButton, "saveBodyButton");
    saveBodyButton_->setAutoRaise(true);
    saveBodyButton_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    saveBodyButton_->setToolTip(QStringLiteral("Mailbody speichern"));

    grid->addWidget(useSalutationCheck_, 0, 0);
    grid->addWidget(salutationCombo_, 0, 1);
    grid->addWidget(openBodyButton_, 0, 2);
    grid->addWidget(saveBodyButton_, 0, 3);
    grid->addWidget(salutationPreview_, 1, 1, 1, 3);
    grid->setColumnStretch(4, 1);

    bodyEdit_ = named(new QPlainTextEdit, "bodyEdit");
    // The text area keeps the same width whether or not the text overflows.
    bodyEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    layout->addWidget(salutationGroup_);
    layout->addWidget(bodyEdit_, 1);
    return area;
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setFixedHeight(kStatusBarHeight + 4);
    bar->setSizeGripEnabled(true);
    statusInfo_ = named(new ElidingLabel(QStringLiteral("Serienmail")), "statusInfo");
    // Starts at the base width; showListInfo widens it for a loaded list.
    statusInfo_->setFixedWidth(kStatusInfoWidth);
    statusInfo_->setFrameShape(QFrame::Panel);
    statusInfo_->setFrameShadow(QFrame::Sunken);
    statusMessage_ = named(new ElidingLabel, "statusMessage");
    statusMessage_->setMinimumWidth(kStatusMessageMinWidth);
    statusMessage_->setFrameShape(QFrame::Panel);
    statusMessage_->setFrameShadow(QFrame::Sunken);
    bar->addWidget(statusInfo_);
    // Stretch 1 gives the message panel the rest of the bar.
    bar->addWidget(statusMessage_, 1);
    cancelButton_ = named(new QPushButton(QStringLiteral("Abbrechen")), "cancelButton");
    cancelButton_->hide();
    // Permanent widgets sit at the right end; the button shows only during a run.
    bar->addPermanentWidget(cancelButton_);
}

// Every command runs through the error box: an error ends only the command in progress.
template <typename Sender, typename Signal>
void MainWindow::onCommand(Sender* sender, Signal signal, void (MainWindow::*command)()) {
    // The lambda takes none of the signal's arguments, such as clicked's checked flag or
    // editTextChanged's text, so any signal can drive a command without parameters. A throwing
    // command is reported by showingErrors, and the next signal runs again.
    connect(sender, signal, this,
            [this, command] { prompter_.showingErrors([this, command] { (this->*command)(); }); });
}

void MainWindow::connectCommands() {
    onCommand(sendButton_, &QToolButton::clicked, &MainWindow::sendToList);
    onCommand(sendAction_, &QAction::triggered, &MainWindow::sendToList);
    onCommand(sendToListAction_, &QAction::triggered, &MainWindow::sendToList);
    onCommand(sendToSelectedAction_, &QAction::triggered, &MainWindow::sendToSelectedRecipient);
    onCommand(sendFromSelectedAction_, &QAction::triggered, &MainWindow::sendFromSelectedRecipient);
    onCommand(savePreviewsAction_, &QAction::triggered, &MainWindow::savePreviews);
    onCommand(resendFailedAction_, &QAction::triggered, &MainWindow::resendFailed);
    onCommand(openListButton_, &QToolButton::clicked, &MainWindow::openRecipientList);
    onCommand(openListAction_, &QAction::triggered, &MainWindow::openRecipientList);
    onCommand(settingsButton_, &QToolButton::clicked, &MainWindow::showSmtpSettings);
    onCommand(settingsAction_, &QAction::triggered, &MainWindow::showSmtpSettings);
    onCommand(openBodyAction_, &QAction::triggered, &MainWindow::openBody);
    onCommand(openBodyButton_, &QToolButton::clicked, &MainWindow::openBody);
    onCommand(saveBodyAction_, &QAction::triggered, &MainWindow::saveBody);
    onCommand(saveBodyButton_, &QToolButton::clicked, &MainWindow::saveBody);
    onCommand(openConfigAction_, &QAction::triggered, &MainWindow::openMailConfig);
    onCommand(saveConfigAction_, &QAction::triggered, &MainWindow::saveMailConfig);
    onCommand(addAttachmentButton_, &QPushButton::clicked, &MainWindow::addAttachment);
    onCommand(removeAttachmentButton_, &QPushButton::clicked,
              &MainWindow::removeSelectedAttachment);
    // Each keystroke in the template refreshes the preview.
    onCommand(salutationCombo_, &QComboBox::editTextChanged, &MainWindow::updateSalutationPreview);
    // Closing goes through closeEvent, with its questions about a running send and a changed body.
    connect(quitAction_, &QAction::triggered, this, &QWidget::close);
    connect(editListAction_, &QAction::toggled, this, &MainWindow::setRecipientListEditable);
    connect(useSalutationCheck_, &QCheckBox::toggled, this, &MainWindow::setSalutationEnabled);
    // Cancelling is connected directly, since it only asks the worker to stop.
    connect(cancelButton_, &QPushButton::clicked, this, &MainWindow::cancelSending);
    connect(cancelAction_, &QAction::triggered, this, &MainWindow::cancelSending);
    // The preview greets the marked recipient; the status bar counts the rows as edited.
    connect(recipientTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { prompter_.showingErrors([this] { updateSalutationPreview(); }); });
    // An edit of a cell may change a row's address mark and its name, so both the counts and the
    // preview are rebuilt.
    connect(recipientModel_, &QAbstractItemModel::dataChanged, this, [this] {
        prompter_.showingErrors([this] {
            showListInfo();
            updateSalutationPreview();
        });
    });
    // A pick in the profile list is a click followed by a change, in this order.
    connect(senderProfileCombo_, &QComboBox::activated, this, [this] {
        prompter_.showingErrors([this] {
            senderProfileClicked();
            applySenderProfile(senderProfileCombo_->currentIndex());
        });
    });
}

// ---- Start-up and closing --------------------------------------------------------------------

// A failing step is reported and ends the start-up there; the window opens all the same, but
// sends nothing by itself from settings that did not load whole.
void MainWindow::startUp() {
    // showingErrors returns false when a step threw; the steps after it do not run.
    const bool complete = prompter_.showingErrors([this] {
        // Set first, so the default priority stands even when a later step fails.
        priorityCombo_->setCurrentIndex(kNormalPriority);
        // Mail.ini beside the program, unless a configuration file from the command line replaces
        // it in applyCommandLine.
        configFile_ = merge::mailIniPath(programDir_);
        // The server settings always come from the Mail.ini beside the program.
        merge::loadSmtpConfig(merge::mailIniPath(programDir_), smtp_);
        readProfiles();
        sendAtStart_ = false;
        logFile_ = merge::sendLogPath(programDir_);

        const merge::CommandLineOptions options = merge::parseCommandLine(arguments_);
        // No arguments: an empty list. Otherwise the switches may load a list, body, attachments
        // and the configuration file.
        if (!options.hasArguments)
            recipientModel_->setRecipients({});
        else
            applyCommandLine(options);
        // Runs after the command line so that configFile_ already names the chosen file. It
        // overwrites subject and sender fields, which is why the held-back switches are applied
        // after it.
        loadMailConfiguration(configFile_);
        applyHeldBackValues(options);
        // After the held-back values, so that cutSubject_ records the subject as it finally
        // stands.
        warnOfCutSubject(options);
        // The send log exists before the first run.
        merge::SendLog(logFile_).createIfMissing();
    });
    if (!complete) {
        // A start-up that stopped midway never sends by itself, and the exit code says nothing was
        // sent.
        sendAtStart_ = false;
        exitCode_ = kExitNothingSent;
    }
    // Shown even after a failed start-up whenever smtp_ names no server.
    showServerHint();
}

// The example server of a first start is nobody's server.
bool MainWindow::isServerSetUp() const {
    const std::string& host = smtp_.server.host;
    // The check reads only the host name, not the port or the login.
    return !host.empty() && host != merge::kDefaultServerName;
}

void MainWindow::showServerHint() {
    if (isServerSetUp())
        return;
    progressPainter_->setStatus(QString::fromUtf8(kServerHint));
    progressPainter_->flush();
}

// The profiles always come from Mail.ini beside the program, whatever /INI: names.
void MainWindow::readProfiles() {
    // Tells senderProfileClicked that the prompt entry is still the combo's last item.
    profilePromptPending_ = true;
    // Blocks every signal of the combo until the function returns, so refilling it notifies
    // nobody.
    const QSignalBlocker quiet(senderProfileCombo_);
    senderProfileCombo_->clear();
    for (const merge::SenderProfile& profile :
         merge::loadSenderProfiles(merge::mailIniPath(programDir_)))
        senderProfileCombo_->addItem(profile.name);
    senderProfileCombo_->addItem(QString::fromUtf8(kProfilePrompt));
    // The prompt is selected, so no profile appears chosen.
    senderProfileCombo_->setCurrentIndex(senderProfileCombo_->count() - 1);
}

// Switches in argument order; /E:, /S:, /R: and /N: wait until the mail configuration is loaded.
// A file named that cannot be used ends the start-up: a mailing without it would be another one.
void MainWindow::applyCommandLine(const merge::CommandLineOptions& options) {
    if (!options.listFile.isEmpty()) {
        // Throws for a file that cannot be read, which ends the start-up through startUp's error
        // box.
        merge::requireReadableFile(options.listFile);
        loadRecipientList(options.listFile);
    }
    if (options.sendAtOnce)
        sendAtStart_ = true;
    // Under /still the window is never seen: its progress would be painted for nobody.
    worker_->setReportsProgress(!options.quiet);
    // Every attachment is checked before any is added, so one bad file leaves the attachment list
    // unchanged.
    for (const QString& file : options.attachmentFiles)
        merge::requireReadableFile(file);
    if (!options.attachmentFiles.isEmpty()) {
        attachments_ << options.attachmentFiles;
        refreshAttachmentList();
    }
    for (const QString& file : options.bodyFiles) {
        merge::requireReadableFile(file);
        // setPlainText replaces the text, so of several body files the last one stays.
        loadBody(file);
    }
    for (const QString& file : options.configurationFiles)
        merge::requireReadableFile(file);
    if (!options.configurationFiles.isEmpty())
        configFile_ = options.configurationFiles.last();
}

void MainWindow::applyHeldBackValues(const merge::CommandLineOptions& options) {
    if (options.senderEmail)
        senderEmail_ = *options.senderEmail;
    if (options.subject)
        subjectEdit_->setText(*options.subject);
    if (options.replyTo)
        replyToEdit_->setText(*options.replyTo);
    if (options.displayName)
        senderNameEdit_->setText(*options.displayName);
    if (options.senderEmail || options.displayName)
        showSenderSummary();
    // Applied last, to the subject as the configuration or /S: left it. It uses the current wall
    // time rather than clock_.
    if (options.subjectStamp)
        subjectEdit_->setText(merge::subjectWithStamp(subjectEdit_->text(), *options.subjectStamp,
                                                      QDateTime::currentDateTime()));
}

// The automatic send shows no box that nobody would answer; its log lines note the cut all the
// same.
void MainWindow::warnOfCutSubject(const merge::CommandLineOptions& options) {
    if (!options.subjectCut)
        return;
    // jobForEveryMail marks the subject as cut only while the field still holds exactly this text,
    // so an edit by the user drops the mark.
    cutSubject_ = subjectEdit_->text();
    if (!sendAtStart_)
        prompter_.warning(
            QString::fromUtf8(kSubjectCutWarning).arg(merge::CommandLineOptions::kMaxValueLength));
}

void MainWindow::loadMailConfiguration(const QString& path) {
    const merge::MailConfiguration config = merge::loadMailConfiguration(path);
    senderEmail_ = config.senderEmail;
    // Field and senderEmail_ get the same value, so a send before any edit uses the loaded
    // address.
    senderAddressEdit_->setText(senderEmail_);
    senderNameEdit_->setText(config.realName);
    showSenderSummary();
    replyToEdit_->setText(config.replyTo);
    subjectEdit_->setText(config.subject);
    listUnsubscribeEdit_->setText(config.listUnsubscribe);
    sentObjectsDir_ = config.sentObjectsDir;
    useSalutationCheck_->setChecked(config.salutationEnabled);
    // Quietly, so the preview is not built before the recipient list is loaded.
    selectSalutation(config.salutationIndex);
    continueOnRefusalAction_->setChecked(config.continueOnRefusal);
    // A mailing saved elsewhere carries no folders; the ones in use stay then.
    for (auto [folder, stored] :
         {std::pair{&listFolder_, &config.listFolder}, std::pair{&bodyFolder_, &config.bodyFolder},
          std::pair{&attachmentFolder_, &config.attachmentFolder},
          std::pair{&configFolder_, &config.configFolder}}) {
        if (!stored->isEmpty())
            *folder = *stored;
    }
    // Set before the list and body load, so the settings are saved at close even when one of those
    // loads throws.
    configurationLoaded_ = true;
    // A stored file that no longer exists is passed over in silence, unlike a file named on the
    // command line.
    if (isExistingFile(config.recipientListFile))
        loadRecipientList(config.recipientListFile);
    if (isExistingFile(config.bodyFile))
        loadBody(config.bodyFile);
}

// Choosing the stored template does not refresh the preview; an index outside the list keeps
// the text shown with no entry selected.
void MainWindow::selectSalutation(int index) {
    // Blocks the combo's signals, so neither the index nor the edit text change refreshes the
    // preview.
    const QSignalBlocker quiet(salutationCombo_);
    if (index >= 0 && index < salutationCombo_->count()) {
        salutationCombo_->setCurrentIndex(index);
        return;
    }
    // Setting the index to -1 empties the edit text, so the shown text is saved first and put
    // back. Example: stored index 5 with three entries keeps the current template shown, with no
    // entry selected.
    const QString shown = salutationCombo_->currentText();
    salutationCombo_->setCurrentIndex(-1);
    salutationCombo_->setEditText(shown);
}

int MainWindow::selectedSalutationIndex() const {
    const int index = salutationCombo_->currentIndex();
    // The index counts only while the shown text still is that entry's text. An entry edited by
    // typing reports -1, so no entry is stored for a text that differs.
    return index >= 0 && salutationCombo_->itemText(index) == salutationCombo_->currentText()
               ? index
               : -1;
}

void MainWindow::saveClosingSettings() {
    // Unlike saveMailConfig, it leaves the subject out but keeps the four dialog folders. It
    // writes to configFile_, the start-up file, even after openMailConfig loaded another one.
    merge::MailConfiguration config;
    config.salutationIndex = selectedSalutationIndex();
    config.sentObjectsDir = sentObjectsDir_;
    config.salutationEnabled = useSalutationCheck_->isChecked();
    config.realName = senderNameEdit_->text();
    config.senderEmail = senderAddressEdit_->text();
    config.replyTo = replyToEdit_->text();
    config.listUnsubscribe = listUnsubscribeEdit_->text();
    config.continueOnRefusal = continueOnRefusalAction_->isChecked();
    config.listFolder = listFolder_;
    config.bodyFolder = bodyFolder_;
    config.attachmentFolder = attachmentFolder_;
    config.configFolder = configFolder_;
    merge::saveClosingSettings(configFile_, config);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show arranges the share and the automatic send; a window shown again changes
    // nothing.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Laid out at its designed height, the top panel then keeps its share of the height as the
    // window grows or shrinks.
    QTimer::singleShot(0, this, [this] { rememberTopShare(); });
    if (sendAtStart_)
        QTimer::singleShot(0, this, &MainWindow::sendAtStart);
}

// The automatic send closes the window when it is done; an error leaves it open with the error
// shown.
void MainWindow::sendAtStart() {
    // While set, serverReady throws instead of opening the setup dialog, and the list question,
    // boxes and the done status are left out.
    automaticRun_ = true;
    if (!prompter_.showingErrors([this] { sendToList(); })) {
        automaticRun_ = false;
        exitCode_ = kExitNothingSent;
        return;
    }
    // A started run closes the window later in runFinished. Nothing started, as with an empty list
    // or a refused subject, means the window closes now.
    if (isSending())
        return;
    automaticRun_ = false;
    closeByItself();
}

void MainWindow::closeByItself() {
    // close() runs closeEvent at once, so the flag is set just for that call and keeps the body
    // question away.
    closingByItself_ = true;
    close();
    closingByItself_ = false;
}

// Closing during a run asks first; agreed, the run ends after its mail and then the window
// closes. A changed body is offered for saving unless the window closes by itself. The
// settings are saved at every close once they were loaded; an error doing so is shown and the
// window closes all the same.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (isSending()) {
        // Agreed or not, this close is refused. After "Ja", runFinished closes the window once the
        // current mail is done.
        if (prompter_.confirm(QString::fromUtf8(kCloseDuringRunQuestion))) {
            closeAfterRun_ = true;
            cancelSending();
        }
        event->ignore();
        return;
    }
    // Closing by hand first offers a changed body for saving; "Abbrechen" or a failed save keeps
    // the window.
    if (!closingByItself_ && !bodyMayBeDropped()) {
        event->ignore();
        return;
    }
    if (configurationLoaded_)
        prompter_.showingErrors([this] { saveClosingSettings(); });
    event->accept();
}

void MainWindow::rememberTopShare() {
    // value() gives 0 for a missing part, and a total of 0 keeps the old share. Example: parts of
    // 200 and 400 pixels give a share of one third.
    const QList<int> sizes = splitter_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > 0)
        topShare_ = static_cast<double>(sizes.value(0)) / total;
}

// The list above and the body below share a taller window, instead of the body alone.
void MainWindow::keepTopShare() {
    // Example: share one third, splitter 605 high with a 5-pixel handle gives 600 to share, 200 on
    // top and 400 for the body. The top part never goes below the panel's minimum height, and the
    // + 0.5 rounds to the nearest pixel.
    const int total = splitter_->height() - splitter_->handleWidth();
    // No share yet, or no height: the splitter lays itself out as it would.
    if (topShare_ <= 0 || total <= 0)
        return;
    const int top =
        std::max(static_cast<int>(topShare_ * total + 0.5), topPanel_->minimumSizeHint().height());
    splitter_->setSizes({top, std::max(total - top, 0)});
}

// Switching to another window or opening a menu does not leave the field.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Resizing the splitter keeps the remembered share; the event still goes on to the base
    // filter.
    if (watched == splitter_ && event->type() == QEvent::Resize) {
        keepTopShare();
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Any other loss of focus, such as Tab or a click elsewhere, takes the address field's
        // text as the sender. That holds also when the field left was the name or reply-to field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            prompter_.showingErrors([this] { senderAddressEdited(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::senderAddressEdited() {
    // senderEmail_ is the address the jobs send from and the questions name.
    senderEmail_ = senderAddressEdit_->text();
    showSenderSummary();
}

void MainWindow::showSenderSummary() {
    // The name, a slash and the address, cut with "…" when the tab is narrow.
    senderSummary_->setText(QStringLiteral("%1 / %2").arg(senderNameEdit_->text(), senderEmail_));
}

// The first pick removes the prompt entry. When the prompt entry itself was picked, nothing
// stays selected, and the sender fields stay as they are.
void MainWindow::senderProfileClicked() {
    if (!profilePromptPending_)
        return;
    profilePromptPending_ = false;
    const QSignalBlocker quiet(senderProfileCombo_);
    const int last = senderProfileCombo_->count() - 1;
    const bool promptPicked = senderProfileCombo_->currentIndex() == last;
    senderProfileCombo_->removeItem(last);
    if (promptPicked)
        senderProfileCombo_->setCurrentIndex(-1);
}

void MainWindow::applySenderProfile(int index) {
    if (index < 0)
        return;
    // With the prompt removed, the combo's index matches the profile's position in Mail.ini.
    const merge::SenderProfile profile =
        merge::loadSenderProfile(merge::mailIniPath(programDir_), index);
    senderAddressEdit_->setText(profile.email);
    senderNameEdit_->setText(profile.realName);
    // Takes the new address into senderEmail_ and the summary, as an edit by hand would.
    senderAddressEdited();
}

// ---- Settings --------------------------------------------------------------------------------

void MainWindow::openMailConfig() {
    const auto file = prompter_.openFile(configFolder_, QStringLiteral("Mail-Konfiguration öffnen"),
                                         Prompter::FileFilter::Text);
    if (!file)
        return;
    // The folder is kept before loading, so a file that fails to load still sets the next dialog's
    // start.
    configFolder_ = folderOf(*file);
    // Loads fields only; configFile_ stays, so the closing settings still go to the start-up file.
    loadMailConfiguration(*file);
}

void MainWindow::saveMailConfig() {
    const auto file =
        prompter_.saveFile(configFolder_, QStringLiteral("Mail-Konfiguration sichern"));
    if (!file)
        return;
    configFolder_ = folderOf(*file);
    merge::MailConfiguration config;
    // Unlike the closing settings, the subject is saved here and the dialog folders are not.
    config.senderEmail = senderEmail_;
    config.salutationIndex = selectedSalutationIndex();
    config.salutationEnabled = useSalutationCheck_->isChecked();
    config.realName = senderNameEdit_->text();
    config.replyTo = replyToEdit_->text();
    config.subject = subjectEdit_->text();
    config.listUnsubscribe = listUnsubscribeEdit_->text();
    config.sentObjectsDir = sentObjectsDir_;
    config.continueOnRefusal = continueOnRefusalAction_->isChecked();
    merge::saveMailConfiguration(*file, config);
}

void MainWindow::showSmtpSettings() {
    SmtpSettingsDialog dialog(smtp_, sentObjectsDir_, this);
    // Run through the prompter like every other dialog; a cancelled dialog changes nothing.
    if (prompter_.runModal(dialog) != QDialog::Accepted)
        return;
    // Read before applying, so the hint is cleared only when this setup is the one that names a
    // server.
    const bool wasSetUp = isServerSetUp();
    // Applies the entries, after which the check below is made again on smtp_.
    merge::applySmtpSetup(merge::mailIniPath(programDir_), dialog.entered(), smtp_,
                          sentObjectsDir_);
    if (!wasSetUp && isServerSetUp()) {
        progressPainter_->setStatus(QString());
        progressPainter_->flush();
    }
}

// ---- Recipient list and salutation -----------------------------------------------------------

// A file without lines keeps the list there is; the window goes into list mode all the same.
void MainWindow::loadRecipientList(const QString& path) {
    // Set before reading, so the widths apply even when the file adds no rows.
    for (int column = 0; column < static_cast<int>(kListColumnWidths.size()); ++column)
        recipientTable_->setColumnWidth(column,
                                        kListColumnWidths[static_cast<std::size_t>(column)]);
    // A local reader, whose warnings and header flag are asked for after read().
    merge::RecipientListReader reader;
    merge::RecipientList list = reader.read(path);
    // One box for the whole file, however many rows it holds that cannot be mailed.
    const QString warnings = merge::summarizeListWarnings(reader.listWarnings());
    if (!warnings.isEmpty())
        prompter_.warning(warnings);
    // A file with only a header row empties the list; a file with no lines keeps the old one.
    if (!list.isEmpty() || reader.headerRowDropped())
        recipientModel_->setRecipients(std::move(list));
    listFile_ = path;
    // Failed rows of an earlier list do not point at these rows, so the resend is turned off.
    lastFailedRows_.clear();
    resendFailedAction_->setEnabled(false);
    showListInfo();
    updateSalutationPreview();
    // From now on sendToList sends to the list, and the field is closed to edits.
    recipientEdit_->setText(kListMarker);
    recipientEdit_->setEnabled(false);
}

// "liste.csv: 5 Empfänger, 1 ohne gültige Adresse" in the first panel of the status bar, the
// whole path as its tool tip. Blank rows are nobody.
void MainWindow::showListInfo() {
    // With no list loaded, the panel keeps its start text.
    if (listFile_.isEmpty())
        return;
    // Blank rows are counted in neither number. Example: seven rows, one blank and one marked give
    // valid 5 and skipped 1. The panel then reads "6 Empfänger, 1 ohne gültige Adresse".
    const RowCounts counts = countRows(rowsFrom(0));
    const int rows = counts.valid + counts.skipped;
    const int invalid = counts.skipped;
    // The file name is cut to kMaxLength before it is measured.
    const QString name = ElidingLabel::shortened(QFileInfo(listFile_).fileName());
    const QString text =
        invalid == 0 ? QString::fromUtf8(kListInfo).arg(name).arg(rows)
                     : QString::fromUtf8(kListInfoWithInvalid).arg(name).arg(rows).arg(invalid);
    statusInfo_->setText(text);
    statusInfo_->setToolTip(QDir::toNativeSeparators(listFile_));
    const int wanted = statusInfo_->fontMetrics().horizontalAdvance(text) + 2 * kStatusPadding;
    // The text width plus padding on both sides, held between the base and the largest width. A
    // short text keeps the base width, and a longer one than the largest is cut with "…".
    statusInfo_->setFixedWidth(std::clamp(wanted, kStatusInfoWidth, kStatusInfoMaxWidth));
}

void MainWindow::openRecipientList() {
    const auto file = prompter_.openFile(listFolder_, QStringLiteral("Verteilerliste öffnen"),
                                         Prompter::FileFilter::Csv);
    if (!file)
        return;
    listFolder_ = folderOf(*file);
    loadRecipientList(*file);
}

void MainWindow::setRecipientListEditable(bool editable) {
    recipientModel_->setEditable(editable);
    // When editable, single cells are selected for editing in place; otherwise whole rows are
    // selected.
    recipientTable_->setSelectionBehavior(editable ? QAbstractItemView::SelectItems
                                                   : QAbstractItemView::SelectRows);
    const QAbstractItemView::EditTriggers inPlace =
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked;
    recipientTable_->setEditTriggers(editable ? inPlace : QAbstractItemView::NoEditTriggers);
}

const merge::RecipientList& MainWindow::recipients() const {
    return recipientModel_->recipients();
}

int MainWindow::selectedRecipient() const {
    const QModelIndex current = recipientTable_->currentIndex();
    // With no current cell, row 0 stands for the marked recipient.
    return current.isValid() ? current.row() : 0;
}

void MainWindow::selectRecipient(int index) {
    recipientTable_->setCurrentIndex(recipientModel_->index(index, 0));
    // Marks the whole row as well as making its first cell current.
    recipientTable_->selectRow(index);
}

// The preview shows the salutation of the marked recipient, the first one when none is marked.
void MainWindow::updateSalutationPreview() {
    // While the check box is off, the preview stays empty; setSalutationEnabled cleared it.
    if (!useSalutationCheck_->isChecked())
        return;
    salutationPreview_->setText(ElidingLabel::shortened(merge::personaliseSalutation(
        salutationCombo_->currentText(), recipients().rowOrEmpty(selectedRecipient()))));
}

void MainWindow::setSalutationEnabled(bool enabled) {
    if (enabled)
        updateSalutationPreview();
    else
        salutationPreview_->clear();
}

// ---- Body and attachments --------------------------------------------------------------------

void MainWindow::loadBody(const QString& path) {
    bodyEdit_->setPlainText(merge::loadBodyFile(path));
}

void MainWindow::openBody() {
    const auto file = prompter_.openFile(bodyFolder_, QStringLiteral("Nachricht öffnen"),
                                         Prompter::FileFilter::Text);
    if (!file)
        return;
    bodyFolder_ = folderOf(*file);
    loadBody(*file);
}

void MainWindow::saveBody() {
    // Always asks for a file name; no file is remembered between saves.
    saveBodyAs();
}

bool MainWindow::saveBodyAs() {
    const auto file = prompter_.saveFile(bodyFolder_, QStringLiteral("Nachricht speichern"));
    if (!file)
        return false;
    bodyFolder_ = folderOf(*file);
    merge::saveBodyFile(*file, bodyEdit_->toPlainText());
    // Marks the text as saved, so closing no longer asks about it.
    bodyEdit_->document()->setModified(false);
    return true;
}

// "Ja" saves (a cancelled save dialog or a failed write keeps the window), "Nein" drops the
// text, "Abbrechen" keeps the window.
bool MainWindow::bodyMayBeDropped() {
    if (!bodyEdit_->document()->isModified())
        return true;
    switch (prompter_.askYesNoCancel(QString::fromUtf8(kSaveBodyQuestion))) {
    case Prompter::Reply::Yes: {
        bool saved = false;
        // A write error is shown and leaves saved false, so the window stays open.
        prompter_.showingErrors([this, &saved] { saved = saveBodyAs(); });
        return saved;
    }
    case Prompter::Reply::No:
        return true;
    case Prompter::Reply::Cancel:
        break;
    }
    return false;
}

void MainWindow::addAttachment() {
    const auto file = prompter_.openFile(attachmentFolder_, QStringLiteral("Anhang einfügen"),
                                         Prompter::FileFilter::All);
    if (!file)
        return;
    attachmentFolder_ = folderOf(*file);
    // The same file may be added twice and is then sent twice.
    attachments_ << *file;
    refreshAttachmentList();
}

void MainWindow::removeSelectedAttachment() {
    const QList<QTreeWidgetItem*> selected = attachmentList_->selectedItems();
    if (selected.isEmpty())
        return;
    // refreshAttachmentList adds one item per entry of attachments_ in order, so the item's
    // position is the entry's position.
    const int index = attachmentList_->indexOfTopLevelItem(selected.constFirst());
    const QString question = QStringLiteral("Wollen Sie die Datei \"%1\" wirklich löschen?")
                                 .arg(selected.constFirst()->text(0));
    if (index < 0 || !prompter_.confirm(question))
        return;
    attachments_.removeAt(index);
    refreshAttachmentList();
}

void MainWindow::refreshAttachmentList() {
    // Rebuilt from attachments_, which is the list the jobs send.
    attachmentList_->clear();
    for (const QString& file : std::as_const(attachments_))
        attachmentList_->addTopLevelItem(new QTreeWidgetItem(QStringList{file}));
}

// ---- Sending ---------------------------------------------------------------------------------

// A send command that reaches the window during a run does nothing. Without a server, the
// setup dialog comes before the first mail.
void MainWindow::sendToList() {
    if (isSending() || !subjectAccepted())
        return;
    // A typed address gets the body as it stands, without a salutation.
    if (recipientEdit_->text() != kListMarker)
        sendToAddress(recipientEdit_->text(), bodyEdit_->toPlainText());
    else
        sendListRows(0, {});
}

void MainWindow::sendFromSelectedRecipient() {
    if (!isSending() && subjectAccepted())
        sendListRows(selectedRecipient(), {});
}

void MainWindow::resendFailed() {
    if (isSending())
        return;
    if (lastFailedRows_.empty()) {
        prompter_.warning(QString::fromUtf8(kNoFailedRows));
        return;
    }
    if (subjectAccepted())
        sendListRows(0, lastFailedRows_);
}

// The marked recipient gets the mail the list run would give it, after a question of its own.
void MainWindow::sendToSelectedRecipient() {
    if (isSending())
        return;
    // Moving the focus ends an edit of a sender field first. Its FocusOut runs
    // senderAddressEdited, so the question shows the current sender address.
    subjectEdit_->setFocus();
    const int row = selectedRecipient();
    if (recipients().isBlankRow(row)) {
        prompter_.warning(QString::fromUtf8(kSelectedRowBlank));
        return;
    }
    // markOf gives the row's problem text and is empty for a usable row.
    if (const QString problem = recipientModel_->markOf(row); !problem.isEmpty()) {
        prompter_.warning(QString::fromUtf8(kSelectedRowUnusable).arg(problem));
        return;
    }
    // The server is checked before the question, so the question is never asked for a mail that
    // could not go out.
    if (!serverReady())
        return;
    const merge::Recipient recipient = recipients().rowOrEmpty(row);
    const QString question =
        QString::fromUtf8(kSelectedQuestion)
            .arg(recipient.surname, recipient.firstName, recipient.address, senderEmail_);
    if (!prompter_.confirm(question))
        return;
    // The same body composition as a list mail, so this recipient gets the salutation the list run
    // would give it.
    sendToAddress(recipient.address,
                  merge::composeRecipientBody(useSalutationCheck_->isChecked(),
                                              salutationCombo_->currentText(), recipient,
                                              bodyEdit_->toPlainText()),
                  recipient.displayName());
}

// The automatic send cannot ask anybody to set up the server: it ends with the error.
bool MainWindow::serverReady() {
    if (isServerSetUp())
        return true;
    if (automaticRun_)
        throw merge::ConfigError(kServerHint);
    showSmtpSettings();
    // A dialog left with cancel, or saved without a server, still leaves the send undone.
    return isServerSetUp();
}

// A blank subject goes out only when the user says so; otherwise the subject field is shown.
bool MainWindow::subjectAccepted() {
    // Blanks and control characters alone count as no subject.
    if (!merge::trimBlanksAndControls(subjectEdit_->text()).isEmpty() ||
        prompter_.confirm(QString::fromUtf8(kNoSubjectQuestion)))
        return true;
    // Shows the subject field with the focus in it.
    topLeftPanel_->setCurrentWidget(recipientTab_);
    subjectEdit_->setFocus();
    if (automaticRun_)
        exitCode_ = kExitNothingSent;
    return false;
}

// A blank address sends nothing and says so.
void MainWindow::sendToAddress(const QString& address, const QString& body, const QString& name) {
    // An address of only blanks or controls counts as none.
    if (merge::trimBlanksAndControls(address).isEmpty())
        tellNothingToSend(QString::fromUtf8(kNoRecipient));
    else if (serverReady())
        startSingleRun(address, body, name);
}

// The automatic send closes by itself; nobody would read the box.
void MainWindow::tellNothingToSend(const QString& text) {
    if (!automaticRun_)
        prompter_.warning(text);
}

std::vector<int> MainWindow::rowsFrom(int first) const {
    std::vector<int> rows;
    // A first row past the end gives no rows.
    for (int row = first; row < recipients().size(); ++row)
        rows.push_back(row);
    return rows;
}

MainWindow::RowCounts MainWindow::countRows(const std::vector<int>& rows) const {
    RowCounts counts;
    for (const int row : rows) {
        // Blank rows are neither sent nor counted as skipped.
        if (recipients().isBlankRow(row))
            continue;
        if (recipientModel_->markOf(row).isEmpty())
            ++counts.valid;
        else
            ++counts.skipped;
    }
    return counts;
}

// The plain question when every row can be mailed; otherwise it names the rows passed
// over. Copies go with every mail of the run, which the question says as well.
QString MainWindow::listQuestion(const RowCounts& counts) const {
    QString question;
    if (counts.skipped == 0) {
        question = QString::fromUtf8(kListQuestion).arg(counts.valid).arg(senderEmail_);
    } else {
        // Example: 4 usable rows and 2 marked rows give "an 4 Empfänger (2 Zeilen ohne gültige
        // Adresse werden übersprungen)".
        const QString skipped = counts.skipped == 1
                                    ? QString::fromUtf8(kOneRowSkipped)
                                    : QString::fromUtf8(kRowsSkipped).arg(counts.skipped);
        question = QString::fromUtf8(kListQuestionWithSkipped)
                       .arg(QString::number(counts.valid), skipped, senderEmail_);
    }
    const std::array<std::pair<QString, const QLineEdit*>, 2> copies = {
        {{QStringLiteral("CC"), ccEdit_}, {QStringLiteral("BCC"), bccEdit_}}};
    for (const auto& [label, field] : copies) {
        // A long CC or BCC list is cut to kMaxLength, so the box keeps a sensible width.
        const QString addresses =
            ElidingLabel::shortened(merge::trimBlanksAndControls(field->text()));
        if (addresses.isEmpty())
            continue;
        question += QStringLiteral("\r\n");
        // One mail names "diese Mail". More than one name the count, since each mail of the run
        // carries the copies.
        question += counts.valid == 1 ? QString::fromUtf8(kCopyToTheMail).arg(label, addresses)
                                      : QString::fromUtf8(kCopyToEveryMail)
                                            .arg(label, addresses, QString::number(counts.valid));
    }
    return question;
}

// The list question is left out when the program sends at start.
void MainWindow::sendListRows(int first, const std::vector<int>& onlyRows) {
    // Given rows, as from a resend, are used as they are; otherwise every row from first to the
    // end.
    const std::vector<int> rows = onlyRows.empty() ? rowsFrom(first) : onlyRows;
    const RowCounts counts = countRows(rows);
    if (counts.valid == 0) {
        // An automatic send whose rows are all unusable ends with the not-all-sent code. An empty
        // list leaves the exit code as it stands.
        if (automaticRun_ && counts.skipped > 0)
            exitCode_ = kExitNotAllSent;
        tellNothingToSend(QString::fromUtf8(counts.skipped > 0 ? kNoValidRow : kEmptyList));
        return;
    }
    // The server comes before the question, so the setup dialog may appear first.
    if (!serverReady() || (!automaticRun_ && !prompter_.confirm(listQuestion(counts))))
        return;
    // The bar's maximum counts skipped rows as well; mailSent moves it only for mails that went
    // out.
    runTotal_ = counts.valid + counts.skipped;
    runSent_ = 0;
    progressBar_->setMaximum(runTotal_);
    progressBar_->setValue(0);
    progressBar_->show();
    merge::MailMergeJob job = listJob(first);
    // Non-empty only for a resend, so the job sends just those rows.
    job.onlyRows = onlyRows;
    startRun(std::move(job), true);
}

void MainWindow::mailStarted(const QString& address) {
    progressPainter_->setStatus(QString::fromUtf8(kSendingStatus).arg(address));
}

// The bar shows the share of the run's rows that went out.
void MainWindow::mailSent(int, const QString& address) {
    progressPainter_->setStatus(QString::fromUtf8(kSentStatus).arg(address));
    // Only a list run has a bar to advance.
    if (listRunning_)
        progressPainter_->setProgress(++runSent_);
}

void MainWindow::mailSkipped(int row, const QString& reason) {
    // Rows are numbered from 0 in the model and from 1 in the text: row 3 shows as "Zeile 4".
    progressPainter_->setStatus(QString::fromUtf8(kSkippedStatus).arg(row + 1).arg(reason));
}

// While a run is in progress every command, the fields, the list, the attachments and the body
// are off, and "Abbrechen" (also Escape) is offered.
void MainWindow::setSending(bool sending) {
    const std::array<QAction*, 15> commands = {
        sendAction_,         openListAction_,          quitAction_,
        openBodyAction_,     saveBodyAction_,          settingsAction_,
        openConfigAction_,   saveConfigAction_,        editListAction_,
        sendToListAction_,   sendToSelectedAction_,    sendFromSelectedAction_,
        savePreviewsAction_, continueOnRefusalAction_, resendFailedAction_};
    // Every command goes off during a run and comes back after it.
    for (QAction* command : commands)
        command->setEnabled(!sending);
    // After the loop, resend comes back only when the last list run left failed rows.
    resendFailedAction_->setEnabled(!sending && !lastFailedRows_.empty());
    cancelAction_->setEnabled(sending);
    toolBar_->setEnabled(!sending);
    // The splitter holds every field, the list, the attachments and the body, so disabling it
    // stops every edit during a run.
    splitter_->setEnabled(!sending);
    cancelButton_->setVisible(sending);
    emit sendingChanged(sending);
}

bool MainWindow::isSending() const {
    // The worker is the only record of whether a run is going on.
    return worker_->isRunning();
}

void MainWindow::cancelSending() {
    // The run ends after the current mail and then reports through finished like any other run.
    worker_->cancel();
}

void MainWindow::connectWorker() {
    // Parented to the window; the destructor deletes it before the members.
    worker_ = new SendWorker(this);
    connect(worker_, &SendWorker::mailStarted, this,
            [this](int, const QString& address) { mailStarted(address); });
    connect(worker_, &SendWorker::mailSent, this, &MainWindow::mailSent);
    connect(worker_, &SendWorker::mailFailed, this,
            [this](int, const QString& address, const QString& reason) {
                progressPainter_->setStatus(QString::fromUtf8(kFailedStatus).arg(address, reason));
            });
    connect(worker_, &SendWorker::mailSkipped, this,
            [this](int row, const QString&, const QString& reason) { mailSkipped(row, reason); });
    // The worker's waiting text goes straight to the status panel.
    connect(worker_, &SendWorker::waiting, progressPainter_, &ProgressPainter::setStatus);
    // Each run ends in runFinished, also after a cancel or an error.
    connect(worker_, &SendWorker::finished, this, &MainWindow::runFinished);
}

// The fields every mail of a run shares, copied: the window may change while the run goes on.
merge::MailMergeJob MainWindow::jobForEveryMail() const {
    merge::MailMergeJob job;
    // Everything is copied by value, so edits made during the run do not reach it.
    job.smtp = smtp_.server;
    job.maxPerMinute = smtp_.maxPerMinute;
    job.mailsPerConnection = smtp_.mailsPerConnection;
    job.senderAddress = senderEmail_;
    job.senderName = senderNameEdit_->text();
    job.replyTo = replyToEdit_->text();
    job.subject = subjectEdit_->text();
    // True only while the field still holds the subject as it was cut at start-up.
    job.subjectCut = cutSubject_ && *cutSubject_ == job.subject;
    job.cc = ccEdit_->text();
    job.bcc = bccEdit_->text();
    // The combo's position is used as the MailPriority value, held between Highest and Lowest. An
    // index with no entry selected is moved to the nearer end.
    job.priority = static_cast<merge::MailPriority>(
        std::clamp(priorityCombo_->currentIndex(), static_cast<int>(merge::MailPriority::Highest),
                   static_cast<int>(merge::MailPriority::Lowest)));
    job.readReceipt = readReceiptCheck_->isChecked();
    job.listUnsubscribe = listUnsubscribeEdit_->text();
    job.attachments = attachments_;
    job.continueOnRefusal = continueOnRefusalAction_->isChecked();
    job.logFile = logFile_;
    job.clock = clock_;
    return job;
}

merge::MailMergeJob MainWindow::listJob(int first) const {
    merge::MailMergeJob job = jobForEveryMail();
    job.kind = merge::MailMergeJob::Kind::List;
    job.bodyText = bodyEdit_->toPlainText();
    job.salutationEnabled = useSalutationCheck_->isChecked();
    job.salutationTemplate = salutationCombo_->currentText();
    // The list as it stands now, edits in the table included.
    job.recipients = recipients();
    job.firstRow = first;
    // The sent-copies folder, resolved against the program folder.
    job.sentCopyFolder = merge::resolveSentObjectsDir(programDir_, sentObjectsDir_);
    return job;
}

void MainWindow::startSingleRun(const QString& address, const QString& body, const QString& name) {
    merge::MailMergeJob job = jobForEveryMail();
    job.kind = merge::MailMergeJob::Kind::SingleAddress;
    job.singleAddress = address;
    job.singleName = name;
    job.singleBody = body;
    startRun(std::move(job), false);
}

void MainWindow::startRun(merge::MailMergeJob job, bool list) {
    // The pacer is replaced only when the per-minute limit changed, so runs in a row under the
    // same limit share its pacing. A negative setting is compared as zero.
    if (pacer_.limit() != std::max(job.maxPerMinute, 0))
        pacer_ = merge::SendPacer(job.maxPerMinute);
    // Set before the run starts, since mailSent and showRunResult read it.
    listRunning_ = list;
    setSending(true);
    // The pacer is a member and outlives the run; see the destructor.
    worker_->start(std::move(job), pacer_);
}

// Status and bar show how the run ended; after "Abbrechen" or an error the first row not yet
// sent is marked, so that "ab markiertem Empfänger versenden" goes on from there. A list run
// ends with its summary, unless the automatic send closes the window by itself.
void MainWindow::runFinished(const merge::RunSummary& summary) {
    const bool list = listRunning_;
    // The automatic send's run closes the window when it succeeds.
    const bool automatic = automaticRun_;
    showRunResult(summary);
    // Only a list run's rows can be resent; a single-address run keeps the earlier list's
    // failures.
    if (list)
        lastFailedRows_ = summary.failedRows;
    // After lastFailedRows_ is set, so setSending enables the resend only when this run left
    // failures.
    setSending(false);
    // Example: a run cancelled with rows 0 to 2 sent marks row 3. With no unsent row recorded, the
    // failed row is marked instead.
    const int resumeAt = summary.firstUnsentRow >= 0 ? summary.firstUnsentRow : summary.failedRow;
    if (list && (summary.failed || summary.cancelled) && resumeAt >= 0)
        selectRecipient(resumeAt);
    // Before the error box, so the exit code stands even if the box is never answered.
    noteAutomaticResult(summary);
    if (summary.failed)
        prompter_.error(summary.errorBoxText());
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        // Queued, so the window closes after this handler returns, through a closeEvent that no
        // longer sees a run.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    const bool automaticClose = automatic && !summary.failed;
    // An automatic run with no error and no failed mail closes at once, without the summary.
    if (automaticClose && summary.failedCount() == 0) {
        QTimer::singleShot(0, this, &MainWindow::closeByItself);
        return;
    }
    // The summary follows every other list run; an automatic run closes only when the user picks
    // "Close" in it.
    if (list && offerRunSummary(summary) == RunSummaryChoice::Close && automaticClose)
        QTimer::singleShot(0, this, &MainWindow::closeByItself);
}

// The choice is carried out after the summary has closed; a resend starts from the event loop,
// not from inside the end of the run before it.
RunSummaryChoice MainWindow::offerRunSummary(const merge::RunSummary& summary) {
    const RunSummaryChoice choice = prompter_.showRunSummary(summary);
    if (choice == RunSummaryChoice::SelectFailed)
        selectRows(summary.failedRows);
    else if (choice == RunSummaryChoice::ResendFailed)
        QTimer::singleShot(0, this,
                           [this] { prompter_.showingErrors([this] { resendFailed(); }); });
    return choice;
}

void MainWindow::showRunResult(const merge::RunSummary& summary) {
    // A single-address run has no bar. A success keeps the "versendet" status from mailSent, and
    // only a cancel or failure changes it.
    if (!listRunning_) {
        if (summary.cancelled)
            progressPainter_->setStatus(QString::fromUtf8(kCancelledStatus));
        else if (summary.failed)
            progressPainter_->setStatus(QString::fromUtf8(kSingleFailedStatus));
        progressPainter_->flush();
        return;
    }
    if (isComplete(summary)) {
        // A complete run fills the bar and hides it; an automatic send shows no done status, since
        // the window closes.
        progressPainter_->setProgress(progressBar_->maximum());
        if (!automaticRun_)
            progressPainter_->setStatus(QString::fromUtf8(kRunDoneStatus));
        progressPainter_->flush();
        progressBar_->hide();
        return;
    }
    // The summary's total when it has one, else the count taken at the start of the run.
    const int total = summary.total > 0 ? summary.total : runTotal_;
    // At least 1, since a bar with maximum and minimum both 0 shows as busy instead of a value.
    progressBar_->setMaximum(std::max(total, 1));
    progressPainter_->setProgress(summary.sent);
    // An error wins over a cancel, and a cancel over a run that only skipped or had refused mails.
    const char* format = summary.failed      ? kFailedWithCounts
                         : summary.cancelled ? kCancelledWithCounts
                                             : kDoneWithCounts;
    progressPainter_->setStatus(QString::fromUtf8(format).arg(runCounts(summary, total)));
    progressPainter_->flush();
}

// Only the automatic send sets the exit code; an error before the first mail went out means
// that nothing could be sent.
void MainWindow::noteAutomaticResult(const merge::RunSummary& summary) {
    if (!automaticRun_)
        return;
    automaticRun_ = false;
    // Example: an error before the first mail gives kExitNothingSent. A run with 3 of 5 sent gives
    // kExitNotAllSent, and a complete run gives kExitAllSent.
    if (summary.failed && summary.sent == 0)
        exitCode_ = kExitNothingSent;
    else if (!isComplete(summary))
        exitCode_ = kExitNotAllSent;
    else
        exitCode_ = kExitAllSent;
}

void MainWindow::selectRows(const std::vector<int>& rows) {
    if (rows.empty())
        return;
    QItemSelection selection;
    const int lastColumn = recipientModel_->columnCount() - 1;
    for (const int row : rows)
        selection.select(recipientModel_->index(row, 0), recipientModel_->index(row, lastColumn));
    QItemSelectionModel* model = recipientTable_->selectionModel();
    // Moves the current row without touching the selection; the next call then selects every
    // failed row at once.
    model->setCurrentIndex(recipientModel_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::savePreviews() {
    const auto folder = prompter_.chooseFolder(QString::fromUtf8(kPreviewTitle));
    if (!folder)
        return;
    // All rows from the first, with the body, salutation and settings a list run would use.
    const merge::MailMergeJob job = listJob(0);
    // Writes one file per mail into the folder and returns how many were written.
    const int written = merge::PreviewWriter(job).writeAll(*folder);
    progressPainter_->setStatus(
        QString::fromUtf8(kPreviewDoneStatus).arg(written).arg(QDir::toNativeSeparators(*folder)));
    progressPainter_->flush();
}

} // namespace serienmail::ui
