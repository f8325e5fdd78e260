/*
 * Asks the system afresh on each call; a failed query gives 1 processor, 0 bytes or an empty
 * folder.
 */
#include "platform/SystemInfo.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <climits>

namespace platform {

uint32_t ProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? uint32_t(count) : 1u;
}

uint64_t PhysicalMemoryBytes()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return uint64_t(info.totalram) * info.mem_unit;
}

uint64_t AvailableMemoryBytes()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    // The counts are in units of mem_unit bytes and are widened to 64 bits before multiplying.
    return (uint64_t(info.freeram) + info.bufferram) * info.mem_unit;
}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string folder(path, size_t(length));
    size_t slash = folder.rfind('/');
    // Keeps the slash: "/opt/app/tool" gives "/opt/app/".
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

} // namespace platform
