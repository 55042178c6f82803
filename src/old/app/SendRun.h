#pragma once

#include "AppErrors.h"
#include "IdStrings.h"

#include <QString>

class TfrmMessageEditor;

// A sender, recipient, copy or subject field whose text holds a line break: it would end a
// header line or an SMTP command early, so the mail is refused before anything of it goes out.
class ESendLineBreakError : public EAppException {
public:
    explicit ESendLineBreakError(const QString& fieldName);
};

// The send commands of the main window, run on its fields, its grid and its settings in memory.
// Every mail is one SMTP connection; the first error ends the run and travels to the caller.
class SendRun {
public:
    explicit SendRun(TfrmMessageEditor& window) : window_(window) {}

    // The whole grid when edtTo holds the list marker, otherwise the typed address.
    void toListOrTypedAddress();
    // The grid row the user marked, after a confirmation.
    void toMarkedRecipient();
    // The list run from the marked grid row to the last one, with the list run's questions.
    void fromMarkedRecipient();
    // For every grid row, the mail it would get, as a file in a folder the user picks.
    void previewToFolder();
    // One mail to one address with the body that Memo1 holds; a blank address sends nothing.
    void toAddress(const QString& address);

private:
    bool subjectAccepted();
    void toList(int firstRow);
    // Ends a run that "Abbrechen" stopped.
    void showCancelled();
    void saveSentCopyIfConfigured();
    TStringList recipientBody(int row, const TStringList& textLines) const;
    // False when "Abbrechen" ended the run before this mail went out.
    bool send(const QString& address, TStringList body);
    void requireSingleLineFields(const QString& address) const;
    // From, recipients, subject, priority, copies, reply address and read receipt, in order.
    void fillMessage(const QString& address);
    void transmit();
    QString senderText() const;

    TfrmMessageEditor& window_;
};
