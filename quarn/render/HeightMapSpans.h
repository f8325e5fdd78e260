#pragma once
// The terrain editor's software preview without the ray tracer: one raster state and the span
// routines that read a 16-bit elevation grid directly and write 32-bit pixels (0x00RRGGBB),
// and DrawProjectedTerrain, the driver that projects a turned square of terrain and fills it
// with them. Three-dimensional views are drawn column by column from the nearest terrain rows
// to the farthest against a per-column top buffer; flat views row by row. All positions are
// 16.16 fixed point. The state is global: user-interface thread only.
//
// Elevations are read inverted, h = (0xFFFF - e) >> 8 (0 the highest terrain, 255 the lowest);
// the elevation byte is s = 255 - h.

#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"

struct SPreviewRaster {
    static constexpr int32_t kUntouched = 30000;  // column top of a column nothing was drawn in
    static constexpr int32_t kMinColumns = 1024;

    // Destination.
    uint32_t* pixels = nullptr;
    int32_t stride = 0;  // pixels per row
    int32_t width = 0;
    int32_t height = 0;
    // Clip: the drawable area starts at (clipLeft, clipTop); spans on base rows at or past
    // clipBottom draw nothing; a column top is at most lowestRow - 1.
    int32_t clipLeft = 0;
    int32_t clipTop = 0;
    int32_t clipBottom = 0;
    int32_t lowestRow = 0;
    // Elevation grid.
    const uint16_t* grid = nullptr;
    int32_t rowLength = 0;
    int32_t maxColumn = 0;
    int32_t maxRow = 0;
    // Shading.
    int32_t heightScale = 0;  // screen rows of a sample = (s x heightScale) >> 17
    int32_t cutLevel = 256;   // inverted elevations above it are not drawn
    int32_t floorLevel = 0;   // inverted elevations are raised to at least this
    int32_t baseOffset = 0;   // rows from a sample's base row to an untouched column's top
    const uint32_t* palette = nullptr;   // 256 colours by elevation byte
    const uint32_t* colourMap = nullptr; // laid over the terrain instead of the palette
    int32_t mapRowLength = 0;
    bool usePalette = false;  // palette or colour map (set), or grey (clear)
    int32_t slopeShift = 0;
    int32_t shadowShift = 0;
    int32_t blendAmount = 0;  // 0..255, for BlendPreviewPixel
    // The topmost row drawn in each image column, and the elevation byte last drawn there.
    // At least kMinColumns entries, and never fewer than the destination is wide.
    std::vector<int32_t> columnTops = std::vector<int32_t>(kMinColumns, kUntouched);
    std::vector<int32_t> columnHeights = std::vector<int32_t>(kMinColumns, 0);

    // Untouched tops and zero heights for a new frame, the tables grown to the width.
    void ResetColumns();
};

// The one raster state of the program.
SPreviewRaster& PreviewRaster();

// Stores the grid description and the shading levels (the height scale as its absolute value).
void SetPreviewRaster(int32_t rows, int32_t columns, const uint16_t* elevations, int32_t rowLength,
                      int32_t heightScale, int32_t cutLevel, int32_t floorLevel, const uint32_t* palette);

// One screen-space run of terrain samples on base row (base + 0x8000) >> 16, from column
// x0 >> 16 to (x1 + 0xFFFF) >> 16, one image column per step of (du, dv) through the grid from
// (u, v).
void ColumnSpanFlat(int32_t x0, int32_t x1, int32_t base, int32_t u, int32_t v, int32_t du, int32_t dv);
// With slope light from the left.
void ColumnSpanLit(int32_t x0, int32_t x1, int32_t base, int32_t u, int32_t v, int32_t du, int32_t dv);
// With slope light and shadows cast from the left.
void ColumnSpanShadowed(int32_t x0, int32_t x1, int32_t base, int32_t u, int32_t v, int32_t du, int32_t dv);

// One image row y of a flat view, columns x0..x1, the grid position running from
// (u0, v0) / divisor to (u1, v1) / divisor and wrapping around the grid.
void RowSpanPalette(int32_t x0, int32_t x1, int32_t y, int32_t divisor, int32_t u0, int32_t u1, int32_t v0,
                    int32_t v1);
void RowSpanGrey(int32_t x0, int32_t x1, int32_t y, int32_t u0, int32_t u1, int32_t v0, int32_t v1);
// Columns x0..x1 of row y become the background grey 0x00CCCCCC.
void FillBackgroundSpan(int32_t x0, int32_t x1, int32_t y);
// Moves the pixel's red, green and blue towards the colour's by the blend amount / 256.
void BlendPreviewPixel(uint32_t& pixel, uint32_t colour);

// Projects the four turned corners of the terrain square (grid column 0 row 0, last column row
// 0, last column last row, column 0 last row) to (centreX + k x, centreY + k y) with
// k = 5 halfSide / z, spreads the grid over the projected square and fills it: mode 0 with
// slope light, 1 with cast shadows too, 2 darkens the footprint of the cells that are not cut
// (a drop shadow). A height scale of 0 draws the flat view. True.
bool DrawProjectedTerrain(const C3dVector (&corners)[4], int32_t centreX, int32_t centreY, int32_t side, int32_t mode,
                          double halfSide);
