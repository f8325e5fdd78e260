#pragma once
// A line writer straight into a grid of 32-bit pixels: Bresenham steps taken from both ends
// towards the middle, each pixel written only inside the grid. The views draw their lines
// through C3dDraw; this writer serves code that holds a bare pixel grid.

#include <cstdint>

struct SDirectLineWriter {
    uint32_t colour = 0xFFFF2020;
    uint32_t* pixels = nullptr;   // the first row
    uint32_t rowBytes = 0;        // rows lie rowBytes / 4 pixels apart
    int32_t width = 0;
    int32_t height = 0;
};

// Writes the line from (x0, y0) to (x1, y1), both ends included.
void WriteDirectLine(const SDirectLineWriter& writer, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// A value in 16.16 fixed point from its integer part and its fraction x 0xFFFF, both truncated
// toward zero; values beyond the 16-bit integer range saturate and not a number gives 0.
int32_t FloatToFixedParts(float value);
int32_t FloatToFixedParts(double value);
