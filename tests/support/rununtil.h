#pragma once
// Runs the event loop until a condition holds, for tests that wait on real sockets and threads.

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Returns `done()` once it holds, or when the watchdog ends a hung test; nothing is timed.
inline bool runUntil(const std::function<bool()> &done, int watchdogMs = 20000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(watchdogMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
