// What the sky and fog palette's controls compute: the sky mode chooser, the pulse, the pad
// pictures, the thirds of the sky mode picker, the cloud pad's drag, the cloud switch, the
// sky and fog menu's switches and random skies.
#include "quarn/skyui/SkyFogPaletteControls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/Random.h"
#include "quarn/sky/SkySettings.h"

TEST(SkyFogControls, ModeChooserPicksThePictureOfTheDragValue)
{
    struct {
        int32_t a;
        int32_t picture;
    } const cases[] = {{0, 0}, {1, 1}, {33, 1}, {34, 2}, {66, 2}, {67, 3}, {100, 3}};
    // The results match a x 3 / 100 rounded up: 33 gives 0.99 and picture 1, while 34 gives 1.02
    // and picture 2. Picture 0 belongs to the value 0 alone.
    for (const auto& c : cases)
        EXPECT_EQ(SkyModeChooserPicture(c.a, 3), c.picture) << c.a;
    // The start value of a mode lies in the range of its own picture, so a drag begins on the
    // picture already shown: 66 falls on picture 2 and 99 on picture 3.
    EXPECT_EQ(SkyModeChooserStart(SkyFogCode("cust"), 3), 66);
    EXPECT_EQ(SkyModeChooserStart(SkyFogCode("aoff"), 3), 99);
    EXPECT_EQ(SkyModeChooserStart(SkyFogCode("none"), 3), 0);
    EXPECT_EQ(SkyModeIndex(SkyFogCode("dark")), 1);
    // A code that is not a mode gives -1, which callers must not use as an index.
    EXPECT_EQ(SkyModeIndex(0), -1);
}

TEST(SkyFogControls, PulseStaysWithinItsRangeAndTurnsAtBothEnds)
{
    SSkyFogPulse pulse;
    pulse.Restart();
    EXPECT_EQ(pulse.value, 255);
    EXPECT_EQ(pulse.step, -20);
    bool rose = false;
    // From 255 in steps of 20 the pulse reaches 15 after twelve calls and must turn on the next
    // one. Sixty calls therefore cover several turns at both ends.
    for (int i = 0; i < 60; ++i) {
        pulse.Advance();
        ASSERT_GE(pulse.value, 0);
        ASSERT_LE(pulse.value, 256);
        // Without this a pulse stuck at 0 would pass the range checks.
        rose = rose || pulse.step > 0;
        EXPECT_EQ(std::abs(pulse.step), 20);
    }
    EXPECT_TRUE(rose);
    pulse.value = 250;
    pulse.step = 20;
    pulse.Advance();
    // 250 + 20 = 270 is cut to the upper limit of 256, and the step changes sign in the same call.
    EXPECT_EQ(pulse.value, 256);
    EXPECT_EQ(pulse.step, -20);
}

TEST(SkyFogControls, PadPictures)
{
    struct {
        double value;
        int32_t picture;
    } const one[] = {{0.0, 0}, {0.5, 1}, {50.0, 8}, {100.0, 15}, {-3.0, 0}, {400.0, 15}};
    // Zero has picture 0 to itself, so even 0.5 gives picture 1. Values outside 0 to 100 are held
    // to the first and the last picture.
    for (const auto& c : one)
        EXPECT_EQ(SkyFogPadIndex(c.value, 16), c.picture) << c.value;
    // With no pictures the index is 0 instead of -1.
    EXPECT_EQ(SkyFogPadIndex(50.0, 0), 0);
    struct {
        double h, v;
        int32_t picture;
    } const two[] = {{0, 100, 66}, {100, 100, 71}, {0, 0, 0}, {0.1, 0, 1}, {50, 50, 40}};
    // The 72 pictures are numbered in rows of six, with the second value choosing the row: (0,
    // 100) gives 11 x 6 = 66, (100, 100) adds 5 for 71, and (50, 50) gives 6 x 6 + 4 = 40.
    for (const auto& c : two)
        EXPECT_EQ(SkyFogPad2Index(c.h, c.v, 72), c.picture) << c.h << " " << c.v;
    // With 40 pictures the computed 71 is past the end, so the last index is returned.
    EXPECT_EQ(SkyFogPad2Index(100, 100, 40), 39);
    // The moved value is held to 0 to 100: 98 + 5 = 103 becomes 100, and 3 - 5 = -2 becomes 0.
    EXPECT_EQ(SkyFogPadValue(98.0, 5), 100.0);
    EXPECT_EQ(SkyFogPadValue(3.0, -5), 0.0);
}

TEST(SkyFogControls, PickerThirdsAreMeasuredFromTheLeftEdge)
{
    // An area that does not start at 0: 30..60 across, thirds at 40 and 50.
    struct {
        int32_t x, y, third;
    } const cases[] = {{35, 5, 0}, {45, 5, 1}, {55, 5, 2}, {40, 5, -1}, {50, 5, -1},
                       {30, 5, -1}, {60, 5, -1}, {45, 0, -1}, {45, 10, -1}, {12, 5, -1}};
    // The outer edges and the two dividing lines belong to no third, so points on them give -1.
    // The point at 12 lies outside the area, but would land in a third if x were measured from 0.
    for (const auto& c : cases)
        EXPECT_EQ(SkyModePickerThird(30, 0, 60, 10, C2iVector(c.x, c.y)), c.third) << c.x << "," << c.y;
    int32_t i = -1, j = -1;
    SkyModePickerTexts(SkyFogCode("cust"), 30, 60, C2iVector(45, 5), i, j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 2);
    // At 40 the point is on a dividing line, where SkyModePickerThird gives -1, and the second
    // text changes from 2 to 3.
    SkyModePickerTexts(SkyFogCode("cust"), 30, 60, C2iVector(40, 5), i, j);
    EXPECT_EQ(j, 3);
    SkyModePickerTexts(SkyFogCode("aoff"), 30, 60, C2iVector(35, 5), i, j);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(j, 5);
    SkyModePickerTexts(SkyFogCode("soft"), 30, 60, C2iVector(55, 5), i, j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
}

TEST(SkyFogControls, CloudPadDragClampsBothLayers)
{
    SSkySettings s;
    s.upperFrequency = 195.0f;
    s.lowerFrequency = 20.5f;
    s.upperAmplitude = -495.0f;
    s.lowerAmplitude = 100.0f;
    // A move of 10 across adds 10 to both frequencies, so 195 is held at 200, and 20.5 becomes 30
    // because the fraction is dropped. A move of 5 down takes twice that from the amplitudes, so
    // -495 is held at -500 and 100 becomes 90.
    CloudPadStep(s, 10, 5);
    EXPECT_EQ(s.upperFrequency, 200.0f);
    EXPECT_EQ(s.lowerFrequency, 30.0f);
    EXPECT_EQ(s.upperAmplitude, -500.0f);
    EXPECT_EQ(s.lowerAmplitude, 90.0f);
    // The opposite limits: the frequency stops at 0, and -500 + 2000 is held at 500.
    CloudPadStep(s, -500, -1000);
    EXPECT_EQ(s.upperFrequency, 0.0f);
    EXPECT_EQ(s.upperAmplitude, 500.0f);
}

TEST(SkyFogControls, CloudSwitchRemembersTheLayersThatWereOn)
{
    SSkySettings s;
    int32_t remembered = 0;
    s.lowerLayerOn = 1;
    // The argument 1 switches the clouds off and first notes which layers were on; 2 stands for
    // the lower layer alone.
    SkyFogUpdateClouds(s, 1, remembered);
    EXPECT_EQ(remembered, 2);
    EXPECT_FALSE(s.upperLayerOn || s.lowerLayerOn);
    // Switching off again while off keeps what was remembered.
    SkyFogUpdateClouds(s, 1, remembered);
    EXPECT_EQ(remembered, 2);
    SkyFogUpdateClouds(s, -1, remembered);
    EXPECT_FALSE(s.upperLayerOn || s.lowerLayerOn);
    // The argument 0 is a plain click. With both layers off it brings back the remembered ones,
    // here only the lower layer.
    SkyFogUpdateClouds(s, 0, remembered);
    EXPECT_EQ(s.upperLayerOn, 0);
    EXPECT_EQ(s.lowerLayerOn, 1);
    // With a layer on, a plain click changes nothing.
    remembered = 3;
    SkyFogUpdateClouds(s, 0, remembered);
    EXPECT_EQ(s.upperLayerOn, 0);
}

TEST(SkyFogControls, MenuSwitchesVisibleAirAndTheAtmosphereModelExclusively)
{
    SSkySettings s;
    uint8_t autoRender = 0;
    EXPECT_EQ(SkyFogMenuChoose(s, SkyFogCode("airr"), autoRender), ESkyFogMenuAction::kSkyChanged);
    EXPECT_TRUE(s.volumetricOn && !s.aerialScattering);
    EXPECT_EQ(SkyFogMenuChoose(s, SkyFogCode("airf"), autoRender), ESkyFogMenuAction::kSkyChanged);
    EXPECT_TRUE(!s.volumetricOn && s.aerialScattering);
    // Choosing the one that is on turns it off and leaves the other off.
    (void)SkyFogMenuChoose(s, SkyFogCode("airf"), autoRender);
    EXPECT_FALSE(s.volumetricOn || s.aerialScattering);
    // The automatic render switch is not part of the sky, so the result is kNone although
    // autoRender did change.
    EXPECT_EQ(SkyFogMenuChoose(s, SkyFogCode("auto"), autoRender), ESkyFogMenuAction::kNone);
    EXPECT_EQ(autoRender, 1);
    EXPECT_TRUE(SkyFogMenuChecked(s, SkyFogCode("auto"), autoRender != 0));
    // These choices report an action for the caller to carry out, since restoring and editing need
    // more than the settings passed in.
    EXPECT_EQ(SkyFogMenuChoose(s, SkyFogCode("rsky"), autoRender), ESkyFogMenuAction::kRestoreDefault);
    EXPECT_EQ(SkyFogMenuChoose(s, SkyFogCode("es&f"), autoRender), ESkyFogMenuAction::kEditSky);
    EXPECT_EQ(SkyFogMenuChoose(s, SkyFogCode("strt"), autoRender), ESkyFogMenuAction::kSkyChangedClouds);
    EXPECT_EQ(s.upperLayerOn, 1);
}

TEST(SkyFogControls, MenuPairsAreCheckedWhenEitherIsOnAndSwitchTogether)
{
    SSkySettings s;
    uint8_t autoRender = 0;
    s.lowerLayerShadows = 1;
    EXPECT_TRUE(SkyFogMenuChecked(s, SkyFogCode("clsh"), false));
    (void)SkyFogMenuChoose(s, SkyFogCode("clsh"), autoRender);
    // The pair follows its shared check mark. It was checked because of the lower layer, so both
    // go off; flipping each one separately would have turned the upper layer on.
    EXPECT_FALSE(s.upperLayerShadows || s.lowerLayerShadows);
    (void)SkyFogMenuChoose(s, SkyFogCode("clsh"), autoRender);
    EXPECT_TRUE(s.upperLayerShadows && s.lowerLayerShadows);
    EXPECT_FALSE(SkyFogMenuChecked(s, SkyFogCode("sphc"), false));
    EXPECT_EQ(SkyFogMenuChoose(s, SkyFogCode("zzzz"), autoRender), ESkyFogMenuAction::kNone);
}

TEST(SkyFogControls, RandomSkiesKeepTheirInvariantsAndTouchNothingElse)
{
    // The fixed seed gives the same skies in every run, so a failure in some round can be
    // repeated.
    CRndSeed seed(1234u);
    for (int round = 0; round < 200; ++round) {
        SSkySettings s;
        // These two values are set to something recognisable and must come out unchanged, as the
        // checks at the end of the round show.
        s.starsOn = 1;
        s.hdriIntensity = 7.0f;
        RandomizeSkyValues(s, seed);
        ASSERT_LE(s.lowerCloudHeight, s.upperCloudHeight);
        // Random skies use a narrower range than the cloud pad, whose drag also allows amplitudes
        // down to -500.
        ASSERT_GE(s.upperAmplitude, 0.0f);
        ASSERT_GE(s.lowerAmplitude, 0.0f);
        ASSERT_LE(s.upperFrequency, 200.0f);
        ASSERT_LE(s.fogDensity, 50.0f);
        ASSERT_NE(s.skyMode, SkyFogCode("aoff"));
        // An index of at least 0 means that the mode is one the chooser knows, not just any code
        // other than "aoff".
        ASSERT_GE(SkyModeIndex(s.skyMode), 0);
        for (CImVector c : {s.sunSecondColor, s.baseColor, s.horizonColor, s.backgroundColor, s.ambientColor,
                            s.fogColor, s.hazeColor, s.domeColor, s.cumulusColor, s.sunColor})
            ASSERT_EQ(c.Get() >> 24, 0u);
        const double* d = s.sunDirection;
        // The squared length must be 1, so the direction can be used as a unit vector without
        // normalising it again.
        ASSERT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-9);
        ASSERT_EQ(s.upperLayerOnShell, s.lowerLayerOnShell);
        ASSERT_EQ(s.starsOn, 1);
        ASSERT_EQ(s.hdriIntensity, 7.0f);
    }
}
