/*
 * Drives ApplySkySettings with two settings snapshots, the new one and the one before it, and
 * checks what reaches the sky, the sun light, the key timelines and the program-wide memory-dot
 * store. A test captures settings from the fixture's default sky, edits a copy and applies the
 * pair, so the difference between the snapshots decides which sky members are written. The clock
 * in the context is in animation mode, and context.recordKeys, set before the apply, decides
 * whether changes may also become keys.
 */
#include "quarn/skyui/SkyApply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyAction.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"
#include "quarn/sky/StarField.h"

namespace {

constexpr double kApplyTestDegrees = 3.14159265358979323846 / 180.0;

class SkyApplyTest : public PooledTest {
protected:
    C3dSky sky;
    C3dSunLight sun;
    w3dCAnimManager clock;
    SSkyApplyContext context;
    SkyApplyTest()
    {
        sky.SetDefaults();
        sun.SetDefaults();
        // Time 2 lies inside the duration of 10, so an apply has no reason to lengthen the
        // animation. The keying test shortens the duration to 1 to bring that case about.
        clock.SetKeyDuration(10.0);
        clock.SetAnimationMode(true);
        clock.SetAnimationTime(2.0);
        // The context points at the fixture's own clock, so a test can read back from it what the
        // apply changed.
        context.clock = &clock;
    }
    // Reads the fixture's sky, not the target of an apply. The sun values and the changed flag are
    // outputs of FillFromSky that the tests have no use for, so they are dropped.
    SSkySettings Capture() const
    {
        SSkySettings s;
        SSkySunValues values;
        uint8_t changed = 0;
        s.FillFromSky(sky, values, changed);
        return s;
    }
};

} // namespace

TEST_F(SkyApplyTest, ChangedSettingsConvertIntoTheSkyMembers)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::function<void(SSkySettings&, float)> set;
        // The two values must differ, since an unchanged setting is not written. That is why the
        // "cloud height 0" row starts from 50.
        float before, now;
        std::function<double(const C3dSky&)> member;
        // Settings are mostly percentages and each member has its own scale: thickness 40 becomes
        // 0.8, shadow 25 becomes 1 - 0.25 = 0.75, and hardness 49 becomes 0.7, the square root of
        // 0.49. The ends are special: clip 99 gives exp(99) but clip 100 gives infinity, and
        // frequency 0 gives a tiny positive number instead of zero.
        double expected;
    } cases[] = {
        {"cloud height 0", [](SSkySettings& s, float v) { s.upperCloudHeight = v; }, 50, 0,
         [](const C3dSky& k) { return k.SkyLevel; }, 4.8828125},
        {"cloud height 100", [](SSkySettings& s, float v) { s.upperCloudHeight = v; }, 0, 100,
         [](const C3dSky& k) { return k.SkyLevel; }, 161.1328125},
        {"lower cloud height", [](SSkySettings& s, float v) { s.lowerCloudHeight = v; }, 0, 100,
         [](const C3dSky& k) { return k.SkyLevelLow; }, 161.1328125},
        {"frequency 0", [](SSkySettings& s, float v) { s.upperFrequency = v; }, 50, 0,
         [](const C3dSky& k) { return k.Frequency; }, 0.0000001},
        {"frequency above range", [](SSkySettings& s, float v) { s.lowerFrequency = v; }, 0, 500,
         [](const C3dSky& k) { return k.FrequencyLow; }, 2.0},
        {"fog clip 100", [](SSkySettings& s, float v) { s.fogClip = v; }, 0, 100,
         [](const C3dSky& k) { return k.FogClpDst; }, inf},
        {"fog clip 99", [](SSkySettings& s, float v) { s.fogClip = v; }, 0, 99,
         [](const C3dSky& k) { return k.FogClpDst; }, std::exp(99.0)},
        {"haze clip 100", [](SSkySettings& s, float v) { s.hazeClip = v; }, 0, 100,
         [](const C3dSky& k) { return k.HazeClpDst; }, inf},
        {"fog thickness", [](SSkySettings& s, float v) { s.fogThickness = v; }, 0, 40,
         [](const C3dSky& k) { return k.FogThick; }, 0.8},
        {"haze height", [](SSkySettings& s, float v) { s.hazeHeight = v; }, 0, -100,
         [](const C3dSky& k) { return k.HazeOffset; }, 0.0},
        {"shadow", [](SSkySettings& s, float v) { s.shadow = v; }, 0, 25,
         [](const C3dSky& k) { return k.ShadowInt; }, 0.75},
        {"rainbow primary", [](SSkySettings& s, float v) { s.rainbowRadius = v; }, 0, 33.3333f,
         [](const C3dSky& k) { return k.RBowPriWid; }, std::tan(8.0 * kApplyTestDegrees)},
        {"rainbow secondary", [](SSkySettings& s, float v) { s.rainbowRadius = v; }, 0, 33.3333f,
         [](const C3dSky& k) { return k.RBowSecWid; }, std::tan(6.0 * kApplyTestDegrees)},
        {"ring secondary", [](SSkySettings& s, float v) { s.ringWidth = v; }, 0, 30,
         [](const C3dSky& k) { return k.RingSecWid; }, 1.5},
        {"phase hardness", [](SSkySettings& s, float v) { s.phaseHardness = v; }, 0, 49,
         [](const C3dSky& k) { return k.MoonPhHard; }, 0.7},
        {"illusion maximum", [](SSkySettings& s, float v) { s.illusionMaximum = v; }, 0, 25,
         [](const C3dSky& k) { return k.MaxIllScl; }, 2.5},
        {"illusion base", [](SSkySettings& s, float v) { s.illusionBase = v; }, 0, 15,
         [](const C3dSky& k) { return k.BaseIllScl; }, 1.5},
        {"star intensity", [](SSkySettings& s, float v) { s.starIntensity = v; }, 0, 25,
         [](const C3dSky& k) { return k.StarInt; }, 0.5},
        {"visible-air quality", [](SSkySettings& s, float v) { s.scatteringQuality = uint32_t(v); }, 0, 37,
         [](const C3dSky& k) { return double(k.VisiAirQuality); }, 370.0},
    };
    context.recordKeys = false;
    for (const auto& c : cases) {
        // A new target for each row keeps the result of one conversion from hiding a failure in
        // the next.
        C3dSky target;
        target.SetDefaults();
        // Both snapshots come from the same untouched sky, so after the two set calls they differ
        // in the row's field alone.
        SSkySettings before = Capture(), now = before;
        c.set(before, c.before);
        c.set(now, c.now);
        ApplySkySettings(target, now, before, sun, context);
        const double got = c.member(target);
        // Infinity needs the exact comparison because infinity minus infinity is NaN, which no
        // tolerance accepts. For the finite values the tolerance grows with the expected value, as
        // exp(99) needs, and the added 1e-9 leaves some room where 0 is expected.
        if (std::isinf(c.expected))
            EXPECT_EQ(got, c.expected) << c.what;
        else
            EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * 1e-6 + 1e-9) << c.what;
    }
}

TEST_F(SkyApplyTest, UnchangedSettingsLeaveMembersAndPerspectiveBytesAreSigned)
{
    context.recordKeys = false;
    SSkySettings before = Capture(), now = before;
    sky.FogAmount = 0.77;  // differs from the snapshot, but the setting did not change
    // -20 is stored in the unsigned byte as 236. Read back as signed it gives -20 / 100 = -0.2;
    // read as unsigned it would give 2.36.
    now.perspective[0] = uint8_t(int8_t(-20));
    ApplySkySettings(sky, now, before, sun, context);
    EXPECT_EQ(sky.FogAmount, 0.77);
    EXPECT_FLOAT_EQ(sky.HazeShfClr.r, -0.2f);
}

TEST_F(SkyApplyTest, CapturedSettingsRebuildTheSameFlagsAndColours)
{
    sky.SkyFlags = 0xB4A5E6F3u;
    sky.SkyFlags2 = 0x7FF | 0x1000;
    // 0.2 is 51 / 255, so it survives the trip through a colour of one byte per channel.
    sky.BaseC = C3dColor(1.0f, 0.0f, 0.2f);
    sky.StarCount = 5;
    sky.CometCount = 3;
    const SSkySettings captured = Capture();
    C3dSky target;
    target.SetDefaults();
    target.SkyFlags = 0xC00;  // the two bits the settings do not hold are kept
    // The comparison base is a default-constructed settings object, not the state of the target,
    // so a setting counts as changed where the captured value differs from that default.
    SSkySettings zero;
    context.recordKeys = false;
    ApplySkySettings(target, captured, zero, sun, context);
    // Of the two kept bits the source has 0x400 set and 0x800 clear, while the target has both.
    // The expected result is therefore 0xB4A5EEF3, with both bits from the target and the rest
    // from the source.
    EXPECT_EQ(target.SkyFlags, (sky.SkyFlags & ~0xC00u) | 0xC00u | 0x34000000u);
    EXPECT_EQ(target.SkyFlags2, sky.SkyFlags2);
    EXPECT_FLOAT_EQ(target.BaseC.r, 1.0f);
    EXPECT_FLOAT_EQ(target.BaseC.b, 51.0f / 255.0f);
    target.ReleaseStarField();
}

TEST_F(SkyApplyTest, AnimationModeKeysOnlyWhatChangedAndWhatItsGroupAllows)
{
    SSkySettings before = Capture();
    // Set before the copy is made, so fog is off in both snapshots and the switch itself is not a
    // change.
    before.fogOn = 0;
    SSkySettings now = before;
    now.fogDensity = before.fogDensity + 10;
    now.upperCloudHeight = before.upperCloudHeight + 10;
    clock.SetKeyDuration(1.0);
    context.recordKeys = true;
    EXPECT_TRUE(ApplySkySettings(sky, now, before, sun, context));
    // With its group off, the fog density still reaches the member; it just gets no key, as the
    // next check shows.
    EXPECT_NEAR(sky.FogAmount, now.fogDensity / 100.0, 1e-6);
    EXPECT_FALSE(sky.Timelines().HasTimeline(kSkyChannelFogAmount));
    EXPECT_TRUE(sky.Timelines().HasTimeline(kSkyChannelLevel));
    // The key is made at time 2, beyond the duration of 1, so the duration is stretched to reach
    // it.
    EXPECT_EQ(clock.KeyDuration(), 2.0);

    // The same settings again: only the sun's soft radius is keyed, every time.
    C3dSky other;
    // The first sky already has a timeline from the apply above, so the check for no keys needs a
    // new sky and a new sun.
    other.SetDefaults();
    C3dSunLight otherSun;
    otherSun.SetDefaults();
    ApplySkySettings(other, now, now, otherSun, context);
    for (uint32_t c = 0; c < C3dSky::kChannelCount; ++c)
        EXPECT_FALSE(other.Timelines().HasTimeline(int32_t(c))) << c;
    for (uint32_t c = 0; c < otherSun.ChannelCount(); ++c)
        EXPECT_EQ(otherSun.Timelines().HasTimeline(int32_t(c)), c == kSunChannelSoftShadow) << c;
}

TEST_F(SkyApplyTest, SunLightTakesItsValues)
{
    SSkySettings before = Capture(), now = before;
    // The vector has length 5 and must arrive normalised, as (0.6, 0.8, 0).
    now.sunDirection[0] = 3.0;
    now.sunDirection[1] = 4.0;
    now.sunDirection[2] = 0.0;
    now.sunColor = CImVector(255, 0, 51);
    now.sunDiffuse = 80;
    // The setting is the inverse of the light's flag: 1 here means that bit 0x100 ends up clear.
    now.sunLightFlagClear = 1;
    now.softShadows = 0;
    now.shadowSoftness = 40;
    now.sunAzimuth = 12.5f;
    // Starts at a value other than zero, so the 0.0 expected below proves that the apply wrote it.
    // With soft shadows off, the softness of 40 must not get through.
    sun.softShadow = 0.3;
    context.recordKeys = false;
    ApplySkySettings(sky, now, before, sun, context);
    EXPECT_NEAR(sun.sunVector.x, 0.6, 1e-12);
    EXPECT_NEAR(sun.sunVector.y, 0.8, 1e-12);
    EXPECT_FLOAT_EQ(sun.discColor.b, 0.2f);
    EXPECT_FLOAT_EQ(sun.color.r, 1.0f);
    EXPECT_NEAR(sun.intensity, 0.8, 1e-6);
    EXPECT_EQ(sun.softShadow, 0.0);
    EXPECT_EQ(sun.sunValueA, 12.5f);
    EXPECT_EQ(sun.AttributeFlags() & 0x100u, 0u);
}

TEST_F(SkyApplyTest, StarFieldFollowsTheStarSettings)
{
    const std::string saved = StarfieldResourceLocation();
    SetStarfieldResourceLocation("/nonexistent/starcat.dat");
    context.recordKeys = false;
    SSkySettings before = Capture(), now = before;
    now.starsOn = 1;
    now.starCount = 100;
    now.starSeed = -1;  // from the catalogue: kept with empty stars when it cannot be opened
    ApplySkySettings(sky, now, before, sun, context);
    EXPECT_NE(sky.StarField, nullptr);
    EXPECT_EQ(sky.StarSeed, -1);
    // The second apply is compared with the first, so the star count and seed no longer count as
    // changes and only the switches can.
    before = now;
    now.starsOn = 0;
    now.cometsOn = 0;
    ApplySkySettings(sky, now, before, sun, context);
    EXPECT_EQ(sky.StarField, nullptr);
    // The location is shared by the whole program. The checks above are EXPECTs, which do not
    // leave the test early, so this line is reached even when one fails.
    SetStarfieldResourceLocation(saved.c_str());
}

TEST_F(SkyApplyTest, MemoryDotsGoToTheProgramWideStore)
{
    const SSkySnapshot savedStore = CurrentSkySnapshot();
    CViewDotTable dots;
    ASSERT_TRUE(dots.AppendFive());
    dots.Items[2].Settings.fogDensity = 42;
    dots.Items[2].HasValue = 1;
    dots.Items[2].Value1 = 7;
    C3dHDRImage* image = CreateHDRImage();
    ASSERT_NE(image, nullptr);
    image->intensity = 3.0;
    ASSERT_EQ(dots.Items[3].SetHDRImage(image), 0);
    // The image is deleted before the apply, so the dot must not depend on this object. The
    // intensity read from the store at the end shows that its value was kept.
    delete image;
    SkyMemoryImages().Reset();
    context.dots = &dots;
    context.recordKeys = false;
    const SSkySettings s = Capture();
    // The same settings serve as new and old, which shows that the dots are stored even when no
    // setting changed.
    ApplySkySettings(sky, s, s, sun, context);
    EXPECT_EQ(CurrentSkySnapshot().settings[2].fogDensity, 42.0f);
    EXPECT_EQ(CurrentSkySnapshot().dotUsed[2], 1);
    EXPECT_EQ(CurrentSkySnapshot().dotValues[2], 7);
    // The mask has one bit per dot: the image in dot 3 gives 1 << 3 = 8, and dot 2, which has
    // settings but no image, adds nothing.
    EXPECT_EQ(SkyMemoryImages().mask, 1 << 3);
    ASSERT_NE(SkyMemoryImages().At(3), nullptr);
    EXPECT_EQ(SkyMemoryImages().At(3)->intensity, 3.0);
    SkyMemoryImages().Reset();
    SkyMemoryImages().mask = 0;
    CurrentSkySnapshot() = savedStore;
}
