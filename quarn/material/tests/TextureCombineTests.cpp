/*
 * Checks the arithmetic that combines texture values, as real vectors, packed colours and 16-bit
 * heights, and then ramps, hue conversion, scaling, jitter and noise at a point, against results
 * worked out by hand. Five of the seven tests are driven by tables whose rows go through the
 * function under test one at a time. Operands are given different alphas or start values where the
 * result must show which side it came from. The blend factors and the noise state are shared
 * globals, so the tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/material/TextureCombine.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseTypes.h"

namespace {

// The parts are shifted together without masking, so a channel above 255 would spill into the one
// above it. Rgb(9, 150, 255, 4) gives 0x0996FF04.
uint32_t Rgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

} // namespace

TEST(TextureCombine, VectorOperatorsTable)
{
    struct Case {
        int32_t type;
        double first, second, s1, s2, factor, expected;
    };
    // Types 4 and 5 choose a whole operand by the scalars s1 and s2: 4 takes the side with the
    // larger one, 5 the side with the smaller, and on the tie 0.2 against 0.2 type 5 keeps the
    // first. Type 6 stops at 1 and -1. Type 17 switches on the sign of the first operand: -0.5
    // gives the product -0.25, 0.5 gives 1 - 0.5 x 0.5 = 0.75. Type 9 is 0.2 + 0.25 x 0.4 = 0.3.
    const Case cases[] = {
        {0, 0.3, 0.9, 0, 0, 0, 0.3},     {1, 0.3, 0.9, 0, 0, 0, 0.3},    {2, 0.2, 0.6, 0, 0, 0, 0.4},
        {3, 0.5, 0.4, 0, 0, 0, 0.2},     {4, 0.1, 0.9, 0.2, 0.5, 0, 0.9}, {4, 0.1, 0.9, 0.5, 0.2, 0, 0.1},
        {5, 0.1, 0.9, 0.5, 0.2, 0, 0.9}, {5, 0.1, 0.9, 0.2, 0.2, 0, 0.1}, {6, 0.8, 0.7, 0, 0, 0, 1.0},
        {6, -0.8, -0.7, 0, 0, 0, -1.0},  {7, 0.2, 0.5, 0, 0, 0, -0.3},   {18, 0.2, 0.5, 0, 0, 0, -0.3},
        {17, -0.5, 0.5, 0, 0, 0, -0.25}, {17, 0.5, 0.5, 0, 0, 0, 0.75},  {9, 0.2, 0.6, 0, 0, 0.25, 0.3},
        {40, 0.2, 0.6, 0, 0, 1.0, 0.6},
    };
    for (const Case& c : cases) {
        // The result is written over the first operand, so it is built afresh for each row.
        double first[3] = {c.first, c.first, c.first};
        const double second[3] = {c.second, c.second, c.second};
        // The second operand and its scalar s2 come before s1 and the first operand. Swapping them
        // would still compile for the scalars and would reverse types 4 and 5.
        CombineVector(c.type, second, c.s2, c.s1, first, c.factor);
        for (double v : first)
            EXPECT_NEAR(v, c.expected, 1e-12) << "type " << c.type;
    }
}

TEST(TextureCombine, ThreadFormsReadOnlyTheirOwnFactor)
{
    // The two globals hold different factors, so a form that read the other's factor would return
    // the wrong one of 0.5 and 0.25.
    gTextureBlendFactorST = 0.5;
    gTextureBlendFactorMT[3] = 0.25;
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    const double one[3] = {1, 1, 1};
    CombineVectorST(10, one, 0, 0, a);
    CombineVectorMT(3, 10, one, 0, 0, b);
    EXPECT_DOUBLE_EQ(a[0], 0.5);
    EXPECT_DOUBLE_EQ(b[0], 0.25);
    CImVector out;
    // The last argument is the thread slot, not a factor. Slot 3 holds 0.25, so each channel
    // becomes 0.25 x 100 = 25, and the alpha 2 comes from the second colour.
    CombineColorMT(out, CImVector(Rgb(1, 0, 0, 0)), CImVector(Rgb(2, 100, 100, 100)), 0, 10, 0, 3);
    EXPECT_EQ(out.Get(), Rgb(2, 25, 25, 25));
    // The factors outlive this test, so they are put back to zero for whatever runs next in the
    // process.
    gTextureBlendFactorST = 0.0;
    gTextureBlendFactorMT[3] = 0.0;
}

TEST(TextureCombine, PackedOperatorsTableWithAlpha)
{
    struct Case {
        int32_t type;
        uint32_t first, second;
        double s1, s2, factor;
        uint32_t expected;
    };
    // The alphas 7 and 9 differ, so every expected value also states which operand supplies the
    // alpha.
    const uint32_t a7 = 0x07000000u, b9 = 0x09000000u;
    // Type 2 halves the sum and drops the fraction: (0x30 + 0x61) / 2 = 0x48. Type 3 multiplies
    // and shifts right by 8, so 0xFF x 0xFF gives 0xFE and not 0xFF. Type 6 stops at 255, while
    // type 7 wraps in the byte, 10 - 20 becoming 246, where type 18 takes the distance 10.
    const Case cases[] = {
        {0, a7 | 0x102030, b9 | 0x405060, 0, 0, 0, a7 | 0x102030},
        {2, a7 | 0x102030, b9 | 0x405061, 0, 0, 0, a7 | 0x283848},
        {3, a7 | 0x80FF10, b9 | 0x80FF10, 0, 0, 0, a7 | 0x40FE01},
        {4, a7 | 0x000001, b9 | 0x000002, 0.1, 0.2, 0, b9 | 0x000002},
        {5, a7 | 0x000001, b9 | 0x000002, 0.1, 0.2, 0, a7 | 0x000001},
        {6, a7 | Rgb(0, 200, 1, 0), b9 | Rgb(0, 100, 2, 0), 0, 0, 0, a7 | Rgb(0, 255, 3, 0)},
        {7, a7 | Rgb(0, 10, 20, 0), b9 | Rgb(0, 20, 10, 0), 0, 0, 0, a7 | Rgb(0, 246, 10, 0)},
        {18, a7 | Rgb(0, 10, 20, 0), b9 | Rgb(0, 20, 10, 0), 0, 0, 0, a7 | Rgb(0, 10, 10, 0)},
        // Overlay: 255 - ((255 - 100)(255 - 200) >> 7) and (100 x 100) >> 7.
        {17, a7 | Rgb(0, 200, 100, 0), b9 | Rgb(0, 100, 100, 0), 0, 0, 0, a7 | Rgb(0, 255 - (155 * 55 >> 7), 78, 0)},
        // The factor blend: the second's alpha between the ends, whole operands at them.
        {30, a7 | Rgb(0, 0, 100, 0), b9 | Rgb(0, 255, 0, 0), 0, 0, 0.25, b9 | Rgb(0, 63, 75, 0)},
        {30, a7 | Rgb(0, 0, 100, 0), b9 | Rgb(0, 255, 0, 0), 0, 0, 0.0, a7 | Rgb(0, 0, 100, 0)},
        {30, a7 | Rgb(0, 0, 100, 0), b9 | Rgb(0, 255, 0, 0), 0, 0, 1.0, b9 | Rgb(0, 255, 0, 0)},
    };
    for (const Case& c : cases) {
        // The output starts with a pattern no row expects, so a byte left unwritten shows up in
        // the comparison.
        CImVector out(0xDEADBEEFu);
        CombineColor(out, CImVector(c.first), CImVector(c.second), c.s1, c.type, c.s2, c.factor);
        EXPECT_EQ(out.Get(), c.expected) << "type " << c.type << " factor " << c.factor;
    }
}

TEST(TextureCombine, HeightOperatorsTable)
{
    struct Case {
        int32_t mode;
        uint32_t u, v, a, expected;
    };
    // Products are written with unsigned operands because 65535 x 65535 fits in 32 unsigned bits
    // but overflows a signed int. The shift by 16 divides by 65536, not 65535, which is why full
    // opacity often lands one off: mode 4 gives 10000 + (50000 x 65535 >> 16) = 59999, and mode 5
    // gives 30000 - 28999 = 1001. Modes 0 and 14 return v unchanged.
    const Case cases[] = {
        // Half way at full opacity, one short of 32767: (65535 x 32767) >> 16.
        {1, 65535, 0, 65535, 32766},
        {1, 0, 40000, 0, 40000},
        {2, 65535, 0, 65535, 65535},   // eight times the blend, clamped
        {2, 0, 65535, 65535, 0},
        {2, 10000, 0, 4096, 10000u * 2048 >> 13},
        {3, 0, 0, 65535, 65534},       // towards the inverted texture
        {3, 65535, 65535, 65535, 0},   // a negative product beyond 32 bits
        {4, 60000, 10000, 65535, 59999},
        {4, 60000, 10000, 0, 10000},
        {5, 1000, 30000, 65535, 1001},
        {6, 0, 65535, 65535, 0},
        {6, 65535, 40000, 65535, 39999},
        {7, 65535, 0, 65535, 65535},
        {7, 0, 1234, 65535, 65535 - ((65535u * (65535 - 1234)) >> 16)},
        {8, 0, 20000, 65535, 20000 - (20000u * 65535 >> 16)},
        {9, 0, 0, 65535, 0},
        {10, 5096, 1000, 65535, 65535}, // abs(u - v) = 4096 clamps
        {10, 5096, 1000, 0, 0},
        {10, 1100, 1000, 65535, (100u * 65535) >> 12},
        {11, 5096, 1000, 65535, 0},
        {11, 1100, 1000, 65535, 65535 - ((100u * 65535) >> 12)},
        {12, 65535, 0, 65535, 65535},
        {13, 0, 0, 65535, 65535},
        {0, 1, 2, 3, 2},
        {14, 1, 2, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeightOperator(c.mode, c.u, c.v, c.a), c.expected) << "mode " << c.mode << " u " << c.u;
}

TEST(TextureCombine, RampsAndInterpolation)
{
    const CImVector c0(uint8_t(0), uint8_t(0), uint8_t(0)), c1(uint8_t(100), uint8_t(200), uint8_t(50)),
        c2(uint8_t(255), uint8_t(0), uint8_t(255));
    struct Case {
        bool smooth;
        double t;
        uint32_t rgb;
    };
    // The middle colour sits at t = 0.5, so each half is stretched to its own e: t = 0.25 is e =
    // 0.5 between the first two colours. Values of t outside 0 to 1 give the end colours. In the
    // smooth row 0.15625 x 200 = 31.25 is cut to 31.
    const Case cases[] = {
        {false, 0.5, c1.GetRGB()}, {true, 0.5, c1.GetRGB()}, {false, -0.1, 0},
        {false, 1.5, c2.GetRGB()}, {false, 0.25, Rgb(0, 50, 100, 25)},
        // Smooth: e = 0.5 eases to 0.5; e = 0.25 to 0.15625.
        {true, 0.125, Rgb(0, 15, 31, 7)},
        // Falling channels truncate toward the start: 200 + trunc(0.5 x -200) = 100.
        {false, 0.75, Rgb(0, 177, 100, 152)},
    };
    for (const Case& c : cases) {
        // Only the alpha byte is set beforehand, and the check expects it back, since the ramps
        // write red, green and blue alone.
        CImVector out(0xAB000000u);
        if (c.smooth)
            ColorRampSmooth(out, c0, c1, c2, c.t);
        else
            ColorRampLinear(out, c0, c1, c2, c.t);
        EXPECT_EQ(out.Get(), 0xAB000000u | c.rgb) << c.smooth << " " << c.t;
    }

    CImVector out(0x11000000u);
    // The weight belongs to the first colour: 0.25 x 255 = 63.75, cut to 63 or 0x3F.
    LerpColor(CImVector(0xFFFFFFFFu), CImVector(0u), out, 0.25);
    EXPECT_EQ(out.Get(), 0x113F3F3Fu) << "63, the alpha left as it was";
    LerpColorRGBA(CImVector(0xFFFFFFFFu), CImVector(0u), out, 0.25);
    EXPECT_EQ(out.Get(), 0x3F3F3F3Fu);
    // At or beyond the ends the chosen colour is copied whole, alpha included, unlike the blend in
    // between, which keeps the destination's alpha.
    LerpColor(CImVector(0x12345678u), CImVector(0x87654321u), out, 1.0);
    EXPECT_EQ(out.Get(), 0x12345678u);
    LerpColor(CImVector(0x12345678u), CImVector(0x87654321u), out, -0.5);
    EXPECT_EQ(out.Get(), 0x87654321u);
}

TEST(TextureCombine, HueLightnessSaturation)
{
    // The start value -1 lies outside the results, so an output that was not written can be told
    // from one set to 0.
    float h = -1, l = -1, s = -1;
    RGBToHLS(C3dColor(0, 0, 0), h, l, s);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(h, -1.0f) << "black writes only l";
    EXPECT_EQ(s, -1.0f);
    RGBToHLS(C3dColor(0.5f, 0.5f, 0.5f), h, l, s);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(h, -1.0f) << "grey has no hue";
    // Pure red has hue 1.0 here, not 0, so code that compares hues must expect the upper end. For
    // (1, 0.5, 1) the lightness is (1 + 0.5) / 2 = 0.75 and the saturation 0.5 / (2 - 1.5) = 1.
    struct Case {
        C3dColor c;
        float h, l, s;
    };
    const Case cases[] = {
        {C3dColor(1, 0, 0), 1.0f, 0.5f, 1.0f},        {C3dColor(0, 1, 0), 1.0f / 3, 0.5f, 1.0f},
        {C3dColor(0, 0, 1), 2.0f / 3, 0.5f, 1.0f},    {C3dColor(1, 1, 0), 1.0f / 6, 0.5f, 1.0f},
        {C3dColor(0.75f, 0.25f, 0.25f), 1.0f, 0.5f, 0.5f}, {C3dColor(1.0f, 0.5f, 1.0f), 5.0f / 6, 0.75f, 1.0f},
    };
    for (const Case& c : cases) {
        RGBToHLS(c.c, h, l, s);
        EXPECT_NEAR(h, c.h, 1e-6);
        EXPECT_NEAR(l, c.l, 1e-6);
        EXPECT_NEAR(s, c.s, 1e-6);
    }

    CImVector packed(0xFF00FF00u);  // pure green, opaque
    ConvertPackedColor(packed, true);
    // Hue, lightness and saturation take the places of red, green and blue: 255 / 3 = 85, 127.5
    // rounded up to 128, and 255. The opaque alpha is not kept.
    EXPECT_EQ(packed.Get(), Rgb(0, 85, 128, 255));
    ConvertPackedColor(packed, false);
    EXPECT_EQ(packed.A_(), 0u);
    // Lightness 128 / 255 is slightly above one half, so the way back is not exact and a margin of
    // 2 is allowed.
    EXPECT_LE(packed.R_(), 2u);
    EXPECT_GE(packed.G_(), 253u);
    EXPECT_LE(packed.B_(), 2u);
}

TEST(TextureCombine, ScalingJitterAndVectors)
{
    CImVector c(Rgb(9, 100, 200, 3));
    ScaleColor(c, 1.5);
    // 200 x 1.5 = 300 stops at 255, 3 x 1.5 = 4.5 is cut to 4, and the alpha is not scaled.
    EXPECT_EQ(c.Get(), Rgb(9, 150, 255, 4));
    ScaleColor(c, -1.0);
    EXPECT_EQ(c.Get(), Rgb(9, 0, 0, 0));

    ResetNoiseState();
    const double p[3] = {0.3, 1.7, -2.2};
    CImVector grey(Rgb(5, 128, 128, 128));
    JitterColorAt(p, grey);
    EXPECT_EQ(grey.A_(), 5u);
    // Each channel moves by at most 64 and by the noise of its own permutation.
    for (uint32_t ch : {grey.R_(), grey.G_(), grey.B_()})
        EXPECT_LE(std::abs(int(ch) - 128), 64);
    // Jitter at the ends of the range must stop there. If a negative step wrapped around, black
    // would turn into a value near 255 and fail the limit of 64.
    CImVector black(0u), white(Rgb(0, 255, 255, 255));
    JitterColorAt(p, black);
    JitterColorAt(p, white);
    EXPECT_LE(black.R_(), 64u);
    EXPECT_GE(white.R_(), 191u);

    double n[3];
    const double v[3] = {3, 0, 4};
    NormalizeVectorF(v, n);
    EXPECT_DOUBLE_EQ(n[0], 0.6);
    EXPECT_DOUBLE_EQ(n[2], 0.8);
    double w[3] = {1, 1, 1};
    SubtractScaled(w, v, 0.5);
    EXPECT_DOUBLE_EQ(w[0], -0.5);
    EXPECT_DOUBLE_EQ(w[2], -1.0);

    // Scaled: (x / 8, y / 4, z / 8); otherwise the permuted point (x, z, y).
    const double q[3] = {8, 4, 16};
    // The divisors are powers of two, so these coordinates are exact and the noise can be compared
    // with EXPECT_EQ.
    const double scaledAt[3] = {1, 1, 2}, permutedAt[3] = {8, 16, 4};
    EXPECT_EQ(NoiseAtPoint(q, true), NoiseTypeFunction(9)(scaledAt, 2));
    EXPECT_EQ(NoiseAtPoint(q, false), NoiseTypeFunction(9)(permutedAt, 2));
    // This shows that the exchange of y and z changes the noise at this point; otherwise the check
    // before it would prove nothing about the order.
    EXPECT_NE(NoiseAtPoint(q, false), NoiseTypeFunction(9)(q, 2));
}
