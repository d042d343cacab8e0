/*
 * Checks that a thread can turn itself into low-priority batch work and count the CPUs open to it.
 * The changes are made inside short-lived threads, so the thread running the tests keeps its own
 * settings. On platforms other than Linux both tests are skipped.
 */
#include "base/threadpolicy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
struct Policy
{
    int scheduler = -1;
    int nice = 0;
};

Policy callingThreadPolicy()
{
    // A nice value of -1 is valid, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    // Linux keeps niceness per thread, so the thread id reads this thread's value alone.
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    EXPECT_EQ(errno, 0);
    return {sched_getscheduler(0), nice};
}
#endif

TEST(ThreadPolicy, MarksTheCallingThreadAloneAsNiceBatchWork)
{
#if !defined(__linux__)
    GTEST_SKIP() << "only Linux schedules batch work";
#else
    const Policy mainBefore = callingThreadPolicy();
    ASSERT_EQ(mainBefore.scheduler, SCHED_OTHER);
    // Without privileges niceness can only go up, so a start above 10 could never give the worker
    // exactly 10.
    ASSERT_LT(mainBefore.nice, 10) << "the test needs room to be nicer";

    Policy worker;
    Policy nicerWorker;
    bool marked = false;
    bool markedNicer = false;
    // The captured locals are read only after the join.
    std::thread([&] {
        marked = runAsBackgroundWork(10);
        worker = callingThreadPolicy();
        // A thread already nicer than asked stays as nice as it was.
        setpriority(PRIO_PROCESS, id_t(gettid()), 15);
        markedNicer = runAsBackgroundWork(12);
        nicerWorker = callingThreadPolicy();
    }).join();

    EXPECT_TRUE(marked);
    EXPECT_EQ(worker.scheduler, SCHED_BATCH);
    EXPECT_EQ(worker.nice, 10);
    EXPECT_TRUE(markedNicer);
    EXPECT_EQ(nicerWorker.nice, 15);
    // The thread that started it runs as it did.
    const Policy mainAfter = callingThreadPolicy();
    EXPECT_EQ(mainAfter.scheduler, mainBefore.scheduler);
    EXPECT_EQ(mainAfter.nice, mainBefore.nice);
#endif
}

// A thread pinned to one CPU counts one; unpinned, it counts what it was allowed before.
TEST(ThreadPolicy, CountsTheCpusTheThreadMayRunOn)
{
#if !defined(__linux__)
    GTEST_SKIP() << "affinity is read on Linux";
#else
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    unsigned pinned = 0;
    unsigned unpinned = 0;
    std::thread([&] {
        // Must come before the pinning, which would cut the count to one.
        unpinned = usableCpuCount();
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        // If pinning fails, pinned stays 0 and the check below reports it.
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            pinned = usableCpuCount();
    }).join();
    EXPECT_EQ(unpinned, unsigned(CPU_COUNT(&allowed)));
    EXPECT_EQ(pinned, 1u);
#endif
}

} // namespace
