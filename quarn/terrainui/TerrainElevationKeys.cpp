/*
 * Brings the key grids on timeline 8 of the working terrain to side n, skipping keys that have no
 * block or already match. Each grid is resampled into one shared work buffer, then the key's block
 * is reallocated and the result copied in. Keys are handled one at a time, so an error part way
 * leaves earlier keys converted and later ones as they were.
 */
#include "quarn/terrainui/TerrainElevationKeys.h"

#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/HeightMapAnimation.h"
#include "quarn/terrain/SpoolKeyTimeline.h"
#include "quarn/terrainui/TerrainEditor.h"

int32_t ResampleElevationKeys(CTerrainEditor& editor, int32_t n)
{
    C3dHeightField* terrain = editor.workingTerrain;
    if (!terrain || n <= 0 || !terrain->Timelines().HasTimeline(8))
        return kNoErr;
    auto* grids = dynamic_cast<w3dCSpoolKeyTimeline*>(terrain->Timelines().Timeline(8));
    if (!grids)
        return kNoErr;
    const size_t cells = size_t(n) * size_t(n);
    std::vector<uint16_t> work;
    for (uint32_t i = 0; i < grids->KeyCount(); ++i) {
        w3dCKeySpoolMemInfo& value = grids->KeyAt(int32_t(i))->value;
        const int32_t side = value.GridSide();
        if (!value.HasBlock() || side == n)
            continue;
        // Allocated by the first key that needs it, so keys already at side n cost no memory.
        if (work.empty()) {
            try {
                work.resize(cells);
            } catch (const std::bad_alloc&) {
                return kErrOutOfMemory;
            }
        }
        {
            // The inner scope ends this hold before AllocateBlock is called on the same key.
            CHolder hold(value.Block());
            // A key whose block is smaller than its side claims cannot be read safely.
            if (!hold.IsHeld() || side <= 0 || value.Block()->Size() < size_t(side) * size_t(side) * 2)
                return kErrOutOfMemory;
            ResampleGrid(work.data(), reinterpret_cast<const uint16_t*>(value.Block()->Get()), side, n);
        }
        // The old samples are no longer needed, as work has the result. At two bytes a cell, n =
        // 256 takes 131072.
        if (const int32_t err = value.AllocateBlock(uint32_t(cells * 2)))
            return err;
        CHolder hold(value.Block(), true);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
        std::memcpy(value.Block()->Get(), work.data(), cells * 2);
        value.SetGridSide(n);
    }
    return kNoErr;
}
