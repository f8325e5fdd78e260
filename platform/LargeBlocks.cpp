#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
constexpr std::size_t kPageBytes = 4096;

std::size_t RoundUpTo(std::size_t n, std::size_t unit)
{
    return (n + unit - 1) / unit * unit;
}

} // namespace

void* AllocateLargeBlock(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePageBytes)
        return nullptr;
    const std::size_t length = RoundUpTo(bytes, kPageBytes);
    // Mapped one huge page longer, then trimmed to a start on a huge-page boundary.
    const std::size_t mapped = length + kHugePageBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUpTo(start, kHugePageBytes);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::size_t tail = mapped - (aligned - start) - length;
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, length, MADV_HUGEPAGE);  // a hint: ordinary pages serve as well
#endif
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes)
{
    if (block)
        munmap(block, RoundUpTo(bytes, kPageBytes));
}

namespace {

// Gives advice to the pages that lie wholly within [start, start + bytes).
void AdviseWholePages(void* start, std::size_t bytes, int advice)
{
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    if (!start || bytes > UINTPTR_MAX - from)
        return;
    const std::uintptr_t first = RoundUpTo(from, kPageBytes);
    const std::uintptr_t end = (from + bytes) / kPageBytes * kPageBytes;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, advice);
}

} // namespace

void AdviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    if (!start || bytes < kHugePageAdviceBytes || bytes > UINTPTR_MAX - from)
        return;
    const std::uintptr_t first = RoundUpTo(from, kHugePageBytes);
    const std::uintptr_t end = (from + bytes) / kHugePageBytes * kHugePageBytes;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
#endif
}

void ReleaseLargeBlockPages(void* start, std::size_t bytes) { AdviseWholePages(start, bytes, MADV_DONTNEED); }

void UseSmallPagesInLargeBlock([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#ifdef MADV_NOHUGEPAGE
    AdviseWholePages(start, bytes, MADV_NOHUGEPAGE);
#else
#endif
}

} // namespace platform
