#pragma once
// The 25 terrain presets of the fractal generator. Each preset is a set-up, which draws its
// random parameters from CRandom::gs, configures the shared fractal objects and reports its
// parameters in a parameter block, and an evaluation mapping a point to a height in [0, 1]
// ("Mudcracks_2" is not clamped).
//
// The shared objects are process-wide: setting up a preset re-configures the objects it uses,
// so another preset that uses them evaluates with the latest set-up's parameters.

#include "quarn/terrain/FractalFunction.h"
#include "quarn/terrain/TextureFunctions.h"

#include <cstdint>
#include <memory>

// Parameters handed to and reported by the presets; fifteen 32-bit fields.
struct SPresetParameters {
    float scale;            // written by the generator
    float xOffset;          // written by the generator
    float yOffset;          // written by the generator
    int32_t presetId;       // written by the generator; -1 none
    int32_t slot;           // basis slot of the main fractal; -1 none
    float octaves;
    float H;
    float lacunarity;
    float amount;           // warp or distortion amount
    float distortionScale;
    int32_t secondSlot;     // basis slot of the warping or distortion fractal; -1 none
    float secondOctaves;
    float secondH;
    float offset;           // multifractal offset
    float extra;            // gain or another factor of the preset
};
static_assert(sizeof(SPresetParameters) == 60);

void InitPresetParameters(SPresetParameters& block);

using PresetEvaluator = void (*)(const float* point, float* height);
using PresetSetUp = SPresetParameters* (*)(SPresetParameters* block);

struct SFractalPreset {
    int32_t id;
    std::unique_ptr<char[]> name;
    PresetEvaluator evaluate;
    PresetSetUp setUp;
};

inline constexpr int32_t kPresetCount = 25;

struct SPresetList {
    std::unique_ptr<SFractalPreset> slots[kPresetCount];  // slot i holds preset i
};

// The objects and values the presets share.
struct SPresetShared {
    std::unique_ptr<CFractal> A;
    std::unique_ptr<CFractal> B;
    std::unique_ptr<CMultifractal> M;
    std::unique_ptr<CDistortedFractal> D;
    std::unique_ptr<CMultiGrey_2> G;
    float warpAmount = 0.0f;        // presets 15, 16 and 24
    float shatteredFactor = 0.0f;   // k of "ShatteredHills_2"
    float planetCoefficients[4] = {};
    float planetWeights[7] = {};    // norm · 2^(-i e)
};

SPresetShared& PresetShared();

// Clears the shared objects and fills the 25 slots.
void BuildPresetList(SPresetList& list);
// Frees the records, then A, B, D, M and G.
void DestroyPresetList(SPresetList& list);

float ClampUnit(float v);
