/*
 * Runs a task once after a delay: the handle and the scheduled callback share one flag, and
 * whichever of cancel() and the callback comes first clears it, so the other does nothing.
 */
#include "link/pendingtimer.h"

#include <algorithm>
#include <limits>
#include <utility>

PendingTimer::PendingTimer(Scheduler &scheduler, std::chrono::milliseconds delay, std::function<void()> task)
    : m_armed(std::make_shared<bool>(true))
{
    // The cast to int below needs this range: -5 ms becomes 0.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, std::numeric_limits<int>::max());
    m_wait = scheduler.wait(int(ms), [armed = m_armed, task = std::move(task)] {
        if (!*armed)
            return;
        *armed = false;
        // The flag is already down, so isPending() is false inside the task.
        task();
    });
}

PendingTimer &PendingTimer::operator=(PendingTimer &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_armed = std::move(other.m_armed);
        m_wait = std::move(other.m_wait);
    }
    return *this;
}

PendingTimer::~PendingTimer()
{
    cancel();
}

void PendingTimer::cancel()
{
    if (m_armed)
        *m_armed = false;
    m_armed.reset();
    m_wait.reset();
}
