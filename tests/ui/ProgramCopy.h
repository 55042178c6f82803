#pragma once

#include "TempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

// The built program copied into a temporary folder of its own (its Mail.ini and Email.log live
// beside it), ready to be started offscreen in that folder. A run still going at the end is killed.
class ProgramCopy {
public:
    ProgramCopy();
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // False (with the reason in error()) when the program is not built.
    bool copied() const { return copied_; }
    std::string error() const;

    const TempDir& dir() const { return dir_; }
    QString file(const std::string& name) const { return QString::fromStdString(dir_.file(name)); }
    QProcess& process() { return process_; }

    // Starts the program with the arguments; false when it does not start within the limit.
    bool start(const QStringList& arguments, int limitMs);

private:
    TempDir dir_;
    QString exe_;
    QProcess process_;
    bool copied_ = false;
};
