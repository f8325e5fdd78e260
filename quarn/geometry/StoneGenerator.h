#pragma once
// The random stone: a coarse sphere-like base mesh (a subdivided cube or a latitude-longitude
// sphere) pushed onto a noise-displaced unit sphere, blended with the base shape and squashed
// vertically. Every stone draws its parameters afresh from the program's two random sources.

#include <cstdint>

#include "quarn/math/3dVector.h"

class C3dTriangleMesh;

struct SStoneParameters {
    int32_t shape = 0;        // 1: latitude-longitude sphere, 0: subdivided cube
    int32_t seed = 0;         // 0 .. 32767
    double blend = 1.0;       // 0.66 .. 1: share of the displaced sphere
    int32_t amplitude = 250;  // 250 .. 400
    double frequency = 1.0;   // 0.6 .. 2
    int32_t resolution = 16;  // 12, 16, 24 or 32
};

// The parameters of the next stone, drawn in their fixed order.
SStoneParameters DrawStoneParameters();
// The resolution from three draws of the framework generator taken as signed values: 16 when
// the third is positive, else 24 when the second is, else 32 when the first is, else 12.
int32_t StoneResolution(int32_t r1, int32_t r2, int32_t r3);

// Fills an empty mesh with a new stone, then its bounds, normals, face table and smoothing, and
// marks it solid and a stone. 0, 9 when memory runs out, or the first error of a mesh step; the
// mesh keeps what was added before a failure.
int32_t GenerateStone(C3dTriangleMesh& mesh);
// The quad a, b, c, d (in order round it) as two triangles over one of its diagonals, or as four
// round a new centre vertex, by a random draw; 0 or 9.
int32_t AddRandomQuad(C3dTriangleMesh& mesh, int32_t a, int32_t b, int32_t c, int32_t d);
// A cube from -1 to 1 with n / 4 vertices per edge (4 .. 16); 0 or 9.
int32_t BuildCubeBase(int32_t n, C3dTriangleMesh& mesh);
// A unit sphere of min(n, 32) segments round the y axis and n / 2 latitude bands; 0 or 9.
int32_t BuildSphereBase(C3dTriangleMesh& mesh, int32_t n);
// Moves every vertex towards its direction's point on the displaced sphere by blend, then
// squashes y by a drawn factor (0.3 .. 1); 0.
int32_t DeformStone(C3dTriangleMesh& mesh, int32_t seed, int32_t amplitude, double frequency, double blend);
// The displacement (0 .. 900) of the sphere point in the unit direction: three octaves of
// lattice noise scaled by the amplitude, a sum above 900 folded back.
int32_t StoneDisplacement(int32_t seed, int32_t amplitude, double frequency, const C3dVector& direction);
// l when l <= 900, else 1800 - l.
inline int32_t FoldStoneDisplacement(int32_t l) { return l <= 900 ? l : 1800 - l; }
