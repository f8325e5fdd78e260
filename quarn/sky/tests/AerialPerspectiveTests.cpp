#include "quarn/sky/AerialPerspective.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/render/Ray.h"

namespace {

void RedSun(const C3dAerialPerspective&, const SRay&, const C3dVector&, C3dColor& light, bool)
{
    light = C3dColor(1.0f, 0.0f, 0.0f);
}

class AerialPerspectiveTest : public ::testing::Test {
protected:
    C3dAerialPerspective air;
    AerialPerspectiveTest() { air.Reset(); }
    ~AerialPerspectiveTest() override { SetAerialSunLightProc(nullptr); }

    C3dColor March(const C3dVector& origin, const C3dVector& direction, double hit = 0.0,
                   C3dColor start = C3dColor(0.2f, 0.4f, 0.6f))
    {
        SRay ray;
        ray.origin = origin;
        ray.direction = direction;
        ray.direction.Normalize();
        ray.hitDistance = hit;
        ray.color = start;
        CrtSRand(7);
        air.Integrate(ray);
        return ray.color;
    }
};

} // namespace

TEST_F(AerialPerspectiveTest, ResetRestoresTheAtmosphere)
{
    C3dAerialPerspective fresh;
    EXPECT_EQ(fresh.PlanetCentre.y, 0.0);
    EXPECT_EQ(fresh.AirExtinction.b, 0.0f);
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
}

TEST_F(AerialPerspectiveTest, PhasesStepsAndSkyLight)
{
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
    const struct {
        double step, now, before, expected;
    } steps[] = {
        {1.0, 1.0, 1.0, 0.2},            // 0.2 / 1.05 is below the minimum
        {1.0, 0.0, 0.0, 4.0},            // 0.2 / 0.05
        {1.0, 0.0001, 0.0001, 0.2 / 0.0501},
        {0.5, 0.001, 0.0, 0.2 / (0.05 + 0.001 * 1.002)},
    };
    for (const auto& s : steps) {
        double step = s.step;
        air.AdaptStep(step, s.now, s.before, air.StepAccuracy);
        EXPECT_NEAR(step, s.expected, 1e-12);
    }
    air.StepDensityOffset = 0.0001;
    double big = 1.0;
    air.AdaptStep(big, 0.0, 0.0, 0.2);
    EXPECT_EQ(big, 100.0);

    C3dColor light;
    air.AddSkyLight(500.0, C3dVector(0, 1, 0), light, C3dVector(0, 0, 0));
    EXPECT_EQ(light.b, 0.0f);  // within the ground layer
    air.AddSkyLight(501.45, C3dVector(0, 1, 0), light, C3dVector(0, 1.45, 0));
    EXPECT_NEAR(light.b, 2.0 * 0.75 * 1.0, 1e-5);  // c = 1: f = 2, h = 1
    EXPECT_NEAR(light.r, 0.1 * 1.5, 1e-6);

    C3dColor out;
    ChannelLerp(C3dColor(0.0f, 0.5f, 1.0f), C3dColor(1, 1, 1), C3dColor(0, 0, 0), out);
    EXPECT_FLOAT_EQ(out.r, 0.0f);
    EXPECT_FLOAT_EQ(out.g, 0.5f);
    EXPECT_FLOAT_EQ(out.b, 1.0f);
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
    air.SunDirection = C3dVector(0, 1, 0);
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
}

TEST_F(AerialPerspectiveTest, SunSamplingOffLightsWithWhite)
{
    air.SunSamplingOn = 0;
    const C3dColor plain = March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0);
    SetAerialSunLightProc(&RedSun);
    const C3dColor withProc = March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0);
    EXPECT_FLOAT_EQ(plain.r, withProc.r);
    EXPECT_FLOAT_EQ(plain.g, withProc.g);
    // White light scatters into every channel; a red sun only into red (below the sky light).
    air.SunSamplingOn = 1;
    air.GroundLayerHeight = 1e6;  // no sky light
    const C3dColor red = March(C3dVector(0, 1, 0), C3dVector(1, 0.1, 0), 20.0, C3dColor());
    EXPECT_GT(red.r, 0.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_EQ(red.b, 0.0f);
}
