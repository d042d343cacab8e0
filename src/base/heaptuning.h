#pragma once

#include "base/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Makes the allocator hand every large block (a decoded picture, a texture) straight back to the
// system when it is freed. By default glibc raises its threshold for such blocks to the size of
// the last one freed, after which decoded pictures come from the heap, and a display that turns
// full-screen pictures all day keeps a growing heap it never returns. Also keeps the top of the
// heap between updates (see QuietHeapTrim for when it goes back). Call once, at start.
void returnLargeBlocksToTheSystem();

// Restarts the program (same arguments, same process id) with glibc's allocator asked to back its
// large blocks and the growth of its heap with transparent huge pages. A big cart arrives as a few
// blocks of megabytes that are mapped fresh for every update; in small pages each megabyte costs
// 256 page faults, and on a virtual machine a fault can cost tens of microseconds. Nothing is
// restarted when the environment already decides it, or when the system's setting is not the
// common "madvise" (with "always" large mappings get huge pages anyway, with "never" none can).
// Returns when nothing was restarted. Call first thing in main, before any thread exists.
void useHugePagesForLargeBlocks(char **argv);

// What GLIBC_TUNABLES should become to ask for huge pages, given its current value (null when
// unset); empty when it already decides that itself.
std::string tunablesAskingForHugePages(const char *current);

// Whether the system's transparent huge page setting (the text of
// /sys/kernel/mm/transparent_hugepage/enabled) gives huge pages only to memory that asks.
bool hugePagesOnlyOnRequest(std::string_view setting);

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
