/*
 * Checks how the light editor's slider and switch values are written into a light.
 * ApplyLightEditorSettings takes the current values, the values at the start of the edit and an
 * optional clock. The current values are converted to the light's units, and the difference
 * between the two sets decides which channels get a key when the clock is in animation mode.
 * Blocks for distant, parallel and cluster lights are written only when their switch is on.
 */
#include <gtest/gtest.h>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/lightui/LightEditorApply.h"
#include "quarn/light/Lights.h"
#include "quarn/light/tests/LightCopyFixture.h"

namespace {

class LightEditorApply : public LightCopyTest {};

uint32_t LightEditorApplyKeys(const C3dObject& o, int32_t channel)
{
    const w3dCTimelineBase* t = o.Timelines().Timeline(channel);
    return t ? t->KeyCount() : 0;
}

TEST_F(LightEditorApply, SettingsConvertToLightUnits)
{
    C3dConeLight light;
    SLightEditorValues v;
    v.diffuse = 7;
    v.specular = 10;
    v.colour = 0xFF8000;
    v.range = 25;
    v.shadowLightness = 30;
    v.shadowColourIntensity = 40;
    v.softRadius = 50;
    v.gelValue1 = 512;
    v.gelValue2 = 20;
    v.gelOptimization = 0.625;
    v.influence = 0;
    v.size = 60;
    struct Case {
        uint32_t falloff;
        uint32_t bits;
    };
    const Case cases[] = {{FourCC("sqrf"), C3dLight::kSquaredFalloff},
                          {FourCC("rngf"), C3dLight::kRangedFalloff},
                          {FourCC("nofa"), C3dLight::kNoFalloff},
                          {FourCC("lin "), 0}};
    // The same light goes through all cases, so each pass also shows that the bit set by the one
    // before is cleared; the last case leaves none of the three.
    for (const Case& c : cases) {
        v.falloffKind = c.falloff;
        // Passing the same values twice means no change since the start, yet the settings are
        // still written; only the keys depend on a difference.
        ASSERT_EQ(ApplyLightEditorSettings(&light, v, v, nullptr), 0);
        EXPECT_EQ(light.AttributeFlags() & (C3dLight::kSquaredFalloff | C3dLight::kRangedFalloff | C3dLight::kNoFalloff),
                  c.bits);
    }
    // Intensities are the slider value divided by 5: 7 gives 1.4 and 10 gives 2.0.
    EXPECT_DOUBLE_EQ(light.intensity, 1.4);
    EXPECT_DOUBLE_EQ(light.specularIntensity, 2.0);
    EXPECT_FLOAT_EQ(light.color.r, 1.0f);
    // The colour is packed as 0xRRGGBB, so the middle byte 0x80 becomes 128/255.
    EXPECT_FLOAT_EQ(light.color.g, 128.0f / 255.0f);
    EXPECT_DOUBLE_EQ(light.range, 2.5);
    // Shadow lightness is turned round: 30 becomes 1 - 0.3 = 0.7, while the colour intensity of 40
    // goes straight to 0.4.
    EXPECT_DOUBLE_EQ(light.shadowFade, 0.7);
    EXPECT_DOUBLE_EQ(light.shadowAmbience, 0.4);
    EXPECT_DOUBLE_EQ(light.softShadow, 0.5);
    EXPECT_DOUBLE_EQ(light.gradientRange, 50.0);
    EXPECT_DOUBLE_EQ(light.gradientOffset, 0.2);
    EXPECT_DOUBLE_EQ(light.taOptimization, 0.625);
    EXPECT_EQ(light.excludeListed, 0);
    // Size is divided by 20, so 60 gives 3.0.
    EXPECT_DOUBLE_EQ(light.falloff, 3.0);
    EXPECT_EQ(ApplyLightEditorSettings(nullptr, v, v, nullptr), 1);
}

TEST_F(LightEditorApply, KeysOnlyInAnimationModeAndOnlyForChanges)
{
    C3dCubeLight light;
    w3dCAnimManager clock;
    clock.SetDuration(10.0);
    clock.SetCurrentTime(2.0);
    SLightEditorValues start;
    start.diffuse = 5;
    start.size = 20;
    // Only diffuse and size differ from the start, so only their channels may receive keys.
    SLightEditorValues now = start;
    now.diffuse = 9;
    now.size = 40;

    clock.SetAnimationMode(false);
    ASSERT_EQ(ApplyLightEditorSettings(&light, now, start, &clock), 0);
    for (int32_t c = 7; c <= 17; ++c)
        EXPECT_EQ(LightEditorApplyKeys(light, c), 0u) << "no keys outside animation mode, channel " << c;

    clock.SetAnimationMode(true);
    // The call before this one already wrote 9 and 40 into the light. Keys still appear, because
    // the comparison is with the start values and not with what the light holds.
    ASSERT_EQ(ApplyLightEditorSettings(&light, now, start, &clock), 0);
    EXPECT_EQ(LightEditorApplyKeys(light, 8), 1u) << "diffuse changed";
    EXPECT_EQ(LightEditorApplyKeys(light, 16), 1u);
    EXPECT_EQ(LightEditorApplyKeys(light, 17), 1u) << "a cube keys both sizes";
    for (int32_t c : {7, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_EQ(LightEditorApplyKeys(light, c), 0u) << "unchanged channel " << c;
    EXPECT_FLOAT_EQ(light.falloffX, 2.0f);

    now.visibleKind = FourCC("flar");  // a new visible kind keys every channel of the light
    ASSERT_EQ(ApplyLightEditorSettings(&light, now, start, &clock), 0);
    // Channel 7 had no key while only diffuse and size differed; the new visible kind gives it
    // one.
    EXPECT_EQ(LightEditorApplyKeys(light, 7), 1u);
    EXPECT_TRUE(light.StateFlags() & C3dLight::kShownAsFlare);
}

TEST_F(LightEditorApply, DistantAndParallelBlocksNeedTheirSwitch)
{
    SLightEditorValues v;
    v.size = 40;  // s = 2
    v.distantValue = 30;
    v.distantDirection[0] = 1.0;
    v.distantDirection[1] = 0.0;
    v.distantColour = 0x0000FF;
    uint8_t radial = 7;
    // 7 is neither of the values the block writes, so it shows whether the flag was touched at
    // all. The editor values hold a pointer, and the call reports through it.
    v.distantWasRadial = &radial;
    C3dDistantLight distant;
    distant.skyInteraction = 5.0;
    ASSERT_EQ(ApplyLightEditorSettings(&distant, v, v, nullptr), 0);
    EXPECT_DOUBLE_EQ(distant.skyInteraction, 5.0) << "switch off: the block is left alone";
    EXPECT_EQ(radial, 7);
    v.distantSwitch = 1;
    ASSERT_EQ(ApplyLightEditorSettings(&distant, v, v, nullptr), 0);
    // The slider counts hundredths: 30 becomes 0.3.
    EXPECT_DOUBLE_EQ(distant.skyInteraction, 0.3);
    EXPECT_DOUBLE_EQ(distant.direction.x, 1.0);
    EXPECT_FLOAT_EQ(distant.skyInteractionColor.b, 1.0f);
    EXPECT_FLOAT_EQ(distant.spotSoftness, 2.0f);
    EXPECT_EQ(radial, 0);
    v.distantKind = FourCC("radl");
    ASSERT_EQ(ApplyLightEditorSettings(&distant, v, v, nullptr), 0);
    // The radial kind overrides the size: the softness becomes -1 although 40 would give 2.0, and
    // the flag turns to 1.
    EXPECT_FLOAT_EQ(distant.spotSoftness, -1.0f);
    EXPECT_EQ(radial, 1);

    C3dParallelLight parallel;
    v.parallelSwitch = 1;
    v.parallelInfiniteWidth = 1;
    v.parallelDirection[2] = -1.0;
    ASSERT_EQ(ApplyLightEditorSettings(&parallel, v, v, nullptr), 0);
    // The parallel light takes its edge softness from the same size value, 40 / 20 = 2.0.
    EXPECT_FLOAT_EQ(parallel.edgeSoftness, 2.0f);
    EXPECT_EQ(parallel.infiniteWidth, 1);
    EXPECT_EQ(parallel.useDirection, 0);
    EXPECT_DOUBLE_EQ(parallel.direction.z, -1.0);
}

TEST_F(LightEditorApply, ClusterBlockNeedsItsSwitchAndFitsTheSampleCount)
{
    SLightEditorValues v;
    v.clusterQuality = 37;
    v.clusterBias = 25;
    v.clusterRandomness = 50;
    v.clusterFill = 75;
    v.clusterDirection[0] = 0.0;
    v.clusterDirection[1] = 0.0;
    v.clusterDirection[2] = 1.0;
    v.clusterInward = 1;
    v.clusterSelfShadow = 1;
    v.clusterLayout = FourCC("dome");
    C3dClusterLight cluster;
    ASSERT_TRUE(cluster.IsValid());
    // 9.0 is out of reach of the slider's 25, which would give 0.25, so it shows whether the block
    // ran.
    cluster.bias = 9.0;
    ASSERT_EQ(ApplyLightEditorSettings(&cluster, v, v, nullptr), 0);
    EXPECT_DOUBLE_EQ(cluster.bias, 9.0) << "switch off: the block is left alone";

    v.clusterSwitch = 1;
    ASSERT_EQ(ApplyLightEditorSettings(&cluster, v, v, nullptr), 0);
    EXPECT_EQ(cluster.layout, FourCC("dome"));
    // The requested 37 is fitted by NormalizeQuality for this cluster. The expected value comes
    // from the same function, so the test holds whatever count it settles on.
    EXPECT_EQ(cluster.quality, C3dClusterLight::NormalizeQuality(cluster, 37));
    // Bias, randomness and fill are percentages, stored as fractions.
    EXPECT_DOUBLE_EQ(cluster.bias, 0.25);
    EXPECT_DOUBLE_EQ(cluster.randomness, 0.5);
    EXPECT_DOUBLE_EQ(cluster.fillDistribution, 0.75);
    EXPECT_DOUBLE_EQ(cluster.clusterDirection.z, 1.0);
    EXPECT_EQ(cluster.inward, 1);
    EXPECT_EQ(cluster.outward, 0);
    EXPECT_EQ(cluster.selfShadow, 1);

    v.clusterLayout = FourCC("grid");  // anything but 'dome' is the filled layout
    ASSERT_EQ(ApplyLightEditorSettings(&cluster, v, v, nullptr), 0);
    // The stored layout is '3dfl' and not the 'grid' that was passed in, so unknown codes do not
    // reach the light.
    EXPECT_EQ(cluster.layout, FourCC("3dfl"));
}

} // namespace
