#pragma once
// CTerrainLUT: the terrain editor's tone curve, 128 output elevations for inputs spread evenly
// over 0..65535, and the 8-bit picture helpers of the editor's filtering panel that draw the
// curve, read it from a preset picture and copy the panel's preview.

#include <cstdint>

#include "fulcrum/core/Rect.h"

class CImage;
#include "fulcrum/imaging/ImVector8.h"

class CTerrainLUT {
public:
    static constexpr int32_t kPoints = 128;

    // The identity curve.
    CTerrainLUT() { Reset(); }
    virtual ~CTerrainLUT() = default;

    // Point i becomes trunc(i x 65535 / 127).
    void Reset();
    // One 1-2-1 pass over points 1..126, all from the values before the pass.
    void Smooth();
    // Maps every elevation of the n x n grid within [low, high] through the curve.
    void Apply(uint16_t* elevations, int32_t n, uint16_t low, uint16_t high) const;

    uint16_t points[kPoints] = {};
};

// The curve value of graph row y in a graph h rows high (row 0 at the top): (h - 1 - y) << 9,
// y clamped to the graph, the value held within 0..65535 for graphs taller than 128 rows.
uint16_t CurveValueAtRow(int32_t y, int32_t h);
// One pointer step of drawing in a graph w x h: every curve column from the previous point to
// the current one takes the value of the row interpolated along the path. Returns the first
// and last columns touched (first <= last).
void DrawCurveStroke(uint16_t* curve, const C2iVector& from, const C2iVector& to, int32_t w, int32_t h,
                     int32_t& firstColumn, int32_t& lastColumn);

// Each column of the 32-bit graph picture as a bar of the curve: grey above, palette entry of
// the column below (black for colour map choice 14). False when the picture cannot be accessed.
bool DrawCurveGraph(CImage* graph, const uint16_t* curve, const uint32_t* palette, int32_t colourMapChoice);
// The curve from the first row of a 32-bit picture: entry 127 - i takes the red byte of pixel i
// times 256 (entry 0 for pixels past 127). False when the picture cannot be accessed.
bool CurveFromPicture(CImage* picture, uint16_t* curve);
// Copies an 8-bit picture into another of any size by the nearest pixel (exact halving,
// quartering, doubling and quadrupling). False when a picture cannot be accessed; true also
// when either is empty.
bool ResampleImage8(CIm8Grid* destination, CIm8Grid* source);
