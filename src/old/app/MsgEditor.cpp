/*
 * Controls the mail-merge main window. The constructor connects widgets to handlers through on(),
 * which runs each handler inside the Prompter's error display, so an exception becomes a message.
 * FormCreate then reads SMTP settings and sender profiles from Mail.ini in the program directory,
 * applies the command line and loads the mail configuration. Each send command builds a
 * short-lived SendRun, and runControl blocks new commands and delays closing while one runs. On
 * close, options go back to iniFileName.
 */
#include "MsgEditor.h"

#include "BodyFile.h"
#include "CommandLine.h"
#include "IniFile.h"
#include "LocalText.h"
#include "MainWindowUi.h"
#include "Prompter.h"
#include "QtAntiFreeze.h"
#include "RecipientListLoader.h"
#include "Salutation.h"
#include "SendLog.h"
#include "SendRun.h"
#include "Setup.h"
#include "SetupDialogUi.h"
#include "tools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <climits>

namespace {

// Last entry of the profile list until the first pick removes it.
const char* const ProfilePrompt = "(Email auswählen)";
const int SmtpReceiveBufferSize = 8192;
const int MillisecondsPerSecond = 1000;
// Widths of the recipient grid's columns in model order; the array size must equal ColumnCount.
const int ListColumnWidths[RecipientListModel::ColumnCount] = {90, 80, 200, 23};
const char* const CloseDuringRunQuestion = "Der Versand läuft noch. Wollen Sie ihn nach der "
                                           "laufenden Mail abbrechen und das Programm beenden?";

// For example, n 2 with "name" gives "2name"; the profile keys are the number followed by the
// suffix.
std::string profileKey(int n, const char* suffix) {
    return std::to_string(n) + suffix;
}

// An empty path never counts, and neither does a directory.
bool isExistingFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

const QString TfrmMessageEditor::ListMarker = QStringLiteral("*Empfängerliste*");

TfrmMessageEditor::TfrmMessageEditor(const QString& programDir, const QStringList& arguments,
                                     Prompter& prompter)
    : programDir_(programDir), arguments_(arguments), prompter_(prompter),
      ui_(std::make_unique<MainWindowUi>()) {
    IdMsgSend.ContentType = "text/plain";
    SMTP.SetRecvBufferSize(SmtpReceiveBufferSize);
    // The grid model is attached before FormCreate, because loading a list sets column widths and
    // selects rows on the view.
    ui_->empfaengerliste->setModel(&grid_);
    antiFreeze_ = std::make_unique<QtAntiFreeze>();
    connectHandlers();
    connectSendRun();
    // FormCreate runs last, so the widgets it fills already have their handlers connected.
    FormCreate();
}

TfrmMessageEditor::~TfrmMessageEditor() = default;

QString TfrmMessageEditor::mailIniPath() const {
    return QDir(programDir_).filePath(QStringLiteral("Mail.ini"));
}

bool TfrmMessageEditor::guarded(const std::function<void()>& command) {
    // Returns showingErrors' result; FormShow uses it to decide whether the window closes.
    return prompter_.showingErrors(command);
}

template <typename Signal, typename Sender>
void TfrmMessageEditor::on(Sender* sender, Signal signal, void (TfrmMessageEditor::*handler)()) {
    // The lambda takes no arguments, so values a signal carries (toggled's bool, the edited text)
    // are dropped and the handler reads the widgets itself.
    connect(sender, signal, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TfrmMessageEditor::connectHandlers() {
    MainWindowUi& w = *ui_;
    // The toolbar button and two menu entries start the same send.
    on(w.senden, &QToolButton::clicked, &TfrmMessageEditor::sendenClick);
    on(w.Senden1, &QAction::triggered, &TfrmMessageEditor::sendenClick);
    on(w.anListeversenden1, &QAction::triggered, &TfrmMessageEditor::sendenClick);
    on(w.anmarkiertenEmpfngerversenden1, &QAction::triggered,
       &TfrmMessageEditor::anmarkiertenEmpfngerversenden1Click);
    on(w.ToolButton1, &QToolButton::clicked, &TfrmMessageEditor::Verteilerlisteffnen1Click);
    on(w.Verteilerlisteffnen1, &QAction::triggered, &TfrmMessageEditor::Verteilerlisteffnen1Click);
    on(w.ToolButton3, &QToolButton::clicked, &TfrmMessageEditor::Optionen1Click);
    on(w.Optionen1, &QAction::triggered, &TfrmMessageEditor::Optionen1Click);
    on(w.Beenden1, &QAction::triggered, &TfrmMessageEditor::Beenden1Click);
    on(w.Nachrichtffnen1, &QAction::triggered, &TfrmMessageEditor::Nachrichtffnen1Click);
    on(w.btnBodyopen, &QToolButton::clicked, &TfrmMessageEditor::Nachrichtffnen1Click);
    on(w.Speichern1, &QAction::triggered, &TfrmMessageEditor::Speichern1Click);
    on(w.btnbodysave, &QToolButton::clicked, &TfrmMessageEditor::Speichern1Click);
    on(w.MailKonfigurationffnen1, &QAction::triggered,
       &TfrmMessageEditor::MailKonfigurationffnen1Click);
    on(w.MailKonfigurationsichern1, &QAction::triggered,
       &TfrmMessageEditor::MailKonfigurationsichern1Click);
    on(w.editliste, &QAction::triggered, &TfrmMessageEditor::editlisteClick);
    on(w.btnAttachment, &QPushButton::clicked, &TfrmMessageEditor::btnAttachmentClick);
    on(w.Button1, &QPushButton::clicked, &TfrmMessageEditor::Button1Click);
    on(w.useAnrede, &QCheckBox::toggled, &TfrmMessageEditor::useAnredeClick);
    on(w.Anrede, &QComboBox::editTextChanged, &TfrmMessageEditor::AnredeChange);
    on(&w, &MainWindowUi::senderFieldLeft, &TfrmMessageEditor::edtfromExit);
    on(&w, &MainWindowUi::closing, &TfrmMessageEditor::FormClose);
    // A pick in the profile list is a click followed by a change, in this order.
    connect(w.selEmailProfil, &QComboBox::activated, this, [this] {
        guarded([this] {
            selEmailProfilClick();
            selEmailProfilChange();
        });
    });
}

// A failing step is reported and ends the start-up there; the window opens all the same.
void TfrmMessageEditor::FormCreate() {
    guarded([this] {
        ui_->cboPriority->setCurrentIndex(static_cast<int>(IdMsgSend.Priority));
        // iniFileName starts as Mail.ini and may be replaced by an /INI: path in applyCommandLine
        // before loadMailConfiguration reads it.
        iniFileName = mailIniPath();
        // SMTP settings and profiles always come from Mail.ini, whatever /INI: names.
        readSmtpSettings();
        readProfiles();
        sofortMode = false;
        logFileName = QDir(programDir_).filePath(QStringLiteral("Email.log"));

        const CommandLineOptions options = parseCommandLine(arguments_);
        // Without arguments the grid gets one empty row.
        if (!options.hasArguments)
            grid_.setGridRowCount(1);
        else
            applyCommandLine(options);
        loadMailConfiguration(iniFileName);

        // These run after loadMailConfiguration, so command-line values win over the
        // configuration's.
        if (options.senderEmail)
            senderEmail = localBytes(*options.senderEmail);
        if (options.subject)
            ui_->edtSubject->setText(*options.subject);
        if (options.replyTo)
            ui_->edtReply->setText(*options.replyTo);
        if (options.displayName)
            ui_->edtreal->setText(*options.displayName);
        if (options.senderEmail || options.displayName)
            setSenderCaption();
        // The stamp goes onto whichever subject is set by then: the /S: value, else the
        // configuration's.
        if (options.subjectStamp)
            ui_->edtSubject->setText(subjectWithStamp(
                ui_->edtSubject->text(), *options.subjectStamp, QDateTime::currentDateTime()));
        createSendLogIfMissing(logFileName);
    });
}

void TfrmMessageEditor::readSmtpSettings() {
    const TIniFile ini(mailIniPath());
    smtpHost = ini.ReadString("Smtp", "ServerName", DefaultServerName);
    // Only the port uses the strict conversion; the other numbers fall back to their defaults when
    // the text is unreadable.
    smtpPort = strToIntStrict(ini.ReadString("Smtp", "ServerPort", DefaultServerPort));
    smtpUser = ini.ReadString("Smtp", "ServerUser", DefaultServerUser);
    smtpPassword =
        passwordFromIniValue(ini.ReadString("Smtp", "ServerPassword", DefaultScrambledPassword));
    smtpAuthType = ini.ReadInteger("Smtp", "SMTPAuthenticationType", 0);
    smtpSecurity = ini.ReadInteger("Smtp", "Security", 0);
    smtpCAFile = ini.ReadString("Smtp", "CAFile", "");
    smtpTimeout = ini.ReadInteger("Smtp", "Timeout", DefaultTimeoutSeconds);
    // A negative MaxProMinute counts as 0.
    smtpMaxPerMinute = std::max(0, ini.ReadInteger("Smtp", "MaxProMinute", 0));
}

void TfrmMessageEditor::readProfiles() {
    // Tells selEmailProfilClick that the prompt entry still sits at the end of the list.
    profilPlaceholderPending = true;
    const TIniFile ini(mailIniPath());
    QComboBox* profiles = ui_->selEmailProfil;
    const QSignalBlocker quiet(profiles);
    profiles->clear();
    // Profiles are read as 0name, 1name and so on until one is missing. The default "*" marks that
    // end, so a gap stops the list there, as does a profile whose name is "*".
    for (int n = 0;; ++n) {
        const std::string name = ini.ReadString("Email-Profil", profileKey(n, "name"), "*");
        if (name == "*")
            break;
        profiles->addItem(localText(name));
    }
    profiles->addItem(QString::fromUtf8(ProfilePrompt));
    profiles->setCurrentIndex(profiles->count() - 1);
}

// Switches in argument order; /E:, /S:, /R: and /N: wait until the mail configuration is loaded.
void TfrmMessageEditor::applyCommandLine(const CommandLineOptions& options) {
    if (isExistingFile(options.firstArgument))
        loadRecipientList(options.firstArgument);
    if (options.sofort)
        sofortMode = true;
    bool attached = false;
    // Attachment paths that are not existing files are skipped silently; the list is rebuilt once
    // after all have been added.
    for (const QString& file : options.attachmentFiles) {
        if (isExistingFile(file)) {
            addAttachment(file);
            attached = true;
        }
    }
    if (attached)
        refreshAttachmentList();
    // Each existing body file replaces the one before, so the last one stays in the editor.
    for (const QString& file : options.bodyFiles) {
        if (isExistingFile(file))
            loadBodyIntoMemo(file);
    }
    const QString ini = lastExistingFile(options.iniFiles);
    if (!ini.isEmpty())
        iniFileName = ini;
}

void TfrmMessageEditor::show() {
    ui_->show();
    // The zero timer lets FormShow run only after the window is shown and the event loop is
    // running.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

// An automatic send that fails leaves the window open with the error shown.
void TfrmMessageEditor::FormShow() {
    if (!sofortMode)
        return;
    // The window closes only when the whole send finished without an exception.
    if (guarded([this] { sendenClick(); }))
        ui_->close();
}

void TfrmMessageEditor::FormClose() {
    // Writes to iniFileName, the file chosen at start-up; a configuration opened from the menu
    // does not change it.
    TIniFile ini(iniFileName);
    // Stores -1 when the salutation was typed rather than picked.
    ini.WriteInteger("Optionen", "Anrede", selectedAnredeIndex());
    ini.WriteString("Optionen", "Sentobjects", sentObjectsDir);
    ini.WriteBool("Optionen", "BenutzeAnrede", ui_->useAnrede->isChecked());
    ini.WriteString("Email", "realname", localBytes(ui_->edtreal->text()));
    ini.WriteString("Email", "Personalemail", localBytes(ui_->edtfrom->text()));
    ini.WriteString("Email", "replyto", localBytes(ui_->edtReply->text()));
}

void TfrmMessageEditor::Beenden1Click() {
    ui_->close();
}

void TfrmMessageEditor::edtfromExit() {
    senderEmail = localBytes(ui_->edtfrom->text());
    setSenderCaption();
}

void TfrmMessageEditor::setSenderCaption() {
    ui_->sAbsender->setText(
        QStringLiteral("%1 / %2").arg(ui_->edtreal->text(), localText(senderEmail)));
}

// A send command that reaches the window during a run (queued before the commands went
// off) does nothing.
void TfrmMessageEditor::runSendCommand(void (SendRun::*command)()) {
    // A temporary SendRun is built for each command and lives only for that call.
    if (!runControl.running())
        (SendRun(*this).*command)();
}

void TfrmMessageEditor::sendenClick() {
    runSendCommand(&SendRun::toListOrTypedAddress);
}

void TfrmMessageEditor::anmarkiertenEmpfngerversenden1Click() {
    runSendCommand(&SendRun::toMarkedRecipient);
}

void TfrmMessageEditor::abmarkiertemEmpfngerversenden1Click() {
    runSendCommand(&SendRun::fromMarkedRecipient);
}

void TfrmMessageEditor::Vorschauspeichern1Click() {
    runSendCommand(&SendRun::previewToFolder);
}

void TfrmMessageEditor::sendOne(const QString& address) {
    if (!runControl.running())
        SendRun(*this).toAddress(address);
}

void TfrmMessageEditor::connectSendRun() {
    MainWindowUi& w = *ui_;
    on(w.abmarkiertemEmpfngerversenden1, &QAction::triggered,
       &TfrmMessageEditor::abmarkiertemEmpfngerversenden1Click);
    on(w.Vorschauspeichern1, &QAction::triggered, &TfrmMessageEditor::Vorschauspeichern1Click);
    // Cancel is connected directly, not through guarded, so it reaches runControl while a run is
    // in progress.
    connect(w.btnAbbrechen, &QPushButton::clicked, &runControl, &SendRunControl::requestCancel);
    connect(&runControl, &SendRunControl::runningChanged, this, &TfrmMessageEditor::sendRunChanged);
    // The window asks this before closing; false keeps it open.
    w.mayClose = [this] { return closeAllowed(); };
}

bool TfrmMessageEditor::closeAllowed() {
    if (!runControl.running())
        return true;
    if (prompter_.confirm(QString::fromUtf8(CloseDuringRunQuestion))) {
        // On yes, closing is refused now and done by sendRunChanged once the run has stopped.
        closeAfterRun_ = true;
        runControl.requestCancel();
    }
    return false;
}

void TfrmMessageEditor::sendRunChanged(bool running) {
    ui_->setSendRunning(running);
    // Only the change to not running, with closeAfterRun_ set, leads on to closing.
    if (running || !closeAfterRun_)
        return;
    closeAfterRun_ = false;
    // The flag is cleared first, and the close is posted through a zero timer, so it happens after
    // this signal's handling has returned.
    QTimer::singleShot(0, ui_.get(), [this] { ui_->close(); });
}

// An authentication type other than 0 and 1 leaves the client's setting as it was.
void TfrmMessageEditor::configureSmtpClient() {
    if (smtpAuthType == 0)
        SMTP.AuthenticationType = atNone;
    else if (smtpAuthType == 1)
        SMTP.AuthenticationType = atLogin;
    SMTP.UserId = smtpUser;
    SMTP.Password = smtpPassword;
    SMTP.Host = smtpHost;
    SMTP.Port = smtpPort;
    // The stored integer is cast to TIdSecurity as it is.
    SMTP.Security = static_cast<TIdSecurity>(smtpSecurity);
    SMTP.CAFile = smtpCAFile;
    SMTP.SetTimeout(smtpTimeoutMilliseconds());
}

// A negative Timeout would mean waiting for ever by accident; it counts as the default.
int TfrmMessageEditor::smtpTimeoutMilliseconds() const {
    const int seconds = smtpTimeout < 0 ? DefaultTimeoutSeconds : smtpTimeout;
    // For example, 30 seconds gives 30000. Anything above INT_MAX / 1000 (2147483 seconds) is
    // capped there, so the product still fits in an int.
    return std::min(seconds, INT_MAX / MillisecondsPerSecond) * MillisecondsPerSecond;
}

void TfrmMessageEditor::loadRecipientList(const QString& fileName) {
    // Column widths are reset on every load.
    for (int col = 0; col < RecipientListModel::ColumnCount; ++col)
        ui_->empfaengerliste->setColumnWidth(col, ListColumnWidths[col]);
    // Loader warnings are shown without stopping the load; an exception ends it and is reported by
    // guarded.
    loadRecipientListFile(fileName, grid_,
                          [this](const QString& warning) { prompter_.warning(warning); });
    // Refreshes the salutation preview from row 1 of the new list.
    AnredeChange();
    // The address field then shows ListMarker instead of an address and is locked.
    ui_->edtTo->setText(ListMarker);
    ui_->edtTo->setEnabled(false);
}

void TfrmMessageEditor::Verteilerlisteffnen1Click() {
    const auto file =
        prompter_.openFile(QStringLiteral("Verteilerliste öffnen"), Prompter::FilterCsv);
    if (file)
        loadRecipientList(*file);
}

// The menu has already moved the check mark; the grid follows it.
void TfrmMessageEditor::editlisteClick() {
    const bool editing = ui_->editliste->isChecked();
    grid_.setEditable(editing);
    ui_->setListEditing(editing);
}

void TfrmMessageEditor::AnredeChange() {
    if (!ui_->useAnrede->isChecked())
        return;
    // The preview always personalises with grid row 1.
    ui_->Vorschau->setText(personaliseSalutation(ui_->Anrede->currentText(), grid_, 1));
}

void TfrmMessageEditor::useAnredeClick() {
    if (ui_->useAnrede->isChecked())
        AnredeChange();
    else
        ui_->Vorschau->clear();
}

int TfrmMessageEditor::selectedAnredeIndex() const {
    const QComboBox* box = ui_->Anrede;
    const int index = box->currentIndex();
    // Gives -1 when the edit text differs from the current item's text, so a typed salutation is
    // never saved as an item number.
    return index >= 0 && box->itemText(index) == box->currentText() ? index : -1;
}

void TfrmMessageEditor::loadMailConfiguration(const QString& fileName) {
    const TIniFile ini(fileName);
    senderEmail = ini.ReadString("Email", "PersonalEmail", DefaultPersonalEmail);
    ui_->edtfrom->setText(localText(senderEmail));
    ui_->edtreal->setText(localText(ini.ReadString("Email", "Realname", "")));
    setSenderCaption();
    ui_->edtReply->setText(localText(ini.ReadString("Email", "replyto", "")));
    ui_->edtSubject->setText(localText(ini.ReadString("Email", "Subject", "")));
    sentObjectsDir = ini.ReadString("Optionen", "SentObjects", "");
    ui_->useAnrede->setChecked(ini.ReadBool("Optionen", "BenutzeAnrede", false));

    // Choosing the stored template does not refresh the preview.
    QComboBox* anrede = ui_->Anrede;
    // The signal blocker keeps the preview unchanged. An out-of-range index keeps the shown text
    // with no item selected, so selectedAnredeIndex gives -1 later.
    const int index = ini.ReadInteger("Optionen", "Anrede", 0);
    const QSignalBlocker quiet(anrede);
    if (index >= 0 && index < anrede->count()) {
        anrede->setCurrentIndex(index);
    } else {
        const QString shown = anrede->currentText();
        anrede->setCurrentIndex(-1);
        anrede->setEditText(shown);
    }

    // The recipient list and body named in the configuration load only when they exist as files.
    const QString list = localText(ini.ReadString("Dateien", "Empfaenger", ""));
    if (isExistingFile(list))
        loadRecipientList(list);
    const QString body = localText(ini.ReadString("Dateien", "Nachricht", ""));
    if (isExistingFile(body))
        loadBodyIntoMemo(body);
}

void TfrmMessageEditor::MailKonfigurationffnen1Click() {
    const auto file =
        prompter_.openFile(QStringLiteral("Mail-Konfiguration öffnen"), Prompter::FilterTxt);
    if (file)
        loadMailConfiguration(*file);
}

void TfrmMessageEditor::MailKonfigurationsichern1Click() {
    const auto file = prompter_.saveFile(QStringLiteral("Mail-Konfiguration sichern"));
    if (!file)
        return;
    // Writes to the chosen file, not iniFileName. Empfaenger and Nachricht are written empty, so
    // loading this configuration later loads neither file.
    TIniFile ini(*file);
    ini.WriteString("Email", "PersonalEmail", senderEmail);
    ini.WriteInteger("Optionen", "Anrede", selectedAnredeIndex());
    ini.WriteBool("Optionen", "BenutzeAnrede", ui_->useAnrede->isChecked());
    ini.WriteString("Email", "realname", localBytes(ui_->edtreal->text()));
    ini.WriteString("Email", "replyto", localBytes(ui_->edtReply->text()));
    ini.WriteString("Email", "Subject", localBytes(ui_->edtSubject->text()));
    ini.WriteString("Optionen", "Sentobjects", sentObjectsDir);
    ini.WriteString("Dateien", "Empfaenger", "");
    ini.WriteString("Dateien", "Nachricht", "");
}

// The first pick removes the prompt entry. When the prompt entry itself was picked, nothing
// stays selected, and the change handler then leaves the sender fields as they are.
void TfrmMessageEditor::selEmailProfilClick() {
    if (!profilPlaceholderPending)
        return;
    profilPlaceholderPending = false;
    QComboBox* profiles = ui_->selEmailProfil;
    const QSignalBlocker quiet(profiles);
    const int last = profiles->count() - 1;
    // Must be read before removeItem, which moves the selection when the current item is removed.
    const bool promptPicked = profiles->currentIndex() == last;
    profiles->removeItem(last);
    if (promptPicked)
        profiles->setCurrentIndex(-1);
}

void TfrmMessageEditor::selEmailProfilChange() {
    // After the prompt entry is gone, list positions equal profile numbers, because profiles were
    // added in order from 0.
    const int n = ui_->selEmailProfil->currentIndex();
    if (n < 0)
        return;
    // Reads Mail.ini. "Email-profil" finds the same section readProfiles uses, since section names
    // are matched without regard to ASCII case.
    const TIniFile ini(mailIniPath());
    ui_->edtfrom->setText(localText(ini.ReadString("Email-profil", profileKey(n, "e"), "")));
    ui_->edtreal->setText(localText(ini.ReadString("Email-profil", profileKey(n, "r"), "")));
    // Copies the new address into senderEmail and refreshes the sender caption.
    edtfromExit();
}

void TfrmMessageEditor::Optionen1Click() {
    TfmSetup setup(*this, ui_.get());
    prompter_.runModal(setup.ui());
}

void TfrmMessageEditor::loadBodyIntoMemo(const QString& fileName) {
    // Also clears Memo1, the composed recipient text, which opening a body from the menu does not.
    ui_->Memo1->clear();
    ui_->Memo->setPlainText(loadBodyFile(fileName));
}

void TfrmMessageEditor::Nachrichtffnen1Click() {
    const auto file = prompter_.openFile(QStringLiteral("Nachricht öffnen"), Prompter::FilterTxt);
    if (file)
        ui_->Memo->setPlainText(loadBodyFile(*file));
}

void TfrmMessageEditor::Speichern1Click() {
    const auto file = prompter_.saveFile(QStringLiteral("Nachricht speichern"));
    if (file)
        saveBodyFile(*file, ui_->Memo->toPlainText());
}

void TfrmMessageEditor::addAttachment(const QString& fileName) {
    IdMsgSend.Parts.AddAttachment(localBytes(fileName));
}

void TfrmMessageEditor::btnAttachmentClick() {
    const auto file = prompter_.openFile(QStringLiteral("Anhang einfügen"), Prompter::FilterAll);
    if (!file)
        return;
    addAttachment(*file);
    refreshAttachmentList();
}

void TfrmMessageEditor::Button1Click() {
    QTreeWidget* list = ui_->lvFiles;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    // The row number is used as the Parts index; refreshAttachmentList rebuilds the list in Parts
    // order so the two stay aligned.
    const int index = list->indexOfTopLevelItem(selected.constFirst());
    const QString question = QStringLiteral("Wollen Sie die Datei \"%1\" wirklich löschen?")
                                 .arg(selected.constFirst()->text(0));
    if (index < 0 || !prompter_.confirm(question))
        return;
    IdMsgSend.Parts.Delete(static_cast<std::size_t>(index));
    refreshAttachmentList();
}

void TfrmMessageEditor::refreshAttachmentList() {
    QTreeWidget* list = ui_->lvFiles;
    list->clear();
    for (std::size_t i = 0; i < IdMsgSend.Parts.Count(); ++i) {
        // A part that is not an attachment still gets an empty row, so row numbers keep matching
        // Parts indexes.
        const auto* attachment = dynamic_cast<const TIdAttachment*>(&IdMsgSend.Parts[i]);
        list->addTopLevelItem(new QTreeWidgetItem(
            QStringList{attachment ? localText(attachment->FileName) : QString()}));
    }
}

void TfrmMessageEditor::composeMemo1(int gridRow) {
    ui_->Memo1->setPlainText(composeRecipientBody(ui_->useAnrede->isChecked(),
                                                  ui_->Anrede->currentText(), grid_, gridRow,
                                                  ui_->Memo->toPlainText()));
}

void TfrmMessageEditor::selectGridRow(int gridRow) {
    QTableView* view = ui_->empfaengerliste;
    // Grid rows count from 1 and model rows from 0.
    view->setCurrentIndex(grid_.index(gridRow - 1, 0));
    view->selectRow(gridRow - 1);
}

int TfrmMessageEditor::selectedGridRow() const {
    const QModelIndex current = ui_->empfaengerliste->currentIndex();
    // Row 1 when no cell is current.
    return current.isValid() ? current.row() + 1 : 1;
}

void TfrmMessageEditor::setStatusMessage(const QString& message) {
    ui_->statusMessagePanel->setText(message);
    // repaint draws the status bar at once, so the message shows even while a long step holds the
    // event loop.
    ui_->StatusBar1->repaint();
}
