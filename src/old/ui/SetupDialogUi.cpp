/*
 * Builds the SMTP setup dialog as a modal tool window and gives it no logic: the fields are
 * created first, then added as labelled rows to a form in a fixed order, with the OK button in its
 * own row at the bottom right. The widgets are public pointers, so outside code fills them and
 * reads them back.
 */
#include "SetupDialogUi.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const int clientWidth = 320;
// Room for six rows of fields, the encryption drop-down and the limit per minute.
const int clientHeight = 229;
const int border = 5;
const int portFieldWidth = 60;
// Far above what any provider allows.
const int maxMailsPerMinute = 100000;

} // namespace

SetupDialogUi::SetupDialogUi(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Setup"));
    setModal(true);

    SMTPServer = new QLineEdit;
    SMTPPort = new QLineEdit(QStringLiteral("25"));
    SMTPPort->setMaximumWidth(portFieldWidth);
    cboAuthType = new QComboBox;
    cboAuthType->addItems({QStringLiteral("None"), QStringLiteral("Simple Login")});
    cboSecurity = new QComboBox;
    cboSecurity->addItems(
        {QStringLiteral("Keine"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    edtAccount = new QLineEdit;
    edtPassword = new QLineEdit;
    edtPassword->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style would show.
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edtMaxProMinute = new QSpinBox;
    edtMaxProMinute->setRange(0, maxMailsPerMinute);
    edtMaxProMinute->setSpecialValueText(QStringLiteral("unbegrenzt"));
    sentobjects = new QLineEdit;
    BitBtn1 =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
    // As the default button, Enter in any field presses OK.
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(3);
    // Fields grow to the form's width, except that the port field stops at its maximum of 60
    // pixels.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto addRow = [form](const QString& text, QWidget* field) {
        auto* label = new QLabel(text);
        // The buddy lets a label's "&" mnemonic move focus to its field.
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("SMTP-Server"), SMTPServer);
    addRow(QStringLiteral("Po&rt"), SMTPPort);
    addRow(QStringLiteral("&Typ"), cboAuthType);
    addRow(QStringLiteral("&Verschlüsselung"), cboSecurity);
    addRow(QStringLiteral("&Kontoname"), edtAccount);
    addRow(QStringLiteral("&Passwort"), edtPassword);
    addRow(QStringLiteral("Max. Mails pro Minute"), edtMaxProMinute);
    addRow(QStringLiteral("Gesendete Objekte"), sentobjects);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(border, border, border, border);
    layout->addLayout(form);
    // The stretch keeps the form at the top and OK at the bottom when the dialog is taller than it
    // needs.
    layout->addStretch(1);
    layout->addLayout(buttons);

    resize(clientWidth, clientHeight);
}
