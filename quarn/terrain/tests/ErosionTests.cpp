#include "quarn/terrain/Erosion.h"

#include <gtest/gtest.h>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Random.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

class ErosionTest : public TerrainCaseTest {};

// A path of k + 1 entries along row 8 from column 1, falling by 100 a cell from 20000.
SDropPath StraightPath(int32_t k)
{
    SDropPath path;
    path.k = k;
    for (int32_t j = 0; j <= k; ++j) {
        path.x[j] = 1 + j;
        path.y[j] = 8;
        path.z[j] = 20000 - 100 * j;
    }
    return path;
}

TEST(Erosion, APitKeepsItsDropAtTheStart)
{
    const int32_t n = 16;
    Grid16 grid = FlatGrid(n, 30000);
    grid[size_t(5 * n + 5)] = 1000;
    CrtSRand(3);
    SDropPath path;
    TraceDropPath(grid.data(), n, 5, 5, 0, 65535, path);
    EXPECT_EQ(path.k, 0);
    // Above the band's top no path leaves its start either.
    Grid16 ramp(size_t(n * n));
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            ramp[size_t(r * n + c)] = uint16_t(60000 - 100 * c);
    TraceDropPath(ramp.data(), n, 2, 5, 0, 50000, path);
    EXPECT_EQ(path.k, 0);
    // Drops on the flat part stop after six flat steps or in the pit: nothing is carved.
    const Grid16 before = grid;
    Erode(50, grid.data(), n, nullptr, 24, 0, 65535);
    EXPECT_EQ(grid, before);
}

TEST(Erosion, PathsRunDownhillAndWrapAtTheRightEdge)
{
    // Falling to the right from column n - 3 for 20 cells, across the edge, with a wall after.
    const int32_t n = 32, start = n - 3;
    Grid16 grid(size_t(n * n));
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            const int32_t d = (c - start + n) % n;
            grid[size_t(r * n + c)] = uint16_t(d <= 20 ? 40000 - 1000 * d : 60000);
        }
    for (uint32_t seed : {1u, 2u, 3u}) {
        CrtSRand(seed);
        SDropPath path;
        TraceDropPath(grid.data(), n, start, 10, 0, 65535, path);
        ASSERT_GT(path.k, 5) << "seed " << seed;
        bool wrapped = false;
        for (int32_t j = 1; j <= path.k; ++j) {
            EXPECT_LE(path.z[j], path.z[j - 1]);
            wrapped = wrapped || (path.x[j - 1] == n - 1 && path.x[j] == 0);
        }
        EXPECT_TRUE(wrapped) << "seed " << seed;
    }
}

TEST(Erosion, CarvingNeedsTenEntriesAndWidensFromTwentyTwo)
{
    const int32_t n = 64;
    struct SCase {
        int32_t k;
        bool carved;
        bool widened;
    } cases[] = {{8, false, false}, {9, true, false}, {20, true, false}, {21, true, true}};
    for (const SCase& c : cases) {
        Grid16 grid = FlatGrid(n, 30000);
        SDropPath path = StraightPath(c.k);
        for (int32_t j = 0; j <= c.k; ++j)
            grid[size_t(8 * n + path.x[j])] = uint16_t(path.z[j]);
        const Grid16 before = grid;
        EXPECT_EQ(CarveDropPath(grid.data(), n, path, 200), c.carved) << "k " << c.k;
        EXPECT_EQ(grid[size_t(8 * n + 1 + c.k / 2)] < before[size_t(8 * n + 1 + c.k / 2)], c.carved) << "k " << c.k;
        bool widened = false;
        for (int32_t x = 0; x < n; ++x)
            widened = widened || grid[size_t(7 * n + x)] != 30000 || grid[size_t(9 * n + x)] != 30000;
        EXPECT_EQ(widened, c.widened) << "k " << c.k;
        // The last entry is the floor: nothing goes below it.
        for (int32_t j = 0; j <= c.k; ++j)
            EXPECT_GE(grid[size_t(8 * n + path.x[j])], 20000 - 100 * c.k);
    }
}

TEST(Erosion, DepthProfileDeepensTowardTheMiddle)
{
    // Depth 64 deepens by 32 per step (before the smoothing): the profile is clipped at the
    // floor and the smoothing looks ahead.
    SDropPath path;
    path.k = 10;
    for (int32_t j = 0; j <= 10; ++j)
        path.x[j] = j, path.y[j] = 0, path.z[j] = 10000;
    path.z[10] = 0;
    Grid16 grid = FlatGrid(16, 10000);
    ASSERT_TRUE(CarveDropPath(grid.data(), 16, path, 64));
    // Profiled: 9968, 9936, 9904, 9872, 9840, 9808, 9840, 9872, 9904, 9936, 0.
    const int32_t profiled[11] = {9968, 9936, 9904, 9872, 9840, 9808, 9840, 9872, 9904, 9936, 0};
    int32_t once[11], twice[11];
    for (int32_t j = 0; j <= 10; ++j)
        once[j] = (2 * profiled[j] + profiled[std::min(j + 1, 10)] + profiled[std::min(j + 2, 10)]) >> 2;
    for (int32_t j = 0; j <= 10; ++j)
        twice[j] = (2 * once[j] + once[std::min(j + 1, 10)] + once[std::min(j + 2, 10)]) >> 2;
    for (int32_t j = 0; j <= 10; ++j)
        EXPECT_EQ(grid[size_t(j)], twice[j]) << "entry " << j;
}

TEST(Erosion, BrushDropsStartNearThePointAndReseedTheGlobalStream)
{
    const int32_t n = 64;
    Grid16 grid(size_t(n * n));
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            grid[size_t(r * n + c)] = uint16_t(60000 - 800 * c);
    const Grid16 before = grid;
    const CRndSeed saved = CRandom::gs;
    CRandom::gs = CRndSeed(1u);
    const CRndSeed marker = CRandom::gs;
    const SErodePoint point{10, 40}; // grid row n - 40 = 24
    CrtSRand(11);
    Erode(40, grid.data(), n, &point, 200, 0, 65535);
    EXPECT_FALSE(CRandom::gs.sum == marker.sum && CRandom::gs.lags == marker.lags);
    CRandom::gs = saved;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            if (grid[size_t(r * n + c)] != before[size_t(r * n + c)]) {
                // Paths start in columns 6 .. 13 and only run to the right.
                EXPECT_GE(c, 5);
            }
    EXPECT_NE(grid, before);
}

TEST(Erosion, ScheduleQuartersThenDoubles)
{
    SErosionPass passes[8];
    ASSERT_EQ(ErosionSchedule(1024, passes, 8), 3);
    const int32_t expected[3][3] = {{256, 200, 200}, {512, 400, 133}, {1024, 800, 88}};
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(passes[p].side, expected[p][0]);
        EXPECT_EQ(passes[p].drops, expected[p][1]);
        EXPECT_EQ(passes[p].depth, expected[p][2]);
    }
    ASSERT_EQ(ErosionSchedule(32, passes, 8), 2); // 16, then 32
    EXPECT_EQ(passes[0].side, 16);
}

TEST_F(ErosionTest, ErodedTerrainEndsAtItsSideWithinTheBand)
{
    auto terrain = MakeTerrain(64, [](int32_t c, int32_t r) { return uint16_t((c * 37 + r * 91) % 4096 * 16); });
    const CRndSeed saved = CRandom::gs;
    CrtSRand(4);
    ASSERT_EQ(ErodedTerrain(terrain.get(), 0, 65535), kNoErr);
    CRandom::gs = saved;
    EXPECT_EQ(terrain->GridSide(), 64);
    // A band that holds no cell: the erosion cannot start a single path and the smoothing
    // touches nothing, so only the resampling and the equalising remain.
    auto flat = MakeTerrain(64, uint16_t(1000));
    ASSERT_EQ(ErodedTerrain(flat.get(), 2000, 1000), kNoErr);
    const Grid16 cells = Cells(*flat);
    EXPECT_EQ(GridAt(cells, 64, 0, 0), 0);
}

} // namespace
