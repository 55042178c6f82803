/*
 * Carries out the main window's send commands. Each entry point checks the subject and asks for
 * confirmation, then refuses line breaks in the header fields. send handles one address: it waits
 * for the per-minute limit, logs the line, fills the shared IdMsgSend message and transmits it
 * over a fresh SMTP connection. List runs walk the recipient grid from a given row, build each
 * body from the memo lines plus an optional salutation, and keep a SendRunScope open so that
 * "Abbrechen" and the limit apply. previewToFolder builds the same messages as files instead; all
 * state lives in the window.
 */
#include "SendRun.h"

#include "IdHeaderCoder.h"
#include "IdSMTP.h"
#include "LocalText.h"
#include "MainWindowUi.h"
#include "MsgEditor.h"
#include "PreviewFile.h"
#include "Prompter.h"
#include "Salutation.h"
#include "SendLog.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

const char* const NoSubjectQuestion = "Wollen Sie wirklich keinen Betreff der E-mail eingeben?";
const char* const ListQuestion = "Wollen Sie diese Mail an %1 Empfänger verschicken?\r\n(%2)";
const char* const MarkedQuestion = "Wollen Sie diese Mail an %1 %2 (%3) verschicken?\r\n(von %4)";
const char* const SendingStatus = "Mail wird an %1 versendet";
const char* const SentStatus = "Mail ist an %1 versendet worden.";
const char* const RunDoneStatus = "Mailversand durchgeführt.";
const char* const PreviewTitle = "Vorschau speichern";
const char* const PreviewDoneStatus = "%1 Vorschau-Dateien in %2 gespeichert.";

bool holdsLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// Splits the memo into lines and converts each one to local bytes; this list is the message body.
TStringList bodyLines(const QString& memoText) {
    TStringList lines;
    for (const QString& line : splitLines(memoText))
        lines.push_back(localBytes(line));
    return lines;
}

TIdMessagePriority priorityAt(int index) {
    // Combo indexes outside the range, such as -1 when nothing is picked, are clamped into the
    // range from mpHighest to mpLowest.
    return static_cast<TIdMessagePriority>(std::clamp(index, int{mpHighest}, int{mpLowest}));
}

// The code page's charset as a parameter that the writer appends to the content type.
std::string codePageCharsetParameter() {
    return " charset=" + SelectHeaderCharset().headerCharset;
}

} // namespace

ESendLineBreakError::ESendLineBreakError(const QString& fieldName)
    : EAppException(localBytes(QStringLiteral("Das Feld \"%1\" enthält einen Zeilenumbruch. Die "
                                              "Mail wird nicht versendet.")
                                   .arg(fieldName))) {}

void SendRun::toListOrTypedAddress() {
    if (!subjectAccepted())
        return;
    MainWindowUi& ui = window_.ui();
    // Any text other than the list marker counts as one address. Memo goes to Memo1 unchanged, so
    // no salutation is added.
    if (ui.edtTo->text() != TfrmMessageEditor::ListMarker) {
        ui.Memo1->setPlainText(ui.Memo->toPlainText());
        toAddress(ui.edtTo->text());
        return;
    }
    // The list begins at grid row 1, the same first row that previewToFolder uses.
    toList(1);
}

void SendRun::fromMarkedRecipient() {
    if (subjectAccepted())
        toList(window_.selectedGridRow());
}

// A blank subject goes out only when the user says so; otherwise the subject field is shown.
bool SendRun::subjectAccepted() {
    MainWindowUi& ui = window_.ui();
    if (!trimBlanksAndControls(ui.edtSubject->text()).isEmpty() ||
        window_.prompter().confirm(QString::fromUtf8(NoSubjectQuestion)))
        return true;
    ui.pnlTopleft->setCurrentWidget(ui.TabSheet4);
    ui.edtSubject->setFocus();
    return false;
}

// The first error ends the run and leaves its row marked, so the run can go on from there.
void SendRun::toList(int firstRow) {
    MainWindowUi& ui = window_.ui();
    const RecipientListModel& grid = window_.empfaengerliste();
    const int rowCount = grid.gridRowCount();
    // sofortMode skips the question. The count shown is the rows from firstRow to the end: 11 rows
    // and firstRow 1 give 10.
    if (!window_.sofortMode &&
        !window_.prompter().confirm(
            QString::fromUtf8(ListQuestion)
                .arg(QString::number(rowCount - firstRow), localText(window_.senderEmail))))
        return;
    // Checked once with an empty address before anything is saved; send checks each address again.
    requireSingleLineFields(QString());
    // The sent copy is saved before the first mail, so a run that fails later still has it.
    saveSentCopyIfConfigured();

    const TStringList textLines = bodyLines(ui.Memo->toPlainText());
    QProgressBar* progress = ui.Progress;
    progress->setMaximum(rowCount);
    // A run resumed at a later row starts the bar at that row, so the bar shows the rows already
    // done.
    if (firstRow > 1)
        progress->setValue(firstRow);
    progress->show();
    // The scope begins the run, clearing an earlier cancel and setting the limit, and ends it on
    // every exit, the rethrow below included.
    const SendRunScope run(window_.runControl, window_.smtpMaxPerMinute);
    for (int row = firstRow; row < rowCount; ++row) {
        bool sent = false;
        try {
            // Cancel is checked here before each mail as well as inside send's wait. Blank
            // addresses make send return true, so they are skipped without ending the run.
            sent =
                !window_.runControl.cancelRequested() &&
                send(grid.cell(RecipientListModel::ColEmail, row), recipientBody(row, textLines));
        } catch (...) {
            // Marking the failing row lets fromMarkedRecipient take the run up again at exactly
            // this mail.
            window_.selectGridRow(row);
            throw;
        }
        if (!sent) {
            showCancelled();
            return;
        }
        // row + 1 is the number of rows done; the last row brings the bar to rowCount, its
        // maximum.
        progress->setValue(row + 1);
    }
    if (!window_.sofortMode)
        window_.setStatusMessage(QString::fromUtf8(RunDoneStatus));
    progress->hide();
}

void SendRun::saveSentCopyIfConfigured() {
    const QString folder =
        resolveSentObjectsDir(window_.programDir(), localText(window_.sentObjectsDir));
    if (folder.isEmpty())
        return;
    MainWindowUi& ui = window_.ui();
    saveSentCopy(folder, ui.edtSubject->text(), window_.clock(), ui.Memo->toPlainText());
}

void SendRun::toMarkedRecipient() {
    MainWindowUi& ui = window_.ui();
    ui.edtSubject->setFocus();
    const RecipientListModel& grid = window_.empfaengerliste();
    const int row = window_.selectedGridRow();
    const QString question =
        QString::fromUtf8(MarkedQuestion)
            .arg(grid.cell(RecipientListModel::ColName, row),
                 grid.cell(RecipientListModel::ColVorname, row),
                 grid.cell(RecipientListModel::ColEmail, row), localText(window_.senderEmail));
    if (!window_.prompter().confirm(question))
        return;
    // composeMemo1 puts this row's body into Memo1, which toAddress then sends.
    window_.composeMemo1(row);
    toAddress(grid.cell(RecipientListModel::ColEmail, row));
}

void SendRun::toAddress(const QString& address) {
    const SendRunScope run(window_.runControl, window_.smtpMaxPerMinute);
    // The body is read from Memo1, which the caller has filled: the plain memo for a typed
    // address, the personalised body for a marked row.
    if (!send(address, bodyLines(window_.ui().Memo1->toPlainText())))
        showCancelled();
}

void SendRun::showCancelled() {
    window_.setStatusMessage(QString::fromUtf8(SendRunControl::CancelledStatus));
    window_.ui().Progress->hide();
}

// The files hold what the list run would send (the X-Mailer line included) and nothing is
// connected or logged.
void SendRun::previewToFolder() {
    const std::optional<QString> folder =
        window_.prompter().chooseFolder(QString::fromUtf8(PreviewTitle));
    if (!folder)
        return;
    requireSingleLineFields(QString());
    const RecipientListModel& grid = window_.empfaengerliste();
    const TStringList textLines = bodyLines(window_.ui().Memo->toPlainText());
    TIdMessage& message = window_.IdMsgSend;
    int written = 0;
    // Blank addresses are skipped and not counted; written is the number of files saved.
    for (int row = 1; row < grid.gridRowCount(); ++row) {
        const QString address = grid.cell(RecipientListModel::ColEmail, row);
        if (trimBlanksAndControls(address).isEmpty())
            continue;
        requireSingleLineFields(address);
        message.Body = recipientBody(row, textLines);
        fillMessage(address);
        // The header value is taken from the SMTP client's MailAgent setting.
        message.ExtraHeaders.SetValue("X-Mailer", window_.SMTP.MailAgent);
        savePreviewFile(*folder, row, address, message);
        ++written;
    }
    window_.setStatusMessage(
        QString::fromUtf8(PreviewDoneStatus).arg(written).arg(QDir::toNativeSeparators(*folder)));
}

// The salutation line and an empty line when the salutation is on, then the typed text; the
// same body that composeMemo1 puts together, without laying it out in the hidden editor for
// every row, which cost more than the rest of the mail.
TStringList SendRun::recipientBody(int row, const TStringList& textLines) const {
    MainWindowUi& ui = window_.ui();
    if (!ui.useAnrede->isChecked())
        return textLines;
    const QString salutation =
        personaliseSalutation(ui.Anrede->currentText(), window_.empfaengerliste(), row);
    // The salutation and its two line breaks go through bodyLines like the memo, so they are in
    // the same code page and line form.
    TStringList body = bodyLines(salutation + QStringLiteral("\n\n"));
    body.insert(body.end(), textLines.begin(), textLines.end());
    return body;
}

// The log line is written before connecting, so a mail that fails has its line too. A limit
// per minute makes the mail wait for its turn first.
bool SendRun::send(const QString& address, TStringList body) {
    // A blank address counts as done, not as cancelled, so a list run goes on past empty rows.
    if (trimBlanksAndControls(address).isEmpty())
        return true;
    requireSingleLineFields(address);
    // waitForTurn returns false only when "Abbrechen" was pressed; the callback shows the
    // countdown in the status line.
    if (!window_.runControl.waitForTurn(
            [this](const QString& text) { window_.setStatusMessage(text); }))
        return false;
    window_.setStatusMessage(QString::fromUtf8(SendingStatus).arg(address));
    appendSendLogLine(window_.logFileName, window_.clock(), address,
                      window_.ui().edtSubject->text());
    // The body is moved into the shared message; fillMessage then sets the header fields for this
    // address.
    window_.IdMsgSend.Body = std::move(body);
    fillMessage(address);
    // The client is configured anew before every connection.
    window_.configureSmtpClient();
    try {
        transmit();
    } catch (...) {
        // A failed mail is counted against the limit as well, before its error travels on.
        window_.runControl.mailEnded();
        throw;
    }
    window_.runControl.mailEnded();
    window_.setStatusMessage(QString::fromUtf8(SentStatus).arg(address));
    return true;
}

void SendRun::requireSingleLineFields(const QString& address) const {
    MainWindowUi& ui = window_.ui();
    // The names appear in the error message. Called with an empty address before a run, the
    // recipient entry can never fail.
    const std::pair<const char*, QString> fields[] = {
        {"Empfänger", address},
        {"Betreff", ui.edtSubject->text()},
        {"Email-Adresse", localText(window_.senderEmail)},
        {"Angezeigter Name", ui.edtreal->text()},
        {"Antwort-Adresse", ui.edtReply->text()},
        {"CC", ui.edtCC->text()},
        {"BCC", ui.edtBCC->text()},
    };
    for (const auto& [name, text] : fields) {
        if (holdsLineBreak(text))
            throw ESendLineBreakError(QString::fromUtf8(name));
    }
}

QString SendRun::senderText() const {
    const QString name = window_.ui().edtreal->text();
    const QString address = localText(window_.senderEmail);
    // Without a display name, From is the bare address; with one it is "Name <address>".
    return name.isEmpty() ? address : QStringLiteral("%1 <%2>").arg(name, address);
}

void SendRun::fillMessage(const QString& address) {
    MainWindowUi& ui = window_.ui();
    TIdMessage& message = window_.IdMsgSend;
    message.From.SetText(localBytes(senderText()));
    message.Recipients.SetText(localBytes(address));
    message.Subject = localBytes(ui.edtSubject->text());
    message.Priority = priorityAt(ui.cboPriority->currentIndex());
    message.CCList.SetText(localBytes(ui.edtCC->text()));
    message.BccList.SetText(localBytes(ui.edtBCC->text()));
    message.ReplyTo.SetText(localBytes(ui.edtReply->text()));
    // The receipt goes to the From text set just above. An empty text clears a request left in the
    // shared message by an earlier mail.
    message.ReceiptRecipient.SetText(ui.chkReturnReciept->isChecked() ? message.From.Text()
                                                                      : std::string());
    // A multipart message has no charset of its own; its text part declares the one it needs.
    message.CharSet = message.Parts.Count() == 0 ? codePageCharsetParameter() : std::string();
}

// The connection is closed whatever the send did; the send's own error is the one reported.
void SendRun::transmit() {
    TIdSMTP& smtp = window_.SMTP;
    // Opening stays outside the try: when connecting fails there is nothing to close, and the
    // error passes on directly.
    smtp.OpenConnection();
    try {
        smtp.SendMail(window_.IdMsgSend);
    } catch (...) {
        try {
            smtp.Close();
        } catch (...) {
            // The send's failure is what the user needs to see; a failing "Quit" adds nothing.
        }
        throw;
    }
    // After a successful send, a failing Close is reported, unlike after a failed send.
    smtp.Close();
}
