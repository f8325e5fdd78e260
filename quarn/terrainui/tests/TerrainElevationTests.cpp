/*
 * Runs elevation commands on a scripted editor and compares the resulting grids cell by cell, next
 * to a direct test of the blend arithmetic behind the drags. A test loads a scene terrain, scripts
 * a press position with the pointer track that follows, and then calls HandleElevationPress, which
 * plays the whole press before it returns. The script and any held keys must therefore be set
 * first. Results are read from the editor's working terrain, and some tests also look at its undo
 * and scratch terrains or its brush.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/GridFilters.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrain/tests/PictureCases.h"
#include "quarn/terrain/tests/TerrainEditorScript.h"

namespace {

class TerrainElevationTest : public PictureCaseTest {
protected:
    void SetUp() override
    {
        PictureCaseTest::SetUp();
        editor_ = std::make_unique<CScriptedTerrainEditor>();
    }
    void TearDown() override
    {
        // The editor works on the scene terrain it was given, so it goes first. Left to the
        // members' destructors the order would be reversed, because scene_ is declared last.
        editor_.reset();
        scene_.reset();
        PictureCaseTest::TearDown();
    }
    // Loads a scene terrain of side n filled by f.
    void Load(int32_t n, const std::function<uint16_t(int32_t, int32_t)>& f)
    {
        // A second call in one test would free the terrain the editor still has loaded; each test
        // loads once.
        scene_ = Terrain(n, f);
        ASSERT_EQ(editor_->LoadTerrain(scene_.get()), kNoErr);
    }
    // Returns the cells by value, so a grid saved before a press is not changed by it.
    Grid16 Working() { return TerrainCells(*editor_->workingTerrain); }

    std::unique_ptr<CScriptedTerrainEditor> editor_;
    std::unique_ptr<C3dHeightField> scene_;
};

uint16_t Ramp(int32_t c, int32_t r)
{
    // At side 16 the sum passes 65535 and wraps: row 15 goes from 64643 in column 4 to 84 in
    // column 5. Such jumps give smoothing something to change.
    return uint16_t((c * 977 + r * 4049) % 65536);
}

// The grid blended from base toward result by amount over the whole range.
Grid16 Blended(const Grid16& result, const Grid16& base, int32_t n, int32_t amount)
{
    Grid16 out(base.size());
    // The arguments run result, output, base. With the band at 0 to 65535 no cell is left out of
    // the blend.
    BlendGrids(result.data(), out.data(), base.data(), n, amount, 0, 65535);
    return out;
}

} // namespace

TEST(BlendGridsTest, BlendsInsideTheBandAndClamps)
{
    const Grid16 base = {1000, 1000, 60000, 100, 30000, 30000};
    const Grid16 result = {3000, 0, 0, 65535, 40000, 20000};
    struct Case {
        // In 256ths of the way from base to result: 0 keeps the base, 256 gives the result, and
        // values beyond either end extrapolate. For 64, the cell going from 100 to 65535 moves by
        // 65435 * 64 / 256 = 16358 after truncation, giving 16458.
        int32_t amount;
        Grid16 expected;
    } cases[] = {
        {256, {3000, 0, 0, 65535, 40000, 20000}},
        {0, {1000, 1000, 60000, 100, 30000, 30000}},
        {64, {1500, 750, 45000, 16458, 32500, 27500}},
        {-64, {500, 1250, 65535, 0, 27500, 32500}}, // pushes away, clamped
        {512, {5000, 0, 0, 65535, 50000, 10000}},
    };
    for (const Case& c : cases) {
        Grid16 out(6);
        // Each cell as a grid of side 1.
        for (size_t i = 0; i < 6; ++i)
            BlendGrids(&result[i], &out[i], &base[i], 1, c.amount, 0, 65535);
        EXPECT_EQ(out, c.expected) << c.amount;
    }
    // Outside [low, high] the base stays, and the output may be the result grid.
    Grid16 inPlace = {5000, 5000, 5000, 5000};
    // The band is tested on the base value, with both limits included. The result 5000 lies
    // outside 100 to 200 and is still written where the base is 100 or 200.
    const Grid16 band = {99, 100, 200, 201};
    BlendGrids(inPlace.data(), inPlace.data(), band.data(), 2, 256, 100, 200);
    EXPECT_EQ(inPlace, (Grid16{99, 5000, 5000, 201}));
}

TEST_F(TerrainElevationTest, SmoothingClickDragAndClamp)
{
    const int32_t n = 16;
    Load(n, Ramp);
    const Grid16 start = Working();
    Grid16 smooth = start;
    FilterGrid(kFilterSmooth, start.data(), smooth.data(), n);
    // If the filter left the ramp alone, the cases below would pass without proving anything.
    ASSERT_NE(smooth, start);

    struct Case {
        const char* what;
        // The horizontal distance from the press sets the blend in 256ths, so 64 px gives a
        // quarter and 1000 px stops at the full result. The vertical drag ends 1 px to the right
        // and still expects the full result, not 1/256 of it.
        std::vector<C2iVector> track; // pointer positions while the button is down
        Grid16 expected;
    } cases[] = {
        {"click", {}, smooth},
        {"vertical drag", {{100, 140}, {101, 190}}, smooth},
        {"64 px right", {{164, 100}}, Blended(smooth, start, n, 64)},
        {"1000 px right", {{1100, 100}}, smooth},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(editor_->ApplyFilterOp(kFilterNew, editor_->workingTerrain), kNoErr); // a fresh start
        FillTerrain(*editor_->workingTerrain, [&](int32_t col, int32_t row) { return start[size_t(row * n + col)]; });
        editor_->Script({100, 100}, c.track);
        EXPECT_EQ(editor_->HandleElevationPress("elev smoothing"), kNoErr) << c.what;
        EXPECT_EQ(Working(), c.expected) << c.what;
        // The undo grid must equal the grid from before the press, even when the drag passes
        // through several positions.
        EXPECT_EQ(TerrainCells(*editor_->undoTerrain), start) << c.what;
        EXPECT_TRUE(editor_->editPending);
    }
}

TEST_F(TerrainElevationTest, RaiseLowerScalesByTheDrag)
{
    const int32_t n = 8;
    const std::vector<uint16_t> values = {0, 1000, 20000, 40000, 50000, 65535};
    Load(n, [&](int32_t c, int32_t r) { return values[size_t(r * n + c) % values.size()]; });
    struct Case {
        int32_t dx;
        // The factor is 1 - dx / 256, so dragging right lowers and dragging left raises.
        double factor;
    } cases[] = {{128, 0.5}, {-128, 1.5}};
    for (const Case& c : cases) {
        // The previous case has already scaled the grid, so it is refilled to keep the factors
        // from multiplying.
        FillTerrain(*editor_->workingTerrain, [&](int32_t col, int32_t row) { return values[size_t(row * n + col) % values.size()]; });
        editor_->Script({300, 50}, {{300 + c.dx, 50}});
        ASSERT_EQ(editor_->HandleElevationPress("elev raise lower"), kNoErr);
        const Grid16 after = Working();
        for (size_t i = 0; i < after.size(); ++i) {
            // Fractions are dropped and the top is clamped: 65535 * 0.5 gives 32767, and 50000 *
            // 1.5 = 75000 gives 65535.
            const double want = std::min(65535.0, std::floor(values[i % values.size()] * c.factor));
            EXPECT_EQ(after[i], uint16_t(want)) << c.dx << " at " << i;
        }
        EXPECT_EQ(editor_->pointer, C2iVector(300, 50)); // put back where pressed
    }
}

TEST_F(TerrainElevationTest, BlendsKeepCellsOutsideTheClipBand)
{
    const int32_t n = 8;
    const std::vector<uint16_t> values = {0, 16382, 16383, 30000, 49151, 49152, 65535, 20000};
    Load(n, [&](int32_t c, int32_t) { return values[size_t(c)]; });
    editor_->clipLow = 0.25;
    editor_->clipHigh = 0.75;
    // The limits are truncated, not rounded: 0.25 * 65535 = 16383.75 gives 16383. The values 16382
    // and 49152 in the grid lie just outside the band.
    EXPECT_EQ(editor_->BandLow(), 16383);
    EXPECT_EQ(editor_->BandHigh(), 49151);
    editor_->Script({0, 0}, {{400, 0}}); // full strength through the drag
    ASSERT_EQ(editor_->HandleElevationPress("elev invert"), kNoErr);
    const Grid16 after = Working();
    // The fill ignores the row, so checking the first row is enough.
    for (int32_t c = 0; c < n; ++c) {
        const uint16_t v = values[size_t(c)];
        const bool inBand = v >= 16383 && v <= 49151;
        // What counts is the value before the edit: 16383 becomes 49152, which is itself above the
        // band, and is kept.
        EXPECT_EQ(after[size_t(c)], inBand ? uint16_t(65535 - v) : v) << v;
    }
}

TEST_F(TerrainElevationTest, SpaceClickLoadsTheBrushAndLeavesTheTerrain)
{
    Load(32, [](int32_t c, int32_t r) { return uint16_t(30000 + c + r); }); // gentle: spikes land
    const Grid16 start = Working();
    editor_->keys.insert(CTerrainEditor::kKeySpace);
    editor_->Script({10, 10}, {});
    ASSERT_EQ(editor_->HandleElevationPress("elev 2 spikes"), kNoErr);
    EXPECT_EQ(Working(), start);
    EXPECT_EQ(editor_->brush.mode, CTerrainBrush::kToResult);
    EXPECT_EQ(editor_->brush.BaseSnapshot(), start);
    // With space held, the filtered grid stays in the scratch terrain and the brush takes a copy
    // of it, with the untouched terrain as its base.
    EXPECT_EQ(editor_->brush.ResultSnapshot(), TerrainCells(*editor_->scratchTerrain));
    EXPECT_NE(editor_->brush.ResultSnapshot(), start);
    EXPECT_FALSE(editor_->press.spaceHeld);
}

TEST_F(TerrainElevationTest, UnknownNamesUndoAndOptionNew)
{
    Load(8, Ramp);
    const Grid16 start = Working();
    const uint32_t edits = editor_->editCount;
    EXPECT_EQ(editor_->DispatchElevationOp("elev nonsense"), kErrGeneric);
    EXPECT_EQ(editor_->editCount, edits + 1); // the snapshot came first
    EXPECT_TRUE(editor_->undoAvailable);

    // Option+"elev new" only toggles wrapping.
    editor_->keys.insert(CTerrainEditor::kKeyOption);
    editor_->Script({0, 0}, {});
    EXPECT_EQ(editor_->HandleElevationPress("elev new"), kNoErr);
    EXPECT_TRUE(editor_->brushWraps);
    EXPECT_EQ(Working(), start);
    // With Option still held, the next press would toggle wrapping again instead of clearing the
    // grid.
    editor_->keys.clear();

    // A click on "elev new" clears the grid; undo brings it back, a second undo redoes it.
    ASSERT_EQ(editor_->HandleElevationPress("elev new"), kNoErr);
    EXPECT_EQ(Working(), FlatGrid(8, 0));
    ASSERT_EQ(editor_->HandleElevationPress("elev undo"), kNoErr);
    EXPECT_EQ(Working(), start);
    EXPECT_EQ(TerrainCells(*scene_), start); // the scene shows the state before the edit
    ASSERT_EQ(editor_->HandleElevationPress("elev undo"), kNoErr);
    EXPECT_EQ(Working(), FlatGrid(8, 0));
}

TEST_F(TerrainElevationTest, ShapingDragUsesTheDragVector)
{
    Load(16, [](int32_t, int32_t) { return uint16_t(30000); });
    // Round edges with a zero drag applies its default shape at the click.
    editor_->Script({50, 50}, {});
    ASSERT_EQ(editor_->HandleElevationPress("elev round edges"), kNoErr);
    const Grid16 clicked = Working();
    EXPECT_NE(clicked, FlatGrid(16, 30000));
    // Raise edges leaves the terrain until dragged.
    FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(30000); });
    // No new script is given, so this press is again a click with no drag.
    ASSERT_EQ(editor_->HandleElevationPress("elev 2 raise edges"), kNoErr);
    EXPECT_EQ(Working(), FlatGrid(16, 30000));
    editor_->Script({50, 50}, {{80, 50}});
    ASSERT_EQ(editor_->HandleElevationPress("elev 2 raise edges"), kNoErr);
    // Only the fact of a change is checked here, not the shape of the edges.
    EXPECT_NE(Working(), FlatGrid(16, 30000));
}
