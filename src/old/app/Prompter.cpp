/*
 * Runs a command and turns any exception it raises into an error() message, returning whether it
 * succeeded.
 */
#include "Prompter.h"

#include <exception>

bool Prompter::showingErrors(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        error(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}
