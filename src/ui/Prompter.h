#pragma once

#include "ui/RunSummaryDialog.h"

#include <QString>
#include <functional>
#include <optional>

class QDialog;

namespace serienmail::merge {
struct RunSummary;
}

namespace serienmail::ui {

// Every message box, file dialog and modal dialog of the program goes through this interface,
// so that the window's commands can be driven without anybody at the screen.
class Prompter {
public:
    // The entries of the shared open dialog's filter list, numbered from 1 as the list shows them.
    enum class FileFilter { Text = 1, Csv = 2, All = 3 };
    static constexpr const char* kOpenFilter =
        "Textdateien|*.txt|csv-Dateien|*.csv|alle Dateien|*.*";
    static constexpr const char* kSaveFilter = "Text-Dateien|*.txt|alle Dateien|*.*";
    static constexpr const char* kSaveDefaultExtension = "txt";

    // The answers to a question that can also be withdrawn.
    enum class Reply { Yes, No, Cancel };

    virtual ~Prompter() = default;

    // "Bestätigung", question icon, "&Ja" and "&Nein"; true only for "&Ja".
    virtual bool confirm(const QString& question) = 0;
    // "Warnung", one "OK".
    virtual void warning(const QString& text) = 0;
    // The error box: title "Mail-Versand", error icon, one OK. A full stop is added when the
    // text does not end in one.
    void error(const QString& text) { showError(withFullStop(text)); }
    // Runs the command; an error it raises goes to the error box. False when it raised one.
    bool showingErrors(const std::function<void()>& command);
    // The open dialog with the filter list above, the given filter preselected; the chosen
    // path, or nothing when the user cancels.
    virtual std::optional<QString> openFile(const QString& title, FileFilter filter) = 0;
    // The save dialog (filter "Text-Dateien|*.txt|alle Dateien|*.*", default extension txt).
    virtual std::optional<QString> saveFile(const QString& title) = 0;
    // The folder dialog: an existing folder, or nothing when the user cancels.
    virtual std::optional<QString> chooseFolder(const QString& title) = 0;
    // Shows a dialog modally until it is closed; returns its result code.
    virtual int runModal(QDialog& dialog) = 0;

    // The dialogs above, opened in the given folder (empty: wherever the dialog opens by
    // itself). Prompters without a screen may keep these, which ignore the folder.
    virtual std::optional<QString> openFileIn(const QString& folder, const QString& title,
                                              FileFilter filter);
    virtual std::optional<QString> saveFileIn(const QString& folder, const QString& title);
    // "Bestätigung" with "&Ja", "&Nein" and "Abbrechen". A prompter nobody answers says
    // "Nein", which neither keeps the program open nor writes anything.
    virtual Reply askYesNoCancel(const QString& question);
    // Sent, failed and skipped rows of a list run, with the offer to mark or resend the failed
    // ones. A prompter nobody answers closes it.
    virtual RunSummaryChoice showRunSummary(const merge::RunSummary& summary);

    static QString withFullStop(const QString& text);

protected:
    virtual void showError(const QString& text) = 0;
};

} // namespace serienmail::ui
