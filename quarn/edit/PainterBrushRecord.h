#pragma once
// The instancing lab's painter brush record and the setters its six sliders feed (size, density,
// divangle, distribution, randomness, seed, control identities 100 to 105). Each setter does
// nothing for the value the record holds already; otherwise it centres the brush on the preview,
// stores the value, rebuilds the footprint (size, density, divangle and distribution only) and
// has the preview drawn again.

#include <cstdint>
#include <functional>

#include "quarn/edit/PainterBrush.h"

struct SPainterBrushRecord {
    int32_t centre[2] = {0, 0};  // half the preview's height, then half its width
    int32_t size = 0;            // pixels
    int32_t density = 0;
    int32_t labDensity = 0;      // the lab's copy
    float divangle[2] = {0.0f, 0.0f};
    float distribution[2] = {0.0f, 0.0f};
    float randomness = 0.0f;
    int32_t seed = 0;
    int32_t halfSize = 0;
    // The preview image's size, the footprint the record shapes and the preview's redraw.
    int32_t previewWidth = 0, previewHeight = 0;
    SPainterBrush footprint;
    std::function<void()> redrawPreview;
};

// The control identities of the painter page's sliders.
enum EPainterBrushControl : int32_t {
    kPainterSizeSlider = 100,
    kPainterDensitySlider = 101,
    kPainterDivangleSlider = 102,
    kPainterDistributionSlider = 103,
    kPainterRandomnessSlider = 104,
    kPainterSeedSlider = 105,
};

// size: percent of the preview's height (the pixel size truncated, half of it by integer
// division); the no-change test compares the new pixel size with the stored one.
int32_t SetBrushSize(SPainterBrushRecord& brush, float value);
int32_t SetBrushDensity(SPainterBrushRecord& brush, float value);
int32_t SetBrushDivAngle(SPainterBrushRecord& brush, float value);
int32_t SetBrushDistribution(SPainterBrushRecord& brush, float value);
int32_t SetBrushRandomness(SPainterBrushRecord& brush, float value);
int32_t SetBrushSeed(SPainterBrushRecord& brush, float value);
// The lab's control callback: the slider of the identity passes its value to its setter; 0
// for another identity.
int32_t SetPainterBrushControl(SPainterBrushRecord& brush, int32_t control, float value);
