// After the tuning, a large block freed does not raise the allocator's threshold: the next large
// block is mapped from the system again (and so goes back to it when freed), not carved from a
// heap that would keep the memory.
#include "base/heaptuning.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TEST(HeapTuningTest, aLargeBlockAfterAFreedLargerOneIsStillMapped)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only glibc's own allocator has the threshold";
#else
    returnLargeBlocksToTheSystem();
    void *picture = std::malloc(8 << 20);
    ASSERT_NE(picture, nullptr);
    std::free(picture);
    const std::size_t mappedBefore = mallinfo2().hblks;
    void *next = std::malloc(4 << 20);
    ASSERT_NE(next, nullptr);
    const std::size_t mappedAfter = mallinfo2().hblks;
    std::free(next);
    EXPECT_EQ(mappedAfter, mappedBefore + 1);
#endif
}

// Blocks freed below one that lives on stay resident until the heap is trimmed.
TEST(HeapTuningTest, freePagesBetweenLiveBlocksAreGivenBack)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only glibc's own allocator keeps them";
#else
    returnLargeBlocksToTheSystem();
    const double before = residentMemoryMb();
    // 32 MB in blocks well under the mapping threshold, each followed by a small block that lives
    // on, so no freed block can join the top of the heap, which glibc gives back by itself.
    std::vector<void *> blocks;
    std::vector<void *> pins;
    for (int i = 0; i < 512; ++i) {
        blocks.push_back(std::malloc(64 << 10));
        pins.push_back(std::malloc(2048));
        ASSERT_NE(blocks.back(), nullptr);
        ASSERT_NE(pins.back(), nullptr);
        std::memset(blocks.back(), 1, 64 << 10);
    }
    for (void *block : blocks)
        std::free(block);
    const double freed = residentMemoryMb();
    giveFreeHeapBack();
    const double trimmed = residentMemoryMb();
    for (void *pin : pins)
        std::free(pin);
    ASSERT_GT(before, 0);
    ASSERT_GT(freed - before, 16) << "the freed blocks stay resident until the trim";
    EXPECT_LT(trimmed - before, (freed - before) / 4)
        << "resident " << before << " MB at first, " << freed << " after the frees, " << trimmed << " after the trim";
#endif
}

// The trim waits for a quiet time after the last activity; a stream of activity puts it off
// without piling up timers, and an object gone before its check trims nothing.
TEST(HeapTuningTest, theHeapIsTrimmedOnceTheDisplayIsQuiet)
{
    ManualScheduler scheduler;
    int trims = 0;
    {
        QuietHeapTrim trim(scheduler, std::chrono::milliseconds(2000), [&trims] { ++trims; });
        scheduler.advance(10'000);
        EXPECT_EQ(trims, 0) << "nothing happened, nothing to give back";
        for (int i = 0; i < 100; ++i) { // an event every 100 ms for 10 s
            trim.activity();
            scheduler.advance(100);
        }
        EXPECT_EQ(trims, 0);
        EXPECT_LE(scheduler.pending(), 1u);
        scheduler.advance(1899);
        EXPECT_EQ(trims, 0);
        scheduler.advance(1);
        EXPECT_EQ(trims, 1) << "2 s after the last event";
        scheduler.advance(10'000);
        EXPECT_EQ(trims, 1);

        // A stream that never pauses for the quiet time is trimmed once every 30 s of it.
        for (int i = 0; i < 650; ++i) { // an event every 100 ms for 65 s
            trim.activity();
            scheduler.advance(100);
        }
        EXPECT_EQ(trims, 3) << "after 30 s and 60 s of the stream";
        EXPECT_LE(scheduler.pending(), 1u);
        scheduler.advance(2000);
        EXPECT_EQ(trims, 4) << "and once it is quiet";
        trim.activity();
    }
    scheduler.advance(10'000);
    EXPECT_EQ(trims, 4) << "gone before its check, it trims nothing";
}

// The quiet time is measured on the steady clock: a wall clock set back an hour (or forward)
// between the last event and the check neither puts the trim off nor brings it forward.
TEST(HeapTuningTest, aWallClockSetBackOrForwardLeavesTheQuietTimeAlone)
{
    for (const qint64 step : {-3'600'000LL, 3'600'000LL}) {
        SCOPED_TRACE(step);
        ManualScheduler scheduler;
        int trims = 0;
        QuietHeapTrim trim(scheduler, std::chrono::milliseconds(2000), [&trims] { ++trims; });
        trim.activity();
        scheduler.advance(1000);
        scheduler.now += step;
        trim.activity();
        scheduler.advance(1999);
        EXPECT_EQ(trims, 0);
        scheduler.advance(1);
        EXPECT_EQ(trims, 1) << "2 s after the last event";
    }
}
