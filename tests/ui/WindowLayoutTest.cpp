/*
 * Checks the main window's layout in an offscreen test window. It covers whole label and button
 * texts, tool tips, menus, shortcuts and mnemonics, the smallest window size and how space is
 * shared when the window grows. The fixture loads five recipients, turns the salutation on and
 * fills the body, then shows the window and processes events so geometry is settled before
 * anything is measured. Two helpers walk the widget tree: cutOffTexts compares widths with size
 * hints, and misplacedControls finds controls that are clipped outside a scrolling page or that
 * overlap another control. Tab pages are made current one by one, since only the current page's
 * widgets count as visible.
 */
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <cstdlib>

namespace {

// Five rows, each with a name, first name, address and fourth field.
const std::string kFiveRecipients = "Müller;Anna;anna.mueller@example.com;w\r\n"
                                    "Schmidt;Bernd;bernd.schmidt@example.com;m\r\n"
                                    "Meier;Carla;carla.meier@example.com;w\r\n"
                                    "Kunz;Dieter;dieter.kunz@example.com;m\r\n"
                                    "Wagner;Eva;eva.wagner@example.com;w\r\n";

// Labels and buttons of a window whose text is cut off.
QStringList cutOffTexts(QWidget& window, const QList<const QWidget*>& exempt) {
    QStringList cut;
    // A label counts as cut when it is narrower than its minimum size hint. Hidden labels are
    // skipped, and so are exempt ones, to which the tests pass labels whose text changes.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window) && !exempt.contains(label) &&
            label->width() < label->minimumSizeHint().width())
            cut << label->text();
    }
    // Buttons are compared with sizeHint, a stricter bound than the minimum; buttons without text,
    // such as icon-only ones, are skipped.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window) && !button->text().isEmpty() &&
            button->width() < button->sizeHint().width())
            cut << button->text();
    }
    return cut;
}

// At 150 % a 1600x900 screen offers 1066x600 device-independent pixels; the title bar and a
// task bar take some 60 of them.
constexpr int kScaledScreenWidth = 1600 * 2 / 3;
// Integer arithmetic: 900 * 2 / 3 = 600, minus 60 gives 540; the width is 1600 * 2 / 3 = 1066.
constexpr int kScaledScreenHeight = 900 * 2 / 3 - 60;

// The kinds of widget a user sees as one control; labels, progress bars and tab bars are included,
// so they may not overlap either.
bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QProgressBar*>(widget) || qobject_cast<const QTabBar*>(widget);
}

bool isInsideScrollArea(const QWidget* widget, const QWidget& window) {
    // True when some ancestor below the window is a QScrollArea, other than an item view or a
    // plain text edit. Such a page can be scrolled, so a control it cuts can still be reached.
    for (const QWidget* up = widget->parentWidget(); up && up != &window; up = up->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(up) && !qobject_cast<const QAbstractItemView*>(up) &&
            !qobject_cast<const QPlainTextEdit*>(up))
            return true;
    }
    return false;
}

bool isPartOfAnotherControl(const QWidget* widget, const QWidget& window) {
    // Children of a control, such as a table's header views, are judged as part of that control
    // and not on their own.
    for (const QWidget* up = widget->parentWidget(); up && up != &window; up = up->parentWidget()) {
        if (isControl(up))
            return true;
    }
    return false;
}

QString describe(const QWidget* widget) {
    // The object name if one is set, otherwise the class name, so failure lists stay readable.
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Controls the user cannot reach: cut by the window or by another control, unless they lie on
// a page that scrolls; and controls whose visible parts lie over one another.
QStringList misplacedControls(QWidget& window) {
    // The visible rectangles of checked controls, in window coordinates, kept for the overlap
    // pass.
    std::vector<std::pair<QWidget*, QRect>> shown;
    QStringList misplaced;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !isControl(widget) ||
            isPartOfAnotherControl(widget, window))
            continue;
        // visibleRegion leaves out whatever ancestors or siblings hide. Its bounding rectangle
        // differs from rect() when any part is hidden.
        const QRect visible = widget->visibleRegion().boundingRect();
        // For example, a 100x20 button with only 100x15 showing is reported as "<name> cut",
        // unless a scrolling page holds it.
        if (visible != widget->rect() && !isInsideScrollArea(widget, window))
            misplaced << describe(widget) + QStringLiteral(" cut");
        if (!visible.isEmpty())
            shown.emplace_back(widget, visible.translated(widget->mapTo(&window, QPoint(0, 0))));
    }
    // Each pair is compared once; n controls give n(n-1)/2 checks, and every overlapping pair is
    // reported as "first over second" in the order findChildren returned them.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (shown[i].second.intersects(shown[j].second))
                misplaced << describe(shown[i].first) + QStringLiteral(" over ") +
                                 describe(shown[j].first);
        }
    }
    return misplaced;
}

} // namespace

// The window as its user meets it: a list of five loaded, the salutation on. Set
// SERIENMAIL_SCREENSHOT to a file name to keep a picture of it.
class WindowLayoutTest : public WindowTest {
protected:
    void SetUp() override {
        write("Mail.ini", "[Email]\r\nPersonalEmail=verein@example.com\r\n"
                          "Realname=Sportverein Musterstadt\r\nSubject=Einladung zum Sommerfest\r\n"
                          "[Optionen]\r\nBenutzeAnrede=1\r\n"
                          "[Email-Profil]\r\n0name=Verein\r\n1name=Privat\r\n");
        // The list path is the only start argument, so it loads the way a command-line list does.
        start({write("liste.csv", kFiveRecipients)});
        // Index 2 gives the formal salutation the first test expects in the preview.
        the<QComboBox>("salutationCombo").setCurrentIndex(2);
        the<QPlainTextEdit>("bodyEdit")
            .setPlainText(QStringLiteral(
                "wir laden Sie herzlich zu unserem Sommerfest am Samstag, 14. Juli, ein.\n\n"
                "Für Essen und Getränke ist gesorgt.\n\nMit freundlichen Grüßen\nIhr Vorstand"));
        window->show();
        // Lets the shown window finish its layout before any size is read.
        QCoreApplication::processEvents();
    }

    QAction& action(const char* role) { return the<QAction>(role); }
};

TEST_F(WindowLayoutTest, EveryLabelAndButtonShowsItsWholeText) {
    QLabel& preview = the<QLabel>("salutationPreview");
    EXPECT_EQ(preview.text(), QStringLiteral("Sehr geehrte Frau Müller,"));
    // The preview must fit its text, even though it is exempt from the cutOffTexts check below.
    EXPECT_GE(preview.width(), preview.sizeHint().width());
    if (const char* file = std::getenv("SERIENMAIL_SCREENSHOT")) {
        // Runs only when the variable is set; a failed save fails the test.
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(file), "PNG"));
    }

    for (const char* panel : {"topLeftPanel", "topRightPanel"}) {
        QTabWidget& tabs = the<QTabWidget>(panel);
        for (int page = 0; page < tabs.count(); ++page) {
            // Each page of both tab panels becomes current in turn, and only then do its labels
            // pass isVisibleTo.
            tabs.setCurrentIndex(page);
            QCoreApplication::processEvents();
            // The tab caption in the message names the page that failed.
            EXPECT_EQ(cutOffTexts(*window, {&preview, &the<QLabel>("statusMessage")}),
                      QStringList())
                << tabs.tabText(page).toStdString();
        }
    }
}

TEST_F(WindowLayoutTest, SetupDialogShowsEveryLabelWhole) {
    // Runs when the settings action opens its modal dialog; it measures the dialog, then rejects
    // it so nothing changes.
    prompter.answerModal([](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(cutOffTexts(dialog, {}), QStringList());
        // The dialog must be at least 320 pixels wide.
        EXPECT_GE(dialog.width(), 320);
        dialog.reject();
    });
    action("settingsAction").trigger();
}

TEST_F(WindowLayoutTest, ToolBarButtonsCarryTheirHints) {
    QToolButton& send = the<QToolButton>("sendButton");
    EXPECT_EQ(send.toolTip(), QStringLiteral("Email versenden"));
    EXPECT_EQ(the<QToolButton>("openListButton").toolTip(),
              QStringLiteral("Verteilerliste öffnen"));
    EXPECT_EQ(the<QToolButton>("settingsButton").toolTip(), QStringLiteral("Mailoptionen ändern"));
    EXPECT_EQ(the<QToolButton>("openBodyButton").toolTip(), QStringLiteral("Textdatei öffnen"));
    EXPECT_EQ(the<QToolButton>("saveBodyButton").toolTip(), QStringLiteral("Mailbody speichern"));
    // The send button carries the send menu. Separators are removed so that only the commands and
    // their order are compared.
    EXPECT_EQ(send.menu(), &the<QMenu>("sendMenu"));
    QList<QAction*> sendCommands = send.menu()->actions();
    sendCommands.removeIf([](const QAction* command) { return command->isSeparator(); });
    EXPECT_EQ(sendCommands,
              (QList<QAction*>{&action("sendToListAction"), &action("sendToSelectedAction"),
                               &action("sendFromSelectedAction"), &action("resendFailedAction"),
                               &action("savePreviewsAction")}));
    EXPECT_EQ(action("sendToListAction").text(), QStringLiteral("an &Liste versenden"));
    EXPECT_EQ(action("sendToSelectedAction").text(),
              QStringLiteral("an &markierten Empfänger versenden"));
    EXPECT_EQ(action("sendFromSelectedAction").text(),
              QStringLiteral("ab markiertem Empfänger versenden"));
    EXPECT_EQ(action("savePreviewsAction").text(), QStringLiteral("Vorschau speichern..."));
    // Alt+S sends and Alt+F4 quits.
    EXPECT_EQ(action("sendAction").shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(action("quitAction").shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_TRUE(action("editListAction").isCheckable());
    EXPECT_FALSE(action("editListAction").isChecked());
    // The top panel's fixed height in pixels.
    EXPECT_EQ(the<QWidget>("topPanel").height(), 172);
}

// The menus hold their commands in order, with their captions.
TEST_F(WindowLayoutTest, MenusHoldTheirCommandsInOrder) {
    // Each menu becomes one line "caption: item | item", with "-" for separators, so one
    // comparison covers order, captions and separators.
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) {
        QStringList items;
        for (QAction* item : menu->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        menus << menu->text() + QStringLiteral(": ") + items.join(QStringLiteral(" | "));
    }
    EXPECT_EQ(menus,
              (QStringList{
                  QStringLiteral("&Datei: &Senden | &Verteilerliste öffnen | - | &Beenden"),
                  QStringLiteral("&Nachricht: &Öffnen | &Speichern"),
                  QStringLiteral("&Extras: &Optionen | - | Mail-Konfiguration öffnen | "
                                 "&Mail-Konfiguration sichern | - | &Empfängerliste bearbeiten | "
                                 "Bei abgelehnten Empfängern fortfahren")}));
}

// The unsubscribe field sits on the sender tab under its label, whose mnemonic no other label,
// button, menu or command of the window uses.
TEST_F(WindowLayoutTest, TheUnsubscribeFieldHasALabelWithItsOwnMnemonic) {
    QLineEdit& field = the<QLineEdit>("listUnsubscribeEdit");
    // isAncestorOf shows the field lies inside the sender tab.
    EXPECT_TRUE(the<QWidget>("senderTab").isAncestorOf(&field));
    QStringList texts;
    QLabel* label = nullptr;
    // Collects every label's text and finds the label whose buddy is the field.
    for (QLabel* candidate : window->findChildren<QLabel*>()) {
        texts << candidate->text();
        if (candidate->buddy() == &field)
            label = candidate;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Abmelde-Adresse (List-&Unsubscribe)"));
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        texts << button->text();
    // All actions are included, menu commands as well, so an &U anywhere else fails the check.
    for (QAction* action : window->findChildren<QAction*>())
        texts << action->text();
    for (QAction* menu : window->menuBar()->actions())
        texts << menu->text();
    QStringList usingU;
    for (const QString& text : texts) {
        // The mnemonic is the letter after the first '&', compared in upper case, so "&u" counts
        // as well.
        const qsizetype amp = text.indexOf(u'&');
        if (amp >= 0 && amp + 1 < text.size() && text.at(amp + 1).toUpper() == u'U')
            usingU << text;
    }
    EXPECT_EQ(usingU, QStringList{label->text()});
}

// The smallest window fits a 1600x900 screen at 150 %; at that size, with a run's progress bar
// and "Abbrechen" shown, every control is whole, inside the window and over no other, on every
// tab.
TEST_F(WindowLayoutTest, TheSmallestWindowFitsAScaledLaptopScreen) {
    // The real lower bound is the larger of the layout's minimum size hint and any minimum size
    // that was set.
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(smallest.width(), kScaledScreenWidth);
    EXPECT_LE(smallest.height(), kScaledScreenHeight);
    // The progress bar and "Abbrechen" are shown so that they take room as they would during a
    // run.
    the<QProgressBar>("progressBar").show();
    the<QPushButton>("cancelButton").show();
    // The window is shrunk to that bound; processEvents applies the layout before the checks.
    window->resize(smallest);
    QCoreApplication::processEvents();

    for (const char* panel : {"topLeftPanel", "topRightPanel"}) {
        QTabWidget& tabs = the<QTabWidget>(panel);
        for (int page = 0; page < tabs.count(); ++page) {
            tabs.setCurrentIndex(page);
            QCoreApplication::processEvents();
            // Every failure below names the tab page being checked.
            SCOPED_TRACE(tabs.tabText(page).toStdString());
            EXPECT_EQ(misplacedControls(*window), QStringList());
            EXPECT_EQ(cutOffTexts(*window, {&the<QLabel>("salutationPreview"),
                                            &the<QLabel>("statusMessage")}),
                      QStringList());
        }
    }
}

// Maximised, the list and the body share the room; the fields keep their height.
TEST_F(WindowLayoutTest, MaximisedTheGridAndTheBodyGrow) {
    QTableView& grid = the<QTableView>("recipientTable");
    QPlainTextEdit& body = the<QPlainTextEdit>("bodyEdit");
    const QSize gridBefore = grid.size();
    const QSize bodyBefore = body.size();
    const int subjectHeight = the<QLineEdit>("subjectEdit").height();
    // The growth in each direction; from 900x600, for example, it would be 700x260.
    const QSize added = QSize(1600, 860) - window->size();
    window->resize(1600, 860);
    QCoreApplication::processEvents();
    // Grid and body must each gain more than a quarter of the added height and more than half of
    // the added width.
    EXPECT_GT(grid.height(), gridBefore.height() + added.height() / 4);
    EXPECT_GT(grid.width(), gridBefore.width() + added.width() / 2);
    EXPECT_GT(body.height(), bodyBefore.height() + added.height() / 4);
    EXPECT_GT(body.width(), bodyBefore.width() + added.width() / 2);
    // The subject field keeps its height while the window grows.
    EXPECT_EQ(the<QLineEdit>("subjectEdit").height(), subjectHeight);
    // The larger window must still have no cut or overlapping controls.
    EXPECT_EQ(misplacedControls(*window), QStringList());
}
