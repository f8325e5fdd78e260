/*
 * Decides which cut polygons of two meshes survive a boolean operation and supplies the segment
 * predicates that the cutting relies on. SelectBooleanFaces takes A's polygons, then B's, finds
 * each centroid, asks the classify callback where it lies against the other operand and lets
 * BoolKeep_ judge the answer. Polygons are passed by pointer and a reversal happens in place, so
 * the caller's cuts must outlive the result. SegmentIntersection works from unit directions and
 * small tolerances and leans on SegmentsOverlap for parallel input.
 */
#include "quarn/scene/BooleanFaces.h"

#include <algorithm>
#include <cmath>

#include "quarn/scene/BooleanKernel.h"

namespace {

C3dVector BoolCross_(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double BoolDot_(const C3dVector& a, const C3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
C3dVector BoolUnit_(C3dVector v)
{
    if (v.SquaredMag() > 0.0)
        v.Normalize();
    return v;
}
bool BoolSamePoint_(const C3dVector& p, const C3dVector& q)
{
    return std::fabs(p.x - q.x) <= 0.00001 && std::fabs(p.y - q.y) <= 0.00001 && std::fabs(p.z - q.z) <= 0.00001;
}

// An unresolved answer, a centroid on the other surface, is neither inside nor outside.
// Intersection and union then keep A's polygon and drop B's, so a face shared by both appears
// once. Subtraction drops both.
bool BoolKeep_(int32_t type, bool ofA, int32_t answer)
{
    switch (type) {
    case kBooleanIntersect:
        return ofA ? answer != kMeshPointOutside : answer == kMeshPointInside;
    case kBooleanSubtract:
        return ofA ? answer == kMeshPointOutside : answer == kMeshPointInside;
    case kBooleanUnion:
        return ofA ? answer != kMeshPointInside : answer == kMeshPointOutside;
    default:
        return false;
    }
}

}  // namespace

void PolygonCentroid(const SMeshBuilder& polygon, C3dVector& out)
{
    const uint32_t count = std::min<uint32_t>(polygon.pointCount, uint32_t(polygon.points.size()));
    if (!count)
        return;
    C3dVector sum(0, 0, 0);
    for (uint32_t k = 0; k < count; ++k)
        sum = sum + polygon.points[k];
    out = C3dVector(sum.x / count, sum.y / count, sum.z / count);
}

void ReversePolygon(SMeshBuilder& polygon)
{
    const auto flip = [](auto& items, uint32_t count) {
        std::reverse(items.begin(), items.begin() + std::min<size_t>(count, items.size()));
    };
    flip(polygon.points, polygon.pointCount);
    // Texture coordinates follow the corners only when there is one per corner; otherwise their
    // order says nothing about the corners and stays.
    if (polygon.valueCount == polygon.pointCount)
        flip(polygon.values, polygon.valueCount);
    if (!polygon.normals.empty() || !polygon.normalIndexes.empty())
        flip(polygon.normals, uint32_t(polygon.normals.size()));
    flip(polygon.pointIndexes, uint32_t(polygon.pointIndexes.size()));
    flip(polygon.valueIndexes, uint32_t(polygon.valueIndexes.size()));
}

bool PointOnSegment(const SPointEdge& segment, const C3dVector& p)
{
    const double whole = (segment.second - segment.first).Length();
    return std::fabs(whole - (p - segment.first).Length() - (p - segment.second).Length()) < 1e-9;
}

int32_t SegmentIntersection(const SPointEdge& a, const SPointEdge& b, C3dVector& out)
{
    const C3dVector da = BoolUnit_(a.first - a.second);
    const C3dVector db = BoolUnit_(b.first - b.second);
    // Both directions are unit vectors, so the length is the sine of the angle between them and
    // the limit does not depend on the segments' sizes.
    if (BoolCross_(db, da).Length() <= 1e-7) {
        // Overlapping parallel segments answer -1; touching ones go on to find the touching point.
        const int32_t overlap = SegmentsOverlap(a, b);
        if (overlap != 2)
            return overlap == 1 ? -1 : 0;
    }
    const std::pair<const C3dVector*, const C3dVector*> ends[] = {
        {&a.first, &b.first}, {&a.second, &b.first}, {&a.first, &b.second}, {&a.second, &b.second}};
    for (const auto& [endA, endB] : ends)
        if (BoolSamePoint_(*endA, *endB)) {
            out = *endA;
            return 2;
        }
    const C3dVector n = BoolUnit_(BoolCross_(db, da));
    const C3dVector w = b.second - a.first;
    if (w.Length() < 1e-9) {
        out = b.second;
        return 2;
    }
    // The lines can meet only in a common plane: the vector joining them must be perpendicular to
    // the normal of both directions.
    if (std::fabs(BoolDot_(BoolUnit_(w), n)) > 1e-9)
        return 0;
    const C3dVector u = a.second - a.first;
    const C3dVector v = b.first - a.first;
    const C3dVector s = b.second - b.first;
    // The coordinate plane where the determinant of u and s is largest.
    double det = u.y * s.z - u.z * s.y;
    double num = v.y * s.z - v.z * s.y;
    const double zx = u.z * s.x - u.x * s.z;
    if (std::fabs(zx) > std::fabs(det)) {
        det = zx;
        num = v.z * s.x - v.x * s.z;
    }
    const double xy = u.x * s.y - u.y * s.x;
    if (std::fabs(xy) > std::fabs(det)) {
        det = xy;
        num = v.x * s.y - v.y * s.x;
    }
    if (std::fabs(det) < 1e-14)
        return 2;
    // For a from (0,0,0) to (2,0,0) and b from (1,-1,0) to (1,1,0), det is 4 and num is 2, so t is
    // 0.5 and out is (1,0,0). PointOnSegment then checks that b reaches that point.
    const double t = num / det;
    if (t < 0.0 || t > 1.0)
        return 0;
    out = C3dVector(a.first.x + t * u.x, a.first.y + t * u.y, a.first.z + t * u.z);
    return PointOnSegment(b, out) ? 1 : 0;
}

void SelectBooleanFaces(SBooleanFaceWork& work, int32_t type)
{
    const auto pass = [&work, type](const SBooleanOperand& from, const SBooleanOperand& against, bool ofA) {
        // The probe runs along +x by the box diagonal, so from a start in the box it ends at or
        // past the far side: a 3 x 4 x 12 box gives 13.
        const double d = (against.box.max - against.box.min).Length();
        for (SMeshBuilder* polygon : from.cuts) {
            C3dVector c(0, 0, 0);
            PolygonCentroid(*polygon, c);
            work.probe.first = c;
            work.probe.second = C3dVector(c.x + d, c.y, c.z);
            // Without a test the answer stays outside: a union keeps the polygon, an intersection
            // drops it, and a subtraction keeps it only if it is A's.
            int32_t answer = kMeshPointOutside;
            if (!against.alwaysOutside && work.classify)
                answer = work.classify(work, against);
            if (!BoolKeep_(type, ofA, answer))
                continue;
            // B's surface inside A becomes the wall of the cavity, so it has to face the other
            // way.
            if (!ofA && type == kBooleanSubtract)
                ReversePolygon(*polygon);
            work.result.push_back(polygon);
        }
    };
    pass(work.a, work.b, true);
    pass(work.b, work.a, false);
}
