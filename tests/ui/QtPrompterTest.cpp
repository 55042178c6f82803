#include "ui/QtPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using serienmail::ui::Prompter;
using serienmail::ui::QtPrompter;

namespace {

// Clicks the button of that caption in the next box that opens; a box without it is closed
// with Escape after a few tries, so the test never waits for a person.
void clickInNextBox(const QString& caption) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, caption, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == caption) {
                button->click();
                timer->deleteLater();
                return;
            }
        }
        if (++*tries > 50) {
            ADD_FAILURE() << "no button " << caption.toStdString();
            box->reject();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace

// The three-way question as a box: each caption gives its own answer.
TEST(QtPrompterTest, TheThreeWayQuestionAnswersWithTheButtonClicked) {
    const struct {
        const char* caption;
        Prompter::Reply reply;
    } cases[] = {{"&Ja", Prompter::Reply::Yes},
                 {"&Nein", Prompter::Reply::No},
                 {"Abbrechen", Prompter::Reply::Cancel}};
    QtPrompter prompter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        clickInNextBox(QString::fromUtf8(c.caption));
        EXPECT_EQ(prompter.askYesNoCancel(QStringLiteral("Speichern?")), c.reply);
    }
}
