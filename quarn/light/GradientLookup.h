#pragma once
// The gradient routines of the lights and the light editor: copying one gradient's pivots into
// another and drawing a gradient into an image. The look-ups themselves are C3dGradient's
// (material/GradientLookup.cpp).

#include <cstdint>

#include "quarn/material/Gradient.h"

class CImage;

// The destination's colour pivots are removed, its colour flag word takes the source's and the
// source's colour pivots are appended in order; then the same for the alpha pivots. The first
// error (9 when a table cannot grow) stops the copy and is answered; the alpha pivots are then
// left as they were. Copying a gradient onto itself changes nothing. 0 or 9.
[[nodiscard]] int32_t CopyGradient(C3dGradient& destination, const C3dGradient& source);
// CopyGradient for callers that keep no result (the lights' gel and distance gradients).
void SetGelGradient(C3dGradient& destination, const C3dGradient& source);

// Draws the gradient down the image's active area: the top row is position 0, each row one
// row-height further, every column alike; colour over white and alpha over 1, clamped to 0..1.
// 16 for a missing or invalid image, 9 when it cannot be navigated.
int32_t DrawGelPreview(CImage* image, const C3dGradient& gradient);
