#pragma once
// The elevation panel's noise and relief generators and the band-limited smoothing they
// share. Each works in place on one terrain's grid (side n, row-major 16-bit elevations),
// holding it for the call, and returns 0, or 9 when a work grid cannot be had or the grid
// cannot be held (the terrain is then unchanged). Random draws come from the calling thread's
// 15-bit generator: w = draw / 32767, a centred draw trunc((w - 0.5) x 65535).

#include <cstdint>

class C3dHeightField;

// Smooths the cells whose value lies in [low, high], first along the rows (columns 1 .. n - 2),
// then along the columns (rows 1 .. n - 2); the cell before the last edge weighs itself 3 to
// 1. False when the line buffer cannot be had.
bool SmoothBand(uint16_t* grid, int32_t n, uint16_t low, uint16_t high);

// Noise of amplitude slope / 16, the slopes smoothed in the band first (the band is tested
// against the slopes). Slope sums above 65535 saturate.
int32_t SlopeNoise(C3dHeightField* terrain, uint16_t low, uint16_t high);
// Raises each cell by a random part of about a hundredth of its height.
int32_t HeightNoise(C3dHeightField* terrain);
// Adds 16 random sawtooth layers.
int32_t Sawtooth(C3dHeightField* terrain);
// Random spikes on the locally flat cells; the last row keeps its elevations.
int32_t Spikes(C3dHeightField* terrain);
// Clears the cells on steep left-right or up-down falls, smooths that pattern in the band and
// keeps 40 % of the terrain over it.
int32_t Subcontours(C3dHeightField* terrain, uint16_t low, uint16_t high);
// Plateau steps, more passes on larger grids, then SmoothBand.
int32_t Subplateaus(C3dHeightField* terrain, uint16_t low, uint16_t high);
// One scale of mounds: seeds, smoothed, scaled by strength, kept above the terrain, then one
// plateau step.
int32_t MoundLayer(C3dHeightField* terrain, uint16_t low, uint16_t high, double strength);
// Mounds at sides 64, 128, ... up to the terrain's side, halving the strength each time; the
// first resampling shrinks the terrain to 64. A resampling error ends it with that code.
int32_t Mounds(C3dHeightField* terrain, uint16_t low, uint16_t high);

// Passes of the plateau step for a grid side: 1 up to 128, then one more per doubling.
int32_t SubplateauPasses(int32_t n);
// One plateau step from a into b (the border cells of b are not written): each inner cell
// takes the highest of a random 2 x 2 block around it, less 12 (0 below 12).
void PlateauStep(const uint16_t* a, uint16_t* b, int32_t n);
