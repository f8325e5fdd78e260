/*
 * Checks the conversions between height grids and pictures, and the samplers that read a grid
 * between its cells. The tests build a terrain or picture from a small function of column and row,
 * run a C3dHeightField or navigator call, and compare chosen cells with values worked out by hand.
 * Row order depends on the path: a raster and a source picture hold grid row 0 in their last row,
 * while RenderToGreyImage puts it in image row 0.
 */
#include "quarn/terrain/HeightField.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/HFNavigator.h"
#include "quarn/terrain/tests/PictureCases.h"

namespace {

class TerrainPictureTest : public PictureCaseTest {};

TEST(TerrainPictures, PictureSizesGiveAPowerOfTwoSide)
{
    // The expected side is the largest power of two that fits the smaller dimension, but at least
    // 16: 300 x 200 gives 128 because 256 exceeds 200, and an empty picture still gives 16.
    struct SCase {
        uint32_t width, height;
        int32_t side;
    } cases[] = {{300, 200, 128}, {10, 10, 16}, {5000, 5000, 4096}, {512, 4000, 512}, {0, 0, 16}, {4095, 4095, 2048}};
    for (const SCase& c : cases)
        EXPECT_EQ(C3dHeightField::PictureGridSide(c.width, c.height), c.side) << c.width << " x " << c.height;
}

TEST_F(TerrainCaseTest, WrappingSamplerBlendsInside)
{
    // 2 x 2 grid: 0 1000 / 2000 3000 (rows 0 and 1).
    uint16_t grid[4] = {0, 1000, 2000, 3000};
    CHFMemBlock block(grid, 2);
    CHFFrNavigator nav(&block, 2);
    ASSERT_TRUE(nav.IsValid());
    // One unit of u spans from column 0 to column 1, and whole units drop out: -0.25 reads like
    // 0.75 and gives 750, 2.5 reads like 0.5, and 1.0 is back at cell 0.
    struct SCase {
        float u, v;
        uint16_t expected;
    } cases[] = {{0.0f, 0.0f, 0}, {0.5f, 0.0f, 500}, {0.5f, 0.5f, 1500}, {1.0f, 1.0f, 0}, {-0.25f, 0.0f, 750},
                 {2.5f, 0.5f, 1500}};
    for (const SCase& c : cases) {
        nav.SetPosition(c.u, c.v);
        EXPECT_EQ(nav.SampleWrapped(), c.expected) << c.u << ", " << c.v;
    }
    // Blends floor toward minus infinity.
    EXPECT_EQ(CHFFrNavigator::Blend(1000, 0, 1000, 0, 1, 0), 996);
    // The other samplers: border value outside, clamped corners at the edge.
    nav.SetBorderValue(77);
    // At u = 1.5 the blend needs columns 1 and 2, and column 2 does not exist. The corner sampler
    // puts the border value there, the clamped one reuses column 1, and the nearest one still
    // lands on column 1.
    nav.SetPosition(1.5f, 0.0f);
    EXPECT_EQ(nav.SampleBorder(), 77);
    EXPECT_EQ(nav.SampleCornerBorder(), (1000 + 77) / 2);
    EXPECT_EQ(nav.SampleClamped(), 1000);
    EXPECT_EQ(nav.SampleNearest(), 1000);
    // 1e20 does not fit an integer cell index, so the samplers have to settle the range before
    // relying on a converted value.
    nav.SetPosition(-3.0f, 1e20f);
    EXPECT_EQ(nav.SampleNearest(), 77);
    EXPECT_EQ(nav.SampleMapped(), 77);
}

TEST_F(TerrainPictureTest, GreyRasterOfEverySize)
{
    // Elevation (c, r) = c x 256 + r: the high byte is the column; rows are told by a mark.
    const int32_t n = 8;
    auto terrain = Terrain(n, [](int32_t c, int32_t r) { return uint16_t(c << 8 | r); });
    auto byRow = Terrain(n, [](int32_t, int32_t r) { return uint16_t(r << 8); });
    struct SCase {
        uint32_t width, height;
        // Raster column and row, grid column and row.
        int32_t x, y, column, row;
    } cases[] = {
        {8, 8, 3, 7, 3, 0},   // same size: grid row 0 is the last raster row
        {16, 16, 5, 0, 2, 7}, // twice: 2 x 2 blocks
        {32, 32, 31, 31, 7, 0},
        {4, 4, 1, 3, 2, 0},   // half: every second element of every second row
        {4, 4, 3, 0, 6, 6},
        {12, 12, 11, 0, 7, 7}, // one and a half: rows r x 7 / 11, columns repeated
        {3, 5, 2, 0, 5, 6},    // smaller: rows r x 8 / 5, columns advancing by 8 / 3
    };
    // The expected grid row counts from the raster's bottom: for 3 x 5, y = 0 is row 4 from the
    // bottom, so 4 x 8 / 5 = 6, and x = 2 gives 2 x 8 / 3 = 5.
    for (const SCase& c : cases) {
        auto raster = MakeRaster(c.width, c.height);
        ASSERT_TRUE(C3dHeightField::RenderToGreyGrid(terrain.get(), raster.get()));
        EXPECT_EQ(RasterAt(raster.get(), c.x, c.y), c.column) << c.width << " x " << c.height;
        ASSERT_TRUE(C3dHeightField::RenderToGreyGrid(byRow.get(), raster.get()));
        EXPECT_EQ(RasterAt(raster.get(), c.x, c.y), c.row) << c.width << " x " << c.height;
    }
}

TEST_F(TerrainPictureTest, LargeGridsDrawnSmallerAndLarger)
{
    const int32_t n = 512;
    auto terrain = Terrain(n, [](int32_t c, int32_t r) { return uint16_t(((c + 3 * r) & 255) << 8); });
    auto half = MakeRaster(256, 256);
    ASSERT_TRUE(C3dHeightField::RenderToGreyGrid(terrain.get(), half.get()));
    auto twice = MakeRaster(1024, 1024);
    ASSERT_TRUE(C3dHeightField::RenderToGreyGrid(terrain.get(), twice.get()));
    // At c = 7, r = 100 the half-size raster shows cell (14, 200), which is (14 + 600) & 255 =
    // 102. The doubled one shows cell (7, 100) as a 2 x 2 block, and d visits its two diagonal
    // pixels.
    for (int32_t r : {0, 1, 100, 255})
        for (int32_t c : {0, 7, 255}) {
            EXPECT_EQ(RasterAt(half.get(), c, 255 - r), (2 * c + 6 * r) & 255);
            for (int32_t d : {0, 1})
                EXPECT_EQ(RasterAt(twice.get(), 2 * c + d, 1023 - 2 * r - d), (c + 3 * r) & 255);
        }
}

TEST_F(TerrainPictureTest, GreyImageSamplesFromTheBottomWithAlphaZero)
{
    auto terrain = Terrain(16, [](int32_t, int32_t r) { return uint16_t(r == 0 ? 32767 : 65535); });
    // The picture starts opaque and coloured, so an alpha of 0 afterwards proves that the render
    // replaced the whole pixel. 32767 is 0x7FFF, whose high byte gives the grey 0x7F.
    auto image = MakePicture(16, 16, [](int32_t, int32_t) { return 0xFF123456u; });
    ASSERT_EQ(C3dHeightField::RenderToGreyImage(image.get(), terrain.get()), kNoErr);
    EXPECT_EQ(PixelAt(image.get(), 0, 0), 0x007F7F7Fu);   // image row 0 samples grid row 0
    EXPECT_EQ(PixelAt(image.get(), 5, 8), 0x00FFFFFFu);
    auto raster = MakeRaster(16, 16);
    ASSERT_TRUE(C3dHeightField::RenderToGreyGrid(terrain.get(), raster.get()));
    EXPECT_EQ(RasterAt(raster.get(), 0, 15), 127);
}

TEST_F(TerrainPictureTest, PicturesBecomeGridsOfTheirSide)
{
    auto terrain = Terrain(32, [](int32_t, int32_t) { return uint16_t(0); });
    // 300 x 200 white: side 128; 8-bit white is 65280.
    auto white = MakePicture(300, 200, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    // A side of 0 lets the picture's own size decide, so the 32-cell terrain is resized to 128.
    ASSERT_EQ(C3dHeightField::SetElevationsFromPicture(0, terrain.get(), white.get(), 8), kNoErr);
    EXPECT_EQ(terrain->GridSide(), 128);
    EXPECT_EQ(Cell(*terrain, 5, 9), 65280);
    // 16 bits through the 5-6-5 code; the picture's last row is grid row 0.
    auto coded = MakePicture(16, 16, [](int32_t, int32_t y) { return y == 15 ? 0xFFFFFFFFu : 0xFF081020u; });
    // The dark colour has red 0x08, green 0x10 and blue 0x20, which pack to 2048 + 128 + 4 = 2180.
    ASSERT_EQ(C3dHeightField::SetElevationsFromPicture(16, terrain.get(), coded.get(), 16), kNoErr);
    EXPECT_EQ(terrain->GridSide(), 16);
    EXPECT_EQ(Cell(*terrain, 3, 0), 65535);
    EXPECT_EQ(Cell(*terrain, 3, 5), (0x08 & 0xF8) << 8 | (0x10 & 0xFC) << 3 | 0x20 >> 3);
    // Red as the high byte and alpha as the low one.
    auto pair = MakePicture(16, 16, [](int32_t, int32_t) { return 0x34120000u; });
    ASSERT_EQ(C3dHeightField::SetElevationsFromPicture16(terrain.get(), pair.get()), kNoErr);
    EXPECT_EQ(terrain->GridSide(), 16);
    EXPECT_EQ(Cell(*terrain, 7, 7), 0x1234);
}

TEST_F(TerrainPictureTest, APictureThatCannotBeReadLeavesTheTerrain)
{
    auto terrain = Terrain(32, [](int32_t c, int32_t) { return uint16_t(c); });
    auto empty = MakePicture(0, 0, [](int32_t, int32_t) { return 0u; });
    EXPECT_EQ(C3dHeightField::SetElevationsFromPicture(0, terrain.get(), empty.get(), 8), kErrGeneric);
    EXPECT_EQ(C3dHeightField::SetElevationsFromPicture16(terrain.get(), empty.get()), kErrGeneric);
    // Both failed calls must leave side and cells as they were; cell (9, 3) still holds its column
    // number.
    EXPECT_EQ(terrain->GridSide(), 32);
    EXPECT_EQ(Cell(*terrain, 9, 3), 9);
    EXPECT_EQ(C3dHeightField::SetElevationsFromPicture(0, terrain.get(), nullptr, 8), kErrInvalidParameter);
    // The picture is empty here too, yet the result differs from the one above: the side of 8192
    // is rejected before the picture is read.
    EXPECT_EQ(C3dHeightField::SetElevationsFromPicture(8192, terrain.get(), empty.get(), 8), kErrInvalidParameter);
    EXPECT_EQ(terrain->GridSide(), 32);
}

} // namespace
