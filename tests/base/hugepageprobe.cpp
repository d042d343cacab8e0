// Starts as the display does, then reports what it got: its GLIBC_TUNABLES, and whether the
// mapping of a freshly allocated 8 MiB block is marked for huge pages ("hg" in its VmFlags), the
// name it runs under, and the open files beyond the standard three.
#include "base/heaptuning.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int, char **argv)
{
    useHugePagesForLargeBlocks(argv);
    returnLargeBlocksToTheSystem();
    auto *block = static_cast<unsigned char *>(std::malloc(8 << 20));
    if (!block)
        return 1;
    std::memset(block, 1, 8 << 20);
    const auto address = reinterpret_cast<std::uintptr_t>(block);

    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    std::string flags = "none";
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            flags = line.substr(8);
    }
    std::ifstream commFile("/proc/self/comm");
    std::string name;
    std::getline(commFile, name);
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("tunables=%s\nflags=%s\nname=%s\n", tunables ? tunables : "", flags.c_str(), name.c_str());
    // Listed before the folder is opened to list them, so that one is not among them.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string fd = entry.path().filename().string();
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (fd != "0" && fd != "1" && fd != "2" && target.string().rfind("/proc/", 0) != 0)
            std::printf("open=%s\n", target.c_str());
    }
    std::free(block);
    return 0;
}
