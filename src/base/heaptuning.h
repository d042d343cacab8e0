#pragma once

#include "base/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>

// Makes the allocator hand every large block (a decoded picture, a texture) straight back to the
// system when it is freed. By default glibc raises its threshold for such blocks to the size of
// the last one freed, after which decoded pictures come from the heap, and a display that turns
// full-screen pictures all day keeps a growing heap it never returns. Also keeps the top of the
// heap between updates (see QuietHeapTrim for when it goes back). Call once, at start.
void returnLargeBlocksToTheSystem();

// This process's resident memory in MB, from /proc; -1 where that cannot be read.
double residentMemoryMb();

// Gives the free pages inside the heap back to the system. glibc returns only the top of its
// heap by itself; the blocks freed between live ones stay resident.
void giveFreeHeapBack();

// Gives the heap's free pages back once the display has been quiet for a while. Taking in a big
// cart frees megabytes between blocks that live on; without this a cleared cart would keep them
// resident all day. While events keep coming the heap is mostly left alone: its free pages are
// what the next update reuses without asking the system for them again. Only once every 30 s of
// such a stream is it trimmed anyway, so that a display that is never quiet for long does not
// keep tens of megabytes of free pages resident.
class QuietHeapTrim
{
public:
    static constexpr std::chrono::milliseconds kQuiet{2000};
    static constexpr std::chrono::milliseconds kBusy{30000};

    explicit QuietHeapTrim(Scheduler &scheduler, std::chrono::milliseconds quiet = kQuiet,
                           std::function<void()> trim = giveFreeHeapBack);
    ~QuietHeapTrim();
    QuietHeapTrim(const QuietHeapTrim &) = delete;
    QuietHeapTrim &operator=(const QuietHeapTrim &) = delete;

    // Something happened: the heap is trimmed once nothing more has for the quiet time.
    void activity();

private:
    struct Pending
    {
        qint64 lastActivityMs = 0;
        qint64 busySinceMs = -1; // the first activity since the last trim
        bool armed = false;
    };
    void arm(qint64 delayMs);

    Scheduler &m_scheduler;
    const qint64 m_quietMs;
    std::function<void()> m_trim;
    // Shared with the scheduled check, which may outlive this object inside the scheduler.
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};
