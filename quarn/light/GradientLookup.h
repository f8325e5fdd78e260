#pragma once
// The gradient routines of the lights and the light editor: copying one gradient's pivots into
// another and drawing a gradient into an image. The look-ups themselves are C3dGradient's
// (defined in GradientLookup.cpp).

#include <cstdint>

#include "quarn/material/Gradient.h"

class CImage;

// Copies the source's colour pivots and colour flag word into the destination, then, when that
// succeeded, its alpha pivots and alpha flag word.
void SetGelGradient(C3dGradient& destination, const C3dGradient& source);

// Draws the gradient down the image's active area: the top row is position 0, each row one
// row-height further, every column alike; colour over white and alpha over 1, clamped to 0..1.
// 16 for a missing or invalid image, 9 when it cannot be navigated.
int32_t DrawGelPreview(CImage* image, const C3dGradient& gradient);
