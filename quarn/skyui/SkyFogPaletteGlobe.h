#pragma once
// The sun globe of the sky and fog palette: the sun's direction shown as a shaded sphere in the
// sun's colour, lit from a direction derived from the sun's place on the globe, and dragged like
// a trackball. Dragging across the rim carries the sun to the other hemisphere, where the globe
// is lit from behind.
//
// The globe is drawn on every drag step and every refresh of the palette, so drawing runs in
// 32-bit fixed point only: 1024 stands for the globe's radius, squared lengths use 0x100000,
// and one octant is computed and written at its eight mirror positions.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"

// The globe's geometry, normal table and colour ramps.
struct SSunGlobe {
    static constexpr int32_t kNormals = 1024;
    static constexpr int32_t kRampSize = 275;
    // A little below 0x100000, so that the square roots stay real at the rim.
    static constexpr int32_t kRimSquare = 1048000;

    int32_t width = 0;
    int32_t height = 0;
    int32_t halfWidth1 = 0;   // width / 2 + 1
    int32_t halfHeight1 = 0;  // height / 2 + 1
    int32_t radius = 0;       // width / 2
    int32_t step = 0;         // one pixel in 1/256 of the fixed-point unit: 0x40000 / radius
    int32_t rimStart = 0;     // the squared radius (2^20 scale) where the rim fade begins
    int32_t rimFactor = 0;    // 0x40000 / (0x100000 - rimStart)
    int32_t ambient = 0;
    int32_t normals[kNormals] = {};  // isqrt(1048000 - 1024 i)
    uint32_t lit[kRampSize] = {};    // 0x00RRGGBB; entries 0-271 filled
    uint32_t dark[kRampSize] = {};   // grey; entries 0-255 filled, the rest black

    // Computes the geometry from the element's size and fills the normal table and the ambient
    // value; a globe narrower than 2 pixels is left empty (radius 0) and draws nothing.
    void Setup(int32_t elementWidth, int32_t elementHeight);
    // Builds both ramps from the sun colour, each channel first limited to 32..232.
    void BuildRamps(CImVector sunColour);
    // The light vector (units of 1024) for a sun direction (x, y, z), y up.
    void LightVector(const double sun[3], int32_t& lx, int32_t& ly, int32_t& lz) const;
    // Draws the globe lit for the sun direction into pixels (rowPixels apart, pixelsWide x
    // pixelsHigh), centred on (width / 2, height / 2); pixels outside the circle stay as they are.
    void Draw(const double sun[3], CImVector* pixels, int32_t rowPixels, int32_t pixelsWide, int32_t pixelsHigh) const;
};

// The integer square root: the largest r with r x r <= n; 0 for n <= 0.
int32_t SunGlobeIsqrt(int32_t n);

// (trunc(100 x), trunc(100 z)) of a direction (x, y, z).
void SunPositionPercent(const double direction[3], int32_t& x, int32_t& z);
// sqrt(c x c - (a x a + b x b)).
double SphereDepth(double a, double b, double c);

// Moves a unit sun direction (y up) by a pointer movement of (dx, dy) pixels, trackball-like:
// x and z move by dx / 200 and -dy / 200 (mirrored below the horizon); leaving the unit disc
// crosses the rim into the other hemisphere. The result stays a unit vector even for movements
// so large that the reflected point lies outside the disc. Answers whether the sun ends above
// the horizon (y > 0).
bool SunGlobeMoveDirection(double sun[3], int32_t dx, int32_t dy);
