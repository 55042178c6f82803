/*
 * Paints a QLabel's single line cut at the right with "…" to fit its contents rectangle, while
 * text() keeps the whole string. The tool tip shows that whole text only while the cut is in
 * effect. Zero width hints leave the width to the layout.
 */
#include "ui/ElidingLabel.h"

#include "merge/TextCodec.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace serienmail::ui {

QString ElidingLabel::shortened(const QString& text, qsizetype maxLength) {
    // The same cut as merge::shortened, so labels and other callers shorten texts alike.
    return merge::shortened(text, maxLength);
}

// Only the height is asked for: the width is what the layout has left.
QSize ElidingLabel::sizeHint() const {
    return {0, QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

bool ElidingLabel::isElided() const {
    // Compares the uncut pixel width with the room inside frame and margins; a text exactly as
    // wide as that room still counts as fitting.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

bool ElidingLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && isElided()) {
        // Handled here, so QLabel's own tool tip is not shown on top of it; a text that fits falls
        // through to the default handling.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

} // namespace serienmail::ui
