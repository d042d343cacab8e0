#include "base/heaptuning.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold turns the adjustment off. 3 MiB is below a decoded full-screen page from
    // 1024×768 up, and above most blocks of a big cart, which then come from the heap. (Blocks up
    // to 16 MiB from one heap for all threads made a 2,000-line cart twice as fast, but kept
    // up to 30 MB more resident while events kept coming.)
    mallopt(M_MMAP_THRESHOLD, 3 * 1024 * 1024);
    // The top of the heap is kept up to 16 MiB rather than given back after every update: a
    // stream of big carts reuses it instead of faulting fresh pages in each time (on a virtual
    // machine a fault can cost tens of microseconds). QuietHeapTrim gives it back once quiet.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

double residentMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return -1;
}

void giveFreeHeapBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QuietHeapTrim::QuietHeapTrim(Scheduler &scheduler, std::chrono::milliseconds quiet, std::function<void()> trim)
    : m_scheduler(scheduler), m_quietMs(quiet.count()), m_trim(std::move(trim))
{
}

QuietHeapTrim::~QuietHeapTrim() = default;

void QuietHeapTrim::activity()
{
    m_pending->lastActivityMs = m_scheduler.steadyMs();
    if (m_pending->busySinceMs < 0)
        m_pending->busySinceMs = m_pending->lastActivityMs;
    // One check at a time: a stream of events does not pile up timers.
    if (!m_pending->armed)
        arm(m_quietMs);
}

void QuietHeapTrim::arm(qint64 delayMs)
{
    m_pending->armed = true;
    std::weak_ptr<Pending> pending = m_pending;
    m_scheduler.singleShot(int(delayMs), [this, pending] {
        const std::shared_ptr<Pending> alive = pending.lock();
        if (!alive)
            return;
        alive->armed = false;
        const qint64 now = m_scheduler.steadyMs();
        const qint64 quietFor = now - alive->lastActivityMs;
        const bool quiet = quietFor >= m_quietMs;
        const bool busyLong = now - alive->busySinceMs >= kBusy.count();
        if (quiet || busyLong) {
            alive->busySinceMs = quiet ? -1 : now;
            if (m_trim)
                m_trim();
        }
        if (!quiet)
            arm(m_quietMs - quietFor);
    });
}
