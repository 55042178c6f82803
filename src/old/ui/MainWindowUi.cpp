/*
 * Builds the widget tree of the mail-sending main window and gives it no mail logic of its own.
 * The constructor creates the actions first, then hangs them on the menus and the tool bar, then
 * lays out a vertical splitter with the top panel of tabs over the salutation and body area, a
 * hidden progress bar below it and the status bar. Each builder sets the public widget pointers as
 * it goes, so outside code reaches every widget through them once the constructor returns. After
 * building, setListEditing switches the recipient grid between browsing and in-place editing, and
 * setSendRunning locks the commands and content while a send run goes on. Closing asks the
 * mayClose callback, and the event filter emits senderFieldLeft when focus leaves a sender field.
 */
#include "MainWindowUi.h"

#include "ElidingLabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

namespace {

// Sizes in pixels; the splitter's start sizes and the top panel's minimum height are derived from
// windowHeight and topPanelHeight.
const int windowWidth = 747;
const int windowHeight = 634;
const int topPanelHeight = 172;
const int topLeftWidth = 281;
const int toolButtonWidth = 70;
const int gridRowHeight = 18;
const int gridDefaultColumnWidth = 60;
const int gridMinimumColumnWidth = 16;
const int progressHeight = 16;
const int statusBarHeight = 19;
const int statusInfoWidth = 120;
const int statusMessageMinWidth = 50;
const int splitterHandle = 5;

// The icons of the tool bar and menus, in the order the window's image list numbers them.
enum ImageIndex { imgSend, imgOptions, imgOpen, imgSaveConfig };

// QIcon::fromTheme returns the desktop theme's icon when one exists and the widget style's icon
// otherwise, so an entry gets a picture even without an icon theme.
QIcon image(const QWidget* w, ImageIndex i) {
    switch (i) {
    case imgSend:
        return QIcon::fromTheme(QStringLiteral("mail-send"),
                                w->style()->standardIcon(QStyle::SP_ArrowForward));
    case imgOptions:
        return QIcon::fromTheme(QStringLiteral("preferences-system"),
                                w->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    case imgOpen:
        return QIcon::fromTheme(QStringLiteral("document-open"),
                                w->style()->standardIcon(QStyle::SP_DialogOpenButton));
    case imgSaveConfig:
        return QIcon::fromTheme(QStringLiteral("document-save"),
                                w->style()->standardIcon(QStyle::SP_DialogSaveButton));
    }
    // Reached only for a value outside the enum; the empty icon leaves the entry without a
    // picture.
    return {};
}

// The buddy lets an "&" in the label text move focus to the field by its mnemonic; the label has
// no parent until a layout adds it.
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
    // Each label goes directly above its field, in the order the pairs are given.
    for (const auto& [text, field] : fields) {
        column->addWidget(buddyLabel(text, field));
        column->addWidget(field);
    }
    // The stretch takes the leftover height below the last field, so the pairs stay packed at the
    // top instead of spreading over the page.
    column->addStretch(1);
    return page;
}

} // namespace

MainWindowUi::MainWindowUi(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("eMail-Versand"));
    resize(windowWidth, windowHeight);
    // Order matters: buildMenus and buildToolBar only add pointers made in buildActions, and
    // buildToolBar hands sendmenu, made in buildMenus, to the Senden button.
    buildActions();
    buildMenus();
    buildToolBar();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    // Zero margins and spacing let the splitter and the progress bar fill the central area edge to
    // edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setHandleWidth(splitterHandle);
    // Neither pane can be dragged to zero height; with the top panel's minimum height set in
    // buildTopPanel, the top keeps at least 172 / 2 = 86 pixels.
    Splitter1->setChildrenCollapsible(false);
    pnlTop = buildTopPanel();
    Splitter1->addWidget(pnlTop);
    Splitter1->addWidget(buildBodyArea());
    // Stretch 0 over stretch 1 gives all extra height from resizing the window to the body area,
    // so the top panel keeps its size.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // Start sizes are 172 and 634 - 172 = 462; if the splitter's real height differs, it shares
    // the difference by these proportions.
    Splitter1->setSizes({topPanelHeight, windowHeight - topPanelHeight});
    layout->addWidget(Splitter1);

    Progress = new QProgressBar;
    // With the range 0 to 100 a value reads as a percentage; without text the 16-pixel bar shows
    // no number, and it stays hidden until other code shows it.
    Progress->setRange(0, 100);
    Progress->setFixedHeight(progressHeight);
    Progress->setTextVisible(false);
    Progress->hide();
    layout->addWidget(Progress);

    // Owned by the central widget but kept out of its layout and hidden, so it takes no space; if
    // shown, it would sit at the central widget's top-left corner over the other widgets.
    Memo1 = new QPlainTextEdit(central);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->hide();

    setCentralWidget(central);
    buildStatusBar();

    // rect() holds the size set by resize above, so this centring must follow it; the available
    // geometry leaves out task bars, and with no primary screen the window stays where Qt puts it.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindowUi::buildActions() {
    // Every action is parented to the window, which deletes them with itself; both open actions
    // share the open icon.
    Senden1 = new QAction(image(this, imgSend), QStringLiteral("&Senden"), this);
    Senden1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    Verteilerlisteffnen1 =
        new QAction(image(this, imgOpen), QStringLiteral("&Verteilerliste öffnen"), this);
    Beenden1 = new QAction(QStringLiteral("&Beenden"), this);
    Beenden1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    Nachrichtffnen1 = new QAction(QStringLiteral("&Öffnen"), this);
    Speichern1 = new QAction(QStringLiteral("&Speichern"), this);
    Optionen1 = new QAction(image(this, imgOptions), QStringLiteral("&Optionen"), this);
    MailKonfigurationffnen1 =
        new QAction(image(this, imgOpen), QStringLiteral("Mail-Konfiguration öffnen"), this);
    MailKonfigurationsichern1 = new QAction(image(this, imgSaveConfig),
                                            QStringLiteral("&Mail-Konfiguration sichern"), this);
    editliste = new QAction(QStringLiteral("&Empfängerliste bearbeiten"), this);
    // Checkable, so the menu entry shows a tick; the grid itself changes only through
    // setListEditing.
    editliste->setCheckable(true);
    anListeversenden1 = new QAction(QStringLiteral("an &Liste versenden"), this);
    anmarkiertenEmpfngerversenden1 =
        new QAction(QStringLiteral("an &markierten Empfänger versenden"), this);
    abmarkiertemEmpfngerversenden1 =
        new QAction(QStringLiteral("ab markiertem Empfänger versenden"), this);
    Vorschauspeichern1 = new QAction(QStringLiteral("Vorschau speichern..."), this);
}

void MainWindowUi::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->addAction(Senden1);
    file->addAction(Verteilerlisteffnen1);
    file->addSeparator();
    file->addAction(Beenden1);

    QMenu* message = menuBar()->addMenu(QStringLiteral("&Nachricht"));
    message->addAction(Nachrichtffnen1);
    message->addAction(Speichern1);

    QMenu* extras = menuBar()->addMenu(QStringLiteral("&Extras"));
    extras->addAction(Optionen1);
    extras->addSeparator();
    extras->addAction(MailKonfigurationffnen1);
    extras->addAction(MailKonfigurationsichern1);
    extras->addSeparator();
    extras->addAction(editliste);

    // Not part of the menu bar: it becomes the drop-down of the Senden tool button, and parenting
    // it to the window keeps it alive as long as the window.
    sendmenu = new QMenu(this);
    sendmenu->setObjectName(QStringLiteral("sendmenu"));
    sendmenu->addAction(anListeversenden1);
    sendmenu->addAction(anmarkiertenEmpfngerversenden1);
    sendmenu->addAction(abmarkiertemEmpfngerversenden1);
    sendmenu->addSeparator();
    sendmenu->addAction(Vorschauspeichern1);
}

void MainWindowUi::buildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    // Fixed in place, and PreventContextMenu stops the window's context menu that would let the
    // user hide the bar and with it the send button.
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);

    // Builds one tool button that is raised only under the pointer, with text beside its icon; the
    // minimum of 70 pixels keeps a button with short text from shrinking further.
    auto makeButton = [this](const QString& text, const QString& hint, ImageIndex icon) {
        auto* button = new QToolButton;
        button->setText(text);
        button->setToolTip(hint);
        button->setIcon(image(this, icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setMinimumWidth(toolButtonWidth);
        return button;
    };
    senden = makeButton(QStringLiteral("Senden"), QStringLiteral("Email versenden"), imgSend);
    senden->setMenu(sendmenu);
    // With MenuButtonPopup a click on the main part only emits the button's own click; the arrow
    // beside it opens sendmenu.
    senden->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton1 =
        makeButton(QStringLiteral("Verteiler"), QStringLiteral("Verteilerliste öffnen"), imgOpen);
    ToolButton3 =
        makeButton(QStringLiteral("Optionen"), QStringLiteral("Mailoptionen ändern"), imgOptions);

    ToolBar1->addWidget(senden);
    ToolBar1->addSeparator();
    ToolBar1->addWidget(ToolButton1);
    ToolBar1->addSeparator();
    ToolBar1->addWidget(ToolButton3);
}

QWidget* MainWindowUi::buildTopPanel() {
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    pnlTopleft = new QTabWidget;
    // At least the designed width, wider when the system font needs it for the labels.
    pnlTopleft->setMinimumWidth(topLeftWidth);
    // Fixed horizontally, so the left tabs stay at their size hint and all extra width goes to the
    // right tabs, which get stretch 1 below.
    pnlTopleft->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    TabSheet3 = buildSenderTab();
    TabSheet4 = buildRecipientTab();
    TabSheet5 = buildCopiesTab();
    pnlTopleft->addTab(TabSheet3, QStringLiteral("Absender"));
    pnlTopleft->addTab(TabSheet4, QStringLiteral("Empfänger"));
    pnlTopleft->addTab(TabSheet5, QStringLiteral("Kopien"));
    // The recipient tab is shown first, though the tabs keep their order of sender, recipient,
    // copies.
    pnlTopleft->setCurrentWidget(TabSheet4);

    pnltopright = new QTabWidget;
    TabSheet2 = buildListTab();
    TabSheet1 = buildAttachmentTab();
    pnltopright->addTab(TabSheet2, QStringLiteral("Empfängerliste"));
    pnltopright->addTab(TabSheet1, QStringLiteral("Anhang"));
    // The recipient list is shown first; the attachment tab was built before it was added but sits
    // second.
    pnltopright->setCurrentWidget(TabSheet2);

    row->addWidget(pnlTopleft);
    row->addWidget(pnltopright, 1);
    // Half the designed height, 172 / 2 = 86, is the least the splitter can leave the top panel.
    panel->setMinimumHeight(topPanelHeight / 2);
    return panel;
}

QWidget* MainWindowUi::buildSenderTab() {
    edtreal = new QLineEdit;
    edtfrom = new QLineEdit;
    edtReply = new QLineEdit;
    // The window watches these three fields so that eventFilter can report when focus leaves one
    // of them.
    for (QLineEdit* field : {edtreal, edtfrom, edtReply})
        field->installEventFilter(this);
    return labelledColumn({{QStringLiteral("Angezeigter Name (realname)"), edtreal},
                           {QStringLiteral("&Email-Adresse:"), edtfrom},
                           {QStringLiteral("Antwort-Adresse (reply-To)"), edtReply}});
}

QWidget* MainWindowUi::buildRecipientTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    sAbsender = new ElidingLabel(QStringLiteral("Absender"));
    QFont bold = sAbsender->font();
    bold.setBold(true);
    sAbsender->setFont(bold);
    selEmailProfil = new QComboBox;
    selEmailProfil->setToolTip(QStringLiteral("Absender-Profil wählen"));
    edtTo = new QLineEdit;
    edtSubject = new QLineEdit;
    cboPriority = new QComboBox;
    cboPriority->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Index 0 is the highest priority and 4 the lowest; adding items to the empty box selects the
    // first, so it shows Highest until other code sets it.
    cboPriority->addItems({QStringLiteral("Highest"), QStringLiteral("High"),
                           QStringLiteral("Normal"), QStringLiteral("Low"),
                           QStringLiteral("Lowest")});
    chkReturnReciept = new QCheckBox(QStringLiteral("Lesebestätigung"));
    // Right-to-left puts the box after its text, so with AlignRight below, the box lines up at the
    // grid's right edge.
    chkReturnReciept->setLayoutDirection(Qt::RightToLeft);

    // Four columns: labels in column 0 and fields across columns 1 to 3, while rows 0 and 1 span
    // all four; in row 4 the priority box in column 1 shares the row with the check box in columns
    // 2 and 3.
    grid->addWidget(sAbsender, 0, 0, 1, 4);
    grid->addWidget(selEmailProfil, 1, 0, 1, 4);
    grid->addWidget(buddyLabel(QStringLiteral("Empfänger"), edtTo), 2, 0);
    grid->addWidget(edtTo, 2, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("&Betreff:"), edtSubject), 3, 0);
    grid->addWidget(edtSubject, 3, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("&Priorität"), cboPriority), 4, 0);
    grid->addWidget(cboPriority, 4, 1);
    grid->addWidget(chkReturnReciept, 4, 2, 1, 2, Qt::AlignRight);
    // Only column 1 stretches, so labels keep their width; the empty row 5 takes the leftover
    // height and keeps the rows packed at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* MainWindowUi::buildCopiesTab() {
    edtCC = new QLineEdit;
    edtBCC = new QLineEdit;
    return labelledColumn({{QStringLiteral("&CC:"), edtCC}, {QStringLiteral("BCC:"), edtBCC}});
}

QWidget* MainWindowUi::buildListTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    empfaengerliste = new QTableView;
    // The row header is hidden; rows are 18 pixels high by default and cannot be made lower.
    empfaengerliste->verticalHeader()->hide();
    empfaengerliste->verticalHeader()->setDefaultSectionSize(gridRowHeight);
    empfaengerliste->verticalHeader()->setMinimumSectionSize(gridRowHeight);
    empfaengerliste->horizontalHeader()->setMinimumSectionSize(gridMinimumColumnWidth);
    empfaengerliste->horizontalHeader()->setDefaultSectionSize(gridDefaultColumnWidth);
    // Columns start 60 wide and can be dragged down to 16; the last column does not stretch, so
    // the table may end short of the right edge.
    empfaengerliste->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    empfaengerliste->horizontalHeader()->setStretchLastSection(false);
    empfaengerliste->horizontalHeader()->setHighlightSections(false);
    empfaengerliste->setShowGrid(true);
    empfaengerliste->setWordWrap(false);
    empfaengerliste->setSelectionMode(QAbstractItemView::SingleSelection);
    // Starts in browse mode; it reads empfaengerliste, so it must come after the table is created.
    setListEditing(false);
    layout->addWidget(empfaengerliste);
    return page;
}

QWidget* MainWindowUi::buildAttachmentTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    lvFiles = new QTreeWidget;
    lvFiles->setColumnCount(1);
    lvFiles->setHeaderLabels({QStringLiteral("Dateiname")});
    lvFiles->setRootIsDecorated(false);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse tracking lets the view see pointer moves without a pressed button, which the hover
    // underline in the style sheet needs.
    lvFiles->setMouseTracking(true);
    lvFiles->setStyleSheet(
        QStringLiteral("QTreeWidget::item:hover { text-decoration: underline; }"));
    // The single column fills the view's width, and long names lose their middle, so both ends of
    // a file path stay visible.
    lvFiles->header()->setSectionResizeMode(QHeaderView::Stretch);
    lvFiles->setTextElideMode(Qt::ElideMiddle);

    btnAttachment = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon),
                                    QStringLiteral("Datei anhängen"));
    btnAttachment->setToolTip(QStringLiteral("Send a file as an attachment"));
    Button1 = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon),
                              QStringLiteral("Anhang löschen"));
    Button1->setToolTip(QStringLiteral("Markierten Anhang entfernen"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAttachment);
    buttons->addWidget(Button1);
    buttons->addStretch(1);

    // The list takes all spare height; the buttons stay left-aligned in one row below it.
    layout->addWidget(lvFiles, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* MainWindowUi::buildBodyArea() {
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->setSpacing(2);

    GroupBox1 = new QGroupBox(QStringLiteral("Anrede (Verteilerliste)"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(1);
    useAnrede = new QCheckBox;
    useAnrede->setToolTip(QStringLiteral("Jede Mail mit der Anrede beginnen"));
    Anrede = new QComboBox;
    // Editable, so the user can type a salutation of their own; NoInsert keeps typed text out of
    // the list, and the three presets stay the only entries.
    Anrede->setEditable(true);
    Anrede->setInsertPolicy(QComboBox::NoInsert);
    Anrede->addItems({QStringLiteral("Hallo %Vorname,"), QStringLiteral("Hallo %Vorname %Name,"),
                      QStringLiteral("Sehr geehrte%m/w %Name,")});
    Anrede->setCurrentIndex(0);
    Anrede->setMinimumWidth(220);
    // A placeholder text until other code fills the preview.
    Vorschau = new QLabel(QStringLiteral("..."));
    btnBodyopen = new QToolButton;
    btnBodyopen->setAutoRaise(true);
    btnBodyopen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    btnBodyopen->setToolTip(QStringLiteral("Textdatei öffnen"));
    btnbodysave = new QToolButton;
    btnbodysave->setAutoRaise(true);
    btnbodysave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnbodysave->setToolTip(QStringLiteral("Mailbody speichern"));

    // The preview in row 1 starts under the salutation box; the empty column 4 takes all extra
    // width, so the other columns keep their hinted widths.
    grid->addWidget(useAnrede, 0, 0);
    grid->addWidget(Anrede, 0, 1);
    grid->addWidget(btnBodyopen, 0, 2);
    grid->addWidget(btnbodysave, 0, 3);
    grid->addWidget(Vorschau, 1, 1, 1, 3);
    grid->setColumnStretch(4, 1);

    Memo = new QPlainTextEdit;
    // An ever-present scroll bar keeps the text width from changing when the text grows past the
    // visible height.
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    layout->addWidget(GroupBox1);
    layout->addWidget(Memo, 1);
    return area;
}

void MainWindowUi::buildStatusBar() {
    // statusBar() creates the bar on its first call and installs it in the window.
    StatusBar1 = statusBar();
    // Fixed at 19 + 4 = 23 pixels.
    StatusBar1->setFixedHeight(statusBarHeight + 4);
    StatusBar1->setSizeGripEnabled(true);
    statusInfoPanel = new QLabel(QStringLiteral("Serienmail"));
    statusInfoPanel->setFixedWidth(statusInfoWidth);
    statusInfoPanel->setFrameShape(QFrame::Panel);
    statusInfoPanel->setFrameShadow(QFrame::Sunken);
    statusMessagePanel = new QLabel;
    statusMessagePanel->setMinimumWidth(statusMessageMinWidth);
    statusMessagePanel->setFrameShape(QFrame::Panel);
    statusMessagePanel->setFrameShadow(QFrame::Sunken);
    // Normal widgets sit at the left and are covered while a temporary status message shows; the
    // message panel takes the rest of the width by stretch 1.
    StatusBar1->addWidget(statusInfoPanel);
    StatusBar1->addWidget(statusMessagePanel, 1);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    btnAbbrechen->hide();
    // A permanent widget sits at the right and stays visible during temporary messages.
    StatusBar1->addPermanentWidget(btnAbbrechen);
}

void MainWindowUi::setListEditing(bool editing) {
    // Editing selects single cells and opens the editor on a double click, the platform edit key,
    // any typed key or a click on an already selected cell; browsing selects whole rows and opens
    // no editor.
    empfaengerliste->setSelectionBehavior(editing ? QAbstractItemView::SelectItems
                                                  : QAbstractItemView::SelectRows);
    const QAbstractItemView::EditTriggers inPlace =
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked;
    empfaengerliste->setEditTriggers(editing ? inPlace : QAbstractItemView::NoEditTriggers);
}

void MainWindowUi::setSendRunning(bool running) {
    // Disabling an action greys it out in every place it appears: the menus, sendmenu and the tool
    // bar.
    QAction* const commands[] = {Senden1,
                                 anListeversenden1,
                                 anmarkiertenEmpfngerversenden1,
                                 abmarkiertemEmpfngerversenden1,
                                 Vorschauspeichern1,
                                 Verteilerlisteffnen1,
                                 Beenden1,
                                 Nachrichtffnen1,
                                 Speichern1,
                                 Optionen1,
                                 MailKonfigurationffnen1,
                                 MailKonfigurationsichern1,
                                 editliste};
    for (QAction* command : commands)
        command->setEnabled(!running);
    // The fields, list, attachments and body; a field that is off of its own stays off.
    ToolBar1->setEnabled(!running);
    Splitter1->setEnabled(!running);
    // The status bar lies outside both the tool bar and the splitter, so Abbrechen stays usable
    // while everything else is off.
    btnAbbrechen->setVisible(running);
}

void MainWindowUi::closeEvent(QCloseEvent* event) {
    // An unset mayClose counts as yes; a false answer ignores the event and the window stays open.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    // Emitted before accept, so listeners run while the window is still shown.
    emit closing();
    event->accept();
}

// Switching to another window or opening a menu does not leave the field.
bool MainWindowUi::eventFilter(QObject* watched, QEvent* event) {
    // Only the three sender fields are filtered, so any FocusOut seen here comes from one of them.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving by Tab, a mouse click or another field's focus emits; a window switch or an
        // opening popup does not.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            emit senderFieldLeft();
    }
    // The base class filter decides the result, so this filter itself never swallows the event.
    return QMainWindow::eventFilter(watched, event);
}
