/*
 * Sets up a private copy of the built program in its own folder and owns the process started from
 * it.
 */
#include "ProgramCopy.h"

#include <QFile>
#include <QProcessEnvironment>

namespace {
constexpr int kKillLimitMs = 10000;
}

ProgramCopy::ProgramCopy() : exe_(QString::fromStdString(dir_.file("serienmail"))) {
    // A failed copy is only recorded; callers check copied() before starting.
    copied_ = QFile::copy(QStringLiteral(SERIENMAIL_EXE), exe_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the copy run without a display, and its working directory is the
    // temp folder.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QString::fromStdString(dir_.path()));
}

ProgramCopy::~ProgramCopy() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(kKillLimitMs);
    }
}

std::string ProgramCopy::error() const {
    return std::string("the program is not built: ") + SERIENMAIL_EXE;
}

bool ProgramCopy::start(const QStringList& arguments, int limitMs) {
    process_.start(exe_, arguments);
    return process_.waitForStarted(limitMs);
}
