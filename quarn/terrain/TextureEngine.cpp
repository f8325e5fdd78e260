/*
 * Fills part of a 16-bit height grid with samples of the selected fractal preset, and owns what
 * that needs: the basis table, the preset list and the sampling window. The constructor prepares
 * the parameters, the presets and the shared noise tables. Generate then checks the rectangle,
 * moves the window, runs the preset's set-up when it is due and evaluates the preset for each
 * element it rewrites. Window and parameters persist between calls, so a pan continues from where
 * the last call left the window.
 */
#include "quarn/terrain/TextureEngine.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/FloatMath.h"
#include "quarn/material/CellularKernels.h"
#include "quarn/material/GradientKernels.h"
#include "quarn/material/NoiseCoordinate.h"

#include <cmath>
#include <new>

void BuildNoiseTablesOnce()
{
    static bool built = false;
    if (built)
        return;
    BuildGradientTables();
    BuildCellularTables();
    built = true;
}

CTextureEngine::CTextureEngine()
{
    InitPresetParameters(parameters);
    basisTable = TryCreateFractalObject<CBasisTable>();
    // Running out of memory is absorbed here; Generate tests the preset's slot and returns
    // kErrGeneric if it holds nothing.
    try {
        presets = std::make_unique<SPresetList>();
        BuildPresetList(*presets);
    } catch (const std::bad_alloc&) {
    }
    BuildNoiseTablesOnce();
}

CTextureEngine::~CTextureEngine()
{
    basisTable.reset();
    // DestroyPresetList works on the list object, so the object is released only afterwards.
    if (presets) {
        DestroyPresetList(*presets);
        presets.reset();
    }
}

namespace {

float EngineDraw()
{
    return UnitFromDraw(CRandom::uint32_(CRandom::gs));
}

// The new elevation of one element: the sample in the core, blended from the old value
// towards it across the border bands (t steps of width band).
inline uint16_t FeatheredElevation(uint16_t old, uint16_t fresh, int32_t t, int32_t band)
{
    // The difference is signed, so lowering works as well as raising: old 1000, fresh 3000 and
    // step 5 of a band of 20 give 2000 * 5 / 20 + 1000 = 1500.
    const float h = float(int32_t(fresh) - int32_t(old)) * float(t) / float(band) + float(old);
    return uint16_t(int32_t(h));
}

} // namespace

int32_t CTextureEngine::Generate(const int32_t rect[4], uint16_t* grid, int32_t gridSide, bool feather,
                                 float low, float high, bool randomScale, bool randomOffsets, bool forceSetUp,
                                 uint32_t panCode)
{
    const int32_t rows = rect[3] - rect[1];
    const int32_t columns = rect[2] - rect[0];
    if (rect[0] < 0 || rect[1] < 0 || rows < 0 || columns < 0 || rect[0] + rows > gridSide ||
        rect[1] + columns > gridSide)
        return kErrGeneric;

    const int32_t bandLow = int32_t(65535.0f * (low < 0.0f ? 0.0f : low));
    const int32_t bandHigh = int32_t(65535.0f * (high > 1.0f ? 1.0f : high));
    // A band of 0, from feather off or fewer than five rows, makes the border tests below false,
    // so the blend never divides by 0.
    const int32_t borderRows = feather ? int32_t(0.2f * float(rows)) : 0;
    const int32_t borderColumns = feather ? int32_t(0.2f * float(columns)) : 0;

    if (randomScale)
        scale = 4.0f * PowF(EngineDraw(), 1.7f) + 0.5f;
    if (randomOffsets) {
        offsetX = 100.0f * EngineDraw();
        offsetY = 100.0f * EngineDraw();
    }
    // Panning follows the random draws, so the step is the new scale.
    switch (panCode) {
    case 0:
        break;
    case FourCC("tnth"):
        offsetX += scale;
        break;
    case FourCC("tsth"):
        offsetX -= scale;
        break;
    case FourCC("test"):
        offsetY += scale;
        break;
    case FourCC("twst"):
        offsetY -= scale;
        break;
    default:
        return kErrOutOfMemory;
    }

    const SFractalPreset* preset =
        presets && currentPreset >= 0 && currentPreset < kPresetCount ? presets->slots[currentPreset].get() : nullptr;
    if (!preset)
        return kErrGeneric;
    // Set-up runs before the window is copied into the parameters, so it cannot overwrite the
    // window.
    if (currentPreset != lastSetUpPreset || forceSetUp) {
        preset->setUp(&parameters);
        lastSetUpPreset = currentPreset;
    }
    parameters.scale = scale;
    parameters.xOffset = offsetX;
    parameters.yOffset = offsetY;
    parameters.presetId = currentPreset;

    // A single row or column samples the window's origin.
    const float rowStep = rows > 1 ? scale / float(rows - 1) : 0.0f;
    // Both ends are sampled: scale 2 over 5 columns steps by 0.5 and ends at offsetY + 2, exactly
    // where a window panned by one scale begins, so neighbouring tiles share an edge.
    const float columnStep = columns > 1 ? scale / float(columns - 1) : 0.0f;
    uint16_t* start = grid + size_t(rect[0]) * size_t(gridSide) + size_t(rect[1]);
    for (int32_t i = 0; i < rows; ++i) {
        uint16_t* row = start + size_t(i) * size_t(gridSide);
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t old = row[j];
            // The test reads the element's old value before anything is evaluated, so masked
            // elements cost no noise.
            if (old < bandLow || old > bandHigh)
                continue;
            const float point[3] = {offsetX + float(i) * rowStep, offsetY + float(j) * columnStep, 0.5f};
            float v = 0.0f;
            preset->evaluate(point, &v);
            // Values outside [0, 1] would wrap in 16 bits: keep them at the ends of the range.
            const uint16_t fresh = uint16_t(int32_t(65535.0f * ClampUnit(v)));
            const bool top = i < borderRows, bottom = i > rows - borderRows;
            const bool left = j < borderColumns, right = j > columns - borderColumns;
            bool rowBlend = top || bottom;
            if ((top || bottom) && (left || right)) {
                // In a corner the nearer edge decides.
                const int32_t rowDistance = top ? i : rows - i;
                const int32_t columnDistance = left ? j : columns - j;
                rowBlend = top ? rowDistance < columnDistance : rowDistance <= columnDistance;
            }
            if (!(top || bottom || left || right))
                row[j] = fresh;
            else if (rowBlend)
                row[j] = FeatheredElevation(uint16_t(old), fresh, top ? i : rows - i, borderRows);
            else
                row[j] = FeatheredElevation(uint16_t(old), fresh, left ? j : columns - j, borderColumns);
        }
    }
    return kNoErr;
}
