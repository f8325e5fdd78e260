#pragma once
// The fractal engine that the terrain editor owns: it keeps the basis tables built, holds the
// preset list and the sampling window, and fills a height grid from the chosen preset.

#include "quarn/terrain/BasisTable.h"
#include "quarn/terrain/FractalPresets.h"

#include <cstdint>
#include <memory>

// Builds the gradient and cellular noise tables on the first call of the process.
void BuildNoiseTablesOnce();

class CTextureEngine {
public:
    CTextureEngine();
    virtual ~CTextureEngine();

    CTextureEngine(const CTextureEngine&) = delete;
    CTextureEngine& operator=(const CTextureEngine&) = delete;

    // Samples the current preset into part of a grid of side gridSide (16-bit elevations, row
    // stride gridSide). rect (a0, a1, a2, a3): the fill starts at element a0 · side + a1 and
    // covers a3 - a1 rows of a2 - a0 elements. Elevations outside [low, high] (fractions of the
    // full range) keep their values; feather blends the new values in over a fifth of the
    // rectangle at its borders. randomScale and randomOffsets draw a new window, panCode
    // ('tnth', 'tsth', 'test', 'twst' or 0) moves it by one scale, forceSetUp runs the
    // preset's set-up again. 0, 9 for an unknown pan code, 1 for a rectangle outside the grid.
    [[nodiscard]] int32_t Generate(const int32_t rect[4], uint16_t* grid, int32_t gridSide, bool feather,
                                   float low, float high, bool randomScale, bool randomOffsets, bool forceSetUp,
                                   uint32_t panCode);

    std::unique_ptr<CBasisTable> basisTable;
    std::unique_ptr<SPresetList> presets;
    float scale = 1.0f;       // size of the sampled window in basis units
    float offsetX = 0.0f;     // origin of the window
    float offsetY = 0.0f;
    int32_t lastSetUpPreset = -1;
    SPresetParameters parameters;
    int32_t currentPreset = 0;  // chosen by the owner
};
