#pragma once
// The face selection of a mesh boolean and its small geometric predicates. After the two
// operand meshes are cut along their intersection, each cut polygon is kept or dropped by
// where its centroid lies against the other operand, as the operation asks.

#include <cstdint>
#include <functional>
#include <vector>

#include "quarn/scene/MeshBuilder.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/EdgeList.h"

// Where a point lies against a mesh.
enum : int32_t { kMeshPointInside = 1, kMeshPointOutside = -1, kMeshPointUnresolved = -2 };

// Boolean operations: 0 intersection, 1 A minus B, 2 union.
enum : int32_t { kBooleanIntersect = 0, kBooleanSubtract = 1, kBooleanUnion = 2 };

struct SBooleanOperand {
    SBoundingBox box{};
    bool alwaysOutside = false;          // every point counts as outside this operand
    std::vector<SMeshBuilder*> cuts;     // the operand's cut polygons, not owned
};

struct SBooleanFaceWork {
    SBooleanOperand a;
    SBooleanOperand b;
    std::vector<SMeshBuilder*> result;
    SPointEdge probe{};  // the classification segment from a polygon's centroid
    // The point-in-mesh test of the boolean conversion: the probe's start against the operand,
    // answering inside, outside or unresolved.
    std::function<int32_t(const SBooleanFaceWork& work, const SBooleanOperand& against)> classify;
};

// Appends the kept cut polygons of A, then of B, to the result; in a subtraction B's kept
// polygons are reversed first.
void SelectBooleanFaces(SBooleanFaceWork& work, int32_t type);
// The mean of the polygon's corners; out unchanged for a polygon without corners.
void PolygonCentroid(const SMeshBuilder& polygon, C3dVector& out);
// Reverses the corner order of a polygon: its points, its own normals, its own texture
// coordinates when it has one per point, and its index arrays.
void ReversePolygon(SMeshBuilder& polygon);
// Whether p lies on the segment: the two distances to its ends add up to its length.
bool PointOnSegment(const SPointEdge& segment, const C3dVector& p);
// 0 no intersection, 1 the segments cross at out, 2 they touch (a shared end or a degenerate
// configuration; out is the touching point), -1 collinear and overlapping.
int32_t SegmentIntersection(const SPointEdge& a, const SPointEdge& b, C3dVector& out);
