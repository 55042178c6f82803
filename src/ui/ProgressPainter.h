#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class QLabel;
class QProgressBar;

namespace serienmail::ui {

// Shows a send run's status text and progress at a human rate: a change is painted at once
// when nothing was painted in the last interval, otherwise only its latest state is kept and
// painted when the interval ends. A fast run therefore costs a few repaints, not one per mail.
class ProgressPainter : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{50};

    ProgressPainter(QLabel& status, QProgressBar& progress, QObject* parent = nullptr);

    void setStatus(const QString& text);
    void setProgress(int value);
    // Paints what is still waiting at once, e.g. the last state of a run.
    void flush();

private:
    void changed();
    void paint();

    QPointer<QLabel> status_;
    QPointer<QProgressBar> progress_;
    std::optional<QString> pendingStatus_;
    std::optional<int> pendingProgress_;
    QTimer interval_;
};

} // namespace serienmail::ui
