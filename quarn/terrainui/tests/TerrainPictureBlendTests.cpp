// The pictures panel's blends: composed pictures and blended elevation grids.

#include <gtest/gtest.h>

#include <vector>

#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrainui/TerrainPictureBlend.h"
#include "quarn/terrain/tests/PictureCases.h"

// The two sources weigh against each other in 256ths: at factor 256 source 0 stands alone and at 0
// source 1 does, in modes 1 and 2. In mode 4 the factor holds back source 1 only, so at 128 a
// channel of 0x80 plus half of 0x40 gives 0xA0.
TEST(TerrainPictureBlendTest, ComposedPixelsByModeAndFactor)
{
    struct Case {
        uint32_t p, q;
        int32_t mode, factor;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFF102030u, 0xFF405060u, 1, 0, 0xFF405060u},   // source 1 at 0
        {0xFF102030u, 0xFF405060u, 1, 256, 0xFF102030u}, // source 0 at 256
        {0x00C81060u, 0x00208040u, 2, 128, 0x00201040u}, // the darker of each channel in the middle
        {0x00C81060u, 0x00208040u, 2, 256, 0x00C81060u},
        {0x00C81060u, 0x00208040u, 2, 0, 0x00208040u},
        {0xFF808080u, 0xFFFFFFFFu, 3, 0, 0x00000000u},   // subtract white: black, top byte too
        {0x80808080u, 0x40404040u, 4, 128, 0xA0A0A0A0u}, // add half
        {0x10FF8000u, 0xFFFF00FFu, 5, 0, 0x00FF0000u},   // multiply; top byte 0
        {0x10FF8000u, 0xFFFF00FFu, 0, 128, 0u},          // unknown modes give black
        {0x10FF8000u, 0xFFFF00FFu, 6, 128, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposePixel(c.p, c.q, c.mode, c.factor), c.expected)
            << std::hex << c.p << " " << c.q << std::dec << " mode " << c.mode << " factor " << c.factor;
}

// An unknown mode behaves differently here than in ComposePixel: the elevation stays as it was
// instead of turning to 0. In mode 5 the factor mixes the product with source 0, so 40000 times 0
// at factor 128 still leaves half of 40000, which is 20000.
TEST(TerrainPictureBlendTest, BlendedElevationsByMode)
{
    struct Case {
        uint16_t a, b;
        int32_t mode, factor;
        uint16_t expected;
    };
    const Case cases[] = {
        {1000, 3000, 1, 128, 2000},
        {1000, 3000, 1, 0, 3000},
        {1000, 3000, 1, 256, 1000},
        {5000, 3000, 2, 128, 3000},
        {5000, 3000, 2, 256, 5000},
        {1000, 65535, 3, 0, 0},      // clamped at 0
        {60000, 30000, 4, 0, 65535}, // clamped at 65535
        {65535, 65535, 5, 0, 65535}, // the 32-bit product does not wrap
        {40000, 0, 5, 128, 20000},
        {1234, 65535, 0, 128, 1234}, // unknown modes keep source 0
        {1234, 65535, 9, 128, 1234},
    };
    for (const Case& c : cases) {
        // BlendElevations writes its result over the first grid, so it gets a copy and the failure
        // text can still print the value it started from.
        uint16_t a = c.a;
        BlendElevations(&a, &c.b, 1, c.mode, c.factor);
        EXPECT_EQ(a, c.expected) << c.a << " " << c.b << " mode " << c.mode << " factor " << c.factor;
    }
}

TEST(TerrainPictureBlendTest, BlendDragStopsAtTheEnds)
{
    EXPECT_EQ(StepBlendFactor(128, 600), 256);
    EXPECT_EQ(StepBlendFactor(128, -600), 0);
    // Two units of drag move the factor by one, rounded downwards: 3 becomes +1 and gives 129, but
    // -3 becomes -2 and gives 126. A division that truncates towards zero would give 127.
    EXPECT_EQ(StepBlendFactor(128, 3), 129);
    EXPECT_EQ(StepBlendFactor(128, -3), 126);
}

class TerrainPictureComposeTest : public PictureCaseTest {};

TEST_F(TerrainPictureComposeTest, ComposesEveryPixelAndFailsWithoutAPicture)
{
    auto p = MakePicture(6, 4, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x * 40) << 8; });
    auto q = MakePicture(6, 4, [](int32_t, int32_t y) { return 0xFF000000u | uint32_t(y * 50); });
    // The filler differs from every composed value, so a pixel that ComposePictures skips shows up
    // in the comparison below.
    auto dest = MakePicture(6, 4, [](int32_t, int32_t) { return 0x12345678u; });
    // The arguments run destination, source 1, mode, source 0, factor, whereas ComposePixel takes
    // source 0 first. Swapping them would turn the factor round.
    ASSERT_TRUE(ComposePictures(dest.get(), q.get(), 2, p.get(), 128));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(PixelAt(dest.get(), x, y), ComposePixel(PixelAt(p.get(), x, y), PixelAt(q.get(), x, y), 2, 128));
    EXPECT_FALSE(ComposePictures(dest.get(), nullptr, 1, p.get(), 0));
}

TEST_F(TerrainPictureComposeTest, SourcesBlendIntoTheTerrainOrLeaveSourceZero)
{
    CTerrainEditor editor;
    editor.pictureSources[0].kind = CTerrainEditor::kSourceGrey25;
    editor.pictureSources[1].kind = CTerrainEditor::kSourceGrey75;
    auto terrain = Terrain(16, [](int32_t, int32_t) { return uint16_t(9); });
    editor.blendMode = 2;
    editor.blendFactor = 128;
    ASSERT_EQ(BlendSourcesIntoTerrain(terrain.get(), editor), kNoErr);
    // The 25 percent grey is 0x3FFF and the 75 percent grey 0xBFFF, so the darker one wins at the
    // middle factor.
    EXPECT_EQ(Cell(*terrain, 3, 5), 0x3FFF);
    editor.blendMode = 4;
    editor.blendFactor = 0;
    ASSERT_EQ(BlendSourcesIntoTerrain(terrain.get(), editor), kNoErr);
    // The sum is 0xFFFE, one below the clamp at 65535, so it is seen in full.
    EXPECT_EQ(Cell(*terrain, 15, 15), 0x3FFF + 0xBFFF);
    editor.blendMode = 0;
    ASSERT_EQ(BlendSourcesIntoTerrain(terrain.get(), editor), kNoErr);
    // The terrain held 0xFFFE from the blend before, so an unknown mode writes source 0 into it
    // and does not just leave it alone.
    EXPECT_EQ(Cell(*terrain, 0, 0), 0x3FFF);
    EXPECT_EQ(BlendSourcesIntoTerrain(nullptr, editor), kErrInvalidParameter);
}
