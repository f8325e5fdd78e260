// The height-map preview spans and their driver: small ramp grids drawn into tiny pictures and
// compared with pictures worked out by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn/render/HeightMapSpans.h"
#include "quarn/terrainui/Terrain3dPreview.h"

namespace {

constexpr uint32_t kSpansUnpainted = 0xFF000000u;

// The elevation whose inverted level is h.
uint16_t ElevationOfInverted(int32_t h)
{
    return uint16_t(0xFFFF - h * 256);
}

// A w x h picture (unpainted pixels keep an alpha the spans never write) over a grid of
// columns x rows elevations; the raster state points at both while the fixture lives.
class SpansFixture {
public:
    SpansFixture(int32_t w, int32_t h, int32_t columns, int32_t rows, const std::vector<int32_t>& byteLevels,
                 int32_t heightScale = 4096)
        : pixels_(size_t(w) * size_t(h), kSpansUnpainted)
    {
        for (int32_t s : byteLevels)
            grid_.push_back(ElevationOfInverted(255 - s));
        SPreviewRaster& r = PreviewRaster();
        r.pixels = pixels_.data();
        r.stride = r.width = w;
        r.height = h;
        r.clipLeft = r.clipTop = 0;
        r.clipBottom = h;
        r.lowestRow = h + 1;
        r.baseOffset = -1;
        r.colourMap = nullptr;
        r.slopeShift = r.shadowShift = 0;
        r.blendAmount = 0;
        SetPreviewRaster(rows, columns, grid_.data(), columns, heightScale, 256, 0, nullptr);
        r.ResetColumns();
    }
    ~SpansFixture()
    {
        SPreviewRaster& r = PreviewRaster();
        r.pixels = nullptr;
        r.grid = nullptr;
        r.palette = nullptr;
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels_[size_t(y) * size_t(PreviewRaster().stride) + size_t(x)]; }
    // One character a pixel: '.' unpainted, else the high hex digit of its blue byte.
    std::string Picture() const
    {
        const SPreviewRaster& r = PreviewRaster();
        std::string out;
        for (int32_t y = 0; y < r.height; ++y) {
            for (int32_t x = 0; x < r.width; ++x) {
                const uint32_t p = At(x, y);
                out += p == kSpansUnpainted ? '.' : "0123456789abcdef"[(p & 0xFF) >> 4];
            }
            out += '\n';
        }
        return out;
    }
    std::vector<uint32_t> pixels_;
    std::vector<uint16_t> grid_;
};

TEST(HeightMapSpans, FlatColumnsRiseFromTheBaseRowAndNearerTerrainHidesFarther)
{
    // Row 0 of the grid rises to the right (elevation bytes 16, 80, 144, 208); row 1 is low.
    SpansFixture f(4, 8, 4, 2, {16, 80, 144, 208, 16, 16, 16, 16});
    // A rise of s / 32 rows: 0, 2, 4 and 6 rows above base row 5 (the last clipped at the top).
    ColumnSpanFlat(0, 3 << 16, 5 << 16, 0, 0, 1 << 16, 0);
    EXPECT_EQ(f.Picture(), "...d\n"
                           "..9d\n"
                           "..9d\n"
                           ".59d\n"
                           ".59d\n"
                           "159d\n"
                           "....\n"
                           "....\n");
    EXPECT_EQ(PreviewRaster().columnTops[3], 0);
    // Farther, one row up, the low row: only the first column shows above what is drawn; the
    // full column is skipped without sampling.
    ColumnSpanFlat(0, 3 << 16, 4 << 16, 0, 1 << 16, 1 << 16, 0);
    EXPECT_EQ(f.Picture(), "...d\n"
                           "..9d\n"
                           "..9d\n"
                           ".59d\n"
                           "159d\n"
                           "159d\n"
                           "....\n"
                           "....\n");
    EXPECT_EQ(PreviewRaster().columnHeights[1], 16);
    EXPECT_EQ(PreviewRaster().columnHeights[3], 208) << "a skipped column keeps its height";
}

TEST(HeightMapSpans, PositionsPastTheGridReadItsLastCellAndCutSamplesDrawNothing)
{
    SpansFixture f(3, 4, 2, 1, {64, 192});
    PreviewRaster().cutLevel = 100;  // inverted above 100: elevation bytes below 155
    // u runs 0, 2, 4 cells: the last two past the grid read its last column (192).
    ColumnSpanFlat(0, 2 << 16, 2 << 16, 0, 0, 2 << 16, 0);
    EXPECT_EQ(f.Picture(), ".cc\n"
                           ".cc\n"
                           ".cc\n"
                           "...\n");
    EXPECT_EQ(PreviewRaster().columnTops[0], SPreviewRaster::kUntouched) << "a cut sample leaves it untouched";
}

TEST(HeightMapSpans, SlopeLightDarkensFallingTerrainAndShadowsFallFromTallColumns)
{
    {
        // From byte 200 down to 100: the light factor 255 - (155 - 55) = 155.
        SpansFixture f(2, 2, 2, 1, {200, 100}, 0);
        ColumnSpanLit(0, 1 << 16, 1 << 16, 0, 0, 1 << 16, 0);
        EXPECT_EQ(f.At(0, 1), 199u * 0x010101u);
        EXPECT_EQ(f.At(1, 1), uint32_t(100 * 155 >> 8) * 0x010101u);
    }
    {
        // A tall first column shades the flat ground from five columns on.
        std::vector<int32_t> levels(10, 10);
        levels[0] = 250;
        SpansFixture f(10, 2, 10, 1, levels, 0);
        ColumnSpanShadowed(0, 9 << 16, 1 << 16, 0, 0, 1 << 16, 0);
        EXPECT_EQ(f.At(2, 1) & 0xFF, uint32_t(10 * 255 >> 8));
        EXPECT_EQ(f.At(4, 1) & 0xFF, uint32_t(10 * 255 >> 8));
        EXPECT_EQ(f.At(5, 1) & 0xFF, uint32_t(10 * (255 * 125 / 256) >> 8));
        EXPECT_EQ(f.At(9, 1) & 0xFF, uint32_t(10 * (255 * 125 / 256) >> 8));
    }
}

TEST(HeightMapSpans, RowSpansWrapAroundGridsOfAnySide)
{
    // Three columns: 0x30, 0x60, 0x90. u steps one cell a pixel across six pixels.
    SpansFixture f(6, 1, 3, 1, {0x30, 0x60, 0x90});
    RowSpanGrey(0, 5, 0, 0, 5 << 16, 0, 0);
    EXPECT_EQ(f.Picture(), "369369\n");
    EXPECT_EQ(f.At(0, 0), 0xFF303030u) << "grey keeps the pixel's alpha";
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 255 - i;
    PreviewRaster().palette = palette;
    PreviewRaster().cutLevel = 0xC0;  // the first column's inverted 0xCF is cut
    PreviewRaster().floorLevel = 0x80;  // elevation bytes above 0x7F are drawn as 0x7F
    // The divisor scales the ends: 0..10 cells over six pixels is 0..5 after the divisor 2.
    RowSpanPalette(0, 5, 0, 2, 0, 10 << 16, 0, 0);
    EXPECT_EQ(f.At(0, 0), 0xFF303030u) << "cut: untouched";
    EXPECT_EQ(f.At(1, 0), 255u - 0x60);
    EXPECT_EQ(f.At(2, 0), 255u - 0x7F);
    EXPECT_EQ(f.At(3, 0), 0xFF303030u);
}

TEST(HeightMapSpans, BackgroundAndBlend)
{
    SpansFixture f(4, 1, 1, 1, {0});
    FillBackgroundSpan(-3, 2, 0);
    EXPECT_EQ(f.At(2, 0), 0x00CCCCCCu);
    EXPECT_EQ(f.At(3, 0), kSpansUnpainted);
    struct Case { int32_t amount; uint32_t pixel, colour, expected; };
    for (const Case& c : {Case{0, 0x00804020, 0, 0x00804020}, Case{-5, 0x00804020, 0, 0x00804020},
                          Case{128, 0xFF804020, 0, 0xFF402010}, Case{64, 0x00000000, 0x00FF8040, 0x003F2010},
                          Case{255, 0xFF804020, 0x00123456, 0x00123456}}) {
        PreviewRaster().blendAmount = c.amount;
        uint32_t p = c.pixel;
        BlendPreviewPixel(p, c.colour);
        EXPECT_EQ(p, c.expected) << c.amount;
    }
}

TEST(HeightMapPreview, ClipOffCutsNothingAndPicturesWiderThanTheColumnTableDraw)
{
    CTerrain3dPreview view;
    view.zoom = 0.5;
    const int32_t side = 9;
    std::vector<uint16_t> grid(size_t(side) * side);
    for (int32_t j = 0; j < side; ++j)
        for (int32_t i = 0; i < side; ++i)
            grid[size_t(j) * side + size_t(i)] = uint16_t(i * 7000 + j * 500);
    // 1500 pixels wide: more columns than the 1024 a table used to hold.
    const int32_t w = 1500, h = 300;
    std::vector<uint32_t> pixels(size_t(w) * h, 0);
    ASSERT_TRUE(DrawTerrainPreview(CiRect(0, 0, h, w), w, view, pixels.data(), grid.data(), side, 0, 65535, true,
                                   true, false));
    EXPECT_EQ(PreviewRaster().cutLevel, 256);
    EXPECT_EQ(PreviewRaster().floorLevel, 1);
    EXPECT_GE(PreviewRaster().columnTops.size(), size_t(w));
    int32_t beyond = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 1024; x < w; ++x)
            beyond += pixels[size_t(y) * w + size_t(x)] != 0;
    EXPECT_GT(beyond, 0) << "columns past 1024 are drawn";
    EXPECT_EQ(PreviewRaster().pixels, nullptr) << "no pointer into the caller's picture is kept";

    // A band that ends below the first level raises every elevation to it without reading
    // outside the colours.
    std::fill(pixels.begin(), pixels.end(), 0u);
    ASSERT_TRUE(DrawTerrainPreview(CiRect(0, 0, h, w), w, view, pixels.data(), grid.data(), side, 0, 100, false,
                                   false, true));
    EXPECT_EQ(PreviewRaster().floorLevel, 256);
}

} // namespace
