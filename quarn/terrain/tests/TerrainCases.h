#pragma once
// Terrains for the grid-routine tests: a scratch terrain of a side filled from a function of
// (column, row), and its grid read back as a vector.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/tests/GridCases.h"

// Sets every cell of the terrain from a function of (column, row).
inline void FillTerrain(C3dHeightField& terrain, const std::function<uint16_t(int32_t, int32_t)>& fill)
{
    C3dHeightField::CMemHolder holder(true, &terrain);
    ASSERT_TRUE(holder.IsHeld());
    const int32_t n = terrain.GridSide();
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            terrain.Grid()[size_t(r) * size_t(n) + size_t(c)] = fill(c, r);
}

// The grid of the terrain's recorded side.
inline Grid16 TerrainCells(C3dHeightField& terrain)
{
    C3dHeightField::CMemHolder holder(false, &terrain);
    EXPECT_TRUE(holder.IsHeld());
    const int32_t n = terrain.GridSide();
    return holder.IsHeld() ? Grid16(terrain.Grid(), terrain.Grid() + size_t(n) * size_t(n)) : Grid16();
}

// A host in animation mode, so that a terrain's evaluation drives its channels.
struct STerrainAnimatingHost : C3dCompanionHost {
    bool AnimationMode() const override { return true; }
    double CurrentKeyTime() const override { return 0; }
    uint32_t EvaluationFlags() const override { return 1; }
    CGrabHandleManager* HandleManager() override { return nullptr; }
    const SFamilyTable* FamilyTable() const override { return nullptr; }
};

class TerrainCaseTest : public PooledTest {
protected:
    using CellFn = std::function<uint16_t(int32_t column, int32_t row)>;

    static std::unique_ptr<C3dHeightField> MakeTerrain(int32_t n, const CellFn& fill)
    {
        C3dHeightField* terrain = nullptr;
        EXPECT_EQ(NewTerrainOfSide(terrain, n), kNoErr);
        std::unique_ptr<C3dHeightField> owned(terrain);
        if (owned)
            Fill(*owned, fill);
        return owned;
    }
    static std::unique_ptr<C3dHeightField> MakeTerrain(int32_t n, uint16_t value)
    {
        return MakeTerrain(n, [value](int32_t, int32_t) { return value; });
    }
    static void Fill(C3dHeightField& terrain, const CellFn& fill) { FillTerrain(terrain, fill); }
    // The grid of the terrain's recorded side.
    static Grid16 Cells(C3dHeightField& terrain) { return TerrainCells(terrain); }
};
