#pragma once
// The library's strings and application callbacks, and the small shared operations that go
// with them: status texts, size fitting for scaled images and time stamps.

#include <cstdint>

// The size an image of w x h takes in a box of bw x bh, keeping its proportions (single-
// precision comparison of the two aspect ratios, rounded integer division). An equal size gives
// the box, an empty box (0 x 0) the image's own size, and a 0 width on either side (0, bh).
// Either side otherwise becomes at least 1. Images are scaled up as well as down.
void FitSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& outWidth,
             int32_t& outHeight);
