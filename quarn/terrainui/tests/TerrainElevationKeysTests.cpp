/*
 * Checks that ResampleElevationKeys brings keys recorded at sides 8, 16 and 4 to one requested
 * side, and that it returns an error for a key whose side does not fit its memory block. One
 * terrain is resized and refilled between recordings, and a helper then turns a key's block into a
 * short text for comparison.
 */
#include "quarn/terrainui/TerrainElevationKeys.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/terrain/HeightMapAnimation.h"
#include "quarn/terrain/SpoolKeyTimeline.h"
#include "quarn/terrain/tests/TerrainCases.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"

namespace {

using ElevationKeysTest = ScriptedTerrainEditorTest;

// Side and first and last cells of key i's grid.
std::string ElevationKeyCells(w3dCSpoolKeyTimeline& grids, int32_t i)
{
    w3dCKeySpoolMemInfo& value = grids.KeyAt(i)->value;
    // The block is held before its cells are read, and the holder keeps it until return. A failed
    // hold gives a text that matches no expected value, so the check fails readably.
    CHolder hold(value.Block());
    if (!hold.IsHeld())
        return "not held";
    const auto* cells = reinterpret_cast<const uint16_t*>(value.Block()->Get());
    const size_t count = value.Block()->Size() / 2;
    return std::to_string(value.GridSide()) + " " + std::to_string(cells[0]) + " " +
           std::to_string(cells[count - 1]) + " " + std::to_string(count);
}

} // namespace

TEST_F(ElevationKeysTest, KeysOfOtherSidesAreResampledToTheNewSide)
{
    ASSERT_EQ(editor_->LoadTerrain(SceneTerrain(8, 100)), kNoErr);
    C3dHeightField* t = editor_->workingTerrain;
    ASSERT_EQ(t->CreateChannelTimeline(8), kNoErr);
    auto* grids = dynamic_cast<w3dCSpoolKeyTimeline*>(t->Timelines().Timeline(8));
    ASSERT_NE(grids, nullptr);
    bool created = false;
    const double t0 = 0.0, t1 = 1.0, t2 = 2.0;
    // A key takes the grid the terrain has at the moment of recording, so each resize and fill
    // must come before its own call.
    ASSERT_EQ(grids->RecordValueAtKeyTime(&t0, &created), kNoErr);
    ASSERT_EQ(t->SetGridSide(16), kNoErr);
    FillTerrain(*t, [](int32_t, int32_t r) { return uint16_t(r < 8 ? 1000 : 3000); });
    ASSERT_EQ(grids->RecordValueAtKeyTime(&t1, &created), kNoErr);
    ASSERT_EQ(t->SetGridSide(4), kNoErr);
    FillTerrain(*t, [](int32_t, int32_t) { return uint16_t(7); });
    ASSERT_EQ(grids->RecordValueAtKeyTime(&t2, &created), kNoErr);
    ASSERT_EQ(grids->KeyCount(), 3u);

    ASSERT_EQ(ResampleElevationKeys(*editor_, 16), kNoErr);
    EXPECT_EQ(ElevationKeyCells(*grids, 0), "16 100 100 256");
    EXPECT_EQ(ElevationKeyCells(*grids, 1), "16 1000 3000 256") << "a key of the side already is kept";
    EXPECT_EQ(ElevationKeyCells(*grids, 2), "16 7 7 256");
    // The terrain's own grid is not a key.
    EXPECT_EQ(t->GridSide(), 4);

    // A key claiming more cells than its block holds is refused, not read past.
    grids->KeyAt(2)->value.SetGridSide(64);
    // Side 64 claims 4096 cells, while the block still holds the 256 left by the first resampling.
    EXPECT_EQ(ResampleElevationKeys(*editor_, 32), kErrOutOfMemory);
}
