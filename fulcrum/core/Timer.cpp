/*
 * Reads one platform millisecond clock and scales it to the unit asked for, so the microsecond
 * values still advance in steps of 1000. The delay methods store the present reading in their
 * unit's saved slot and spin until the difference reaches n, which overwrites any mark the caller
 * had set in that slot.
 */
#include "fulcrum/core/Timer.h"

#include "platform/Clock.h"

CTimer::CTimer(const CTimer& other)
    : CBaseObject(),
      seconds_(other.seconds_),
      ticks_(other.ticks_),
      milliSeconds_(other.milliSeconds_),
      microSeconds_(other.microSeconds_)
{
}

CTimer& CTimer::operator=(const CTimer& other)
{
    seconds_ = other.seconds_;
    ticks_ = other.ticks_;
    milliSeconds_ = other.milliSeconds_;
    microSeconds_ = other.microSeconds_;
    return *this;
}

CTimer::~CTimer() = default;

uint32_t CTimer::Seconds()
{
    return platform::MilliSecondClock() / 1000u;
}

uint32_t CTimer::Ticks()
{
    // Multiplying before dividing keeps the fraction of a second: 1500 ms gives 4500 / 50 = 90
    // ticks.
    return (platform::MilliSecondClock() * 3u) / 50u;
}

uint32_t CTimer::MilliSeconds()
{
    return platform::MilliSecondClock();
}

uint32_t CTimer::MicroSeconds()
{
    return platform::MilliSecondClock() * 1000u;
}

float CTimer::SecondsF()
{
    return float(MicroSeconds() * 0.000001);
}

float CTimer::DeltaSecondsF() const
{
    return float(uint32_t(MicroSeconds() - microSeconds_) * 0.000001);
}

void CTimer::DelaySeconds(uint32_t n)
{
    RememberSeconds();
    while (DeltaSeconds() < n) {
    }
}

void CTimer::DelayTicks(uint32_t n)
{
    RememberTicks();
    while (DeltaTicks() < n) {
    }
}

void CTimer::DelayMilliSeconds(uint32_t n)
{
    RememberMilliSeconds();
    while (DeltaMilliSeconds() < n) {
    }
}

void CTimer::DelayMicroSeconds(uint32_t n)
{
    RememberMicroSeconds();
    while (DeltaMicroSeconds() < n) {
    }
}
