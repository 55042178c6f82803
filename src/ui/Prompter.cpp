#include "ui/Prompter.h"

#include <exception>

namespace serienmail::ui {

// Every error of the program carries its German text as UTF-8.
bool Prompter::showingErrors(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    } catch (...) {
        error(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

std::optional<QString> Prompter::openFileIn(const QString&, const QString& title,
                                            FileFilter filter) {
    return openFile(title, filter);
}

std::optional<QString> Prompter::saveFileIn(const QString&, const QString& title) {
    return saveFile(title);
}

Prompter::Reply Prompter::askYesNoCancel(const QString&) {
    return Reply::No;
}

RunSummaryChoice Prompter::showRunSummary(const merge::RunSummary&) {
    return RunSummaryChoice::Close;
}

QString Prompter::withFullStop(const QString& text) {
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

} // namespace serienmail::ui
