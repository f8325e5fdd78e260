/*
 * Checks texture evaluation from the noise codes up to the finished output. The path is:
 * PrepareEvaluation derives flags, combination codes and transforms from the description, the
 * components are evaluated and blended, and the output stage fills in the kinds that were asked
 * for but not produced. Results go to data.output in the single-thread form and to a numbered slot
 * in the thread form. Tests that change a description by hand prepare it again before they check
 * or evaluate it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/material/3dTexture.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseSelection.h"
#include "quarn/material/NoiseTypes.h"
#include "quarn/material/TextureEvaluation.h"

namespace {

class TextureEvaluationTest : public ::testing::Test {
protected:
    // The noise state is shared by the whole process, so resetting it before each test keeps
    // results independent of the order in which tests run.
    void SetUp() override { ResetNoiseState(); }
};

TEST_F(TextureEvaluationTest, NoiseCodesSelectRoutinesAndCombiners)
{
    // A noise code holds the variant in bits 0 and 1, the type in the bits from 2 up, and a number
    // m from bit 8. So 6 << 2 | 2 | 3 << 8 is type 6, variant 2, m = 3.
    const double p[3] = {1.3, -2.7, 4.1};
    EXPECT_EQ(NoiseRoutineFor(0), nullptr);
    EXPECT_EQ(EvaluateNoiseCode(0, p), 0.5);
    EXPECT_EQ(EvaluateNoiseCode(2 | (25 << 8), p), 0.5) << "no base noise: 0.5 with any combiner";
    EXPECT_EQ(NoiseRoutineFor(5), NoiseRoutineFor(50));
    EXPECT_EQ(NoiseRoutineFor(26), NoiseRoutineFor(6));
    EXPECT_EQ(EvaluateNoiseCode(26 << 2 | 2 | 3 << 8, p), EvaluateNoiseCode(6 << 2 | 2 | 3 << 8, p));

    // The tens of m choose the combiner and the units give the octaves: 37 is combiner 3 with 7
    // octaves, 120 is combiner 12 with none. A negative m falls back to the default combiner and 0
    // octaves instead of indexing below a table.
    struct {
        int32_t code;
        NoiseMode combiner;
        int32_t octaves;
    } const cases[] = {
        {37 << 8, ModeWeightedMax, 7},
        {0, ModeHalving2, 0},
        {139 << 8, ModeHalving2, 9},   // combiner 13 and up: the default
        {120 << 8, ModeDriftMax, 0},
        {-(5 << 8), ModeHalving2, 0},  // a negative m from a file
    };
    for (const auto& c : cases) {
        // Both outputs start at values no row expects, so a path that returned without writing
        // them would fail.
        NoiseMode combiner = nullptr;
        int32_t octaves = -1;
        NoiseCombinerFor(c.code, combiner, octaves);
        EXPECT_EQ(combiner, c.combiner) << c.code;
        EXPECT_EQ(octaves, c.octaves) << c.code;
    }

    // The default combiner with one octave: (a + 2b) / 3 of the noise at p and at p / 2.
    const double half[3] = {p[0] / 2, p[1] / 2, p[2] / 2};
    const double a = LatticeNoise(p, 2), b = LatticeNoise(half, 2);
    EXPECT_NEAR(EvaluateNoiseCode(6 << 2 | 2 | 1 << 8, p), (a + 2 * b) / 3, 1e-12);
}

TEST_F(TextureEvaluationTest, EveryNoiseCodeIsSafe)
{
    const double p[3] = {12.3, -45.6, 7.8};
    // The loops cover 64 types, 4 variants and 6 values of m, 1536 codes. The code is built with m
    // * 256 because m can be negative, and shifting a negative value left is undefined before
    // C++20; the product leaves the low eight bits free for type and variant.
    for (int32_t type = 0; type < 64; ++type)
        for (int32_t variant = 0; variant < 4; ++variant)
            for (const int32_t m : {0, 15, 37, 99, 129, -3})
                EXPECT_FALSE(std::isinf(EvaluateNoiseCode(m * 256 | type << 2 | variant, p))) << type << variant << m;
}

TEST_F(TextureEvaluationTest, DamagedDescriptionEvaluatesWithoutFault)
{
    // A description read from a damaged file: every field may hold any bits.
    C3dTexture t;
    // Only the bytes of the description are overwritten below; the rest of the texture keeps its
    // defaults.
    t.SetDefaults();
    uint32_t seed = 12345;
    for (int round = 0; round < 20; ++round) {
        for (uint32_t i = 0; i < C3dTexture::kDescriptionSize; ++i) {
            // The sequence starts from a fixed seed, so a failing round can be repeated exactly.
            // Bits 16 to 23 are used because the lowest bits of such a generator repeat after very
            // short periods. The unsigned arithmetic wraps by definition.
            seed = seed * 1103515245u + 12345u;
            t.data.Bytes()[i] = uint8_t(seed >> 16);
        }
        // Small counts and modes half the time, so that the blending paths are reached.
        if (round % 2) {
            // Odd rounds walk the blend modes from both sides: AB takes 1 to 19 while BC takes 21
            // down to 3. Even rounds keep random counts and modes.
            t.data.componentCount = 3;
            t.data.blendAB = round;
            t.data.blendBC = 22 - round;
            for (auto& c : t.data.components) {
                c.outputKinds = round % 8;
                c.colour.mode = round;
                c.phase.amount = 0.5f;
            }
            t.data.wantedOutputs = 7;
        }
        t.PrepareEvaluation(round % 4 == 1);
        t.EvaluateST(0.25, 0.5, 0.75);
        t.EvaluateMT(0.25, 0.5, 0.75, 7);
        EvaluateComponentST(t, 1 + round % 3, 0.1, 0.2, 0.3);
    }
    // No value is checked here; the test passes by reaching this point.
    SUCCEED();
}

TEST_F(TextureEvaluationTest, TransformsAreBuiltFromAnglesAndFrequencies)
{
    const float f[3] = {1.0f, 2.0f, 3.0f};
    // Each row of the matrix is a rotation row times its own frequency 1, 2 or 3, and k scales the
    // whole. Angles are given in degrees and turned into radians here.
    const auto expectRows = [&](const SNoiseTransform& t, double aDeg, double bDeg, double k) {
        const double a = aDeg * 0.01745329251994, b = bDeg * 0.01745329251994;
        const double rows[3][3] = {{std::cos(a), std::sin(a) * std::cos(b), -std::sin(a) * std::sin(b)},
                                   {-2 * std::sin(a), 2 * std::cos(a) * std::cos(b), 2 * std::cos(a) * std::sin(b)},
                                   {0, 3 * std::sin(b), 3 * std::cos(b)}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(t.matrix[r][c], rows[r][c] * k, 1e-9) << r << c;
    };
    SNoiseTransform t{};
    BuildNoiseTransform(6 << 2 | 2 | 37 << 8, 30.0f, 60.0f, f, t);
    expectRows(t, 30, 60, 1.0);
    EXPECT_EQ(t.variant, 2);
    EXPECT_EQ(t.octaves, 7);
    BuildPhaseTransform(1, 30.0f, 60.0f, f, t);
    // The phase transform adds 90 to the first angle, 30 becoming 120, and scales every entry by
    // 0.002777777778. The distortion transform adds the same 90 but does not scale. All three
    // builds reuse t, so each must replace every entry of the matrix.
    expectRows(t, 120, 60, 0.002777777778);
    EXPECT_EQ(t.variant, 1);
    BuildDistortionTransform(0, 30.0f, 60.0f, f, t);
    expectRows(t, 120, 60, 1.0);
}

TEST_F(TextureEvaluationTest, CombinationCodesFollowTheFlagsOfBothSidesAndTheBlendMode)
{
    constexpr int32_t A = kTextureOutputValue, C = kTextureOutputColour, G = kTextureOutputGradient;
    // In the rows with mode 0, code 7 marks a kind that only f1 carries and 6 one that only f2
    // carries: colour onto alpha gives colour 7 and value 6. Other modes can replace these, as
    // mode 2 does with colour 3 for the same flags. The mode never changes the returned flags,
    // which are the union of both sides.
    const struct {
        int32_t f1, f2, mode, colour, gradient, value;
    } cases[] = {
        {C, A, 2, 3, 0, 6},       // colour onto alpha: grey of the alpha
        {C, A, 0, 7, 0, 6},
        {A, C, 2, 6, 0, 7},
        {C, C, 4, 1, 0, 0},
        {C, G, 0, 7, 6, 0},
        {C, G, 2, 5, 6, 0},
        {C, G | A, 2, 5, 6, 6},
        {C | A, G, 2, 0, 2, 7},   // only a colour-only result takes the bump's normal colour
        {A, G, 1, 0, 6, 7},
        {A, G, 2, 0, 2, 7},
        {A | C, G, 3, 0, 2, 7},
        {A | G, G, 2, 0, 1, 7},
        {G, A, 2, 0, 3, 6},
        {G, A | C, 2, 6, 3, 6},
        {G | C, A, 2, 0, 0, 6},
        {0, 0, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a code that was not written is caught; kinds absent from both
        // sides must be set to 0.
        int32_t colour = -1, gradient = -1, value = -1;
        EXPECT_EQ(CombinationKinds(c.f1, c.f2, colour, gradient, value, c.mode), c.f1 | c.f2);
        EXPECT_EQ(colour, c.colour) << c.f1 << " onto " << c.f2 << " mode " << c.mode;
        EXPECT_EQ(gradient, c.gradient) << c.f1 << " onto " << c.f2 << " mode " << c.mode;
        EXPECT_EQ(value, c.value) << c.f1 << " onto " << c.f2 << " mode " << c.mode;
    }
}

TEST_F(TextureEvaluationTest, PreparationCombinesOnlyTheComponentsInUse)
{
    C3dTexture t;
    t.SetDefaults();
    STextureDescription& d = t.data;
    d.components[0].outputKinds = kTextureOutputColour;
    d.components[1].outputKinds = kTextureOutputValue;
    d.components[2].outputKinds = kTextureOutputGradient | kTextureOutputValue;
    d.blendAB = 2;
    d.blendBC = 0;
    // The 9 is a marker that shows whether preparation wrote to the codes.
    d.colourKindAB = d.colourKindBC = 9;
    d.componentCount = 1;
    t.PrepareEvaluation(true);
    EXPECT_EQ(d.colourKindAB, 9) << "one component leaves the codes alone";
    EXPECT_EQ(d.colourKindBC, 9);
    EXPECT_EQ(d.outputKinds, kTextureOutputColour);
    EXPECT_EQ(d.gradientComponents, 0) << "C's gradient is not in use";
    EXPECT_EQ(d.components[2].gradientFlag, kTextureOutputGradient) << "every component is set up";

    d.componentCount = 3;
    t.PrepareEvaluation(true);
    EXPECT_EQ(d.colourKindAB, 3);
    // The second pair starts from what A and B produce together, colour and value, not from B
    // alone; with B alone there would be no colour to carry over.
    EXPECT_EQ(d.colourKindBC, 7) << "colour and alpha onto bump and alpha, mode 0";
    EXPECT_EQ(d.gradientKindBC, 6);
    EXPECT_EQ(d.outputKinds, kTextureOutputColour | kTextureOutputValue | kTextureOutputGradient);
    EXPECT_EQ(d.gradientComponents, kTextureOutputGradient);
    t.PrepareEvaluation(false);
    for (const STextureComponent& c : d.components)
        EXPECT_EQ(c.gradientFlag, 0);
    EXPECT_EQ(d.gradientComponents, 0);

    // The colour conversion: a colour-mapping component in another space than the output's
    // converts towards the output; an output in hue-lightness-saturation converts back otherwise.
    const struct {
        int32_t count, outSpace, modeA, spaceA, modeC, spaceC, conversion;
    } conversions[] = {
        {1, 0, 0, 0, 0, 0, 0},   {1, 0, 4, 64, 0, 0, 2},  {1, 64, 4, 0, 0, 0, 1},  {1, 64, 4, 64, 0, 0, 2},
        {1, 64, 0, 0, 0, 0, 2},  {1, 0, 0, 64, 0, 0, 0},  {3, 0, 4, 64, 0, 0, 0},  {3, 64, 0, 64, 4, 0, 1},
        {3, 0, 0, 0, 4, 64, 2},
    };
    d.components[1].colour.mode = 0;  // B asks for nothing; A counts only alone
    // Space 64 stands for hue, lightness and saturation in these rows. With one component A
    // decides: mode 4 in space 0 under an output in 64 gives 1. With three, A is ignored, so the
    // row 3, 0, 4, 64 gives 0, while C with mode 4 in space 64 gives 2. A component with mode 0
    // does not ask for a conversion, whatever its space.
    for (const auto& c : conversions) {
        d.componentCount = c.count;
        d.outputColour.space = c.outSpace;
        d.components[0].colour.mode = c.modeA;
        d.components[0].colour.space = c.spaceA;
        d.components[2].colour.mode = c.modeC;
        d.components[2].colour.space = c.spaceC;
        t.PrepareEvaluation(false);
        EXPECT_EQ(d.colourConversion, c.conversion) << c.count << " " << c.outSpace << " " << c.modeA << "/"
                                                    << c.spaceA << " " << c.modeC << "/" << c.spaceC;
    }

    // The distorted input needs a distortion noise and an amount above 0.
    d.distortion.code = 6 << 2 | 2;
    // NaN is included because every comparison with it is false: a test written as amount > 0
    // turns the distortion off, while one written as !(amount <= 0) would turn it on.
    for (const float amount : {0.0f, std::nanf(""), 0.5f}) {
        d.distortion.amount = amount;
        t.PrepareEvaluation(false);
        EXPECT_EQ(d.inputTransform, amount > 0.0f ? 1 : 0) << amount;
    }
}

TEST_F(TextureEvaluationTest, BlendAndColourModes)
{
    const STextureContext context{};
    const double point[3] = {0.3, 0.4, 0.5};
    SComponentColor block{};
    // The lambda builds both sides from zero on each call and returns r.value, because the blend
    // writes its result over the first side.
    const auto blendValue = [&](int32_t mode, double rv, double nv) {
        STextureOutput r{}, n{};
        r.value = rv;
        n.value = nv;
        double f = 0.0;
        BlendComponents(r, n, mode, 0, 0, 1, block, block, context, point, f);
        return r.value;
    };
    // These modes differ from the vector operators with the same numbers: 18 gives the distance
    // |0.3 - 0.8| = 0.5, 17 gives 2 x 0.25 x 0.5 = 0.25, and 7 stops at 0 where 0.2 - 0.9 would be
    // negative.
    EXPECT_NEAR(blendValue(18, 0.3, 0.8), 0.5, 1e-12);
    EXPECT_NEAR(blendValue(17, 0.5, 0.5), 0.5, 1e-12);
    EXPECT_NEAR(blendValue(17, 0.25, 0.5), 0.25, 1e-12);
    EXPECT_NEAR(blendValue(19, 0.2, 0.9), 0.2, 1e-12) << "context 3 of 0 keeps the result";
    EXPECT_NEAR(blendValue(7, 0.2, 0.9), 0.0, 1e-12);

    block.mode = 11;
    EXPECT_EQ(ComponentColor(block, 0.7, CImVector(0u), context, point), CImVector(127, 127, 127));
    block.mode = 8;
    // Black and white as incoming colours give the same result, so mode 8 depends on the value and
    // not on the colour below it.
    EXPECT_EQ(ComponentColor(block, 0.1, CImVector(0u), context, point),
              ComponentColor(block, 0.1, CImVector(0xFFFFFFu), context, point));
    EXPECT_EQ(ComponentColor(block, 0.1, CImVector(0u), context, point), CImVector(8, 48, 110));
    // A quarter of the way from 10 to 0 is 7.5, cut to 7. Cutting the difference 2.5 to 2 first
    // would give 8.
    block.mode = 5;
    block.colors[1] = CImVector(0u);
    EXPECT_EQ(ComponentColor(block, 0.25, CImVector(10, 10, 10), context, point), CImVector(7, 7, 7))
        << "the whole channel is truncated, not the difference";
    // A mode without a case of its own hands the incoming colour through unchanged.
    block.mode = 99;
    EXPECT_EQ(ComponentColor(block, 0.5, CImVector(1, 2, 3), context, point), CImVector(1, 2, 3));
}

TEST_F(TextureEvaluationTest, OutputStage)
{
    const STextureContext context{};
    const double point[3] = {0, 0, 0};
    SComponentColor block{};
    STextureOutput out{};
    // The value is missing but wanted, so it is made from the colour as the mean of the channels:
    // (30 + 60 + 90) / (3 x 255).
    out.colour = CImVector(30, 60, 90);
    FinishOutput(out, kTextureOutputColour, kTextureOutputValue | kTextureOutputColour, block, context, point);
    EXPECT_NEAR(out.value, 180.0 / 765.0, 1e-12);
    EXPECT_EQ(out.colour, CImVector(30, 60, 90)) << "no colour mode: no final colour step";

    // The final step moves a quarter of the way toward the block's colour of the value.
    block.mode = 1;  // R = 255 v, G and B of colour 0
    block.colors[0] = CImVector(0, 200, 0);
    out.colour = CImVector(100, 100, 101);
    // The call before wrote a value into out, so it is set again. With 0 the block's colour is (0,
    // 200, 0), and a quarter step takes 100 to 75 and 100 to 125. The blue 101 comes to 75.75 and
    // is expected as 76, so simply cutting the channel would fail.
    out.value = 0.0;
    FinishOutput(out, kTextureOutputColour, kTextureOutputColour, block, context, point);
    EXPECT_EQ(out.colour, CImVector(75, 125, 76));

    // Value only, colour wanted: the block's colour of the value, no final step.
    out = STextureOutput{};
    out.value = 0.5;
    // Colour and gradient are wanted but only a value is present. Red is 0.5 x 255 cut to 127, and
    // the gradient entry checked here takes the value itself.
    FinishOutput(out, kTextureOutputValue, kTextureOutputColour | kTextureOutputGradient, block, context, point);
    EXPECT_EQ(out.colour, CImVector(127, 200, 0));
    EXPECT_EQ(out.gradient[1], 0.5);
}

TEST_F(TextureEvaluationTest, NewProceduralTextureEvaluatesComponentAAlone)
{
    C3dTexture t;
    t.SetDefaults();
    EXPECT_EQ(t.mapping.mode, 1);
    // Comparing exactly with 0.51 holds only while the scale is kept in double precision; a float
    // would not equal the literal.
    EXPECT_EQ(t.scale.x, 0.51);
    EXPECT_EQ(t.scale.z, 0.51);
    EXPECT_EQ(t.rotation.w, 1.0);
    EXPECT_EQ(t.data.componentCount, 0);
    // A component count of 0 still evaluates A, and no separate preparation is needed after
    // SetDefaults.
    t.EvaluateST(1.0, 2.0, 3.0);
    EXPECT_EQ(t.data.output.value, 0.5) << "no noise: 0.5 everywhere";

    STextureSample sample;
    sample.coordinates[0] = -3.0;
    sample.tile = 1;
    t.SampleST(sample, C3dVector(0, 1, 0));
    EXPECT_EQ(sample.valid, 1);
    EXPECT_EQ(sample.value, 0.5);
}

TEST_F(TextureEvaluationTest, ThreadFormWritesOnlyItsOwnOutput)
{
    C3dTexture t;
    t.SetDefaults();
    t.data.componentCount = 2;
    t.data.blendAB = 2;
    for (auto& c : t.data.components) {
        c.outputKinds = kTextureOutputValue | kTextureOutputGradient;
        c.noise.code = 6 << 2 | 2 | 3 << 8;
        c.noise.frequency[0] = c.noise.frequency[1] = c.noise.frequency[2] = 1.0f;
    }
    t.data.wantedOutputs = kTextureOutputValue | kTextureOutputGradient;
    // Flags, noise codes and frequencies were changed above, so preparation must run before the
    // evaluation for the derived fields to match them.
    t.PrepareEvaluation(true);
    EXPECT_EQ(t.data.components[0].gradientFlag, kTextureOutputGradient);
    EXPECT_EQ(t.data.outputKinds, kTextureOutputValue | kTextureOutputGradient);

    t.EvaluateST(0.3, 1.7, -2.2);
    // Kept as a copy because the later single-thread call writes to data.output again.
    const STextureOutput single = t.data.output;
    t.EvaluateMT(0.3, 1.7, -2.2, 3);
    EXPECT_EQ(t.OutputMT(3).value, single.value) << "both forms agree";
    EXPECT_EQ(t.OutputMT(3).gradient[2], single.gradient[2]);
    // A gradient that is not zero shows that the flags took effect and that the zero expected at
    // the end has a cause.
    EXPECT_NE(single.gradient[0], 0.0);
    for (int32_t k = 0; k < 8; ++k)
        if (k != 3) {
            EXPECT_EQ(t.OutputMT(k).value, 0.0) << k;
        }

    t.PrepareEvaluation(false);
    EXPECT_EQ(t.data.components[0].gradientFlag, 0);
    t.EvaluateST(0.3, 1.7, -2.2);
    EXPECT_EQ(t.data.output.value, single.value);
    // The earlier call left a gradient in this output, so the evaluation must clear it, not just
    // skip computing it.
    EXPECT_EQ(t.data.output.gradient[0], 0.0) << "no gradient without the flags";
}

TEST_F(TextureEvaluationTest, ComponentsAloneForPreviews)
{
    C3dTexture t;
    t.SetDefaults();
    t.data.components[1].outputKinds = kTextureOutputValue;
    t.data.components[2].outputKinds = kTextureOutputColour;
    t.data.components[2].colour.mode = 1;
    t.data.components[2].colour.colors[0] = CImVector(0, 9, 7);
    t.PrepareEvaluation(false);
    // Components are counted from 1, so 2 is components[1]. No noise is set, so each value is 0.5
    // and gives 127. Component 3 has colour mode 1, which puts the value into red and takes green
    // and blue from its first colour.
    struct {
        int32_t component;
        CImVector colour;
    } const cases[] = {{1, CImVector(0x7F7F7Fu)}, {2, CImVector(127, 127, 127)}, {3, CImVector(127, 9, 7)}};
    for (const auto& c : cases) {
        EvaluateComponentST(t, c.component, 1, 2, 3);
        EXPECT_EQ(t.data.output.colour, c.colour) << c.component;
        EXPECT_EQ(t.data.output.value, 0.5);
    }
    EvaluateComponentMT(t, 2, 1, 2, 3, 6);
    EXPECT_EQ(t.OutputMT(6).colour, CImVector(127, 127, 127));

    // Copies carry the description and are prepared.
    C3dTexture copy;
    copy.SetDefaults();
    ASSERT_EQ(t.CopyValuesTo(&copy), 0);
    EXPECT_TRUE(copy.IsEqual(&t));
    // The copy is evaluated without a call to PrepareEvaluation, so copying has to leave it ready
    // for use.
    EvaluateComponentST(copy, 3, 1, 2, 3);
    EXPECT_EQ(copy.data.output.colour, CImVector(127, 9, 7));
}

}  // namespace
