#pragma once
// Pattern kernels of the procedural textures' noise table: triangular checks (noise type 3),
// sine cells (type 12) and the subdivided grid behind type 24. They read the texture noise
// library's permutation and its lattice floor (CellIndex).

#include <cstdint>

// 1 where the point lies in an odd number of the half periods of three square waves 60 degrees
// apart (type 0: the one wave along x); z is not read.
double TriangleChecksPattern(const double& x, const double& y, const double& z, int32_t type);
// |product of sines| of the point, taken at one, two, four or eight times the start point as the
// type-4 cell blocks pass thresholds 0.1, 0.6 and 0.9; types other than 0..2 give 0.
double SineCellsPattern(const double& x, const double& y, const double& z, int32_t type);
// Square tiles subdivided (at most to depth 3) where the cell hash exceeds 128; the distance of
// the point to the nearest grid line. Other types answer b.
double SubdividedGridPattern(int32_t type, int32_t depth, double a, double b, double c);
// Spots of height t = the cell's hash / 255: t x sqrt(1 - u), u four times the squared distance
// to the cell's centre over the type's axes (type 0 x, 1 x and y, 2 all three; other types u = t).
double CellSpotPattern(const double& x, const double& y, const double& z, int32_t type);
// One dot of radius period / 4 in every period x period square, placed by the square's hash:
// 1 at its centre, 0 on its rim, negative outside. A period below 4 has no dots and answers 0.
double PeriodicDotsPattern(double x, double y, int32_t period);
// The lattice noise (three-dimensional) at the point plus that at the point turned by 45 degrees
// about z; with c = |sum - 1| the answer is c^2 (3 - 2c). No noise type selects it.
double DiagonalLatticePattern(const double& x, const double& y, const double& z, int32_t type);
