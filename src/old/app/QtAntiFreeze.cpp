#include "QtAntiFreeze.h"

#include <QCoreApplication>
#include <QEventLoop>

QtAntiFreeze::QtAntiFreeze() {
    // Sending a large attachment quickly never waits idle; the window is serviced then too.
    OnlyWhenIdle = false;
}

void QtAntiFreeze::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, MaxProcessingMs);
}
