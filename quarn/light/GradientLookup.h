#pragma once
// The pivots of a colour-and-alpha gradient and their look-ups: the colour or alpha at a
// position, with the repeat and wrap rules of each table's flag word. Lights colour and dim
// their light with distance through these look-ups; the light editor copies pivots between a
// light and its working values. Positions and arithmetic are single precision.

#include <cstdint>
#include <vector>

#include "quarn/math/3dColor.h"

class CImage;

struct SGradientColorEntry {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float position = 0.0f;
    float midpoint = 0.5f;  // where between the previous pivot and this one the blend is half-way
};

struct SGradientAlphaEntry {
    float alpha = 1.0f;
    float position = 0.0f;
    float midpoint = 0.5f;
};

class CGradientPivots {
public:
    // Flag word bits of each pivot table.
    enum : uint32_t {
        kWrapOffset = 0x1,     // an offset that leaves the pivot range comes in at the other end
        kRepeat = 0x2,         // positions outside the pivot range repeat the range
    };

    std::vector<SGradientColorEntry> colors;  // in increasing position
    uint32_t colorFlags = 0;
    std::vector<SGradientAlphaEntry> alphas;  // in increasing position
    uint32_t alphaFlags = 0;

    // The colour at position x between the pivots (outside them, the end colour); with fewer than
    // two pivots the colour is left as the caller set it. 0.
    int32_t InterpolateColour(float x, C3dColor& color) const;
    // The colour at position a moved by offset b, after the repeat and wrap rules. 0.
    int32_t ColourAt(float a, float b, C3dColor& color) const;
    // The alpha at t without wrapping; fewer than two pivots leave it.
    void InterpolateAlpha(float t, float& alpha) const;
    // The alpha at t moved by offset, after the rules; no pivot leaves it.
    void AlphaAt(float t, float offset, float& alpha) const;
};

// Copies the source's pivots and flag words into the destination (colours, then alphas).
void SetGelGradient(CGradientPivots& destination, const CGradientPivots& source);

// Draws the gradient down the image's active area: the top row is position 0, each row one
// row-height further, every column alike; colour over white and alpha over 1, clamped to 0..1.
// 16 for a missing or invalid image, 9 when it cannot be navigated.
int32_t DrawGelPreview(CImage* image, const CGradientPivots& gradient);
