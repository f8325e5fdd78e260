#include "fulcrum/imaging/Image.h"

#include "fulcrum/imaging/ShadowData.h"
#include "fulcrum/imaging/tests/PixelFixture.h"

#include <cmath>
#include <memory>

namespace {

class ShadowsTest : public PixelFixture {
protected:
    // An opaque grey size x size block in the middle of a transparent image 'border' wider on
    // every side.
    std::unique_ptr<CImage> Block(int32_t size, int32_t border = 0, uint32_t colour = 0xFF808080u)
    {
        const int32_t n = size + 2 * border;
        std::vector<uint32_t> pixels(size_t(n * n), 0);
        for (int32_t y = border; y < border + size; ++y)
            for (int32_t x = border; x < border + size; ++x)
                pixels[size_t(y * n + x)] = colour;
        return Make(uint32_t(n), uint32_t(n), pixels);
    }

    std::unique_ptr<CImage> Shadow(CImage* image, const CShadowData& parms)
    {
        CImCreation creation(scratch_.get(), 1, 1);
        return std::unique_ptr<CImage>(image->MakeShadow(creation, CImParms(), parms));
    }

    static CShadowData Parms(C2iVector offset, uint32_t radius, CShadowData::EShadowStyle style, float opacity = 1.0f,
                             bool noAlphaOpt = false)
    {
        return CShadowData(offset, radius, opacity, CiRect(), false, style, noAlphaOpt);
    }
};

TEST_F(ShadowsTest, ParameterCopiesAreIndependent)
{
    CShadowData element(C2iVector(3, 4), 5, 0.75f, CiRect(), false, CShadowData::kShadowComposited, false);
    CShadowData copy(element);
    copy.SetStyle(CShadowData::kShadowCompressed);
    copy.SetNoAlphaOpt(true);
    EXPECT_EQ(element.Style(), CShadowData::kShadowComposited);
    EXPECT_FALSE(element.NoAlphaOpt());
    EXPECT_EQ(copy.Offset(), C2iVector(3, 4));
    EXPECT_EQ(copy.BlurRadius(), 5u);
    EXPECT_EQ(copy.Opacity(), 0.75f);
}

TEST_F(ShadowsTest, ATransparentSourceGivesACopyOrAnEmptyCompressedShadow)
{
    auto image = Make(6, 5, {0x00FF0000u});
    image->SetLogicalOrigin(C2iVector(10, 20));
    image->SetActiveArea(CiRect(1, 1, 4, 6));
    for (auto style : {CShadowData::kShadowComposited, CShadowData::kShadowInAlpha}) {
        auto shadow = Shadow(image.get(), Parms(C2iVector(2, 2), 3, style));
        ASSERT_TRUE(shadow);
        EXPECT_EQ(shadow->LogicalTotalArea(), CiRect(21, 11, 24, 16));
        for (uint32_t p : Pixels(shadow.get()))
            EXPECT_EQ(p, 0x00FF0000u);
    }
    CImCreation creation(scratch_.get(), 1, 1);
    std::unique_ptr<CImage> packed(
        image->MakeShadow(creation, CImParms(), Parms(C2iVector(2, 2), 3, CShadowData::kShadowCompressed)));
    ASSERT_TRUE(packed);
    EXPECT_EQ(creation.Width(), 5u) << "the caller's creation holds the result's size";
    EXPECT_EQ(packed->UnitsPerRow(), 2u);
    EXPECT_EQ(packed->TotalRows(), 3u);
    EXPECT_EQ(packed->LogicalOrigin(), C2iVector(11, 21));
    for (uint32_t p : Pixels(packed.get()))
        EXPECT_EQ(p, 0u);
}

TEST_F(ShadowsTest, ABlurredShadowSpansImageAndShadowWithItsPeakUnscaled)
{
    auto image = Block(20);
    auto shadow = Shadow(image.get(), Parms(C2iVector(5, 5), 3, CShadowData::kShadowInAlpha, 1.0f, true));
    ASSERT_TRUE(shadow);
    // The blur reaches at most 3 + 2 + 1 pixels beyond the moved block.
    const CiRect r = shadow->LogicalTotalArea();
    EXPECT_LE(r.left, 0);
    EXPECT_GE(r.left, -1);
    EXPECT_EQ(r.left, r.top);
    EXPECT_GT(r.right, 25);
    EXPECT_LE(r.right, 31);
    EXPECT_EQ(r.right, r.bottom);
    // Deep inside the moved block the shadow is full (more than 6 pixels from its edges); beyond
    // its blur it is empty; the colour of the image stays.
    EXPECT_EQ(LogicalPixelAt(shadow.get(), 15, 15), 0xFF808080u);
    EXPECT_EQ(LogicalPixelAt(shadow.get(), 0, 0) >> 24, 0u);
    const uint32_t edge = LogicalPixelAt(shadow.get(), 3, 15) >> 24;
    EXPECT_LT(edge, 255u);
    EXPECT_GT(edge, 0u);

    // Half the opacity: 65535 -> ((65535 x 2047) >> 12) >> 8 = 127.
    auto half = Shadow(image.get(), Parms(C2iVector(5, 5), 3, CShadowData::kShadowInAlpha, 0.5f, true));
    ASSERT_TRUE(half);
    EXPECT_EQ(LogicalPixelAt(half.get(), 15, 15) >> 24, 127u);
}

TEST_F(ShadowsTest, OnePixelBlurredByOneSpreadsAsTheBinomialKernel)
{
    // S is 5 x 5 around the pixel; rows then columns become 0, 1/4, 1/2, 1/4, 0 of 65535 with
    // the bias of 2 in every element, and T is the middle 3 x 3.
    auto image = Make(1, 1, {0xFF000000u});
    auto shadow = Shadow(image.get(), Parms(C2iVector(0, 0), 1, CShadowData::kShadowInAlpha, 1.0f, true));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->LogicalTotalArea(), CiRect(-1, -1, 2, 2));
    EXPECT_EQ(Pixels(shadow.get()), (std::vector<uint32_t>{0x10000000u, 0x20000000u, 0x10000000u, 0x20000000u,
                                                           0x40000000u, 0x20000000u, 0x10000000u, 0x20000000u,
                                                           0x10000000u}));
}

TEST_F(ShadowsTest, WithoutTheOptionOpaquePixelsCarryNoShadow)
{
    // Offset far enough that part of the image lies outside the shadow: no pixel of the image
    // keeps its own alpha as shadow there either.
    auto image = Block(6, 1, 0xFF204060u);
    auto shadow = Shadow(image.get(), Parms(C2iVector(4, 0), 0, CShadowData::kShadowInAlpha));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->LogicalTotalArea(), CiRect(0, 0, 8, 11));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 11; ++x) {
            const uint32_t p = PixelAt(shadow.get(), x, y);
            const bool source = x >= 1 && x < 7 && y >= 1 && y < 7;
            const bool shade = x >= 5 && x < 11 && y >= 1 && y < 7;
            EXPECT_EQ(p >> 24, !source && shade ? 255u : 0u) << x << "," << y;
            EXPECT_EQ(p & 0xFFFFFFu, source ? 0x204060u : 0u);
        }
}

TEST_F(ShadowsTest, CompositedShadowsDarkenOnlyWhatIsNotOpaque)
{
    // Column 0 opaque, column 1 half transparent, columns 2.. transparent; shadow moved right.
    auto image = Make(3, 1, {0xFF4080C0u, 0x80FF8040u, 0u});
    auto shadow = Shadow(image.get(), Parms(C2iVector(1, 0), 0, CShadowData::kShadowComposited));
    ASSERT_TRUE(shadow);
    ASSERT_EQ(shadow->LogicalTotalArea(), CiRect(0, 0, 1, 3));
    // s = 65535 under columns 1 and 2: u = 128 + (127 x 65535 >> 16) = 254, colour x 129 >> 8.
    // Column 2 is shaded by column 1's half alpha.
    EXPECT_EQ(Pixels(shadow.get()), (std::vector<uint32_t>{0xFF4080C0u, 0xFE804020u, 0x80000000u}));
}

TEST_F(ShadowsTest, BoundsCutTheShadowAndNormalisingFadesItToTheCut)
{
    auto image = Block(8, 0);
    CShadowData parms(C2iVector(0, 0), 2, 1.0f, CiRect(-20, -20, 40, 6), true, CShadowData::kShadowInAlpha, true);
    auto shadow = Shadow(image.get(), parms);
    ASSERT_TRUE(shadow);
    // The union with the image keeps the image whole; the shadow stops at x = 6.
    EXPECT_EQ(shadow->LogicalTotalArea().right, 8);
    for (int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(PixelAt(shadow.get(), shadow->UnitsPerRow() - 1, y) >> 24, 0u);
        EXPECT_EQ(PixelAt(shadow.get(), 7 - shadow->LogicalOrigin().x, y) >> 24, 0u) << "outside the bounds";
    }
    // The cut's own column is lowered to 0 by the largest value on T's border.
    for (int32_t y = 0; y < int32_t(shadow->TotalRows()); ++y)
        EXPECT_EQ(PixelAt(shadow.get(), 5 - shadow->LogicalOrigin().x, y) >> 24, 0u);

    // A cut through the solid core (border maximum 65535) leaves the shadow unscaled.
    auto wide = Block(20, 0);
    CShadowData core(C2iVector(0, 0), 1, 0.25f, CiRect(0, 0, 20, 10), true, CShadowData::kShadowInAlpha, true);
    auto cut = Shadow(wide.get(), core);
    ASSERT_TRUE(cut);
    EXPECT_EQ(PixelAt(cut.get(), 9 - cut->LogicalOrigin().x, 10 - cut->LogicalOrigin().y) >> 24, 255u);

    // Empty bounds never clip.
    CShadowData element(C2iVector(3, 3), 2, 1.0f, CiRect(), false, CShadowData::kShadowInAlpha, true);
    auto free = Shadow(image.get(), element);
    ASSERT_TRUE(free);
    EXPECT_GT(free->LogicalTotalArea().right, 11);
}

TEST_F(ShadowsTest, OutOfRangeParametersGiveSoundShadows)
{
    auto image = Block(20);
    // Opacity beyond 1 is full opacity; NaN is none.
    auto shadowAt = [&](float opacity) {
        return Shadow(image.get(), Parms(C2iVector(5, 5), 3, CShadowData::kShadowInAlpha, opacity, true));
    };
    auto strong = shadowAt(4.0f), full = shadowAt(1.0f), none = shadowAt(std::nanf(""));
    ASSERT_TRUE(strong && full && none);
    EXPECT_EQ(Pixels(strong.get()), Pixels(full.get()));
    EXPECT_EQ(LogicalPixelAt(none.get(), 15, 15) >> 24, 0u);

    // Bounds that miss the shadow leave no shadow: the image's own area with alpha 0.
    CShadowData apart(C2iVector(0, 0), 2, 1.0f, CiRect(100, 100, 110, 110), true, CShadowData::kShadowInAlpha, false);
    auto missed = Shadow(image.get(), apart);
    ASSERT_TRUE(missed);
    EXPECT_EQ(missed->LogicalTotalArea(), CiRect(0, 0, 20, 20));
    for (uint32_t p : Pixels(missed.get()))
        EXPECT_EQ(p, 0x00808080u);

    // A radius whose shadow plane cannot exist gives no image.
    EXPECT_FALSE(Shadow(image.get(), Parms(C2iVector(0, 0), 0x7FFFFFFFu, CShadowData::kShadowCompressed)));

    // A level beyond 256 is the full shadow.
    auto shade = Make(1, 1, {0xC0000000u});
    auto beyond = Make(1, 1, {0xFF8040C8u}), plain = Make(1, 1, {0xFF8040C8u});
    ASSERT_TRUE(beyond->ApplyInAlphaShadowIVs(300, shade.get()));
    ASSERT_TRUE(plain->ApplyInAlphaShadowIVs(shade.get()));
    EXPECT_EQ(Pixels(beyond.get()), Pixels(plain.get()));
}

TEST_F(ShadowsTest, CompressedShadowsPackFourAlphasAWordFirstPixelHighest)
{
    auto image = Make(5, 1, {0x10000000u, 0x20000000u, 0x30000000u, 0xFF000000u, 0x50000000u});
    auto packed = Shadow(image.get(), Parms(C2iVector(0, 0), 0, CShadowData::kShadowCompressed, 1.0f, true));
    ASSERT_TRUE(packed);
    // Radius 0: T is the image; alpha a x 257 >> 8 = a.
    EXPECT_EQ(Pixels(packed.get()), (std::vector<uint32_t>{0x102030FFu, 0x50000000u}));
}

TEST_F(ShadowsTest, InAlphaShadowsAndGlowsAtFullAndHalfLevel)
{
    auto shadow = Make(4, 1, {0xFF000000u, 0x80123456u, 0u, 0x01000000u});
    const std::vector<uint32_t> base = {0xFF8040C8u, 0xFF8040C8u, 0xFF8040C8u, 0xFF8040C8u};
    auto full = Make(4, 1, base), half = Make(4, 1, base), level256 = Make(4, 1, base);
    ASSERT_TRUE(full->ApplyInAlphaShadowIVs(shadow.get()));
    ASSERT_TRUE(half->ApplyInAlphaShadowIVs(128, shadow.get()));
    ASSERT_TRUE(level256->ApplyInAlphaShadowIVs(256, shadow.get()));
    // (c (255 - a) + 255) >> 8, alpha byte 0; a = 0 untouched.
    EXPECT_EQ(Pixels(full.get()), (std::vector<uint32_t>{0x00000000u, 0x00402064u, 0xFF8040C8u, 0x007F40C7u}));
    EXPECT_EQ(Pixels(level256.get()), Pixels(full.get()));
    // Level 128: alphas 127, 64, 0, 0. A shadow pixel levelled to 0 still clears the alpha
    // byte, as in the compressed form; one of alpha 0 is left alone.
    EXPECT_EQ(Pixels(half.get()), (std::vector<uint32_t>{0x00402064u, 0x00603096u, 0xFF8040C8u, 0x008040C8u}));

    auto glow = Make(4, 1, base), halfGlow = Make(4, 1, base);
    const CImVector colour(0x7F00FF00u);
    ASSERT_TRUE(glow->ApplyInAlphaGlowIVs(shadow.get(), colour));
    ASSERT_TRUE(halfGlow->ApplyInAlphaGlowIVs(128, shadow.get(), colour));
    // a = 255 takes the glow colour whole; otherwise colour c + floor((glow - c) a / 256).
    EXPECT_EQ(Pixels(glow.get()), (std::vector<uint32_t>{0x7F00FF00u, 0x00409F64u, 0xFF8040C8u, 0x007F40C7u}));
    EXPECT_EQ(Pixels(halfGlow.get()), (std::vector<uint32_t>{0x00409E64u, 0x00606F96u, 0xFF8040C8u, 0xFF8040C8u}));
}

TEST_F(ShadowsTest, CompressedShadowsHandlePartialGroupsAndSkipOnlyWholeZeroGroups)
{
    // Units over logical x 3..10 (origin 3): alphas 0,0,0,0 | 255,128,0,64.
    auto packed = Make(2, 1, {0x00000000u, 0xFF800040u});
    packed->SetLogicalOrigin(C2iVector(3, 0));
    // The destination's area 5..10 starts inside the first group and ends inside the second.
    std::vector<uint32_t> base(12, 0xFF8040C8u);
    auto dst = Make(12, 1, base);
    dst->SetActiveArea(CiRect(0, 5, 1, 10));
    ASSERT_TRUE(dst->ApplyCompressedShadowIVs(packed.get()));
    std::vector<uint32_t> expected = base;
    // x 5, 6: a partial group of zeros is processed (alpha byte cleared); x 7..9: 255, 128, 0.
    expected[5] = expected[6] = 0x008040C8u;
    expected[7] = 0x00000000u;
    expected[8] = 0x00402064u;
    expected[9] = 0x008040C8u;
    EXPECT_EQ(Pixels(dst.get()), expected);

    // A whole zero group inside the area is skipped; glows skip every zero.
    auto whole = Make(12, 1, base);
    whole->SetActiveArea(CiRect(0, 2, 1, 12));
    ASSERT_TRUE(whole->ApplyCompressedShadowIVs(packed.get()));
    EXPECT_EQ(PixelAt(whole.get(), 4, 0), 0xFF8040C8u);
    EXPECT_EQ(PixelAt(whole.get(), 9, 0), 0x008040C8u) << "zero in a group that is not zero";
    EXPECT_EQ(PixelAt(whole.get(), 11, 0), 0xFF8040C8u) << "outside the shadow";

    auto glow = Make(12, 1, base);
    ASSERT_TRUE(glow->ApplyCompressedGlowIVs(128, packed.get(), CImVector(0xFF00FF00u)));
    EXPECT_EQ(PixelAt(glow.get(), 5, 0), 0xFF8040C8u);
    EXPECT_EQ(PixelAt(glow.get(), 7, 0), 0x00409E64u);
    EXPECT_EQ(PixelAt(glow.get(), 9, 0), 0xFF8040C8u);

    // Areas that do not meet: nothing to do.
    auto apart = Make(2, 1, base);
    EXPECT_TRUE(apart->ApplyCompressedShadowIVs(packed.get()));
    EXPECT_EQ(Pixels(apart.get()), std::vector<uint32_t>(2, 0xFF8040C8u));
}

} // namespace

namespace {

class ShadowBlurTest : public ShadowsTest {};

} // namespace

TEST_F(ShadowBlurTest, TheFirstElementOfEachClassTakesTheRoundingBiasToo)
{
    // One pixel of alpha 226 blurred by 3: classes of stride 3, 2 and 1 in turn. Every element,
    // the first of its class included, is rounded with the bias of 2; without it on the first
    // ones the two 1s in the second row become 0.
    auto image = Make(1, 1, {0xE2000000u});
    auto shadow = Shadow(image.get(), Parms(C2iVector(0, 0), 3, CShadowData::kShadowInAlpha, 1.0f, true));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->LogicalTotalArea(), CiRect(-5, -5, 6, 6));
    const std::vector<std::vector<uint32_t>> alphas = {
        {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0}, {0, 1, 1, 2, 2, 3, 2, 2, 1, 1, 0},
        {0, 1, 2, 2, 3, 3, 3, 2, 2, 1, 0}, {0, 1, 2, 3, 3, 4, 3, 3, 2, 1, 0}, {1, 1, 3, 3, 4, 5, 4, 3, 3, 1, 1},
        {0, 1, 2, 3, 3, 4, 3, 3, 2, 1, 0}, {0, 1, 2, 2, 3, 3, 3, 2, 2, 1, 0}, {0, 1, 1, 2, 2, 3, 2, 2, 1, 1, 0},
        {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}};
    std::vector<uint32_t> expected;
    for (const auto& row : alphas)
        for (uint32_t a : row)
            expected.push_back(a << 24);
    EXPECT_EQ(Pixels(shadow.get()), expected);
}
