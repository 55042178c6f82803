/*
 * Builds the Setup dialog for the SMTP connection, the send pacing and the sent-objects folder. It
 * fills the fields from the settings in use and hands the entered values back raw through
 * entered(). The combo entries are numbered like the settings' enums, which showSettings casts
 * straight to indexes. One rule ties two fields together: followSecurityWithPort moves the port
 * along with the encryption choice, and shownSecurity_ remembers the choice last shown.
 */
#include "ui/SmtpSettingsDialog.h"

#include "merge/IniStore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <array>

namespace serienmail::ui {

namespace {

constexpr int kClientWidth = 320;
// Room for nine rows of fields.
constexpr int kClientHeight = 253;
constexpr int kBorder = 5;
constexpr int kPortFieldWidth = 60;
// Far above what any provider allows.
constexpr int kMaxMailsPerMinute = 100000;
// Upper end of the field, far above what one session is usually allowed to carry.
constexpr int kMaxMailsPerConnection = 1000;

// The port each encryption choice usually goes with: SMTP, submission with STARTTLS, and
// submission over TLS from the first byte.
constexpr std::array<int, 3> kUsualPorts = {25, 587, 465};

bool isSecurityChoice(int index) {
    // Valid indexes are those of kUsualPorts, one per securityCombo_ entry: "Keine" 25, "STARTTLS"
    // 587, "SSL/TLS" 465.
    return index >= 0 && index < static_cast<int>(kUsualPorts.size());
}

template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

SmtpSettingsDialog::SmtpSettingsDialog(const merge::SmtpConfig& inUse,
                                       const QString& sentObjectsDir, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Setup"));
    setModal(true);
    buildLayout();
    showSettings(inUse, sentObjectsDir);
    // Connected only after showSettings, so loading the stored encryption does not rewrite the
    // stored port.
    connect(securityCombo_, &QComboBox::currentIndexChanged, this,
            &SmtpSettingsDialog::followSecurityWithPort);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void SmtpSettingsDialog::buildLayout() {
    hostEdit_ = named(new QLineEdit, "hostEdit");
    portEdit_ = named(new QLineEdit(QStringLiteral("25")), "portEdit");
    portEdit_->setMaximumWidth(kPortFieldWidth);
    authCombo_ = named(new QComboBox, "authCombo");
    // The entry order must match the auth enum, since showSettings sets the index from its value
    // cast to int.
    authCombo_->addItems({QStringLiteral("None"), QStringLiteral("Simple Login")});
    securityCombo_ = named(new QComboBox, "securityCombo");
    securityCombo_->addItems(
        {QStringLiteral("Keine"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    userEdit_ = named(new QLineEdit, "userEdit");
    passwordEdit_ = named(new QLineEdit, "passwordEdit");
    passwordEdit_->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style would show.
    passwordEdit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    maxPerMinuteSpin_ = named(new QSpinBox, "maxPerMinuteSpin");
    maxPerMinuteSpin_->setRange(0, kMaxMailsPerMinute);
    // A value of 0 shows "unbegrenzt" instead of a number.
    maxPerMinuteSpin_->setSpecialValueText(QStringLiteral("unbegrenzt"));
    mailsPerConnectionSpin_ = named(new QSpinBox, "mailsPerConnectionSpin");
    // At least 1 mail per connection. A stored value outside the range is clamped by setValue.
    mailsPerConnectionSpin_->setRange(1, kMaxMailsPerConnection);
    sentObjectsEdit_ = named(new QLineEdit, "sentObjectsEdit");
    okButton_ = named(
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK")),
        "okButton");
    // OK is the default button, so Enter in a field accepts the dialog. Cancel is kept from
    // becoming the default when it takes the focus.
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    cancelButton_ = named(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                          QStringLiteral("Abbrechen")),
                          "cancelButton");
    cancelButton_->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(3);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto addRow = [form](const QString& text, QWidget* field) {
        auto* label = new QLabel(text);
        // The buddy makes a label's & key move the focus to its field.
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("SMTP-Server"), hostEdit_);
    addRow(QStringLiteral("Po&rt"), portEdit_);
    addRow(QStringLiteral("&Typ"), authCombo_);
    addRow(QStringLiteral("&Verschlüsselung"), securityCombo_);
    addRow(QStringLiteral("&Kontoname"), userEdit_);
    addRow(QStringLiteral("&Passwort"), passwordEdit_);
    addRow(QStringLiteral("Max. Mails pro Minute"), maxPerMinuteSpin_);
    // "&Verschlüsselung" has the V already.
    addRow(QStringLiteral("&Mails pro Verbindung"), mailsPerConnectionSpin_);
    addRow(QStringLiteral("Gesendete Objekte"), sentObjectsEdit_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(kClientWidth, kClientHeight);
}

void SmtpSettingsDialog::showSettings(const merge::SmtpConfig& inUse,
                                      const QString& sentObjectsDir) {
    const smtp::SmtpSettings& server = inUse.server;
    hostEdit_->setText(QString::fromStdString(server.host));
    portEdit_->setText(QString::number(server.port));
    authCombo_->setCurrentIndex(static_cast<int>(server.auth));
    securityCombo_->setCurrentIndex(static_cast<int>(server.tls));
    // Read back from the combo rather than from server.tls, so it is the index the combo actually
    // shows, which followSecurityWithPort compares against.
    shownSecurity_ = securityCombo_->currentIndex();
    userEdit_->setText(QString::fromStdString(server.user));
    passwordEdit_->setText(QString::fromStdString(server.password));
    maxPerMinuteSpin_->setValue(inUse.maxPerMinute);
    mailsPerConnectionSpin_->setValue(inUse.mailsPerConnection);
    sentObjectsEdit_->setText(sentObjectsDir);
}

merge::SmtpSetup SmtpSettingsDialog::entered() const {
    merge::SmtpSetup setup;
    setup.host = hostEdit_->text();
    // The port goes back as text, and nothing here checks that it is a number.
    setup.port = portEdit_->text();
    setup.user = userEdit_->text();
    setup.password = passwordEdit_->text();
    setup.authIndex = authCombo_->currentIndex();
    setup.securityIndex = securityCombo_->currentIndex();
    setup.maxPerMinute = maxPerMinuteSpin_->value();
    setup.mailsPerConnection = mailsPerConnectionSpin_->value();
    setup.sentObjectsDir = sentObjectsEdit_->text();
    return setup;
}

void SmtpSettingsDialog::followSecurityWithPort(int chosen) {
    const int previous = shownSecurity_;
    shownSecurity_ = chosen;
    // Nothing changes on a switch to "Keine", or when either index lies outside the three choices,
    // such as -1 for an empty selection.
    if (chosen < 1 || !isSecurityChoice(chosen) || !isSecurityChoice(previous))
        return;
    const auto port = merge::IniStore::parseInteger(portEdit_->text().toStdString());
    // Only a port still at the old choice's usual value follows: switching from STARTTLS to
    // SSL/TLS turns 587 into 465, while a typed 2525 stays.
    if (port == kUsualPorts[static_cast<std::size_t>(previous)])
        portEdit_->setText(QString::number(kUsualPorts[static_cast<std::size_t>(chosen)]));
}

} // namespace serienmail::ui
