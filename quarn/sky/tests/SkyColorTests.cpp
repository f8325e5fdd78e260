/*
 * Checks the colour a sky gives a ray, from the colour helpers up to whole looks at dome, sun,
 * rings, distant lights and clouds, and the dimming of shadow rays by clouds. The fixture starts
 * from a sky where everything is black, so a test can turn on one contribution and read it alone
 * through Look. Tests write the Render values directly instead of having them worked out from the
 * sky's settings. During each test the atmosphere service is replaced by a recorder that changes
 * no colour, so results hold the sky's part alone.
 */
#include "quarn/sky/3dSky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ShadingServices.h"

namespace {

constexpr double kDeg = 0.01745329251994;

// The recorder is a plain function without state of its own, so it leaves the last length here.
// The -1 start stands for no call yet.
double gAtmosphereLength = -1.0;
void RecordAtmosphere(SRay&, double length, bool) { gAtmosphereLength = length; }

class SkyColorTest : public PooledTest {
protected:
    C3dSky sky;
    // Member initialisers run before the constructor body, so this holds the services as they were
    // before the swap. The destructor puts them back because later tests in the process share
    // them.
    SShadingServices saved = ShadingServices();

    SkyColorTest()
    {
        SShadingServices services = saved;
        services.applyAtmosphere = &RecordAtmosphere;
        SetShadingServices(services);
        // A soft sky with everything black, the sun overhead and the moon below.
        sky.SkyFlags = 0x2;
        sky.SkyFlags2 = 0;
        sky.SunGlowS = 1.0;
        sky.SunDiscI = 1.0;
        sky.Render = SSkyRenderValues();
        sky.Render.sunGlowExponent = 1.0;
    }
    ~SkyColorTest() override { SetShadingServices(saved); }

    // A negative weight adds the sky to the start colour; a weight such as 0.25 mixes them as
    // start * 0.75 + sky * 0.25. A non-null zenith replaces the sky's own zenith colour for this
    // look.
    C3dColor Look(const C3dVector& d, float weight = -1.0f, C3dColor start = C3dColor(), const C3dColor* zenith = nullptr)
    {
        SRay ray;
        ray.direction = d;
        ray.color = start;
        sky.SkyColorST(ray, weight, false, zenith);
        return ray.color;
    }
    // A unit vector tilted from +y toward +x: 0 looks straight up, 90 along the horizon. With the
    // sun overhead the angle is also the distance from the sun's centre.
    static C3dVector AtAngleFromUp(double degrees)
    {
        return C3dVector(std::sin(degrees * kDeg), std::cos(degrees * kDeg), 0.0);
    }
};

} // namespace

TEST_F(SkyColorTest, HlsFollowsTheSextantTable)
{
    // Hue times 6 gives the sextant and the fraction within it: 0.25 gives 1.5, the middle of
    // sextant 1, so green is full and red is halfway down. For lightness 0.75 and saturation 0.5
    // the largest component is 0.75 + 0.5 - 0.375 = 0.875 and the smallest 2 * 0.75 - 0.875 =
    // 0.625.
    const struct {
        float hue, lightness, saturation;
        C3dColor expected;
    } cases[] = {
        {0.0f, 0.5f, 1.0f, C3dColor(1, 0, 0)},     {0.25f, 0.5f, 1.0f, C3dColor(0.5f, 1, 0)},
        {0.5f, 0.5f, 1.0f, C3dColor(0, 1, 1)},     {0.75f, 0.5f, 1.0f, C3dColor(0.5f, 0, 1)},
        {1.0f, 0.5f, 1.0f, C3dColor(1, 0, 0)},     // 6 counts as the last sextant
        {0.0f, 0.75f, 0.5f, C3dColor(0.875f, 0.625f, 0.625f)},
        {0.3f, 0.0f, 1.0f, C3dColor(0, 0, 0)},     // no value: black
    };
    for (const auto& c : cases) {
        // Filled with 9 so that a component left unwritten fails the comparison.
        C3dColor out(9, 9, 9);
        HLSToRGB(out, c.hue, c.lightness, c.saturation);
        EXPECT_NEAR(out.r, c.expected.r, 1e-6) << c.hue << " " << c.lightness;
        EXPECT_NEAR(out.g, c.expected.g, 1e-6) << c.hue << " " << c.lightness;
        EXPECT_NEAR(out.b, c.expected.b, 1e-6) << c.hue << " " << c.lightness;
    }
    C3dColor kept(9, 9, 9);
    // 1.5 * 6 = 9 lies beyond the table, so the output keeps its old value; a caller with such a
    // hue has to wrap it first.
    HLSToRGB(kept, 1.5f, 0.5f, 1.0f);
    EXPECT_EQ(kept.r, 9.0f) << "past the last sextant nothing is written";
}

TEST_F(SkyColorTest, APlainBackgroundGivesTheDefaultColourThenBlendsAndMeetsTheAtmosphere)
{
    sky.DefaultC = C3dColor(0.1f, 0.2f, 0.3f);
    sky.SkyLevelLow = 8.0;
    for (uint32_t flags : {0x0u, 0x802u}) {  // no sky mode; plain background bit
        sky.SkyFlags = flags;
        const C3dColor added = Look(C3dVector(0, 0.5, std::sqrt(0.75)), -1.0f, C3dColor(1, 1, 1));
        EXPECT_FLOAT_EQ(added.g, 1.2f) << flags;
        // 8.0 / (2 * 0.5) = 8. For the level ray below, d.y is 0 and the length becomes infinity.
        EXPECT_DOUBLE_EQ(gAtmosphereLength, 8.0) << "|lower height / (2 d.y)|";
        // Blue mixes as 1.0 * 0.5 + 0.3 * 0.5 = 0.65, while the look above added green as 1.0 +
        // 0.2.
        const C3dColor mixed = Look(C3dVector(1, 0, 0), 0.5f, C3dColor(1, 1, 1));
        EXPECT_FLOAT_EQ(mixed.b, 0.65f) << flags;
        EXPECT_EQ(gAtmosphereLength, std::numeric_limits<double>::infinity());
    }
    sky.SkyFlags2 = 0x1000;  // replace
    // The weight no longer counts: mixing would give 0.55, but the result is DefaultC's own 0.1.
    EXPECT_FLOAT_EQ(Look(C3dVector(1, 0, 0), 0.5f, C3dColor(1, 1, 1)).r, 0.1f);
}

TEST_F(SkyColorTest, TheDomeRunsFromZenithToHorizonAndMayTakeTheRaysColourFirst)
{
    sky.SkyFlags |= 0x8000;  // no sun and moon
    sky.Render.zenithColor = C3dColor(0, 0, 1);
    sky.Render.horizonColor = C3dColor(1, 1, 1);
    sky.Render.horizonHaze = 1.0;
    EXPECT_FLOAT_EQ(Look(C3dVector(0, 1, 0)).r, 0.0f);
    EXPECT_FLOAT_EQ(Look(C3dVector(1, 0, 0)).r, 1.0f);
    const C3dColor black;
    EXPECT_FLOAT_EQ(Look(C3dVector(0, 1, 0), -1.0f, C3dColor(), &black).b, 0.0f) << "the zenith colour stands in";

    // The dome blended with the ray's colour, then replacing it.
    sky.SkyFlags2 = 0x1000;
    // Unlike with the plain background, the weight still counts for the dome under this bit: red
    // keeps 0.75 of the start colour and blue takes 0.25 of the zenith.
    const C3dColor c = Look(C3dVector(0, 1, 0), 0.25f, C3dColor(1, 0, 0));
    EXPECT_FLOAT_EQ(c.r, 0.75f);
    EXPECT_FLOAT_EQ(c.b, 0.25f);
}

TEST_F(SkyColorTest, TheSunDiscIsSoftToAFixedCapAndBrightOnlyInItsCore)
{
    sky.Render.sunDiscColor = C3dColor(1, 0, 0);
    auto red = [&](double degrees) { return Look(AtAngleFromUp(degrees)).r; };
    // A gain that multiplies each sun term below: 1 * 0.5 + 0.7 = 1.2 at the sun's centre, falling
    // slowly with the angle.
    auto brighten = [](double degrees) { return (std::cos(degrees * kDeg) + 1.0) * 0.5 * 0.5 + 0.7; };
    // Inside cos(1.22 deg): the disc and its core.
    EXPECT_NEAR(red(0.5), (1.0 + 0.3051804379339) * brighten(0.5), 1e-5);
    // Between the core and the capped soft edge (about 1.98 deg): the disc without its core.
    EXPECT_NEAR(red(1.5), 1.0 * brighten(1.5), 1e-5);
    EXPECT_NEAR(red(1.9), 1.0 * brighten(1.9), 1e-5);
    // Beyond the cap only the soft glow.
    const double half = (std::cos(2.1 * kDeg) + 1.0) * 0.5;
    // At 2.1 degrees the power is about 0.944, so the result is near 1.13, against about 1.2 just
    // inside the edge.
    EXPECT_NEAR(red(2.1), std::pow(half * half, 85.0) * brighten(2.1), 1e-5);

    SRay ray;
    ray.direction = AtAngleFromUp(0.5);
    sky.Render.sunLightIntensity = 2.0;
    // The disc colour is pure red, so green shows the core alone.
    sky.SkyColorST(ray, -1.0f, true);
    EXPECT_NEAR(ray.color.g, 0.3051804379339 * 600.0 * brighten(0.5), 1e-3) << "high range boosts the core";
}

TEST_F(SkyColorTest, SecondaryRingsShowOnlyWithThePrimaryRings)
{
    sky.Render.sunGlowColor = C3dColor(1, 1, 1);
    sky.Render.sunGlowExponent = 1e6;  // no glow outside the sun
    sky.RingSecWid = 10.0;
    const C3dVector inSecondaryRing = AtAngleFromUp(47.0);
    // With 0x2000000 but not 0x10000 the look stays black; the ring needs both bits.
    sky.SkyFlags = 0x2 | 0x2000000;
    const float alone = Look(inSecondaryRing).g;
    EXPECT_FLOAT_EQ(alone, 0.0f);
    sky.SkyFlags = 0x2 | 0x2000000 | 0x10000;
    EXPECT_GT(Look(inSecondaryRing).g, 0.0f);
}

TEST_F(SkyColorTest, VisibleDistantLightsDrawGlowAndADiscOfAtMost89)
{
    sky.SkyFlags |= 0x8000;
    SSkyDistantLight light;
    light.direction = C3dVector(1, 0, 0);
    light.intensity = 1.0;
    light.interactColor = C3dColor(0, 1, 0);
    light.shownInSky = true;
    const C3dVector d = AtAngleFromUp(60.0);  // 30 degrees from the light
    // The list receives a copy of the light, so a later change to light has no effect until the
    // list is assigned again, as the checks below do.
    auto green = [&](double size) {
        light.worldSize = size;
        sky.Render.distantLights = {light};
        return Look(d).g;
    };
    EXPECT_EQ(green(200.0), green(89.0));
    EXPECT_GT(green(89.0), green(10.0));
    light.shownInSky = false;
    sky.Render.distantLights = {light};
    EXPECT_EQ(Look(d).g, 0.0f) << "a light not shown in the sky draws nothing";
    light.shownInSky = true;
    light.intensity = 0.0;
    sky.Render.distantLights = {light};
    EXPECT_EQ(Look(d).g, 0.0f) << "nor one without intensity";
}

TEST_F(SkyColorTest, GlowColoursFollowTheSkyModeAndCustomWritesNothing)
{
    C3dColor out(7, 7, 7);
    double exponent = -1.0;
    sky.SkyFlags = 0x8;  // custom
    // Neither output is written in this mode, so both must hold a usable value before the call.
    sky.SunGlowColor(out, 0.5, 0.2, exponent);
    EXPECT_EQ(out.r, 7.0f);
    EXPECT_EQ(exponent, -1.0);

    sky.SkyFlags = 0x2;
    sky.SunGlowColor(out, 1.0, 0.2, exponent);
    EXPECT_DOUBLE_EQ(exponent, 2.8);
    C3dColor expected;
    HLSToRGB(expected, 160.0f / 255.0f, 200.0f / 255.0f, 1.0f);
    EXPECT_FLOAT_EQ(out.b, expected.b);

    sky.SkyFlags = 0x6;  // dark wins over soft
    sky.SunGlowColor(out, 0.5, 0.5, exponent);
    EXPECT_DOUBLE_EQ(exponent, 4.0 + 3.0 - 1.0);
    sky.SkyFlags = 0x1000006;  // aerial perspective: black, exponent 0
    sky.SunGlowColor(out, 0.5, 0.5, exponent);
    EXPECT_EQ(out.r + out.g + out.b, 0.0f);
    EXPECT_EQ(exponent, 0.0);
}

TEST_F(SkyColorTest, TwilightTintsTowardRedAtTheHorizon)
{
    C3dColor out;
    // The tint is about (1, 0.02, 0.02) and takes a share of 0.75: blue falls from 1 to about
    // 0.265 and red rises from 0 to 0.75.
    TwilightTint(C3dColor(0, 0, 1), out, C3dVector(1, 0, 0));
    C3dColor red;
    HLSToRGB(red, 0.0f, 130.0f / 255.0f, 1.0f);  // the horizon's hue is 255 mod 255
    EXPECT_NEAR(out.b, 1.0 + (red.b - 1.0) * 0.75, 1e-6);
    EXPECT_NEAR(out.r, red.r * 0.75, 1e-6);
    TwilightTintScaled(C3dColor(1, 1, 1), out, C3dVector(0, -1, 0));
    EXPECT_NEAR(out.g, 0.625, 1e-4) << "below -0.125 the light is scaled by 0.625";
    TwilightTintScaled(C3dColor(1, 1, 1), out, C3dVector(0, -0.1, std::sqrt(0.99)));
    const double f = std::exp(-1.0);
    C3dColor tint;
    // Worked through: the tint's green is 5 / 255, about 0.02, its share is exp(-1), about 0.368,
    // and the light scale at d.y = -0.1 is 0.7, which together give about 0.448.
    HLSToRGB(tint, float(240 % 255) / 255.0f, 130.0f / 255.0f, 1.0f);
    EXPECT_NEAR(out.g, (1.0 + (tint.g - 1.0) * f) * 0.7, 1e-5);
}

TEST_F(SkyColorTest, ACloudShellIsLeftWhereTheRayGoesOutOrNotAtAll)
{
    sky.Render.upperScale = 2.0;
    SRay ray;
    ray.direction = C3dVector(0, 1, 0);
    C3dVector p(3, 0, 4);
    // The incoming point is an offset that is added to the exit point before scaling: (3 + 0, 0 +
    // 10, 4 + 0) * 2 gives (6, 20, 8).
    ASSERT_TRUE(sky.CloudShellPoint(ray, p, false, 10.0));
    EXPECT_NEAR(p.x, 6.0, 1e-9);
    EXPECT_NEAR(p.y, 20.0, 1e-6);
    EXPECT_NEAR(p.z, 8.0, 1e-9);

    ray.origin = C3dVector(0, 1e7, 0);
    ray.direction = C3dVector(1, 0, 0);
    C3dVector missed(3, 0, 4);
    // A miss returns false and leaves the point as it was, so a caller must test the result before
    // taking the point for a place on the shell.
    EXPECT_FALSE(sky.CloudShellPoint(ray, missed, false, 10.0));
    EXPECT_EQ(missed.x, 3.0);
    EXPECT_EQ(missed.z, 4.0);
}

TEST_F(SkyColorTest, BreakupMasksLeaveCloudsWholeWithoutAnAmount)
{
    sky.CloudTurbulence = 0.0;
    // An amount of 0 gives exactly 1, hence the comparison without tolerance; with an amount the
    // mask only has to stay within 0 to 1.
    EXPECT_EQ(sky.UpperCloudMask(0.3, 0.7), 1.0);
    sky.CloudTurbulenceLow = 1.0;
    for (double x : {0.1, 1.7, 12.25}) {
        const double m = sky.LowerCloudMask(x, 0.5 * x);
        EXPECT_GE(m, 0.0);
        EXPECT_LE(m, 1.0);
    }
}

TEST_F(SkyColorTest, CloudsCoverOnlyRaysAboveTheHorizon)
{
    sky.SkyFlags |= 0x8000 | 0x20;
    auto* texture = new C3dTexture;
    ASSERT_TRUE(sky.SetTexture(0, texture));
    // Full cover without variation makes the layer solid, so the look straight up returns the
    // cloud colour itself.
    sky.Cover = 1.0;
    sky.Amplitude = 0.0;
    sky.Render.upperCloudColor = C3dColor(0.5f, 0.5f, 0.5f);
    sky.Render.upperScale = 1.0 / 390.625;
    EXPECT_FLOAT_EQ(Look(C3dVector(0, 1, 0)).g, 0.5f);
    EXPECT_FLOAT_EQ(Look(C3dVector(1, 0, 0)).g, 0.0f);
    EXPECT_FLOAT_EQ(Look(C3dVector(0, -1, 0)).g, 0.0f);
}

TEST_F(SkyColorTest, CloudShadowsDimEscapedShadowRaysByCoverAndClimb)
{
    ASSERT_TRUE(sky.SetTexture(0, new C3dTexture));
    ASSERT_TRUE(sky.SetTexture(1, new C3dTexture));
    // Amplitude 0: a layer's cover is its Cover value wherever the ray meets it.
    sky.Amplitude = sky.AmplitudeLow = 0.0;
    sky.CloudTurbulence = sky.CloudTurbulenceLow = 0.0;
    sky.Render.upperScale = sky.Render.lowerScale = 1.0 / 390.625;
    const C3dVector up(0, 1, 0);
    const C3dVector low(std::sqrt(0.99), 0.1, 0);
    struct Case {
        uint32_t flags, flags2;
        double cover, coverLow;
        C3dVector d;
        double factor;
        const char* what;
    };
    // The factor is d.y times (1 - cover) for each layer that is both switched on (0x20, 0x40) and
    // casting shadows (0x8, 0x10), with cover clamped to 0..1. Both layers overhead give 0.5 *
    // 0.75 * 1 = 0.375; the second alone at d.y = 0.1 gives 0.75 * 0.1 = 0.075. A ray with d.y of
    // 0 or less is left alone, not multiplied by 0.
    const Case cases[] = {
        {0x2 | 0x20, 0x8, 0.0, 0.0, up, 1.0, "clear sky straight up"},
        {0x2 | 0x20, 0x8, 0.0, 0.0, low, 0.1, "a low light is dimmed by its climb alone"},
        {0x2 | 0x20, 0x8, 0.5, 0.0, up, 0.5, "half cover"},
        {0x2 | 0x20, 0x8, 1.5, 0.0, up, 0.0, "cover clamped to 1"},
        {0x2 | 0x20, 0x8, -1.0, 0.0, low, 0.1, "cover clamped to 0"},
        {0x2 | 0x20 | 0x40, 0x8 | 0x10, 0.5, 0.25, up, 0.5 * 0.75, "both layers"},
        {0x2 | 0x20 | 0x40, 0x8, 0.5, 0.25, up, 0.5, "the second layer casts no shadows"},
        {0x2 | 0x40, 0x8 | 0x10, 0.5, 0.25, low, 0.75 * 0.1, "the first layer is off"},
        {0x2 | 0x20, 0x8, 0.5, 0.0, C3dVector(1, 0, 0), 1.0, "a level ray is unchanged"},
        {0x2 | 0x20, 0x8, 0.5, 0.0, C3dVector(0, -1, 0), 1.0, "a falling ray is unchanged"},
        {0x20, 0x8, 0.5, 0.0, up, 1.0, "sky mode off"},
        {0x2 | 0x20 | 0x800, 0x8, 0.5, 0.0, up, 1.0, "plain background"},
        {0x2 | 0x20, 0x0, 0.5, 0.0, up, 1.0, "no layer casts shadows"},
    };
    for (const Case& c : cases) {
        sky.SkyFlags = c.flags;
        sky.SkyFlags2 = c.flags2;
        sky.Cover = c.cover;
        sky.CoverLow = c.coverLow;
        SRay ray;
        ray.direction = c.d;
        // A start other than 1 shows that the factor multiplies the transmission already there:
        // half cover gives 0.8 * 0.5 = 0.4.
        ray.shadowTransmission = 0.8;
        // Copied before either call, so both versions start from the same ray. Their results must
        // then match exactly, with no tolerance.
        SRay threaded = ray;
        threaded.threadIndex = 5;
        sky.CloudShadowST(ray);
        sky.CloudShadowMT(threaded);
        EXPECT_NEAR(ray.shadowTransmission, 0.8 * c.factor, 1e-12) << c.what;
        EXPECT_EQ(threaded.shadowTransmission, ray.shadowTransmission) << c.what;
    }
}
