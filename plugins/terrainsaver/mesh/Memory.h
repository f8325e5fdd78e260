// Allocation wrappers of the mesh library: a failed allocation never answers null but throws
// MemErrorX with the byte count asked for. A request for zero bytes is not a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yqk {

void* AllocWords(int32_t count);  // 32-bit elements
void* AllocBytes(int32_t count);
void* AllocPairs(int32_t count);  // 8-byte elements
// Reallocates to newCount 4-byte elements (the old count is not used).
void* ReallocInts(void* storage, int32_t oldCount, int32_t newCount);
// The same routine under its older name.
inline void* ReallocWords(void* storage, int32_t oldCount, int32_t newCount)
{
    return ReallocInts(storage, oldCount, newCount);
}
void* ReallocBytes(void* storage, int32_t oldCount, int32_t newCount);
void* ReallocPairs(void* storage, int32_t oldCount, int32_t newCount);
// 12-byte points (the old count is not used).
void* ReallocPoints(void* storage, int32_t oldCount, int32_t newCount);

// Reallocates an array of pointers to newCapacity, moving the elements from gap on up by one.
void** ReallocGap(void** items, int32_t count, int32_t gap, int32_t newCapacity);

// The storage for count elements of elementSize bytes, reallocated; the common body of the above.
void* ReallocElements(void* storage, int32_t newCount, size_t elementSize);
void* AllocElements(int32_t count, size_t elementSize);

}  // namespace yqk
