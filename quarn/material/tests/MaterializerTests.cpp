/*
 * Checks how C3dMaterializer rounds values to a step and divides a box into a grid of cells,
 * including the boxes for which it holds no cells. A probe subclass makes the base class usable on
 * its own, so the tests drive only its constructors, SetupGrid and the accessors. Grid tests run
 * on the GlobalPoolTest fixture, while the rounding test needs no fixture.
 */
#include <gtest/gtest.h>

#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/Materializer.h"

namespace {

class CMaterializerProbe : public C3dMaterializer {
public:
    using C3dMaterializer::C3dMaterializer;
    int32_t Materialize() override { return 0; }
};

class MaterializerGrid : public GlobalPoolTest {};

TEST(MaterializerRound, HalvesGoAwayFromZero)
{
    struct Case { float value, step, expected; };
    // The quotient is rounded and then scaled back: 7 / 2 = 3.5 goes to 4, giving 8, and 0.3 /
    // 0.25 = 1.2 goes to 1, giving 0.25.
    for (const Case& c : {Case{2.5f, 1, 3}, Case{-2.5f, 1, -3}, Case{2.49f, 1, 2}, Case{-0.4f, 1, 0},
                          Case{7.0f, 2, 8}, Case{-7.0f, 2, -8}, Case{0.3f, 0.25f, 0.25f}}) {
        float v = c.value;
        RoundToStep(v, c.step);
        EXPECT_FLOAT_EQ(v, c.expected) << c.value << " step " << c.step;
    }
}

TEST_F(MaterializerGrid, CellSizeAndCountFollowTheExtent)
{
    struct Case { double extent; float size; int32_t count; };
    for (const Case& c : {Case{2.0, 0.2f, 10}, Case{2.05, 0.205f, 10}}) {
        CMaterializerProbe m(C3dVector(-1, 0, 3), C3dVector(-1 + c.extent, c.extent, 3 + c.extent), 10);
        for (int32_t a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(m.CellSize()[a], c.size);
            EXPECT_EQ(m.Counts()[a], c.count);
        }
        ASSERT_NE(m.Cells(), nullptr);
        const SMaterializerCell* cell = m.Cell(3, 4, 5);
        // x runs fastest, then y, then z: cell (3, 4, 5) of a 10-cell grid is at 3 + (4 + 50) * 10
        // = 543.
        EXPECT_EQ(cell, m.Cells() + 3 + (4 + 5 * 10) * 10);
        EXPECT_FLOAT_EQ(cell->position[0], 3 * c.size - 1.0f);
        EXPECT_FLOAT_EQ(cell->position[1], 4 * c.size);
        EXPECT_FLOAT_EQ(cell->position[2], 5 * c.size + 3.0f);
        for (uint32_t w : cell->words)
            EXPECT_EQ(w, 0u);
        EXPECT_EQ(m.vertices.Expansion(), C3dMaterializer::kOutputStep);
        EXPECT_EQ(m.normals.Expansion(), C3dMaterializer::kOutputStep);
        EXPECT_EQ(m.textureCoordinates.Expansion(), C3dMaterializer::kTableStep);
    }
}

TEST_F(MaterializerGrid, TooManyCellsOrNoExtentLeaveNoCells)
{
    // 512 cells per axis make exactly 0x8000000 cells: refused.
    CMaterializerProbe big(C3dVector(0, 0, 0), C3dVector(512, 512, 512), 512);
    EXPECT_EQ(big.Counts()[0], 512);
    EXPECT_EQ(big.Cells(), nullptr);
    // A flat box would count 0 / 0 cells on its flat axis.
    CMaterializerProbe flat(C3dVector(0, 0, 0), C3dVector(1, 0, 1), 4);
    EXPECT_EQ(flat.Counts()[1], 0);
    EXPECT_EQ(flat.Cells(), nullptr);
    CMaterializerProbe none(C3dVector(0, 0, 0), C3dVector(1, 1, 1), 0);
    EXPECT_EQ(none.Cells(), nullptr);
    // A later set-up over a proper box gets its cells again.
    flat.SetupGrid(C3dVector(1, 1, 1), C3dVector(0, 0, 0), 2);
    // The corners were passed high first. Two cells over a unit extent are 0.5 wide, which puts
    // cell 1 at 0.5.
    ASSERT_NE(flat.Cells(), nullptr);
    EXPECT_FLOAT_EQ(flat.Cell(1, 1, 1)->position[2], 0.5f);
}

TEST_F(MaterializerGrid, DefaultHasNothing)
{
    CMaterializerProbe m;
    EXPECT_EQ(m.Cells(), nullptr);
    EXPECT_EQ(m.Counts()[0], 0);
    // Without a box the output arrays keep the table step; the constructor with a box is what
    // gives vertices the output step.
    EXPECT_EQ(m.vertices.Expansion(), C3dMaterializer::kTableStep);
}

} // namespace
