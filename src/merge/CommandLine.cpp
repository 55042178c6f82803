/*
 * Turns the start-up arguments into CommandLineOptions. parseCommandLine picks the list file from
 * the first argument, then passes every argument, the first included, through applySwitch.
 * applySwitch tests the argument against each switch name in turn, so later arguments overwrite
 * single values and append to file lists. The helpers keep a value whole (file names), trimmed
 * (addresses, names) or cut and then trimmed (subject).
 */
#include "merge/CommandLine.h"

#include "merge/FileError.h"
#include "merge/TextCodec.h"

#include <QFileInfo>
#include <algorithm>

namespace serienmail::merge {

namespace {

const QString kSendAtOnceSwitch = QStringLiteral("/sofort");
const QString kQuietSwitch = QStringLiteral("/still");
const QString kStampSwitch = QStringLiteral("/D");
const QString kSubjectSwitch = QStringLiteral("/S:");
// isSwitch relies on this list; a name missing here would let an argument of that form become the
// list file.
const QStringList kSwitchNames = {
    kSendAtOnceSwitch,     QStringLiteral("/A:"), QStringLiteral("/B:"), QStringLiteral("/INI:"),
    kStampSwitch,          QStringLiteral("/E:"), kSubjectSwitch,        QStringLiteral("/R:"),
    QStringLiteral("/N:"), kQuietSwitch};
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// The value after the switch name when the argument starts with it, in any letter case.
std::optional<QString> valueOf(const QString& argument, const QString& name) {
    if (!argument.startsWith(name, Qt::CaseInsensitive))
        return std::nullopt;
    // For "/a:Brief.pdf" with name "/A:" this gives "Brief.pdf", whatever the letter case of the
    // name.
    return argument.mid(name.size());
}

void takeTrimmed(const QString& argument, const QString& name, std::optional<QString>& into) {
    if (std::optional<QString> value = valueOf(argument, name))
        into = trimBlanksAndControls(*value);
}

void takeFile(const QString& argument, const QString& name, QStringList& into) {
    if (std::optional<QString> file = valueOf(argument, name))
        into.append(*file);
}

void applyStamp(const QString& argument, CommandLineOptions& options) {
    std::optional<QString> rest = valueOf(argument, kStampSwitch);
    if (!rest || rest->isEmpty())
        return;
    // Only the first letter after "/D" counts, and lower case is accepted: "/dt" gives 'T', while
    // "/Dx" or a bare "/D" leaves any earlier stamp in place.
    const QChar letter = rest->front().toUpper();
    if (letter == u'T' || letter == u'D' || letter == u'A')
        options.subjectStamp = letter;
}

// Whether the cut took more than blanks the trimming drops anyway.
bool losesTextToTheCut(const QString& argument, const QString& name) {
    // Example: a subject of 100 characters followed by five blanks loses only blanks, so both
    // trims are equal and nothing counts as cut; a 101st letter would make them differ.
    const QString value = argument.mid(name.size());
    return trimBlanksAndControls(value.left(CommandLineOptions::kMaxValueLength)) !=
           trimBlanksAndControls(value);
}

void applySwitch(const QString& argument, CommandLineOptions& options) {
    // Each test is independent, and arguments arrive in order, so for options kept as one value
    // the last matching argument wins.
    if (argument.startsWith(kSendAtOnceSwitch, Qt::CaseInsensitive))
        options.sendAtOnce = true;
    if (argument.startsWith(kQuietSwitch, Qt::CaseInsensitive))
        options.quiet = true;
    takeFile(argument, QStringLiteral("/A:"), options.attachmentFiles);
    takeFile(argument, QStringLiteral("/B:"), options.bodyFiles);
    takeFile(argument, QStringLiteral("/INI:"), options.configurationFiles);
    applyStamp(argument, options);
    takeTrimmed(argument, QStringLiteral("/E:"), options.senderEmail);
    if (std::optional<QString> subject = valueOf(argument, kSubjectSwitch)) {
        options.subject = trimBlanksAndControls(subject->left(CommandLineOptions::kMaxValueLength));
        options.subjectCut = losesTextToTheCut(argument, kSubjectSwitch);
    }
    takeTrimmed(argument, QStringLiteral("/R:"), options.replyTo);
    takeTrimmed(argument, QStringLiteral("/N:"), options.displayName);
}

} // namespace

CommandLineOptions parseCommandLine(const QStringList& arguments) {
    CommandLineOptions options;
    if (arguments.isEmpty())
        return options;
    options.hasArguments = true;
    options.firstArgument = arguments.front();
    const QString& first = options.firstArgument;
    // An existing file counts even when its name looks like a switch; any other text counts only
    // when it is not empty and no switch. Either way the first argument still goes through
    // applySwitch below.
    if (QFileInfo(first).isFile() || (!first.isEmpty() && !isSwitch(first)))
        options.listFile = options.firstArgument;
    for (const QString& argument : arguments)
        applySwitch(argument, options);
    return options;
}

bool isSwitch(const QString& argument) {
    return std::any_of(kSwitchNames.cbegin(), kSwitchNames.cend(),
                       [&argument](const QString& name) {
                           return argument.startsWith(name, Qt::CaseInsensitive);
                       });
}

void requireReadableFile(const QString& path) {
    const QFileInfo file(path);
    // The checks run first, and InputFileError::cannotOpen then picks the "not found" or the
    // "cannot open" wording by whether the path exists.
    if (path.isEmpty() || !file.isFile() || !file.isReadable())
        throw InputFileError::cannotOpen(path);
}

// The stamp is compared in upper case only; applyStamp stores it upper-cased. Example: "Rundbrief"
// with 'A' becomes "Rundbrief (dd.MM.yyyy HH:mm:ss)", filled in from now.
QString subjectWithStamp(const QString& subject, QChar stamp, const QDateTime& now) {
    QString when;
    if (stamp == u'T')
        when = now.toString(kTimeFormat);
    else if (stamp == u'D')
        when = now.toString(kDateFormat);
    else if (stamp == u'A')
        when = now.toString(kDateFormat + u' ' + kTimeFormat);
    else
        return subject;
    return QStringLiteral("%1 (%2)").arg(subject, when);
}

} // namespace serienmail::merge
