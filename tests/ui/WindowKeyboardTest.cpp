#include "SendWindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <map>

namespace {

void pressKey(QWidget& receiver, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&receiver, &release);
}

// The letter after "&" in a caption, upper case; none for captions without one.
QChar mnemonicOf(const QString& text) {
    const qsizetype amp = text.indexOf(u'&');
    return amp >= 0 && amp + 1 < text.size() ? text.at(amp + 1).toUpper() : QChar();
}

} // namespace

// The window at the keyboard: Tab goes through the controls, Escape ends a run, and every Alt
// key of the window leads to one place only.
class WindowKeyboardTest : public SendWindowTest {
protected:
    // Shown and active, so that focus and shortcuts behave as on a desk.
    bool showActive() {
        window->show();
        window->activateWindow();
        return waitFor([this] { return QApplication::activeWindow() == window.get(); }, 5000);
    }
};

TEST_F(WindowKeyboardTest, TabLeavesTheRecipientGrid) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients);
    ASSERT_TRUE(showActive());
    auto& table = the<QTableView>("recipientTable");
    table.setCurrentIndex(table.model()->index(0, 0));
    table.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &table);

    pressKey(table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), &table);
    EXPECT_EQ(table.currentIndex(), table.model()->index(0, 0));
}

TEST_F(WindowKeyboardTest, EscapeCancelsARun) {
    SmtpTestServer server;
    startOn(server, kThreeRecipients, 1);
    ASSERT_TRUE(showActive());
    prompter.answerConfirm(true);
    clickSend();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Höchstens 1 Mails pro Minute")));

    QWidget* focus = QApplication::focusWidget();
    pressKey(focus ? *focus : static_cast<QWidget&>(*window), Qt::Key_Escape);
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(recipientsOf(server.mails()), std::vector<std::string>{"anna@example.com"});
    ASSERT_EQ(prompter.summaries.size(), 1u);
    EXPECT_TRUE(prompter.summaries[0].cancelled);
    EXPECT_FALSE(the<QAction>("cancelAction").isEnabled()) << "Escape is the fields' again";
}

// Labels, buttons and the menu bar share the Alt keys of the window; menu items only count
// inside their menu. "&Extras" keeps E, the sender address field has M.
TEST_F(WindowKeyboardTest, EveryAltKeyOfTheWindowIsUnique) {
    start();
    std::map<QChar, QStringList> owners;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy())
            owners[mnemonicOf(label->text())] << label->text();
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        owners[mnemonicOf(button->text())] << button->text();
    for (QAction* menu : window->menuBar()->actions())
        owners[mnemonicOf(menu->text())] << menu->text();
    owners.erase(QChar());
    for (const auto& [letter, texts] : owners)
        EXPECT_EQ(texts.size(), 1) << texts.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(owners[u'E'], QStringList{QStringLiteral("&Extras")});
    EXPECT_EQ(owners[u'M'], QStringList{QStringLiteral("E&mail-Adresse:")});
}
