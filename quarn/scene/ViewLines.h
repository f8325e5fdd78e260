#pragma once
// Lines drawn straight into a view's 32-bit image: the segment clipper used before every line,
// the plain one-pixel line, the soft (anti-aliased, dashed) line and the pixel blend it uses.
// Coordinates are floats in image pixels; the step routines work in 16.16 fixed point.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"

// Where and how a line is drawn: the target's pixel rows (stride in bytes), its size, the
// colour and the dash mask of soft lines (0: solid).
struct SLineContext {
    CImVector* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    CImVector colour;
    uint32_t dashMask = 0;
};

// Clips the segment in place to 1 <= x <= width - 2, 1 <= y <= height - 2; true when something
// remains. An image too small to hold that rectangle keeps nothing.
bool ClipLineToImage(const SLineContext& context, float& x0, float& y0, float& x1, float& y1);
// A one-pixel line in the context colour (callers clip first; pixels off the image are skipped).
void DrawLine(const SLineContext& context, float x0, float y0, float x1, float y1);
// Clips, then draws the soft line.
void DrawClippedLine(const SLineContext& context, float x0, float y0, float x1, float y1);
// The anti-aliased spans of an x-major and a y-major line (16.16 arguments): two pixels across
// the minor axis per step, together at most half opacity; the end pixels weighted by how much
// of them the span covers; inner steps whose remaining count meets the dash mask are skipped.
void DrawSoftSpanX(const SLineContext& context, int32_t xEnd, int32_t slope, int32_t xStart, int32_t yStart);
void DrawSoftSpanY(const SLineContext& context, int32_t yEnd, int32_t slope, int32_t xStart, int32_t yStart);
// Each 8-bit channel becomes destination + (colour - destination) x weight / 256 (0..256).
void BlendPixel(CImVector& destination, CImVector colour, int32_t weight);
// Mixes two 0xAARRGGBB colours per channel: weight 0 gives a, 256 gives b.
uint32_t MixColour(uint32_t a, uint32_t b, int32_t weight);
