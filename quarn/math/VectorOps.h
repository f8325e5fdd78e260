#pragma once
// Free operations on C3dVector, on edges and on point tables, with the tolerances the surface
// queries, tessellation and mesh booleans rely on: 1e-9 for the tolerant ordering that sorts
// points and edges and finds duplicates, 1e-7 for division, and a normalisation that still
// handles vectors down to 1e-16 long.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/EdgeList.h"
#include "quarn/math/VectorNormalize.h"

// ---- Vectors ------------------------------------------------------------------------------
// The tolerant order: the first of x, y, z whose difference d = b - a lies outside +-1e-9
// decides, 1 when d > 0 (a before b), -1 when d < 0; 0 when all three lie within.
int32_t CompareVectors(const C3dVector& a, const C3dVector& b);
inline bool VectorBeforeOrEqual(const C3dVector& a, const C3dVector& b) { return CompareVectors(a, b) >= 0; }
inline bool VectorBefore(const C3dVector& a, const C3dVector& b) { return CompareVectors(a, b) == 1; }
inline bool VectorAfterOrEqual(const C3dVector& a, const C3dVector& b) { return CompareVectors(a, b) < 1; }
inline bool VectorAfter(const C3dVector& a, const C3dVector& b) { return CompareVectors(a, b) == -1; }

// A point of the 2-D point tables.
struct SPoint2D {
    double x = 0.0;
    double y = 0.0;
};
// The tolerant order of 2-D points: x decides when b.x - a.x lies outside +-1e-9, then y;
// 1 when a lies before b, -1 after, 0 when equal within 1e-9 on both axes.
int32_t ComparePoints2D(const SPoint2D& a, const SPoint2D& b);
// The sorted tables' ordering callback: ComparePoints2D(q, p), so that the tables hold their
// points in ascending x, then y.
int32_t SortedPoint2DOrder(const SPoint2D& p, const SPoint2D& q);

inline double VectorDot(const C3dVector& a, const C3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline void AssignVector(C3dVector& destination, const C3dVector& source)
{
    if (&destination != &source)
        destination = source;
}
inline void SetVector(C3dVector& destination, double x, double y, double z) { destination.Set(x, y, z); }
inline const C3dVector& CopyVectorTo(const C3dVector& source, C3dVector& destination)
{
    destination = source;
    return source;
}
inline C3dVector& AddToVector(C3dVector& a, const C3dVector& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}
inline double VectorLength(const C3dVector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// 0 for one and the same object, without a square root.
double PointDistance(const C3dVector& a, const C3dVector& b);
inline void VectorSum(C3dVector& out, const C3dVector& a, const C3dVector& b) { C3dVector::Add(a, b, out); }
// out = b - a.
inline void VectorDifference(C3dVector& out, const C3dVector& a, const C3dVector& b) { C3dVector::Subtract(b, a, out); }
// out = b x a, as C3dVector::Cross.
inline void VectorCross(C3dVector& out, const C3dVector& a, const C3dVector& b) { C3dVector::Cross(a, out, b); }
inline C3dVector& CrossInto(const C3dVector& a, const C3dVector& b, C3dVector& out) { return C3dVector::Cross(a, out, b); }
inline void ScaleVector(C3dVector& out, const C3dVector& v, double s) { out.SetScaled(s, v); }
// Limits included.
bool PointInBox(const C3dVector& p, const SBoundingBox& box);
// Limits excluded: a point on a face is outside.
bool PointInBoxStrict(const C3dVector& p, const SBoundingBox& box);

// ---- Edges --------------------------------------------------------------------------------
// CompareVectors of the first points, then of the second.
int32_t CompareEdges(const SPointEdge& a, const SPointEdge& b);
inline bool EdgeBeforeOrEqual(const SPointEdge& a, const SPointEdge& b) { return CompareEdges(a, b) >= 0; }
inline bool EdgeBefore(const SPointEdge& a, const SPointEdge& b) { return CompareEdges(a, b) == 1; }
inline bool EdgeAfterOrEqual(const SPointEdge& a, const SPointEdge& b) { return CompareEdges(a, b) < 1; }
inline bool EdgeAfter(const SPointEdge& a, const SPointEdge& b) { return CompareEdges(a, b) == -1; }
// Comparator of tables of edge pointers, ascending: negative when *p sorts before *q.
int32_t CompareEdgePointers(SPointEdge* const* p, SPointEdge* const* q);
inline SPointEdge& CopyEdge(SPointEdge& destination, const SPointEdge& source)
{
    if (&destination != &source)
        destination = source;
    return destination;
}
// out.first the earlier of p and q, out.second the other; p first when they compare equal.
void OrderedEdge(C3dVector p, const C3dVector& q, SPointEdge& out);
inline SPointEdge& ClearEdge(SPointEdge& e)
{
    e.first.Clear();
    e.second.Clear();
    return e;
}
// out = second - first.
inline void EdgeDirection(C3dVector& out, const SPointEdge& e) { C3dVector::Subtract(e.second, e.first, out); }

// ---- Point tables -------------------------------------------------------------------------
using CPointTable = CDynTable<C3dVector>;
// Removes count points from first on (clamped to the end), the tail moving down; false, with
// nothing changed, when first lies outside the table.
bool RemoveVectorRange(CPointTable& table, uint32_t first, uint32_t count);
// Index of the first point that C3dVector::NearlyEquals p, or -1.
int32_t FindNearlyEqualPoint(const CPointTable& table, const C3dVector& p);
// Appends p unless a nearly equal point is there; 1 (0 when the table cannot grow).
int32_t AddPointOnce(CPointTable& table, const C3dVector& p);
