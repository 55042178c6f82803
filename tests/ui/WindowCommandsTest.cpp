/*
 * Drives the main window's list commands and salutation preview through its real widgets, found by
 * object name, while the scripted prompter answers the file dialogs. RecipientListWindowTest
 * starts the window with no arguments. openList writes a CSV into the program folder, queues it as
 * the next open-dialog answer and clicks the open button, so every load goes through the same
 * dialog path. The tests check the grid model and the switch of the recipient field to list mode.
 * They also check warnings for bad rows, editing under the menu check mark, the preview for the
 * current row, the status-bar count, and the shortening of huge cells before they reach labels.
 */
#include "WindowFixture.h"

#include "ui/SendWorker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {

// Row 2 has spaces around each field, which the grid must show trimmed. Row 5 has no address and
// gives the single load warning.
const std::string kFiveRecipients = "Müller;Anna;anna@example.com;w\r\n"
                                    "Schmidt ; Bernd ; bernd@example.com ; Herr\r\n"
                                    "Meier;Carla;carla@example.com;f\r\n"
                                    "Kunz;Dieter;dieter@example.com;m\r\n"
                                    "Ohne;Adresse;;d\r\n";

} // namespace

class RecipientListWindowTest : public WindowTest {
protected:
    // Every test starts from a window with no command-line arguments.
    void SetUp() override { start(); }

    QTableView& table() { return the<QTableView>("recipientTable"); }
    QAbstractItemModel& grid() { return *table().model(); }
    // The display text of one model cell, read through the table's own model.
    QString cell(int row, int column) { return grid().index(row, column).data().toString(); }
    QLineEdit& recipientEdit() { return the<QLineEdit>("recipientEdit"); }
    QLabel& preview() { return the<QLabel>("salutationPreview"); }

    // The answer must be queued before the click, because the prompter hands it to the next open
    // dialog.
    void openList(const std::string& name, const std::string& content) {
        prompter.answerOpen(write(name, content));
        the<QToolButton>("openListButton").click();
    }
    // Loads the five rows and drops the warning about row 5, so later warning checks start empty.
    void openFiveAndForgetTheirWarning() {
        openList("liste.csv", kFiveRecipients);
        prompter.warnings.clear();
    }
};

TEST_F(RecipientListWindowTest, LoadSwitchesToListModeWithWarningsAndWidths) {
    openList("liste.csv", kFiveRecipients);
    // Exactly one open dialog, titled for lists and filtered to CSV files.
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Verteilerliste öffnen"));
    EXPECT_EQ(prompter.openRequests[0].filter, ScriptedPrompter::FileFilter::Csv);
    // The row without an address is still loaded; the warning does not drop it.
    EXPECT_EQ(grid().rowCount(), 5);
    EXPECT_EQ(cell(1, 0), QStringLiteral("Schmidt"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Herr"));
    EXPECT_EQ(grid().headerData(2, Qt::Horizontal).toString(), QStringLiteral("Email"));
    EXPECT_EQ(prompter.warnings,
              QStringList{QStringLiteral("Achtung: Fehlerhafte Mailadresse in Zeile 5: "
                                         "Ohne;Adresse;;d (keine Mailadresse)")});
    // In list mode the recipient field shows this placeholder and is disabled.
    EXPECT_EQ(recipientEdit().text(), QStringLiteral("*Empfängerliste*"));
    EXPECT_FALSE(recipientEdit().isEnabled());
    EXPECT_FALSE(table().verticalHeader()->isHidden()) << "the grid numbers its rows";
    // Expected pixel widths of the four columns, left to right.
    const int widths[] = {90, 80, 200, 23};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table().columnWidth(column), widths[column]);
}

TEST_F(RecipientListWindowTest, ShorterListReplacesTheLongerOne) {
    openFiveAndForgetTheirWarning();
    // Two rows after five: the model must drop the old rows, not just overwrite the first two.
    openList("kurz.csv", "A;B;a@example.com;w\r\nC;D;c@example.com;m\r\n");
    EXPECT_EQ(grid().rowCount(), 2);
    EXPECT_EQ(cell(1, 0), QStringLiteral("C"));
}

TEST_F(RecipientListWindowTest, CancelledPickChangesNothing) {
    // std::nullopt acts as a cancelled dialog.
    prompter.answerOpen(std::nullopt);
    the<QAction>("openListAction").trigger();
    // Nothing was loaded, so the grid stays empty and the recipient field stays enabled and blank.
    EXPECT_EQ(grid().rowCount(), 0);
    EXPECT_TRUE(recipientEdit().isEnabled());
    EXPECT_EQ(recipientEdit().text(), QString());
}

TEST_F(RecipientListWindowTest, UnreadableListIsReportedAndListModeStaysOff) {
    // A path that is never written, so reading it fails.
    prompter.answerOpen(path("fehlt.csv"));
    the<QAction>("openListAction").trigger();
    ASSERT_EQ(prompter.errors.size(), 1);
    // Only the path inside the message is checked, not its full wording.
    EXPECT_TRUE(prompter.errors[0].contains(path("fehlt.csv"))) << prompter.errors[0].toStdString();
    EXPECT_TRUE(recipientEdit().isEnabled());
}

TEST_F(RecipientListWindowTest, EditingTheListFollowsTheMenuCheckMark) {
    openFiveAndForgetTheirWarning();
    QAction& editList = the<QAction>("editListAction");
    const QModelIndex email = grid().index(0, 2);
    // Without the check mark the grid is read-only and selects whole rows.
    EXPECT_FALSE(grid().flags(email) & Qt::ItemIsEditable);
    EXPECT_EQ(table().selectionBehavior(), QAbstractItemView::SelectRows);

    editList.trigger();
    EXPECT_TRUE(editList.isChecked());
    EXPECT_TRUE(grid().flags(email) & Qt::ItemIsEditable);
    EXPECT_EQ(table().selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_NE(table().editTriggers(), QAbstractItemView::NoEditTriggers);
    // An edit through the model reaches the window's recipients at once, with no save in between.
    EXPECT_TRUE(grid().setData(email, QStringLiteral("neu@example.com")));
    EXPECT_EQ(window->recipients().at(0).address, QStringLiteral("neu@example.com"));

    // The second trigger clears the check mark and makes the grid read-only again, but the edit
    // made while checked stays.
    editList.trigger();
    EXPECT_FALSE(grid().flags(email) & Qt::ItemIsEditable);
    EXPECT_EQ(table().editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(cell(0, 2), QStringLiteral("neu@example.com"));
}

TEST_F(RecipientListWindowTest, MarkedRecipientIsTheRowUnderTheCursor) {
    openFiveAndForgetTheirWarning();
    // After a load the current row is 0; moving the table's current index to row 3 moves the
    // marked recipient with it.
    EXPECT_EQ(window->selectedRecipient(), 0);
    table().setCurrentIndex(grid().index(3, 0));
    EXPECT_EQ(window->selectedRecipient(), 3);
}

using SalutationWindowTest = RecipientListWindowTest;

TEST_F(SalutationWindowTest, PreviewShowsTheFirstRecipientOnlyWhileSwitchedOn) {
    openFiveAndForgetTheirWarning();
    QComboBox& salutation = the<QComboBox>("salutationCombo");
    EXPECT_EQ(preview().text(), QStringLiteral("...")) << "a load with the switch off";

    // Switching on fills the preview from row 0 with the current template, giving "Hallo Anna,".
    the<QCheckBox>("useSalutationCheck").click();
    EXPECT_EQ(preview().text(), QStringLiteral("Hallo Anna,"));
    // Index 2 holds the formal template; the fourth field of row 0, "w", becomes "Frau".
    salutation.setCurrentIndex(2);
    EXPECT_EQ(preview().text(), QStringLiteral("Sehr geehrte Frau Müller,"));
    // A typed template: %Vorname and %Name take the first name and the name of the current row.
    salutation.setEditText(QStringLiteral("Liebe %Vorname %Name"));
    EXPECT_EQ(preview().text(), QStringLiteral("Liebe Anna Müller"));
    // The preview follows the current row, here row 1.
    table().setCurrentIndex(grid().index(1, 0));
    EXPECT_EQ(preview().text(), QStringLiteral("Liebe Bernd Schmidt"));

    the<QCheckBox>("useSalutationCheck").click();
    // Switched off, the preview is empty, and a later template change does not refill it.
    EXPECT_EQ(preview().text(), QString());
    salutation.setCurrentIndex(0);
    EXPECT_EQ(preview().text(), QString());
}

TEST_F(SalutationWindowTest, LoadingAListRefreshesThePreview) {
    the<QCheckBox>("useSalutationCheck").setChecked(true);
    // With no list loaded the placeholder resolves to empty text, which leaves "Hallo ,".
    EXPECT_EQ(preview().text(), QStringLiteral("Hallo ,"));
    openList("liste.csv", "Schmidt;Bernd;bernd@example.com;m\r\n");
    EXPECT_EQ(preview().text(), QStringLiteral("Hallo Bernd,"));
}

// The configuration switches the salutation on before it picks the template, and picking the
// template does not refresh the preview.
TEST_F(SalutationWindowTest, ConfigurationRefreshesThePreviewOnlyThroughTheSwitch) {
    openFiveAndForgetTheirWarning();
    // A configuration that only turns the salutation on and picks template 2.
    prompter.answerOpen(write("conf.txt", "[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=2\r\n"));
    the<QAction>("openConfigAction").trigger();
    EXPECT_EQ(the<QComboBox>("salutationCombo").currentText(),
              QStringLiteral("Sehr geehrte%m/w %Name,"));
    // The preview still reads "Hallo Anna," although the combo now holds template 2; it was built
    // when the switch fired, before the template changed.
    EXPECT_EQ(preview().text(), QStringLiteral("Hallo Anna,"));
}

// The first panel of the status bar names the list and counts its recipients, blank rows not
// counted, rows without a valid address named apart; an edit counts at once.
TEST_F(RecipientListWindowTest, TheStatusBarNamesTheListAndCountsItsRecipients) {
    // The trailing blank line must not be counted, so the count stays at 5.
    openList("liste.csv", kFiveRecipients + "\r\n");
    QLabel& info = the<QLabel>("statusInfo");
    EXPECT_EQ(info.text(), QStringLiteral("liste.csv: 5 Empfänger, 1 ohne gültige Adresse"));
    // The tooltip gives the full path in the platform's own separators.
    EXPECT_EQ(info.toolTip(), QDir::toNativeSeparators(path("liste.csv")));
    // The label must be at least as wide as its whole text.
    EXPECT_GE(info.width(), info.fontMetrics().horizontalAdvance(info.text()));

    the<QAction>("editListAction").trigger();
    // Giving row 5 an address removes the "ohne gültige Adresse" part immediately.
    ASSERT_TRUE(grid().setData(grid().index(4, 2), QStringLiteral("ohne@example.com")));
    EXPECT_EQ(info.text(), QStringLiteral("liste.csv: 5 Empfänger"));
}

// A list cell of megabytes reaches the status bar and the preview only as a short text.
TEST_F(RecipientListWindowTest, AHugeCellReachesTheLabelsShortened) {
    // 5 MiB of 'x', used as the first-name field.
    const std::string huge(5 * 1024 * 1024, 'x');
    openList("gross.csv", "Riese;" + huge + ";r@example.com;m\r\n");
    the<QCheckBox>("useSalutationCheck").click();
    // At most 301 characters: the huge first name is cut, but the start of the greeting stays.
    EXPECT_LE(preview().text().size(), 301);
    EXPECT_TRUE(preview().text().startsWith(QStringLiteral("Hallo xxx")));

    // The send worker is a child of the window. Its signal is emitted by hand, so the status label
    // receives a huge address without a real send.
    auto* worker = window->findChild<serienmail::ui::SendWorker*>();
    ASSERT_NE(worker, nullptr);
    emit worker->mailStarted(0, QString::fromStdString(huge) + QStringLiteral("@example.com"));
    const QString status = the<QLabel>("statusMessage").text();
    EXPECT_LE(status.size(), 301);
    // The status text is cut to the same bound, and its opening words stay.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Mail wird an xxx")));
}
