/*
 * Checks colour folding, clamping and rotation against values worked out by hand, and the
 * procedural texture functions against results rebuilt here from the fractal sums beneath them.
 * The fixture builds the shared noise tables before its first test, and the tests that sample
 * noise use that fixture. Where a result cannot easily be rebuilt, the test checks that the colour
 * stays between 0 and 1. Some tests reuse one buffer from call to call, so the order of the calls
 * inside them matters.
 */
#include "quarn/terrain/FractalSums.h"
#include "quarn/terrain/TextureEngine.h"
#include "quarn/terrain/TextureFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class TextureFunctionTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first fixture test, because evaluating a fractal
    // reads the noise tables.
    static void SetUpTestSuite()
    {
        BuildNoiseTablesOnce();
    }
    CBasisTable keeper_;
};

TEST(ColourStepTest, FoldMirrorsIntoTheUnitRange)
{
    struct Case {
        // Folding repeats every 2 and mirrors the upper half: 1.3 becomes 2 - 1.3 = 0.7, while
        // -3.25 becomes 3.25, then 1.25, then 0.75.
        float in, out;
    } cases[] = {{1.3f, 0.7f}, {2.3f, 0.3f}, {-0.4f, 0.4f}, {1.0f, 1.0f}, {-3.25f, 0.75f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        float colour[3] = {c.in, c.in, c.in};
        FoldColour(colour);
        EXPECT_NEAR(colour[0], c.out, 1e-6f) << c.in;
        EXPECT_EQ(colour[2], colour[0]);
    }
    // Clamping cuts where folding mirrors: -0.5 becomes 0 here, but would fold to 0.5.
    float clamped[3] = {-0.5f, 0.25f, 7.0f};
    ClampColour(clamped);
    EXPECT_EQ(clamped[0], 0.0f);
    EXPECT_EQ(clamped[1], 0.25f);
    EXPECT_EQ(clamped[2], 1.0f);
}

TEST(ColourStepTest, RotationsTurnTheAxesTheRightWay)
{
    const float quarter = float(M_PI / 2);
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    float out[3];
    RotationAboutZ(quarter).Apply(x, out);  // x -> y
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);
    RotationAboutX(quarter).Apply(y, out);  // y -> z
    EXPECT_NEAR(out[2], 1.0f, 1e-6f);
    const float z[3] = {0, 0, 1};
    RotationAboutY(quarter).Apply(z, out);  // z -> x
    EXPECT_NEAR(out[0], 1.0f, 1e-6f);

    const float zero[3] = {0, 0, 0};
    // With all three angle weights at zero the factor 3 has no effect, and the matrix must be
    // exactly the identity.
    const SNoiseMatrix m = NoiseAngles(zero, 3.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.m[i], SNoiseMatrix::Identity().m[i]);
    // The x rotation is applied first: turning x about x leaves it, then about z by 90 degrees.
    const float angles[3] = {1.0f, 0.0f, 1.0f};
    // Each weight is multiplied by the factor, giving 90 degrees about x and about z. The vector y
    // turns to z and then stays there; in the other order y would go to -x and remain, so the two
    // checks tell the orders apart.
    NoiseAngles(angles, quarter).Apply(y, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[2], 1.0f, 1e-6f);
}

TEST_F(TextureFunctionTest, ColourMembersFollowTheirFractals)
{
    const float p[3] = {0.35f, 1.7f, -0.4f};
    float colour[3];
    // The last argument scales the fractal and the one before it is the bias. With scale 0 each
    // channel is the bias, exactly 0.5.
    CRGB_fBm_2 flat(1, 5.0f, 1.0f, 2.0f, 0.5f, 0.0f);
    flat.Evaluate(p, colour);
    for (float c : colour)
        EXPECT_EQ(c, 0.5f);

    CRGB_fBm_2 plain(1, 3.0f, 0.8f, 2.0f, 0.5f, 0.4f);
    CRGBN_fBm_2 normal(1, 3.0f, 0.8f, 2.0f, 0.5f, 0.4f);
    float v[3], n[3];
    FractalVectorSum3D(p, *plain.fractal, v);
    plain.Evaluate(p, colour);
    normal.Evaluate(p, n);
    // The unclamped colour is kept because the normalised form divides by the length of this raw
    // value and clamps afterwards. Clamping first would change the length whenever a channel
    // leaves the unit range.
    const float raw[3] = {v[0] * 0.4f + 0.5f, v[1] * 0.4f + 0.5f, v[2] * 0.4f + 0.5f};
    const float length = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(colour[i], ClampUnit(raw[i]));
        EXPECT_FLOAT_EQ(n[i], ClampUnit(raw[i] / length));
    }
    // A colour of length 0 stays 0 instead of dividing by zero.
    CRGBN_fBm_2 dark(1, 3.0f, 0.8f, 2.0f, 0.0f, 0.0f);
    dark.Evaluate(p, n);
    for (float c : n)
        EXPECT_EQ(c, 0.0f);

    // The displaced form samples its inner function at p + (fBm(p + 0.5) + bias) / 2.
    CRGB_DfBm_2 displaced(1, 3.0f, 0.8f, 2.0f, 0.5f, 0.4f);
    const float shifted[3] = {p[0] + 0.5f, p[1] + 0.5f, p[2] + 0.5f};
    float d[3], inner[3];
    FractalVectorSum3D(shifted, *displaced.fractal, d);
    // The shift is half of fractal plus bias; the scale 0.4 does not enter it.
    const float q[3] = {p[0] + (d[0] + 0.5f) * 0.5f, p[1] + (d[1] + 0.5f) * 0.5f, p[2] + (d[2] + 0.5f) * 0.5f};
    displaced.inner->Evaluate(q, inner);
    displaced.Evaluate(p, colour);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(colour[i], inner[i]);

    // With an angle factor of 0 the general fractal is w · scale + bias, folded.
    CColoredGeneralFractal general(1, 4.0f, 1.0f, 2.0f, 0.3f, 2.0f, 0.0f);
    float w[3];
    FractalVectorSum3D(p, *general.colourFractal, w);
    for (float& c : w)
        c = c * 2.0f + 0.3f;
    FoldColour(w);
    general.Evaluate(p, colour);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(colour[i], w[i]);

    // The casts give both list elements the same pointer type. The loop owns the two objects and
    // deletes them through the base class.
    for (const CTexFuncBase* f :
         {static_cast<const CTexFuncBase*>(new CColoredDistortedGeneralFractal_2(1, 4.0f, 1.0f, 2.0f, 0.3f, 2.0f,
                                                                               1.0f, 0.4f, 1.5f)),
          static_cast<const CTexFuncBase*>(new CColoredDblDistrtGeneralFractal_2(3, 4.0f, 1.0f, 2.0f, 0.3f, 2.0f,
                                                                               1.0f, 0.4f, 1.5f))}) {
        f->Evaluate(p, colour);
        for (float c : colour) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
        }
        delete f;
    }
}

TEST_F(TextureFunctionTest, GreyAndPainterlyAddToWhatTheyAreGiven)
{
    const float p[3] = {2.2f, -0.6f, 0.5f};
    // The seventh float is the height and starts at 0.25, so adding to it can be told apart from
    // overwriting it.
    float sample[kPresetSampleFloats] = {0, 0, 0, 0, 0, 0, 0.25f};
    // The second argument is the height factor; at 0 the height stays as it was, whatever the
    // warp.
    CMultiGrey_2(0.8f, 0.0f, 0.3f).Evaluate(p, sample);
    EXPECT_EQ(sample[kPresetSampleHeight], 0.25f);

    // Without warp the height grows by factor · 100 · the explicit multifractal at p.
    CMultiGrey_2(0.0f, 0.2f, 0.3f).Evaluate(p, sample);
    EXPECT_FLOAT_EQ(sample[kPresetSampleHeight],
                    0.25f + 0.2f * (ExplicitMultifractal2D(p, 0.3f, 2.7f, 5.0f, 0.15f) * 100.0f));
    // The six floats before the height must be left untouched.
    for (int i = 0; i < kPresetSampleHeight; ++i)
        EXPECT_EQ(sample[i], 0.0f);

    float colour[3] = {0.2f, 0.4f, 0.6f};
    // The colour is both input and output. With a last argument of 0 it comes back unchanged, so
    // the next call starts from the same values.
    CPainterly_2(0.5f, 1.0f, 0.3f, 0.0f).Evaluate(p, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.2f);
    EXPECT_FLOAT_EQ(colour[2], 0.6f);
    CPainterly_2(0.5f, 1.0f, 0.3f, 0.01f).Evaluate(p, colour);
    for (float c : colour) {
        EXPECT_GE(c, 0.0f);
        EXPECT_LE(c, 1.0f);
    }
}

} // namespace
