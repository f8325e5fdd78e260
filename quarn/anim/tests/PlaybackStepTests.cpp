// One frame of playback in each play mode.

#include <gtest/gtest.h>

#include <vector>

#include "quarn/anim/AnimManager.h"

// StepFrame moves the clock one frame and answers whether playback goes on, so each case pairs the
// frame after a step with that answer.
TEST(PlaybackStepTest, EachModeVisitsTheFramesInTurn)
{
    struct Case {
        uint8_t mode;
        uint32_t start;
        std::vector<uint32_t> frames;
        std::vector<bool> going;
    };
    // In the range 0 to 3, kPlayOnce reaches 3 with true and then holds it with false, while
    // kPlayPendulum turns at 3 and 0 without showing either twice.
    const Case cases[] = {
        {w3dCAnimManager::kPlayOnce, 2, {3, 3, 3}, {true, false, false}},
        {w3dCAnimManager::kPlayRepeat, 2, {3, 0, 1}, {true, true, true}},
        {w3dCAnimManager::kPlayPendulum, 0, {1, 2, 3, 2, 1, 0, 1}, {true, true, true, true, true, true, true}},
        {w3dCAnimManager::kPlayOnce, 7, {3}, {false}}, // past the range: to its end
    };
    for (const Case& c : cases) {
        w3dCAnimManager clock;
        clock.SetFrameRate(10.0);
        clock.SetWorkingRange(0, 3);
        clock.SetPlayMode(c.mode);
        // Setting a time does not clamp it: 0.7 stays frame 7 until the first step.
        clock.SetCurrentTime(c.start / 10.0);
        ASSERT_EQ(clock.CurrentFrame(), c.start);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(clock.StepFrame(), c.going[i]) << int(c.mode) << " step " << i;
            EXPECT_EQ(clock.CurrentFrame(), c.frames[i]) << int(c.mode) << " step " << i;
            EXPECT_DOUBLE_EQ(clock.CurrentTime(), c.frames[i] / 10.0);
        }
    }
}
