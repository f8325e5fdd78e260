#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/render/Ray.h"
#include "quarn/sky/AerialPerspective.h"

namespace {

class AerialPerspectiveTest : public PooledTest {
protected:
    void SetUp() override
    {
        sun_.color = C3dColor(1.0f, 0.5f, 0.25f);
        sun_.sunVector = C3dVector(0, 2, 0);  // not unit: the marches normalise it
        air_.sunLight = &sun_;
        air_.parameters.radius = 10.0;
        air_.parameters.minStep = 0.1;
        air_.parameters.maxStep = 0.5;
        air_.parameters.glowHeight0 = 1e6;  // no glow unless a test lowers it
        air_.stepQuality = 1.0;
        air_.stepSettings.damping = 1.0;
        air_.stepSettings.albedo = 1.0;
    }

    // Uniform air: Rayleigh density rho everywhere, extinctions per channel.
    void Uniform(double rho)
    {
        air_.parameters.rayleighScale = rho;
        air_.parameters.rayleighFalloff = 0.0;
        air_.rayleighExtinction[0] = 0.1f;
        air_.rayleighExtinction[1] = 0.2f;
        air_.rayleighExtinction[2] = 0.4f;
        air_.scatterColor = C3dColor(1, 1, 1);
    }

    C3dSunLight sun_;
    C3dAerialPerspective air_;
};

} // namespace

TEST_F(AerialPerspectiveTest, DensitiesStepsAndGlow)
{
    air_.parameters.rayleighScale = 2.0;
    air_.parameters.rayleighBase = 1.0;
    air_.parameters.rayleighFalloff = 0.5;
    air_.parameters.aerosolScale = 3.0;
    air_.parameters.aerosolBase = 2.0;
    air_.parameters.aerosolFalloff = 1.0;
    air_.centre = C3dVector(0, -1, 0);
    EXPECT_NEAR(air_.RayleighDensity({0, 2, 0}), 2.0 * std::exp(-1.0), 1e-12);
    EXPECT_NEAR(air_.AerosolDensity({0, 2, 0}), 3.0 * std::exp(-1.0), 1e-12);

    // Q / (damping + new x (|change / step| + 1)), within the bounds.
    struct Case {
        double minStep, maxStep, expected;
    };
    for (const Case c : {Case{0.1, 10.0, 1.0 / 3.0}, Case{0.5, 10.0, 0.5}, Case{0.1, 0.2, 0.2}}) {
        air_.parameters.minStep = c.minStep;
        air_.parameters.maxStep = c.maxStep;
        EXPECT_NEAR(air_.AdaptStep(1.0, 0.5, 0.5), c.expected, 1e-12);
    }
    // Damaged bounds never give a step of 0 (the march would not advance).
    air_.parameters.minStep = 0.0;
    air_.parameters.maxStep = 0.0;
    EXPECT_GT(air_.AdaptStep(1e9, 0.0, 1.0), 0.0);

    // Glow above H0 + 0.3 H1 towards the sun; none facing away or below.
    air_.centre = C3dVector();
    air_.parameters.glowHeight0 = 1.0;
    air_.parameters.glowHeight1 = 0.0;
    C3dColor l;
    air_.AddHighAltitudeGlow({0, 3, 0}, l);  // a = 2, b = 1: w = 2 x 2 x 0.75
    EXPECT_NEAR(l.r, 0.3f, 1e-6);
    EXPECT_NEAR(l.g, 0.6f, 1e-6);
    EXPECT_NEAR(l.b, 3.0f, 1e-6);
    C3dColor away;
    air_.AddHighAltitudeGlow({0, -3, 0}, away);  // b = -1: (b + 1)^16 = 0
    EXPECT_EQ(away.b, 0.0f);
    C3dColor low;
    air_.AddHighAltitudeGlow({0, 0.5, 0}, low);
    EXPECT_EQ(low.b, 0.0f);
}

TEST_F(AerialPerspectiveTest, SunTransport)
{
    // Clear air: the sun's own colour; a line that misses the sphere: black.
    C3dColor c = air_.SunTransportST(nullptr, {0, 0, 0});
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.b, 0.25f);
    c = air_.SunTransportMT(nullptr, {30, 0, 0});
    EXPECT_EQ(c.r, 0.0f);

    // Uniform air with albedo 1 removes e^-(rho k L) over the path L from the jittered start
    // to the sphere's exit (at most 10, at least 10 - one step); blue loses most.
    Uniform(0.5);
    c = air_.SunTransportST(nullptr, {0, 0, 0});
    for (int k = 0; k < 3; ++k) {
        const double ext = 0.5 * air_.rayleighExtinction[k];
        const double sun = k == 0 ? 1.0 : (k == 1 ? 0.5 : 0.25);
        const double got = k == 0 ? c.r : (k == 1 ? c.g : c.b);
        EXPECT_GE(got, sun * std::exp(-ext * 10.0) - 1e-6) << k;
        EXPECT_LE(got, sun * std::exp(-ext * 9.5) + 1e-6) << k;
    }

    // With the shadow test on and a ray, a point in full shadow gets black; the ray's origin
    // is put back.
    air_.shadowTest = 1;
    gAerialShadowTest = [](SRay& ray, C3dSunLight*, bool) { return ray.origin.x > 0.0 ? 0.0 : 1.0; };
    SRay ray;
    ray.origin = C3dVector(-4, 0, 0);
    c = air_.SunTransportMT(&ray, {1, 0, 0});
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(ray.origin, C3dVector(-4, 0, 0));
    EXPECT_GT(air_.SunTransportMT(&ray, {-1, 0, 0}).r, 0.0f);
    EXPECT_GT(air_.SunTransportMT(nullptr, {1, 0, 0}).r, 0.0f) << "no ray: no shadow test";
    gAerialShadowTest = nullptr;
}

TEST_F(AerialPerspectiveTest, ViewingRaysMarchOnlyToTheirHit)
{
    Uniform(0.5);
    air_.aerosolExtinction = 0.05;
    air_.parameters.aerosolScale = 0.2;
    const auto march = [&](double hit, const C3dVector& centre) {
        air_.centre = centre;
        SRay ray;
        ray.direction = C3dVector(1, 0, 0);
        ray.hitDistance = hit;
        ray.color = C3dColor(0.5f, 0.5f, 0.5f);
        CrtSRand(7);
        air_.ScatterAlongRay(ray);
        return ray.color;
    };
    // A hit at 3 inside a sphere of radius 10 marches exactly like a sphere whose exit is at 3.
    const C3dColor toHit = march(3.0, C3dVector());
    const C3dColor toExit = march(0.0, C3dVector(-7, 0, 0));
    EXPECT_EQ(toHit.r, toExit.r);
    EXPECT_EQ(toHit.b, toExit.b);
    const C3dColor whole = march(0.0, C3dVector());
    EXPECT_NE(whole.r, toHit.r);
    EXPECT_GT(toHit.r, 0.0f);
    // A ray whose line misses the atmosphere is left alone.
    const C3dColor outside = march(0.0, C3dVector(0, 50, 0));
    EXPECT_EQ(outside.r, 0.5f);
    EXPECT_EQ(outside.b, 0.5f);
}
