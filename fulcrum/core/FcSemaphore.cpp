#include "fulcrum/core/FcSemaphore.h"

namespace {

uint32_t ClampSlots(uint32_t slots)
{
    if (slots == 0)
        return 1;
    return slots > platform::Semaphore::MaxCount() ? platform::Semaphore::MaxCount() : slots;
}

} // namespace

CFcSemaphore::CFcSemaphore(uint32_t slots) : slots_(ClampSlots(slots)), semaphore_(slots_)
{
}

void CFcSemaphore::HoldMe()
{
    // The mutex orders exclusive holders, so that two of them never each hold part of the slots.
    mutex_.Lock();
    for (uint32_t i = 0; i < slots_; ++i)
        semaphore_.Wait();
}

void CFcSemaphore::ReleaseMe()
{
    mutex_.Unlock();
    semaphore_.Release(slots_);
}

void CFcSemaphore::SoftHoldMe()
{
    semaphore_.Wait();
}

void CFcSemaphore::SoftReleaseMe()
{
    semaphore_.Release(1);
}
