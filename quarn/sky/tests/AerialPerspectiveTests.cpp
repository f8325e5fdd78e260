#include "quarn/sky/AerialPerspective.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/light/tests/ColourEquality.h"
#include "quarn/scene/Ray.h"

namespace {

class AerialPerspectiveTest : public PooledTest {
protected:
    AerialPerspectiveTest()
    {
        air.Reset();
        sun.color = C3dColor(1.0f, 1.0f, 1.0f);
        sun.sunVector = C3dVector(0, 2, 0);  // not unit: the marches normalise it
        air.SunLight = &sun;
    }
    ~AerialPerspectiveTest() override { gAerialShadowTest = nullptr; }

    // A sphere of radius 10 around the origin filled with air of uniform density rho (no haze
    // unless a test adds it), steps between 0.1 and 0.5, no sky light.
    void SmallUniformSphere(double rho)
    {
        air.PlanetCentre = C3dVector();
        air.AtmosphereRadius = 10.0;
        air.MinimumStep = 0.1;
        air.MaximumStep = 0.5;
        air.StepAccuracy = 1.0;
        air.StepDensityOffset = 1.0;
        air.GroundRadius = 1e6;
        air.AirDensityScale = rho;
        air.AirFalloff = 0.0;
        air.HazeDensityScale = 0.0;
        air.HazeFalloff = 0.0;
        air.AirExtinction = C3dColor(0.1f, 0.2f, 0.4f);
        air.ScatteringColour = C3dColor(1.0f, 1.0f, 1.0f);
    }

    C3dColor March(const C3dVector& origin, const C3dVector& direction, double hit = 0.0,
                   C3dColor start = C3dColor(0.2f, 0.4f, 0.6f), bool threadIndexed = false)
    {
        SRay ray;
        ray.origin = origin;
        ray.direction = direction;
        ray.direction.Normalize();
        ray.hitDistance = hit;
        ray.color = start;
        CrtSRand(7);
        if (threadIndexed)
            air.IntegrateMT(ray);
        else
            air.Integrate(ray);
        return ray.color;
    }

    C3dSunLight sun;
    C3dAerialPerspective air;
};

} // namespace

TEST_F(AerialPerspectiveTest, ResetRestoresTheAtmosphereButKeepsTheReferences)
{
    C3dAerialPerspective fresh;
    EXPECT_EQ(fresh.PlanetCentre.y, 0.0);
    EXPECT_EQ(fresh.AirExtinction.b, 0.0f);
    air.GroundRadius = 1.0;
    air.Reset();
    EXPECT_EQ(air.GroundRadius, 500.0);
    EXPECT_EQ(air.AtmosphereRadius, 510.0);
    EXPECT_EQ(air.PlanetCentre.y, -500.0);
    EXPECT_FLOAT_EQ(air.AirExtinction.r, 0.0196f);
    EXPECT_FLOAT_EQ(air.AirExtinction.g, 0.0686f);
    EXPECT_FLOAT_EQ(air.AirExtinction.b, 0.1961f);
    EXPECT_EQ(air.HazeExtinction, 0.1);
    EXPECT_FLOAT_EQ(air.ScatteringColour.g, 0.55f);
    EXPECT_EQ(air.LightSampleInterval, 5);
    EXPECT_EQ(air.SunSamplingOn, 1);
    EXPECT_EQ(air.SunLight, &sun);
}

TEST_F(AerialPerspectiveTest, DensitiesPhasesStepsAndSkyLight)
{
    air.AirDensityScale = 2.0;
    air.AirReferenceRadius = 1.0;
    air.AirFalloff = 0.5;
    air.HazeDensityScale = 3.0;
    air.HazeReferenceRadius = 2.0;
    air.HazeFalloff = 1.0;
    EXPECT_NEAR(air.AirDensity(3.0), 2.0 * std::exp(-1.0), 1e-12);
    EXPECT_NEAR(air.HazeDensity(3.0), 3.0 * std::exp(-1.0), 1e-12);

    const struct {
        double h;
        float air, haze;
    } phases[] = {{1.0, 1.25f, 14.5f}, {-1.0, 1.25f, 5.5f}, {0.0, 0.75f, 3.5f}};
    for (const auto& p : phases) {
        float a, h;
        C3dAerialPerspective::Phases(p.h, a, h);
        EXPECT_FLOAT_EQ(a, p.air);
        EXPECT_FLOAT_EQ(h, p.haze);
    }

    // accuracy / (offset + now x (|(now - before) / step| + 1)), within the step limits.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double minimum, maximum, offset, accuracy, step, now, before, expected;
    } steps[] = {
        {0.2, 100.0, 0.05, 0.2, 1.0, 1.0, 1.0, 0.2},  // 0.2 / 1.05 is below the minimum
        {0.2, 100.0, 0.05, 0.2, 1.0, 0.0, 0.0, 4.0},  // 0.2 / 0.05
        {0.2, 100.0, 0.05, 0.2, 1.0, 0.0001, 0.0001, 0.2 / 0.0501},
        {0.2, 100.0, 0.05, 0.2, 0.5, 0.001, 0.0, 0.2 / (0.05 + 0.001 * 1.002)},
        {0.2, 100.0, 0.0001, 0.2, 1.0, 0.0, 0.0, 100.0},  // lowered to the maximum
        {0.1, 10.0, 1.0, 1.0, 0.5, 1.0, 0.5, 1.0 / 3.0},
        {0.5, 10.0, 1.0, 1.0, 0.5, 1.0, 0.5, 0.5},
        {0.1, 0.2, 1.0, 1.0, 0.5, 1.0, 0.5, 0.2},
        {0.2, 100.0, 0.05, 0.2, 0.0, 0.0, 1.0, 4.0},  // a step of 0 has no change to measure
        {0.2, 100.0, 0.05, 0.2, 1.0, nan, 0.0, 0.2},  // not a number: the minimum
        {0.0, 0.0, 0.05, 0.2, 1.0, 1e9, 0.0, 1e-6},   // damaged limits still advance
    };
    for (const auto& s : steps) {
        air.MinimumStep = s.minimum;
        air.MaximumStep = s.maximum;
        air.StepDensityOffset = s.offset;
        double step = s.step;
        air.AdaptStep(step, s.now, s.before, s.accuracy);
        EXPECT_NEAR(step, s.expected, 1e-12) << s.step << " " << s.now << " " << s.before;
    }

    // The sky light above 0.3 of the ground layer, strongest towards the sun.
    air.Reset();
    const struct {
        double r;
        C3dVector point;
        float red, blue;
    } skyLights[] = {
        {500.0, {0, 0, 0}, 0.0f, 0.0f},                    // within the ground layer
        {501.45, {0, 1.45, 0}, 0.15f, 1.5f},               // c = 1: f = 2, h = 1
        {503.0, {0, -1003, 0}, 0.0f, 0.0f},                // c = -1: (1 + c)^16 = 0
        {502.45, {502.45, -500, 0}, 0.15f, 1.5f},          // c = 0: f = 1, h = 2
        {500.5, {0, -500, 0}, 0.0f, 0.0f},                 // at the centre: no direction
    };
    for (const auto& s : skyLights) {
        C3dColor light;
        air.AddSkyLight(s.r, C3dVector(0, 1, 0), light, s.point);
        EXPECT_NEAR(light.r, s.red, 1e-5) << s.r;
        EXPECT_NEAR(light.b, s.blue, 1e-5) << s.r;
    }

    C3dColor out;
    ChannelLerp(C3dColor(0.0f, 0.5f, 1.0f), C3dColor(1, 1, 1), C3dColor(0, 0, 0), out);
    EXPECT_FLOAT_EQ(out.r, 0.0f);
    EXPECT_FLOAT_EQ(out.g, 0.5f);
    EXPECT_FLOAT_EQ(out.b, 1.0f);
}

TEST_F(AerialPerspectiveTest, SunTransport)
{
    sun.color = C3dColor(1.0f, 0.5f, 0.25f);
    SmallUniformSphere(0.0);
    // Clear air: the sun's own colour; a line that misses the sphere, or no sun light: black.
    C3dColor c = air.SunTransportST(nullptr, {0, 0, 0});
    EXPECT_EQ(c, sun.color);
    EXPECT_EQ(air.SunTransportMT(nullptr, {30, 0, 0}), C3dColor());
    air.SunLight = nullptr;
    EXPECT_EQ(air.SunTransportST(nullptr, {0, 0, 0}), C3dColor());
    air.SunLight = &sun;

    // Uniform air with strength 1 removes e^-(rho k L) over the path L from the jittered start
    // to where the line towards the sun leaves the sphere (at most L, at least L - one step).
    SmallUniformSphere(0.5);
    const struct {
        C3dVector point;
        double path;
    } paths[] = {{{0, 0, 0}, 10.0}, {{0, 6, 0}, 4.0}, {{0, -6, 0}, 16.0}, {{6, 0, 0}, 8.0}};
    for (const auto& p : paths) {
        c = air.SunTransportST(nullptr, p.point);
        const float got[3] = {c.r, c.g, c.b};
        const double own[3] = {1.0, 0.5, 0.25};
        for (int k = 0; k < 3; ++k) {
            const double ext = 0.5 * (k == 0 ? 0.1 : (k == 1 ? 0.2 : 0.4));
            EXPECT_GE(got[k], own[k] * std::exp(-ext * p.path) - 1e-6) << p.path << " " << k;
            EXPECT_LE(got[k], own[k] * std::exp(-ext * (p.path - 0.5)) + 1e-6) << p.path << " " << k;
        }
    }

    // With shadowed samples and a ray, a point in full shadow gets black; the ray's origin is
    // put back. Without a ray there is no shadow test.
    gAerialShadowTest = [](SRay& ray, C3dSunLight*, bool) { return ray.origin.x > 0.0 ? 0.0 : 1.0; };
    SRay ray;
    ray.origin = C3dVector(-4, 0, 0);
    EXPECT_EQ(air.SunTransportMT(&ray, {1, 0, 0}), C3dColor());
    EXPECT_EQ(ray.origin, C3dVector(-4, 0, 0));
    EXPECT_GT(air.SunTransportMT(&ray, {-1, 0, 0}).r, 0.0f);
    EXPECT_GT(air.SunTransportMT(nullptr, {1, 0, 0}).r, 0.0f);
    air.ShadowedSunSamples = 0;
    EXPECT_GT(air.SunTransportST(&ray, {1, 0, 0}).r, 0.0f);
}

TEST_F(AerialPerspectiveTest, RaysOutsideTheShellKeepTheirColour)
{
    const C3dColor c = March(C3dVector(0, 100, 0), C3dVector(0, 1, 0));
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    C3dAerialPerspective unset;  // never reset: no shell
    SRay ray;
    ray.direction = C3dVector(1, 0, 0);
    ray.color = C3dColor(0.3f, 0.3f, 0.3f);
    unset.Integrate(ray);
    EXPECT_FLOAT_EQ(ray.color.g, 0.3f);
}

TEST_F(AerialPerspectiveTest, AHitLimitsTheMarch)
{
    const C3dColor far = March(C3dVector(0, 1, 0), C3dVector(1, 0, 0));
    EXPECT_GT(air.ExitDistance, 90.0);
    EXPECT_EQ(air.EntryDistance, 0.0);
    const C3dColor nearHit = March(C3dVector(0, 1, 0), C3dVector(1, 0, 0), 0.05);
    const C3dColor midHit = March(C3dVector(0, 1, 0), C3dVector(1, 0, 0), 5.0);
    // The longer the path, the less of the ray's blue survives and the more light comes in.
    EXPECT_NEAR(nearHit.b, 0.6f, 0.05f);
    EXPECT_GT(std::fabs(midHit.r - 0.2f), std::fabs(nearHit.r - 0.2f));
    EXPECT_GT(std::fabs(far.r - 0.2f), std::fabs(midHit.r - 0.2f));
    for (float v : {far.r, far.g, far.b, nearHit.r, midHit.g})
        EXPECT_TRUE(std::isfinite(v));

    // A hit at 3 inside a uniform sphere marches exactly as a sphere whose exit is at 3.
    air.SunSamplingOn = 0;
    SmallUniformSphere(0.5);
    air.HazeDensityScale = 0.2;
    air.HazeExtinction = 0.05;
    const C3dColor toHit = March(C3dVector(), C3dVector(1, 0, 0), 3.0);
    air.PlanetCentre = C3dVector(-7, 0, 0);
    const C3dColor toExit = March(C3dVector(), C3dVector(1, 0, 0));
    EXPECT_EQ(toHit, toExit);
    air.PlanetCentre = C3dVector();
    EXPECT_NE(March(C3dVector(), C3dVector(1, 0, 0)).r, toHit.r);
}

TEST_F(AerialPerspectiveTest, TheThreadIndexedFormMarchesAlikeAndRecordsNothing)
{
    const C3dColor single = March(C3dVector(0, 1, 0), C3dVector(1, 0.2, 0), 30.0);
    const double entry = air.EntryDistance, exit = air.ExitDistance;
    March(C3dVector(0, 5, 0), C3dVector(1, 0, 0), 0.0, C3dColor(), true);
    EXPECT_EQ(air.EntryDistance, entry);
    EXPECT_EQ(air.ExitDistance, exit);
    EXPECT_EQ(March(C3dVector(0, 1, 0), C3dVector(1, 0.2, 0), 30.0, C3dColor(0.2f, 0.4f, 0.6f), true), single);
}

TEST_F(AerialPerspectiveTest, TheSunsLightComesThroughTheTransport)
{
    air.SunSamplingOn = 0;
    const C3dColor plain = March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0);
    sun.color = C3dColor(1.0f, 0.0f, 0.0f);
    const C3dColor red = March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0);
    EXPECT_EQ(plain, red) << "sun sampling off: white light everywhere";

    // A red sun scatters only into red (below the sky light).
    air.SunSamplingOn = 1;
    air.GroundLayerHeight = 1e6;  // no sky light
    const C3dColor lit = March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0, C3dColor());
    EXPECT_GT(lit.r, 0.0f);
    EXPECT_EQ(lit.g, 0.0f);
    EXPECT_EQ(lit.b, 0.0f);
    // The march hands its ray to the sun's shadow test: a sun hidden everywhere scatters nothing.
    gAerialShadowTest = [](SRay&, C3dSunLight*, bool) { return 0.0; };
    EXPECT_EQ(March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0, C3dColor()), C3dColor());
    EXPECT_EQ(March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0, C3dColor(), true), C3dColor());
}
