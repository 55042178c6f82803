#pragma once

#include "merge/MailMergeRun.h"
#include "ui/Prompter.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Answers the program's questions and dialogs from queues filled by the test and records every
// text it was shown. A question or dialog with no answer queued fails the test and is answered
// "no" / "cancel", so nothing ever waits for a person. Answers left over fail the test too.
// The closing summary of a run is shown, like a warning, without an answer queued: it is then
// closed.
class ScriptedPrompter : public serienmail::ui::Prompter {
public:
    using RunSummaryChoice = serienmail::ui::RunSummaryChoice;

    struct FileRequest {
        QString title;
        FileFilter filter = FileFilter::All;
        // The folder the dialog was to open in.
        QString folder;
    };

    ~ScriptedPrompter() override;

    // Queue answers, used in order.
    ScriptedPrompter& answerConfirm(bool yes);
    ScriptedPrompter& answerOpen(std::optional<QString> path);
    ScriptedPrompter& answerSave(std::optional<QString> path);
    ScriptedPrompter& answerFolder(std::optional<QString> path);
    ScriptedPrompter& answerModal(std::function<void(QDialog&)> action);
    ScriptedPrompter& answerYesNoCancel(Reply reply);
    ScriptedPrompter& answerSummary(RunSummaryChoice choice);

    // What was shown, in order.
    QStringList questions;
    QStringList warnings;
    QStringList errors;
    std::vector<FileRequest> openRequests;
    QStringList saveTitles;
    QStringList saveFolders;
    // The three-way questions, apart from the yes/no ones in questions.
    QStringList threeWayQuestions;
    std::vector<serienmail::merge::RunSummary> summaries;
    QStringList folderTitles;

    // Fails the test when an answer was queued but never asked for, then forgets it.
    void expectAllUsed();

    bool confirm(const QString& question) override;
    void warning(const QString& text) override;
    std::optional<QString> openFile(const QString& folder, const QString& title,
                                    FileFilter filter) override;
    std::optional<QString> saveFile(const QString& folder, const QString& title) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    int runModal(QDialog& dialog) override;
    Reply askYesNoCancel(const QString& question) override;
    RunSummaryChoice showRunSummary(const serienmail::merge::RunSummary& summary) override;

protected:
    void showError(const QString& text) override;

private:
    std::deque<bool> confirms_;
    std::deque<std::optional<QString>> opens_;
    std::deque<std::optional<QString>> saves_;
    std::deque<std::optional<QString>> folders_;
    std::deque<std::function<void(QDialog&)>> modals_;
    std::deque<Reply> replies_;
    std::deque<RunSummaryChoice> summaryChoices_;
};
