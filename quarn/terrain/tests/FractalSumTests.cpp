/*
 * Checks the fractal sums, products and distorted fractals against values worked out by hand. Most
 * tests put a linear basis in place of the noise, so that a sum has a closed form and the sampled
 * points can be read back from gCalls. That list is shared by the whole file: the fixture empties
 * it before a test, and a test empties it again just before the call whose samples it counts.
 * Where real noise is used, the expected value is rebuilt from SignedNoise2D, GradientNoise2D or
 * FractalSum2D itself.
 */
#include "quarn/terrain/FractalFunction.h"
#include "quarn/terrain/FractalSums.h"
#include "quarn/material/GradientKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A basis that records where it was asked and answers x + 2y + 1.
std::vector<std::vector<float>> gCalls;

// Reads three floats even when a 2D sum calls it, so points need a z element. Being linear, it
// scales simply: multiplying the point by 2 doubles x + 2y and leaves the 1 alone.
float RecordingBasis(const float* p)
{
    gCalls.push_back({p[0], p[1], p[2]});
    return p[0] + 2.0f * p[1] + 1.0f;
}

class FractalSumTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        BuildGradientTables();
    }
    void SetUp() override
    {
        gCalls.clear();
    }
    // Lacunarity comes before H here, but the constructor takes H first. Both are floats, so a
    // swapped pair would compile silently.
    static std::unique_ptr<CFractal> Recording(float octaves, float lacunarity = 2.0f, float H = 1.0f)
    {
        auto f = std::make_unique<CFractal>(0, octaves, H, lacunarity);
        // Replaces the basis the constructor chose for slot 0; the weights stay as built.
        f->basis = RecordingBasis;
        return f;
    }
};

TEST_F(FractalSumTest, TheOctaveLoopRunsWholeOctavesThenTheFraction)
{
    const float p[3] = {0.25f, 0.5f, 0.75f};
    // b0 = 0.25 + 1 + 1 = 2.25. This direct call is recorded too, hence the clear that follows.
    const float b0 = RecordingBasis(p);
    gCalls.clear();
    struct Case {
        float octaves;
        size_t calls;
        float expected;
    } cases[] = {
        {-1.0f, 0, 0.0f},
        {0.0f, 1, 0.0f},
        {0.5f, 1, 0.5f * b0},
        {1.0f, 1, b0},
        // b(p lac^i) = 1 + 1.25 * 2^i with weights 2^-i: each octave adds 2^-i + 1.25.
        {3.0f, 3, (1.0f + 1.25f) + (0.5f + 1.25f) + (0.25f + 1.25f)},
        {3.5f, 5, (1.0f + 1.25f) + (0.5f + 1.25f) + (0.25f + 1.25f) + (0.125f + 1.25f) +
                      0.5f * (0.0625f + 1.25f)},
    };
    // A count below one takes just that fraction of the first octave, so 0 still samples once and
    // adds nothing. Above one, a broken count runs every started octave in full and then adds the
    // fraction of the next: 3.5 gives four full octaves plus half of the fifth, five calls in all.
    for (const Case& c : cases) {
        const auto fptr = Recording(c.octaves);
    const CFractal& f = *fptr;
        gCalls.clear();
        EXPECT_FLOAT_EQ(FractalSum2D(p, f), c.expected) << c.octaves;
        EXPECT_EQ(gCalls.size(), c.octaves < 0 ? 0u : c.calls) << c.octaves;
        for (size_t i = 0; i < gCalls.size(); ++i) {
            // The point is multiplied by the lacunarity between octaves, so x runs 0.25, 0.5, 1
            // and so on.
            EXPECT_FLOAT_EQ(gCalls[i][0], p[0] * std::pow(2.0f, float(i))) << c.octaves;
            EXPECT_EQ(gCalls[i][2], p[2]) << "2D sums leave z alone";
        }
    }
}

TEST_F(FractalSumTest, OctaveCountsPastTheWeightTableStopAtTwelve)
{
    const float p[3] = {0.001f, 0.002f, 0.0f};
    const auto twelveptr = Recording(12.0f);
    const CFractal& twelve = *twelveptr;
    const float atTwelve = FractalSum2D(p, twelve);
    // 11.5 already starts twelve full octaves, and its fractional thirteenth is not sampled, so it
    // matches 12 exactly. The comparison can be exact because the same operations run in the same
    // order.
    for (float octaves : {11.5f, 12.5f, 40.0f}) {
        const auto fptr = Recording(octaves);
    const CFractal& f = *fptr;
        gCalls.clear();
        EXPECT_EQ(FractalSum2D(p, f), atTwelve) << octaves;
        EXPECT_EQ(gCalls.size(), 12u) << octaves;
    }
}

TEST_F(FractalSumTest, VectorSumSamplesThreeStaggeredPoints)
{
    const float p[3] = {1.0f, 2.0f, 3.0f};
    const auto oneptr = Recording(1.0f);
    const CFractal& one = *oneptr;
    float v[3];
    FractalVectorSum3D(p, one, v);
    // The offsets build up from one component to the next: the first sample is at (1, 2), the
    // second adds 5.5 to x, and the third also adds 10.5 to y. The results are 6, 11.5 and 32.5,
    // which floats hold exactly.
    EXPECT_EQ(v[0], 1.0f + 2.0f * 2.0f + 1.0f);
    EXPECT_EQ(v[1], 6.5f + 4.0f + 1.0f);
    EXPECT_EQ(v[2], 6.5f + 2.0f * 12.5f + 1.0f);
    // The second octave starts from p'' times the lacunarity, on all three axes.
    const auto twoptr = Recording(2.0f);
    const CFractal& two = *twoptr;
    gCalls.clear();
    FractalVectorSum3D(p, two, v);
    ASSERT_EQ(gCalls.size(), 6u);
    // Twice (6.5, 12.5, 3): the staggered point is carried into the next octave and not reset to
    // p.
    EXPECT_EQ(gCalls[3], (std::vector<float>{13.0f, 25.0f, 6.0f}));
}

TEST_F(FractalSumTest, ProductsAndMultifractalsAtTheirOctaveLimits)
{
    const float p[3] = {0.4f, 0.7f, 0.0f};
    CMultifractal m(0, 0.0f, 1.0f, 2.0f, 0.5f, 0.75f);
    // With no octaves the signed product is the empty product, 1, while the five functions below
    // give 0.
    EXPECT_EQ(SignedNoiseProduct2D(p, m), 1.0f);
    for (auto sum : {MultifractalProduct2D, InvertedMultifractalProduct2D, HybridMultifractal2D,
                     CompoundMultifractal2D, RidgedMultifractal2D})
        EXPECT_EQ(sum(p, m), 0.0f);

    const float s = SignedNoise2D(p);
    m.octaves = 0.5f;
    // Half an octave scales the first term by 0.5. The ridged form squares offset minus |s|, with
    // the offset at 0.5.
    EXPECT_FLOAT_EQ(HybridMultifractal2D(p, m), 0.5f * (s + 0.5f));
    EXPECT_FLOAT_EQ(RidgedMultifractal2D(p, m), 0.5f * (0.5f - std::fabs(s)) * (0.5f - std::fabs(s)));

    m.octaves = 2.0f;
    // Only MultifractalProduct2D follows this basis. The signed product, hybrid and compound forms
    // are still expected to match s and s2, which come from SignedNoise2D.
    m.basis = RecordingBasis;
    const float q[3] = {p[0] * 2.0f, p[1] * 2.0f, 0.0f};
    const float s2 = SignedNoise2D(q);
    EXPECT_FLOAT_EQ(MultifractalProduct2D(p, m), (0.5f + RecordingBasis(p)) * (0.5f + RecordingBasis(q) * 0.5f));
    EXPECT_FLOAT_EQ(SignedNoiseProduct2D(p, m), (s + 0.5f) * (s2 * 0.5f + 0.5f));
    const float r0 = (s + 0.5f);
    // The hybrid weights its second octave by the gain, 0.75, as well as by the previous term; the
    // compound form below leaves the gain out.
    EXPECT_FLOAT_EQ(HybridMultifractal2D(p, m), r0 + 0.75f * r0 * (s2 + 0.5f) * 0.5f);
    EXPECT_FLOAT_EQ(CompoundMultifractal2D(p, m), r0 + 0.5f * (s2 + 0.5f) * r0);
    EXPECT_EQ(ExplicitMultifractal2D(p, 0.5f, 2.0f, 0.0f, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(ExplicitMultifractal2D(p, 0.5f, 2.0f, 2.0f, 0.2f), (0.2f + s) * (0.2f + s2 * 0.5f));
}

TEST_F(FractalSumTest, RidgesAndTurbulenceFoldTheBasis)
{
    const float p[3] = {-0.8f, 0.1f, 0.0f};
    const auto fptr = Recording(2.5f);
    const CFractal& f = *fptr;
    auto b = [](float x, float y) { return x + 2.0f * y + 1.0f; };
    // The values are 0.4, -0.2 and -1.4, with -3.8 for the fourth octave, so dropping the absolute
    // value would show. Turbulence comes to 0.4 + 0.1 + 0.35 + 0.2375 = 1.0875.
    const float b0 = b(-0.8f, 0.1f), b1 = b(-1.6f, 0.2f), b2 = b(-3.2f, 0.4f);
    EXPECT_FLOAT_EQ(HalfRidgeSum2D(p, f),
                    (0.5f - std::fabs(b0)) + 0.5f * (0.5f - std::fabs(b1)) + 0.25f * (0.5f - std::fabs(b2)) +
                        0.5f * 0.125f * (0.5f - std::fabs(b(-6.4f, 0.8f))));
    EXPECT_FLOAT_EQ(TurbulenceSum2D(p, f), std::fabs(b0) + std::fabs(b1 * 0.5f) + std::fabs(b2 * 0.25f) +
                                               std::fabs(b(-6.4f, 0.8f) * 0.5f * 0.125f));
}

TEST_F(FractalSumTest, FractalConstructionSetsWeightsAndDistortion)
{
    const CFractal f(3, 9.0f, 1.0f, 2.0f);
    // With lacunarity 2 and H 1 the weights are exact powers of two, so they can be compared
    // without tolerance.
    for (int i = 0; i < kSpectralWeights; ++i)
        EXPECT_EQ(f.weights[i], std::ldexp(1.0f, -i));
    EXPECT_EQ(f.basis, BasisEvaluator2D(3));

    struct Case {
        float amount, scale, expectedAmount, expectedInverse;
    } cases[] = {{0.3f, 0.0f, 0.3f, 0.0f}, {0.3f, 2.0f, 0.6f, 0.5f}};
    // A scale of 0 leaves the amount unscaled and the inverse at 0, which avoids dividing by zero.
    // A scale of 2 gives 0.3 x 2 = 0.6 and 1 / 2.
    for (const Case& c : cases) {
        const CDistortedFractal d(c.amount, c.scale, 0, 3.0f, 1.0f, 5, 4.0f, 0.5f, 2.1f);
        EXPECT_FLOAT_EQ(d.amount, c.expectedAmount);
        EXPECT_EQ(d.inverseScale, c.expectedInverse);
        EXPECT_EQ(d.octaves, 5.0f);
        // Stops the test here if either part is null, since the next lines dereference both.
        ASSERT_TRUE(d.distortion && d.main);
        EXPECT_EQ(d.distortion->octaves, 3.0f);
        EXPECT_EQ(d.main->basis, BasisEvaluator2D(5));
    }
    const CMultifractal noGain(0, 7.0f, 1.0f, 2.1f, 0.9f);
    EXPECT_EQ(noGain.gain, 0.0f);
}

TEST_F(FractalSumTest, DistortionMovesOnlyWhenItHasAnAmount)
{
    const float p[3] = {1.3f, 4.2f, 0.5f};
    CDistortedFractal d(0.0f, 2.0f, 1, 4.0f, 1.0f, 1, 5.0f, 0.8f, 2.1f);
    EXPECT_EQ(DistortedFractalEvaluate2D(d, p), FractalSum2D(p, *d.main));

    ReconfigureSharedDistortedFractal(d, 0.4f, 2.0f, 1, 3.0f, 0.9f, 2.1f);
    EXPECT_FLOAT_EQ(d.amount, 0.8f);
    EXPECT_EQ(d.distortion->octaves, 3.0f);
    EXPECT_EQ(d.main->H, 0.9f);
    // The warp point is p times the inverse scale plus 0.5, so x goes from 1.3 to 1.15.
    const float warp[3] = {p[0] * 0.5f + 0.5f, p[1] * 0.5f + 0.5f, p[2] * 0.5f + 0.5f};
    // The y shift is sampled 10 further along x; from the same point both axes would move by equal
    // amounts. z is not moved.
    const float warp2[3] = {warp[0] + 10.0f, warp[1], warp[2]};
    const float q[3] = {p[0] + 0.8f * FractalSum2D(warp, *d.distortion),
                        p[1] + 0.8f * FractalSum2D(warp2, *d.distortion), p[2]};
    EXPECT_EQ(DistortedFractalEvaluate2D(d, p), FractalSum2D(q, *d.main));
}

TEST_F(FractalSumTest, SumBySlotKeepsTheWeightsOfItsFirstCall)
{
    CBasisTable keeper;
    const float p[3] = {0.3f, 0.2f, 0.0f};
    // This call fixes the weights at 2^-i. The later call passes lacunarity 3 and H 0.2, which
    // would give a second weight of about 0.80 if they were worked out again.
    FractalSumBySlot2D(p, 2.0f, 1, 1.0f, 3.0f);
    // Lacunarity 3 scales the point, but the weights stay 1, 1/2, 1/4.
    float expected = 0.0f, q[3] = {p[0], p[1], 0.0f};
    for (float w : {1.0f, 0.5f, 0.25f}) {
        expected += GradientNoise2D(q) * w;
        q[0] *= 3.0f;
        q[1] *= 3.0f;
    }
    EXPECT_EQ(FractalSumBySlot2D(p, 3.0f, 1, 0.2f, 3.0f), expected);
}

} // namespace
