#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TIdBaseComponent {
public:
    TIdBaseComponent() = default;
    virtual ~TIdBaseComponent() = default;
    TIdBaseComponent(const TIdBaseComponent&) = delete;
    TIdBaseComponent& operator=(const TIdBaseComponent&) = delete;
};

enum TIdStatus {
    StatusResolving = 0,
    StatusConnecting = 1,
    StatusConnected = 2,
    StatusDisconnecting = 3,
    StatusDisconnected = 4,
    StatusText = 5
};

enum TWorkMode { WorkRead = 0, WorkWrite = 1 };

class TIdComponent;

using TIdStatusEvent =
    std::function<void(TIdComponent& sender, TIdStatus status, const std::string& text)>;
using TWorkBeginEvent = std::function<void(TIdComponent& sender, TWorkMode mode, int64_t maximum)>;
using TWorkEvent = std::function<void(TIdComponent& sender, TWorkMode mode, int64_t count)>;
using TWorkEndEvent = std::function<void(TIdComponent& sender, TWorkMode mode)>;

// The status text of a status, with "%s" standing for the argument.
std::string StatusTextOf(TIdStatus status);

// Keeps the process's socket stack alive while any instance exists and reports status and
// progress through the events below (each fires only when assigned).
class TIdComponent : public TIdBaseComponent {
public:
    TIdComponent();
    ~TIdComponent() override;

    TIdStatusEvent OnStatus;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;

    void ReportStatus(TIdStatus status, const std::string& argument = {});
    virtual void StartWork(TWorkMode mode, int64_t maximum);
    virtual void AdvanceWork(TWorkMode mode, int64_t count);
    virtual void FinishWork(TWorkMode mode);
    // This machine's name as the socket stack reports it, read anew each time.
    std::string LocalHostName() const;

    // Number of live components, which keep SocketStack() alive.
    static int StackUsers();

private:
    struct WorkInfo {
        int level = 0;
        int64_t maximum = 0;
        int64_t count = 0;
    };
    WorkInfo work_[2];
};
