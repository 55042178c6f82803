/*
 * Runs the Setup dialog against the main window's settings. The constructor wires OK to
 * BitBtn1Click and fills the fields. Only after that does it connect the encryption combo, so
 * filling the fields does not adjust the port. takeOver writes each SMTP key to the ini file and
 * copies it into the editor in the same step. BitBtn1Click runs takeOver under the editor's guard
 * and then closes the dialog.
 */
#include "Setup.h"

#include "IniFile.h"
#include "LocalText.h"
#include "MsgEditor.h"
#include "SetupDialogUi.h"
#include "tools.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The port each encryption choice usually goes with: SMTP, submission with STARTTLS, and
// submission over TLS from the first byte.
constexpr int UsualPorts[] = {25, 587, 465};
constexpr int SecurityChoices = 3;

} // namespace

TfmSetup::TfmSetup(TfrmMessageEditor& editor, QWidget* parent)
    : editor_(editor), ui_(std::make_unique<SetupDialogUi>(parent)) {
    connect(ui_->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    FormCreate();
    // Connected after FormCreate, so setting the stored encryption entry does not rewrite the
    // port.
    connect(ui_->cboSecurity, &QComboBox::currentIndexChanged, this,
            [this] { cboSecurityChange(); });
}

TfmSetup::~TfmSetup() = default;

void TfmSetup::FormCreate() {
    ui_->SMTPServer->setText(localText(editor_.smtpHost));
    ui_->SMTPPort->setText(QString::number(editor_.smtpPort));
    ui_->cboAuthType->setCurrentIndex(editor_.smtpAuthType);
    ui_->cboSecurity->setCurrentIndex(editor_.smtpSecurity);
    // Recorded so that the first pick in the dialog knows the previous choice.
    shownSecurity_ = ui_->cboSecurity->currentIndex();
    ui_->edtAccount->setText(localText(editor_.smtpUser));
    ui_->edtPassword->setText(localText(editor_.smtpPassword));
    ui_->edtMaxProMinute->setValue(editor_.smtpMaxPerMinute);
    ui_->sentobjects->setText(localText(editor_.sentObjectsDir));
}

void TfmSetup::cboSecurityChange() {
    const int chosen = ui_->cboSecurity->currentIndex();
    const int previous = shownSecurity_;
    shownSecurity_ = chosen;
    // Picking entry 0, or coming from an index outside the table, leaves the port alone. Going
    // from 1 to 2 with port 587 gives 465; a typed 2525 stays.
    if (chosen < 1 || chosen >= SecurityChoices || previous < 0 || previous >= SecurityChoices)
        return;
    // A port that is not a number gives no value and never matches.
    if (parseInteger(localBytes(ui_->SMTPPort->text())) == UsualPorts[previous])
        ui_->SMTPPort->setText(QString::number(UsualPorts[chosen]));
}

void TfmSetup::BitBtn1Click() {
    // The dialog is accepted even after a failed write.
    editor_.guarded([this] { takeOver(); });
    ui_->accept();
}

// A port that is no whole number is written as typed and leaves the port in use unchanged.
void TfmSetup::takeOver() {
    TIniFile ini(editor_.mailIniPath());
    const std::string host = localBytes(ui_->SMTPServer->text());
    ini.WriteString("Smtp", "ServerName", host);
    editor_.smtpHost = host;
    const std::string port = localBytes(ui_->SMTPPort->text());
    ini.WriteString("Smtp", "ServerPort", port);
    if (const auto value = parseInteger(port))
        editor_.smtpPort = *value;
    const std::string user = localBytes(ui_->edtAccount->text());
    ini.WriteString("Smtp", "ServerUser", user);
    editor_.smtpUser = user;
    const std::string password = localBytes(ui_->edtPassword->text());
    // Only the ini holds the password in its stored form; the editor keeps the clear text in
    // memory.
    ini.WriteString("Smtp", "ServerPassword", passwordToIniValue(password));
    editor_.smtpPassword = password;
    const int authType = ui_->cboAuthType->currentIndex();
    ini.WriteInteger("Smtp", "SMTPAuthenticationType", authType);
    editor_.smtpAuthType = authType;
    const int security = ui_->cboSecurity->currentIndex();
    ini.WriteInteger("Smtp", "Security", security);
    editor_.smtpSecurity = security;
    // The CA file has no field in the dialog; its current setting is written back as it is.
    ini.WriteString("Smtp", "CAFile", editor_.smtpCAFile);
    const int perMinute = ui_->edtMaxProMinute->value();
    ini.WriteInteger("Smtp", "MaxProMinute", perMinute);
    editor_.smtpMaxPerMinute = perMinute;
    // The sent-objects folder is taken over in memory only; no ini key is written for it here.
    editor_.sentObjectsDir = localBytes(ui_->sentobjects->text());
}
