#pragma once

#include "ui/Prompter.h"

#include <QPointer>
#include <QWidget>

namespace serienmail::ui {

// The prompts as Qt message boxes and file dialogs, centred over the main window once it is set.
class QtPrompter : public Prompter {
public:
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    bool confirm(const QString& question) override;
    void warning(const QString& text) override;
    std::optional<QString> openFile(const QString& folder, const QString& title,
                                    FileFilter filter) override;
    std::optional<QString> saveFile(const QString& folder, const QString& title) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    int runModal(QDialog& dialog) override;
    Reply askYesNoCancel(const QString& question) override;
    RunSummaryChoice showRunSummary(const merge::RunSummary& summary) override;

protected:
    void showError(const QString& text) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace serienmail::ui
