#pragma once
// Texture value filters: the fifteen shapes a procedural texture (and the terrain colour table)
// passes a raw value through, and the context inputs several of them read. The single-thread
// set of context inputs may only be used on the single-thread render path or the user-interface
// thread; each render thread writes and reads only its own slot.

#include <cstdint>

#include "quarn/scene/Ray.h"

struct STextureFilter {
    int32_t type = 0;   // 0..14; any other value filters to 0
    int32_t steps = 0;  // used by types 1, 8 and 13
    float gain = 0.0f;  // p
    float bias = 0.0f;  // q
};
static_assert(sizeof(STextureFilter) == 16);
// The most steps a filter takes: the texture editor's step field keeps to it, and stored
// descriptions are cut to it when read (type 1 walks its steps for every value it filters).
constexpr int32_t kMostFilterSteps = 1024;

// Where the sample lies: A (1 - |aux.y| for a texture sample), B (the v coordinate),
// C (2 aux.x clamped to [0, 1]) and D (the sample's extra input).
struct STextureContext {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    float d = 0.0f;
};

extern STextureContext gTextureContextST;
extern STextureContext gTextureContextMT[kRenderThreadSlots];

// The filtered value of x with the given context set.
double FilterValue(const STextureContext& context, const STextureFilter& filter, double x);

inline double FilterValueST(const STextureFilter& filter, double x)
{
    return FilterValue(gTextureContextST, filter, x);
}

inline double FilterValueMT(int32_t thread, const STextureFilter& filter, double x)
{
    return FilterValue(gTextureContextMT[thread], filter, x);
}
