/*
 * Implements the scripted prompter: each answer method pushes onto its own deque, and each
 * prompter method records what it was shown and takes the front answer of its kind. When none is
 * queued, the call fails the test and gives a refusing answer (false, no path, Rejected or
 * Cancel), so the program goes on as if the user refused. The run summary is the exception:
 * without a queued choice it is closed without a failure. The destructor runs expectAllUsed, so
 * leftover answers fail the test.
 */
#include "ScriptedPrompter.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

// Answers are moved out whole; a queue of optional paths keeps "cancel" apart from a path.
template <typename T> T takeFront(std::deque<T>& queue) {
    // front() is a reference that pop_front would invalidate, so the value is moved out first.
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}

// The next queued path, or "cancel" and a failure when the test queued none.
std::optional<QString> takePath(std::deque<std::optional<QString>>& queue, const char* dialog,
                                const QString& title) {
    // No path is the same answer as a queued cancel, so the caller goes on as if the dialog was
    // cancelled.
    if (queue.empty()) {
        ADD_FAILURE() << "unexpected " << dialog << " dialog: " << title.toStdString();
        return std::nullopt;
    }
    return takeFront(queue);
}

} // namespace

// The leftover check runs even when the test never calls it itself.
ScriptedPrompter::~ScriptedPrompter() {
    expectAllUsed();
}

ScriptedPrompter& ScriptedPrompter::answerConfirm(bool yes) {
    confirms_.push_back(yes);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerOpen(std::optional<QString> path) {
    opens_.push_back(std::move(path));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerSave(std::optional<QString> path) {
    saves_.push_back(std::move(path));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerFolder(std::optional<QString> path) {
    folders_.push_back(std::move(path));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerModal(std::function<void(QDialog&)> action) {
    modals_.push_back(std::move(action));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerYesNoCancel(Reply reply) {
    replies_.push_back(reply);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerSummary(RunSummaryChoice choice) {
    summaryChoices_.push_back(choice);
    return *this;
}

void ScriptedPrompter::expectAllUsed() {
    EXPECT_TRUE(confirms_.empty()) << confirms_.size() << " confirmation answer(s) unused";
    EXPECT_TRUE(opens_.empty()) << opens_.size() << " open-dialog answer(s) unused";
    EXPECT_TRUE(saves_.empty()) << saves_.size() << " save-dialog answer(s) unused";
    EXPECT_TRUE(folders_.empty()) << folders_.size() << " folder-dialog answer(s) unused";
    EXPECT_TRUE(modals_.empty()) << modals_.size() << " dialog action(s) unused";
    EXPECT_TRUE(replies_.empty()) << replies_.size() << " three-way answer(s) unused";
    EXPECT_TRUE(summaryChoices_.empty()) << summaryChoices_.size() << " summary choice(s) unused";
    // Clearing after the report lets a test check midway without the destructor reporting the same
    // answers again.
    confirms_.clear();
    opens_.clear();
    saves_.clear();
    folders_.clear();
    modals_.clear();
    replies_.clear();
    summaryChoices_.clear();
}

bool ScriptedPrompter::confirm(const QString& question) {
    // The question is recorded before the queue is checked, so an unexpected one also shows up in
    // questions.
    questions << question;
    if (confirms_.empty()) {
        ADD_FAILURE() << "unexpected question: " << question.toStdString();
        return false;
    }
    return takeFront(confirms_);
}

void ScriptedPrompter::warning(const QString& text) {
    warnings << text;
}

void ScriptedPrompter::showError(const QString& text) {
    errors << text;
}

std::optional<QString> ScriptedPrompter::openFile(const QString& folder, const QString& title,
                                                  FileFilter filter) {
    // The request is recorded even when no path is queued.
    openRequests.push_back({title, filter, folder});
    return takePath(opens_, "open", title);
}

std::optional<QString> ScriptedPrompter::saveFile(const QString& folder, const QString& title) {
    saveTitles << title;
    saveFolders << folder;
    return takePath(saves_, "save", title);
}

std::optional<QString> ScriptedPrompter::chooseFolder(const QString& title) {
    folderTitles << title;
    return takePath(folders_, "folder", title);
}

int ScriptedPrompter::runModal(QDialog& dialog) {
    if (modals_.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << dialog.windowTitle().toStdString();
        return QDialog::Rejected;
    }
    auto action = takeFront(modals_);
    // The result is set to Rejected first, so an action that neither accepts nor rejects gives
    // Rejected rather than a result left from earlier use.
    dialog.setResult(QDialog::Rejected);
    action(dialog);
    return dialog.result();
}

ScriptedPrompter::Reply ScriptedPrompter::askYesNoCancel(const QString& question) {
    threeWayQuestions << question;
    if (replies_.empty()) {
        ADD_FAILURE() << "unexpected question: " << question.toStdString();
        return Reply::Cancel;
    }
    return takeFront(replies_);
}

ScriptedPrompter::RunSummaryChoice
ScriptedPrompter::showRunSummary(const serienmail::merge::RunSummary& summary) {
    summaries.push_back(summary);
    // Without a queued choice the summary is closed, and no failure is recorded.
    return summaryChoices_.empty() ? RunSummaryChoice::Close : takeFront(summaryChoices_);
}
