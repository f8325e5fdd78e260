#pragma once
// The brush of the instancing painter: its values, the base sample offsets of one dab (integer
// pixel pairs) and the sunflower pattern that lays them out. The five values that shape the
// pattern go through their setters, which keep the pattern's copies and lay the offsets out
// again; randomness and seed only jitter the samples when they are drawn or sprayed.

#include <cstdint>
#include <vector>

#include "fulcrum/core/Vector.h"
#include "quarn/tree/PointPatterns.h"

class C3dObject;

struct SPainterBrush {
    int32_t size = 100;             // pixels; the pattern's radius is half of it, truncated
    int32_t density = 40;           // points of the pattern
    float divergence = 137.508f;    // degrees
    float distribution = 0.0f;      // wobble, percent of the radius
    int32_t distributionType = 0;   // 0 normal (sine), 1 trigonometric (cosine)
    float randomness = 0.0f;
    int32_t seed = 0;
    std::vector<C2iVector> baseOffsets;
    CPhylotacticShape shape;
};

// Empties the base offsets and fills them from the brush's pattern; the pattern's answer.
int32_t RegenerateBrushSamples(SPainterBrush& brush);
// Each stores the value in the brush and its copy in the pattern, then regenerates.
int32_t SetBrushSize(SPainterBrush& brush, int32_t size);
int32_t SetBrushDensity(SPainterBrush& brush, int32_t density);
int32_t SetBrushDivergence(SPainterBrush& brush, float degrees);
int32_t SetBrushDistribution(SPainterBrush& brush, float distribution);
int32_t SetBrushDistributionType(SPainterBrush& brush, int32_t type);

// One sprayed sample of the painter: the object it made and the index of its instance.
struct SPaintSample {
    C3dObject* object = nullptr;
    int32_t instance = 0;
};
// Every field zero or null; answers the record.
SPaintSample& ClearPaintSample(SPaintSample& record);
