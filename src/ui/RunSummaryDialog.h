#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QFormLayout;

namespace serienmail::merge {
struct RunSummary;
}

namespace serienmail::ui {

// What the user wants after a list run: nothing more, the failed rows marked in the grid, or
// those rows sent again.
enum class RunSummaryChoice { Close, SelectFailed, ResendFailed };

// The closing summary of a list run: how many mails were sent, failed and skipped, and how the
// run ended (done, cancelled, or the error that stopped it). The commands on the failed rows are
// offered only when some failed.
class RunSummaryDialog : public QDialog {
    Q_OBJECT
public:
    explicit RunSummaryDialog(const merge::RunSummary& summary, QWidget* parent = nullptr);

    // Close until one of the two commands on the failed rows was chosen.
    RunSummaryChoice choice() const { return choice_; }

    // The counts on one line, e.g. "3 von 5 gesendet, 1 fehlgeschlagen, 1 übersprungen".
    static QString countsText(const merge::RunSummary& summary);
    // "Zeile 3" or "Zeilen 3, 7, 12" for row indexes from 0, the grid's numbers; after
    // kMaxRowsNamed rows "und N weitere".
    static QString rowsText(const std::vector<int>& rows);

    static constexpr int kMaxRowsNamed = 20;

private:
    void addCounts(QFormLayout& form, const merge::RunSummary& summary);
    QWidget* buildButtons(bool anyFailed);
    void choose(RunSummaryChoice choice);

    RunSummaryChoice choice_ = RunSummaryChoice::Close;
};

} // namespace serienmail::ui
