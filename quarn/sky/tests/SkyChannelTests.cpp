/*
 * Checks how the sky's channel numbers map to names, timelines and members, how wind keys move the
 * clouds, and how uses of cloud textures are counted. Key stores the value a member has at the
 * moment of the call, so a test sets a member, keys it, changes it and then evaluates to see the
 * keyed value return. The wind test also needs a clock in animation mode, because the clouds stand
 * still without it.
 */
#include "quarn/sky/3dSky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "quarn/anim/AnimManager.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/MaterialTimelines.h"

namespace {

class SkyChannelTest : public PooledTest {
protected:
    C3dSky sky;

    void Key(int32_t channel, double t)
    {
        uint8_t changed = 0;
        // A failed ASSERT here ends only this helper; the calling test runs on.
        ASSERT_EQ(sky.SetKeyAtTime(&t, &changed, channel), kNoErr);
    }
};

} // namespace

TEST_F(SkyChannelTest, ChannelsWithoutATimelineHaveNoNameToGive)
{
    char text[32];
    for (uint32_t channel : {3u, 4u, 31u, 35u, 36u, 37u, 38u, 49u, 50u}) {
        std::strcpy(text, "kept");
        EXPECT_EQ(sky.GetChannelName(channel, text, sizeof text), 6) << channel;
        EXPECT_STREQ(text, "kept");
        // Asking for a timeline on such a channel succeeds and creates none, so kNoErr is no proof
        // that one exists.
        EXPECT_EQ(sky.CreateChannelTimeline(channel), kNoErr);
        EXPECT_FALSE(sky.Timelines().HasTimeline(int32_t(channel)));
    }
    std::strcpy(text, "emptied");
    // Channel 63 returns the same 6 but empties the buffer, unlike the channels above, which leave
    // it as it was.
    EXPECT_EQ(sky.GetChannelName(63, text, sizeof text), 6);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(sky.GetChannelName(43, text, sizeof text), 0);
    EXPECT_STREQ(text, "Sky_eHazeShfClr");
}

TEST_F(SkyChannelTest, TimelinesHaveTheKindOfTheirChannelAndDriveTheirMember)
{
    for (uint32_t channel : {1u, 2u, 8u, 9u, 10u, 11u, 13u, 15u, 17u, 43u}) {
        ASSERT_EQ(sky.CreateChannelTimeline(channel), kNoErr);
        EXPECT_NE(dynamic_cast<CFloatColorTimeline*>(sky.Timelines().Timeline(int32_t(channel))), nullptr) << channel;
    }
    ASSERT_EQ(sky.CreateChannelTimeline(51), kNoErr);
    EXPECT_NE(dynamic_cast<w3dCVectorLTimeline*>(sky.Timelines().Timeline(51)), nullptr);

    // A key on channel 59 holds the lower cloud height and gives it back after a change.
    sky.SkyLevelLow = 7.0;
    Key(59, 0.0);
    sky.HazeC = C3dColor(0.1f, 0.2f, 0.3f);
    Key(15, 0.0);
    sky.SkyLevelLow = 1.0;
    sky.HazeC = C3dColor();
    sky.BindTimelines();
    uint8_t changed = 0;
    const double t = 0.0;
    // The qualified call keeps to the base class's evaluation, so the values come from keys and
    // not from the cloud movement seen in the wind test.
    ASSERT_EQ(sky.C3dAnimBase::EvaluateAtTime(&t, &changed, -1), kNoErr);
    EXPECT_EQ(sky.SkyLevelLow, 7.0);
    EXPECT_EQ(sky.SkyLevel, 42.48046875);
    EXPECT_FLOAT_EQ(sky.HazeC.g, 0.2f);
}

TEST_F(SkyChannelTest, TheWindMovesTheCloudsFromTheFirstWindKey)
{
    w3dCAnimManager clock;
    clock.SetKeyDuration(10.0);
    clock.SetAnimationMode(true);
    sky.SetClock(&clock);
    sky.WindDir = 0.0;
    sky.WindDirCulumus = 90.0;
    sky.WindSpeed = 0.25;
    sky.WindSpeedCulumus = 0.5;
    sky.WindTurb = 0.7;
    uint8_t changed = 0;

    // Without wind keys the clouds stay at their origin.
    Key(0, 0.0);
    double t = 0.02;
    ASSERT_EQ(sky.EvaluateAtTime(&t, &changed, -1), kNoErr);
    EXPECT_EQ(sky.CloudX, 0.0);
    EXPECT_EQ(sky.CloudPhase, 0.0);
    EXPECT_EQ(sky.CloudTurbulence, 0.7);

    for (int32_t channel : {40, 41, 56, 57})
        Key(channel, 0.0);
    // The step count is t / 0.005 + 1: 0.02 gives 4 + 1 = 5 and 0.1 gives 20 + 1 = 21. It is
    // counted from the wind key at 0 on each call and does not add up across the loop, so CloudX
    // at 0.02 is 0.25 * 5 = 1.25.
    const struct {
        double t;
        double steps;
    } cases[] = {{0.0, 1}, {0.02, 5}, {0.1, 21}};
    for (const auto& c : cases) {
        t = c.t;
        ASSERT_EQ(sky.EvaluateAtTime(&t, &changed, -1), kNoErr);
        EXPECT_NEAR(sky.CloudX, 0.25 * c.steps, 1e-9) << c.t;
        EXPECT_NEAR(sky.CloudZ, 0.0, 1e-9) << c.t;
        EXPECT_NEAR(sky.CloudZLow, 0.5 * c.steps, 1e-6) << c.t;
        EXPECT_NEAR(sky.CloudXLow, 0.0, 1e-6) << c.t;
        EXPECT_EQ(sky.CloudPhase, 0.5 * c.steps) << c.t;
        EXPECT_EQ(sky.CloudPhaseLow, 0.5 * c.steps) << c.t;
    }

    // Out of animation mode nothing moves.
    clock.SetAnimationMode(false);
    // A value the wind would not give here: at 0.05 it would write 0.25 * 11 = 2.75.
    sky.CloudX = 3.0;
    t = 0.05;
    ASSERT_EQ(sky.EvaluateAtTime(&t, &changed, -1), kNoErr);
    EXPECT_EQ(sky.CloudX, 3.0);
}

TEST_F(SkyChannelTest, SettingTheSameCloudTextureAgainKeepsItAlive)
{
    auto* texture = new C3dTexture;
    ASSERT_TRUE(sky.SetTexture(0, texture));
    const int32_t held = texture->ReferenceCount();
    // Dropping the old use before taking the new one could destroy the very texture being set; the
    // equal count shows that the sky still has its use.
    ASSERT_TRUE(sky.SetTexture(0, texture, true));
    EXPECT_EQ(texture->ReferenceCount(), held);

    // Without releasing, the caller answers for the old texture.
    auto* other = new C3dTexture;
    ASSERT_TRUE(sky.SetTexture(0, other, false));
    EXPECT_EQ(texture->ReferenceCount(), held);
    if (texture->Unreference())
        delete texture;
}
