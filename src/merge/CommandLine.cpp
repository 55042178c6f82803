#include "merge/CommandLine.h"

#include "merge/TextCodec.h"

#include <QFileInfo>

namespace serienmail::merge {

namespace {

const QString kSendAtOnceSwitch = QStringLiteral("/sofort");
const QString kStampSwitch = QStringLiteral("/D");
const QString kSubjectSwitch = QStringLiteral("/S:");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// The value after the switch name when the argument starts with it, in any letter case.
std::optional<QString> valueOf(const QString& argument, const QString& name) {
    if (!argument.startsWith(name, Qt::CaseInsensitive))
        return std::nullopt;
    return argument.mid(name.size(), CommandLineOptions::kMaxValueLength);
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
    const QChar letter = rest->front().toUpper();
    if (letter == u'T' || letter == u'D' || letter == u'A')
        options.subjectStamp = letter;
}

// Whether the cut took more than blanks the trimming drops anyway.
bool losesTextToTheCut(const QString& argument, const QString& name) {
    const QString value = argument.mid(name.size());
    return trimBlanksAndControls(value.left(CommandLineOptions::kMaxValueLength)) !=
           trimBlanksAndControls(value);
}

void applySwitch(const QString& argument, CommandLineOptions& options) {
    if (argument.startsWith(kSendAtOnceSwitch, Qt::CaseInsensitive))
        options.sendAtOnce = true;
    takeFile(argument, QStringLiteral("/A:"), options.attachmentFiles);
    takeFile(argument, QStringLiteral("/B:"), options.bodyFiles);
    takeFile(argument, QStringLiteral("/INI:"), options.configurationFiles);
    applyStamp(argument, options);
    takeTrimmed(argument, QStringLiteral("/E:"), options.senderEmail);
    takeTrimmed(argument, kSubjectSwitch, options.subject);
    if (argument.startsWith(kSubjectSwitch, Qt::CaseInsensitive))
        options.subjectCut = losesTextToTheCut(argument, kSubjectSwitch);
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
    for (const QString& argument : arguments)
        applySwitch(argument, options);
    return options;
}

QString lastExistingFile(const QStringList& paths) {
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        if (QFileInfo(*it).isFile())
            return *it;
    }
    return QString();
}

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
