#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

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
    QLineEdit* sentobjects;
    QPushButton* BitBtn1;
};
