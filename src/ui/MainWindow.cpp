#include "ui/MainWindow.h"

#include "merge/BodyFile.h"
#include "merge/CommandLine.h"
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
constexpr int kStatusMessageMinWidth = 50;
constexpr int kSplitterHandle = 5;
constexpr int kSalutationMinWidth = 220;
constexpr int kNormalPriority = 2;
// Name, Vorname, Email, Typ once a list is loaded.
constexpr std::array<int, 4> kListColumnWidths = {90, 80, 200, 23};

const char* const kProfilePrompt = "(Email auswählen)";
const char* const kCloseDuringRunQuestion = "Der Versand läuft noch. Wollen Sie ihn nach der "
                                            "laufenden Mail abbrechen und das Programm beenden?";
const char* const kNoSubjectQuestion = "Wollen Sie wirklich keinen Betreff der E-mail eingeben?";
const char* const kListQuestion = "Wollen Sie diese Mail an %1 Empfänger verschicken?\r\n(%2)";
const char* const kSelectedQuestion =
    "Wollen Sie diese Mail an %1 %2 (%3) verschicken?\r\n(von %4)";
const char* const kSendingStatus = "Mail wird an %1 versendet";
const char* const kSentStatus = "Mail ist an %1 versendet worden.";
const char* const kRunDoneStatus = "Mailversand durchgeführt.";
const char* const kCancelledStatus = "Versand abgebrochen.";
const char* const kPreviewTitle = "Vorschau speichern";
const char* const kPreviewDoneStatus = "%1 Vorschau-Dateien in %2 gespeichert.";
const char* const kSubjectCutWarning = "Der Betreff war länger als %1 Zeichen und wurde gekürzt.";

// The icons of the tool bar and menus.
enum class Icon { Send, Settings, Open, SaveConfig };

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

template <typename Object> Object* named(Object* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QLabel* buddyLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// A page of labels above their fields, packed tightly so that three pairs fit the short top
// panel.
QWidget* labelledColumn(std::initializer_list<std::pair<QString, QWidget*>> fields) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(1);
    for (const auto& [text, field] : fields) {
        column->addWidget(buddyLabel(text, field));
        column->addWidget(field);
    }
    column->addStretch(1);
    return page;
}

bool isExistingFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

const QString MainWindow::kListMarker = QStringLiteral("*Empfängerliste*");

MainWindow::MainWindow(QString programDir, QStringList arguments, Prompter& prompter,
                       QWidget* parent)
    : QMainWindow(parent), programDir_(std::move(programDir)), arguments_(std::move(arguments)),
      prompter_(prompter), clock_([] { return QDateTime::currentDateTime(); }) {
    setWindowTitle(QStringLiteral("eMail-Versand"));
    resize(kWindowWidth, kWindowHeight);
    buildActions();
    buildMenus();
    buildToolBar();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter_ = named(new QSplitter(Qt::Vertical), "splitter");
    splitter_->setHandleWidth(kSplitterHandle);
    splitter_->setChildrenCollapsible(false);
    topPanel_ = buildTopPanel();
    splitter_->addWidget(topPanel_);
    splitter_->addWidget(buildBodyArea());
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kTopPanelHeight, kWindowHeight - kTopPanelHeight});
    layout->addWidget(splitter_);

    progressBar_ = named(new QProgressBar, "progressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setFixedHeight(kProgressHeight);
    progressBar_->setTextVisible(false);
    progressBar_->hide();
    layout->addWidget(progressBar_);
    setCentralWidget(central);
    buildStatusBar();
    progressPainter_ = new ProgressPainter(*statusMessage_, *progressBar_, this);

    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connectCommands();
    connectWorker();
    startUp();
}

// The worker goes first: a run still going uses the pacer, which the members take with them.
MainWindow::~MainWindow() {
    delete worker_;
}

// ---- Layout ----------------------------------------------------------------------------------

void MainWindow::buildActions() {
    auto action = [this](const char* name, const QString& text, std::optional<Icon> icon = {}) {
        auto* made = named(new QAction(text, this), name);
        if (icon)
            made->setIcon(iconOf(this, *icon));
        return made;
    };
    sendAction_ = action("sendAction", QStringLiteral("&Senden"), Icon::Send);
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
    editListAction_->setCheckable(true);
    sendToListAction_ = action("sendToListAction", QStringLiteral("an &Liste versenden"));
    sendToSelectedAction_ =
        action("sendToSelectedAction", QStringLiteral("an &markierten Empfänger versenden"));
    sendFromSelectedAction_ =
        action("sendFromSelectedAction", QStringLiteral("ab markiertem Empfänger versenden"));
    savePreviewsAction_ = action("savePreviewsAction", QStringLiteral("Vorschau speichern..."));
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

    sendMenu_ = named(new QMenu(this), "sendMenu");
    sendMenu_->addAction(sendToListAction_);
    sendMenu_->addAction(sendToSelectedAction_);
    sendMenu_->addAction(sendFromSelectedAction_);
    sendMenu_->addSeparator();
    sendMenu_->addAction(savePreviewsAction_);
}

void MainWindow::buildToolBar() {
    toolBar_ = named(addToolBar(QStringLiteral("Werkzeuge")), "toolBar");
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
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
    // At least the designed width, wider when the system font needs it for the labels.
    topLeftPanel_->setMinimumWidth(kTopLeftWidth);
    topLeftPanel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    senderTab_ = named(buildSenderTab(), "senderTab");
    recipientTab_ = named(buildRecipientTab(), "recipientTab");
    copiesTab_ = named(buildCopiesTab(), "copiesTab");
    topLeftPanel_->addTab(senderTab_, QStringLiteral("Absender"));
    topLeftPanel_->addTab(recipientTab_, QStringLiteral("Empfänger"));
    topLeftPanel_->addTab(copiesTab_, QStringLiteral("Kopien"));
    topLeftPanel_->setCurrentWidget(recipientTab_);

    topRightPanel_ = named(new QTabWidget, "topRightPanel");
    recipientListTab_ = named(buildRecipientListTab(), "recipientListTab");
    attachmentTab_ = named(buildAttachmentTab(), "attachmentTab");
    topRightPanel_->addTab(recipientListTab_, QStringLiteral("Empfängerliste"));
    topRightPanel_->addTab(attachmentTab_, QStringLiteral("Anhang"));
    topRightPanel_->setCurrentWidget(recipientListTab_);

    row->addWidget(topLeftPanel_);
    row->addWidget(topRightPanel_, 1);
    panel->setMinimumHeight(kTopPanelHeight / 2);
    return panel;
}

QWidget* MainWindow::buildSenderTab() {
    senderNameEdit_ = named(new QLineEdit, "senderNameEdit");
    senderAddressEdit_ = named(new QLineEdit, "senderAddressEdit");
    replyToEdit_ = named(new QLineEdit, "replyToEdit");
    listUnsubscribeEdit_ = named(new QLineEdit, "listUnsubscribeEdit");
    listUnsubscribeEdit_->setToolTip(
        QStringLiteral("mailto:- oder https:-Adresse zum Abmelden; leer: keine Angabe"));
    for (QLineEdit* field : {senderNameEdit_, senderAddressEdit_, replyToEdit_})
        field->installEventFilter(this);
    return labelledColumn(
        {{QStringLiteral("Angezeigter Name (realname)"), senderNameEdit_},
         {QStringLiteral("&Email-Adresse:"), senderAddressEdit_},
         {QStringLiteral("Antwort-Adresse (reply-To)"), replyToEdit_},
         {QStringLiteral("Abmelde-Adresse (List-&Unsubscribe)"), listUnsubscribeEdit_}});
}

QWidget* MainWindow::buildRecipientTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    senderSummary_ = named(new ElidingLabel(QStringLiteral("Absender")), "senderSummary");
    QFont bold = senderSummary_->font();
    bold.setBold(true);
    senderSummary_->setFont(bold);
    senderProfileCombo_ = named(new QComboBox, "senderProfileCombo");
    senderProfileCombo_->setToolTip(QStringLiteral("Absender-Profil wählen"));
    recipientEdit_ = named(new QLineEdit, "recipientEdit");
    subjectEdit_ = named(new QLineEdit, "subjectEdit");
    priorityCombo_ = named(new QComboBox, "priorityCombo");
    priorityCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    priorityCombo_->addItems({QStringLiteral("Highest"), QStringLiteral("High"),
                              QStringLiteral("Normal"), QStringLiteral("Low"),
                              QStringLiteral("Lowest")});
    readReceiptCheck_ = named(new QCheckBox(QStringLiteral("Lesebestätigung")), "readReceiptCheck");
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
    grid->setColumnStretch(1, 1);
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
    recipientModel_ = new RecipientTableModel(this);
    recipientTable_ = named(new QTableView, "recipientTable");
    recipientTable_->setModel(recipientModel_);
    recipientTable_->verticalHeader()->hide();
    recipientTable_->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    recipientTable_->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    recipientTable_->horizontalHeader()->setMinimumSectionSize(kGridMinimumColumnWidth);
    recipientTable_->horizontalHeader()->setDefaultSectionSize(kGridDefaultColumnWidth);
    recipientTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    recipientTable_->horizontalHeader()->setStretchLastSection(false);
    recipientTable_->horizontalHeader()->setHighlightSections(false);
    recipientTable_->setShowGrid(true);
    recipientTable_->setWordWrap(false);
    recipientTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(recipientTable_);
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
    attachmentList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    attachmentList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    attachmentList_->setSelectionMode(QAbstractItemView::SingleSelection);
    attachmentList_->setMouseTracking(true);
    attachmentList_->setStyleSheet(
        QStringLiteral("QTreeWidget::item:hover { text-decoration: underline; }"));
    attachmentList_->header()->setSectionResizeMode(QHeaderView::Stretch);
    attachmentList_->setTextElideMode(Qt::ElideMiddle);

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
    salutationCombo_->setInsertPolicy(QComboBox::NoInsert);
    salutationCombo_->addItems({QStringLiteral("Hallo %Vorname,"),
                                QStringLiteral("Hallo %Vorname %Name,"),
                                QStringLiteral("Sehr geehrte%m/w %Name,")});
    salutationCombo_->setCurrentIndex(0);
    salutationCombo_->setMinimumWidth(kSalutationMinWidth);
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
    bodyEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    layout->addWidget(salutationGroup_);
    layout->addWidget(bodyEdit_, 1);
    return area;
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setFixedHeight(kStatusBarHeight + 4);
    bar->setSizeGripEnabled(true);
    statusInfo_ = named(new QLabel(QStringLiteral("Serienmail")), "statusInfo");
    statusInfo_->setFixedWidth(kStatusInfoWidth);
    statusInfo_->setFrameShape(QFrame::Panel);
    statusInfo_->setFrameShadow(QFrame::Sunken);
    statusMessage_ = named(new QLabel, "statusMessage");
    statusMessage_->setMinimumWidth(kStatusMessageMinWidth);
    statusMessage_->setFrameShape(QFrame::Panel);
    statusMessage_->setFrameShadow(QFrame::Sunken);
    bar->addWidget(statusInfo_);
    bar->addWidget(statusMessage_, 1);
    cancelButton_ = named(new QPushButton(QStringLiteral("Abbrechen")), "cancelButton");
    cancelButton_->hide();
    bar->addPermanentWidget(cancelButton_);
}

// Every command runs through the error box: an error ends only the command in progress.
template <typename Sender, typename Signal>
void MainWindow::onCommand(Sender* sender, Signal signal, void (MainWindow::*command)()) {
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
    onCommand(salutationCombo_, &QComboBox::editTextChanged, &MainWindow::updateSalutationPreview);
    connect(quitAction_, &QAction::triggered, this, &QWidget::close);
    connect(editListAction_, &QAction::toggled, this, &MainWindow::setRecipientListEditable);
    connect(useSalutationCheck_, &QCheckBox::toggled, this, &MainWindow::setSalutationEnabled);
    connect(cancelButton_, &QPushButton::clicked, this, &MainWindow::cancelSending);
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
    const bool complete = prompter_.showingErrors([this] {
        priorityCombo_->setCurrentIndex(kNormalPriority);
        configFile_ = merge::mailIniPath(programDir_);
        merge::loadSmtpConfig(merge::mailIniPath(programDir_), smtp_);
        readProfiles();
        sendAtStart_ = false;
        logFile_ = merge::sendLogPath(programDir_);

        const merge::CommandLineOptions options = merge::parseCommandLine(arguments_);
        if (!options.hasArguments)
            recipientModel_->setRecipients({});
        else
            applyCommandLine(options);
        loadMailConfiguration(configFile_);
        applyHeldBackValues(options);
        warnOfCutSubject(options);
        merge::SendLog(logFile_).createIfMissing();
    });
    if (!complete)
        sendAtStart_ = false;
}

// The profiles always come from Mail.ini beside the program, whatever /INI: names.
void MainWindow::readProfiles() {
    profilePromptPending_ = true;
    const QSignalBlocker quiet(senderProfileCombo_);
    senderProfileCombo_->clear();
    for (const merge::SenderProfile& profile :
         merge::loadSenderProfiles(merge::mailIniPath(programDir_)))
        senderProfileCombo_->addItem(profile.name);
    senderProfileCombo_->addItem(QString::fromUtf8(kProfilePrompt));
    senderProfileCombo_->setCurrentIndex(senderProfileCombo_->count() - 1);
}

// Switches in argument order; /E:, /S:, /R: and /N: wait until the mail configuration is loaded.
// A file named that cannot be used ends the start-up: a mailing without it would be another one.
void MainWindow::applyCommandLine(const merge::CommandLineOptions& options) {
    if (!options.listFile.isEmpty()) {
        merge::requireReadableFile(options.listFile);
        loadRecipientList(options.listFile);
    }
    if (options.sendAtOnce)
        sendAtStart_ = true;
    for (const QString& file : options.attachmentFiles)
        merge::requireReadableFile(file);
    if (!options.attachmentFiles.isEmpty()) {
        attachments_ << options.attachmentFiles;
        refreshAttachmentList();
    }
    for (const QString& file : options.bodyFiles) {
        merge::requireReadableFile(file);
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
    if (options.subjectStamp)
        subjectEdit_->setText(merge::subjectWithStamp(subjectEdit_->text(), *options.subjectStamp,
                                                      QDateTime::currentDateTime()));
}

// The automatic send shows no box that nobody would answer; its log lines note the cut all the
// same.
void MainWindow::warnOfCutSubject(const merge::CommandLineOptions& options) {
    if (!options.subjectCut)
        return;
    cutSubject_ = subjectEdit_->text();
    if (!sendAtStart_)
        prompter_.warning(
            QString::fromUtf8(kSubjectCutWarning).arg(merge::CommandLineOptions::kMaxValueLength));
}

void MainWindow::loadMailConfiguration(const QString& path) {
    const merge::MailConfiguration config = merge::loadMailConfiguration(path);
    senderEmail_ = config.senderEmail;
    senderAddressEdit_->setText(senderEmail_);
    senderNameEdit_->setText(config.realName);
    showSenderSummary();
    replyToEdit_->setText(config.replyTo);
    subjectEdit_->setText(config.subject);
    listUnsubscribeEdit_->setText(config.listUnsubscribe);
    sentObjectsDir_ = config.sentObjectsDir;
    useSalutationCheck_->setChecked(config.salutationEnabled);
    selectSalutation(config.salutationIndex);
    configurationLoaded_ = true;
    if (isExistingFile(config.recipientListFile))
        loadRecipientList(config.recipientListFile);
    if (isExistingFile(config.bodyFile))
        loadBody(config.bodyFile);
}

// Choosing the stored template does not refresh the preview; an index outside the list keeps
// the text shown with no entry selected.
void MainWindow::selectSalutation(int index) {
    const QSignalBlocker quiet(salutationCombo_);
    if (index >= 0 && index < salutationCombo_->count()) {
        salutationCombo_->setCurrentIndex(index);
        return;
    }
    const QString shown = salutationCombo_->currentText();
    salutationCombo_->setCurrentIndex(-1);
    salutationCombo_->setEditText(shown);
}

int MainWindow::selectedSalutationIndex() const {
    const int index = salutationCombo_->currentIndex();
    return index >= 0 && salutationCombo_->itemText(index) == salutationCombo_->currentText()
               ? index
               : -1;
}

void MainWindow::saveClosingSettings() {
    merge::MailConfiguration config;
    config.salutationIndex = selectedSalutationIndex();
    config.sentObjectsDir = sentObjectsDir_;
    config.salutationEnabled = useSalutationCheck_->isChecked();
    config.realName = senderNameEdit_->text();
    config.senderEmail = senderAddressEdit_->text();
    config.replyTo = replyToEdit_->text();
    config.listUnsubscribe = listUnsubscribeEdit_->text();
    merge::saveClosingSettings(configFile_, config);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (sendAtStart_)
        QTimer::singleShot(0, this, &MainWindow::sendAtStart);
}

// The automatic send closes the window when it is done; an error leaves it open with the error
// shown.
void MainWindow::sendAtStart() {
    if (!prompter_.showingErrors([this] { sendToList(); }))
        return;
    if (isSending())
        closeWhenRunSucceeds_ = true;
    else
        close();
}

// Closing during a run asks first; agreed, the run ends after its mail and then the window
// closes. The settings are saved at every close once they were loaded; an error doing so is
// shown and the window closes all the same.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (isSending()) {
        if (prompter_.confirm(QString::fromUtf8(kCloseDuringRunQuestion))) {
            closeAfterRun_ = true;
            cancelSending();
        }
        event->ignore();
        return;
    }
    if (configurationLoaded_)
        prompter_.showingErrors([this] { saveClosingSettings(); });
    event->accept();
}

// Switching to another window or opening a menu does not leave the field.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            prompter_.showingErrors([this] { senderAddressEdited(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::senderAddressEdited() {
    senderEmail_ = senderAddressEdit_->text();
    showSenderSummary();
}

void MainWindow::showSenderSummary() {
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
    const merge::SenderProfile profile =
        merge::loadSenderProfile(merge::mailIniPath(programDir_), index);
    senderAddressEdit_->setText(profile.email);
    senderNameEdit_->setText(profile.realName);
    senderAddressEdited();
}

// ---- Settings --------------------------------------------------------------------------------

void MainWindow::openMailConfig() {
    if (const auto file = prompter_.openFile(QStringLiteral("Mail-Konfiguration öffnen"),
                                             Prompter::FileFilter::Text))
        loadMailConfiguration(*file);
}

void MainWindow::saveMailConfig() {
    const auto file = prompter_.saveFile(QStringLiteral("Mail-Konfiguration sichern"));
    if (!file)
        return;
    merge::MailConfiguration config;
    config.senderEmail = senderEmail_;
    config.salutationIndex = selectedSalutationIndex();
    config.salutationEnabled = useSalutationCheck_->isChecked();
    config.realName = senderNameEdit_->text();
    config.replyTo = replyToEdit_->text();
    config.subject = subjectEdit_->text();
    config.listUnsubscribe = listUnsubscribeEdit_->text();
    config.sentObjectsDir = sentObjectsDir_;
    merge::saveMailConfiguration(*file, config);
}

void MainWindow::showSmtpSettings() {
    SmtpSettingsDialog dialog(smtp_, sentObjectsDir_, this);
    if (prompter_.runModal(dialog) == QDialog::Accepted)
        merge::applySmtpSetup(merge::mailIniPath(programDir_), dialog.entered(), smtp_,
                              sentObjectsDir_);
}

// ---- Recipient list and salutation -----------------------------------------------------------

// A file without lines keeps the list there is; the window goes into list mode all the same.
void MainWindow::loadRecipientList(const QString& path) {
    for (int column = 0; column < static_cast<int>(kListColumnWidths.size()); ++column)
        recipientTable_->setColumnWidth(column,
                                        kListColumnWidths[static_cast<std::size_t>(column)]);
    merge::RecipientListReader reader;
    merge::RecipientList list = reader.read(path);
    for (const QString& warning : reader.warnings())
        prompter_.warning(warning);
    if (!list.isEmpty())
        recipientModel_->setRecipients(std::move(list));
    updateSalutationPreview();
    recipientEdit_->setText(kListMarker);
    recipientEdit_->setEnabled(false);
}

void MainWindow::openRecipientList() {
    if (const auto file =
            prompter_.openFile(QStringLiteral("Verteilerliste öffnen"), Prompter::FileFilter::Csv))
        loadRecipientList(*file);
}

void MainWindow::setRecipientListEditable(bool editable) {
    recipientModel_->setEditable(editable);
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
    return current.isValid() ? current.row() : 0;
}

void MainWindow::selectRecipient(int index) {
    recipientTable_->setCurrentIndex(recipientModel_->index(index, 0));
    recipientTable_->selectRow(index);
}

// The preview shows the salutation of the first recipient.
void MainWindow::updateSalutationPreview() {
    if (!useSalutationCheck_->isChecked())
        return;
    salutationPreview_->setText(
        merge::personaliseSalutation(salutationCombo_->currentText(), recipients().rowOrEmpty(0)));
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
    if (const auto file =
            prompter_.openFile(QStringLiteral("Nachricht öffnen"), Prompter::FileFilter::Text))
        loadBody(*file);
}

void MainWindow::saveBody() {
    if (const auto file = prompter_.saveFile(QStringLiteral("Nachricht speichern")))
        merge::saveBodyFile(*file, bodyEdit_->toPlainText());
}

void MainWindow::addAttachment() {
    const auto file =
        prompter_.openFile(QStringLiteral("Anhang einfügen"), Prompter::FileFilter::All);
    if (!file)
        return;
    attachments_ << *file;
    refreshAttachmentList();
}

void MainWindow::removeSelectedAttachment() {
    const QList<QTreeWidgetItem*> selected = attachmentList_->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = attachmentList_->indexOfTopLevelItem(selected.constFirst());
    const QString question = QStringLiteral("Wollen Sie die Datei \"%1\" wirklich löschen?")
                                 .arg(selected.constFirst()->text(0));
    if (index < 0 || !prompter_.confirm(question))
        return;
    attachments_.removeAt(index);
    refreshAttachmentList();
}

void MainWindow::refreshAttachmentList() {
    attachmentList_->clear();
    for (const QString& file : std::as_const(attachments_))
        attachmentList_->addTopLevelItem(new QTreeWidgetItem(QStringList{file}));
}

// ---- Sending ---------------------------------------------------------------------------------

// A send command that reaches the window during a run does nothing.
void MainWindow::sendToList() {
    if (isSending() || !subjectAccepted())
        return;
    if (recipientEdit_->text() != kListMarker)
        sendToAddress(recipientEdit_->text(), bodyEdit_->toPlainText());
    else
        sendListFrom(0);
}

void MainWindow::sendFromSelectedRecipient() {
    if (!isSending() && subjectAccepted())
        sendListFrom(selectedRecipient());
}

// The marked recipient gets the mail the list run would give it, after a question of its own.
void MainWindow::sendToSelectedRecipient() {
    if (isSending())
        return;
    subjectEdit_->setFocus();
    const merge::Recipient recipient = recipients().rowOrEmpty(selectedRecipient());
    const QString question =
        QString::fromUtf8(kSelectedQuestion)
            .arg(recipient.surname, recipient.firstName, recipient.address, senderEmail_);
    if (!prompter_.confirm(question))
        return;
    sendToAddress(recipient.address,
                  merge::composeRecipientBody(useSalutationCheck_->isChecked(),
                                              salutationCombo_->currentText(), recipient,
                                              bodyEdit_->toPlainText()),
                  recipient.displayName());
}

// A blank subject goes out only when the user says so; otherwise the subject field is shown.
bool MainWindow::subjectAccepted() {
    if (!merge::trimBlanksAndControls(subjectEdit_->text()).isEmpty() ||
        prompter_.confirm(QString::fromUtf8(kNoSubjectQuestion)))
        return true;
    topLeftPanel_->setCurrentWidget(recipientTab_);
    subjectEdit_->setFocus();
    return false;
}

// A blank address sends nothing.
void MainWindow::sendToAddress(const QString& address, const QString& body, const QString& name) {
    if (!merge::trimBlanksAndControls(address).isEmpty())
        startSingleRun(address, body, name);
}

void MainWindow::mailStarted(const QString& address) {
    progressPainter_->setStatus(QString::fromUtf8(kSendingStatus).arg(address));
}

void MainWindow::mailSent(int row, const QString& address) {
    progressPainter_->setStatus(QString::fromUtf8(kSentStatus).arg(address));
    if (listRunning_)
        progressPainter_->setProgress(row + 2);
}

// While a run is in progress every command, the fields, the list, the attachments and the body
// are off, and "Abbrechen" is offered.
void MainWindow::setSending(bool sending) {
    const std::array<QAction*, 13> commands = {
        sendAction_,        openListAction_,   quitAction_,           openBodyAction_,
        saveBodyAction_,    settingsAction_,   openConfigAction_,     saveConfigAction_,
        editListAction_,    sendToListAction_, sendToSelectedAction_, sendFromSelectedAction_,
        savePreviewsAction_};
    for (QAction* command : commands)
        command->setEnabled(!sending);
    toolBar_->setEnabled(!sending);
    splitter_->setEnabled(!sending);
    cancelButton_->setVisible(sending);
    emit sendingChanged(sending);
}

bool MainWindow::isSending() const {
    return worker_->isRunning();
}

void MainWindow::cancelSending() {
    worker_->cancel();
}

void MainWindow::connectWorker() {
    worker_ = new SendWorker(this);
    connect(worker_, &SendWorker::mailStarted, this,
            [this](int, const QString& address) { mailStarted(address); });
    connect(worker_, &SendWorker::mailSent, this, &MainWindow::mailSent);
    connect(worker_, &SendWorker::waiting, progressPainter_, &ProgressPainter::setStatus);
    connect(worker_, &SendWorker::finished, this, &MainWindow::runFinished);
}

// The fields every mail of a run shares, copied: the window may change while the run goes on.
merge::MailMergeJob MainWindow::jobForEveryMail() const {
    merge::MailMergeJob job;
    job.smtp = smtp_.server;
    job.maxPerMinute = smtp_.maxPerMinute;
    job.senderAddress = senderEmail_;
    job.senderName = senderNameEdit_->text();
    job.replyTo = replyToEdit_->text();
    job.subject = subjectEdit_->text();
    job.subjectCut = cutSubject_ && *cutSubject_ == job.subject;
    job.cc = ccEdit_->text();
    job.bcc = bccEdit_->text();
    job.priority = static_cast<merge::MailPriority>(
        std::clamp(priorityCombo_->currentIndex(), static_cast<int>(merge::MailPriority::Highest),
                   static_cast<int>(merge::MailPriority::Lowest)));
    job.readReceipt = readReceiptCheck_->isChecked();
    job.listUnsubscribe = listUnsubscribeEdit_->text();
    job.attachments = attachments_;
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
    job.recipients = recipients();
    job.firstRow = first;
    job.sentCopyFolder = merge::resolveSentObjectsDir(programDir_, sentObjectsDir_);
    return job;
}

// The list question is left out when the program sends at start.
void MainWindow::sendListFrom(int first) {
    const int count = recipients().size() - first;
    if (!sendAtStart_ &&
        !prompter_.confirm(QString::fromUtf8(kListQuestion).arg(count).arg(senderEmail_)))
        return;
    progressBar_->setMaximum(recipients().size() + 1);
    if (first > 0)
        progressBar_->setValue(first + 1);
    progressBar_->show();
    startRun(listJob(first), true);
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
    if (pacer_.limit() != std::max(job.maxPerMinute, 0))
        pacer_ = merge::SendPacer(job.maxPerMinute);
    listRunning_ = list;
    setSending(true);
    worker_->start(std::move(job), pacer_);
}

// The last state of the run is shown at once; an error leaves the progress where it stopped and
// marks the recipient whose mail failed, so the run can go on from there.
void MainWindow::runFinished(const merge::RunSummary& summary) {
    const bool succeeded = !summary.failed && !summary.cancelled;
    if (listRunning_ && succeeded) {
        progressPainter_->setProgress(progressBar_->maximum());
        if (!sendAtStart_)
            progressPainter_->setStatus(QString::fromUtf8(kRunDoneStatus));
    }
    if (summary.cancelled)
        progressPainter_->setStatus(QString::fromUtf8(kCancelledStatus));
    progressPainter_->flush();
    if (!summary.failed || summary.failedRow < 0)
        progressBar_->hide();
    setSending(false);
    if (summary.failed) {
        closeWhenRunSucceeds_ = false;
        if (summary.failedRow >= 0)
            selectRecipient(summary.failedRow);
        prompter_.error(summary.errorText);
    }
    if (closeAfterRun_ || closeWhenRunSucceeds_) {
        closeAfterRun_ = closeWhenRunSucceeds_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void MainWindow::savePreviews() {
    const auto folder = prompter_.chooseFolder(QString::fromUtf8(kPreviewTitle));
    if (!folder)
        return;
    const merge::MailMergeJob job = listJob(0);
    const int written = merge::PreviewWriter(job).writeAll(*folder);
    progressPainter_->setStatus(
        QString::fromUtf8(kPreviewDoneStatus).arg(written).arg(QDir::toNativeSeparators(*folder)));
    progressPainter_->flush();
}

} // namespace serienmail::ui
