#pragma once
// The terrain editor's own kinds of new terrain: the classic kind grows the current terrain's
// coarse shape back to full size with random detail at each doubling; the ridged kind samples
// a ridged multifractal over a window that can be redrawn or moved a window width at a time.

#include <cstdint>

class C3dHeightField;

// 'cm00': the terrain (held by the call) shrunk to 16 and regrown; a border of 0 and the
// whole range at the end. 0, or the resampling error (the terrain then stays at the scale
// reached).
int32_t ClassicFractal(C3dHeightField* terrain);

// 'cm01': fills the n x n grid from the ridged state, after drawing a new scale, position or
// shape from the framework's global stream as asked; the test code ('test', 'tnth', 'tsth',
// 'twst') moves the window one width east, north, south or west. Values above the range
// saturate.
void RidgedFractal(uint32_t testCode, uint16_t* grid, int32_t n, bool newOffsets, bool newScale, bool newShape);
