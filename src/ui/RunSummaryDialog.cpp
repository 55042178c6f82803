/*
 * Builds the closing dialog of one list run from a RunSummary: a bold heading for how the run
 * ended, a form of counts, the error and resume hints when they apply, and three buttons. Each
 * button records its RunSummaryChoice in choose() and closes the dialog, so a caller reads
 * choice() after exec(). countsText and rowsText give the same figures as plain text without
 * building a dialog.
 */
#include "ui/RunSummaryDialog.h"

#include "merge/MailMergeRun.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace serienmail::ui {

namespace {

// Rows the run was meant to handle but never reached, after "Abbrechen" or an error.
int unsentCount(const merge::RunSummary& summary) {
    // What is left after sent, failed and skipped, never below 0: a total of 10 with 5 sent, one
    // failed and one skipped leaves 3.
    return std::max(0,
                    summary.total - summary.sent - summary.failedCount() - summary.skippedCount());
}

QString headingText(const merge::RunSummary& summary) {
    // An error is reported before a cancel when both flags are set.
    if (summary.failed)
        return QStringLiteral("Der Versand wurde wegen eines Fehlers beendet.");
    if (summary.cancelled)
        return QStringLiteral("Der Versand wurde abgebrochen.");
    return QStringLiteral("Der Versand ist abgeschlossen.");
}

// A count, followed by the rows it stands for when there are any.
QString countWithRows(int count, const std::vector<int>& rows) {
    const QString rowsNamed = RunSummaryDialog::rowsText(rows);
    // For example, count 2 with rows {2, 6} gives "2 (Zeilen 3, 7)", and no rows give the bare
    // number.
    return rowsNamed.isEmpty() ? QString::number(count)
                               : QStringLiteral("%1 (%2)").arg(count).arg(rowsNamed);
}

QLabel* wrappedLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Selectable, so the user can copy a count or the error text.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

RunSummaryDialog::RunSummaryDialog(const merge::RunSummary& summary, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ergebnis des Versands"));
    auto* layout = new QVBoxLayout(this);
    QLabel* heading = wrappedLabel(headingText(summary), QStringLiteral("headingLabel"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    addCounts(*form, summary);
    layout->addLayout(form);
    if (summary.failed)
        layout->addWidget(wrappedLabel(QStringLiteral("Fehler: %1").arg(summary.errorText),
                                       QStringLiteral("errorLabel")));
    // The resume hint needs a run that stopped early and a row it did not reach. The row is shown
    // counted from 1.
    if ((summary.failed || summary.cancelled) && summary.firstUnsentRow >= 0)
        layout->addWidget(wrappedLabel(
            QStringLiteral("Zeile %1 ist markiert: „ab markiertem Empfänger versenden“ setzt "
                           "den Versand dort fort.")
                .arg(summary.firstUnsentRow + 1),
            QStringLiteral("resumeLabel")));
    // Both failed-row commands are enabled only when failedRows is not empty.
    layout->addWidget(buildButtons(!summary.failedRows.empty()));
    // Found by the object name that buildButtons gives it, so the lookup depends on that name
    // staying the same.
    findChild<QPushButton*>(QStringLiteral("closeButton"))->setFocus();
}

void RunSummaryDialog::addCounts(QFormLayout& form, const merge::RunSummary& summary) {
    const auto addRow = [&form](const QString& title, const QString& value, const QString& name) {
        QLabel* label = wrappedLabel(value, name);
        form.addRow(title, label);
    };
    addRow(QStringLiteral("Gesendet:"),
           QStringLiteral("%1 von %2").arg(summary.sent).arg(summary.total),
           QStringLiteral("sentCount"));
    addRow(QStringLiteral("Fehlgeschlagen:"),
           countWithRows(summary.failedCount(), summary.failedRows), QStringLiteral("failedCount"));
    addRow(QStringLiteral("Übersprungen (keine gültige Adresse):"),
           countWithRows(summary.skippedCount(), summary.skippedRows),
           QStringLiteral("skippedCount"));
    // The "Nicht gesendet" row appears only when some rows were never reached.
    if (const int unsent = unsentCount(summary); unsent > 0)
        addRow(QStringLiteral("Nicht gesendet:"), QString::number(unsent),
               QStringLiteral("unsentCount"));
}

// "Schließen" is the default and has the focus: Enter or Escape only close the summary. The
// other buttons never become the default by taking the focus.
QWidget* RunSummaryDialog::buildButtons(bool anyFailed) {
    auto* buttons = new QDialogButtonBox;
    const auto addButton = [this, buttons](const QString& text, const QString& name,
                                           QDialogButtonBox::ButtonRole role,
                                           RunSummaryChoice choice) {
        QPushButton* button = buttons->addButton(text, role);
        button->setObjectName(name);
        button->setAutoDefault(false);
        // Each button calls choose() with its own value. The role decides only the button's place
        // in the box.
        connect(button, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        return button;
    };
    addButton(QStringLiteral("Fehlgeschlagene auswählen"), QStringLiteral("selectFailedButton"),
              QDialogButtonBox::ActionRole, RunSummaryChoice::SelectFailed)
        ->setEnabled(anyFailed);
    addButton(QStringLiteral("Fehlgeschlagene erneut senden"), QStringLiteral("resendFailedButton"),
              QDialogButtonBox::ActionRole, RunSummaryChoice::ResendFailed)
        ->setEnabled(anyFailed);
    QPushButton* close = addButton(QStringLiteral("Schließen"), QStringLiteral("closeButton"),
                                   QDialogButtonBox::RejectRole, RunSummaryChoice::Close);
    close->setDefault(true);
    return buttons;
}

void RunSummaryDialog::choose(RunSummaryChoice choice) {
    // choice_ is set before the dialog closes, so choice() holds it once exec() returns.
    // SelectFailed and ResendFailed accept, and Close rejects.
    choice_ = choice;
    if (choice == RunSummaryChoice::Close)
        reject();
    else
        accept();
}

QString RunSummaryDialog::countsText(const merge::RunSummary& summary) {
    QString text = QStringLiteral("%1 von %2 gesendet, %3 fehlgeschlagen, %4 übersprungen")
                       .arg(summary.sent)
                       .arg(summary.total)
                       .arg(summary.failedCount())
                       .arg(summary.skippedCount());
    // For example, total 10, sent 4, one failed, none skipped and cancelled gives "4 von 10
    // gesendet, 1 fehlgeschlagen, 0 übersprungen, 5 nicht gesendet, abgebrochen".
    if (const int unsent = unsentCount(summary); unsent > 0)
        text += QStringLiteral(", %1 nicht gesendet").arg(unsent);
    // As in the heading, an error wins over a cancel.
    if (summary.failed)
        text += QStringLiteral(", wegen eines Fehlers beendet");
    else if (summary.cancelled)
        text += QStringLiteral(", abgebrochen");
    return text;
}

QString RunSummaryDialog::rowsText(const std::vector<int>& rows) {
    if (rows.empty())
        return QString();
    QStringList numbers;
    // At most kMaxRowsNamed numbers are named: 25 rows name the first 20 and end in " und 5
    // weitere".
    const std::size_t named = std::min(rows.size(), static_cast<std::size_t>(kMaxRowsNamed));
    for (std::size_t i = 0; i < named; ++i)
        numbers << QString::number(rows[i] + 1);
    // The singular goes by the whole list, so one row reads "Zeile 4".
    QString text = (rows.size() == 1 ? QStringLiteral("Zeile ") : QStringLiteral("Zeilen ")) +
                   numbers.join(QStringLiteral(", "));
    if (rows.size() > named)
        text += QStringLiteral(" und %1 weitere").arg(rows.size() - named);
    return text;
}

} // namespace serienmail::ui
