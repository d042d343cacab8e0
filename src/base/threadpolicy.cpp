#include "base/threadpolicy.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

bool runAsBackgroundWork(int nice)
{
#if defined(__linux__)
    // Both calls apply to the calling thread alone: 0 for the scheduling policy, and the
    // thread's own id for the niceness (the process id would name the main thread).
    sched_param none{};
    const bool batch = sched_setscheduler(0, SCHED_BATCH, &none) == 0;
    // Never less nice than it was: a display started nicer stays so.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, id_t(gettid()));
    const bool niced = (errno == 0 && now >= nice) || setpriority(PRIO_PROCESS, id_t(gettid()), nice) == 0;
    return batch && niced;
#else
    (void)nice;
    return false;
#endif
}

unsigned usableCpuCount()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}
