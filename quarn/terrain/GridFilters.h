#pragma once
// The terrain editor's whole-grid filters on square grids of unsigned 16-bit elevations
// (side n, row r at r x n): 3x3 integer kernels, fills and inversion by filter code,
// stretching to the full range, and the tone operations that follow the editor's 128-entry
// curve. Every result is clamped to 0..65535.

#include <cstdint>

// The filter codes of the elevation panel.
enum EGridFilter : int32_t {
    kFilterSmooth = 1,        // "elev smoothing": kernel K1
    kFilterSharpen = 2,       // "elev sharpening": kernel K2
    kFilterReliefNoise = 3,   // "elev 2 relief noise": kernel K3
    kFilterRaiseLower = 5,    // "elev raise lower": destination cleared
    kFilterNew = 6,           // "elev new": destination cleared
    kFilterDampen = 7,        // "elev 2 dampen": inverted
    kFilterInvert = 8,        // "elev invert": inverted
    kFilterEqualize = 9,      // "elev 2 equalize"
    kFilterGaussianEdges = 10 // "elev gaussian edges": tone type 3 over the whole range
};

// The tone types of ToneGrid.
enum EGridTone : int32_t {
    kToneInvert = 0,      // 65535 - cell
    kToneCurve = 1,       // the curve by elevation (band)
    kToneGaussian = 3,    // falloff toward the edges (band)
    kToneRowsFloor = 5,   // halfway up to the curve along the rows
    kToneColumnsFloor = 6,
    kToneRowsAdd = 7,     // half the curve added along the rows
    kToneColumnsAdd = 8
};

constexpr int32_t kToneCurveEntries = 128;

// Whether n is a power of two from 8 to 4096, the sides the filters accept.
bool IsFilterGridSide(int32_t n);

// Runs a filter code from source into destination, which already holds a copy of source (the
// kernels leave its first and last columns as they are). Other sides and codes do nothing.
// Returns 0.
int32_t FilterGrid(int32_t code, const uint16_t* source, uint16_t* destination, int32_t n);

// Stretches the elevations so that the lowest becomes 0 and the highest 65535; a flat or
// all-zero grid stays as it is.
void EqualizeGrid(int32_t n, uint16_t* grid);

// Applies a tone type to every cell; the band [low, high] limits types 1 and 3 to the cells
// inside it. curve holds kToneCurveEntries values (types 1 and 5 to 8).
void ToneGrid(uint16_t* grid, int32_t n, const uint16_t* curve, int32_t type, uint16_t low, uint16_t high);
