// The fractal relief of a new terrain, its steps on the elevation grid and the small numeric
// services beside it.

#include "quarn/terrain/TerrainSynthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/terrain/HeightField.h"

namespace {

class TerrainSynthesisTest : public PooledTest {
protected:
    // Makes one 512 by 512 relief and returns a copy of its samples, so the result outlives the
    // height field. The seed is set just before the synthesis, which lets two calls with the same
    // number be compared.
    std::vector<uint16_t> Generate(uint32_t seed)
    {
        std::unique_ptr<C3dHeightField> terrain(CreateHeightField(false));
        CrtSRand(seed);
        int32_t side = 0;
        EXPECT_EQ(GenerateFractalHeights(terrain.get(), side), kNoErr);
        EXPECT_EQ(side, 512);
        EXPECT_EQ(terrain->GridSide(), 512);
        // The grid memory is read while this holder is held. Being declared after the field, the
        // holder is destroyed before it.
        C3dHeightField::CMemHolder holder(false, terrain.get());
        EXPECT_TRUE(holder.IsHeld());
        return std::vector<uint16_t>(terrain->Grid(), terrain->Grid() + 512 * 512);
    }
};

TEST_F(TerrainSynthesisTest, TheGeneratedReliefIsLowAtItsBorderAndSpansTheRange)
{
    const std::vector<uint16_t> grid = Generate(11);
    const auto [low, high] = std::minmax_element(grid.begin(), grid.end());
    EXPECT_EQ(*low, 0);
    EXPECT_GE(*high, 65000);
    // Row 256, column 256: the border is flattened, so the middle shows that relief is left inside
    // it.
    uint32_t borderMax = 0, middle = grid[256 * 512 + 256];
    // One pass covers the first row, the last row, the first column and the last column.
    for (int32_t k = 0; k < 512; ++k)
        borderMax = std::max<uint32_t>({borderMax, grid[k], grid[511 * 512 + k], grid[k * 512], grid[k * 512 + 511]});
    EXPECT_EQ(borderMax, 0u);
    EXPECT_GT(middle, 0u);
    EXPECT_EQ(Generate(11), grid) << "the same seed gives the same relief";
    EXPECT_NE(Generate(12), grid);
}

TEST_F(TerrainSynthesisTest, GridStepsKeepTheirRanges)
{
    // Lowest to 0, highest one step short of 65535; a flat grid has no range and becomes 0.
    std::vector<uint16_t> spread = {100, 200, 300, 400};
    NormaliseHeights(spread.data(), 2);
    // These values fit (h - 101) * 65535 / 300 with the fraction cut: 200 gives 99 * 218.45 =
    // 21626.55, stored as 21626. The lowest height would come out below zero and is held at 0.
    EXPECT_EQ(spread, (std::vector<uint16_t>{0, 21626, 43471, 65316}));
    std::vector<uint16_t> flat(9, 777);
    NormaliseHeights(flat.data(), 3);
    EXPECT_EQ(flat, std::vector<uint16_t>(9, 0));

    std::vector<uint16_t> square(9, 7);
    ZeroBorder(square.data(), 3);
    // A 3 by 3 grid has one inner cell, index 4, and it must survive.
    EXPECT_EQ(square, (std::vector<uint16_t>{0, 0, 0, 0, 7, 0, 0, 0, 0}));

    std::vector<uint16_t> falloff(16, 1000);
    GaussianFalloff(falloff.data(), 4);
    EXPECT_EQ(falloff[2 * 4 + 2], 1000) << "the middle keeps its height";
    // exp(-3.2) is about 0.0408, so 1000 becomes 40.8 and is cut to 40.
    EXPECT_EQ(falloff[0], 40) << "exp(-3.2) at the corner";

    // Displacement stays inside 0..65535 and always allows a change of at least 1.
    CrtSRand(3);
    bool moved = false;
    for (int32_t round = 0; round < 200; ++round) {
        // The heights start at both ends of the 16-bit range. A step that wrapped from 0 to 65535
        // would show up below as a difference far above 1.
        std::vector<uint16_t> ends = {0, 65535, 0, 65535};
        RandomDisplace(ends.data(), 2, 1);
        for (size_t k = 0; k < ends.size(); ++k) {
            const int32_t start = k % 2 ? 65535 : 0;
            EXPECT_LE(std::abs(int32_t(ends[k]) - start), 1);
            moved = moved || ends[k] != start;
        }
    }
    EXPECT_TRUE(moved);
}

TEST_F(TerrainSynthesisTest, NumericServices)
{
    struct SCase {
        double x;
        int32_t n;
        double expected;
    };
    // Negative exponents give the reciprocal, as 2 to the -3 is 1/8, and an odd power keeps the
    // sign of a negative base.
    const SCase powers[] = {{2, -3, 0.125}, {1.7, 1, 1.7}, {3, 0, 1}, {2, 10, 1024}, {-2, 3, -8}, {0.5, -2, 4}};
    for (const SCase& c : powers)
        EXPECT_DOUBLE_EQ(PowInt(c.x, c.n), c.expected) << c.x << "^" << c.n;
    EXPECT_DOUBLE_EQ(PowInt(2, -31), std::ldexp(1.0, -31));

    double v3[3] = {3, 0, 4};
    Normalize3(v3);
    EXPECT_DOUBLE_EQ(v3[0], 0.6);
    EXPECT_DOUBLE_EQ(v3[2], 0.8);
    double v2[2] = {0, 0};
    Normalize2(v2);
    // A vector of length zero is divided by its length all the same, so both parts become NaN;
    // callers must expect that.
    EXPECT_TRUE(std::isnan(v2[0]) && std::isnan(v2[1]));

    CrtSRand(5);
    double low = 1, high = 0;
    for (int32_t k = 0; k < 100000; ++k) {
        const double r = Random01();
        low = std::min(low, r), high = std::max(high, r);
        EXPECT_FALSE(RandomChance(0));
        // The two ends of the chance scale: 0 must not hit in any round and 32768 must hit in
        // each.
        EXPECT_TRUE(RandomChance(32768));
    }
    EXPECT_GE(low, 0.0);
    EXPECT_LE(high, 1.0);
    EXPECT_GT(high, 0.999) << "the whole range is reached";
}

TEST_F(TerrainSynthesisTest, TextureCoordinatesAreFoundWithAndWithoutLocators)
{
    for (const bool located : {false, true}) {
        // The locators are built while the mesh is still empty, so in the located round each later
        // AddUV has to keep them up to date for the search to succeed.
        C3dTriangleMesh mesh;
        if (located)
            ASSERT_EQ(mesh.BuildLocators(), 0);
        for (int32_t i = 0; i < 40; ++i) {
            const C2Vector uv(float(i) * 0.125f, 0.5f);
            ASSERT_TRUE(mesh.AddUV(&uv));
        }
        EXPECT_EQ(mesh.LocatorsActive(), located);
        // 20 * 0.125 is exactly 2.5 in a float, so the hit is index 20. The miss has the same
        // first coordinate and differs in the second, which proves that both are compared.
        const float hit[2] = {2.5f, 0.5f}, miss[2] = {2.5f, 0.25f};
        EXPECT_EQ(FindUVIndex(&mesh, hit), 20) << located;
        EXPECT_EQ(FindUVIndex(&mesh, miss), -1) << located;
    }
    const float any[2] = {0, 0};
    EXPECT_EQ(FindUVIndex(nullptr, any), -1);
}

} // namespace
