#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The widgets of the "Setup" dialog for the SMTP connection and the sent-objects folder.
// The dialog's logic (filling the fields, taking them over on OK) lives in TfmSetup.
class SetupDialogUi : public QDialog {
    Q_OBJECT
public:
    explicit SetupDialogUi(QWidget* parent = nullptr);

    QLineEdit* SMTPServer;
    QLineEdit* SMTPPort;
    QComboBox* cboAuthType;
    // "Keine", "STARTTLS", "SSL/TLS": the entry number is the Smtp/Security value.
    QComboBox* cboSecurity;
    QLineEdit* edtAccount;
    QLineEdit* edtPassword;
    // The most mails in any 60 seconds; 0 shows "unbegrenzt".
    QSpinBox* edtMaxProMinute;
    QLineEdit* sentobjects;
    QPushButton* BitBtn1;
};
