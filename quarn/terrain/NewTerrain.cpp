/*
 * Fills a terrain's grid in two ways. ClassicFractal works in place on the held terrain,
 * alternating a resample to a larger side with random displacement whose amplitude halves per
 * pass, then equalizes. RidgedFractal writes to a caller's grid from a process-wide state, so
 * successive calls can keep, redraw or shift the same window.
 */
#include "quarn/terrain/NewTerrain.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/terrain/GridFilters.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/material/NoiseCoordinate.h"
#include "quarn/terrain/RidgedNoise.h"

namespace {

inline double RidgedUnitDraw()
{
    return UnitFromDraw(CRandom::uint32_(CRandom::gs));
}

} // namespace

int32_t ClassicFractal(C3dHeightField* terrain)
{
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    const int32_t n = terrain->GridSide();
    int32_t side = n;
    int64_t amplitude = 65535;
    for (int32_t s = 16;; s *= 2) {
        const int32_t err = ResampleTerrainToSide(terrain, side, s);
        if (err != kNoErr)
            return err;
        uint16_t* g = terrain->Grid();
        const size_t count = size_t(side) * size_t(side);
        for (size_t k = 0; k < count; ++k) {
            // Higher cells get stronger noise. In the first pass a cell at 0 moves by up to 16384
            // either way, one at 65535 by up to 49151.
            int64_t b = (amplitude * g[k]) / 65535 + (amplitude - amplitude / 2);
            b = b > 3 ? b >> 1 : 1;
            const double r = CrtRand();
            const double v = std::trunc(r / 32767.0 * 2.0 * double(b) + 0.5 - double(b) + g[k]);
            g[k] = uint16_t(std::clamp(v, 0.0, 65535.0));
        }
        // Zeroed in each pass, so the next resample grows from a border of 0.
        for (int32_t k = 0; k < side; ++k)
            g[k] = g[size_t(side - 1) * size_t(side) + size_t(k)] = g[size_t(k) * size_t(side)] =
                g[size_t(k) * size_t(side) + size_t(side - 1)] = 0;
        amplitude /= 2;
        if (side >= n)
            break;
    }
    EqualizeGrid(side, terrain->Grid());
    return kNoErr;
}

void RidgedFractal(uint32_t testCode, uint16_t* grid, int32_t n, bool newOffsets, bool newScale, bool newShape)
{
    SRidgedState& state = RidgedState();
    if (newScale)
        state.scale = std::pow(RidgedUnitDraw(), 1.7) * 4.0 + 0.5;
    if (newOffsets) {
        state.ox = float(RidgedUnitDraw() * 1000000.0);
        state.oy = float(RidgedUnitDraw() * 1000000.0);
    }
    if (newShape) {
        state.H = RidgedUnitDraw() * 0.7 + 0.5;
        state.offset = RidgedUnitDraw() * 0.4 + 0.7;
    }
    // The shift comes after the redraws, so it uses a newly drawn scale.
    switch (testCode) {
    case FourCC("test"):
        state.ox = float(state.ox + state.scale);
        break;
    case FourCC("tnth"):
        state.oy = float(state.oy + state.scale);
        break;
    case FourCC("tsth"):
        state.oy = float(state.oy - state.scale);
        break;
    case FourCC("twst"):
        state.ox = float(state.ox - state.scale);
        break;
    default:
        break;
    }
    if (n <= 0)
        return;
    // The window's last sample lies exactly one scale from its first, so a window moved by the
    // test code shares an edge with the previous one.
    const double f = n > 1 ? state.scale / (n - 1) : 0.0;
    for (int32_t i = 0; i < n; ++i) {
        uint16_t* row = grid + size_t(i) * size_t(n);
        for (int32_t j = 0; j < n; ++j) {
            const double p[3] = {state.ox + j * f, state.oy + i * f, 0.5};
            // Noise values above about 2.67 reach the ceiling.
            const double v = std::trunc(RidgedMultifractal3D(p, 2.1, 8, 2.0) * 24575.0);
            row[j] = uint16_t(std::clamp(v, 0.0, 65535.0));
        }
    }
}
