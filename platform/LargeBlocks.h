#pragma once
// Large blocks of memory straight from the system, for tables of hundreds of megabytes.

#include <cstddef>

namespace platform {

// A zero-filled block of at least bytes, in huge pages where the system grants them (far fewer
// page faults when the block is first written); null when the system has no memory for it.
void* AllocateLargeBlock(std::size_t bytes);
// Gives back a block of AllocateLargeBlock with the same byte count; null does nothing.
void FreeLargeBlock(void* block, std::size_t bytes);
// Gives the system back the pages that lie wholly within [start, start + bytes) of a block of
// AllocateLargeBlock, which stays mapped: those pages read as zero when next touched.
void ReleaseLargeBlockPages(void* start, std::size_t bytes);
// Asks that the pages wholly within [start, start + bytes) of a block of AllocateLargeBlock be
// ordinary pages, each made resident only when first touched (a huge page is made whole at its
// first touch): for a table written piece by piece while other memory is given back. A hint.
void UseSmallPagesInLargeBlock(void* start, std::size_t bytes);

} // namespace platform
