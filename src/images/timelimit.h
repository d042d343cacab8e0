#pragma once
// Time limits on callback-style asynchronous steps, on the injected clock.

#include "state/displayservices.h"

#include <functional>
#include <memory>
#include <utility>

// Wraps `done` so that it runs once: with the first result given to the returned function, or
// with `fallback` when `ms` pass first on `scheduler`. Later results are dropped. The limit's
// timer goes as soon as `done` has run: a step that answers at once (a refused connection) holds
// no timer for the rest of its limit, and a burst of steps does not fill the event loop's timer
// list, which Qt searches from end to end as timers come and go. A step that drops the returned
// function without calling it still gets `fallback` in time: the timer keeps the wait going.
template <typename T>
std::function<void(T)> withTimeLimit(Scheduler &scheduler, int ms, T fallback, std::function<void(T)> done)
{
    struct Pending
    {
        std::function<void(T)> done;
        std::unique_ptr<Scheduler::Wait> limit;

        // The first call runs `done` and lets go of the timer; later calls do nothing.
        void finish(T value)
        {
            if (auto run = std::exchange(done, nullptr)) {
                limit.reset();
                run(std::move(value));
            }
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    // The timer's task owns the step until it runs or the wait is let go; letting the wait go
    // (in finish) is what breaks that cycle.
    pending->limit = scheduler.wait(ms, [pending, fallback = std::move(fallback)]() mutable {
        pending->finish(std::move(fallback));
    });
    return [pending](T result) { pending->finish(std::move(result)); };
}
