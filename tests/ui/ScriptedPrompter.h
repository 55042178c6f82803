#pragma once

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
class ScriptedPrompter : public serienmail::ui::Prompter {
public:
    struct FileRequest {
        QString title;
        FileFilter filter = FileFilter::All;
    };

    ~ScriptedPrompter() override;

    // Queue answers, used in order.
    ScriptedPrompter& answerConfirm(bool yes);
    ScriptedPrompter& answerOpen(std::optional<QString> path);
    ScriptedPrompter& answerSave(std::optional<QString> path);
    ScriptedPrompter& answerFolder(std::optional<QString> path);
    ScriptedPrompter& answerModal(std::function<void(QDialog&)> action);

    // What was shown, in order.
    QStringList questions;
    QStringList warnings;
    QStringList errors;
    std::vector<FileRequest> openRequests;
    QStringList saveTitles;
    QStringList folderTitles;

    // Fails the test when an answer was queued but never asked for, then forgets it.
    void expectAllUsed();

    bool confirm(const QString& question) override;
    void warning(const QString& text) override;
    std::optional<QString> openFile(const QString& title, FileFilter filter) override;
    std::optional<QString> saveFile(const QString& title) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    int runModal(QDialog& dialog) override;

protected:
    void showError(const QString& text) override;

private:
    std::deque<bool> confirms_;
    std::deque<std::optional<QString>> opens_;
    std::deque<std::optional<QString>> saves_;
    std::deque<std::optional<QString>> folders_;
    std::deque<std::function<void(QDialog&)>> modals_;
};
