/*
 * Shares one socket stack among all live components: the first constructor creates it and the last
 * destructor releases it, both under a mutex. Each component also reports status and nested
 * read/write progress through its optional event callbacks.
 */
#include "IdComponent.h"

#include "IdStack.h"

#include <memory>
#include <mutex>

namespace {

std::mutex stackMutex;
std::unique_ptr<TIdStack> stack;
int stackUsers = 0;

const char* const statusTexts[] = {
    "Host-Name %s wird aufgelöst.",    "Verbinden mit %s.", "Verbunden.",
    "Verbindung zu %s wird getrennt.", "Nicht verbunden.",  "%s",
};

} // namespace

TIdStack* SocketStack() {
    return stack.get();
}

std::string StatusTextOf(TIdStatus status) {
    return statusTexts[status];
}

TIdComponent::TIdComponent() {
    std::lock_guard<std::mutex> lock(stackMutex);
    // Only the first user creates the stack; later constructors just count, so every component
    // sees the same instance.
    if (stackUsers == 0)
        stack.reset(TIdStack::CreateStack());
    ++stackUsers;
}

TIdComponent::~TIdComponent() {
    std::lock_guard<std::mutex> lock(stackMutex);
    // Decrementing and testing in one step under the lock means only the destructor that brings
    // the count to zero frees the stack.
    if (--stackUsers == 0)
        stack.reset();
}

int TIdComponent::StackUsers() {
    std::lock_guard<std::mutex> lock(stackMutex);
    return stackUsers;
}

void TIdComponent::ReportStatus(TIdStatus status, const std::string& argument) {
    if (!OnStatus)
        return;
    std::string text = StatusTextOf(status);
    // Only the first "%s" is replaced; a text without one, such as the connected status, ignores
    // the argument.
    const auto placeholder = text.find("%s");
    if (placeholder != std::string::npos)
        text.replace(placeholder, 2, argument);
    OnStatus(*this, status, text);
}

void TIdComponent::StartWork(TWorkMode mode, int64_t maximum) {
    auto& work = work_[mode];
    // Nested starts only raise the level. The outermost one sets the maximum, resets the count and
    // fires OnWorkBegin, so Start, Start, Finish, Finish yields one begin and one end.
    if (++work.level != 1)
        return;
    work.maximum = maximum;
    work.count = 0;
    if (OnWorkBegin)
        OnWorkBegin(*this, mode, maximum);
}

void TIdComponent::AdvanceWork(TWorkMode mode, int64_t count) {
    auto& work = work_[mode];
    // Progress reported outside any started work is ignored.
    if (work.level < 1)
        return;
    work.count += count;
    if (OnWork)
        OnWork(*this, mode, work.count);
}

void TIdComponent::FinishWork(TWorkMode mode) {
    auto& work = work_[mode];
    // OnWorkEnd fires only when the outermost level closes, before the level drops.
    if (work.level == 1 && OnWorkEnd)
        OnWorkEnd(*this, mode);
    --work.level;
}

std::string TIdComponent::LocalHostName() const {
    return SocketStack()->HostName();
}
