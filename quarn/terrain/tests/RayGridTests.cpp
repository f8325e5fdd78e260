#include "quarn/terrain/RayGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/terrain/HeightField.h"

namespace {

class RayGridTest : public PooledTest {};

TEST_F(RayGridTest, LevelPlanBySide)
{
    struct Case {
        int32_t side, levels, blocks0, block1, blocks1;
    } cases[] = {
        {16, 0, 0, 0, 0},      {32, 1, 2, 0, 0},       {64, 2, 4, 64, 1},      {128, 2, 8, 128, 1},
        {256, 2, 16, 128, 2},  {512, 1, 32, 0, 0},     {1024, 2, 64, 128, 8},  {2048, 2, 128, 128, 16},
        {4096, 2, 256, 128, 32}, {100, 0, 0, 0, 0},    {48, 0, 0, 0, 0},       {8192, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> grid(size_t(c.side) * c.side, 7);
        SRayGrid g;
        g.base = grid.data();
        ASSERT_EQ(g.Build(c.side, nullptr, 1), kNoErr) << c.side;
        EXPECT_EQ(g.levelCount, uint32_t(c.levels)) << c.side;
        EXPECT_DOUBLE_EQ(g.clipFloor, -0.01);
        EXPECT_DOUBLE_EQ(g.clipCeiling, 65535.01);
        if (c.levels >= 1) {
            EXPECT_EQ(g.levels[0].blockSize, 16);
            EXPECT_EQ(g.levels[0].blocksPerRow, c.blocks0) << c.side;
        }
        if (c.levels == 2) {
            EXPECT_EQ(g.levels[1].blockSize, c.block1) << c.side;
            EXPECT_EQ(g.levels[1].blocksPerRow, c.blocks1) << c.side;
            EXPECT_DOUBLE_EQ(g.levels[1].inverseBlockSize, 1.0 / c.block1);
        }
    }
}

// Every block's range equals a brute-force scan of its cell corners, the last row and column
// of cells reading the clamped last vertex; the coarse level covers the fine one.
TEST_F(RayGridTest, CellRangesMatchBruteForce)
{
    const int32_t n = 64;
    std::vector<uint16_t> grid(size_t(n) * n);
    uint32_t state = 12345;
    for (uint16_t& v : grid) {
        state = state * 1103515245u + 12345u;
        v = uint16_t(state >> 16);
    }
    // A peak on the last vertex, reached only through the clamped corners of the last cell.
    grid[size_t(n) * n - 1] = 65535;
    SRayGrid g;
    g.base = grid.data();
    ASSERT_EQ(g.Build(n, nullptr, 1), kNoErr);
    ASSERT_EQ(g.levelCount, 2u);
    auto at = [&](int32_t j, int32_t i) {
        return grid[std::min(i, n - 1) + std::min(j, n - 1) * n];
    };
    for (int32_t b = 0; b < 4; ++b) {
        for (int32_t a = 0; a < 4; ++a) {
            uint16_t lo = 65535, hi = 0;
            for (int32_t j = b * 16; j <= b * 16 + 16; ++j)
                for (int32_t i = a * 16; i <= a * 16 + 16; ++i) {
                    lo = std::min(lo, at(j, i));
                    hi = std::max(hi, at(j, i));
                }
            EXPECT_EQ(g.levels[0].cellRanges.At(a, b).minimum, lo) << a << "," << b;
            EXPECT_EQ(g.levels[0].cellRanges.At(a, b).maximum, hi) << a << "," << b;
        }
    }
    EXPECT_EQ(g.levels[0].cellRanges.At(3, 3).maximum, 65535);
    const auto all = std::minmax_element(grid.begin(), grid.end());
    EXPECT_EQ(g.levels[1].cellRanges.At(0, 0).minimum, *all.first);
    EXPECT_EQ(g.levels[1].cellRanges.At(0, 0).maximum, *all.second);

    // Another record over the same elevations takes a copy equal to what it would build.
    SRayGrid copy;
    copy.base = grid.data();
    ASSERT_EQ(copy.CopyLevels(g), kNoErr);
    ASSERT_EQ(copy.levelCount, g.levelCount);
    EXPECT_EQ(copy.side, n);
    for (uint32_t r = 0; r < g.levelCount; ++r) {
        const CGrid& built = g.levels[r];
        const CGrid& copied = copy.levels[r];
        EXPECT_EQ(copied.blockSize, built.blockSize);
        EXPECT_EQ(copied.blocksPerRow, built.blocksPerRow);
        for (int32_t b = 0; b < built.blocksPerRow; ++b)
            for (int32_t a = 0; a < built.blocksPerRow; ++a) {
                EXPECT_EQ(copied.cellRanges.At(a, b).minimum, built.cellRanges.At(a, b).minimum);
                EXPECT_EQ(copied.cellRanges.At(a, b).maximum, built.cellRanges.At(a, b).maximum);
            }
    }
    EXPECT_NE(copy.pyramid, nullptr);
}

// Every block of the full pyramid, at every level, holds the lowest and highest corner of the
// cells it covers; blocks on the far edge cover only the cells that exist. A side without
// block levels gets the pyramid too, and the render threads' records share the first one's.
TEST_F(RayGridTest, FullPyramidRangesMatchBruteForce)
{
    for (int32_t n : {2, 3, 5, 37, 64}) {
        std::vector<uint16_t> grid(size_t(n) * n);
        uint32_t state = 777u + uint32_t(n);
        for (uint16_t& v : grid) {
            state = state * 1103515245u + 12345u;
            v = uint16_t(state >> 16);
        }
        SRayGrid g;
        g.base = grid.data();
        ASSERT_EQ(g.Build(n, nullptr, 1), kNoErr) << n;
        ASSERT_EQ(g.pyramid, &g.ownPyramid);
        const CHeightPyramid& p = *g.pyramid;
        ASSERT_EQ(p.Side(), n);
        ASSERT_GE(p.LevelCount(), 1);
        EXPECT_EQ(p.Width(p.LevelCount() - 1), 1) << n;
        for (int32_t level = 0; level < p.LevelCount(); ++level) {
            const int32_t cellsPerBlock = 1 << CHeightPyramid::LevelShift(level);
            ASSERT_EQ(p.Width(level), (n - 1 + cellsPerBlock - 1) / cellsPerBlock) << n << " " << level;
            for (int32_t b = 0; b < p.Width(level); ++b) {
                for (int32_t a = 0; a < p.Width(level); ++a) {
                    uint16_t lo = 65535, hi = 0;
                    for (int32_t j = b * cellsPerBlock; j <= std::min((b + 1) * cellsPerBlock, n - 1); ++j)
                        for (int32_t i = a * cellsPerBlock; i <= std::min((a + 1) * cellsPerBlock, n - 1); ++i) {
                            lo = std::min(lo, grid[i + j * n]);
                            hi = std::max(hi, grid[i + j * n]);
                        }
                    EXPECT_EQ(p.At(level, a, b).minimum, lo) << n << " " << level << " " << a << "," << b;
                    EXPECT_EQ(p.At(level, a, b).maximum, hi) << n << " " << level << " " << a << "," << b;
                }
            }
        }
        // The box walk's cell nodes: each cell's four corners, [65535, 0] beyond the grid.
        if (!p.HasNodes())
            continue;
        const int32_t factor = 1 << CHeightPyramid::kShift;
        for (int32_t row = 0; row < factor * p.Width(0); ++row)
            for (int32_t column = 0; column < factor * p.Width(0); ++column) {
                uint16_t lo = 65535, hi = 0;
                if (row < n - 1 && column < n - 1)
                    for (int32_t j : {row, row + 1})
                        for (int32_t i : {column, column + 1}) {
                            lo = std::min(lo, grid[i + j * n]);
                            hi = std::max(hi, grid[i + j * n]);
                        }
                const SHeightCellNode& node = p.CellNode(column / factor, row / factor);
                const int32_t at = column % factor + factor * (row % factor);
                EXPECT_EQ(node.minimum[at], lo) << n << " cell " << column << "," << row;
                EXPECT_EQ(node.maximum[at], hi) << n << " cell " << column << "," << row;
            }
    }
    std::unique_ptr<C3dHeightField> t(CreateHeightField(false));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->SetGridSide(64), kNoErr);
    {
        C3dHeightField::CMemHolder holder(true, t.get());
        ASSERT_EQ(t->RebuildRayStates(), kNoErr);
    }
    const SRayGrid& first = t->RayGridFor(0);
    ASSERT_EQ(first.pyramid, &first.ownPyramid);
    for (int32_t i = 1; i < t->ProcessorCount() && i < int32_t(kRenderThreadSlots); ++i) {
        EXPECT_EQ(t->RayGridFor(i).pyramid, &first.ownPyramid) << i;
        EXPECT_EQ(t->RayGridFor(i).ownPyramid.LevelCount(), 0) << i;
    }
}

// A displacement texture of constant value 1 at level 1.
class ConstantDisplacement : public CDisplacementSource {
public:
    bool present = true;
    int samples = 0;
    bool HasDisplacement(C3dHeightField&, float& level, bool& procedural) override
    {
        level = 1.0f;
        procedural = true;
        return present;
    }
    void Sample(C3dHeightField&, double, double, float rgb[3], float& value) override
    {
        ++samples;
        rgb[0] = rgb[1] = rgb[2] = 1.0f;
        value = 0.0f;
    }
};

class DisplacementTest : public RayGridTest {
protected:
    void SetUp() override { SRayGrid::sDisplacementSource = &source; }
    void TearDown() override { SRayGrid::sDisplacementSource = nullptr; }
    ConstantDisplacement source;
};

TEST_F(DisplacementTest, ConstantDisplacementSaturatesHeightsAndPyramid)
{
    std::unique_ptr<C3dHeightField> t(CreateHeightField(false));
    ASSERT_EQ(t->SetGridSide(32), kNoErr);
    C3dHeightField::CMemHolder holder(true, t.get());
    std::fill(t->Grid(), t->Grid() + 32 * 32, uint16_t(1000));
    ASSERT_EQ(t->BuildRayAccelerators(1, 0.1, 0.9), kNoErr);
    const SRayGrid& g = t->RayGridFor(0);
    ASSERT_NE(g.displacement, nullptr);
    EXPECT_EQ(source.samples, 32 * 32);  // only the first record computes it
    EXPECT_EQ(g.Height(5, 7), 65535u);
    EXPECT_EQ(g.HeightSum(5, 7), 1000u + 65535u);
    EXPECT_EQ(g.BaseHeight(5, 7), 1000u);
    EXPECT_EQ(g.levels[0].cellRanges.At(1, 1).minimum, 65535);
    EXPECT_DOUBLE_EQ(g.clipFloor, 0.1 * 65535);
    EXPECT_DOUBLE_EQ(g.clipCeiling, 0.9 * 65535);
    for (int32_t i = 1; i < t->ProcessorCount(); ++i)
        EXPECT_EQ(t->threadRayGrids[i].displacement, g.displacement);
    EXPECT_EQ(t->auxRayGrid.displacement, g.displacement);

    // With the texture removed, the earlier displacement stays in use.
    source.present = false;
    ASSERT_EQ(t->BuildRayAccelerators(1, 0.0, 1.0), kNoErr);
    EXPECT_EQ(t->RayGridFor(0).Height(0, 0), 65535u);

    // Rebuild 0 keeps the levels and clip values of the records.
    std::fill(t->Grid(), t->Grid() + 32 * 32, uint16_t(0));
    ASSERT_EQ(t->BuildRayAccelerators(0, 0.5, 0.5), kNoErr);
    EXPECT_DOUBLE_EQ(t->RayGridFor(0).clipCeiling, 65535.0);
    EXPECT_EQ(t->RayGridFor(0).levelCount, 1u);
}

// Setting the grid up and rebuilding the ray states after an animated grid change: only the
// first record computes the displacement, and every record keeps reading that one copy.
TEST_F(DisplacementTest, GridSetUpAndRebuildKeepTheFirstRecordsDisplacement)
{
    std::unique_ptr<C3dHeightField> t(CreateHeightField(false));
    ASSERT_GT(t->ProcessorCount(), 1) << "needs the render threads' records";
    ASSERT_EQ(t->SetGridSide(32), kNoErr);
    {
        C3dHeightField::CMemHolder holder(true, t.get());
        std::fill(t->Grid(), t->Grid() + 32 * 32, uint16_t(1000));
        ASSERT_EQ(t->BuildRayAccelerators(1, 0.0, 1.0), kNoErr);
    }
    source.samples = 0;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(pass == 0 ? t->InitGrid(nullptr) : t->RebuildRayStates(), kNoErr);
        EXPECT_EQ(source.samples, t->GridSide() * t->GridSide()) << pass;
        source.samples = 0;
        C3dHeightField::CMemHolder holder(true, t.get());
        const SRayGrid& first = t->RayGridFor(0);
        ASSERT_NE(first.displacement, nullptr) << pass;
        EXPECT_EQ(first.Height(3, 4), 65535u) << pass;
        for (int32_t i = 1; i < t->ProcessorCount(); ++i) {
            const SRayGrid& g = t->threadRayGrids[i];
            EXPECT_EQ(g.displacement, first.displacement) << pass << " record " << i;
            EXPECT_EQ(g.Height(3, 4), 65535u) << pass << " record " << i;
            EXPECT_EQ(g.levelCount, first.levelCount) << pass << " record " << i;
        }
        EXPECT_EQ(t->auxRayGrid.displacement, first.displacement) << pass;
    }
}

} // namespace

namespace {

// The shading normal from a blend of VertexNormal at the cell's corners, the way the clamped
// edge cells form it.
C3dVector RayGridBlendedNormal(const SRayGrid& g, int32_t column, int32_t row, double fx, double fz)
{
    const C3dVector n00 = g.VertexNormal(row, column), n10 = g.VertexNormal(row, column + 1),
                    n01 = g.VertexNormal(row + 1, column), n11 = g.VertexNormal(row + 1, column + 1);
    const double w00 = (1 - fx) * (1 - fz), w10 = fx * (1 - fz), w01 = (1 - fx) * fz, w11 = fx * fz;
    C3dVector s(w00 * n00.x + w10 * n10.x + w01 * n01.x + w11 * n11.x,
                w00 * n00.y + w10 * n10.y + w01 * n01.y + w11 * n11.y,
                w00 * n00.z + w10 * n10.z + w01 * n01.z + w11 * n11.z);
    s.Normalize();
    return s;
}

} // namespace

// Interior cells read their corner normals without clamping, and their lengths from the
// pyramid's table where it has one: bit for bit the normals the clamped reads give, on every
// cell of a rough grid and on both triangle sides, with the table and without it.
TEST_F(RayGridTest, InteriorShadingNormalsEqualClampedVertexNormals)
{
    const int32_t n = 9;
    std::vector<uint16_t> grid(size_t(n) * n);
    uint32_t state = 4242u;
    for (uint16_t& v : grid) {
        state = state * 1103515245u + 12345u;
        v = uint16_t(state >> 16);
    }
    SRayGrid g;
    g.base = grid.data();
    ASSERT_EQ(g.Build(n, nullptr, 1), kNoErr);
    ASSERT_TRUE(g.pyramid && g.pyramid->VertexInverseLengths()) << "the table is made with the pyramid";
    const double fractions[][2] = {{0.3, 0.6}, {0.9, 0.05}, {0.0, 1.0}};
    for (const CHeightPyramid* pyramid : {g.pyramid, static_cast<const CHeightPyramid*>(nullptr)}) {
        SCOPED_TRACE(pyramid ? "with the table" : "without it");
        g.pyramid = pyramid;
        for (int32_t row = 0; row + 1 < n; ++row)
            for (int32_t column = 0; column + 1 < n; ++column)
                for (const auto& f : fractions) {
                    SGridTrace st;
                    st.hitPoint = C3dVector(column + f[0], 0.0, row + f[1]);
                    g.FinishHit(st, column, row, 0);
                    const C3dVector expected =
                        RayGridBlendedNormal(g, column, row, st.hitPoint.x - column, st.hitPoint.z - row);
                    EXPECT_EQ(st.shadingNormal, expected) << column << "," << row;
                    g.FinishHit(st, column, row, 2);
                    EXPECT_EQ(st.shadingNormal.y, -expected.y) << column << "," << row;
                }
    }
}
