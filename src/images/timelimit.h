#pragma once
// Time limits on callback-style asynchronous steps, on the injected clock.

#include "state/displayservices.h"

#include <functional>
#include <memory>
#include <utility>

// Wraps `done` so that it runs once: with the first result given to the returned function, or
// with `fallback` when `ms` pass first on `scheduler`. Later results are dropped.
template <typename T>
std::function<void(T)> withTimeLimit(Scheduler &scheduler, int ms, T fallback, std::function<void(T)> done)
{
    auto once = std::make_shared<std::function<void(T)>>(std::move(done));
    scheduler.singleShot(ms, [once, fallback = std::move(fallback)]() mutable {
        if (auto run = std::exchange(*once, nullptr))
            run(std::move(fallback));
    });
    return [once](T result) {
        if (auto run = std::exchange(*once, nullptr))
            run(std::move(result));
    };
}
