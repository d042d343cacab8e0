/*
 * Checks the JSON text of the messages the display sends over its link, and that a PendingTimer
 * which is cancelled, replaced or destroyed does not run its task. Each test walks a table of
 * cases; the timer cases act on a started timer, then move a ManualScheduler past its time.
 */
#include "link/clientmessageevent.h"
#include "link/pendingtimer.h"
#include "support/fakes.h"

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(ClientMessageEvent, WritesAllFiveKeysInOrderWithNoneAsNull)
{
    struct Case
    {
        const char *name;
        ClientMessageEvent event;
        std::string expected;
    };
    // The initializers give name, room, request time, owner and data, a different order from the
    // JSON keys. Comparing serialized text also checks the order of the keys.
    const std::vector<Case> cases{
        {"pong", ClientMessageEvent::pong(),
         R"({"event":"pusher:pong","data":null,"owner":null,"room":null,"request_time":null})"},
        {"every field set",
         ClientMessageEvent{"client-x", "room-1", 1700000000, "me", boost::json::object{{"a", 1}}},
         R"({"event":"client-x","data":{"a":1},"owner":"me","room":"room-1","request_time":1700000000})"},
        {"only the request time", ClientMessageEvent{"e", nullptr, "t", nullptr, nullptr},
         R"({"event":"e","data":null,"owner":null,"room":null,"request_time":"t"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boost::json::serialize(c.event.toJson()), c.expected);
    }
}

TEST(ClientMessageEvent, SubscriptionNamesTheChannel)
{
    // The channel is written as a JSON string even when it is all digits, with quotes and
    // backslashes escaped.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"123", R"({"event":"pusher:subscribe","data":{"channel":"123"}})"},
        {"0", R"({"event":"pusher:subscribe","data":{"channel":"0"}})"},
        {"a\"b\\", R"({"event":"pusher:subscribe","data":{"channel":"a\"b\\"}})"},
    };
    for (const auto &[channel, expected] : cases) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(subscriptionMessage(channel), expected);
    }
}

// What is done to a started timer before its time comes; each must keep its task from running.
TEST(PendingTimer, CancelledReplacedOrReleasedTimersNeverRun)
{
    struct Case
    {
        const char *name;
        std::function<void(PendingTimer &, ManualScheduler &, int &)> before;
        int expectedRuns;
    };
    const std::vector<Case> cases{
        {"left alone", [](PendingTimer &, ManualScheduler &, int &) {}, 1},
        {"cancelled", [](PendingTimer &timer, ManualScheduler &, int &) { timer.cancel(); }, 0},
        {"replaced by another timer",
         [](PendingTimer &timer, ManualScheduler &clock, int &runs) {
             // Assignment has to drop the first task: a count of 10 means the new one alone ran,
             // 11 would mean both did.
             timer = PendingTimer(clock, std::chrono::milliseconds(2000), [&runs] { runs += 10; });
         },
         10},
        {"moved away and released",
         [](PendingTimer &timer, ManualScheduler &, int &) { PendingTimer gone = std::move(timer); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler clock;
        int runs = 0;
        PendingTimer timer(clock, std::chrono::milliseconds(1000), [&runs] { ++runs; });
        c.before(timer, clock, runs);
        clock.advance(999);
        EXPECT_EQ(runs, 0);
        // The clock now stands at 5999 ms, past both the 1000 ms timer and its 2000 ms
        // replacement, so a task still pending would have run.
        clock.advance(5000);
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_FALSE(timer.isPending());
    }
}

} // namespace
