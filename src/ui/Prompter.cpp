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

QString Prompter::withFullStop(const QString& text) {
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

} // namespace serienmail::ui
