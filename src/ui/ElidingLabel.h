#pragma once

#include <QLabel>

namespace serienmail::ui {

// A one-line label that never widens its layout: text too long for the space it gets ends in
// "…", and the whole text is shown as its tool tip. text() is always the whole text.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // More than a line of any screen can show; a text that comes from a list cell or a file
    // is cut to this before it reaches a label, so laying it out stays cheap.
    static constexpr qsizetype kMaxLength = 300;
    // The text, or its first maxLength characters followed by "…".
    static QString shortened(const QString& text, qsizetype maxLength = kMaxLength);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool isElided() const;
};

} // namespace serienmail::ui
