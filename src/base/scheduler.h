#pragma once
// Time as the display sees it, injected so that timers and gestures are tested without waiting.

#include <QtGlobal>

#include <functional>
#include <memory>

// Time: the wall clock, a clock for intervals, and one-shot timers.
class Scheduler
{
public:
    // A wait started with wait(): letting it go calls it off.
    class Wait
    {
    public:
        virtual ~Wait() = default;
    };

    virtual ~Scheduler() = default;
    // The wall clock, for times that are stored or compared with stored ones.
    virtual qint64 nowMs() const = 0;
    // A clock that only moves forward, for how long something has taken or waited. The wall
    // clock of a display that runs for years gets set back and forward (time service corrections,
    // a machine that started with the wrong date); an interval measured on it could come out an
    // hour negative. Only differences between two readings mean anything. By default the wall
    // clock, for schedulers whose time moves only when told to.
    virtual qint64 steadyMs() const { return nowMs(); }
    // Runs `task` once after `ms` on the event loop.
    virtual void singleShot(int ms, std::function<void()> task) = 0;
    // Runs `task` once after `ms` unless the wait returned has gone by then. Here the task is
    // only skipped, and its timer runs out as started; a scheduler whose timers can be dropped
    // drops it, so that waits called off by the thousand hold nothing.
    virtual std::unique_ptr<Wait> wait(int ms, std::function<void()> task);
};

// Real time on the Qt event loop.
class QtScheduler : public Scheduler
{
public:
    qint64 nowMs() const override;
    qint64 steadyMs() const override;
    void singleShot(int ms, std::function<void()> task) override;
    std::unique_ptr<Wait> wait(int ms, std::function<void()> task) override;
};
