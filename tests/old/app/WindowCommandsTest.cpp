/*
 * Tests of the main window's commands around a recipient list: opening a CSV file into the grid,
 * list mode in the To field, editing switched by a menu check mark, the marked row, the salutation
 * preview, composing one recipient's body into the hidden Memo1, and the status bar.
 * RecipientListWindowTest starts a window in SetUp, and openList scripts the file dialog's answer
 * before clicking the open button. The grid has a header at row 0, so model row r is grid row r+1,
 * and cell takes the column first, then the grid row.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>

namespace {

const std::string FiveRecipients = "Müller;Anna;anna@example.com;w\r\n"
                                   "Schmidt ; Bernd ; bernd@example.com ; Herr\r\n"
                                   "Meier;Carla;carla@example.com;f\r\n"
                                   "Kunz;Dieter;dieter@example.com;m\r\n"
                                   "Ohne;Adresse;;d\r\n";

} // namespace

class RecipientListWindowTest : public WindowTest {
protected:
    void SetUp() override { start(); }
    RecipientListModel& grid() { return window->empfaengerliste(); }
    void openList(const std::string& name, const std::string& content) {
        // The answer is scripted before the click, because the click opens the file dialog.
        prompter.answerOpen(write(name, content));
        ui().ToolButton1->click();
    }
};

TEST_F(RecipientListWindowTest, LoadSwitchesToListModeWithWarningsAndWidths) {
    openList("liste.csv", FiveRecipients);
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Verteilerliste öffnen"));
    EXPECT_EQ(prompter.openRequests[0].filterIndex, 2);
    // 6 rows: the header plus five recipients, including the one without an address. Column 0 of
    // grid row 2 shows "Schmidt" without blanks.
    EXPECT_EQ(grid().gridRowCount(), 6);
    EXPECT_EQ(grid().cell(0, 2), QStringLiteral("Schmidt"));
    EXPECT_EQ(grid().cell(3, 2), QStringLiteral("Herr"));
    EXPECT_EQ(prompter.warnings,
              QStringList{
                  QStringLiteral("Achtung: Fehlerhafte Mailadresse in Zeile 5: Ohne;Adresse;;d")});
    EXPECT_EQ(ui().edtTo->text(), QStringLiteral("*Empfängerliste*"));
    EXPECT_FALSE(ui().edtTo->isEnabled());
    // The expected column widths in pixels, from column 0 to 3.
    const int widths[] = {90, 80, 200, 23};
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(ui().empfaengerliste->columnWidth(col), widths[col]);
}

TEST_F(RecipientListWindowTest, ShorterListReplacesTheLongerOne) {
    openList("lang.csv", FiveRecipients);
    prompter.warnings.clear();
    openList("kurz.csv", "A;B;a@example.com;w\r\nC;D;c@example.com;m\r\n");
    // 3 rows: the header plus two, so no rows from the longer list remain.
    EXPECT_EQ(grid().gridRowCount(), 3);
    EXPECT_EQ(grid().cell(0, 2), QStringLiteral("C"));
}

TEST_F(RecipientListWindowTest, CancelledPickChangesNothing) {
    // nullopt answers the file dialog as cancelled; the menu action takes the same path as the
    // button.
    prompter.answerOpen(std::nullopt);
    ui().Verteilerlisteffnen1->trigger();
    // A single row, the header only.
    EXPECT_EQ(grid().gridRowCount(), 1);
    EXPECT_TRUE(ui().edtTo->isEnabled());
    EXPECT_EQ(ui().edtTo->text(), QString());
}

TEST_F(RecipientListWindowTest, UnreadableListIsReportedAndListModeStaysOff) {
    prompter.answerOpen(path("fehlt.csv"));
    ui().Verteilerlisteffnen1->trigger();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].contains(path("fehlt.csv"))) << prompter.errors[0].toStdString();
    EXPECT_TRUE(ui().edtTo->isEnabled());
}

TEST_F(RecipientListWindowTest, EditingTheListFollowsTheMenuCheckMark) {
    openList("liste.csv", FiveRecipients);
    prompter.warnings.clear();
    const QModelIndex email = grid().index(0, 2);
    // Before edit mode, cells are read-only and whole rows are selected.
    EXPECT_FALSE(grid().flags(email) & Qt::ItemIsEditable);
    EXPECT_EQ(ui().empfaengerliste->selectionBehavior(), QAbstractItemView::SelectRows);

    ui().editliste->trigger();
    EXPECT_TRUE(ui().editliste->isChecked());
    EXPECT_TRUE(grid().flags(email) & Qt::ItemIsEditable);
    EXPECT_EQ(ui().empfaengerliste->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_NE(ui().empfaengerliste->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Model row 0, column 2 appears at column 2 of grid row 1, as read back below.
    grid().setData(email, QStringLiteral("neu@example.com"));
    EXPECT_EQ(grid().cell(2, 1), QStringLiteral("neu@example.com"));

    // A second trigger switches editing off again; the edited value stays.
    ui().editliste->trigger();
    EXPECT_FALSE(grid().flags(email) & Qt::ItemIsEditable);
    EXPECT_EQ(ui().empfaengerliste->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid().cell(2, 1), QStringLiteral("neu@example.com"));
}

TEST_F(RecipientListWindowTest, MarkedRowIsTheGridRowUnderTheCursor) {
    openList("liste.csv", FiveRecipients);
    prompter.warnings.clear();
    // After a load the mark is on grid row 1, the first recipient; model row 3 then gives grid row
    // 4.
    EXPECT_EQ(window->selectedGridRow(), 1);
    ui().empfaengerliste->setCurrentIndex(grid().index(3, 0));
    EXPECT_EQ(window->selectedGridRow(), 4);
}

using SalutationWindowTest = RecipientListWindowTest;

TEST_F(SalutationWindowTest, PreviewShowsTheFirstRecipientOnlyWhileSwitchedOn) {
    openList("liste.csv", FiveRecipients);
    prompter.warnings.clear();
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("...")) << "a load with the switch off";

    // Template index 0 gives "Hallo Anna,", index 2 gives "Sehr geehrte Frau Müller," for the "w"
    // row; moving the cursor does not change the preview, which stays on the first recipient.
    ui().useAnrede->click();
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Hallo Anna,"));
    ui().Anrede->setCurrentIndex(2);
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Sehr geehrte Frau Müller,"));
    ui().Anrede->setEditText(QStringLiteral("Liebe %Vorname %Name"));
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Liebe Anna Müller"));
    ui().empfaengerliste->setCurrentIndex(grid().index(1, 0));
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Liebe Anna Müller"));

    // Once switched off, the preview is empty and a new template does not fill it.
    ui().useAnrede->click();
    EXPECT_EQ(ui().Vorschau->text(), QString());
    ui().Anrede->setCurrentIndex(0);
    EXPECT_EQ(ui().Vorschau->text(), QString());
}

TEST_F(SalutationWindowTest, LoadingAListRefreshesThePreview) {
    ui().useAnrede->setChecked(true);
    // With no list loaded, the name stays empty in the preview, so it reads "Hallo ,".
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Hallo ,"));
    openList("liste.csv", "Schmidt;Bernd;bernd@example.com;m\r\n");
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Hallo Bernd,"));
}

// The configuration switches the salutation on before it picks the template, and picking the
// template does not refresh the preview.
TEST_F(SalutationWindowTest, ConfigurationRefreshesThePreviewOnlyThroughTheSwitch) {
    openList("liste.csv", FiveRecipients);
    prompter.warnings.clear();
    prompter.answerOpen(write("conf.txt", "[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=2\r\n"));
    window->MailKonfigurationffnen1Click();
    EXPECT_EQ(ui().Anrede->currentText(), QStringLiteral("Sehr geehrte%m/w %Name,"));
    // "Hallo Anna," is the index 0 text, not the index 2 one, although index 2 is now picked.
    EXPECT_EQ(ui().Vorschau->text(), QStringLiteral("Hallo Anna,"));
}

TEST_F(SalutationWindowTest, RecipientBodyIsComposedIntoTheHiddenBuffer) {
    openList("liste.csv", FiveRecipients);
    prompter.warnings.clear();
    ui().Memo->setPlainText(QStringLiteral("Text\nmit Zeilen"));
    ui().Anrede->setCurrentIndex(2);
    // Grid row 2 is Schmidt. With the switch off, Memo1 is a copy of Memo; with it on, the
    // salutation, a blank line and the text follow. Memo itself never changes.
    window->composeMemo1(2);
    EXPECT_EQ(ui().Memo1->toPlainText(), QStringLiteral("Text\nmit Zeilen"));
    ui().useAnrede->setChecked(true);
    window->composeMemo1(2);
    EXPECT_EQ(ui().Memo1->toPlainText(),
              QStringLiteral("Sehr geehrter Herr Schmidt,\n\nText\nmit Zeilen"));
    EXPECT_EQ(ui().Memo->toPlainText(), QStringLiteral("Text\nmit Zeilen"));
}

TEST_F(SalutationWindowTest, StatusMessageGoesToTheSecondPanel) {
    window->setStatusMessage(QStringLiteral("Mail wird an a@example.com versendet"));
    EXPECT_EQ(ui().statusMessagePanel->text(),
              QStringLiteral("Mail wird an a@example.com versendet"));
    // The first panel keeps its own text and does not receive the message.
    EXPECT_NE(ui().statusInfoPanel->text(), ui().statusMessagePanel->text());
}
