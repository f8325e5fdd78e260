/*
 * Checks what moves or resizes pixels: crop, quarter turns, mirrors, scrolling, the row swapper
 * and the scaling kernels. Where pixels just move, they are numbered from 1, so an expected list
 * reads as a map of where each came from; uniform and two-colour images serve where blending and
 * rounding matter. Kernels run through one helper that puts a navigator on each image. Turns need
 * the application's spool environment, which their test sets up first, while another test relies
 * on its absence. Rectangles are given as top, left, bottom, right.
 */
#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/FileSp.h"
#include "fulcrum/imaging/ImSwapper.h"
#include "fulcrum/imaging/tests/PixelFixture.h"

#include <numeric>

namespace {

// Reaches the protected scaling kernels.
class CImageGeometryImageKernels : public CImage {
public:
    using CImage::BicubicScDown;
    using CImage::BicubicScUp;
    using CImage::BilinearScDown;
    using CImage::BilinearScDown_16;
    using CImage::BilinearScUp;
    using CImage::BilinearScUp_16;
    using CImage::NearestScDown;
    using CImage::NearestScUp;
    using CImage::ResampleCopy;
};

using KernelT = bool (*)(CImNavigator&, CImNavigator&);

class ImageGeometryTest : public PixelFixture {
protected:
    // Pixels numbered 1, 2, 3, ... row by row.
    std::unique_ptr<CImage> Numbered(uint32_t width, uint32_t height, uint32_t bytesPerRow = 0)
    {
        // Pixel (x, y) holds y x width + x + 1 whatever the row padding, so a wrong value tells
        // which source pixel was taken.
        std::vector<uint32_t> pixels(size_t(width) * height);
        std::iota(pixels.begin(), pixels.end(), 1u);
        auto image = MakeImage(scratch_.get(), width, height, bytesPerRow);
        Fill(image.get(), pixels);
        return image;
    }

    // The destination's pixels after one kernel from the source's whole area.
    std::vector<uint32_t> Scaled(KernelT kernel, CImage* source, uint32_t width, uint32_t height, bool expected = true)
    {
        auto target = Make(width, height);
        {
            // The inner block ends both navigators before the target is read back. A kernel may
            // decline by returning false, so the caller names the result it expects.
            CImNavigator src(source, nullptr, false);
            CImNavigator dst(target.get(), nullptr, true);
            EXPECT_EQ(kernel(src, dst), expected);
        }
        return Pixels(target.get());
    }

    void WithSpoolEnv()
    {
        // A transpose takes its scratch image from this environment. The ASSERT below leaves just
        // this helper on failure; the calling test would run on.
        if (CAppl::appl_->SpoolEnv())
            return;
        CFileSp spec(Path("appl-scratch.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &spec));
    }
};

TEST_F(ImageGeometryTest, CropKeepsEveryKeptPixelAtItsLogicalPosition)
{
    struct SCase {
        CiRect active;
        uint32_t bytesPerRow;
    };
    // A packed row of 8 pixels takes 32 bytes, so 40 pads it by two pixels and 36 by one. Crop has
    // to step by the padded row when reading.
    const SCase cases[] = {
        {CiRect(5, 3, 7, 6), 0},   // a part: rows packed
        {CiRect(5, 3, 7, 6), 40},  // the same from padded rows
        {CiRect(0, 0, 4, 8), 0},   // full width from row 0
        {CiRect(2, 0, 6, 8), 36},  // full width further down
        {CiRect(0, 0, 9, 8), 0},   // everything
    };
    for (const SCase& c : cases) {
        auto image = Numbered(8, 9, c.bytesPerRow);
        // Cropping moves the first kept pixel to (0, 0), so the origin must shift to keep the
        // logical area where it was.
        image->SetLogicalOrigin(C2iVector(-4, 10));
        image->SetActiveArea(c.active);
        const CiRect logical = image->LogicalActiveArea();
        std::vector<uint32_t> expected;
        // For the first case this starts at y = 5, x = 3 with 5 x 8 + 3 + 1 = 44 and gives 44, 45,
        // 46, 52, 53, 54.
        for (int32_t y = c.active.top; y < c.active.bottom; ++y)
            for (int32_t x = c.active.left; x < c.active.right; ++x)
                expected.push_back(uint32_t(y * 8 + x + 1));
        ASSERT_TRUE(image->Crop());
        EXPECT_EQ(image->LogicalActiveArea(), logical);
        EXPECT_EQ(image->ActiveArea(), image->TotalArea());
        EXPECT_EQ(Pixels(image.get()), expected);
    }
    auto image = Numbered(3, 3);
    // Top equals bottom: cropping to an empty area succeeds and leaves an image of size 0.
    image->SetActiveArea(CiRect(2, 2, 2, 3));
    ASSERT_TRUE(image->Crop());
    EXPECT_EQ(image->Size(), 0u);
}

TEST_F(ImageGeometryTest, TurnsTransposeAndCarryTheImageWhole)
{
    WithSpoolEnv();
    // 3 x 2:  1 2 3 / 4 5 6
    auto cw = Numbered(3, 2, 16);
    cw->SetLogicalOrigin(C2iVector(7, 8));
    // The source rows are padded from 12 to 16 bytes; the turned image has packed rows of 2
    // pixels, 8 bytes.
    ASSERT_TRUE(cw->RotateCW());
    EXPECT_EQ(cw->UnitsPerRow(), 2u);
    EXPECT_EQ(cw->TotalRows(), 3u);
    EXPECT_EQ(cw->BytesPerRow(), 8u);
    EXPECT_EQ(cw->ActiveArea(), CiRect(0, 0, 3, 2));
    EXPECT_EQ(cw->LogicalOrigin(), C2iVector(7, 8));
    EXPECT_EQ(Pixels(cw.get()), (std::vector<uint32_t>{4, 1, 5, 2, 6, 3})) << "top row: the left column upwards";

    // Both turns can be derived from the transpose 1 4 / 2 5 / 3 6: mirrored sideways it is the
    // clockwise turn 4 1 / 5 2 / 6 3, mirrored top to bottom the counter-clockwise one 3 6 / 2 5 /
    // 1 4.
    auto ccw = Numbered(3, 2);
    ASSERT_TRUE(ccw->RotateCCW());
    EXPECT_EQ(Pixels(ccw.get()), (std::vector<uint32_t>{3, 6, 2, 5, 1, 4}));

    auto t = Numbered(3, 2);
    // The area holds pixel 2 alone, yet the transpose takes the whole image and resets the area to
    // all of it.
    t->SetActiveArea(CiRect(0, 1, 1, 2));
    ASSERT_TRUE(t->FlipDiagonal());
    EXPECT_EQ(Pixels(t.get()), (std::vector<uint32_t>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(t->ActiveArea(), CiRect(0, 0, 3, 2)) << "the whole transposed image";
}

TEST_F(ImageGeometryTest, ATransposeWithoutItsScratchImageFailsUnchanged)
{
    auto image = Numbered(3, 2);
    image->SetActiveArea(CiRect(0, 1, 2, 3));
    // The precondition of the test: WithSpoolEnv must not have run. Both calls then have to fail
    // before they touch the pixels or the area.
    ASSERT_EQ(CAppl::appl_->SpoolEnv(), nullptr);
    EXPECT_FALSE(image->FlipDiagonal());
    EXPECT_FALSE(image->RotateCW());
    EXPECT_EQ(image->ActiveArea(), CiRect(0, 1, 2, 3));
    EXPECT_EQ(Pixels(image.get()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ImageGeometryTest, MirrorsInsideTheActiveAreaOrOfTheWholeImage)
{
    auto inside = Numbered(7, 1);
    inside->SetActiveArea(CiRect(0, 1, 1, 6));
    // With true the mirror works within the active area, which stays in place; with false it takes
    // the whole image and the area moves along with its pixels.
    ASSERT_TRUE(inside->FlipH(true));
    EXPECT_EQ(Pixels(inside.get()), (std::vector<uint32_t>{1, 6, 5, 4, 3, 2, 7})) << "column 2 of the area stays";
    EXPECT_EQ(inside->ActiveArea(), CiRect(0, 1, 1, 6));

    struct SCase {
        bool (CImage::*op)(bool);
        std::vector<uint32_t> pixels;
        CiRect active;
    };
    // 3 x 3 numbered, active area {top 0, left 0, bottom 1, right 2}.
    const SCase cases[] = {
        {&CImage::FlipH, {3, 2, 1, 6, 5, 4, 9, 8, 7}, CiRect(0, 1, 1, 3)},
        {&CImage::FlipV, {7, 8, 9, 4, 5, 6, 1, 2, 3}, CiRect(2, 0, 3, 2)},
        {&CImage::Rotate180, {9, 8, 7, 6, 5, 4, 3, 2, 1}, CiRect(2, 1, 3, 3)},
    };
    for (const SCase& c : cases) {
        auto image = Numbered(3, 3);
        image->SetActiveArea(CiRect(0, 0, 1, 2));
        ASSERT_TRUE((image.get()->*c.op)(false));
        EXPECT_EQ(Pixels(image.get()), c.pixels);
        EXPECT_EQ(image->ActiveArea(), c.active) << "the same pixels stay active";
    }
    auto half = Numbered(3, 3);
    // Columns 0 and 1 of the lower rows hold 4 5 / 7 8 and become 8 7 / 5 4; the third column
    // keeps 6 and 9.
    half->SetActiveArea(CiRect(1, 0, 3, 2));
    ASSERT_TRUE(half->Rotate180(true));
    EXPECT_EQ(Pixels(half.get()), (std::vector<uint32_t>{1, 2, 3, 8, 7, 6, 5, 4, 9}));
}

TEST_F(ImageGeometryTest, ScrollingMovesInsideTheAreaAndFillsWhatItUncovers)
{
    const CImVector fill(0xFFu);
    struct SCase {
        C2iVector offset;
        bool withFill;
        std::vector<uint32_t> pixels;
    };
    // A 4 x 3 area inside a 6 x 3 image (columns 1..4): area rows 2 3 4 5 / 8 9 10 11 / 14 15 16 17.
    const SCase cases[] = {
        {C2iVector(2, 0), true, {1, 255, 255, 2, 3, 6, 7, 255, 255, 8, 9, 12, 13, 255, 255, 14, 15, 18}},
        {C2iVector(-1, 1), true, {1, 255, 255, 255, 255, 6, 7, 3, 4, 5, 255, 12, 13, 9, 10, 11, 255, 18}},
        {C2iVector(0, -2), false, {1, 14, 15, 16, 17, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {C2iVector(4, 0), true, {1, 255, 255, 255, 255, 6, 7, 255, 255, 255, 255, 12, 13, 255, 255, 255, 255, 18}},
        {C2iVector(0, 3), false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {C2iVector(0, 0), true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    for (const SCase& c : cases) {
        auto image = Numbered(6, 3);
        image->SetActiveArea(CiRect(0, 1, 3, 5));
        ASSERT_TRUE(image->ScrollIVs(c.offset, c.withFill ? &fill : nullptr));
        EXPECT_EQ(Pixels(image.get()), c.pixels) << c.offset.x << "," << c.offset.y;
    }
}

TEST_F(ImageGeometryTest, SwapperTurnsRowsOverForItsLife)
{
    auto image = Numbered(2, 3);
    {
        // The constructor turns the rows over and the destructor turns them back, so the inner
        // block decides how long the image stays upside down.
        CImSwapper swapper(image.get());
        ASSERT_TRUE(swapper.IsValid());
        EXPECT_EQ(Pixels(image.get()), (std::vector<uint32_t>{5, 6, 3, 4, 1, 2}));
    }
    EXPECT_EQ(Pixels(image.get()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    {
        // A rectangle reaching beyond the image is cut to it.
        const CiRect beyond(1, 1, 10, 10);
        CImSwapper swapper(image.get(), &beyond);
        // Abort makes the destructor skip the turn back, so 4 and 6 remain exchanged after the
        // block.
        swapper.SetAbort(true);
    }
    EXPECT_EQ(Pixels(image.get()), (std::vector<uint32_t>{1, 2, 3, 6, 5, 4})) << "rows 1 and 2 of column 1";
    CImSwapper none(nullptr);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.Navigator(), nullptr);
}

TEST_F(ImageGeometryTest, NearestKernelsPickAndReplicatePixels)
{
    auto big = Numbered(100, 100);
    // At half size, target pixel (x, y) takes source pixel (2x, 2y): index 50 is the start of row
    // 1 and so takes source row 2, 2 x 100 + 1 = 201.
    const auto half = Scaled(&CImageGeometryImageKernels::NearestScDown, big.get(), 50, 50);
    EXPECT_EQ(half[0], 1u);
    EXPECT_EQ(half[1], 3u);
    EXPECT_EQ(half[50], 201u);

    auto row = Numbered(5, 2);
    // Columns are floor(5k / 3) = 0, 1, 3, which hold 1, 2 and 4.
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::NearestScDown, row.get(), 3, 1), (std::vector<uint32_t>{1, 2, 4}));

    auto small = Numbered(2, 2);
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::NearestScUp, small.get(), 4, 4),
              (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

    // Rows floor(y x 2 / 4): 0, 0, 1, 1, 2; columns: pixel k fills floor(5k / 3) up to floor(5(k + 1) / 3).
    auto three = Numbered(3, 3);
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::NearestScUp, three.get(), 5, 5),
              (std::vector<uint32_t>{1, 2, 2, 3, 3, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 4, 5, 5, 6, 6, 7, 8, 8, 9, 9}));
}

TEST_F(ImageGeometryTest, BoxAndBilinearKernels)
{
    // A white 2 x 2 block sums to 1020, and 1020 x 4210752 = 4294967040 lies just below 2^32, so
    // the top byte is exactly 255 with no overflow.
    auto white = Make(8, 8, {0xFFFFFFFFu});
    for (uint32_t p : Scaled(&CImageGeometryImageKernels::BilinearScDown, white.get(), 4, 4))
        EXPECT_EQ(p, 0xFFFFFFFFu);
    // One block of 0, 255, 255, 255 per channel: (4210752 x 765) >> 24 = 191.
    auto blocks = Make(2, 2, {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    auto wide = Make(4, 4, {0u});
    {
        // Repeats the 2 x 2 pattern over the 4 x 4 image, so that each target pixel averages an
        // equal block.
        CImNavigator to(wide.get(), nullptr, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                *to.AtAbs(x, y) = PixelAt(blocks.get(), x & 1, y & 1);
    }
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::BilinearScDown, wide.get(), 2, 2), std::vector<uint32_t>(4, 0xBFBFBFBFu));

    // Up: positions step by (2 x 65536 - 65537) / 2, so the last column stops short of the
    // source's last pixel: weights 0, 127, 255.
    auto ramp = Make(2, 2, {0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu});
    // The step is 65535 / 2 = 32767, giving positions 0, 32767 and 65534. Their weights yield 255
    // x 127 / 256 = 126 (0x7E) and 255 x 255 / 256 = 254 (0xFE).
    const auto up = Scaled(&CImageGeometryImageKernels::BilinearScUp, ramp.get(), 3, 3);
    EXPECT_EQ(std::vector<uint32_t>(up.begin(), up.begin() + 3), (std::vector<uint32_t>{0u, 0x7E7E7E7Eu, 0xFEFEFEFEu}));
    // Below 3 pixels the nearest enlargement takes over.
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::BilinearScUp, ramp.get(), 4, 2),
              (std::vector<uint32_t>{0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu}));

    // The bicubic kernels decline both ways: they return false and the target reads as zeros.
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::BicubicScDown, white.get(), 4, 4, false), std::vector<uint32_t>(16, 0u));
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::BicubicScUp, ramp.get(), 4, 4, false), std::vector<uint32_t>(16, 0u));
}

TEST_F(ImageGeometryTest, AOnePixelWideSourceIsReadAlongItsColumn)
{
    // Down in height, up in width: the box kernel falls back to interpolation, which may only
    // read the one column.
    auto column = Make(1, 8, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu,
                              0xFFFFFFFFu, 0xFFFFFFFFu});
    // Equal values across a row show that no second column was blended in; black at the top shows
    // that the rows are still taken in order.
    const auto out = Scaled(&CImageGeometryImageKernels::BilinearScDown, column.get(), 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(out[size_t(y * 4 + x)], out[size_t(y * 4)]);
    EXPECT_EQ(out[0], 0xFF000000u);
}

TEST_F(ImageGeometryTest, SixteenBitKernelsWorkInFiveSixFiveColour)
{
    // A uniform colour keeps its 5-6-5 form; alpha becomes 0.
    for (uint32_t colour : {0xFFFFFFFFu, 0xFFF80000u, 0x80123456u}) {
        auto image = Make(8, 8, {colour});
        // Keeps the upper 5, 6 and 5 bits of the channels, then widens them by repeating their top
        // bits at the bottom. 0x123456 gives 2, 13 and 10, which widen to 0x10, 0x34 and 0x52.
        const uint32_t r = (colour >> 19) & 31, g = (colour >> 10) & 63, b = (colour >> 3) & 31;
        const uint32_t expected = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        for (uint32_t p : Scaled(&CImageGeometryImageKernels::BilinearScDown_16, image.get(), 2, 2))
            EXPECT_EQ(p, expected);
        for (uint32_t p : Scaled(&CImageGeometryImageKernels::BilinearScUp_16, image.get(), 11, 9))
            EXPECT_EQ(p, expected);
    }
}

TEST_F(ImageGeometryTest, ResamplingAnyShapeStaysInsideAndKeepsAUniformColour)
{
    // Every mix of small sizes up and down, through both filters and both colour forms: a
    // uniform colour comes back uniform, as itself or (blended in 5-6-5) as its 5-6-5 form.
    constexpr uint32_t kColour = 0x80C06020u, kForm565 = 0x00C66121u;
    const uint32_t sizes[] = {1, 2, 3, 5, 8};
    for (uint32_t sw : sizes)
        for (uint32_t sh : sizes) {
            auto source = Make(sw, sh, {kColour});
            for (uint32_t dw : sizes)
                for (uint32_t dh : sizes)
                    for (const bool colour16 : {false, true})
                        for (const CImage::EFilter filter : {CImage::kFilterNearest, CImage::kFilterBilinear}) {
                            // The target starts in a different colour, so a pixel the kernel skips
                            // breaks the uniformity check.
                            auto target = Make(dw, dh, {0x12345678u});
                            ASSERT_TRUE(colour16 ? target->Resample16(source.get(), filter)
                                                 : target->Resample(source.get(), filter));
                            const auto out = Pixels(target.get());
                            // The nearest filter copies whole pixels even in the 16-bit form. The
                            // bilinear one may hand small sizes to it, so both colours are
                            // accepted there, but not a mixture within one image.
                            const bool exact = !colour16 || filter == CImage::kFilterNearest;
                            EXPECT_TRUE(out[0] == kColour || (!exact && out[0] == kForm565))
                                << sw << "x" << sh << " -> " << dw << "x" << dh << (colour16 ? " 16" : "");
                            EXPECT_EQ(out, std::vector<uint32_t>(out.size(), out[0]));
                        }
        }
}

TEST_F(ImageGeometryTest, BoxStepsHoldForSourcesBeyond65536Pixels)
{
    // 70000 x 4 to 7 x 2: blocks of 10000 x 2 at steps of 10000 columns; x x step passes 2^32.
    constexpr uint32_t kWidth = 70000;
    std::vector<uint32_t> pixels(size_t(kWidth) * 4, 0xFF000000u);
    // White starts at column 60000, exactly where the seventh block begins, so a block misplaced
    // by a single column would mix black and white.
    for (uint32_t y = 0; y < 4; ++y)
        std::fill(pixels.begin() + y * kWidth + 60000, pixels.begin() + (y + 1) * kWidth, 0xFFFFFFFFu);
    auto source = Make(kWidth, 4, pixels);
    // In 16.16 fixed point the right end, 70000 x 65536 = 4587520000, no longer fits 32 bits. A
    // wrapped position would fetch the last block from the black part.
    const auto out = Scaled(&CImageGeometryImageKernels::BilinearScDown, source.get(), 7, 2);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[5], 0xFF000000u);
    EXPECT_EQ(out[6], 0xFFFFFFFFu);
    EXPECT_EQ(out[13], 0xFFFFFFFFu);
}

TEST_F(ImageGeometryTest, CopyTakesRowsOfEqualRectangles)
{
    auto source = Numbered(3, 2);
    // This kernel does not scale, so the target is given the source's own size.
    EXPECT_EQ(Scaled(&CImageGeometryImageKernels::ResampleCopy, source.get(), 3, 2), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

} // namespace
