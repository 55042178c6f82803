#pragma once

#include <QObject>
#include <memory>

class SetupDialogUi;
class TfrmMessageEditor;
class QWidget;

// The "Setup" dialog: SMTP connection and sent-objects folder. It exists only while it is open.
// OK writes the SMTP keys into Mail.ini beside the program and takes them over into the main
// window's settings; the close box takes over nothing.
class TfmSetup : public QObject {
    Q_OBJECT
public:
    TfmSetup(TfrmMessageEditor& editor, QWidget* parent);
    ~TfmSetup() override;

    SetupDialogUi& ui() { return *ui_; }

    // Fills the fields from the window's settings.
    void FormCreate();
    // Writes key after key; a write that fails is reported and ends the takeover at that key.
    // The dialog closes in either case.
    void BitBtn1Click();
    // Picking STARTTLS or SSL/TLS while the port is the usual one of the previous choice puts
    // in the usual port of the new one.
    void cboSecurityChange();

private:
    void takeOver();

    TfrmMessageEditor& editor_;
    std::unique_ptr<SetupDialogUi> ui_;
    // The encryption entry shown before the latest pick.
    int shownSecurity_ = 0;
};
