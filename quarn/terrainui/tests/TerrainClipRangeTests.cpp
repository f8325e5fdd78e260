// The editor's clip-range palette, the clip brackets' drag, and the crop square's crop and fit.

#include <gtest/gtest.h>

#include <vector>

#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainClipRange.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"

namespace {

// Entry 0 red, entries 1..256 a count, entry 257 blue.
std::vector<uint32_t> ClipTestTable()
{
    std::vector<uint32_t> table(258);
    table[0] = 0xFF0000u;
    for (uint32_t i = 1; i <= 256; ++i)
        table[i] = i;
    table[257] = 0x0000FFu;
    return table;
}

} // namespace

TEST(TerrainClipRangeTest, FullRangeColoursEveryEntryFromTheGradient)
{
    const std::vector<uint32_t> table = ClipTestTable();
    uint32_t palette[256], ramp[258];
    BuildClipPalette(table.data(), 0, 0.0, 1.0, palette, ramp);
    for (uint32_t k = 0; k < 256; ++k)
        ASSERT_EQ(palette[k], k + 1) << k;
    EXPECT_EQ(ramp[1], 256u); // the highest elevation at the top
    EXPECT_EQ(ramp[256], 1u);
    // The offset turns the gradient, taken modulo 256.
    BuildClipPalette(table.data(), 256 + 10, 0.0, 1.0, palette, nullptr);
    EXPECT_EQ(palette[255], 246u); // i = 1, f = 11: entry 257 - f
    EXPECT_EQ(palette[10], 1u);    // i = 246, f = 256
    EXPECT_EQ(palette[9], 256u);   // f wraps to 0 and counts as 1
    BuildClipPalette(table.data(), -1, 0.0, 1.0, palette, nullptr);
    EXPECT_EQ(palette[0], 3u);     // d = 255, i = 256, f = 254
}

TEST(TerrainClipRangeTest, EntriesOutsideTheRangeTakeTheDarkenedEndColours)
{
    const std::vector<uint32_t> table = ClipTestTable();
    uint32_t palette[256];
    BuildClipPalette(table.data(), 0, 0.25, 0.75, palette, nullptr);
    // Above: i < 64, that is k > 192; the red scaled by min(k + 44, 255) / 255.
    EXPECT_EQ(palette[255], 0xFF0000u);
    EXPECT_EQ(palette[193], uint32_t((255 * 237 + 255) >> 8) << 16);
    EXPECT_EQ(palette[192], 193u);
    // Below: i > 194, that is k < 62; the blue scaled by min(k + 94, 255) / 255.
    EXPECT_EQ(palette[62], 63u);
    EXPECT_EQ(palette[61], uint32_t((255 * 155 + 255) >> 8));
    EXPECT_EQ(palette[0], uint32_t((255 * 94 + 255) >> 8));
}

TEST(TerrainClipRangeTest, BracketDragsKeepTheirGapAndEnds)
{
    EXPECT_EQ(ClipBracketAt(0.95, 0.0, 1.0), kClipBracketTop);
    EXPECT_EQ(ClipBracketAt(0.05, 0.0, 1.0), kClipBracketBottom);
    EXPECT_EQ(ClipBracketAt(0.5, 0.0, 1.0), kClipBracketsBoth);
    struct Case {
        int32_t which, dy;
        double low, high, newLow, newHigh;
    };
    const Case cases[] = {
        {kClipBracketTop, 50, 0.2, 0.9, 0.2, 0.7},
        {kClipBracketTop, 500, 0.2, 0.9, 0.2, 0.2 + kClipBracketGap}, // never closer than the gap
        {kClipBracketTop, -500, 0.2, 0.9, 0.2, 1.0},
        {kClipBracketBottom, -500, 0.2, 0.9, 0.9 - kClipBracketGap, 0.9},
        {kClipBracketBottom, 500, 0.2, 0.9, 0.0, 0.9},
        {kClipBracketsBoth, 25, 0.2, 0.6, 0.1, 0.5},
        {kClipBracketsBoth, 500, 0.2, 0.6, 0.0, 0.4},  // stops at 0 with the width kept
        {kClipBracketsBoth, -500, 0.2, 0.6, 0.6, 1.0}, // and at 1
    };
    for (const Case& c : cases) {
        double low = c.low, high = c.high;
        MoveClipBracket(c.which, c.dy, 250, low, high);
        EXPECT_NEAR(low, c.newLow, 1e-12) << c.which << " " << c.dy;
        EXPECT_NEAR(high, c.newHigh, 1e-12) << c.which << " " << c.dy;
    }
}

TEST(TerrainClipRangeTest, CropScalesTheFrameUpAndFitScalesTheGridDown)
{
    const int32_t n = 8;
    std::vector<uint16_t> source(n * n), out(n * n, 7);
    for (int32_t k = 0; k < n * n; ++k)
        source[k] = uint16_t(k);
    SGridFrame frame;
    frame.firstRow = 4, frame.firstColumn = 2, frame.lastRow = 8, frame.lastColumn = 6;
    CropGridInto(source.data(), out.data(), n, frame);
    EXPECT_EQ(out[0], source[4 * n + 2]);
    EXPECT_EQ(out[7 * n + 7], source[7 * n + 5]);
    EXPECT_EQ(out[3 * n + 1], source[5 * n + 2]);

    FitGridInto(source.data(), out.data(), n, frame);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            const bool inside = r >= 4 && c >= 2 && c < 6;
            EXPECT_EQ(out[r * n + c], inside ? source[(r - 4) * 2 * n + (c - 2) * 2] : 0) << r << "," << c;
        }

    SGridFrame whole;
    whole.lastRow = whole.lastColumn = n;
    CropGridInto(source.data(), out.data(), n, whole);
    EXPECT_EQ(out, source);
}

TEST(TerrainClipRangeTest, ColourMapDragStepsEvery18PixelsWithinTheGradients)
{
    const int32_t cases[][3] = {{3, 0, 3}, {3, 17, 3}, {3, 18, 4}, {3, -18, 2}, {3, 500, 14}, {3, -500, 0}, {15, 0, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(ColourMapChoiceAfterDrag(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(TerrainClipRangeTest, ResolutionItemsAndSides)
{
    const int32_t sides[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
    for (int32_t item = 1; item <= 9; ++item) {
        EXPECT_EQ(ResolutionSideForItem(item), sides[item - 1]);
        EXPECT_EQ(ResolutionItemForSide(sides[item - 1]), item);
    }
    EXPECT_EQ(ResolutionSideForItem(0), 512);
    EXPECT_EQ(ResolutionSideForItem(10), 512);
    EXPECT_EQ(ResolutionItemForSide(100), 0);
}

class TerrainCropFitTest : public ScriptedTerrainEditorTest {};

TEST_F(TerrainCropFitTest, FitIntoHalfThePreviewFramesAHalfSizeCopyWithZero)
{
    C3dHeightField* scene = SceneTerrain(64, 0);
    {
        C3dHeightField::CMemHolder holder(true, scene);
        for (int32_t k = 0; k < 64 * 64; ++k)
            scene->Grid()[k] = uint16_t(1000 + k);
    }
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    editor_->previewSide = 384;
    // The bottom-left quarter of the preview is rows 0..31 of the grid.
    editor_->cropRect = CiRect(192, 0, 384, 192);
    ASSERT_EQ(editor_->CropOrFit(true), kNoErr);
    EXPECT_TRUE(editor_->undoAvailable);
    for (int32_t r = 0; r < 64; ++r)
        for (int32_t c = 0; c < 64; ++c) {
            const uint16_t expected = r < 32 && c < 32 ? uint16_t(1000 + (2 * r) * 64 + 2 * c) : 0;
            ASSERT_EQ(Cell(*editor_->workingTerrain, c, r), expected) << r << "," << c;
        }
    // Crop with the square over the whole preview changes nothing.
    editor_->cropRect = CiRect(0, 0, 384, 384);
    ASSERT_EQ(editor_->CropOrFit(false), kNoErr);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 31, 31), 1000 + 62 * 64 + 62);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 40, 40), 0);
}

TEST_F(TerrainCropFitTest, ColourMapChoiceBecomesTheTerrainsMap)
{
    ASSERT_EQ(editor_->LoadTerrain(SceneTerrain(16, 100)), kNoErr);
    editor_->gradientIndex = 2;
    // A press off the centre dragged 40 pixels right: two gradients on, the pointer put back.
    editor_->Script(C2iVector(500, 300), {C2iVector(520, 300), C2iVector(540, 301)});
    EXPECT_EQ(editor_->ChooseColourMap(C2iVector(2, 2)), kStatusHandled);
    EXPECT_EQ(editor_->gradientIndex, 4);
    EXPECT_EQ(editor_->pointer, C2iVector(500, 300));
    ASSERT_TRUE(editor_->workingTerrain->colorMapMemory.HasBlock());
    // The centre picks gradient 14 whatever the drag.
    editor_->Script(C2iVector(500, 300), {C2iVector(900, 300)});
    EXPECT_EQ(editor_->ChooseColourMap(C2iVector(20, 20)), kStatusHandled);
    EXPECT_EQ(editor_->gradientIndex, 14);
}
