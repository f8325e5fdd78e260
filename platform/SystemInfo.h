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

} // namespace platform
