// The animation clock: frames of times, the time text, duration changes and the frame format.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quarn/anim/AnimManager.h"

TEST(AnimClockTest, ResetAndFramesOfTimes)
{
    w3dCAnimManager clock;
    EXPECT_STREQ(clock.TimeText(), "00:00:00.00");
    EXPECT_STREQ(clock.FrameFormat(), "Frame: ");
    EXPECT_EQ(clock.FrameRate(), 24.0);
    EXPECT_EQ(clock.SelectedDot(), -1);
    EXPECT_TRUE(clock.AnimationMode());
    EXPECT_EQ(clock.StepUnit(), 1);
    for (uint32_t i = 0; i < w3dCAnimManager::kMemoryDots; ++i)
        EXPECT_EQ(clock.MemoryDot(i), -1.0);

    clock.SetCurrentTime(1.0);
    EXPECT_EQ(clock.CurrentFrame(), 24u);
    clock.SetFrameRate(25.0);
    clock.SetCurrentTime(29.0 / 25.0);
    EXPECT_EQ(clock.CurrentFrame(), 29u) << "the 0.0005 margin";
    clock.SetFrameRate(24.0);
    clock.SetTimeScale(2.0);
    clock.SetAnimationTime(10.0);
    EXPECT_EQ(clock.CurrentTime(), 5.0);
    EXPECT_EQ(clock.CurrentFrame(), 120u);
    clock.SetCurrentFrame(uint32_t(-3));
    EXPECT_EQ(clock.CurrentFrame(), 120u) << "a negative frame is ignored";
    clock.SetCurrentFrame(48);
    EXPECT_EQ(clock.CurrentTime(), 2.0);
    EXPECT_EQ(clock.AnimationTime(), 4.0);

    // A rate from a damaged file is not taken: every frame divides by it. Times that are no
    // number count as 0; times beyond any frame give the last one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {0.0, -24.0, nan, HUGE_VAL}) {
        clock.SetFrameRate(bad);
        EXPECT_EQ(clock.FrameRate(), 24.0) << bad;
    }
    clock.SetCurrentTime(nan);
    EXPECT_EQ(clock.CurrentTime(), 0.0);
    EXPECT_EQ(clock.CurrentFrame(), 0u);
    clock.SetDuration(1e300);
    EXPECT_EQ(clock.DurationFrames(), UINT32_MAX);
    clock.SetDuration(nan);
    EXPECT_EQ(clock.DurationFrames(), 0u);

    EXPECT_DOUBLE_EQ(clock.StepDuration(0), 1.0 / 24.0);
    EXPECT_DOUBLE_EQ(clock.StepDuration(3), 5.0 / 24.0);
    EXPECT_EQ(clock.StepDuration(6), 5.0);
    EXPECT_EQ(clock.StepDuration(7), 0.0);
}

TEST(AnimClockTest, TimesAsText)
{
    const struct {
        int32_t format;
        double t;
        const char* text;
    } cases[] = {
        {0, 3725.5, "01:02:05.12"},
        {2, 75.25, "01:15.250"},
        {2, 3725.5, "62:05.500"},
        {0, 360000.5, "100:00:00.1"},  // cut to 11 characters
        {1, 2.0, "Frame: "},           // the default format has no conversion
    };
    for (const auto& c : cases) {
        w3dCAnimManager clock;
        clock.SetDisplayFormat(c.format);
        EXPECT_STREQ(clock.FormatTime(c.t), c.text) << c.t;
        clock.SetCurrentTime(c.t);
        EXPECT_STREQ(clock.FormatCurrentTime(), c.text) << c.t;
    }
    w3dCAnimManager clock;
    clock.SetCurrentTime(3725.5);
    clock.ComputeTimeParts();
    EXPECT_EQ(clock.Hours(), 1);
    EXPECT_EQ(clock.Minutes(), 2);
    EXPECT_EQ(clock.Seconds(), 5);
    EXPECT_EQ(clock.FrameInSecond(), 12);
}

TEST(AnimClockTest, TheFrameFormatTakesOneIntegerConversionOnly)
{
    const struct {
        const char* format;
        bool taken;
    } cases[] = {
        {"F %d", true}, {"%05i frames", true}, {"%-4u", true}, {"100%% at %d", true},
        {"%s", false},  {"%d of %d", false},   {"%n%d", false}, {"%x", false},
        {"50%", false}, {"%ld", false},        {"plain", false},
    };
    for (const auto& c : cases) {
        w3dCAnimManager clock;
        clock.SetFrameFormat(c.format);
        EXPECT_STREQ(clock.FrameFormat(), c.taken ? c.format : "Frame: ") << c.format;
    }
    w3dCAnimManager clock;
    clock.SetFrameFormat(nullptr);
    EXPECT_STREQ(clock.FrameFormat(), "Frame: ");
    // A conversion cut off at 66 characters leaves the format as it was.
    clock.SetFrameFormat((std::string(65, 'x') + "%d").c_str());
    EXPECT_STREQ(clock.FrameFormat(), "Frame: ");
    clock.SetFrameFormat("Frame %d");
    clock.SetDisplayFormat(1);
    clock.SetCurrentTime(2.0);
    EXPECT_STREQ(clock.FormatCurrentTime(), "Frame 48");
    clock.SetCurrentTime(100000.0);
    EXPECT_STREQ(clock.FormatCurrentTime(), "Frame 24000") << "cut to 11 characters";
}

TEST(AnimClockTest, DurationChangesScaleOrCrop)
{
    const auto tenSeconds = [] {
        w3dCAnimManager clock;
        clock.SetDuration(10.0);
        clock.SetCurrentTime(6.0);
        clock.SetPlayStartTime(2.0);
        clock.SetPlayEndTime(8.0);
        return clock;
    };
    // Scale: the keys stay and play twice as fast.
    w3dCAnimManager scaled = tenSeconds();
    scaled.ChangeDuration(5.0, true);
    EXPECT_EQ(scaled.TimeScale(), 2.0);
    EXPECT_EQ(scaled.Duration(), 5.0);
    EXPECT_EQ(scaled.KeyDuration(), 10.0);
    EXPECT_EQ(scaled.CurrentTime(), 3.0);
    EXPECT_EQ(scaled.AnimationTime(), 6.0);
    EXPECT_EQ(scaled.PlayRangeStart(), 1.0);
    EXPECT_EQ(scaled.PlayRangeEnd(), 4.0);
    EXPECT_EQ(scaled.RangeFirst(), 24u);
    EXPECT_EQ(scaled.RangeLast(), 96u);
    EXPECT_EQ(scaled.DurationFrames(), 120u);

    // Crop: the keys keep their times.
    w3dCAnimManager cropped = tenSeconds();
    cropped.ChangeDuration(5.0, false);
    EXPECT_EQ(cropped.TimeScale(), 1.0);
    EXPECT_EQ(cropped.KeyDuration(), 5.0);
    EXPECT_EQ(cropped.CurrentTime(), 6.0);

    // To zero: the scale returns to 1 either way.
    for (bool scale : {true, false}) {
        w3dCAnimManager clock = tenSeconds();
        clock.ChangeDuration(5.0, true);
        clock.ChangeDuration(0.0, scale);
        EXPECT_EQ(clock.TimeScale(), 1.0);
        EXPECT_EQ(clock.KeyDuration(), 0.0);
        EXPECT_EQ(clock.AnimationTime(), clock.CurrentTime());
    }

    // Scaling below one frame is refused whole, so duration and key duration keep agreeing.
    w3dCAnimManager tiny = tenSeconds();
    tiny.ChangeDuration(0.01, true);
    EXPECT_EQ(tiny.Duration(), 10.0);
    EXPECT_EQ(tiny.TimeScale(), 1.0);

    // Pendulum play keeps its direction only while it stays pendulum play.
    w3dCAnimManager clock;
    clock.SetPlayMode(w3dCAnimManager::kPlayPendulum);
    clock.SetPlayingBackward(true);
    clock.SetPlayMode(w3dCAnimManager::kPlayPendulum);
    EXPECT_TRUE(clock.PlayingBackward());
    clock.SetPlayMode(w3dCAnimManager::kPlayRepeat);
    EXPECT_FALSE(clock.PlayingBackward());
}
