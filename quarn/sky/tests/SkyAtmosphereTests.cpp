/*
 * Sends single rays through a sky's atmosphere step and compares the resulting colour with values
 * worked out by hand. The fixture starts with the effects off, and each test switches on its own
 * through bits of SkyFlags: fog, haze, rainbow, or the atmosphere model with visible air. The
 * single-thread and multi-thread entry points are called directly, and the last test goes through
 * the installed shading service. Global hooks are shared with other tests, so they are put back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyColor.h"

namespace {

class SkyAtmosphereTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        sky.SetDefaults();
        sky.SkyFlags = 0x2;  // soft sky; every effect off
        sky.FogStart = 0.390625;
        sky.FogScale = 19.53125;
        sky.HazeStart = 4.8828125;
        sky.HazeDistance = 100.0;
        // White fog and haze with full weights, laid over a ray that starts black, make each
        // colour channel equal to the strength of the effect, so tests can compare it directly
        // with a formula.
        sky.RenFogC.SetRGB(1.0f, 1.0f, 1.0f);
        sky.RenHazeC.SetRGB(1.0f, 1.0f, 1.0f);
        for (float& w : sky.HazeWeights)
            w = 1.0f;
        // The sun lies along -Z, which puts the rainbow on the +Z side; the rainbow test aims its
        // ray there.
        sky.SunDir = C3dVector(0.0, 0.0, -1.0);
        sky.MoonDir = C3dVector(0.0, 0.0, 1.0);
        sky.RenRBowDist = 100.0;
        sky.RenRBowVisi = 0.3;
        sky.RenRBowPriWid = sky.RBowPriWid;
        sky.RenRBowSecWid = sky.RBowSecWid;
        sky.RenSkyLevelLow = 18.0;
        // Cleared both here and in TearDown, so a recorder installed by one test cannot be called
        // in another.
        gSkyVisibleAir = nullptr;
    }
    void TearDown() override
    {
        gSkyVisibleAir = nullptr;
        PooledTest::TearDown();
    }

    static SRay Ray(const C3dVector& d)
    {
        SRay ray;
        ray.direction = d;
        ray.nearLimit = 0.0;
        ray.farLimit = 1e9;
        return ray;
    }

    C3dSky sky;
};

// The recorder is a plain function with no object behind it, so what it was called with is kept in
// a global. A test must reset it before counting calls.
struct SVisibleAirCall {
    int calls = 0;
    int32_t quality = 0;
    double density = 0.0;
    bool threadIndexed = false;
} gAtmVisibleAir;

void AtmRecordVisibleAir(int32_t quality, SRay&, C3dColor& colour, double& amount, double density, bool mt)
{
    ++gAtmVisibleAir.calls;
    gAtmVisibleAir.quality = quality;
    gAtmVisibleAir.density = density;
    gAtmVisibleAir.threadIndexed = mt;
    // Red without blue, so that the visible air can be recognised in the final colour.
    colour.SetRGB(1.0f, 0.5f, 0.0f);
    amount = 0.5;
}

} // namespace

TEST_F(SkyAtmosphereTest, FogFollowsItsDepthAndSmallAmountsAreScaledDown)
{
    sky.SkyFlags |= 0x10;
    sky.FogThick = 10.0;
    sky.FogOffset = 0.11;  // (2 x 0.11 - 0.02) x 5 = 1
    const double length = 2.0;
    const double s = length - 0.390625;
    for (double amount : {0.05, 0.5}) {
        sky.FogAmount = amount;
        SRay ray = Ray(C3dVector(1.0, 0.0, 0.0));
        sky.ApplyAtmosphereST(ray, length);
        // Below 0.1 the amount also scales the depth. For 0.05 the depth 1.609375 is halved to
        // 0.8047 and divided by 18.6047, giving about 0.043; for 0.5 it stays whole and is divided
        // by 10.2656, giving about 0.157. The divisor falls from FogScale towards 1 as the amount
        // grows, and the result is capped at 1.
        const double v = s * (amount < 0.1 ? 10.0 * amount : 1.0);
        const double k = std::min(v / (19.53125 + (1.0 - 19.53125) * amount), 1.0);
        EXPECT_NEAR(ray.color.r, k, 1e-6) << amount;
    }

    // A plain-background sky, or one whose mode is off, leaves the colour as it is.
    for (uint32_t flags : {0x2u | 0x10u | 0x800u, 0x10u}) {
        sky.SkyFlags = flags;
        SRay ray = Ray(C3dVector(1.0, 0.0, 0.0));
        // Starts from a colour other than black or white, so that any white fog mixed in would
        // show as a change.
        ray.color.SetRGB(0.25f, 0.5f, 0.75f);
        sky.ApplyAtmosphereST(ray, length);
        EXPECT_EQ(ray.color.g, 0.5f);
    }
}

TEST_F(SkyAtmosphereTest, HazeCountsTheWholeLevelPathButStopsAClimbingRayUnderTheLowerClouds)
{
    sky.SkyFlags |= 0x1;
    sky.HazeAmount = 1.0;
    sky.HazeThick = 0.5;
    sky.HazeOffset = 0.5;
    SRay level = Ray(C3dVector(1.0, 0.0, 0.0));
    sky.ApplyAtmosphereST(level, 50.0);
    // The first 4.8828125 units are free of haze, which leaves 45.117 of the 50 and a strength of
    // about 0.363.
    EXPECT_NEAR(level.color.r, 1.0 - std::exp(-(50.0 - 4.8828125) / 100.0), 1e-6);

    const C3dVector up(0.0, 0.6, 0.8);
    // The cut is 15 units along the ray, where it has climbed 9, half of the lower cloud level of
    // 18. A ray a million units long must therefore gather exactly the haze of one that ends
    // there.
    const double cut = 18.0 / (2.0 * 0.6);
    SRay far = Ray(up), atCut = Ray(up);
    sky.ApplyAtmosphereST(far, 1e6);
    sky.ApplyAtmosphereST(atCut, cut);
    EXPECT_FLOAT_EQ(far.color.r, atCut.color.r);
    // Keeps the equality above from passing with two black rays.
    EXPECT_GT(far.color.r, 0.0f);

    // Zero haze distance (a damaged block) adds nothing rather than NaN.
    sky.HazeDistance = 0.0;
    SRay guarded = Ray(C3dVector(1.0, 0.0, 0.0));
    sky.ApplyAtmosphereST(guarded, 50.0);
    EXPECT_EQ(guarded.color.r, 0.0f);
}

TEST_F(SkyAtmosphereTest, RainbowCentreEdgesAndRaysThatCannotSeeIt)
{
    sky.SkyFlags |= 0x4000;
    sky.RenRBowGndFad = 0.0;
    // The bow stands in a plane 100 units away, opposite the sun. This direction meets that plane
    // at a height of R1, about 90.04, which is the middle of the band.
    const double R = 100.0, R1 = 0.900404044297 * R;
    const double len = std::sqrt(R1 * R1 + R * R);
    const C3dVector towardCentre(0.0, R1 / len, R / len);
    SRay ray = Ray(towardCentre);
    sky.ApplyAtmosphereST(ray, 1.0);
    C3dColor bow;
    HLSToRGB(bow, 0.245f, 0.7f, 0.8f);
    // Visibility 0.3 times almost full strength, about 0.2989. The ray's length of 1 plays no
    // part, although the plane is about 135 units away along it.
    const double g = (1.0 - std::exp(-5.6)) * 0.3;
    EXPECT_NEAR(ray.color.r, bow.r * g, 1e-5);
    EXPECT_NEAR(ray.color.g, bow.g * g, 1e-5);

    // Parallel to the bow's plane, or the sun below the horizon: no bow.
    SRay parallel = Ray(C3dVector(0.0, 1.0, 0.0));
    sky.ApplyAtmosphereST(parallel, 1.0);
    EXPECT_EQ(parallel.color.r, 0.0f);
    // Slightly below the horizon and still of unit length: 0.01 + 0.99 = 1.
    sky.SunDir = C3dVector(0.0, -0.1, -std::sqrt(0.99));
    SRay night = Ray(towardCentre);
    sky.ApplyAtmosphereST(night, 1.0);
    EXPECT_EQ(night.color.g, 0.0f);
}

TEST_F(SkyAtmosphereTest, TheAtmosphereModelReplacesFogAndHazeButNotTheOtherEffects)
{
    sky.SkyFlags |= 0x1 | 0x10 | 0x800000 | 0x1000000;
    sky.FogThick = 10.0;
    sky.FogAmount = 1.0;
    sky.HazeAmount = 1.0;
    sky.VisiAirQuality = 77;
    sky.VisiAirDen = 0.25;
    gSkyVisibleAir = &AtmRecordVisibleAir;
    gAtmVisibleAir = {};
    SRay ray = Ray(C3dVector(1.0, 0.0, 0.0));
    sky.ApplyAtmosphereMT(ray, 50.0);
    EXPECT_EQ(gAtmVisibleAir.calls, 1);
    EXPECT_EQ(gAtmVisibleAir.quality, 77);
    EXPECT_EQ(gAtmVisibleAir.density, 0.25);
    EXPECT_TRUE(gAtmVisibleAir.threadIndexed);
    // The same ray without fog and haze switched on comes out the same, up to the model's
    // random sample points: the model ran instead of them (fog and haze would whiten it).
    sky.SkyFlags &= ~(0x1u | 0x10u);
    // The recorder is still installed, so both rays carry the same visible air and could differ
    // only through fog and haze.
    SRay plain = Ray(C3dVector(1.0, 0.0, 0.0));
    sky.ApplyAtmosphereMT(plain, 50.0);
    EXPECT_NEAR(ray.color.r, plain.color.r, 0.01);
    EXPECT_NEAR(ray.color.b, plain.color.b, 0.01);
    // The visible air was added before the model: red above blue.
    EXPECT_GT(ray.color.r, ray.color.b);
}

TEST_F(SkyAtmosphereTest, TheInstalledServiceAppliesTheSkyOfTheRaysRender)
{
    // Installing replaces services that are global to the program, so the earlier set is kept and
    // restored at the end.
    const SShadingServices saved = ShadingServices();
    InstallSkyShadingServices();
    const auto apply = ShadingServices().applyAtmosphere;
    ASSERT_TRUE(apply);
    sky.SkyFlags |= 0x1;
    sky.HazeAmount = 1.0;
    sky.HazeThick = 0.5;
    sky.HazeOffset = 0.5;

    // No render, or a render without a sky: the colour stays.
    SRay alone = Ray(C3dVector(1.0, 0.0, 0.0));
    apply(alone, 50.0, false);
    EXPECT_EQ(alone.color.r, 0.0f);
    C3dEnvParm env;
    C3dRaytraceParm parms;
    parms.SetEnvironment(&env, nullptr);
    SRay noSky = Ray(C3dVector(1.0, 0.0, 0.0));
    noSky.parameters = &parms;
    apply(noSky, 50.0, true);
    EXPECT_EQ(noSky.color.r, 0.0f);

    // Set after SetEnvironment, and the render still finds it: the parameters refer to env itself,
    // which must outlive them.
    env.sky = &sky;
    SRay hazy = Ray(C3dVector(1.0, 0.0, 0.0));
    hazy.parameters = &parms;
    apply(hazy, 50.0, true);
    SRay direct = Ray(C3dVector(1.0, 0.0, 0.0));
    sky.ApplyAtmosphereMT(direct, 50.0);
    EXPECT_GT(hazy.color.r, 0.0f);
    // Exact equality is expected, because the service with its last argument true must take the
    // same path as ApplyAtmosphereMT.
    EXPECT_EQ(hazy.color.r, direct.color.r);
    EXPECT_EQ(gEscapedShadowRay, &SkyCloudShadow) << "escaped shadow rays meet the cloud shadow";
    EXPECT_EQ(gPrepareHdriLighting, &SkyPrepareHdriLighting);
    // These two hooks are not part of the saved services and have to be cleared separately.
    gEscapedShadowRay = nullptr;
    gPrepareHdriLighting = nullptr;
    SetShadingServices(saved);
}
