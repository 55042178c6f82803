#pragma once

#include "IdAntiFreezeBase.h"

// Keeps the window alive while a mail is on its way: every network wait is cut into slices
// of IdleTimeOut, and between them, and after every piece sent, the window's pending events
// (painting, the "Abbrechen" button, timers) are handled for a short while. The main window
// creates one for its whole life; commands that must not run during a send are disabled
// by the window itself.
class QtAntiFreeze : public TIdAntiFreezeBase {
public:
    // The longest one round of event handling may take, in milliseconds.
    static constexpr int MaxProcessingMs = 50;

    QtAntiFreeze();

    void ProcessEvents() override;
};
