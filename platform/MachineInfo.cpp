/*
 * Asks the kernel for its version, memory figures and random bytes, and picks the architecture
 * code at compile time; the functions share no state and may be called in any order.
 */
#include "platform/MachineInfo.h"

#include "platform/SystemInfo.h"

#include <sys/random.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

SOsVersion KernelVersion()
{
    SOsVersion version;
    utsname name{};
    if (uname(&name) == 0) {
        unsigned major = 0, minor = 0;
        // A release of "6.1.0-13" gives 6 and 1. With one number readable minor stays 0, with none
        // the version stays 0.0.
        if (std::sscanf(name.release, "%u.%u", &major, &minor) >= 1) {
            version.major = major;
            version.minor = minor;
        }
    }
    return version;
}

uint32_t ProcessorArchitecture()
{
#if defined(__x86_64__)
    return 8664;
#elif defined(__i386__)
    return 386;
#else
    return 0;
#endif
}

SMemoryStatus MemoryStatus()
{
    SMemoryStatus status;
    status.totalPhysical = PhysicalMemoryBytes();
    status.availPhysical = AvailableMemoryBytes();
    // The address space: the process's limit when one is set, else the 47 bits of user space.
    rlimit limit{};
    status.totalVirtual = uint64_t(1) << 47;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        status.totalVirtual = uint64_t(limit.rlim_cur);
    // Stays 0 when statm cannot be read, so the whole address space then counts as available.
    uint64_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0;
        if (std::fscanf(f, "%llu", &size) == 1)
            pages = size;
        std::fclose(f);
    }
    const uint64_t inUse = pages * uint64_t(sysconf(_SC_PAGESIZE));
    // A limit set below what is already mapped would wrap the unsigned subtraction.
    status.availVirtual = inUse < status.totalVirtual ? status.totalVirtual - inUse : 0;
    return status;
}

bool RandomBytes(void* buffer, size_t size)
{
    auto* p = static_cast<unsigned char*>(buffer);
    // getrandom may deliver less than asked, so the rest is requested again; on failure the buffer
    // may be partly filled.
    while (size > 0) {
        const ssize_t got = getrandom(p, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        size -= size_t(got);
    }
    return true;
}

} // namespace platform
