/*
 * Puts each prompt on screen as a modal Qt message box, file dialog or dialog, owned by parent_
 * once one is set. The message boxes add their German buttons themselves and read the answer back
 * from the button that was clicked. The file dialogs share chosenPath for the cancel case, and
 * their filter lists come from the Prompter's pipe-separated constants through qtFilters.
 */
#include "ui/QtPrompter.h"

#include "ui/RunSummaryDialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace serienmail::ui {

namespace {

// "Textdateien|*.txt|..." pairs as Qt name filters: "Textdateien (*.txt)".
QStringList qtFilters(const QString& pairs) {
    // Parts are taken in name and pattern pairs: the open filter's six parts give three filters,
    // "Textdateien (*.txt)" first, and a trailing part without its pattern is dropped.
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return filters;
}

// A message box with one "OK".
void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                 const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

// The path the user accepted, or nothing when the dialog was cancelled.
std::optional<QString> chosenPath(QFileDialog& dialog) {
    // An accepted dialog with no selection also yields nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

bool QtPrompter::confirm(const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), question,
                    QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Escape answers "Nein", and a box closed without a click on "&Ja" also gives false, since
    // clickedButton() is then not yes.
    return box.clickedButton() == yes;
}

void QtPrompter::warning(const QString& text) {
    showMessage(parent_, QMessageBox::Warning, QStringLiteral("Warnung"), text);
}

void QtPrompter::showError(const QString& text) {
    showMessage(parent_, QMessageBox::Critical, QStringLiteral("Mail-Versand"), text);
}

std::optional<QString> QtPrompter::openFile(const QString& folder, const QString& title,
                                            FileFilter filter) {
    QFileDialog dialog(parent_, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = qtFilters(QString::fromUtf8(kOpenFilter));
    dialog.setNameFilters(filters);
    // The enum counts from 1 and the list from 0: Csv (2) selects entry 1, "csv-Dateien (*.csv)".
    // A number outside the list passes an empty name.
    dialog.selectNameFilter(filters.value(static_cast<int>(filter) - 1));
    return chosenPath(dialog);
}

std::optional<QString> QtPrompter::saveFile(const QString& folder, const QString& title) {
    QFileDialog dialog(parent_, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(qtFilters(QString::fromUtf8(kSaveFilter)));
    dialog.setDefaultSuffix(QString::fromUtf8(kSaveDefaultExtension));
    // No overwrite question is asked. A name typed without a suffix gets "txt" from the default
    // suffix.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return chosenPath(dialog);
}

std::optional<QString> QtPrompter::chooseFolder(const QString& title) {
    // No start folder is given, so the dialog opens wherever Qt places it.
    QFileDialog dialog(parent_, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return chosenPath(dialog);
}

int QtPrompter::runModal(QDialog& dialog) {
    return dialog.exec();
}

Prompter::Reply QtPrompter::askYesNoCancel(const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), question,
                    QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    // Escape means "Abbrechen", and any close that clicked neither "&Ja" nor "&Nein" ends up as
    // Cancel through the last test.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return Reply::Yes;
    return box.clickedButton() == no ? Reply::No : Reply::Cancel;
}

RunSummaryChoice QtPrompter::showRunSummary(const merge::RunSummary& summary) {
    RunSummaryDialog dialog(summary, parent_);
    // The result code is not needed, because choice() stays Close unless one of the failed-row
    // commands was clicked.
    dialog.exec();
    return dialog.choice();
}

} // namespace serienmail::ui
