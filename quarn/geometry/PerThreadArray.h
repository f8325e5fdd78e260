#pragma once
// CPerThreadArray: the per-thread state of a shape (its saved hits), one entry per render
// thread: as many as processors, at most 8, and none on a one-processor machine, where only the
// single-thread forms run. An allocation that fails leaves the array not valid; a shape answers
// IsValid through it, so that an object whose arrays could not be made is never built and the
// thread-indexed forms never meet a missing array.

#include <cstdint>
#include <memory>
#include <new>

#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ThreadSpacing.h"

template <class T>
class CPerThreadArray {
public:
    // least: entries made whatever the processor count (a shape whose single-thread form also
    // reads its entry at the ray's thread index asks for one).
    explicit CPerThreadArray(uint32_t processors = GetProcessorCount(), uint32_t least = 0)
    {
        uint32_t n = processors > kRenderThreadSlots ? kRenderThreadSlots : processors;
        if (n < 2)
            n = least;
        if (n == 0)
            return;
        entries_.reset(new (std::nothrow) SSpacedEntry<T>[n]());
        if (entries_)
            count_ = n;
        else
            failed_ = true;
    }

    bool IsValid() const { return !failed_; }
    uint32_t Count() const { return count_; }
    // The thread's entry; null for a thread without one.
    T* At(int32_t thread) { return thread >= 0 && uint32_t(thread) < count_ ? &entries_[thread].value : nullptr; }

private:
    // Entries apart (ThreadSpacing.h), so threads writing their own entries share no line.
    std::unique_ptr<SSpacedEntry<T>[]> entries_;
    uint32_t count_ = 0;
    bool failed_ = false;
};
