#pragma once

#include "IniFile.h"
#include "MainWindowUi.h"
#include "MsgEditor.h"
#include "ScriptedPrompter.h"
#include "SetupDialogUi.h"
#include "TempDir.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

// A program folder of its own, scripted prompts, and the real main window started offscreen.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        window.reset();
        prompter.expectAllUsed();
    }

    QString programDir() const { return QString::fromStdString(dir.path()); }
    QString path(const std::string& name) const { return QString::fromStdString(dir.file(name)); }
    QString write(const std::string& name, const std::string& bytes) const {
        return QString::fromStdString(dir.write(name, bytes));
    }
    std::string read(const std::string& name) const { return TempDir::read(dir.file(name)); }

    TfrmMessageEditor& start(const QStringList& arguments = {}) {
        window = std::make_unique<TfrmMessageEditor>(programDir(), arguments, prompter);
        return *window;
    }
    // A second run of the program from the same folder, as after a restart.
    TfrmMessageEditor& restart(const QStringList& arguments = {}) {
        window.reset();
        return start(arguments);
    }
    MainWindowUi& ui() { return window->ui(); }

    // A folder path below a regular file: nothing can be created there.
    QString unwritableDir() const {
        return QString::fromStdString(dir.write("not-a-folder", "x")) + QStringLiteral("/sub");
    }

    TempDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<TfrmMessageEditor> window;
};

inline std::string iniValue(const QString& file, const std::string& section, const std::string& key,
                            const std::string& fallback = "<missing>") {
    return TIniFile(file).ReadString(section, key, fallback);
}

// The setup dialog that a modal answer is given; throws for any other dialog.
inline SetupDialogUi& setupOf(QDialog& dialog) {
    auto* setup = qobject_cast<SetupDialogUi*>(&dialog);
    if (!setup)
        throw std::runtime_error("not the setup dialog");
    return *setup;
}
