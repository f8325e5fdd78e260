/*
 * Checks the small numeric helpers behind shading: clamping, light falloff, light state records,
 * colour tests and sample directions. The plain functions get literal inputs with known answers.
 * The samplers draw jittered points, so their tests use a fixture that builds a stratified table
 * and seeds the random generator, then check bounds such as cell, disk radius or cone instead of
 * exact values. Rays reach the table through a pointer to the fixture's parameters, so a copied
 * ray still depends on the fixture.
 */
#include "quarn/scene/ShadingOps.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/math/Clamp.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"

TEST(ShadingOps, ClampTestsTheLowerBoundFirst)
{
    EXPECT_EQ(ClampDouble(-1.0, 0.0, 1.0), 0.0);
    EXPECT_EQ(ClampDouble(1.5, 0.0, 1.0), 1.0);
    EXPECT_EQ(ClampDouble(0.5, 2.0, 1.0), 2.0);  // an empty range answers lo
    EXPECT_EQ(ClampFloat(0.25f, 0.0f, 1.0f), 0.25f);
}

TEST(ShadingOps, LinearFalloffAndTheInversePowers)
{
    struct Case {
        uint32_t flags;
        double x, factor;
    } cases[] = {
        {0x20000000u, 0.5, 1.0}, {0x20000000u, 3.0, 0.5}, {0x20000000u, 10.0, 0.0},
        {0x80000000u, 2.0, 0.25}, {0x0u, 2.0, 0.5},
    };
    // With 4.0 as the second argument, the linear case is held at 1 for x = 0.5, is 0.5 at x = 3
    // and stops at 0 for x = 10 instead of going negative. The other flags give 1/2² = 0.25 and
    // 1/2 = 0.5 at x = 2.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FalloffFactor(c.flags, 4.0, c.x), c.factor) << c.flags << " at " << c.x;
}

TEST(ShadingOps, LightStatesFollowTheFactorsSeen)
{
    struct Case {
        double first, second;
        uint32_t state;
    } cases[] = {
        {0.0, 0.5, SLightContext::kPartial}, {1.0, 1.0, SLightContext::kLit},
        {0.0, 0.0, SLightContext::kShadowed}, {1.0, 0.0, SLightContext::kPartial},
        {0.5, 1.0, SLightContext::kPartial},
    };
    // Only the light's address is recorded: a stand-in serves.
    int lightObject = 0;
    const auto* light = reinterpret_cast<const C3dLight*>(&lightObject);
    for (const Case& c : cases) {
        SLightContext context;
        // The first call passes a null light and the second a real one, so the later address must
        // replace the null while the two factors merge into one state: 1 then 0 is partial, not
        // shadowed.
        RecordLightState(3, &context, nullptr, c.first);
        RecordLightState(3, &context, light, c.second);
        EXPECT_EQ(context.lights[3].state, c.state) << c.first << " then " << c.second;
        EXPECT_EQ(context.light, light);
        EXPECT_EQ(context.lights[2].state, SLightContext::kNoneYet);
    }
    SLightContext context;
    RecordLightState(8, &context, light, 0.0);  // beyond the recorded lights
    // An index past the slots leaves the whole context untouched, including the light address, and
    // the next call shows that a null context is accepted.
    EXPECT_EQ(context.light, nullptr);
    RecordLightState(0, nullptr, light, 0.0);
}

TEST(ShadingOps, ColourAndVectorTests)
{
    EXPECT_TRUE(IsBlackColor(C3dColor(0.00005f, 0.0f, -0.00004f)));
    EXPECT_FALSE(IsBlackColor(C3dColor(0.0002f, 0.0f, 0.0f)));
    // Lightness is the mean of the largest and smallest channel: (0.9 + 0.2) / 2 = 0.55, with the
    // middle 0.5 playing no part.
    EXPECT_FLOAT_EQ(ColorLightness(C3dColor(0.2f, 0.9f, 0.5f)), 0.55f);
    EXPECT_TRUE(ColorsDiffer(C3dColor(0, 0, 1), C3dColor(0, 0, 0.5f)));
    EXPECT_FALSE(ColorsDiffer(C3dColor(0, 0, 1), C3dColor(0, 0, 1)));
    EXPECT_NEAR(SineBetween(C3dVector(1, 0, 0), C3dVector(0, 1, 0)), 1.0, 1e-12);
    double a = 2.0, b = 2.0;
    // On a tie the second argument is returned, by reference, which comparing addresses shows and
    // comparing values could not.
    EXPECT_EQ(&SmallerOf(a, b), &b);
    EXPECT_EQ(Sign(-3.0), -1.0);
    EXPECT_EQ(Sign(0.0), 0.0);
    C3dColor out;
    // The weight belongs to the second colour: at 0.25 red rises from 0 to 0.25 and blue falls
    // from 1 to 0.75.
    C3dColor::Lerp(C3dColor(0, 0, 1), C3dColor(1, 1, 0), out, 0.25f);
    EXPECT_FLOAT_EQ(out.r, 0.25f);
    EXPECT_FLOAT_EQ(out.b, 0.75f);

    SRay ray;
    ray.hit.shadingNormal = C3dVector(0, 1, 0);
    FlipHitNormal(ray);
    EXPECT_EQ(ray.hit.shadingNormal.y, -1.0);
    EXPECT_EQ(ray.side, -1);
}

namespace {

struct ShadingOpsPattern : ::testing::Test {
    C3dRaytraceParm parameters{C3dRaytraceParm::kStratifiedMode, 4, 0};
    SRay ray;
    void SetUp() override
    {
        parameters.aaRays = 4;
        C3dRaytraceParm::BuildStratifiedTable(parameters);
        ray.parameters = &parameters;
        // A fixed seed repeats the same jitter on each run.
        CrtSRand(7);
    }
};

}  // namespace

TEST_F(ShadingOpsPattern, SamplesStayInTheirCellsDisksAndHemispheres)
{
    for (int32_t i = 0; i < 16; ++i) {
        float u, v;
        JitteredPatternPoint(i, parameters, u, v);
        // The 16 samples form 4 x 4 cells of width 0.25, so a point lies at most 0.125 from its
        // cell's centre; 1e-6 allows for float rounding.
        EXPECT_NEAR(u, parameters.samplePositions[i][0], 0.125 + 1e-6);
        EXPECT_NEAR(v, parameters.samplePositions[i][1], 0.125 + 1e-6);
        double x, y;
        DiskSample(parameters, i, 2.0, x, y);
        EXPECT_LE(std::hypot(x, y), 2.0 + 1e-9);
        const C3dVector d = UniformHemisphereDirection(parameters, i);
        EXPECT_NEAR(d.Length(), 1.0, 1e-6);
        EXPECT_GE(d.y, 0.0);
        const C3dVector l = LatitudeHemisphereDirection(i, parameters);
        EXPECT_NEAR(l.Length(), 1.0, 1e-9);
        EXPECT_GE(l.y, -1e-9);
    }
}

TEST_F(ShadingOpsPattern, PerturbedDirectionsStayInTheCone)
{
    ray.direction = C3dVector(0.0, 0.6, 0.8);
    for (int32_t i = 0; i < 16; ++i) {
        SRay r = ray;
        PerturbRayDirection(i, nullptr, r, 4.0, 1.0);
        EXPECT_NEAR(r.direction.Length(), 1.0, 1e-9);
        // Within the cone of half-angle atan(R / b) around the incoming direction.
        EXPECT_GE(C3dVector::Dot(r.direction, ray.direction), std::cos(std::atan(0.25)) - 1e-9);
    }
    // Along x the special branch keeps the sign along x.
    ray.direction = C3dVector(-1, 0, 0);
    PerturbRayDirection(2, nullptr, ray, 4.0, 1.0);
    // The cone alone keeps x below about -0.97, so -0.9 leaves slack and mainly catches a flipped
    // sign.
    EXPECT_LT(ray.direction.x, -0.9);

    // Nothing happens without a sample number, a length or a radius.
    SRay still = ray;
    PerturbRayDirection(-1, nullptr, still, 4.0, 1.0);
    PerturbRayDirection(1, nullptr, still, 0.0, 1.0);
    PerturbRayDirection(1, nullptr, still, 4.0, 0.0);
    EXPECT_EQ(still.direction, ray.direction);
}

TEST_F(ShadingOpsPattern, FullAnisotropyCollapsesTheOffsetsOntoOneLine)
{
    SSurfaceSample sample;
    sample.anisotropy = 1.0;
    sample.anisotropyColor = C3dColor(0.5f, 0.5f, 0.5f);  // angle pi/2: rotation by 90 degrees
    ray.direction = C3dVector(0, 0, 1);
    for (int32_t i = 0; i < 16; ++i) {
        // Each sample starts from a fresh copy, otherwise the offsets would add up from one pass
        // to the next.
        SRay r = ray;
        PerturbRayDirection(i, &sample, r, 1.0, 1.0);
        // Offsets across the line vanish; x of the disk maps to the new direction's x.
        EXPECT_NEAR(r.direction.x, 0.0, 1e-6) << i;
    }
}
