/*
 * Checks the pixel operations of CImage and the line kernels of CImageMMX against values worked
 * out by hand or by a rule applied one channel at a time. A test builds small images with the
 * fixture, runs an operation and usually compares the whole image, so a write outside the common
 * area shows up too. Several tests run with the grouped switch both off and on, because the two
 * forms round differently and grouped and single pixels get different alphas. The kernel tests
 * call the line functions directly, with lengths that leave pixels after the last group.
 */
#include "fulcrum/imaging/Image.h"

#include "fulcrum/imaging/ChannelMath.h"
#include "fulcrum/imaging/ImageMMX.h"
#include "fulcrum/imaging/tests/ImageOpsFixture.h"

#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using PixelRow = std::vector<uint32_t>;

class ImageOpsTest : public ImageOpsFixture {};

TEST_F(ImageOpsTest, OneImageOperationsChangeOnlyTheActiveArea)
{
    struct SCase {
        const char* name;
        std::function<bool(CImage*)> op;
        uint32_t expected;
    };
    // Red 255 and blue 1 show how an operation rounds. Scaling by 128 of 256 gives 255 * 128 >> 8
    // = 127 and 1 * 128 >> 8 = 0, whereas multiplying by a channel of 0x80 is expected to give 128
    // and 1.
    const uint32_t p = 0x80FF8001u;
    const SCase cases[] = {
        {"ScaleIVs 128: colour halved, alpha 0", [](CImage* i) { return i->ScaleIVs(128u); }, 0x007F4000u},
        {"ScaleIVs 256 keeps everything", [](CImage* i) { return i->ScaleIVs(256u); }, p},
        {"ScaleIVs 0 clears", [](CImage* i) { return i->ScaleIVs(0u); }, 0u},
        {"ScaleIVsRGB 128 keeps alpha", [](CImage* i) { return i->ScaleIVsRGB(128u); }, 0x807F4000u},
        {"ScaleClamp 512", [](CImage* i) { return i->ScaleClamp(512u); }, 0x80FFFF02u},
        {"NegateIVsA", [](CImage* i) { return i->NegateIVsA(); }, 0x7FFF8001u},
        {"NegateIVsRGB", [](CImage* i) { return i->NegateIVsRGB(); }, 0x80007FFEu},
        {"SetIVsG", [](CImage* i) { return i->SetIVsG(0x12); }, 0x80FF1201u},
        {"SetIVsRGB", [](CImage* i) { return i->SetIVsRGB(0xAA123456u); }, 0x80123456u},
        {"SetIVs", [](CImage* i) { return i->SetIVs(0x01020304u); }, 0x01020304u},
        {"MultiplyIVs", [](CImage* i) { return i->MultiplyIVs(0xFF808080u); }, 0x00804001u},
        {"MultiplyIVsRGB", [](CImage* i) { return i->MultiplyIVsRGB(0xFF808080u); }, 0x80804001u},
        {"BlendIVs 128 towards black", [](CImage* i) { return i->BlendIVs(128u, 0u); }, 0x007F4000u},
        {"BlendIVsRGB 128 towards black", [](CImage* i) { return i->BlendIVsRGB(128u, 0u); }, 0x807F4000u},
        {"BlendIVs 256 sets", [](CImage* i) { return i->BlendIVs(256u, 0x11223344u); }, 0x11223344u},
        {"DesaturateIVs", [](CImage* i) { return i->DesaturateIVs(); }, 0x80989898u},
    };
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        for (const SCase& c : cases) {
            // The operations work in place, so each case needs a new image.
            auto image = Make(3, 1, p);
            // CiRect takes top, left, bottom and right, the last two exclusive, so this is row 0,
            // column 1. Only the middle pixel may change, and its two neighbours show that the
            // operation stops at both edges of the area.
            ASSERT_TRUE(image->SetActiveArea(CiRect(0, 1, 1, 2)));
            EXPECT_TRUE(c.op(image.get())) << c.name;
            EXPECT_EQ(Pixels(image.get()), (PixelRow{p, c.expected, p})) << c.name << (mmx ? " (grouped)" : "");
        }
    }
}

TEST_F(ImageOpsTest, NothingToDoIsSuccessThatTouchesNoPixel)
{
    // An empty active area for the one-image forms, areas that do not meet for the others.
    const std::function<bool(CImage*, CImage*, CImage*)> ops[] = {
        [](CImage* d, CImage*, CImage*) { return d->SetIVs(0x12345678u); },
        [](CImage* d, CImage*, CImage*) { return d->ScaleIVs(0u); },
        [](CImage* d, CImage*, CImage*) { return d->MultiplyIVs(0u); },
        [](CImage* d, CImage*, CImage*) { return d->BlendIVs(100u, 0u); },
        [](CImage* d, CImage* s, CImage*) { return d->CopyIVs(s); },
        [](CImage* d, CImage* s, CImage*) { return d->SwapIVsRGB(s); },
        [](CImage* d, CImage* s, CImage*) { return d->BlendIVs(s); },
        [](CImage* d, CImage* s, CImage*) { return d->BlendIVs(100u, s); },
        [](CImage* d, CImage* s, CImage*) { return d->BlendScaledAlphaIVs(100u, s); },
        [](CImage* d, CImage* s, CImage*) { return d->BlendScaledIVs(100u, s); },
        [](CImage* d, CImage* a, CImage* b) { return d->BlendIVs(100u, a, b); },
        [](CImage* d, CImage* a, CImage* b) { return d->ComposeIVs(a, b); },
    };
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        // The position in the list matters: entries 0 to 3 are the one-image forms and get an
        // active area outside the 4 x 4 pixels. A one-image form added further down would run over
        // the full area and change the pixels, unless the bound in the loop is raised with it.
        for (size_t n = 0; n < std::size(ops); ++n) {
            auto dst = Make(4, 4, 0xFF102030u);
            auto src = Make(4, 4, 0x80405060u);
            auto third = Make(4, 4, 0x80708090u);
            // The source covers logical columns 4 to 7 and the destination 0 to 3, so they touch
            // but share no column. The third image does overlap the destination; the three-image
            // forms must therefore find the area common to all three empty, not just that of one
            // pair.
            src->SetLogicalOrigin(C2iVector(4, 0));   // beside the destination
            (void)dst->SetActiveArea(n < 4 ? CiRect(9, 9, 12, 12) : dst->TotalArea());
            EXPECT_TRUE(ops[n](dst.get(), src.get(), third.get())) << "operation " << n;
            EXPECT_EQ(Pixels(dst.get()), PixelRow(16, 0xFF102030u)) << "operation " << n;
            // The source is checked as well because a swap writes its argument too.
            EXPECT_EQ(Pixels(src.get()), PixelRow(16, 0x80405060u)) << "operation " << n;
        }
    }
}

TEST_F(ImageOpsTest, PixelsMeetByLogicalPosition)
{
    auto dst = Make(16, 2, 0xFF000000u);
    auto src = Make(4, 2, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y << 8 | x); });
    // Source column 0 now lies at logical column 10, so its four columns land on destination
    // columns 10 to 13 and the other twelve stay black.
    src->SetLogicalOrigin(C2iVector(10, 0));
    ASSERT_TRUE(dst->CopyIVs(src.get()));
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t expected = x >= 10 && x < 14 ? 0xFF000000u | uint32_t(y << 8 | (x - 10)) : 0xFF000000u;
            EXPECT_EQ(At(dst.get(), x, y), expected) << x << "," << y;
        }
    }

    // The destination's own origin counts too, and the source's active area limits the part.
    auto dst2 = Make(4, 1, 0u);
    dst2->SetLogicalOrigin(C2iVector(11, 1));
    ASSERT_TRUE(src->SetActiveArea(CiRect(0, 0, 2, 3)));
    ASSERT_TRUE(dst2->CopyIVs(src.get()));
    // The destination covers logical columns 11 to 14 of row 1, the active part of the source
    // columns 10 to 12 of rows 0 and 1. They share columns 11 and 12 of row 1, which are source
    // columns 1 and 2, hence 0x0101 and 0x0102 in the low bytes. The last two pixels keep their 0.
    EXPECT_EQ(Pixels(dst2.get()), (PixelRow{0xFF000101u, 0xFF000102u, 0u, 0u}));
}

TEST_F(ImageOpsTest, WholeImagesWithDifferentRowStridesCopyRowByRow)
{
    auto packed = Make(3, 2, [](int32_t x, int32_t y) { return uint32_t(10 * y + x); });
    // Three pixels take 12 bytes, so a stride of 16 leaves 4 bytes after each row. Copied as one
    // block, row 1 would start one pixel out of place.
    auto padded = Make(3, 2, 0xFFFFFFFFu, 16);
    ASSERT_TRUE(padded->CopyIVs(packed.get()));
    EXPECT_EQ(Pixels(padded.get()), (PixelRow{0, 1, 2, 10, 11, 12}));
    // Cleared first, so that the copy back has to supply the values.
    ASSERT_TRUE(packed->ZeroIVs());
    ASSERT_TRUE(packed->CopyIVs(padded.get()));
    EXPECT_EQ(Pixels(packed.get()), (PixelRow{0, 1, 2, 10, 11, 12}));
}

TEST_F(ImageOpsTest, WeightedBlendsReachNothingAtZeroAndACopyAtTheTop)
{
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        // Seven pixels a row leave some after the last group of four, so grouped and single pixels
        // both take part. The alphas run from 1 to 49, never clear or opaque, so the comparison at
        // weight 256 also shows that alpha is carried over.
        auto pattern = [](int32_t x, int32_t y) { return uint32_t(0x01030507u * uint32_t(7 * x + 3 * y + 1)); };
        auto src = Make(7, 3, pattern);
        auto other = Make(7, 3, [](int32_t x, int32_t) { return 0x11111111u * uint32_t(x); });
        auto copy = Make(7, 3, 0xFF808080u);
        ASSERT_TRUE(copy->CopyIVs(src.get()));

        auto dst = Make(7, 3, 0xFF808080u);
        ASSERT_TRUE(dst->BlendIVs(0u, src.get()));
        EXPECT_EQ(Pixels(dst.get()), PixelRow(21, 0xFF808080u));
        ASSERT_TRUE(dst->BlendIVs(256u, src.get()));
        EXPECT_EQ(Pixels(dst.get()), Pixels(copy.get()));

        ASSERT_TRUE(dst->BlendIVs(0u, src.get(), other.get()));
        EXPECT_EQ(Pixels(dst.get()), Pixels(src.get()));
        ASSERT_TRUE(dst->BlendIVs(256u, src.get(), other.get()));
        EXPECT_EQ(Pixels(dst.get()), Pixels(other.get()));

        // Over its common area an opaque source is copied and a clear one leaves the pixels.
        auto opaque = Make(7, 3, [&](int32_t x, int32_t y) { return pattern(x, y) | 0xFF000000u; });
        auto clear = Make(7, 3, [&](int32_t x, int32_t y) { return pattern(x, y) & 0x00FFFFFFu; });
        auto under = Make(7, 3, 0xFF808080u);
        ASSERT_TRUE(under->BlendIVs(clear.get()));
        EXPECT_EQ(Pixels(under.get()), PixelRow(21, 0xFF808080u));
        // Only the plain form reaches an opaque source exactly. A grouped kernel weighs by alpha
        // 255 out of 256, so a channel going from 128 towards 255 ends at 128 + floor(127 * 255 /
        // 256) = 254.
        if (!mmx) {
            ASSERT_TRUE(under->BlendIVs(opaque.get()));
            EXPECT_EQ(Pixels(under.get()), Pixels(opaque.get()));
        }
    }
}

// Rows of n pixels of a half-transparent or scaled source over opaque white: pixels in groups
// get a blended alpha, the rest follow the single-pixel rules (alpha 0). Which pixels are
// grouped depends on the row length and on the switch.
TEST_F(ImageOpsTest, GroupedAndSinglePixelsDependOnTheRowLength)
{
    // From white towards black the weight can be read off the colour: 255 + floor(-255 * 129 /
    // 256) = 126 (0x7E), while weight 128 gives 127 (0x7F). Alpha moves from 255 towards 128 and
    // comes to 191 (0xBF) with either weight.
    const uint32_t half = 0xBF7E7E7Eu;     // plain group: weight 128 + 1
    const uint32_t halfMmx = 0xBF7F7F7Fu;  // grouped form: weight 128
    const uint32_t single = 0x007F7F7Fu;
    const uint32_t scaled = 0xFF808080u;   // opaque black at 127/256 in a group
    const uint32_t scaledSingle = 0x00808080u;
    struct SCase {
        const char* op;
        bool mmx;
        uint32_t width;
        PixelRow expected;
    };
    // The plain form needs more than four pixels left to start a group, so width 4 goes singly and
    // width 5 gives one group and a single pixel. The grouped form already takes a group at four,
    // which is why the rows for width 4 differ between the two.
    const SCase cases[] = {
        {"alpha", false, 4, PixelRow(4, single)},
        {"alpha", false, 5, {half, half, half, half, single}},
        {"alpha", true, 3, PixelRow(3, single)},
        {"alpha", true, 4, PixelRow(4, halfMmx)},
        {"alpha", true, 5, {halfMmx, halfMmx, halfMmx, halfMmx, single}},
        {"scaled alpha", false, 4, PixelRow(4, scaledSingle)},
        {"scaled alpha", false, 5, {scaled, scaled, scaled, scaled, scaledSingle}},
        {"scaled alpha", true, 3, PixelRow(3, scaledSingle)},
        {"scaled alpha", true, 4, PixelRow(4, scaled)},
    };
    for (const SCase& c : cases) {
        MmxScope scope(c.mmx);
        auto dst = Make(c.width, 1, 0xFFFFFFFFu);
        if (std::string(c.op) == "alpha") {
            auto src = Make(c.width, 1, 0x80000000u);
            ASSERT_TRUE(dst->BlendIVs(src.get()));
        } else {
            auto src = Make(c.width, 1, 0xFF000000u);
            ASSERT_TRUE(dst->BlendScaledAlphaIVs(128u, src.get()));
        }
        EXPECT_EQ(Pixels(dst.get()), c.expected) << c.op << " width " << c.width << (c.mmx ? " grouped" : "");
    }

    // The plain alpha blend copies opaque and skips clear pixels singly, and a pixel in between
    // starts a group of four whatever their alphas.
    MmxScope plain(false);
    const PixelRow source{0xFF0000FFu, 0x00000000u, 0x80000000u, 0xFF00FF00u, 0x00FF0000u, 0x80000000u, 0x80000000u};
    auto src = Make(7, 1, [&](int32_t x, int32_t) { return source[size_t(x)]; });
    auto dst = Make(7, 1, 0xFFFFFFFFu);
    ASSERT_TRUE(dst->BlendIVs(src.get()));
    // Pixel 0 is copied and pixel 1 skipped. Pixel 2 starts a group, as five pixels are left, and
    // the group spans pixels 2 to 5: the opaque one in it comes out as itself and the clear one
    // leaves white. Pixel 6 remains alone and gets alpha 0.
    EXPECT_EQ(Pixels(dst.get()), (PixelRow{0xFF0000FFu, 0xFFFFFFFFu, half, 0xFF00FF00u, 0xFFFFFFFFu, half, single}));
}

TEST_F(ImageOpsTest, GroupedFormsShortcutAndPairPixels)
{
    // Holds for the whole test. The plain block further down nests its own scope, which turns the
    // switch on again when it closes; the checks after it depend on that.
    MmxScope scope(true);
    // One image towards a colour: only whole groups of four keep a blended alpha.
    for (uint32_t width : {3u, 4u}) {
        auto image = Make(width, 1, 0xFFFFFFFFu);
        ASSERT_TRUE(image->BlendIVs(128u, 0u));
        EXPECT_EQ(Pixels(image.get()), PixelRow(width, width == 4 ? 0x7F7F7F7Fu : 0x007F7F7Fu));
    }
    {
        // With the switch off, four pixels get the single-pixel result with alpha 0, so the
        // blended alpha above comes from the grouped form and not from the width alone.
        MmxScope plain(false);
        auto image = Make(4, 1, 0xFFFFFFFFu);
        ASSERT_TRUE(image->BlendIVs(128u, 0u));
        EXPECT_EQ(Pixels(image.get()), PixelRow(4, 0x007F7F7Fu));
    }

    // Weight 127 is the fixed half mix, not the weighted formula.
    auto src = Make(4, 2, 0u);
    auto dst = Make(4, 2, 0xFFFFFFFFu);
    // The weighted formula would give 255 + floor(-255 * 127 / 256) = 128 (0x80), so the expected
    // 0x7F can tell the two apart.
    ASSERT_TRUE(dst->BlendIVs(127u, src.get()));
    EXPECT_EQ(Pixels(dst.get()), PixelRow(8, 0x7F7F7F7Fu));

    // Pairs only in lines of three or more; an odd line's last pixel goes singly.
    struct SCase {
        uint32_t count;
        PixelRow expected;
    };
    const uint32_t pair = 0x7F7F7F7Fu, single = 0x007F7F7Fu;
    for (const SCase& c : {SCase{2, {single, single}}, SCase{3, {pair, pair, single}}, SCase{4, PixelRow(4, pair)}}) {
        std::vector<CImVector> line(c.count, CImVector(0xFFFFFFFFu)), zero(c.count), out(c.count);
        CImageMMX::BlendLineMMX_(128, line.data(), zero.data(), c.count);
        // This form mixes two source lines into a separate output instead of blending in place.
        // The temporary white line lives until the end of the full call expression, so its pointer
        // stays valid while the kernel reads it.
        CImageMMX::BlendLineMMX_(128, out.data(), std::vector<CImVector>(c.count, CImVector(0xFFFFFFFFu)).data(),
                                 zero.data(), c.count);
        EXPECT_EQ(PixelRow(line.begin(), line.end()), c.expected) << c.count;
        EXPECT_EQ(PixelRow(out.begin(), out.end()), c.expected) << c.count;
    }
    // A count other than zero here would mean that a kernel opened a context without closing it.
    EXPECT_EQ(CMMXContext::refcount, 0);
}

TEST_F(ImageOpsTest, FieldBlendsEverySecondRowFromTheBottom)
{
    MmxScope scope(true);
    auto a = Make(4, 5, 0xFFFFFFFFu);
    auto b = Make(4, 5, 0u);
    auto dst = Make(4, 5, 0x11111111u);
    // The caller owns this counter and passes it back in. A call leaves it one higher, and the
    // values 0 and 1 select opposite sets of rows.
    uint32_t field = 0;
    auto rows = [&]() {
        std::vector<bool> blended;
        // Column 0 stands for its whole row. Rows not yet written hold 0x11 in each channel, so
        // 0x7F can only come from mixing 255 and 0 at weight 128.
        for (int32_t y = 0; y < 5; ++y)
            blended.push_back(At(dst.get(), 0, y) == 0x7F7F7F7Fu);
        return blended;
    };
    ASSERT_TRUE(CImageMMX::BlendIVsMMX(128, dst.get(), a.get(), b.get(), &field));
    EXPECT_EQ(rows(), (std::vector<bool>{true, false, true, false, true}));
    EXPECT_EQ(field, 1u);
    // Counted from the bottom row 4, the first call took rows 4, 2 and 0, and this one takes 3 and
    // 1. The destination is not refilled in between, so afterwards all five rows are blended.
    ASSERT_TRUE(CImageMMX::BlendIVsMMX(128, dst.get(), a.get(), b.get(), &field));
    EXPECT_EQ(rows(), std::vector<bool>(5, true));
    EXPECT_EQ(field, 2u);
}

TEST_F(ImageOpsTest, GreyTonesAndTintsFollowTheirFormulas)
{
    // Grey tone: (2R + B + A) >> 3 = k, colour k + k/2 + 32; green does not count.
    const PixelRow source{0xFFFFFFFFu, 0xFF000000u, 0x00000000u, 0xFF00FF00u};
    auto src = Make(4, 1, [&](int32_t x, int32_t) { return source[size_t(x)]; });
    auto dst = Make(4, 1, 0x12345678u);
    ASSERT_TRUE(dst->CopyIVsGray(src.get()));
    // White gives k = (510 + 255 + 255) >> 3 = 127, and 127 + 63 + 32 = 222 (0xDE). Opaque black
    // gives k = 255 >> 3 = 31, and 31 + 15 + 32 = 78 (0x4E), and green the same. The clear pixel
    // has k = 0 and keeps the base of 32 (0x20). Alpha is taken from the source.
    EXPECT_EQ(Pixels(dst.get()), (PixelRow{0xFFDEDEDEu, 0xFF4E4E4Eu, 0x00202020u, 0xFF4E4E4Eu}));

    // Tint: black and white stay, a full channel doubles the dark half and saturates the light.
    const PixelRow greys{0xFF000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu, 0xFF808080u};
    auto grey = Make(4, 1, [&](int32_t x, int32_t) { return greys[size_t(x)]; });
    struct SCase {
        uint32_t tint;
        PixelRow expected;
    };
    // Under a full tint channel 0x7F doubles to 0xFE and 0x80 saturates at 0xFF. Under a zero
    // channel the dark half goes to 0 and the light half gives 2 * 128 - 255 = 1, hence 0xFFFF0101
    // for red. The alpha comes from the grey image, since the tint's own is 0.
    for (const SCase& c : {SCase{0x00FFFFFFu, {0xFF000000u, 0xFFFFFFFFu, 0xFFFEFEFEu, 0xFFFFFFFFu}},
                           SCase{0x00FF0000u, {0xFF000000u, 0xFFFFFFFFu, 0xFFFE0000u, 0xFFFF0101u}}}) {
        // Weight 256 replaces what the destination held, so one image can serve both tints in
        // turn.
        ASSERT_TRUE(dst->BlendTintedIVs(256u, grey.get(), CImVector(c.tint)));
        EXPECT_EQ(Pixels(dst.get()), c.expected) << std::hex << c.tint;
    }
}

TEST_F(ImageOpsTest, TilesCoverTheAreaOnTheSourceGridAndTheSourceIsPutBack)
{
    // A 1 x 1 source anywhere covers the whole area.
    auto dot = Make(1, 1, 0xFF123456u);
    dot->SetLogicalOrigin(C2iVector(7, -3));
    auto dst = Make(5, 3, 0xFF000000u);
    ASSERT_TRUE(dst->BlendTiledIVs(256u, dot.get()));
    EXPECT_EQ(Pixels(dst.get()), PixelRow(15, 0xFF123456u));
    // The source's origin and active area must read the same after the call as before it, or a
    // later use of the image would land elsewhere.
    EXPECT_EQ(dot->LogicalOrigin(), C2iVector(7, -3));
    EXPECT_EQ(dot->ActiveArea(), CiRect(0, 0, 1, 1));

    // A 2 x 2 tile from a bigger source, placed at logical x 1: tiles start on odd columns.
    auto src = Make(3, 3, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y << 8 | x); });
    ASSERT_TRUE(src->SetActiveArea(CiRect(1, 1, 3, 3)));
    src->SetLogicalOrigin(C2iVector(0, -1));   // logical active area {0, 1, 2, 3}
    ASSERT_TRUE(dst->SetActiveArea(CiRect(1, 0, 3, 5)));
    ASSERT_TRUE(dst->BlendTiledIVs(256u, src.get()));
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            // A tile starts at column 1 with source column 1, so x = 1 gives 1 + 2 % 2 = 1, and x
            // = 0 shows the second column of the tile before it, 2. Logical row 0 is source row 1,
            // so y = 1 gives source row 2 and y = 2 gives row 1 again.
            const uint32_t tx = 1 + uint32_t((x + 1) % 2), ty = 1 + uint32_t(y % 2);
            // Row 0 lies outside the active area and keeps the colour from the first tiling.
            const uint32_t expected = y == 0 ? 0xFF123456u : 0xFF000000u | ty << 8 | tx;
            EXPECT_EQ(At(dst.get(), x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(src->LogicalOrigin(), C2iVector(0, -1));
    EXPECT_EQ(src->ActiveArea(), CiRect(1, 1, 3, 3));

    // Tinted tiles.
    auto grey = Make(1, 1, 0xFF7F7F7Fu);
    const CImVector red(0x00FF0000u);
    ASSERT_TRUE(dst->BlendTiledIVs(256u, grey.get(), &red));
    // The last pixel of the active area, which still covers rows 1 and 2. Grey 0x7F doubles to
    // 0xFE under the full red channel and goes to 0 under the other two.
    EXPECT_EQ(At(dst.get(), 4, 2), 0xFFFE0000u);
}

TEST_F(ImageOpsTest, TwoAndThreeImageFormsWriteTheCommonArea)
{
    // Swaps write both images.
    auto left = Make(2, 1, 0x11223344u);
    auto right = Make(2, 1, 0xAABBCCDDu);
    // Each image keeps its own alpha here, 0x11 on the left and 0xAA on the right; SwapIVs below
    // moves the alpha as well.
    ASSERT_TRUE(left->SwapIVsRGB(right.get()));
    EXPECT_EQ(Pixels(left.get()), PixelRow(2, 0x11BBCCDDu));
    EXPECT_EQ(Pixels(right.get()), PixelRow(2, 0xAA223344u));
    ASSERT_TRUE(left->SwapIVs(right.get()));
    EXPECT_EQ(Pixels(left.get()), PixelRow(2, 0xAA223344u));
    // An image may be its own source: each pixel meets itself.
    ASSERT_TRUE(left->BlendIVs50(left.get()));
    // Both halves are cut before they are added, so an odd channel loses one: 0x33 gives 25 + 25 =
    // 50 (0x32), while the even channels stay as they are.
    EXPECT_EQ(Pixels(left.get()), PixelRow(2, 0xAA223244u));

    // Three images: only the part that all three cover is written; dst's old pixels do not count.
    auto black = Make(3, 1, 0xFF000000u);
    auto white = Make(3, 1, 0xFFFFFFFFu);
    auto dst = Make(3, 1, 0x55555555u);
    // White now covers logical columns 1 to 3 and the other two images 0 to 2, so only columns 1
    // and 2 belong to all three. Column 0 has to keep 0x55555555 through all four operations.
    white->SetLogicalOrigin(C2iVector(1, 0));
    ASSERT_TRUE(dst->ComposeIVs(black.get(), white.get()));
    EXPECT_EQ(Pixels(dst.get()), (PixelRow{0x55555555u, 0x007F7F7Fu, 0x007F7F7Fu}));
    ASSERT_TRUE(dst->FadeIVs(256u, black.get(), white.get()));
    EXPECT_EQ(Pixels(dst.get()), (PixelRow{0x55555555u, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    ASSERT_TRUE(dst->BlendScaledAlphaIVs(128u, black.get(), white.get()));
    // White's alpha 255 scaled by 128 of 256 is 127, and 255 * 127 >> 8 = 126 (0x7E). Two pixels
    // are too few for a group with the switch either way, so the alpha is 0.
    EXPECT_EQ(Pixels(dst.get()), (PixelRow{0x55555555u, 0x007E7E7Eu, 0x007E7E7Eu}));
    ASSERT_TRUE(dst->MultiplyIVsRGB(white.get(), black.get()));
    EXPECT_EQ(Pixels(dst.get()), (PixelRow{0x55555555u, 0xFF000000u, 0xFF000000u}));
}

} // namespace

namespace {

TEST_F(ImageOpsTest, ResampleScalesTheActiveAreaByTheFilter)
{
    auto pattern = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y << 8 | x); };
    auto src = Make(4, 4, pattern);

    auto same = Make(4, 4, 0u);
    // The sizes are compared before the filter is judged: 7 passes here, while 2 is refused below,
    // where the sizes differ.
    ASSERT_TRUE(same->Resample(src.get(), CImage::EFilter(7))) << "equal sizes copy whatever the filter";
    EXPECT_EQ(Pixels(same.get()), Pixels(src.get()));

    for (bool colour16 : {false, true}) {
        auto half = Make(2, 2, 0u);
        ASSERT_TRUE(colour16 ? half->Resample16(src.get(), CImage::kFilterNearest)
                             : half->Resample(src.get(), CImage::kFilterNearest));
        // Halving picks source columns and rows 0 and 2 without averaging, and the 16-bit variant
        // has to pick the same ones.
        EXPECT_EQ(Pixels(half.get()), (PixelRow{pattern(0, 0), pattern(2, 0), pattern(0, 2), pattern(2, 2)}));
        EXPECT_FALSE(half->Resample(src.get(), CImage::EFilter(2)));
        EXPECT_EQ(At(half.get(), 1, 1), pattern(2, 2)) << "nothing resampled";
    }

    // Bilinear enlargement of a source one pixel wide falls back to nearest rows.
    auto column = Make(1, 2, [](int32_t, int32_t y) { return y ? 0xFFFFFFFFu : 0xFF000000u; });
    auto tall = Make(3, 4, 0u);
    ASSERT_TRUE(tall->Resample(column.get(), CImage::kFilterBilinear));
    // The change comes at row 3, not halfway at row 2. It is as if first row met first and last
    // met last: rows 1 and 2 then lie at 1/3 and 2/3 of the way and are cut down to source row 0.
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(Row(tall.get(), y), PixelRow(3, y == 3 ? 0xFFFFFFFFu : 0xFF000000u)) << y;

    auto empty = Make(2, 2, 0x12345678u);
    (void)empty->SetActiveArea(CiRect(5, 5, 6, 6));
    // An empty active area ends the call with success before the filter is judged; the same filter
    // value failed above.
    EXPECT_TRUE(empty->Resample(src.get(), CImage::EFilter(2)));
}

} // namespace

namespace {

// Every channel of d moved toward s by a of 256, as the per-channel rule does.
uint32_t MixPerChannel(uint32_t d, uint32_t s, uint32_t a)
{
    // The results can be ORed together because a weight of at most 256 keeps each one between d
    // and s, within its 8 bits.
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= imchan::Mix(imchan::Byte(d, shift), imchan::Byte(s, shift), a) << shift;
    return r;
}

// The grouped kernels against the per-channel rule, on seeded random lines: each grouped pixel
// is d + floor((s - d) * a / 256) on all four channels, each other pixel follows CImVector.
TEST(ImageMMXTest, GroupedKernelsMatchThePerChannelRule)
{
    const auto mix = MixPerChannel;
    // The fixed seed gives the same pixels on each run, so a mismatch can be repeated. The
    // generator relies on unsigned arithmetic wrapping at 32 bits.
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    // With groups of four, 7 leaves three single pixels, 13 and 29 leave one, and 8 and 16 leave
    // none.
    for (uint32_t count : {7u, 8u, 13u, 16u, 29u}) {
        for (uint32_t w : {1u, 100u, 200u, 255u}) {
            std::vector<CImVector> src(count), base(count);
            for (uint32_t i = 0; i < count; ++i) {
                src[i] = next();
                base[i] = next();
            }
            // Clearing the low bits rounds down to whole groups: 7 gives 4 pixels in fours but 6
            // in pairs. Only the weighted blend of two lines works in pairs; the other kernels
            // here work in fours.
            const uint32_t quads = count & ~3u, pairs = count & ~1u;
            // The kernels blend in place, so each one gets its own copy of the base pixels.
            auto run = [&](auto kernel) {
                std::vector<CImVector> d = base;
                kernel(d.data());
                return d;
            };
            auto alpha = run([&](CImVector* d) { CImageMMX::BlendLineMMX_(d, src.data(), count); });
            auto weighted = run([&](CImVector* d) { CImageMMX::BlendLineMMX_(w, d, src.data(), count); });
            // Passing a number instead of a pointer picks the overload that blends the line
            // towards one colour.
            auto colour = run([&](CImVector* d) { CImageMMX::BlendLineMMX_(w, d, src[0].Get(), count); });
            auto scaledAlpha = run([&](CImVector* d) { CImageMMX::BlendLineSAMMX_(d, src.data(), w, count); });
            auto scaled = run([&](CImVector* d) { CImageMMX::BlendScaledLineMMX_(d, src.data(), w, count); });
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t s = src[i].Get(), d = base[i].Get(), a = s >> 24;
                CImVector single(d);
                single.Blend255(a, s);
                EXPECT_EQ(alpha[i].Get(), i < quads ? mix(d, s, a) : single.Get()) << i;
                single = d;
                single.Blend(w, s);
                EXPECT_EQ(weighted[i].Get(), i < pairs ? mix(d, s, w) : single.Get()) << i;
                single = d;
                single.Blend(w, src[0].Get());
                EXPECT_EQ(colour[i].Get(), i < quads ? mix(d, src[0].Get(), w) : single.Get()) << i;
                if (i < quads) {
                    // Here w scales only the alpha that serves as the weight: alpha 200 with w =
                    // 100 gives 20000 >> 8 = 78.
                    EXPECT_EQ(scaledAlpha[i].Get(), mix(d, s, (a * w) >> 8)) << i;
                    // The scaled blend follows another rule: w first shrinks all four source
                    // channels, and the mix then still uses the unscaled alpha a.
                    uint32_t scaledSource = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                        scaledSource |= ((imchan::Byte(s, shift) * w) >> 8) << shift;
                    EXPECT_EQ(scaled[i].Get(), mix(d, scaledSource, a)) << i;
                }
            }
        }
    }
}

// Opaque sources over every destination value (the groups of eight take a shorter form of the
// rule there), and opaque groups with one pixel that is not, at each place.
TEST(ImageMMXTest, OpaqueSourcesBlendByThePerChannelRule)
{
    const auto mix = MixPerChannel;
    uint32_t seed = 777;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    // Every pair of channel values once: source channels s, destination channels d.
    std::vector<CImVector> src, base;
    for (uint32_t s = 0; s < 256; ++s)
        for (uint32_t d = 0; d < 256; ++d) {
            // The two loops give 65536 pixels. Red meets each pair of s and d once, and so does
            // green with 255 - s. Blue takes s ^ d over random destination bytes, and alpha is 255
            // over each d.
            src.emplace_back(0xFF000000u | s << 16 | (255 - s) << 8 | (s ^ d));
            base.emplace_back(d << 24 | d << 16 | d << 8 | (next() & 0xFF));
        }
    for (int hole = 0; hole < 9; ++hole) {
        // hole 8: every source opaque; else one pixel of each group of eight not.
        std::vector<CImVector> s = src;
        // The mask keeps the colour and ANDs the alpha with a random byte and 0xFE, so the changed
        // pixel has an alpha of at most 254 and cannot count as opaque.
        if (hole < 8)
            for (size_t i = size_t(hole); i < s.size(); i += 8)
                s[i] = CImVector(s[i].Get() & (next() | 0x00FFFFFFu) & 0xFEFFFFFFu);
        // 8 is one group of eight and 24 is three; 29 adds a group of four and a single pixel, so
        // all forms meet within one line.
        for (const uint32_t count : {8u, 24u, 29u, uint32_t(s.size())}) {
            std::vector<CImVector> d(base.begin(), base.begin() + count);
            CImageMMX::BlendLineMMX_(d.data(), s.data(), count);
            const uint32_t quads = count & ~3u;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t sv = s[i].Get(), dv = base[i].Get();
                CImVector single(dv);
                single.Blend255(sv >> 24, sv);
                ASSERT_EQ(d[i].Get(), i < quads ? mix(dv, sv, sv >> 24) : single.Get())
                    << "hole " << hole << " count " << count << " pixel " << i;
            }
        }
    }
}

} // namespace

TEST(MMXContextTest, ThreadsBracketingTheirOwnRunsLeaveTheCountAtZero)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // The context lives for the loop body only, so each pass opens and closes one bracket.
            for (int i = 0; i < 200000; ++i)
                CMMXContext context;
        });
    // All threads have to finish before the count is read, since it need not be zero while one is
    // inside a bracket. Of the 800000 brackets, a single lost update would leave the count off
    // zero for good.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CMMXContext::refcount, 0);
}
