#pragma once
// Large blocks of memory straight from the system, for tables of hundreds of megabytes.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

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
// Asks that the huge pages lying wholly within [start, start + bytes) be made whole at their
// first touch: for a fresh table of megabytes that rays read (fewer address translations to
// miss), advised before it is first written. Blocks under kHugePageAdviceBytes are left as they
// are. A hint, nothing where the system lacks it.
inline constexpr std::size_t kHugePageAdviceBytes = std::size_t(4) << 20;
void AdviseHugePages(void* start, std::size_t bytes);

// Makes the pages of [start, start + bytes) resident on a thread of the process's own, ahead of
// the caller's first writes there, so that the system's clearing of fresh pages is not the
// caller's: for the spare room of a table that is filled element by element. Nothing changes in
// the memory's contents. A hint: nothing where the system cannot (before Linux 5.14), and a
// request is dropped when the thread is far behind.
void WarmPagesAhead(void* start, std::size_t bytes);
// Forgets the requests of WarmPagesAhead within [start, start + bytes) and waits for one in
// progress there: before that memory is given back to the system.
void ForgetWarmPages(void* start, std::size_t bytes);

// std::allocator, with each block of kHugePageAdviceBytes and more advised for huge pages
// before its elements are made (and given back with no page warming left in it).
template <class T>
struct SHugePageAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = SHugePageAllocator<U>;
    };
    SHugePageAllocator() = default;
    template <class U>
    SHugePageAllocator(const SHugePageAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        T* p = std::allocator<T>::allocate(n);
        AdviseHugePages(p, n * sizeof(T));
        return p;
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) >= kHugePageAdviceBytes)
            ForgetWarmPages(p, n * sizeof(T));
        std::allocator<T>::deallocate(p, n);
    }
};
template <class T>
using CHugePageVector = std::vector<T, SHugePageAllocator<T>>;

} // namespace platform
