#pragma once
// The millisecond clock under every framework tick: a monotonic count that wraps at 2^32.

#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock, modulo 2^32.
uint32_t MilliSecondClock();

// Replaces the clock source (tests drive time by hand); null restores the system clock.
using ClockSource = uint32_t (*)();
void SetMilliSecondClockSource(ClockSource source);

} // namespace platform
