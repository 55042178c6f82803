#pragma once

#include <QLabel>

namespace serienmail::ui {

// A one-line label that never widens its layout: text too long for the space it gets ends in
// "…", and the whole text is shown as its tool tip. text() is always the whole text.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool isElided() const;
};

} // namespace serienmail::ui
