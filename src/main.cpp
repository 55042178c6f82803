#include "merge/CommandLine.h"
#include "ui/MainWindow.h"
#include "ui/QtPrompter.h"
#include "ui/QuietPrompter.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstring>
#include <iostream>

namespace {

// The last net under the window's own commands: an error that escapes an event handler is
// shown in the error box and the program goes on.
class MailApplication : public QApplication {
public:
    MailApplication(int& argc, char** argv, serienmail::ui::Prompter& prompter)
        : QApplication(argc, argv), prompter_(prompter) {}

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        prompter_.showingErrors([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }

private:
    serienmail::ui::Prompter& prompter_;
};

// The options are read before the application exists: a quiet run must choose its platform
// first. Qt's own arguments among them are no switches and change nothing.
serienmail::merge::CommandLineOptions readOptions(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return serienmail::merge::parseCommandLine(arguments);
}

bool platformChosen(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QtMessageHandler qtMessageHandler = nullptr;

// A quiet run's standard error carries its own lines only: Qt's notes about the platform without
// a screen are no message for whoever reads them. Qt's serious errors still pass.
void passSeriousQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        qtMessageHandler(type, context, text);
}

// The program's own texts are German, so Qt's buttons and menus are German too: the system's
// German variant when it has one, plain German otherwise. Without the files Qt stays English.
void installQtTranslations(QApplication& app, QTranslator& translator) {
    const QLocale system = QLocale::system();
    const QLocale german = system.language() == QLocale::German ? system : QLocale(QLocale::German);
    if (translator.load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

// A quiet run closes the window as soon as no run is going: after the automatic send, also
// when an error ended it or nothing was started at all.
void closeWhenIdle(serienmail::ui::MainWindow& window) {
    QTimer::singleShot(0, &window, [&window] {
        if (window.isVisible() && !window.isSending())
            window.close();
    });
}

// Nobody watches: the window never appears on a screen, and it closes after the automatic send.
// Without the send there is nothing to wait for, so the program ends at once.
int runQuietly(QApplication& app, serienmail::ui::MainWindow& window,
               serienmail::ui::Prompter& prompter, bool sendAtOnce) {
    if (!sendAtOnce)
        prompter.error(QStringLiteral("Der Schalter /still gilt nur zusammen mit /sofort; es wurde "
                                      "nichts gesendet"));
    if (!window.sendsAtStart()) {
        window.close();
        return serienmail::ui::MainWindow::kExitNothingSent;
    }
    QObject::connect(&window, &serienmail::ui::MainWindow::sendingChanged, &window,
                     [&window](bool sending) {
                         if (!sending)
                             closeWhenIdle(window);
                     });
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    closeWhenIdle(window);
    app.exec();
    return window.exitCode();
}

} // namespace

int main(int argc, char* argv[]) {
    const serienmail::merge::CommandLineOptions options = readOptions(argc, argv);
    if (options.quiet) {
        if (!platformChosen(argc, argv))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qtMessageHandler = qInstallMessageHandler(passSeriousQtMessages);
    }
    serienmail::ui::QtPrompter shownPrompter;
    serienmail::ui::QuietPrompter quietPrompter(std::cerr);
    serienmail::ui::Prompter& prompter =
        options.quiet ? static_cast<serienmail::ui::Prompter&>(quietPrompter) : shownPrompter;

    MailApplication app(argc, argv, prompter);
    QApplication::setApplicationName(QStringLiteral("Mail-Versand"));
    QTranslator translator;
    installQtTranslations(app, translator);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    serienmail::ui::MainWindow window(QCoreApplication::applicationDirPath(), arguments, prompter);
    if (options.quiet)
        return runQuietly(app, window, prompter, options.sendAtOnce);
    shownPrompter.setParentWidget(&window);
    window.show();
    const int result = QApplication::exec();
    return options.sendAtOnce ? window.exitCode() : result;
}
