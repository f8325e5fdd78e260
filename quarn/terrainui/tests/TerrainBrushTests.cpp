#include "quarn/terrainui/TerrainBrush.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "quarn/terrain/tests/PictureCases.h"

namespace {

constexpr uint32_t kCircle = FourCC("circ");
constexpr uint32_t kPicture = FourCC("squa");

// A brush of radius r on a side-n grid with the given strength settings.
void ReadyBrush(CTerrainBrush& brush, int32_t n, int32_t r, double hardness, double flow)
{
    brush.size = float(2.0 * r / n);
    brush.hardness = hardness;
    brush.flow = flow;
    ASSERT_TRUE(brush.BuildMask(n, nullptr, kCircle));
    ASSERT_EQ(brush.maskRadius, r);
}

// The cells that differ from v.
std::vector<std::pair<int32_t, int32_t>> Changed(const Grid16& g, int32_t n, uint16_t v)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            if (GridAt(g, n, r, c) != v)
                out.emplace_back(c, r);
    return out;
}

} // namespace

TEST(TerrainBrushTest, SettingsGiveStrengthAndRadius)
{
    CTerrainBrush brush;
    EXPECT_DOUBLE_EQ(brush.Strength(), 0.0625); // initial hardness and flow
    brush.hardness = 10.0;
    brush.flow = 0.4;
    EXPECT_DOUBLE_EQ(brush.Strength(), 1.0);
    brush.hardness = 0.01;
    EXPECT_DOUBLE_EQ(brush.Strength(), 0.01);

    struct Case {
        float size;
        int32_t n;
        int32_t radius;
    } cases[] = {{0.01f, 16, 1}, {0.5f, 64, 16}, {1.0f, 64, 32}, {3.0f, 64, 32}, {0.3f, 100, 15}};
    for (const Case& c : cases) {
        brush.size = c.size;
        EXPECT_EQ(brush.RadiusFor(c.n), c.radius) << c.size << " on " << c.n;
        EXPECT_LE(brush.size, 1.0f);
    }
}

TEST(TerrainBrushTest, BrushTowardsFloorsWithoutOverflow)
{
    struct Case {
        uint16_t e;
        int32_t t;
        uint32_t w;
        uint16_t expected;
    } cases[] = {{0, 65535, 65535, 65534}, {65535, 0, 65535, 0}, {0, 60000, 65535, 59999},
                 {100, 0, 32768, 50},      {100, 101, 32768, 100}, {101, 100, 32768, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(BrushTowards(c.e, c.t, c.w), c.expected) << c.e << " -> " << c.t;
}

TEST(TerrainBrushTest, RoundStampStaysInsideRadiusAndStampsOnce)
{
    const int32_t n = 32, r = 5;
    CTerrainBrush brush;
    ReadyBrush(brush, n, r, 2.0, 0.5);
    // The circular mask has zero weight at distance R or more.
    for (int32_t row = 0; row < 2 * r; ++row)
        for (int32_t k = 0; k < 2 * r; ++k) {
            const int32_t dx = k - r, dy = row - r;
            if (dx * dx + dy * dy >= r * r) {
                EXPECT_EQ(brush.Mask()[row * 2 * r + k], 0) << dx << "," << dy;
            }
        }
    Grid16 g = FlatGrid(n, 1000);
    brush.ApplySegment(g.data(), n, false, false, 16, 16, 16, 16);
    const auto changed = Changed(g, n, 1000);
    ASSERT_FALSE(changed.empty());
    for (const auto& [c, row] : changed)
        EXPECT_LT((c - 16) * (c - 16) + (row - 16) * (row - 16), r * r);
    // One stamp only: the centre moved exactly once toward 65535.
    EXPECT_EQ(GridAt(g, n, 16, 16), BrushTowards(1000, 65535, brush.Mask()[r * 2 * r + r]));
}

TEST(TerrainBrushTest, FullStrengthLandsWithinOneUnit)
{
    CTerrainBrush brush;
    ReadyBrush(brush, 16, 2, 10.0, 1.0);
    brush.level = 60000;
    Grid16 g = FlatGrid(16, 0);
    brush.ApplySegment(g.data(), 16, false, false, 8, 8, 8, 8);
    EXPECT_GE(GridAt(g, 16, 8, 8), 59999);
    EXPECT_LE(GridAt(g, 16, 8, 8), 60000);
}

TEST(TerrainBrushTest, ModesMoveTowardTheirTargets)
{
    const int32_t n = 16;
    CTerrainBrush brush;
    ReadyBrush(brush, n, 1, 10.0, 1.0); // a one-cell stamp at full strength
    const Grid16 base = FlatGrid(n, 5000), result = FlatGrid(n, 40000);
    ASSERT_EQ(brush.TakeBaseSnapshot(base.data(), n), 0);
    ASSERT_EQ(brush.TakeResultSnapshot(result.data(), n), 0);

    struct Case {
        int32_t mode;
        int32_t level;
        bool option;
        uint16_t start;
        uint16_t near; // the centre lands within one unit of this
    } cases[] = {
        {CTerrainBrush::kToLevel, 65535, false, 30000, 65535},
        {CTerrainBrush::kToLevel, 65535, true, 30000, 0}, // Option: 65535 - level
        {CTerrainBrush::kToLevel, 10000, true, 30000, 55535},
        {CTerrainBrush::kToResult, 0, false, 20000, 40000},
        {CTerrainBrush::kToResult, 0, true, 20000, 5000}, // acts as toward the base
        {CTerrainBrush::kToBase, 0, false, 20000, 5000},
        {CTerrainBrush::kToBase, 0, true, 20000, 40000},
        {CTerrainBrush::kLowerToLevel, 10000, false, 30000, 10000},
        {CTerrainBrush::kLowerToLevel, 50000, false, 30000, 30000}, // never raises
        {CTerrainBrush::kLowerToLevel, 50000, true, 30000, 50000},  // acts as raise
        {CTerrainBrush::kRaiseToLevel, 10000, false, 30000, 30000}, // never lowers
        {CTerrainBrush::kRaiseToLevel, 50000, false, 30000, 50000},
        {CTerrainBrush::kErode, 65535, false, 30000, 30000}, // no stamp
    };
    for (const Case& c : cases) {
        brush.mode = c.mode;
        brush.level = c.level;
        Grid16 g = FlatGrid(n, c.start);
        brush.ApplySegment(g.data(), n, c.option, false, 7, 7, 7, 7);
        EXPECT_NEAR(GridAt(g, n, 7, 7), c.near, 1) << "mode " << c.mode << " option " << c.option;
        EXPECT_EQ(brush.level, c.level);
    }
}

TEST(TerrainBrushTest, SnapshotModesNeedTheirSnapshotAndFollowTheSide)
{
    CTerrainBrush brush;
    ReadyBrush(brush, 16, 1, 10.0, 1.0);
    brush.mode = CTerrainBrush::kToResult;
    Grid16 g = FlatGrid(16, 300);
    brush.ApplySegment(g.data(), 16, false, false, 4, 4, 4, 4);
    EXPECT_EQ(Changed(g, 16, 300).size(), 0u); // no result snapshot yet

    const Grid16 small = FlatGrid(8, 9000);
    ASSERT_EQ(brush.TakeResultSnapshot(small.data(), 8), 0);
    brush.ApplySegment(g.data(), 16, false, false, 4, 4, 4, 4);
    EXPECT_EQ(brush.resultSide, 16);
    EXPECT_EQ(brush.ResultSnapshot().size(), 256u);
    EXPECT_NEAR(GridAt(g, 16, 4, 4), 9000, 1);
}

TEST(TerrainBrushTest, SegmentsWalkCellByCellAndSkipTheFarEnd)
{
    const int32_t n = 16;
    CTerrainBrush brush;
    ReadyBrush(brush, n, 1, 10.0, 1.0); // one cell per stamp, advancing one step
    struct Case {
        int32_t x0, y0, x, y;
        std::vector<std::pair<int32_t, int32_t>> stamped; // sorted by row, then column
    } cases[] = {
        {2, 8, 6, 8, {{2, 8}, {3, 8}, {4, 8}, {5, 8}}},
        {6, 8, 2, 8, {{2, 8}, {3, 8}, {4, 8}, {5, 8}}}, // walks from the smaller x: 6 is left out
        {5, 2, 5, 5, {{5, 3}, {5, 4}, {5, 5}}},         // walks down from the larger y: 2 is left out
        {1, 1, 4, 3, {{1, 1}, {2, 2}, {3, 3}}},         // x major, y rounded up
        {3, 4, 1, 1, {{1, 2}, {2, 3}, {3, 4}}},         // y major from (3, 4), x truncated
    };
    for (const Case& c : cases) {
        Grid16 g = FlatGrid(n, 0);
        brush.ApplySegment(g.data(), n, false, false, c.x, c.y, c.x0, c.y0);
        EXPECT_EQ(Changed(g, n, 0), c.stamped) << c.x0 << "," << c.y0 << " -> " << c.x << "," << c.y;
    }
}

TEST(TerrainBrushTest, RightEdgeClipsOrWraps)
{
    const int32_t n = 16;
    CTerrainBrush brush;
    ReadyBrush(brush, n, 3, 2.0, 1.0);
    Grid16 clipped = FlatGrid(n, 0), wrapped = FlatGrid(n, 0);
    brush.ApplySegment(clipped.data(), n, false, false, 15, 8, 15, 8);
    brush.ApplySegment(wrapped.data(), n, false, true, 15, 8, 15, 8);
    for (int32_t c = 0; c < 12; ++c)
        EXPECT_EQ(GridAt(clipped, n, 8, c), 0) << c;
    EXPECT_GT(GridAt(clipped, n, 8, 15), 0);
    EXPECT_GT(GridAt(wrapped, n, 8, 0), 0);  // column 16 comes back as column 0
    EXPECT_GT(GridAt(wrapped, n, 8, 1), 0);
    EXPECT_EQ(GridAt(wrapped, n, 8, 2), 0);  // column 18 is at distance R
    // A window wholly outside the grid changes nothing, wrapped or not.
    Grid16 far = FlatGrid(n, 0);
    brush.ApplySegment(far.data(), n, false, true, 40, 8, 40, 8);
    EXPECT_TRUE(Changed(far, n, 0).empty());
}

class TerrainBrushPictureTest : public PictureCaseTest {};

TEST_F(TerrainBrushPictureTest, PictureMaskIsShapedAndMustFit)
{
    CTerrainBrush brush;
    brush.size = 0.01f;
    brush.hardness = 10.0;
    brush.flow = 1.0;
    // Size 0.01 on side 16: radius 1, so a 2 x 2 picture; white top row, black bottom row.
    auto tiny = MakePicture(2, 2, [](int32_t, int32_t y) { return y == 0 ? 0xFFFFFFu : 0u; });
    ASSERT_TRUE(brush.BuildMask(16, tiny.get(), kPicture));
    EXPECT_EQ(brush.maskRadius, 1);
    EXPECT_EQ(brush.Mask()[0], 0); // offset (-1, -1)
    EXPECT_EQ(brush.Mask()[3], 65535); // centre row (dy 0) reads the picture upside down

    brush.size = 0.5f;
    auto big = MakePicture(16, 16, [](int32_t, int32_t) { return 0xFFFFFFu; });
    ASSERT_TRUE(brush.BuildMask(32, big.get(), kPicture)); // radius 8
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(brush.Mask()[i], 0);      // first row
        EXPECT_EQ(brush.Mask()[i * 16], 0); // first column
    }
    EXPECT_GT(brush.Mask()[8 * 16 + 8], 0);
    EXPECT_FALSE(brush.BuildMask(16, big.get(), kPicture)); // radius 4 needs 8 x 8
    EXPECT_EQ(brush.Mask(), nullptr);
}
