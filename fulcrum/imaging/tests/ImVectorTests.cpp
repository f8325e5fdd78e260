/*
 * Pins down the exact results of 8-bit ARGB colour arithmetic. Layout, conversion and negation
 * come first, then grey, scaling and blending, whose cases go through a shared table runner, and
 * finally fading, composing and printing. The expected words fix the rounding as well as whether a
 * method keeps, clears or blends alpha, which differs between methods with similar names.
 */
#include "fulcrum/imaging/ImVector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

TEST(ImVector, HoldsAlphaRedGreenBlueAndLiesBgraInMemory)
{
    const CImVector v(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(v, 0x11223344u);
    uint8_t bytes[4];
    // The colour is one 32-bit word, so on a little-endian machine 0x11223344 lies as 44 33 22 11.
    std::memcpy(bytes, &v, 4);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[3], 0x11);
    EXPECT_EQ(CImVector(), 0u);
    EXPECT_EQ(CImVector(0x22, 0x33, 0x44), 0x00223344u);

    uint32_t a, r, g, b;
    v.Get(a, r, g, b);
    EXPECT_EQ((a << 24 | r << 16 | g << 8 | b), 0x11223344u);

    CImVector w(0x80102030u);
    w.SetG(0xAB);
    EXPECT_EQ(w, 0x8010AB30u);
    w.SetRGB(0x00FFEEDDu);
    EXPECT_EQ(w, 0x80FFEEDDu);
    // The three-channel Set clears alpha, whereas SetRGB above keeps the 0x80.
    w.Set(1, 2, 3);
    EXPECT_EQ(w, 0x00010203u);
}

TEST(ImVector, ConvertsColourReferencesBothWays)
{
    // A colour reference keeps red in its low byte and blue in its third.
    EXPECT_EQ(CImVector::From(0x00112233u), 0x00332211u);
    // The top byte of a colour reference is ignored, and the resulting alpha is 0.
    EXPECT_EQ(CImVector::From(0xAB112233u), 0x00332211u);
    EXPECT_EQ(CImVector(0xFF332211u).To(), 0x00112233u);
}

TEST(ImVector, NegatesWholeWordsOrSingleBytes)
{
    struct Case {
        const char* name;
        std::function<void(CImVector&)> op;
        uint32_t expected;
    };
    const Case cases[] = {
        {"Neg", [](CImVector& v) { v.Neg(); }, 0x7FEFDFCFu},
        {"NegRGB", [](CImVector& v) { v.NegRGB(); }, 0x80EFDFCFu},
        {"NegA", [](CImVector& v) { v.NegA(); }, 0x7F102030u},
        {"NegR", [](CImVector& v) { v.NegR(); }, 0x80EF2030u},
        {"NegG", [](CImVector& v) { v.NegG(); }, 0x8010DF30u},
        {"NegB", [](CImVector& v) { v.NegB(); }, 0x801020CFu},
    };
    for (const Case& c : cases) {
        CImVector v(0x80102030u);
        c.op(v);
        EXPECT_EQ(v, c.expected) << c.name;
    }
    const CImVector v(0x80102030u);
    // The operator leaves v alone and flips only the colour bytes, so it matches NegRGB and not
    // Neg, which flips alpha too.
    EXPECT_EQ(~v, 0x80EFDFCFu);
    EXPECT_EQ(v, 0x80102030u);
    EXPECT_EQ(CImVector::NegG(0x80102030u), 0x8010DF30u);
}

TEST(ImVector, GreyWeighsGreenMostAndDesaturateKeepsAlpha)
{
    // White must stay 255, so the weights have to add up to at least 256: with a sum of 255 it
    // would be 255 * 255 >> 8 = 254.
    EXPECT_EQ(CImVector(0xFFFFFFFFu).Gray(), 255u);
    EXPECT_EQ(CImVector::Gray(0x00FF0000u), 76u);  // 77 * 255 >> 8
    EXPECT_EQ(CImVector::Gray(0x0000FF00u), 150u); // 151 * 255 >> 8
    CImVector v(0x80FF0000u);
    v.Desaturate();
    EXPECT_EQ(v, 0x804C4C4Cu);
}

// One row of a table test: op is applied to a colour built from start, and the whole word, alpha
// included, must equal expected.
struct ArithmeticCase {
    const char* name;
    std::function<void(CImVector&)> op;
    uint32_t start;
    uint32_t expected;
};

void ExpectArithmetic(const ArithmeticCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        CImVector v(cases[i].start);
        cases[i].op(v);
        EXPECT_EQ(v, cases[i].expected) << cases[i].name;
    }
}

TEST(ImVector, ScalesTruncatingOrRoundingUpAndClamps)
{
    // Scale truncates c * 128 >> 8, so 255 gives 127 and 1 gives 0. The Scale255 rows fit (c * 128
    // + 255) >> 8: 255 gives 128, 128 gives 64 and 1 stays 1. Only the clamping form is tried
    // above 256, where 128 * 2 stops at 255. Multiply ignores the factor's top byte, and the RGB
    // forms keep alpha where the plain ones clear it.
    const ArithmeticCase cases[] = {
        {"Scale 256 keeps colour, drops alpha", [](CImVector& v) { v.Scale(256); }, 0x80FF8001u, 0x00FF8001u},
        {"Scale 128", [](CImVector& v) { v.Scale(128); }, 0x80FF8001u, 0x007F4000u},
        {"ScaleRGB 128", [](CImVector& v) { v.ScaleRGB(128); }, 0x80FF8001u, 0x807F4000u},
        {"ScaleClamp 512", [](CImVector& v) { v.ScaleClamp(512); }, 0x80FF8001u, 0x80FFFF02u},
        {"ScaleClamp 128", [](CImVector& v) { v.ScaleClamp(128); }, 0x80FF8001u, 0x807F4000u},
        {"Scale255 128", [](CImVector& v) { v.Scale255(128); }, 0x80FF8001u, 0x00804001u},
        {"Scale255RGB 128", [](CImVector& v) { v.Scale255RGB(128); }, 0x80FF8001u, 0x80804001u},
        {"Scale255 0", [](CImVector& v) { v.Scale255RGB(0); }, 0x80FF8001u, 0x80000000u},
        {"Multiply", [](CImVector& v) { v.Multiply(0x12FF0100u); }, 0x80FF0101u, 0x00FF0100u},
        {"MultiplyRGB", [](CImVector& v) { v.MultiplyRGB(0x12FF0100u); }, 0x80FF0101u, 0x80FF0100u},
    };
    ExpectArithmetic(cases, std::size(cases));
}

// From 0xFF10F080 towards 0x00F01080: red rises by 224, green falls by 224, blue stays. The
// floor rounding reaches a falling target one weight step earlier than a rising one.
TEST(ImVector, BlendsRoundTowardsMinusInfinity)
{
    constexpr uint32_t v = 0x00F01080u;
    // At weight 1, red is 16 + (224 >> 8) = 16, but green is 240 + (-224 >> 8) = 239. Blend clears
    // alpha, BlendRGB keeps it and BlendARGB mixes it: 255 + (-255 * 128 >> 8) = 127. A Blend255
    // weight of 0 leaves the whole word alone, so alpha survives there yet is cleared at weight 1.
    // With a colour alone its own alpha is the weight, and an opaque one replaces the word.
    const ArithmeticCase cases[] = {
        {"Blend 128", [](CImVector& p) { p.Blend(128, v); }, 0xFF10F080u, 0x00808080u},
        {"BlendRGB 128", [](CImVector& p) { p.BlendRGB(128, v); }, 0xFF10F080u, 0xFF808080u},
        {"BlendARGB 128", [](CImVector& p) { p.BlendARGB(128, v); }, 0xFF10F080u, 0x7F808080u},
        {"Blend 1", [](CImVector& p) { p.Blend(1, v); }, 0xFF10F080u, 0x0010EF80u},
        {"Blend 255", [](CImVector& p) { p.Blend(255, v); }, 0xFF10F080u, 0x00EF1080u},
        {"Blend 256", [](CImVector& p) { p.Blend(256, v); }, 0xFF10F080u, 0x00F01080u},
        {"BlendRGB 256", [](CImVector& p) { p.BlendRGB(256, v); }, 0xFF10F080u, 0xFFF01080u},
        {"Blend255 0", [](CImVector& p) { p.Blend255(0, v); }, 0xFF10F080u, 0xFF10F080u},
        {"Blend255 1", [](CImVector& p) { p.Blend255(1, v); }, 0xFF10F080u, 0x0010EF80u},
        {"Blend255 255 copies", [](CImVector& p) { p.Blend255(255, v); }, 0xFF10F080u, 0x00F01080u},
        {"Blend255RGB 0", [](CImVector& p) { p.Blend255RGB(0, v); }, 0xFF10F080u, 0xFF10F080u},
        {"Blend255RGB 1", [](CImVector& p) { p.Blend255RGB(1, v); }, 0xFF10F080u, 0xFF10EF80u},
        {"Blend255RGB 255", [](CImVector& p) { p.Blend255RGB(255, v); }, 0xFF10F080u, 0xFFF01080u},
        {"Blend by clear", [](CImVector& p) { p.Blend(v); }, 0xFF10F080u, 0xFF10F080u},
        {"Blend by half", [](CImVector& p) { p.Blend(0x80F01080u); }, 0xFF10F080u, 0x00808080u},
        {"Blend by opaque", [](CImVector& p) { p.Blend(0xFFF01080u); }, 0x7710F080u, 0xFFF01080u},
        {"BlendRGB by half", [](CImVector& p) { p.BlendRGB(0x80F01080u); }, 0xFF10F080u, 0xFF808080u},
        {"BlendRGB by opaque", [](CImVector& p) { p.BlendRGB(0xFFF01080u); }, 0x7710F080u, 0x77F01080u},
    };
    ExpectArithmetic(cases, std::size(cases));

    // The pointer forms agree with the word forms.
    const CImVector target(0x80F01080u);
    CImVector p(0xFF10F080u), q(0xFF10F080u);
    p.BlendARGB(77, &target);
    q.BlendARGB(77, target.Get());
    EXPECT_EQ(p, q);
    p.Blend(&target);
    q.Blend(target.Get());
    EXPECT_EQ(p, q);
}

TEST(ImVector, Blend16bitInterpolatesWholeFiveSixFiveWords)
{
    // Halfway is 2048 + ((31 - 2048) * 128 >> 8) = 1039, which splits into red 0, green 32 and
    // blue 15. Widening repeats the top bits: 32 becomes 128 + 2 = 0x82 and 15 becomes 120 + 3 =
    // 0x7B. Even at weight 0 the colour passes through five or six bits, so 0x7F comes back as
    // 0x7B or 0x7D.
    const ArithmeticCase cases[] = {
        // Red 1 (word 2048) halfway to blue 31 (word 31): the borrow crosses into green.
        {"borrow across fields", [](CImVector& p) { p.Blend16bit(128, 0x000000F8u); }, 0xFF080000u, 0x0000827Bu},
        {"full weight", [](CImVector& p) { p.Blend16bit(256, 0x000000F8u); }, 0xFF080000u, 0x000000FFu},
        {"no weight quantises", [](CImVector& p) { p.Blend16bit(0, 0u); }, 0xFF7F7F7Fu, 0x007B7D7Bu},
    };
    ExpectArithmetic(cases, std::size(cases));
}

// x = 0xFF008040 and v = 0x01FF2080: every byte of the result is worked out on its own.
TEST(ImVector, FixedMixesWorkPerByteWithoutCarries)
{
    constexpr uint32_t v = 0x01FF2080u;
    // Shares are shifted and truncated before they are added, so low bits can be lost. In Blend12
    // green is 0x80 - 0x10 + 0x04 = 0x74; in Blend50 two whites give 0x7F + 0x7F = 0xFE.
    const ArithmeticCase cases[] = {
        {"Blend12", [](CImVector& p) { p.Blend12(v); }, 0xFF008040u, 0xE01F7448u},
        {"Blend25", [](CImVector& p) { p.Blend25(v); }, 0xFF008040u, 0xBE3F6850u},
        {"Blend37", [](CImVector& p) { p.Blend37(v); }, 0xFF008040u, 0x9E5E5C58u},
        {"Blend50", [](CImVector& p) { p.Blend50(v); }, 0xFF008040u, 0x7F7F5060u},
        {"Blend62", [](CImVector& p) { p.Blend62(v); }, 0xFF008040u, 0x5E9E4468u},
        {"Blend75", [](CImVector& p) { p.Blend75(v); }, 0xFF008040u, 0x3FBE3870u},
        {"Blend87", [](CImVector& p) { p.Blend87(v); }, 0xFF008040u, 0x20E02C78u},
        {"Blend50 of white and white", [](CImVector& p) { p.Blend50(0xFFFFFFFFu); }, 0xFFFFFFFFu, 0xFEFEFEFEu},
    };
    ExpectArithmetic(cases, std::size(cases));
}

TEST(ImVector, AlphaFadeCoversTheBackgroundByAlphaPlusFade)
{
    struct Case {
        uint32_t fade, background, colour, expected;
    };
    // The rows fit t = alpha + fade - 256. For t = 127 the colour (200, 100, 50) is first scaled
    // to (100, 50, 25), then mixed over the background by 127 / 256: red is 255 + (-155 * 127 >>
    // 8) = 178 = 0xB2, and the alpha is t itself. Outside 0 to 255 the background returns whole,
    // with its own alpha.
    const Case cases[] = {
        {100, 0x20FF0010u, 0x80C86432u, 0x20FF0010u}, // t < 0: the background
        {257, 0x20FF0010u, 0xFFC86432u, 0x20FF0010u}, // t = 256: the background
        {256, 0x20FF0010u, 0xFFC86432u, 0xFFC86432u}, // t = 255: scaled colour, opaque
        {128, 0x20FF0010u, 0xFFC86432u, 0x7FB21814u}, // t = 127 over colour (100, 50, 25)
        {128, 0x20FF0010u, 0x80C86432u, 0x00FF0010u}, // t = 0: the background's colour, alpha 0
    };
    for (const Case& c : cases) {
        CImVector v;
        v.AlphaFade(c.fade, c.background, c.colour);
        EXPECT_EQ(v, c.expected) << "fade " << c.fade << " colour " << CImVector(c.colour);
    }
}

TEST(ImVector, ComposeRebuildsColourAndAlphaFromTwoRenderings)
{
    struct Case {
        uint32_t overBlack, overWhite, expected;
    };
    // Alpha is 255 minus the gap between the renderings. A gap of 255 leaves alpha 0 and nothing
    // to divide the colour by, hence the fixed grey. The inputs' top bytes play no part: 0x12 and
    // 0x9A still give 0xFF.
    const Case cases[] = {
        {0x00000000u, 0x00FFFFFFu, 0x007F7F7Fu}, // nothing there: mid-grey, clear
        {0x12345678u, 0x9A345678u, 0xFF345678u}, // equal renderings: the colour, opaque
        // Red crosses (mean 150), green 100 under 150 (100 * 255 / 205 = 124), blue 10 under 60
        // gives 12 and the alpha 255 - 50.
        {0x00C8640Au, 0x0064963Cu, 0xCD967C0Cu},
    };
    for (const Case& c : cases) {
        CImVector v;
        v.Compose(c.overBlack, c.overWhite);
        EXPECT_EQ(v, c.expected) << CImVector(c.overBlack) << " / " << CImVector(c.overWhite);
    }
}

TEST(ImVector, PrintsAsHexWord)
{
    std::ostringstream os;
    // The small leading byte shows that the output is padded to eight digits.
    os << CImVector(0x0A0B0C0Du);
    EXPECT_EQ(os.str(), "0x0A0B0C0D");
}
