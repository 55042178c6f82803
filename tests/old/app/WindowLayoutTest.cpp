/*
 * Checks the main window's layout with a five-row recipient list loaded, a salutation chosen and a
 * letter body filled in, and checks the settings dialog's layout as well. The fixture first writes
 * a settings file and a list file, then starts the window with that list. It picks a salutation,
 * fills the body and shows the window, so each test measures widgets that have real sizes. The
 * first two tests look for labels and buttons narrower than their text needs, on every tab page
 * and in the settings dialog. The third test pins tool tips, the send menu's commands, two
 * shortcuts and the top panel's height.
 */
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <cstdlib>

namespace {

// Semicolon-separated rows ending in CR LF. The first row is the one the preview in the first test
// greets by surname.
const std::string FiveRecipients = "Müller;Anna;anna.mueller@example.com;w\r\n"
                                   "Schmidt;Bernd;bernd.schmidt@example.com;m\r\n"
                                   "Meier;Carla;carla.meier@example.com;w\r\n"
                                   "Kunz;Dieter;dieter.kunz@example.com;m\r\n"
                                   "Wagner;Eva;eva.wagner@example.com;w\r\n";

} // namespace

// The window as its user meets it: a list of five loaded, the salutation on. Set
// SERIENMAIL_SCREENSHOT to a file name to keep a picture of it.
class WindowLayoutTest : public WindowTest {
protected:
    void SetUp() override {
        // Mail.ini has to exist before start so the window reads the sender, the subject, the
        // salutation switch and the two profile names at start-up.
        write("Mail.ini", "[Email]\r\nPersonalEmail=verein@example.com\r\n"
                          "Realname=Sportverein Musterstadt\r\nSubject=Einladung zum Sommerfest\r\n"
                          "[Optionen]\r\nBenutzeAnrede=1\r\n"
                          "[Email-Profil]\r\n0name=Verein\r\n1name=Privat\r\n");
        start({write("liste.csv", FiveRecipients)});
        // Index 2 is the salutation form whose text the first test expects in the preview.
        ui().Anrede->setCurrentIndex(2);
        ui().Memo->setPlainText(QStringLiteral(
            "wir laden Sie herzlich zu unserem Sommerfest am Samstag, 14. Juli, ein.\n\n"
            "Für Essen und Getränke ist gesorgt.\n\nMit freundlichen Grüßen\nIhr Vorstand"));
        // The window is shown and pending events are run so layout has happened before any test
        // compares widths with size hints.
        ui().show();
        QCoreApplication::processEvents();
    }
};

namespace {

// Labels and buttons of a window whose text is cut off.
QStringList cutOffTexts(QWidget& window, const QList<const QWidget*>& exempt) {
    // A label counts as cut when it is narrower than its minimum size hint, and a button when it
    // is narrower than its full size hint. Buttons without text, such as icon-only ones, are
    // skipped. The exempt list only applies to labels. isVisibleTo skips widgets on tab pages that
    // are not current, which is why the caller has to visit each page.
    QStringList cut;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window) && !exempt.contains(label) &&
            label->width() < label->minimumSizeHint().width())
            cut << label->text();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window) && !button->text().isEmpty() &&
            button->width() < button->sizeHint().width())
            cut << button->text();
    }
    return cut;
}

} // namespace

TEST_F(WindowLayoutTest, EveryLabelAndButtonShowsItsWholeText) {
    // The preview is exempt from the general check below, so its text and width are checked here
    // on their own.
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Sehr geehrte Frau Müller,"));
    EXPECT_GE(ui().Vorschau->width(), ui().Vorschau->sizeHint().width());
    // A picture is only saved when the variable names a file. Without it the test just checks the
    // layout.
    if (const char* file = std::getenv("SERIENMAIL_SCREENSHOT")) {
        EXPECT_TRUE(ui().grab().save(QString::fromLocal8Bit(file), "PNG"));
    }

    // Each page of both tab widgets is made current and events are processed, so its widgets are
    // laid out before they are measured. The tab's title is streamed into any failure message.
    for (QTabWidget* tabs : {ui().pnlTopleft, ui().pnltopright}) {
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            EXPECT_EQ(cutOffTexts(ui(), {ui().Vorschau, ui().statusMessagePanel}), QStringList())
                << tabs->tabText(page).toStdString();
        }
    }
}

TEST_F(WindowLayoutTest, SetupDialogShowsEveryLabelWhole) {
    // The handler has to be registered before the click that opens the modal dialog. reject()
    // closes the dialog so that Optionen1Click can return.
    prompter.answerModal([](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(cutOffTexts(dialog, {}), QStringList());
        EXPECT_GE(dialog.width(), 320);
        dialog.reject();
    });
    window->Optionen1Click();
}

// Besides the texts, this pins structure: the send button's drop-down menu, the order of the
// commands in it, the checkable list-edit action, which starts unchecked, and a fixed top panel
// height of 172 pixels.
TEST_F(WindowLayoutTest, ToolBarButtonsCarryTheirHints) {
    EXPECT_EQ(ui().senden->toolTip(), QStringLiteral("Email versenden"));
    EXPECT_EQ(ui().ToolButton1->toolTip(), QStringLiteral("Verteilerliste öffnen"));
    EXPECT_EQ(ui().ToolButton3->toolTip(), QStringLiteral("Mailoptionen ändern"));
    EXPECT_EQ(ui().btnBodyopen->toolTip(), QStringLiteral("Textdatei öffnen"));
    EXPECT_EQ(ui().btnbodysave->toolTip(), QStringLiteral("Mailbody speichern"));
    EXPECT_EQ(ui().senden->menu(), ui().sendmenu);
    QList<QAction*> sendCommands = ui().sendmenu->actions();
    // Separators are removed so that only the order of the commands themselves is compared.
    sendCommands.removeIf([](const QAction* action) { return action->isSeparator(); });
    EXPECT_EQ(sendCommands,
              (QList<QAction*>{ui().anListeversenden1, ui().anmarkiertenEmpfngerversenden1,
                               ui().abmarkiertemEmpfngerversenden1, ui().Vorschauspeichern1}));
    EXPECT_EQ(ui().abmarkiertemEmpfngerversenden1->text(),
              QStringLiteral("ab markiertem Empfänger versenden"));
    EXPECT_EQ(ui().Vorschauspeichern1->text(), QStringLiteral("Vorschau speichern..."));
    EXPECT_EQ(ui().Senden1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(ui().Beenden1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_TRUE(ui().editliste->isCheckable());
    EXPECT_FALSE(ui().editliste->isChecked());
    EXPECT_EQ(ui().pnlTop->height(), 172);
}
