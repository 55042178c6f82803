/*
 * Tests the dialog that ends a mail-merge run. The dialog is built from a RunSummary, and its
 * labels and buttons are found by object name, so renaming a child breaks these tests. The row
 * lists in the summary are 0-based; the dialog shows them as grid numbers, one higher. The static
 * rowsText and countsText are checked apart from any dialog.
 */
#include "ui/RunSummaryDialog.h"
#include "merge/MailMergeRun.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

using serienmail::merge::RunSummary;
using serienmail::ui::RunSummaryChoice;
using serienmail::ui::RunSummaryDialog;

namespace {

// The flags failed and cancelled, failedRow, firstUnsentRow and errorText keep their defaults; the
// tests that need them set them afterwards.
RunSummary summaryOf(int sent, int total, std::vector<int> failedRows,
                     std::vector<int> skippedRows) {
    RunSummary summary;
    summary.sent = sent;
    summary.total = total;
    summary.failedRows = std::move(failedRows);
    summary.skippedRows = std::move(skippedRows);
    return summary;
}

// The dialog's part of that role; fails the test when there is none.
template <typename Widget> Widget& part(const RunSummaryDialog& dialog, const char* role) {
    // Throwing ends the calling test, since there is no widget to return a reference to; the
    // failure has already been recorded.
    auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(role));
    if (!widget) {
        ADD_FAILURE() << "no part " << role;
        throw std::runtime_error(role);
    }
    return *widget;
}

QString textOf(const RunSummaryDialog& dialog, const char* role) {
    return part<QLabel>(dialog, role).text();
}

// Unlike part, this checks for a child without failing, for labels that only some endings show.
bool has(const RunSummaryDialog& dialog, const char* role) {
    return dialog.findChild<QWidget*>(QString::fromLatin1(role)) != nullptr;
}

// Counts in the grid's row numbers, and how the run ended.
TEST(RunSummaryDialog, ShowsTheCountsAndHowTheRunEnded) {
    // Failed index 2 is shown as "Zeile 3" and skipped index 0 as "Zeile 1"; a finished run shows
    // no unsent count, error or resume line.
    RunSummary done = summaryOf(5, 7, {2}, {0});
    RunSummaryDialog doneDialog(done);
    EXPECT_EQ(textOf(doneDialog, "headingLabel"), "Der Versand ist abgeschlossen.");
    EXPECT_EQ(textOf(doneDialog, "sentCount"), "5 von 7");
    EXPECT_EQ(textOf(doneDialog, "failedCount"), "1 (Zeile 3)");
    EXPECT_EQ(textOf(doneDialog, "skippedCount"), "1 (Zeile 1)");
    EXPECT_FALSE(has(doneDialog, "unsentCount"));
    EXPECT_FALSE(has(doneDialog, "errorLabel"));
    EXPECT_FALSE(has(doneDialog, "resumeLabel"));

    // 10 in total less 2 sent and 1 failed leaves 7 unsent; firstUnsentRow 3 is named as "Zeile
    // 4".
    RunSummary stopped = summaryOf(2, 10, {2}, {});
    stopped.failed = true;
    stopped.failedRow = 2;
    stopped.firstUnsentRow = 3;
    stopped.errorText = QStringLiteral("Zeitüberschreitung bei Verbindung.");
    RunSummaryDialog stoppedDialog(stopped);
    EXPECT_EQ(textOf(stoppedDialog, "headingLabel"),
              "Der Versand wurde wegen eines Fehlers beendet.");
    EXPECT_EQ(textOf(stoppedDialog, "unsentCount"), "7");
    EXPECT_EQ(textOf(stoppedDialog, "errorLabel"), "Fehler: Zeitüberschreitung bei Verbindung.");
    EXPECT_TRUE(textOf(stoppedDialog, "resumeLabel").startsWith("Zeile 4 ist markiert"));

    // 6 in total less 4 sent leaves 2 unsent; with no failed rows the count stands alone as "0".
    RunSummary cancelled = summaryOf(4, 6, {}, {});
    cancelled.cancelled = true;
    cancelled.firstUnsentRow = 4;
    RunSummaryDialog cancelledDialog(cancelled);
    EXPECT_EQ(textOf(cancelledDialog, "headingLabel"), "Der Versand wurde abgebrochen.");
    EXPECT_EQ(textOf(cancelledDialog, "failedCount"), "0");
    EXPECT_EQ(textOf(cancelledDialog, "unsentCount"), "2");
    EXPECT_FALSE(has(cancelledDialog, "errorLabel"));
    EXPECT_TRUE(textOf(cancelledDialog, "resumeLabel").startsWith("Zeile 5 ist markiert"));
}

// The commands on the failed rows are there only when some failed; each button gives its choice
// and closes the dialog, "Schließen" as a rejection.
TEST(RunSummaryDialog, ButtonsGiveTheirChoice) {
    // Each case gives the button's object name, the choice it must set and the dialog result it
    // must leave.
    const std::vector<std::tuple<const char*, RunSummaryChoice, int>> cases = {
        {"selectFailedButton", RunSummaryChoice::SelectFailed, QDialog::Accepted},
        {"resendFailedButton", RunSummaryChoice::ResendFailed, QDialog::Accepted},
        {"closeButton", RunSummaryChoice::Close, QDialog::Rejected}};
    for (const auto& [role, choice, result] : cases) {
        SCOPED_TRACE(role);
        // A fresh dialog for each case, since a click closes it; before any click the choice is
        // Close.
        RunSummaryDialog dialog(summaryOf(1, 3, {1, 2}, {}));
        dialog.show();
        EXPECT_EQ(dialog.choice(), RunSummaryChoice::Close);
        part<QPushButton>(dialog, role).click();
        EXPECT_EQ(dialog.choice(), choice);
        EXPECT_EQ(dialog.result(), result);
        EXPECT_FALSE(dialog.isVisible());
    }

    // With no failed rows, the two commands on them are disabled and only closing remains.
    RunSummaryDialog noneFailed(summaryOf(3, 3, {}, {}));
    EXPECT_FALSE(part<QPushButton>(noneFailed, "selectFailedButton").isEnabled());
    EXPECT_FALSE(part<QPushButton>(noneFailed, "resendFailedButton").isEnabled());
    EXPECT_TRUE(part<QPushButton>(noneFailed, "closeButton").isEnabled());

    // Enter closes the summary whichever button has the focus; the dialog opens on "Schließen".
    RunSummaryDialog someFailed(summaryOf(1, 3, {1}, {}));
    someFailed.show();
    // Processing events lets the shown dialog settle, so that its focus has been set.
    QCoreApplication::processEvents();
    EXPECT_TRUE(part<QPushButton>(someFailed, "closeButton").isDefault());
    EXPECT_EQ(someFailed.focusWidget(), &part<QPushButton>(someFailed, "closeButton"));
    // Moving the focus to another button does not make that button the default.
    part<QPushButton>(someFailed, "resendFailedButton").setFocus();
    EXPECT_FALSE(part<QPushButton>(someFailed, "resendFailedButton").isDefault());
}

TEST(RunSummaryDialog, RowsAreNamedInTheGridsNumbers) {
    std::vector<int> many;
    // 25 rows 0, 2, …, 48: the first twenty are named as 1 to 39 and the other five are only
    // counted.
    for (int row = 0; row < 25; ++row)
        many.push_back(row * 2);
    const std::vector<std::pair<std::vector<int>, QString>> cases = {
        {{}, ""},
        {{0}, "Zeile 1"},
        {{2, 6, 11}, "Zeilen 3, 7, 12"},
        {many, "Zeilen 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39 "
               "und 5 weitere"}};
    for (const auto& [rows, text] : cases)
        EXPECT_EQ(RunSummaryDialog::rowsText(rows), text) << text.toStdString();
}

TEST(RunSummaryDialog, CountsOnOneLine) {
    // 10 less 2 sent, 1 failed and 1 skipped leaves 6 unsent; the cancelled run with 4 of 4 sent
    // has no unsent part in its line.
    RunSummary stopped = summaryOf(2, 10, {2}, {5});
    stopped.failed = true;
    RunSummary cancelled = summaryOf(4, 4, {}, {});
    cancelled.cancelled = true;
    const std::vector<std::pair<RunSummary, QString>> cases = {
        {summaryOf(3, 3, {}, {}), "3 von 3 gesendet, 0 fehlgeschlagen, 0 übersprungen"},
        {stopped, "2 von 10 gesendet, 1 fehlgeschlagen, 1 übersprungen, 6 nicht gesendet, "
                  "wegen eines Fehlers beendet"},
        {cancelled, "4 von 4 gesendet, 0 fehlgeschlagen, 0 übersprungen, abgebrochen"}};
    for (const auto& [summary, text] : cases)
        EXPECT_EQ(RunSummaryDialog::countsText(summary), text);
}

} // namespace
