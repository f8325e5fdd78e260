// The working terrain rendered into the terrain editor's own picture.

#include <algorithm>
#include <new>
#include <utility>

#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"

void CTerrainEditor::KeepTerrainPicture(int32_t width, const uint32_t* pixels)
{
    if (width <= 0 || !pixels) {
        keptPicture.clear();
        keptPictureWidth = 0;
        return;
    }
    keptPicture.assign(pixels, pixels + size_t(width) * size_t(width));
    keptPictureWidth = width;
}

int32_t CTerrainEditor::RenderToPicture()
{
    if (!renderRequestSource || !pictureRenderer || !workingTerrain)
        return kNoErr;
    STerrainPictureRequest request;
    if (int32_t err = renderRequestSource(request))
        return err;
    if (!request.go)
        return kNoErr;
    int32_t rendered = kNoErr;
    {
        CPointerBusy busy;
        // The terrain wears the scene terrain's material (when it has none of its own) and the
        // editor's clip range while it renders, and neither afterwards.
        C3dHeightField& terrain = *workingTerrain;
        const bool lent = !terrain.Material() && sceneTerrain && sceneTerrain->Material();
        if (lent)
            terrain.SetMaterial(sceneTerrain->Material());
        const double keptMin = terrain.clipMin, keptMax = terrain.clipMax;
        terrain.clipMin = clipLow;
        terrain.clipMax = clipHigh;
        rendered = pictureRenderer(terrain, request);
        terrain.clipMin = keptMin;
        terrain.clipMax = keptMax;
        if (lent)
            terrain.SetMaterial(nullptr);
    }
    if (rendered)
        return rendered;
    CImage* picture = request.picture.get();
    if (!picture)
        return 13;
    const int32_t width = int32_t(picture->UnitsPerRow()), height = int32_t(picture->TotalRows());
    CImNavigator rows(picture, nullptr, true, true);
    if (!rows.IsValid() || width <= 0)
        return kErrOutOfMemory;
    // Upside down: the rows swapped pair by pair from the outside in (a middle row stays).
    for (int32_t y = 0; y < height / 2; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::swap(*rows.AtAbs(x, y), *rows.AtAbs(x, height - 1 - y));
    // The kept picture is square: the rows the picture lacks stay black.
    std::vector<uint32_t> square;
    try {
        square.assign(size_t(width) * size_t(width), 0u);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (int32_t y = 0; y < std::min(width, height); ++y)
        for (int32_t x = 0; x < width; ++x)
            square[size_t(y) * size_t(width) + size_t(x)] = rows.AtAbs(x, y)->Get();
    KeepTerrainPicture(width, square.data());
    keptPictureChanged = true;
    RefreshPreview(true, false, false);
    NoteEdit();
    return kNoErr;
}
