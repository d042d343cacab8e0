#pragma once

#include "base/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>

// A one-shot timer on an injected Scheduler that can be called off: cancelling it, assigning it
// another timer or letting it go guarantees that its task never runs.
class PendingTimer
{
public:
    PendingTimer() = default;
    PendingTimer(Scheduler &scheduler, std::chrono::milliseconds delay, std::function<void()> task);
    PendingTimer(PendingTimer &&other) noexcept = default;
    PendingTimer &operator=(PendingTimer &&other) noexcept;
    PendingTimer(const PendingTimer &) = delete;
    PendingTimer &operator=(const PendingTimer &) = delete;
    ~PendingTimer();

    void cancel();
    // Started, not yet run and not cancelled.
    bool isPending() const { return m_armed && *m_armed; }

private:
    // Shared with the scheduled task, which may outlive this handle inside the scheduler.
    std::shared_ptr<bool> m_armed;
    // Gone when the timer is called off: the scheduler drops the wait where it can.
    std::unique_ptr<Scheduler::Wait> m_wait;
};
