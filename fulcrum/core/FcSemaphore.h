#pragma once
// A readers-writer lock of N slots: an exclusive hold takes the mutex and all N slots, a
// shared hold takes one slot. Holds are not re-entrant.

#include "platform/Sync.h"

#include <cstdint>

class CFcSemaphore {
public:
    CFcSemaphore() : CFcSemaphore(1) {}
    // The slot count is at least 1 and at most what the system allows.
    explicit CFcSemaphore(uint32_t slots);
    CFcSemaphore(const CFcSemaphore&) = delete;
    CFcSemaphore& operator=(const CFcSemaphore&) = delete;

    uint32_t Slots() const { return slots_; }

    // Exclusive hold; HoldMe and ReleaseMe happen on the same thread.
    void HoldMe();
    void ReleaseMe();
    // Shared hold of one slot; any thread may release it.
    void SoftHoldMe();
    void SoftReleaseMe();

private:
    uint32_t slots_;
    platform::Semaphore semaphore_;
    platform::Mutex mutex_;
};

// An exclusive hold for the lifetime of a local object.
class CFcSemaphoreHolder {
public:
    explicit CFcSemaphoreHolder(CFcSemaphore& semaphore) : semaphore_(&semaphore) { semaphore_->HoldMe(); }
    ~CFcSemaphoreHolder() { semaphore_->ReleaseMe(); }
    CFcSemaphoreHolder(const CFcSemaphoreHolder&) = delete;
    CFcSemaphoreHolder& operator=(const CFcSemaphoreHolder&) = delete;

private:
    CFcSemaphore* semaphore_;
};

// A shared hold for the lifetime of a local object.
class CFcSemaphoreSoftHolder {
public:
    explicit CFcSemaphoreSoftHolder(CFcSemaphore& semaphore) : semaphore_(&semaphore) { semaphore_->SoftHoldMe(); }
    ~CFcSemaphoreSoftHolder() { semaphore_->SoftReleaseMe(); }
    CFcSemaphoreSoftHolder(const CFcSemaphoreSoftHolder&) = delete;
    CFcSemaphoreSoftHolder& operator=(const CFcSemaphoreSoftHolder&) = delete;

private:
    CFcSemaphore* semaphore_;
};
