/*
 * Orders, measures and edits points, edges and point tables under small tolerances. The
 * comparisons rest on one scalar rule, applied to x, then y, then z, and for edges to the first
 * point before the second; a later component counts only when the earlier ones tie. Their sign is
 * the reverse of strcmp, positive when the first argument comes earlier, so the sort callbacks
 * pass their arguments swapped.
 */
#include "quarn/math/VectorOps.h"

#include <cmath>

namespace {

constexpr double kVectorOrderTolerance = 1e-9;

// For a = 1 and b = 3, d is 2 and the result 1. A NaN difference fails both tests and so counts as
// equal.
int32_t CompareVectorComponent(double a, double b)
{
    const double d = b - a;
    if (d < -kVectorOrderTolerance)
        return -1;
    if (d > kVectorOrderTolerance)
        return 1;
    return 0;
}

} // namespace

int32_t CompareVectors(const C3dVector& a, const C3dVector& b)
{
    int32_t r = CompareVectorComponent(a.x, b.x);
    if (r == 0)
        r = CompareVectorComponent(a.y, b.y);
    if (r == 0)
        r = CompareVectorComponent(a.z, b.z);
    return r;
}

int32_t ComparePoints2D(const SPoint2D& a, const SPoint2D& b)
{
    const int32_t r = CompareVectorComponent(a.x, b.x);
    return r != 0 ? r : CompareVectorComponent(a.y, b.y);
}

int32_t SortedPoint2DOrder(const SPoint2D& p, const SPoint2D& q) { return ComparePoints2D(q, p); }

double PointDistance(const C3dVector& a, const C3dVector& b)
{
    if (&a == &b)
        return 0.0;
    C3dVector d;
    VectorDifference(d, a, b);
    return VectorLength(d);
}

C3dVector& DivideVector(C3dVector& out, const C3dVector& v, double s)
{
    if (std::fabs(s) < 1e-7)
        return out.Clear();
    return out.Set(v.x / s, v.y / s, v.z / s);
}

void NormalizeVector(C3dVector& v)
{
    double length = VectorLength(v);
    // A length of 1e-12 becomes 1e-5 after scaling and passes the second check; the factor leaves
    // the direction unchanged.
    if (length < 1e-9) {
        v.ScaleBy(1e7);
        length = VectorLength(v);
        if (length < 1e-9) {
            v.Clear();
            return;
        }
    }
    // Divides directly, since DivideVector would clear a vector whose length lies between 1e-9 and
    // 1e-7.
    v.Set(v.x / length, v.y / length, v.z / length);
}

bool PointInBox(const C3dVector& p, const SBoundingBox& box)
{
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
}

bool PointInBoxStrict(const C3dVector& p, const SBoundingBox& box)
{
    return box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y && box.min.z < p.z &&
           p.z < box.max.z;
}

int32_t CompareEdges(const SPointEdge& a, const SPointEdge& b)
{
    const int32_t r = CompareVectors(a.first, b.first);
    return r != 0 ? r : CompareVectors(a.second, b.second);
}

int32_t CompareEdgePointers(SPointEdge* const* p, SPointEdge* const* q)
{
    return CompareEdges(**q, **p);
}

// p is a copy, so it may come from out.first: the else branch overwrites out.first before it reads
// p.
void OrderedEdge(C3dVector p, const C3dVector& q, SPointEdge& out)
{
    if (CompareVectors(p, q) >= 0) {
        out.first = p;
        out.second = q;
    } else {
        out.first = q;
        out.second = p;
    }
}

int32_t FindNearlyEqualPoint(const CPointTable& table, const C3dVector& p)
{
    for (uint32_t i = 0; i < table.Used(); ++i)
        if (C3dVector::NearlyEquals(*table[i], p))
            return int32_t(i);
    return -1;
}

int32_t AddPointOnce(CPointTable& table, const C3dVector& p)
{
    // A point already there counts as success, so 1 does not tell that the table grew.
    if (FindNearlyEqualPoint(table, p) >= 0)
        return 1;
    return table.Grow(p, 1) ? 1 : 0;
}

bool RemoveVectorRange(CPointTable& table, uint32_t first, uint32_t count)
{
    if (first >= table.Used())
        return false;
    return table.Remove(first, count);
}
