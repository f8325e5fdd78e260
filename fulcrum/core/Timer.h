#pragma once
// A stopwatch on the millisecond clock in four units: seconds, ticks of 1/60 second,
// milliseconds and microseconds. All values are unsigned 32-bit and wrap: ticks after about
// 16.6 days, microseconds after about 71.6 minutes. Differences of milliseconds and of
// microseconds stay right across one wrap; those of ticks and seconds do not.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>

class CTimer : public CBaseObject {
public:
    CTimer() = default;
    CTimer(const CTimer& other);
    CTimer& operator=(const CTimer& other);
    ~CTimer() override;

    // The clock now.
    static uint32_t Seconds();
    static uint32_t Ticks();
    static uint32_t MilliSeconds();
    static uint32_t MicroSeconds();
    static float SecondsF();

    void RememberSeconds() { seconds_ = Seconds(); }
    void RememberTicks() { ticks_ = Ticks(); }
    void RememberMilliSeconds() { milliSeconds_ = MilliSeconds(); }
    void RememberMicroSeconds() { microSeconds_ = MicroSeconds(); }
    // Shares the microseconds slot.
    void RememberSecondsF() { microSeconds_ = MicroSeconds(); }

    // Elapsed since the value was remembered.
    uint32_t DeltaSeconds() const { return Seconds() - seconds_; }
    uint32_t DeltaTicks() const { return Ticks() - ticks_; }
    uint32_t DeltaMilliSeconds() const { return MilliSeconds() - milliSeconds_; }
    uint32_t DeltaMicroSeconds() const { return MicroSeconds() - microSeconds_; }
    float DeltaSecondsF() const;

    // Busy waits that neither sleep nor yield: for very short delays only.
    void DelaySeconds(uint32_t n);
    void DelayTicks(uint32_t n);
    void DelayMilliSeconds(uint32_t n);
    void DelayMicroSeconds(uint32_t n);

    uint32_t SavedSeconds() const { return seconds_; }
    uint32_t SavedTicks() const { return ticks_; }
    uint32_t SavedMilliSeconds() const { return milliSeconds_; }
    uint32_t SavedMicroSeconds() const { return microSeconds_; }
    void SetSavedSeconds(uint32_t v) { seconds_ = v; }
    void SetSavedTicks(uint32_t v) { ticks_ = v; }
    void SetSavedMilliSeconds(uint32_t v) { milliSeconds_ = v; }
    void SetSavedMicroSeconds(uint32_t v) { microSeconds_ = v; }

private:
    uint32_t seconds_ = 0;
    uint32_t ticks_ = 0;
    uint32_t milliSeconds_ = 0;
    uint32_t microSeconds_ = 0;
};
