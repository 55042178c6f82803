#include "WindowFixture.h"

#include "ui/ProgressPainter.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <limits>

using serienmail::ui::ProgressPainter;

namespace {

// A status label and a progress bar as the window has them, with a count of what was painted.
class ProgressPainterTest : public ::testing::Test {
protected:
    ProgressPainterTest() {
        progress.setRange(0, std::numeric_limits<int>::max());
        QObject::connect(&progress, &QProgressBar::valueChanged, [this] { ++barPaints; });
    }

    QLabel status;
    QProgressBar progress;
    ProgressPainter painter{status, progress};
    int barPaints = 0;
};

// A burst of ten thousand reports, as a fast server gives them, costs a few repaints, and the
// last report is what stays shown.
TEST_F(ProgressPainterTest, ABurstOfReportsIsPaintedAFewTimesEndingWithTheLast) {
    for (int row = 0; row < 10000; ++row) {
        painter.setStatus(QStringLiteral("Mail ist an r%1@example.com versendet worden.").arg(row));
        painter.setProgress(row + 2);
    }
    EXPECT_EQ(status.text(), QStringLiteral("Mail ist an r0@example.com versendet worden."))
        << "the first report is painted at once";
    EXPECT_EQ(barPaints, 0);
    EXPECT_TRUE(waitFor([this] { return progress.value() == 10001; }, 5000));
    EXPECT_EQ(barPaints, 1);
    EXPECT_EQ(status.text(), QStringLiteral("Mail ist an r9999@example.com versendet worden."));
}

// Reports spread over time are painted about every interval, never once per report.
TEST_F(ProgressPainterTest, SteadyReportsArePaintedAtMostOncePerInterval) {
    QElapsedTimer clock;
    clock.start();
    int reports = 0;
    while (clock.elapsed() < 500) {
        painter.setProgress(++reports);
        QCoreApplication::processEvents();
    }
    painter.flush();
    const int intervals = static_cast<int>(clock.elapsed() / ProgressPainter::kInterval.count());
    EXPECT_GT(reports, 10 * barPaints);
    EXPECT_LE(barPaints, intervals + 2);
    EXPECT_EQ(progress.value(), reports);
}

// The end of a run shows its last state at once.
TEST_F(ProgressPainterTest, FlushPaintsTheWaitingStateAtOnce) {
    painter.setStatus(QStringLiteral("Mail wird an a@example.com versendet"));
    painter.setStatus(QStringLiteral("Mailversand durchgeführt."));
    EXPECT_EQ(status.text(), QStringLiteral("Mail wird an a@example.com versendet"));
    painter.flush();
    EXPECT_EQ(status.text(), QStringLiteral("Mailversand durchgeführt."));
}

} // namespace
