#include "ui/MainWindow.h"
#include "ui/QtPrompter.h"

#include <QApplication>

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

} // namespace

int main(int argc, char* argv[]) {
    serienmail::ui::QtPrompter prompter;
    MailApplication app(argc, argv, prompter);
    QApplication::setApplicationName(QStringLiteral("Mail-Versand"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    serienmail::ui::MainWindow window(QCoreApplication::applicationDirPath(), arguments, prompter);
    prompter.setParentWidget(&window);
    window.show();
    return QApplication::exec();
}
