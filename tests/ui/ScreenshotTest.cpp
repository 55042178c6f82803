/*
 * Grabs the main window and the run summary dialog as images. The marked-row test starts the
 * window on a written configuration, list and body text through the WindowTest fixture, finds the
 * first column's cells of two rows on the window and counts pixels of exactly the mark's colour in
 * each. keep saves a grab as PNG only when the environment names a folder.
 */
#include "WindowFixture.h"
#include "merge/MailMergeRun.h"
#include "ui/RecipientTableModel.h"
#include "ui/RunSummaryDialog.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTableView>
#include <cstdlib>

namespace {

// With SERIENMAIL_SCREENSHOT_DIR set (scripts/screenshots.sh), the grabs are kept there as PNG
// for the documentation.
void keep(const QPixmap& shot, const char* name) {
    // With the variable unset or empty, nothing is saved and the test is only a check.
    const char* folder = std::getenv("SERIENMAIL_SCREENSHOT_DIR");
    if (!folder || !*folder)
        return;
    EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QLatin1String(name))));
}

// How many pixels of the image inside the rectangle have exactly that colour.
int pixelsOf(const QImage& image, const QRect& rect, const QColor& colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

class ScreenshotTest : public WindowTest {};

// The marked row stands out on the screen, not only in the model: its cells are drawn in the
// mark's colour, those of a valid row are not.
TEST_F(ScreenshotTest, TheMarkedRowIsDrawnMarked) {
    // Meier's address with "(at)" makes the third list row, index 2, the marked one.
    write("Mail.ini", "[Smtp]\r\nServerName=smtp.example.org\r\nServerPort=587\r\n[Email]"
                      "\r\nPersonalEmail=verein@example.com\r\n"
                      "Realname=Sportverein Musterstadt\r\nSubject=Einladung zum Sommerfest\r\n"
                      "[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=0\r\n");
    write("Liste.csv", "Name;Vorname;Email;Typ\r\n"
                       "Müller;Anna;anna.mueller@example.com;w\r\n"
                       "Schmidt;Bernd;bernd.schmidt@example.com;m\r\n"
                       "Meier;Carla;carla.meier(at)example.com;w\r\n"
                       "Kunz;Dieter;dieter.kunz@example.com;m\r\n");
    write("text.txt", "wir laden Sie herzlich zu unserem Sommerfest ein.\r\n\r\n"
                      "Mit freundlichen Grüßen\r\nIhr Vorstand\r\n");
    MainWindow& shown = start({path("Liste.csv"), "/B:" + path("text.txt")});
    shown.resize(900, 600);
    shown.show();
    QCoreApplication::processEvents();

    auto& table = the<QTableView>("recipientTable");
    auto* model = qobject_cast<serienmail::ui::RecipientTableModel*>(table.model());
    ASSERT_NE(model, nullptr);
    const int marked = 2;
    ASSERT_FALSE(model->markOf(marked).isEmpty());
    const QColor mark =
        model->data(model->index(marked, 0), Qt::BackgroundRole).value<QBrush>().color();
    // visualRect is in the viewport's coordinates; mapping to the window makes it match the grab
    // of the whole window.
    const auto cellOnWindow = [&](int row) {
        const QRect cell = table.visualRect(model->index(row, 0));
        return QRect(table.viewport()->mapTo(&shown, cell.topLeft()), cell.size());
    };

    const QPixmap shot = shown.grab();
    const QImage image = shot.toImage();
    const QRect markedCell = cellOnWindow(marked);
    // More than a third of the marked cell must be in the mark's colour, e.g. over 1000 pixels for
    // a 100×30 cell, leaving room for text and grid lines; the valid row 1 must have none.
    EXPECT_GT(pixelsOf(image, markedCell, mark), markedCell.width() * markedCell.height() / 3);
    EXPECT_EQ(pixelsOf(image, cellOnWindow(1), mark), 0);
    keep(shot, "marked-row.png");
}

TEST(Screenshot, RunSummaryDialog) {
    serienmail::merge::RunSummary summary;
    summary.sent = 4;
    summary.total = 6;
    summary.failedRows = {2};
    summary.skippedRows = {4};
    serienmail::ui::RunSummaryDialog dialog(summary);
    dialog.show();
    QCoreApplication::processEvents();
    const QPixmap shot = dialog.grab();
    EXPECT_FALSE(shot.isNull());
    // The grab must be at least as wide as the dialog's minimum size hint.
    EXPECT_GE(shot.width(), dialog.minimumSizeHint().width());
    keep(shot, "run-summary.png");
}

} // namespace
