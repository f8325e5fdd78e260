/*
 * Checks three height generators: lattice noise, the classic fractal and the ridged fractal. The
 * ridged code keeps its position and shape in RidgedState() and takes its random draws from
 * CRandom::gs, so results depend on what ran before. Each ridged test therefore starts from a
 * default state, and the fixture puts both globals back afterwards. Calls within a test are
 * order-dependent, because one press can move the state the next one starts from.
 */
#include "quarn/terrain/NewTerrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "quarn/terrain/RidgedNoise.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

class NewTerrainTest : public TerrainCaseTest {
protected:
    void SetUp() override
    {
        savedState_ = RidgedState();
        savedSeed_ = CRandom::gs;
    }
    void TearDown() override
    {
        RidgedState() = savedState_;
        CRandom::gs = savedSeed_;
    }

private:
    SRidgedState savedState_;
    CRndSeed savedSeed_;
};

TEST(ClassicNoise, ZeroAtLatticePointsAndBoundedBetween)
{
    CrtSRand(17);
    BuildClassicNoiseTables();
    // All coordinates are whole numbers, negative ones and values past 255 included, so an error
    // in wrapping the lattice index shows as a non-zero result.
    for (double x : {0.0, 1.0, -3.0, 255.0, 1000.0})
        for (double y : {0.0, 7.0, -12.0})
            EXPECT_EQ(ClassicNoise3D(x, y, 2.0), 0.0) << x << " " << y;
    double lo = 0, hi = 0;
    for (int32_t k = 0; k < 2000; ++k) {
        // Holding z at 0.5 keeps every sample off the lattice planes. The checks on lo and hi then
        // reject a noise that is flat as well as one that overshoots.
        const double v = ClassicNoise3D(k * 0.173, k * 0.311, 0.5);
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    EXPECT_LT(lo, -0.1);
    EXPECT_GT(hi, 0.1);
    EXPECT_LE(hi, 1.5);
    EXPECT_GE(lo, -1.5);
    // Far from the lattice's origin the noise stays defined.
    EXPECT_TRUE(std::isfinite(ClassicNoise3D(-1.0e12, 3.5, 1e300)));
}

TEST_F(NewTerrainTest, ClassicFractalLeavesAZeroBorderAndTheWholeRange)
{
    // The ramp peaks at 63 * 500 + 63 * 300 = 50400, so neither the zero border nor the 65535
    // maximum can be left over from the input.
    auto terrain = MakeTerrain(64, [](int32_t c, int32_t r) { return uint16_t(c * 500 + r * 300); });
    CrtSRand(5);
    ASSERT_EQ(ClassicFractal(terrain.get()), kNoErr);
    ASSERT_EQ(terrain->GridSide(), 64);
    const Grid16 cells = Cells(*terrain);
    for (int32_t k = 0; k < 64; ++k) {
        ASSERT_EQ(GridAt(cells, 64, 0, k), 0);
        ASSERT_EQ(GridAt(cells, 64, 63, k), 0);
        ASSERT_EQ(GridAt(cells, 64, k, 0), 0);
        ASSERT_EQ(GridAt(cells, 64, k, 63), 0);
    }
    EXPECT_EQ(*std::max_element(cells.begin(), cells.end()), 65535);
}

TEST_F(NewTerrainTest, RidgedTestCodeContinuesTheReliefEastward)
{
    const int32_t n = 32;
    RidgedState() = SRidgedState{};
    Grid16 first(size_t(n * n)), second(size_t(n * n));
    RidgedFractal(FourCC("test"), first.data(), n, false, false, false);
    RidgedFractal(FourCC("test"), second.data(), n, false, false, false);
    // The second press starts where the first ended: its column 0 must match the first one's
    // column 31, with one unit allowed for rounding.
    for (int32_t r = 0; r < n; ++r)
        EXPECT_NEAR(GridAt(second, n, r, 0), GridAt(first, n, r, n - 1), 1) << "row " << r;
    EXPECT_NE(first, second);
    // Without flags or test code a press repeats itself.
    Grid16 again(size_t(n * n)), repeat(size_t(n * n));
    RidgedFractal(0, again.data(), n, false, false, false);
    RidgedFractal(0, repeat.data(), n, false, false, false);
    EXPECT_EQ(again, repeat);
    // 'twst' moves back by one width.
    RidgedFractal(FourCC("twst"), repeat.data(), n, false, false, false);
    for (int32_t r = 0; r < n; ++r)
        EXPECT_NEAR(GridAt(repeat, n, r, n - 1), GridAt(again, n, r, 0), 1);
}

TEST_F(NewTerrainTest, RidgedDrawsComeFromTheGlobalStreamAndNewShapesTakeEffect)
{
    const int32_t n = 16;
    RidgedState() = SRidgedState{};
    CRandom::gs = CRndSeed(42u);
    Grid16 a(size_t(n * n)), b(size_t(n * n));
    RidgedFractal(0, a.data(), n, true, true, false);
    const SRidgedState drawn = RidgedState();
    EXPECT_GE(drawn.scale, 0.5);
    EXPECT_LE(drawn.scale, 4.5);
    EXPECT_NE(drawn.ox, 1.0f);
    // The first press changed both the state and the stream, so both must be reset before the
    // second can give equal cells.
    RidgedState() = SRidgedState{};
    CRandom::gs = CRndSeed(42u);
    RidgedFractal(0, b.data(), n, true, true, false);
    EXPECT_EQ(a, b);
    // A new H changes the spectral weights, not only the first octave.
    const double p[3] = {3.3, 4.4, 0.5};
    RidgedState().H = 0.5;
    const double soft = RidgedMultifractal3D(p, 2.1, 8, 2.0);
    RidgedState().H = 1.2;
    const double sharp = RidgedMultifractal3D(p, 2.1, 8, 2.0);
    // Going back to the earlier H must give exactly the earlier value, which fails if weights
    // computed for 1.2 are still in use.
    RidgedState().H = 0.5;
    EXPECT_EQ(RidgedMultifractal3D(p, 2.1, 8, 2.0), soft);
    EXPECT_NE(soft, sharp);
}

} // namespace
