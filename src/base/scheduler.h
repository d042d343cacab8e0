#pragma once
// Time as the display sees it, injected so that timers and gestures are tested without waiting.

#include <QtGlobal>

#include <functional>

// Time: the wall clock and one-shot timers.
class Scheduler
{
public:
    virtual ~Scheduler() = default;
    virtual qint64 nowMs() const = 0;
    // Runs `task` once after `ms` on the event loop.
    virtual void singleShot(int ms, std::function<void()> task) = 0;
};

// Real time on the Qt event loop.
class QtScheduler : public Scheduler
{
public:
    qint64 nowMs() const override;
    void singleShot(int ms, std::function<void()> task) override;
};
