#pragma once

#include "ui/Prompter.h"

#include <QString>
#include <iosfwd>

namespace serienmail::ui {

// The prompts of a run nobody watches (/still): no box ever. What a box would have said goes to
// the stream as one UTF-8 line, led by what kind of box it was; questions are answered "Nein",
// so nothing questionable is sent; file dialogs choose nothing and dialogs are rejected.
class QuietPrompter : public Prompter {
public:
    explicit QuietPrompter(std::ostream& out);

    bool confirm(const QString& question) override;
    void warning(const QString& text) override;
    std::optional<QString> openFile(const QString& folder, const QString& title,
                                    FileFilter filter) override;
    std::optional<QString> saveFile(const QString& folder, const QString& title) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    int runModal(QDialog& dialog) override;
    // "Nein": nothing is written, and the program is not kept open.
    Reply askYesNoCancel(const QString& question) override;
    // The run's counts as one line; nothing is selected or sent again.
    RunSummaryChoice showRunSummary(const merge::RunSummary& summary) override;

    // The text on one line: line breaks become " | ", other control characters blanks.
    static QString oneLine(const QString& text);

protected:
    void showError(const QString& text) override;

private:
    void writeLine(const char* kind, const QString& text);

    std::ostream& out_;
};

} // namespace serienmail::ui
