#pragma once
// The numbered noise types of the procedural textures (NoiseFunction shape) and the functions
// they share. Most results lie in [0, 1]; the paraboloid (49) is not clamped.

#include <cstdint>

#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/GradientKernels.h"

// The six wave centres of the wave noise (type 17), by coordinate.
struct SWaveCentres {
    double x[6];
    double y[6];
    double z[6];
};
extern SWaveCentres WaveCentres;

// Fills WaveCentres from the single-thread phase value.
void SetNoiseOffsetConstants();

// The function behind a type number: 0 none; 5 and every unlisted number LinearLatticeNoise.
NoiseFunction NoiseTypeFunction(int32_t type);

double SineProductNoise(const double* p, int32_t selector);       // 1
double SquareWaveChecker(const double* p, int32_t selector);      // 2
double TriangularChecker(const double* p, int32_t selector);      // 3
double CellBlocks(const double* p, int32_t selector);             // 4
double PerturbedTriangleWave(const double* p, int32_t selector);  // 7
double SwirledStripes(const double* p, int32_t selector);         // 8
double FourOctaveLatticeSum(const double* p, int32_t selector);   // 9
double DisplacedLatticeSum(const double* p, int32_t selector);    // 10
double BlobPairNoise(const double* p, int32_t selector);          // 11
double RefinedCellBlocks(const double* p, int32_t selector);      // 12
double ThreeDirectionFacets(const double* p, int32_t selector);   // 13
double MinimumRidge(const double* p, int32_t selector);           // 14
double BandedPlateaus(const double* p, int32_t selector);         // 15
double ThreeDirectionRidges(const double* p, int32_t selector);   // 16
double WaveNoise(const double* p, int32_t selector);              // 17
double FoldedLatticeNoise(const double* p, int32_t selector);     // 18
double TriangleWaveNoise(const double* p, int32_t selector);      // 19
double SoftPlateaus(const double* p, int32_t selector);           // 20
double LayeredRock(const double* p, int32_t selector);            // 21
double TwoScaleBlend(const double* p, int32_t selector);          // 22
double WarpedSpots(const double* p, int32_t selector);            // 23
double SubdividedTiles(const double* p, int32_t selector);        // 24
double RadialDistance(const double* p, int32_t selector);         // 25
double FrameworkValueNoise(const double* p, int32_t selector);    // 27
double EngineGradientNoise(const double* p, int32_t selector);    // 28
double WarpedValueNoise(const double* p, int32_t selector);       // 29
double WarpedEngineGradientNoise(const double* p, int32_t selector); // 30
double Paraboloid(const double* p, int32_t selector);             // 49

// Adds the swirl of one vortex lattice of cell size a and strength b at (p, q) to acc.
void SwirlDisplace(const double& p, const double& q, int32_t a, int32_t b, double* acc);
// A circular spot of varying brightness on every other cell; 0 for selectors outside 0..2.
double SpotNoise(int32_t selector, double x, double y, double z);
// exp(-0.95 distance) to the one blob centre of the point's 20-unit cell.
double BlobNoise(int32_t selector, double first, double second, double third);

// r / pi for t reduced into [0, 2 pi) with r <= pi, else 2 - r / pi.
double TriangleWave(double t);

// The terrain's gradient vector: the gradient noise at p, p + (10, 0, 0) and p + (10, 10, 0).
inline void VectorGradientNoise3(const float* p, float* out) { GradientVector3D(p, out); }
