// The editor's tone curve and the filtering panel's picture helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "quarn/terrainui/TerrainLUT.h"
#include "quarn/terrain/tests/PictureCases.h"

TEST(TerrainLUTTest, IdentityKeepsElevationsAndSmoothingBarelyMovesIt)
{
    CTerrainLUT lut;
    EXPECT_EQ(lut.points[0], 0);
    EXPECT_EQ(lut.points[127], 65535);
    std::vector<uint16_t> grid(64 * 64);
    // The largest value is 65510, at k = 4094, so nothing wraps. The last cell is then set to
    // 65535 to test the top end exactly.
    for (size_t k = 0; k < grid.size(); ++k)
        grid[k] = uint16_t(k * 16 + k % 7);
    grid.back() = 65535;
    const std::vector<uint16_t> before = grid;
    lut.Apply(grid.data(), 64, 0, 65535);
    // The 128 points lie about 516 elevations apart, so staying within 2 requires interpolation
    // between them. Taking the nearest point alone would miss by far more.
    for (size_t k = 0; k < grid.size(); ++k)
        ASSERT_LE(std::abs(int32_t(grid[k]) - int32_t(before[k])), 2) << k;
    EXPECT_EQ(grid.back(), 65535);

    CTerrainLUT smoothed;
    smoothed.Smooth();
    // A straight line is unchanged by averaging neighbours, so only integer rounding can show.
    for (int32_t i = 0; i < CTerrainLUT::kPoints; ++i)
        EXPECT_LE(std::abs(int32_t(smoothed.points[i]) - int32_t(lut.points[i])), 1) << i;
}

TEST(TerrainLUTTest, SmoothUsesValuesBeforeThePassAndKeepsTheEnds)
{
    CTerrainLUT lut;
    std::fill(lut.points, lut.points + 128, uint16_t(0));
    lut.points[0] = 65535;
    lut.points[64] = 4000;
    lut.Smooth();
    // The weights are 1/4, 1/2 and 1/4, and the end points are not averaged. Reading already
    // smoothed neighbours would give point 64 (1000 + 2 * 4000) / 4 = 2250 instead of 2000.
    EXPECT_EQ(lut.points[0], 65535);
    EXPECT_EQ(lut.points[1], 65535 / 4);
    EXPECT_EQ(lut.points[63], 1000);
    EXPECT_EQ(lut.points[64], 2000);
    EXPECT_EQ(lut.points[65], 1000);
    EXPECT_EQ(lut.points[127], 0);
    lut.points[127] = 9;
    lut.Reset();
    EXPECT_EQ(lut.points[127], 65535);
}

TEST(TerrainLUTTest, ApplyLeavesElevationsOutsideTheBand)
{
    CTerrainLUT lut;
    // A curve that is flat at the maximum marks the cells that were mapped, whatever their
    // elevation was.
    std::fill(lut.points, lut.points + 128, uint16_t(65535));
    std::vector<uint16_t> grid = {0, 16383, 16384, 30000, 49151, 49152, 65535, 100, 60000};
    grid.resize(16, 40000);
    const std::vector<uint16_t> before = grid;
    lut.Apply(grid.data(), 4, 16384, 49151);
    // Both limits belong to the band: 16384 and 49151 are mapped, while 16383 and 49152 stay.
    for (size_t k = 0; k < grid.size(); ++k)
        EXPECT_EQ(grid[k], before[k] >= 16384 && before[k] <= 49151 ? 65535 : before[k]) << k;
}

TEST(TerrainLUTTest, DrawingSetsColumnsAlongThePointerPath)
{
    CTerrainLUT lut;
    int32_t first = 0, last = 0;
    // Along the top row of a 128-pixel graph: 127 << 9, never 65535.
    DrawCurveStroke(lut.points, C2iVector(10, 0), C2iVector(40, -5), 128, 128, first, last);
    // The stroke reports the columns it changed, both ends included. Its end at row -5 counts as
    // row 0, so the whole stretch has one value.
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 40);
    for (int32_t c = 10; c <= 40; ++c)
        EXPECT_EQ(lut.points[c], 65024) << c;
    EXPECT_EQ(lut.points[41], CTerrainLUT().points[41]);

    // Backwards from the bottom row to the middle, interpolated along the way.
    DrawCurveStroke(lut.points, C2iVector(100, 127), C2iVector(80, 63), 128, 128, first, last);
    // The reported range is in ascending order even though the stroke runs from right to left.
    EXPECT_EQ(first, 80);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(lut.points[100], 0);
    EXPECT_EQ(lut.points[80], 64 << 9);
    // Column 90 is halfway, so its row is (127 + 63) / 2 = 95 and its value 32 << 9 = 16384.
    EXPECT_EQ(lut.points[90], (127 - 95) << 9);

    // A graph taller than 128 rows holds the top value at 65535 instead of wrapping.
    EXPECT_EQ(CurveValueAtRow(0, 300), 65535);
    EXPECT_EQ(CurveValueAtRow(299, 300), 0);
    EXPECT_EQ(CurveValueAtRow(500, 300), 0);
}

class TerrainCurvePictureTest : public PictureCaseTest {};

TEST_F(TerrainCurvePictureTest, GraphBarsFollowTheCurveAndThePalette)
{
    auto graph = MakePicture(128, 64, [](int32_t, int32_t) { return 0u; });
    CTerrainLUT lut;
    std::fill(lut.points, lut.points + 128, uint16_t(0));
    lut.points[127] = 65535;
    lut.points[63] = 32768;
    // Each entry carries its own index in bits 8 to 15, so a pixel's colour tells which entry was
    // used.
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = i << 8;
    ASSERT_TRUE(DrawCurveGraph(graph.get(), lut.points, palette, 3));
    // Column 0 (point 0): all grey; column 64 (point 63, just over half): bar from row 31.
    EXPECT_EQ(PixelAt(graph.get(), 0, 63) & 0xFFFFFFu, 0x7F7F7Fu);
    EXPECT_EQ(PixelAt(graph.get(), 64, 30) & 0xFFFFFFu, 0x7F7F7Fu);
    // 64 * 32768 / 65535 is slightly over 32 rows, and the bar takes 33 of them, 31 to 63.
    EXPECT_EQ(PixelAt(graph.get(), 64, 31) & 0xFFFFFFu, 64u << 8);
    EXPECT_EQ(PixelAt(graph.get(), 64, 63) & 0xFFFFFFu, 64u << 8);
    ASSERT_TRUE(DrawCurveGraph(graph.get(), lut.points, palette, 14));
    // The last argument changes the colouring: with 3 this pixel used entry 64, with 14 it uses
    // entry 0. Black instead of grey shows that the bar is still drawn.
    EXPECT_EQ(PixelAt(graph.get(), 64, 63) & 0xFFFFFFu, 0u);
    EXPECT_FALSE(DrawCurveGraph(nullptr, lut.points, palette, 0));
}

TEST_F(TerrainCurvePictureTest, CurveFromPictureReadsTheFirstRowReversed)
{
    // Pixel x holds x in bits 16 to 23. The second row is zero, so reading it would wipe out the
    // values expected below.
    auto strip = MakePicture(130, 2, [](int32_t x, int32_t y) { return y ? 0u : uint32_t(x & 0xFF) << 16; });
    CTerrainLUT lut;
    ASSERT_TRUE(CurveFromPicture(strip.get(), lut.points));
    EXPECT_EQ(lut.points[127], 0);
    // Pixel x goes to point 127 - x with its component times 256, so point 1 comes from pixel 126.
    EXPECT_EQ(lut.points[1], 126 * 256);
    EXPECT_EQ(lut.points[0], 129 * 256); // the last pixel past 127 wins
    EXPECT_FALSE(CurveFromPicture(nullptr, lut.points));
}

TEST_F(TerrainCurvePictureTest, ResampleImage8ByExactRatiosAndSpreadRuns)
{
    auto source = MakeRaster(4, 4);
    {
        // The inner scope ends the navigator before the source is resampled.
        CIm8Navigator nav(source.get(), nullptr, true, true);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                nav.AtAbs(x, y)->Set(uint8_t(10 * y + x));
    }
    struct Case {
        uint32_t w, h;
        int32_t x, y;
        uint8_t expected;
    };
    // At 16 x 16, pixel (5, 9) comes from column 5 / 4 = 1 and row 9 / 4 = 2, hence 21. At 3 x 3,
    // index 2 reads 2 * 4 / 3 = 2, so the last source row and column are not used.
    const Case cases[] = {
        {4, 4, 3, 2, 23},  // same size
        {2, 2, 1, 1, 22},  // halving: every second pixel
        {1, 1, 0, 0, 0},   // quartering
        {8, 8, 7, 5, 23},  // doubling: 2 x 2 copies
        {16, 16, 5, 9, 21},// quadrupling
        {6, 7, 5, 6, 33},  // runs of 1 or 2 pixels; the last row reaches the last source row
        {6, 7, 2, 2, 11},
        {3, 3, 2, 2, 22},  // other reductions pick row r x h' / h
    };
    for (const Case& c : cases) {
        auto destination = MakeRaster(c.w, c.h);
        ASSERT_TRUE(ResampleImage8(destination.get(), source.get()));
        EXPECT_EQ(RasterAt(destination.get(), c.x, c.y), c.expected) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(ResampleImage8(nullptr, source.get()));
}
