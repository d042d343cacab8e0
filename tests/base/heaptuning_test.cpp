// After the tuning, a large block freed does not raise the allocator's threshold: the next large
// block is mapped from the system again (and so goes back to it when freed), not carved from a
// heap that would keep the memory.
#include "base/heaptuning.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    void *next = std::malloc(2 << 20);
    ASSERT_NE(next, nullptr);
    const std::size_t mappedAfter = mallinfo2().hblks;
    std::free(next);
    EXPECT_EQ(mappedAfter, mappedBefore + 1);
#endif
}
