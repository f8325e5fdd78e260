/*
 * Exercises parameter defaults and copying, the sample table, render indexes, crossing lists and
 * camera matrices on pooled objects, and pixel counting and packing on real images. The raster
 * tests build an image with MakeImage, attach it to a C3dRasterParm through Init and then query
 * rectangles given as top, left, bottom, right, the last two exclusive. Image pixels are read and
 * written while a CHolder is alive, so each helper takes its own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/tests/RenderFixtures.h"

namespace {

class RenderParmTest : public PooledTest {};

// A render image in a scratch application, filled from a list of pixels row by row.
class RasterTest : public ScratchApplTest {
protected:
    // The caller owns the image. A list shorter than w * h leaves the remaining pixels as the
    // image was created, and a longer one is cut off. The holder ends with the call, so later
    // access needs a new one.
    std::unique_ptr<CImage> MakeImage(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels = {})
    {
        CImParms own;
        auto image = std::make_unique<CImage>(CImCreation(appl_->SpoolEnv(), w, h), own);
        CHolder hold(image.get(), true, true);
        for (uint32_t i = 0; i < pixels.size() && i < w * h; ++i)
            image->Get()[i] = CImVector(pixels[i]);
        return image;
    }
    // Pixels are numbered row by row: in an image 3 wide, index 4 is column 1 of row 1.
    uint32_t Pixel(CImage& image, uint32_t i)
    {
        CHolder hold(&image);
        return uint32_t(image.Get()[i]);
    }
};

}  // namespace

TEST_F(RenderParmTest, ANewParameterSetHoldsTheDefaultsAndItsArguments)
{
    C3dRaytraceParm parms(6, 4, FourCC("grid"));
    EXPECT_TRUE(parms.IsValid());
    EXPECT_EQ(parms.qualityMode, 6);
    EXPECT_EQ(parms.maximumDepth, 4);
    EXPECT_EQ(parms.aaRays, 1);
    EXPECT_EQ(parms.radius, 1.0f);
    EXPECT_EQ(parms.tolerance, 15.0f);
    EXPECT_EQ(parms.extraAASamples, 7);
    EXPECT_EQ(parms.totalReflectionLimit, 2);
    EXPECT_EQ(parms.focalDistance, 15.0);
    EXPECT_EQ(parms.aperture, 0.1);
    EXPECT_EQ(parms.filterType, 0);
    EXPECT_EQ(parms.filterFunction, nullptr);
    EXPECT_EQ(parms.noClamp, 0);
    EXPECT_EQ(parms.progress[0], 16) << "the constructor runs the progress reset";
    // One ray per side means a single cell, whose centre is 0.5.
    EXPECT_EQ(parms.samplePositions[0][0], 0.5);
    // The entry holds its own index, as in a permutation that moves nothing.
    EXPECT_EQ(parms.threadStratumPermutations[7][255], 255);
    EXPECT_EQ(parms.cameraStack.Capacity(), 10);
    EXPECT_EQ(parms.subPixelSide, 1);
    EXPECT_EQ(C3dEnvParm().flags, 0x3AFu);
}

TEST_F(RenderParmTest, TheStratifiedTableCentresEachCellOfTheSampleGrid)
{
    C3dRaytraceParm parms(6, 1, 0);
    parms.aaRays = 4;
    C3dRaytraceParm::BuildStratifiedTable(parms);
    // A cell centre is (n + 0.5) / 4. Entry 0 gives 0.5 / 4 = 0.125; entry 5 is column 1 of row 1,
    // so both parts are 1.5 / 4 = 0.375; entry 15 is the last of both, 3.5 / 4 = 0.875.
    EXPECT_EQ(parms.samplePositions[0][0], 0.125);
    EXPECT_EQ(parms.samplePositions[5][0], 0.375);
    EXPECT_EQ(parms.samplePositions[5][1], 0.375);
    EXPECT_EQ(parms.samplePositions[15][1], 0.875);
    parms.aaRays = 17;  // 289 cells do not fit: nothing changes
    C3dRaytraceParm::BuildStratifiedTable(parms);
    // A rebuilt table would start at 0.5 / 17, about 0.029, so 0.125 shows that the old one was
    // kept.
    EXPECT_EQ(parms.samplePositions[0][0], 0.125);
}

TEST_F(RenderParmTest, RenderIndexesRunFromOneToSixtyThreeAndAreKept)
{
    C3dRenderParm parms;
    std::vector<std::unique_ptr<CTestObject>> objects;
    for (int i = 0; i < 64; ++i)
        objects.push_back(std::make_unique<CTestObject>());
    // Starts at a value that is never a result, so a call that did not write it would be noticed.
    int32_t index = -1;
    for (int i = 0; i < 63; ++i) {
        ASSERT_EQ(AssignRenderIndex(objects[i].get(), parms, index), kNoErr);
        EXPECT_EQ(index, i + 1);
    }
    // This object got 21 in the loop above. The repeat must not use up another index: the table
    // still has 63 entries at the end.
    ASSERT_EQ(AssignRenderIndex(objects[20].get(), parms, index), kNoErr);
    EXPECT_EQ(index, 21) << "asking again gives the same index";
    // The 64th object finds no index left. The output is set to 0 and the object's stored value
    // stays 0, so it cannot be mistaken for an indexed one.
    EXPECT_EQ(AssignRenderIndex(objects[63].get(), parms, index), kErrTooManyEntries);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(objects[63]->StoredInt1(), 0);
    EXPECT_EQ(AssignRenderIndex(nullptr, parms, index), kErrInvalidParameter);
    EXPECT_EQ(parms.IndexedObjects().Used(), 63u);
    // Indexes start at 1 but the table at 0, so index 63 is found in entry 62.
    EXPECT_EQ(*parms.IndexedObjects()[62], objects[62].get());
}

TEST_F(RenderParmTest, RemovingFirstCrossingsMovesTheRestForward)
{
    CCrossingList list;
    RemoveFirstCrossings(3, list);  // nothing to remove
    EXPECT_EQ(list.Used(), 0u);
    for (double d : {1.0, 2.0, 3.0, 4.0}) {
        SCrossing c;
        c.distance = d;
        ASSERT_TRUE(list.Grow(c, 1));
    }
    RemoveFirstCrossings(3, list);
    // Three of four are gone, so the fourth crossing, at distance 4, is now in slot 0.
    ASSERT_EQ(list.Used(), 1u);
    EXPECT_EQ(list[0]->distance, 4.0);
    // Asking for more than the single crossing left empties the list instead of running past its
    // end.
    RemoveFirstCrossings(5, list);
    EXPECT_EQ(list.Used(), 0u);
}

TEST_F(RasterTest, TheRectangleStateSumsUpThePixelMarks)
{
    // The marks sit in the top byte: bit 31 for full, bit 30 for taken, the bits below for an
    // index. The bare value has colour in its low 24 bits, which must not count as a mark.
    const uint32_t bare = 0x00123456, full = 0x80000000, taken = 0x40000000, indexed = 0x05000000;
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;  // a 2x2 image
        // In the cases, 0x2 appears when all pixels are full, and 0x4 with 0x8 when all are both
        // taken and indexed. 0x20 needs just one full pixel, and 0x40 with 0x80 a taken and an
        // indexed one. 0x10 reports bare pixels among marked ones; an entirely bare rectangle
        // gives 0.
        uint32_t expected;
    } cases[] = {
        {"all bare", {bare, bare, 0, 0}, 0},
        {"all full", {full, full, full, full}, 0x2 | 0x20},
        {"all taken and indexed", {taken | indexed, taken | 0x01000000, taken | indexed, taken | indexed},
         0x4 | 0x8 | 0x40 | 0x80},
        {"one full among bare", {bare, full, bare, bare}, 0x10 | 0x20},
        {"mixed", {full | indexed, taken, full, indexed}, 0x20 | 0x40 | 0x80},
    };
    for (const Case& c : cases) {
        auto image = MakeImage(2, 2, c.pixels);
        C3dRasterParm raster;
        raster.Init(image.get(), 0);
        EXPECT_EQ(raster.RectangleState(CiRect(0, 0, 2, 2)), c.expected) << c.name;
    }
    C3dRasterParm none;
    // Without an image the answer is bit 31 alone, which none of the sums above contains.
    EXPECT_EQ(none.RectangleState(CiRect(0, 0, 2, 2)), 0x80000000u);
}

TEST_F(RasterTest, UnfinishedPixelsAreThoseWithoutBit31)
{
    // Entries 1, 2 and 4 are unfinished. 0x7F000000 and 0x40000000 show that the other bits of the
    // top byte do not make a pixel finished.
    auto image = MakeImage(3, 2, {0x80000000, 0x7F000000, 0, 0x80FFFFFF, 0x40000000, 0xC0000000});
    C3dRasterParm raster;
    raster.Init(image.get(), 0);
    EXPECT_EQ(raster.CountUnfinishedPixels(CiRect(0, 0, 2, 3)), 3);
    EXPECT_EQ(raster.CountUnfinishedPixels(CiRect(1, 1, 2, 3)), 1);  // the second row's last two
    EXPECT_EQ(raster.CountUnfinishedPixels(CiRect(1, 1, 1, 3)), 0) << "an empty rectangle";
    EXPECT_EQ(raster.CountUnfinishedPixels(CiRect(-5, -5, 50, 50)), 3) << "cut to the image";
    C3dRasterParm none;
    // -1 cannot be a count, so a missing image differs from a rectangle with nothing left to do.
    EXPECT_EQ(none.CountUnfinishedPixels(CiRect(0, 0, 2, 3)), -1);

    // Rows long enough to be counted several pixels at a time, cut at every offset: each
    // rectangle's count is the pixel-by-pixel one.
    const uint32_t w = 13, h = 3;
    std::vector<uint32_t> pattern(w * h);
    uint32_t seed = 12345;
    for (uint32_t& p : pattern) {
        // A fixed seed and wrapping unsigned arithmetic give the same pattern on every run, so a
        // failing rectangle can be reproduced.
        seed = seed * 1103515245u + 12345u;
        p = seed;
    }
    auto wide = MakeImage(w, h, pattern);
    raster.Init(wide.get(), 0);
    // Runs through 105 column ranges, including the empty ones where left equals right, even at
    // the right edge. Starting at row 1 keeps the first pixel counted away from the start of the
    // image.
    for (int32_t left = 0; left <= int32_t(w); ++left)
        for (int32_t right = left; right <= int32_t(w); ++right) {
            int32_t expected = 0;
            for (uint32_t y = 1; y < h; ++y)
                for (int32_t x = left; x < right; ++x)
                    expected += (pattern[y * w + uint32_t(x)] & 0x80000000u) ? 0 : 1;
            EXPECT_EQ(raster.CountUnfinishedPixels(CiRect(1, left, int32_t(h), right)), expected)
                << "columns " << left << " to " << right;
        }
}

TEST_F(RasterTest, TheColourGridIsPackedIntoAnImageOfItsSize)
{
    C3dRenderParm parms;
    ASSERT_EQ(parms.CreateColorGrid(2, 1, appl_->SpoolEnv()), kNoErr);
    {
        CSgNavigatorT<C3dColor>& nav = *parms.ColorNavigator();
        *nav.AtAbs(0, 0) = C3dColor(255.9f, 1.5f, 0.0f);
        *nav.AtAbs(1, 0) = C3dColor(300.0f, 70000.0f, 256.0f);  // out of range: masked, not clamped
    }
    auto image = MakeImage(2, 1, {0xFF000000, 0xFF000000});
    EXPECT_FALSE(parms.ColorGridToImage(image.get()));
    // Fractions are dropped, 255.9 to 0xFF and 1.5 to 1, and the old top byte 0xFF is cleared.
    EXPECT_EQ(Pixel(*image, 0), 0x00FF0100u);
    // 300 keeps its low byte 0x2C. 70000 is 0x11170, whose low byte 0x70 lands in the middle, and
    // 256 leaves 0. The pixel is 0x002C7000.
    EXPECT_EQ(Pixel(*image, 1), ((300u & 0xFF) << 16) | ((70000u << 8) & 0xFFFF) | 0u);

    auto other = MakeImage(3, 1, {7, 7, 7});
    EXPECT_TRUE(parms.ColorGridToImage(other.get())) << "sizes differ: not done";
    EXPECT_EQ(Pixel(*other, 0), 7u);
    parms.FreeColorGrid();
    EXPECT_EQ(parms.ColorGrid(), nullptr);
    // The image that was accepted above is now refused, because there is no grid to read.
    EXPECT_TRUE(parms.ColorGridToImage(image.get()));
}

TEST(FloatColorBufferHelpers, ReplacingDeletesOnlyAnotherBufferAndPixelsAreFoundByRow)
{
    SFloatColorBuffer* held = nullptr;
    auto* a = new SFloatColorBuffer;
    a->width = 5;
    a->height = 3;
    ReplaceFloatColorBuffer(a, held);
    EXPECT_EQ(held, a);
    // Deleting here would leave held pointing at freed memory, so the same pointer must be
    // recognised first.
    ReplaceFloatColorBuffer(a, held);  // the same buffer stays
    EXPECT_EQ(held, a);
    // Pixel (2, 1) follows one row of 5 pixels and 2 more, and each takes four elements: 7 * 4 =
    // 28.
    EXPECT_EQ(FloatPixelAddress(*a, 2, 1) - a->pixels, (2 + 1 * 5) * 4);
    // Passing null releases the held buffer, so the test has nothing left to delete.
    ReplaceFloatColorBuffer(nullptr, held);
    EXPECT_EQ(held, nullptr);
}

TEST_F(RenderParmTest, TheCameraMatrixTakesTheGeometryMatrixThenTheFrame)
{
    CTestObject camera("came");
    C34Matrix frame;
    frame.RotateY(1.5707963267948966);
    camera.SetFrameMatrix(frame);
    camera.GetTransform().originMatrix.Translate(0, 0, 1);
    C3dVector expected;
    frame.TransformPoint(C3dVector(0, 0, 1), expected);  // moved first, then turned by the frame
    // In the other order the origin would be turned onto itself and then moved to (0, 0, 1). This
    // makes sure that the two orders give different points, or the check below would prove
    // nothing.
    ASSERT_FALSE(expected == C3dVector(0, 0, 1));
    C3dRaytraceParm parms;
    parms.SetCamera(&camera);
    C3dVector p, back;
    parms.cameraMatrix.TransformPoint(C3dVector(0, 0, 0), p);
    EXPECT_EQ(p, expected);
    parms.cameraInverse.TransformPoint(p, back);
    EXPECT_EQ(back, C3dVector(0, 0, 0));
}

TEST_F(RenderParmTest, CopyingTakesTheSettingsAndRebuildsTheSamplesButKeepsTheMachinery)
{
    C3dRaytraceParm source(6, 5, 0), destination(0, 1, FourCC("grid"));
    // The source's own table is not rebuilt after this change. The 0.75 expected in the
    // destination, (1 + 0.5) / 2, therefore has to come from building the table anew, not from
    // copying it.
    source.aaRays = 2;
    source.radius = 2.5f;
    source.optionWords[1] = 0x2000;
    source.focalDistance = 40;
    source.cameraMatrix.Translate(1, 2, 3);
    // Differs from the 16 of a fresh set, so the last check shows that progress is not taken over.
    source.progress[0] = 4;
    // Noted before the copy, to show that the destination keeps its own optimizer object.
    CAbstractOptimizer* own = destination.Optimizer();
    C3dRaytraceParm::CopyImageSettings(destination, source);
    EXPECT_EQ(destination.qualityMode, 6);
    EXPECT_EQ(destination.maximumDepth, 5);
    EXPECT_EQ(destination.radius, 2.5f);
    EXPECT_EQ(destination.optionWords[1], 0x2000u);
    EXPECT_EQ(destination.focalDistance, 40.0);
    C3dVector p;
    destination.cameraMatrix.TransformPoint(C3dVector(), p);
    EXPECT_EQ(p, C3dVector(1, 2, 3));
    EXPECT_EQ(destination.samplePositions[3][0], 0.75) << "the 2x2 table of the copied settings";
    EXPECT_EQ(destination.Optimizer(), own);
    EXPECT_EQ(destination.progress[0], 16);
}
