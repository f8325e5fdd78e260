#pragma once
// The pictures of resource files: PNG files read with libpng, and art drawn from a few
// parameters (rounded rectangles, ellipses, arrows, bars and gradients, antialiased), so that
// buttons, dots, tracks and cursors stay small, clean sources in the tree.

#include "tools/uires/UiModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace uires {

struct SPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;   // rows top to bottom, 0xAARRGGBB, not premultiplied
};

// The PNG file's pixels; throws CUiError at loc when the file cannot be read.
SPixels ReadPng(const std::string& path, const SSrcLoc& loc);
// Writes pixels as a PNG file (for screenshots and tests); false when it cannot.
bool WritePng(const std::string& path, const SPixels& pixels);

// Draws the art node: {size: [w, h], shape: ..., ...} for one shape, or {size: [w, h],
// layers: [{shape: ..., box: [x, y, w, h], ...}, ...]} painted in order over transparency.
//   rect     fill, fill2 (bottom colour of a vertical gradient), border, width, radius
//   ellipse  fill, fill2, border, width
//   arrow    fill, dir (up, down, left, right)
//   cross    fill, width: a plus sign of bars width thick
//   bar      fill: the box filled, no antialiasing needed
//   gradient from, to, dir (down, up, left, right)
SPixels DrawArt(const SParseContext& ctx, const YAML::Node& art);

} // namespace uires
