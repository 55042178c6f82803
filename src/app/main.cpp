/*
 * Names the Qt application, notes on standard error that no window exists yet, and returns 0.
 */
#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mail-Versand"));
    std::fputs("Serienmail: the main window is not built yet.\n", stderr);
    return 0;
}
