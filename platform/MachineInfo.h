#pragma once
// The machine and operating system as the framework describes them: the kernel's version,
// the processor's architecture code, memory status and random bytes.

#include <cstddef>
#include <cstdint>

namespace platform {

struct SOsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
};
// The running kernel's release, e.g. 6.1.
SOsVersion KernelVersion();

// The processor architecture code: 386 for 32-bit x86, 8664 for x86-64, 0 otherwise.
uint32_t ProcessorArchitecture();

// Physical memory and the process's address space, in bytes.
struct SMemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availPhysical = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;
};
SMemoryStatus MemoryStatus();

// Fills the buffer from the system's random generator; false when it cannot.
bool RandomBytes(void* buffer, size_t size);

} // namespace platform
