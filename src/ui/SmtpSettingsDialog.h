#pragma once

#include "merge/MailConfig.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace serienmail::ui {

// The "Setup" dialog: SMTP connection, limit per minute, mails per connection and sent-objects
// folder. It shows the settings in use and gives back what the user entered; storing it is the
// window's business. OK accepts; "Abbrechen", Escape and the close box reject.
class SmtpSettingsDialog : public QDialog {
    Q_OBJECT
public:
    SmtpSettingsDialog(const merge::SmtpConfig& inUse, const QString& sentObjectsDir,
                       QWidget* parent = nullptr);

    // The fields as they stand.
    merge::SmtpSetup entered() const;

private:
    void buildLayout();
    void showSettings(const merge::SmtpConfig& inUse, const QString& sentObjectsDir);
    // Picking STARTTLS or SSL/TLS while the port is the usual one of the previous choice puts
    // in the usual port of the new one.
    void followSecurityWithPort(int chosen);

    QLineEdit* hostEdit_;
    QLineEdit* portEdit_;
    QComboBox* authCombo_;
    // "Keine", "STARTTLS", "SSL/TLS": the entry number is the Smtp/Security value.
    QComboBox* securityCombo_;
    QLineEdit* userEdit_;
    QLineEdit* passwordEdit_;
    // The most mails in any 60 seconds; 0 shows "unbegrenzt".
    QSpinBox* maxPerMinuteSpin_;
    // How many mails share one connection, 1 = a connection per mail.
    QSpinBox* mailsPerConnectionSpin_;
    QLineEdit* sentObjectsEdit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    // The encryption entry shown before the latest pick.
    int shownSecurity_ = 0;
};

} // namespace serienmail::ui
