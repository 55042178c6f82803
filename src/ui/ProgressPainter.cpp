#include "ui/ProgressPainter.h"

#include "ui/ElidingLabel.h"

#include <QLabel>
#include <QProgressBar>

namespace serienmail::ui {

ProgressPainter::ProgressPainter(QLabel& status, QProgressBar& progress, QObject* parent)
    : QObject(parent), status_(&status), progress_(&progress) {
    interval_.setSingleShot(true);
    interval_.setInterval(kInterval);
    connect(&interval_, &QTimer::timeout, this, [this] {
        if (pendingStatus_ || pendingProgress_)
            changed();
    });
}

// A status text can name a list cell of any size; only its start is ever shown.
void ProgressPainter::setStatus(const QString& text) {
    pendingStatus_ = ElidingLabel::shortened(text);
    changed();
}

void ProgressPainter::setProgress(int value) {
    pendingProgress_ = value;
    changed();
}

void ProgressPainter::flush() {
    interval_.stop();
    paint();
}

// Within an interval the state only waits; the timer paints it when the interval ends.
void ProgressPainter::changed() {
    if (interval_.isActive())
        return;
    paint();
    interval_.start();
}

void ProgressPainter::paint() {
    if (pendingStatus_ && status_)
        status_->setText(*pendingStatus_);
    if (pendingProgress_ && progress_)
        progress_->setValue(*pendingProgress_);
    pendingStatus_.reset();
    pendingProgress_.reset();
}

} // namespace serienmail::ui
