#pragma once

#include "IdComponent.h"

// A component that keeps a GUI responsive while a connection blocks: while it is the active
// hook, waits are cut into slices of IdleTimeOut and ProcessEvents runs between them.
class TIdAntiFreezeBase : public TIdBaseComponent {
public:
    // The new instance becomes the process's ActiveHook, replacing any earlier one.
    TIdAntiFreezeBase();
    // Clears ActiveHook when it is this instance.
    ~TIdAntiFreezeBase() override;

    bool Active = true;
    bool ApplicationHasPriority = true;
    int IdleTimeOut = 250;
    bool OnlyWhenIdle = true;

    // Services the window system's pending messages.
    virtual void ProcessEvents() = 0;

    static TIdAntiFreezeBase* ActiveHook();
    // Lets the active hook process events when on the main thread and the hook wants it.
    static void ServiceEvents(bool idle, bool override = false);
    // Whether the active hook is set and Active, so that waits are to be sliced.
    static bool HookActive();
};

// Whether the calling thread is the one that started the program.
bool IsMainThread();
