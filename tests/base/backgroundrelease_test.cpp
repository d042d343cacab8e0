// Freeing on a thread of its own: where values are freed, that all of them are, and the bound
// on what may wait.
#include "base/backgroundrelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Where and how often probes were freed; a probe can be made to hold its thread until opened.
struct Record
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> freedOn;
    bool open = true;
    bool holding = false;
};

struct Probe
{
    Record *record = nullptr;
    bool holds = false;
    explicit Probe(Record &r, bool hold = false) : record(&r), holds(hold) {}
    Probe(Probe &&other) noexcept : record(std::exchange(other.record, nullptr)), holds(other.holds) {}
    Probe &operator=(Probe &&) = delete;
    ~Probe()
    {
        if (!record)
            return;
        std::unique_lock lock(record->mutex);
        if (holds) {
            record->holding = true;
            record->changed.notify_all();
            record->changed.wait(lock, [this] { return record->open; });
        }
        record->freedOn.push_back(std::this_thread::get_id());
        record->changed.notify_all();
    }
};

// Opens the record as it goes: declared after the BackgroundRelease, it lets a held probe go
// before the release's destructor waits for its thread, so a failing check cannot hang the test.
struct Opener
{
    Record &record;
    ~Opener()
    {
        {
            const std::lock_guard lock(record.mutex);
            record.open = true;
        }
        record.changed.notify_all();
    }
};

TEST(BackgroundRelease, FreesOnAThreadOfItsOwnAndEverythingByTheEnd)
{
    Record record;
    {
        BackgroundRelease release;
        for (int i = 0; i < 5; ++i)
            release.release(Probe(record));
        std::unique_lock lock(record.mutex);
        ASSERT_TRUE(record.changed.wait_for(lock, std::chrono::seconds(10), [&] { return record.freedOn.size() == 5; }));
        for (const std::thread::id &id : record.freedOn)
            EXPECT_NE(id, std::this_thread::get_id());
    }
    // Values still waiting when it goes are freed before its destructor returns.
    record.freedOn.clear();
    {
        BackgroundRelease release;
        const Opener opener{record};
        record.open = false;
        release.release(Probe(record, true));
        {
            std::unique_lock lock(record.mutex);
            ASSERT_TRUE(record.changed.wait_for(lock, std::chrono::seconds(10), [&] { return record.holding; }));
        }
        for (int i = 0; i < 3; ++i)
            release.release(Probe(record));
        EXPECT_EQ(release.waiting(), 4u);
        {
            const std::lock_guard lock(record.mutex);
            record.open = true;
        }
        record.changed.notify_all();
    }
    EXPECT_EQ(record.freedOn.size(), 4u);
}

TEST(BackgroundRelease, BeyondTheBoundTheCallerFreesAtOnce)
{
    Record record;
    record.open = false;
    BackgroundRelease release(2);
    const Opener opener{record};
    // The thread is held in the first value; two more wait; the next is freed by the caller.
    release.release(Probe(record, true));
    {
        std::unique_lock lock(record.mutex);
        ASSERT_TRUE(record.changed.wait_for(lock, std::chrono::seconds(10), [&] { return record.holding; }));
    }
    release.release(Probe(record));
    release.release(Probe(record));
    EXPECT_EQ(release.waiting(), 3u);
    {
        const std::lock_guard lock(record.mutex);
        EXPECT_TRUE(record.freedOn.empty());
    }
    release.release(Probe(record));
    {
        const std::lock_guard lock(record.mutex);
        ASSERT_EQ(record.freedOn.size(), 1u);
        EXPECT_EQ(record.freedOn.front(), std::this_thread::get_id());
    }
    EXPECT_EQ(release.waiting(), 3u);
    {
        const std::lock_guard lock(record.mutex);
        record.open = true;
    }
    record.changed.notify_all();
    std::unique_lock lock(record.mutex);
    ASSERT_TRUE(record.changed.wait_for(lock, std::chrono::seconds(10), [&] { return record.freedOn.size() == 4; }));
}

} // namespace
