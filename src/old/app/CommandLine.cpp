/*
 * Turns the program arguments into CommandLineOptions. Every argument is tried against every
 * switch prefix, so one argument can set several options. For single values a later argument
 * overrides an earlier one, while /A:, /B: and /INI: collect every occurrence. The module also
 * picks the last existing file from a path list and adds a time or date stamp to a subject.
 */
#include "CommandLine.h"

#include "TextCodec.h"

#include <QFileInfo>

namespace {

const QString SofortSwitch = QStringLiteral("/sofort");
const QString StampSwitch = QStringLiteral("/D");
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// The value after the switch name when the argument starts with it, in any letter case.
std::optional<QString> valueOf(const QString& argument, const QString& name) {
    if (!argument.startsWith(name, Qt::CaseInsensitive))
        return std::nullopt;
    // The value is cut to MaxValueLength characters; mid returns only what remains when that is
    // shorter. For example, "/s:Hallo" against "/S:" gives "Hallo".
    return argument.mid(name.size(), CommandLineOptions::MaxValueLength);
}

std::optional<QString> trimmedValueOf(const QString& argument, const QString& name) {
    std::optional<QString> value = valueOf(argument, name);
    if (value)
        return trimBlanksAndControls(*value);
    return std::nullopt;
}

void applyStamp(const QString& argument, CommandLineOptions& options) {
    std::optional<QString> rest = valueOf(argument, StampSwitch);
    if (!rest || rest->isEmpty())
        return;
    // Only the first character after /D counts, in any case: "/Dt" and "/DTime" both give 'T'. Any
    // other letter leaves the stamp as earlier arguments set it.
    const QChar letter = rest->front().toUpper();
    if (letter == u'T' || letter == u'D' || letter == u'A')
        options.subjectStamp = letter;
}

void applySwitch(const QString& argument, CommandLineOptions& options) {
    // A prefix test, so any argument beginning with "/sofort" in any case switches it on.
    if (argument.startsWith(SofortSwitch, Qt::CaseInsensitive))
        options.sofort = true;
    if (std::optional<QString> file = valueOf(argument, QStringLiteral("/A:")))
        options.attachmentFiles.append(*file);
    if (std::optional<QString> file = valueOf(argument, QStringLiteral("/B:")))
        options.bodyFiles.append(*file);
    if (std::optional<QString> file = valueOf(argument, QStringLiteral("/INI:")))
        options.iniFiles.append(*file);
    applyStamp(argument, options);
    if (std::optional<QString> value = trimmedValueOf(argument, QStringLiteral("/E:")))
        options.senderEmail = *value;
    if (std::optional<QString> value = trimmedValueOf(argument, QStringLiteral("/S:")))
        options.subject = *value;
    if (std::optional<QString> value = trimmedValueOf(argument, QStringLiteral("/R:")))
        options.replyTo = *value;
    if (std::optional<QString> value = trimmedValueOf(argument, QStringLiteral("/N:")))
        options.displayName = *value;
}

} // namespace

CommandLineOptions parseCommandLine(const QStringList& arguments) {
    CommandLineOptions options;
    // With no arguments hasArguments stays false, and firstArgument stays empty.
    if (arguments.isEmpty())
        return options;
    options.hasArguments = true;
    // The first argument is kept whole, whether or not it is a switch. The caller loads it as a
    // recipient list when it names an existing file.
    options.firstArgument = arguments.front();
    for (const QString& argument : arguments)
        applySwitch(argument, options);
    return options;
}

QString lastExistingFile(const QStringList& paths) {
    // Walks from the end, so the last given path that is an existing file wins; the result is
    // empty when none is.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        if (QFileInfo(*it).isFile())
            return *it;
    }
    return QString();
}

QString subjectWithStamp(const QString& subject, QChar stamp, const QDateTime& now) {
    QString when;
    if (stamp == u'T')
        when = now.toString(TimeFormat);
    else if (stamp == u'D')
        when = now.toString(DateFormat);
    else if (stamp == u'A')
        when = now.toString(DateFormat + u' ' + TimeFormat);
    else
        return subject;
    // For example, subject "Rundbrief" with stamp 'T' at 14:05:09 gives "Rundbrief (14:05:09)";
    // 'A' puts the date, a blank and the time inside the parentheses.
    return QStringLiteral("%1 (%2)").arg(subject, when);
}
