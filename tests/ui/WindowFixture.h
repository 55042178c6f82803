#pragma once

#include "ScriptedPrompter.h"
#include "TempDir.h"
#include "merge/IniStore.h"
#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using serienmail::ui::MainWindow;

// A program folder of its own, scripted prompts, and the real main window started offscreen.
// Widgets are found by the role they carry as object name.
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

    MainWindow& start(const QStringList& arguments = {}) {
        return startIn(programDir(), arguments);
    }
    MainWindow& startIn(const QString& folder, const QStringList& arguments = {}) {
        window.reset();
        window = std::make_unique<MainWindow>(folder, arguments, prompter);
        return *window;
    }
    // A second run of the program from the same folder, as after a restart.
    MainWindow& restart(const QStringList& arguments = {}) { return start(arguments); }

    // The window's widget of that role; fails the test when there is none.
    template <typename Widget> Widget& the(const char* role) {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(role));
        if (!widget) {
            ADD_FAILURE() << "no widget " << role;
            throw std::runtime_error(role);
        }
        return *widget;
    }

    // A folder path below a regular file: nothing can be created there.
    QString unwritableDir() const {
        return QString::fromStdString(dir.write("not-a-folder", "x")) + QStringLiteral("/sub");
    }

    TempDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
};

inline std::string iniValue(const QString& file, const std::string& section, const std::string& key,
                            const std::string& fallback = "<missing>") {
    return serienmail::merge::IniStore(file).readString(section, key, fallback);
}

// Runs the event loop until the condition holds or the limit has passed; false on time-out.
inline bool waitFor(const std::function<bool()>& condition, int limitMs = 30000) {
    QDeadlineTimer deadline(limitMs);
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The widget of that role inside a dialog.
template <typename Widget> Widget& childOf(QWidget& parent, const char* role) {
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(role));
    if (!widget) {
        ADD_FAILURE() << "no widget " << role;
        throw std::runtime_error(role);
    }
    return *widget;
}
