#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace serienmail::merge {

// What the program's arguments ask for at start-up. Every argument is read as a switch; switch
// names match in any letter case, and a value is the rest of the argument after the switch name.
// Only the subject is cut, at kMaxValueLength characters; file names stay whole.
struct CommandLineOptions {
    static constexpr int kMaxValueLength = 100;

    // True when there is at least one argument.
    bool hasArguments = false;
    // The first argument, tried as a distribution list file (it is read as a switch as well).
    QString firstArgument;
    // The first argument when it names a list: an existing file, or any other argument that is
    // not empty and no switch.
    QString listFile;

    // Applied in the first pass, in argument order. Each file named must be there.
    bool sendAtOnce = false; // /sofort (any argument starting with it)
    // /still (any argument starting with it): nobody watches the run, so no box is shown and
    // every message goes to standard error.
    bool quiet = false;
    QStringList attachmentFiles;    // /A:, every one in order
    QStringList bodyFiles;          // /B:, in order
    QStringList configurationFiles; // /INI:, in order
    // 'T' (time), 'D' (date) or 'A' (date and time) from the last /D that gave one of them.
    std::optional<QChar> subjectStamp;

    // Held back until the mail configuration is loaded; trimmed; the last of each wins.
    std::optional<QString> senderEmail; // /E:
    std::optional<QString> subject;     // /S:
    // The last /S: was longer than kMaxValueLength and lost text to the cut.
    bool subjectCut = false;
    std::optional<QString> replyTo;     // /R:
    std::optional<QString> displayName; // /N:
};

// Reads the arguments without the program name.
CommandLineOptions parseCommandLine(const QStringList& arguments);

// Whether the argument starts with one of the switch names, in any letter case.
bool isSwitch(const QString& argument);

// A file named on the command line must be a regular file the program can read; otherwise
// InputFileError ("Datei %s nicht gefunden" / "Datei %s kann nicht geöffnet werden").
void requireReadableFile(const QString& path);

// "%s (%s)" of the subject and the time ("HH:mm:ss", stamp 'T'), the date ("dd.MM.yyyy", 'D') or
// both with a blank between ('A'). Any other stamp leaves the subject as it is.
QString subjectWithStamp(const QString& subject, QChar stamp, const QDateTime& now);

} // namespace serienmail::merge
