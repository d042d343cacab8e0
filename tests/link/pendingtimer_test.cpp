#include "link/pendingtimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

qsizetype liveTimers()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QCoreApplication::instance()->findChildren<QTimer *>().size();
}

// On the real event loop, a timer called off leaves nothing behind: a retry re-armed for every
// new store, a thousand times a second, must not fill the loop with dead timers for minutes.
TEST(PendingTimerOnTheEventLoop, aTimerCalledOffHoldsNothingAndOneLeftRunsOnce)
{
    QtScheduler scheduler;
    const qsizetype before = liveTimers();
    int retries = 0;
    PendingTimer retry;
    for (int i = 0; i < 1000; ++i)
        retry = PendingTimer(scheduler, std::chrono::seconds(20), [&retries] { ++retries; });
    EXPECT_EQ(liveTimers(), before + 1) << "only the last one is still waiting";
    retry.cancel();
    EXPECT_EQ(liveTimers(), before);

    int runs = 0;
    PendingTimer once(scheduler, std::chrono::milliseconds(1), [&runs] { ++runs; });
    ASSERT_TRUE(QTest::qWaitFor([&runs] { return runs > 0; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(once.isPending());
    EXPECT_EQ(liveTimers(), before);
    EXPECT_EQ(retries, 0);

    // A task may re-arm its own timer, as the keep-alive ping does.
    int beats = 0;
    PendingTimer beat;
    std::function<void()> rearm = [&] {
        if (++beats < 3)
            beat = PendingTimer(scheduler, std::chrono::milliseconds(1), rearm);
    };
    beat = PendingTimer(scheduler, std::chrono::milliseconds(1), rearm);
    ASSERT_TRUE(QTest::qWaitFor([&beats] { return beats == 3; }, 2000));
    EXPECT_EQ(liveTimers(), before);
}

} // namespace
