/*
 * Checks the unit conversions and differences of CTimer against a clock set by hand, and one delay
 * against the system clock. The fixture installs HandClock as the platform's millisecond source
 * and takes it out again after each test, so the delay test, which does without the fixture, sees
 * time really pass.
 */
#include "fulcrum/core/Timer.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

// Not reset between tests: each sets it before the first reading it checks.
uint32_t gNow;
uint32_t HandClock()
{
    return gNow;
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMilliSecondClockSource(&HandClock); }
    void TearDown() override { platform::SetMilliSecondClockSource(nullptr); }
};

} // namespace

TEST_F(TimerTest, UnitsDeriveFromTheMillisecondClockIn32Bits)
{
    struct Case {
        uint32_t ms, seconds, ticks, micro;
    };
    // Ticks are ms x 3 / 50 in 32 bits: 2500 gives 150, while 1431655766 x 3 wraps to 2 and gives
    // 0.
    const Case cases[] = {
        {0, 0, 0, 0},
        {1000, 1, 60, 1000000},
        {2500, 2, 150, 2500000},
        // ms x 3 wraps past 2^32: ticks restart.
        {1431655766u, 1431655, 0, uint32_t(1431655766ull * 1000ull)},
        {0xFFFFFFFFu, 4294967, uint32_t(uint32_t(0xFFFFFFFFu * 3u) / 50u), uint32_t(0xFFFFFFFFull * 1000ull)},
    };
    for (const Case& c : cases) {
        gNow = c.ms;
        EXPECT_EQ(CTimer::MilliSeconds(), c.ms);
        EXPECT_EQ(CTimer::Seconds(), c.seconds) << c.ms;
        EXPECT_EQ(CTimer::Ticks(), c.ticks) << c.ms;
        EXPECT_EQ(CTimer::MicroSeconds(), c.micro) << c.ms;
    }
}

TEST_F(TimerTest, DeltasCountFromTheRememberedValue)
{
    CTimer t;
    gNow = 5000;
    t.RememberTicks();
    t.RememberSeconds();
    t.RememberMilliSeconds();
    EXPECT_EQ(t.DeltaTicks(), 0u);
    gNow += 1000;
    EXPECT_EQ(t.DeltaTicks(), 60u);
    EXPECT_EQ(t.DeltaSeconds(), 1u);
    EXPECT_EQ(t.DeltaMilliSeconds(), 1000u);

    // The copy takes the remembered 5000, not the present 6000.
    CTimer copy(t);
    EXPECT_EQ(copy.SavedTicks(), t.SavedTicks());
    EXPECT_EQ(copy.SavedMilliSeconds(), 5000u);
}

TEST_F(TimerTest, MicrosecondsAndFloatSecondsWrapAfter2To32Microseconds)
{
    // 4,294,967,296 us is 4,294,967.296 ms: 4,294,968 ms lands 704 us past the wrap.
    gNow = 4294967;
    CTimer t;
    t.RememberSecondsF();
    EXPECT_NEAR(CTimer::SecondsF(), 4294.967f, 0.001f);
    gNow = 4294968;
    EXPECT_NEAR(CTimer::SecondsF(), 0.000704f, 1e-6f);
    // From 4294967000 us to 704 us is 296 up to the wrap and 704 after it.
    EXPECT_EQ(t.DeltaMicroSeconds(), 1000u) << "a difference stays right across one wrap";
    EXPECT_NEAR(t.DeltaSecondsF(), 0.001f, 1e-6f);
}

TEST(TimerClockTest, DelayWaitsOnTheSystemClock)
{
    CTimer t;
    const uint32_t before = CTimer::MilliSeconds();
    t.DelayMilliSeconds(20);
    EXPECT_GE(uint32_t(CTimer::MilliSeconds() - before), 20u);
    EXPECT_GE(t.DeltaMilliSeconds(), 20u);
}
