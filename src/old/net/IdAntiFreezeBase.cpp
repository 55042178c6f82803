/*
 * Keeps one process-wide active hook, set by the most recently constructed instance. ServiceEvents
 * lets that hook process window events only on the main thread, and only when idle unless
 * OnlyWhenIdle is off or the caller overrides it.
 */
#include "IdAntiFreezeBase.h"

#include <thread>

namespace {

TIdAntiFreezeBase* activeHook = nullptr;
// Static initialisation runs on the thread that starts the program.
const std::thread::id mainThreadId = std::this_thread::get_id();

} // namespace

bool IsMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

TIdAntiFreezeBase::TIdAntiFreezeBase() {
    activeHook = this;
}

TIdAntiFreezeBase::~TIdAntiFreezeBase() {
    // Clearing is skipped when a newer instance has already replaced this one as the hook.
    if (activeHook == this)
        activeHook = nullptr;
}

TIdAntiFreezeBase* TIdAntiFreezeBase::ActiveHook() {
    return activeHook;
}

bool TIdAntiFreezeBase::HookActive() {
    return activeHook != nullptr && activeHook->Active;
}

void TIdAntiFreezeBase::ServiceEvents(bool idle, bool override) {
    if (activeHook == nullptr || !IsMainThread())
        return;
    if ((idle || !activeHook->OnlyWhenIdle || override) && activeHook->Active)
        activeHook->ProcessEvents();
}
