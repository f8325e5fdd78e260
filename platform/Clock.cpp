/*
 * Reads the time through a replaceable function pointer, by default one over CLOCK_MONOTONIC.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {

namespace {

uint32_t SystemClock()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits: 4294968 seconds give 4294968000 ms, which comes out as 704.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

std::atomic<ClockSource> gSource{&SystemClock};

} // namespace

uint32_t MilliSecondClock()
{
    return gSource.load(std::memory_order_relaxed)();
}

void SetMilliSecondClockSource(ClockSource source)
{
    gSource.store(source ? source : &SystemClock, std::memory_order_relaxed);
}

} // namespace platform
