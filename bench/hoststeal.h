#pragma once
// The CPU time a virtual machine's host takes from the CPUs this process may run on, for its other
// guests: the steal column of /proc/stat, summed over the CPUs of the process's affinity mask. A
// thread the guest counts as running may meanwhile not run at all, so a benchmark's latency
// figures are read beside it. Linux only; elsewhere, or where the file cannot be read, nothing.

#include <optional>

#ifdef __linux__
#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#endif

namespace hoststeal {

struct Reading
{
    double stolenMs = 0;
    int cpus = 0;
};

inline std::optional<Reading> read()
{
#ifdef __linux__
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0)
        return std::nullopt;
    std::ifstream stat("/proc/stat");
    if (!stat)
        return std::nullopt;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    Reading reading;
    std::string line;
    while (std::getline(stat, line)) {
        // "cpu3 user nice system idle iowait irq softirq steal ..."; the line of all CPUs is "cpu ".
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] == ' ')
            continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        unsigned long long value = 0, steal = 0;
        fields >> cpu;
        for (int column = 1; column <= 8 && fields >> value; ++column)
            if (column == 8)
                steal = value;
        if (!fields || cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &mask))
            continue;
        reading.stolenMs += double(steal) * 1000.0 / double(ticksPerSecond);
        ++reading.cpus;
    }
    if (reading.cpus == 0)
        return std::nullopt;
    return reading;
#else
    return std::nullopt;
#endif
}

} // namespace hoststeal
