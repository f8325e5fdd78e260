#pragma once
// The fractal relief of a new terrain and the small numeric services around it: steps on a
// terrain's square grid of 16-bit elevations (side n, row after row), vector normalisation,
// integer powers, the program's uniform random number and the look-up of a texture coordinate
// among a mesh's texture coordinates.

#include <cstdint>

class C3dHeightField;
class C3dTriangleMesh;

// Resizes the terrain's grid to side x side, the old elevations interpolated into it (zero
// from an empty grid); newSide gets the side. 0 or the grid's error.
int32_t ResizeHeightGrid(C3dHeightField* terrain, int32_t side, int32_t& newSide);

// Grows a grid from 16 to 512 a side, displacing each level at random with halving amplitude,
// with its border kept at 0, then lowers it toward the edges and spreads it over 0..65535.
// 0 or the resize's error.
int32_t GenerateFractalHeights(C3dHeightField* terrain, int32_t& side);

// Spreads the elevations so that the lowest becomes 0 and the highest one step short of
// 65535; a flat grid becomes 0 everywhere.
void NormaliseHeights(uint16_t* grid, int32_t n);
// The first and last rows and columns become 0.
void ZeroBorder(uint16_t* grid, int32_t n);
// Each elevation times exp(-(6.4 / n^2) (dx^2 + dy^2)) from the middle, truncated.
void GaussianFalloff(uint16_t* grid, int32_t n);
// Each elevation moves at random by up to about half the amplitude, more on higher ground, at
// least by 1 either way, and stays in 0..65535.
void RandomDisplace(uint16_t* grid, int32_t n, int32_t amplitude);

// Divide the vector by its length in place; a zero vector gives not-a-number components.
void Normalize2(double v[2]);
void Normalize3(double v[3]);
// x to the integer power n by squaring; 1 for n = 0, 1 / x^|n| for negative n.
double PowInt(double x, int32_t n);
// The program's 15-bit random number over 32767: 0 to 1, both included.
double Random01();
// Whether a random number of 0..32767 falls below the threshold.
bool RandomChance(int32_t threshold);

// The index of the mesh's texture coordinate within 1e-10 of uv in both parts, or -1.
int32_t FindUVIndex(const C3dTriangleMesh* mesh, const float uv[2]);
