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
    // The open dialog in the given folder (empty: wherever it opens by itself) with the filter
    // list above, the given filter preselected; the chosen path, or nothing when the user
    // cancels.
    virtual std::optional<QString> openFile(const QString& folder, const QString& title,
                                            FileFilter filter) = 0;
    // The save dialog (filter "Text-Dateien|*.txt|alle Dateien|*.*", default extension txt),
    // in the given folder as above.
    virtual std::optional<QString> saveFile(const QString& folder, const QString& title) = 0;
    // The folder dialog: an existing folder, or nothing when the user cancels.
    virtual std::optional<QString> chooseFolder(const QString& title) = 0;
    // Shows a dialog modally until it is closed; returns its result code.
    virtual int runModal(QDialog& dialog) = 0;

    // "Bestätigung" with "&Ja", "&Nein" and "Abbrechen".
    virtual Reply askYesNoCancel(const QString& question) = 0;
    // Sent, failed and skipped rows of a list run, with the offer to mark or resend the failed
    // ones.
    virtual RunSummaryChoice showRunSummary(const merge::RunSummary& summary) = 0;

    static QString withFullStop(const QString& text);

protected:
    virtual void showError(const QString& text) = 0;
};

} // namespace serienmail::ui
