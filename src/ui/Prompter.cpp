#include "ui/Prompter.h"

#include "merge/SendFailure.h"

#include <exception>

namespace serienmail::ui {

// Every error of the program carries its German text as UTF-8.
bool Prompter::showingErrors(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (...) {
        error(merge::errorTextOf(std::current_exception()));
    }
    return false;
}

QString Prompter::withFullStop(const QString& text) {
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

} // namespace serienmail::ui
