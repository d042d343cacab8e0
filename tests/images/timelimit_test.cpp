// The time limit on an asynchronous step: `done` runs once, with the step's answer or the
// fallback, whichever comes first; and once it has run, the limit holds nothing.
#include "images/timelimit.h"

#include "support/fakes.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

TEST(TimeLimitTest, DoneRunsOnceWithTheAnswerOrTheFallbackWhicheverComesFirst)
{
    ManualScheduler scheduler;
    std::vector<int> got;
    const auto record = [&got](int value) { got.push_back(value); };

    auto answer = withTimeLimit<int>(scheduler, 100, -1, record);
    answer(7);
    answer(8);
    scheduler.advance(100);
    EXPECT_EQ(got, std::vector<int>{7}) << "the answer, once; the limit then does nothing";

    got.clear();
    auto late = withTimeLimit<int>(scheduler, 100, -1, record);
    scheduler.advance(99);
    EXPECT_TRUE(got.empty());
    scheduler.advance(1);
    late(7);
    EXPECT_EQ(got, std::vector<int>{-1}) << "the fallback at the limit; the late answer dropped";

    // A step that lets go of its callback without ever answering still ends, at the limit.
    got.clear();
    withTimeLimit<int>(scheduler, 100, -1, record);
    scheduler.advance(100);
    EXPECT_EQ(got, std::vector<int>{-1});
}

// On the real event loop: a step that answered at once keeps no timer (and nothing it holds)
// for the rest of its limit. A store change starts a catalog fetch with a 20 s limit; a burst
// of them used to leave thousands of timers that every later timer had to be sorted among.
TEST(TimeLimitTest, AnAnsweredStepLetsGoOfItsTimerAtOnce)
{
    QtScheduler scheduler;
    auto held = std::make_shared<int>(0);
    std::optional<std::shared_ptr<int>> got;
    auto answer = withTimeLimit<std::shared_ptr<int>>(scheduler, 20000, held,
                                                      [&got](std::shared_ptr<int> value) { got = std::move(value); });
    EXPECT_EQ(held.use_count(), 2) << "the fallback is kept while the step runs";
    answer(nullptr);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(held.use_count(), 1) << "the limit's timer still holds the fallback";
}

} // namespace
