#include "base/heaptuning.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <cstdlib> // defines __GLIBC__ where it applies
#include <fstream>
#include <iterator>

#include <unistd.h>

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

std::string tunablesAskingForHugePages(const char *current)
{
    const std::string_view now = current ? current : "";
    if (now.find("glibc.malloc.hugetlb") != std::string_view::npos)
        return {}; // someone chose already, perhaps to turn it off
    std::string wanted(now);
    if (!wanted.empty())
        wanted += ':';
    return wanted + "glibc.malloc.hugetlb=1";
}

bool hugePagesOnlyOnRequest(std::string_view setting)
{
    return setting.find("[madvise]") != std::string_view::npos;
}

void useHugePagesForLargeBlocks(char **argv)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // The environment first: after the restart it already decides, and nothing more is read.
    const char *before = std::getenv("GLIBC_TUNABLES");
    const std::string wanted = tunablesAskingForHugePages(before);
    if (wanted.empty())
        return;
    // With "always" every large mapping gets huge pages anyway; with "never" none can.
    // Read and closed before the restart, which would otherwise inherit the open file.
    const std::string setting = [] {
        std::ifstream settingFile("/sys/kernel/mm/transparent_hugepage/enabled");
        return std::string((std::istreambuf_iterator<char>(settingFile)), std::istreambuf_iterator<char>());
    }();
    if (!hugePagesOnlyOnRequest(setting))
        return;
    const std::string kept = before ? before : "";
    if (setenv("GLIBC_TUNABLES", wanted.c_str(), 1) != 0)
        return;
    // By its own path, not /proc/self/exe: the process keeps its name ("customer-display", not
    // "exe") for ps, top and the logs. A program replaced on disk since it started cannot be
    // restarted this way and carries on as it is.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        execv(path, argv);
    }
    // Could not restart: carry on as things are, and leave the environment as it was.
    if (before)
        setenv("GLIBC_TUNABLES", kept.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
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
