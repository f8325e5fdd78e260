#pragma once
// Processor count, memory status and the program's location, read from the system.

#include <cstdint>
#include <string>

namespace platform {

// Online processors; at least 1.
uint32_t ProcessorCount();

// Total and currently available physical memory in bytes.
uint64_t PhysicalMemoryBytes();
uint64_t AvailableMemoryBytes();

// The folder that holds the running program file, with a trailing '/'; empty when unknown.
std::string ProgramFolder();

// Whether the processor runs AVX2 instructions (asked once): the pixel and memory loops that
// have a form of their own for it choose it at run time.
inline bool ProcessorHasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

} // namespace platform
