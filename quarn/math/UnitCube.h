#pragma once
// Overlap tests against the cube [-0.5, 0.5]^3, the frame in which the triangle cache and the
// light volumes look at one grid cell, and the cell of a point in a regular grid over a box.
// The triangle test is the published two-phase test of a triangle against a unit cube: a
// cheap classification of the corners against the 6 face, 12 edge and 8 corner planes, then
// an exact edge and plane test when that leaves the answer open.

#include <cstdint>

#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"

// Grid cell (i, j, k) of a point: truncation of its place in the box times the cell count,
// clamped to 0 .. count - 1 (a point on the maximum corner is in the last cell).
void PointToGridCell(const int32_t counts[3], const SBoundingBox& box, const C3dVector& p, int32_t cell[3]);

// Face planes: 0x1 x > 0.5, 0x2 x < -0.5, 0x4 y > 0.5, 0x8 y < -0.5, 0x10 z > 0.5, 0x20 z < -0.5.
// Only the bits in mask are tested; of each pair the second only when the first is clear.
uint32_t ClassifyUnitCubeFaces(const C3dVector& p, uint32_t mask);
// Edge planes |a +- b| > 1 for the axis pairs xy, xz, yz (bits 0x1 .. 0x800), masked likewise.
uint32_t ClassifyUnitCubeEdges(uint32_t mask, const C3dVector& p);
// Corner planes |x +- y +- z| > 1.5 (bits 0x1 .. 0x80), masked likewise.
uint32_t ClassifyUnitCubeCorners(const C3dVector& p, uint32_t mask);

// Separating-axis test of the segment pq against the cube.
bool SegmentHitsUnitCube(const C3dVector& p, const C3dVector& q);

// The cheap phase: 1 overlap (a corner inside), 0 no overlap, -1 undecided.
int TriangleCubeTrivial(const C3dVector tri[3]);
// The exact phase: 1 when an edge crosses the cube or the plane of the triangle meets the cube
// diagonal nearest its normal inside the triangle; 0 otherwise.
int TriangleCubeExact(const C3dVector tri[3], const C3dVector& normal);
// 1 when the triangle overlaps the cube, 0 when not.
int TriangleHitsUnitCube(const C3dVector tri[3], const C3dVector& normal);

// 1 when the triangle a, b, c overlaps the box: the box is mapped onto the unit cube (its centre
// to the origin, each axis scaled by the inverse extent) and the cube test runs on the mapped
// triangle. A box without extent on an axis overlaps nothing.
int TriangleOverlapsBox(const SBoundingBox& box, const C3dVector& a, const C3dVector& b, const C3dVector& c);
