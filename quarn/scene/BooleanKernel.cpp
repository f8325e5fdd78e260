/*
 * Combines two polygon pieces into their union, intersection or difference. BooleanCombine runs
 * the steps in a fixed order: polygon pairs are intersected into cut segments, cut polygons are
 * triangulated along those segments, and SelectBooleanFaces picks the fragments that form the
 * result. The steps hand their work on through SBooleanContext, where segments are stored once and
 * each polygon holds indexes into them; its scratch arrays stay allocated between combinations.
 * SplitTJunctions and CheckClosed work on a piece by itself. The polygon tests expect convex
 * polygons and compare with small tolerances.
 */
#include "quarn/scene/BooleanKernel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "quarn/scene/TolerantDictionary.h"
#include "quarn/math/VectorNormalize.h"
#include "quarn/math/VectorOps.h"
#include "quarn/scene/BooleanFaces.h"

namespace {

C3dVector BkCross_(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double BkDot_(const C3dVector& a, const C3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
C3dVector BkUnit_(C3dVector v)
{
    NormalizeVector(v);
    return v;
}
// Corner merging, fragment building and crossing counts share this test, so a change of its
// tolerance shifts them together.
bool BkSame_(const C3dVector& p, const C3dVector& q) { return C3dVector::NearlyEquals(p, q); }
// The stored count may exceed the points really present; the smaller number keeps the loops inside
// the array.
uint32_t BkCorners_(const SMeshBuilder& polygon)
{
    return std::min<uint32_t>(polygon.pointCount, uint32_t(polygon.points.size()));
}
SPointEdge BkEdge_(const C3dVector& p, const C3dVector& q)
{
    SPointEdge e;
    e.first = p;
    e.second = q;
    return e;
}
// Without corners the default box comes back, which says nothing about a place; Finalize therefore
// leaves such a polygon out of the piece's bounds.
SBoundingBox BkPolygonBox_(const SMeshBuilder& polygon)
{
    SBoundingBox box{};
    const uint32_t n = BkCorners_(polygon);
    if (!n)
        return box;
    box.min = box.max = polygon.points[0];
    for (uint32_t k = 1; k < n; ++k)
        ExtendBoundsByPoint(polygon.points[k], box);
    return box;
}
// Appends p to the list unless an equal point is there.
void BkAddDistinct_(std::vector<C3dVector>& list, const C3dVector& p)
{
    for (const C3dVector& q : list)
        if (BkSame_(p, q))
            return;
    list.push_back(p);
}
// A cut between crossing planes belongs to both polygons and is stored once with its index in two
// lists. A coplanar cut serves one polygon, so the other list is null. Indexes stay valid while
// the segment array grows, which pointers would not.
void BkRecordSegment_(SBooleanContext& context, const SPointEdge& segment, std::vector<uint32_t>* first,
                      std::vector<uint32_t>* second)
{
    const uint32_t index = uint32_t(context.segments.size());
    context.segments.push_back(segment);
    if (first)
        first->push_back(index);
    if (second)
        second->push_back(index);
}
// Stores e at n in the scratch array, doubling the array when it is full.
void BkPushScratch_(std::vector<SPointEdge>& edges, uint32_t& n, const SPointEdge& e)
{
    // Doubling an empty array, as a failed allocation leaves it, would still give no room; the
    // minimum covers that. Entries past n are leftovers of earlier polygons, so readers must go by
    // n and not by the array's size.
    if (n >= edges.size())
        edges.resize(std::max<size_t>(edges.size() * 2, SBooleanContext::kMinScratch));
    edges[n++] = e;
}
// The edges of one polygon: (i, i + 1), the last back to the first.
SPointEdge BkPolygonEdge_(const SMeshBuilder& polygon, uint32_t i, uint32_t n)
{
    return BkEdge_(polygon.points[i], polygon.points[(i + 1) % n]);
}
// The corners a fragment triangle of the polygon gets, turned to the polygon's orientation,
// with its owner, bytes and texture coordinates.
void BkEmitTriangle_(const SMeshBuilder& polygon, const C3dVector& polygonNormal, C3dVector p0, C3dVector p1,
                     C3dVector p2, std::vector<SMeshBuilder>& fragments)
{
    SMeshBuilder t;
    t.points = {p0, p1, p2};
    t.pointCount = 3;
    // The splitting finds triangle corners in arbitrary order. Swapping two of them turns the
    // triangle over, so that it faces the way its polygon does.
    if (BkDot_(PolygonNormal(t), polygonNormal) < 0.0)
        std::swap(t.points[1], t.points[2]);
    t.owner = polygon.owner;
    t.filled = polygon.filled;
    t.open = polygon.open;
    const uint32_t n = BkCorners_(polygon);
    if (n >= 3 && polygon.valueCount == polygon.pointCount && polygon.values.size() >= n) {
        // The affine map of the polygon's first three points onto their texture coordinates, in
        // the coordinate plane that drops the dominant axis of the normal.
        const double ax = std::fabs(polygonNormal.x), ay = std::fabs(polygonNormal.y), az = std::fabs(polygonNormal.z);
        // Dropping the largest component of the normal keeps the projection from collapsing to a
        // line: the normal (0,0,1) drops z and works in x and y.
        const int drop = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
        const auto plane = [drop](const C3dVector& v, double& s, double& r) {
            s = drop == 0 ? v.y : v.x;
            r = drop == 2 ? v.y : v.z;
        };
        double x0, y0, x1, y1, x2, y2;
        plane(polygon.points[0], x0, y0);
        plane(polygon.points[1], x1, y1);
        plane(polygon.points[2], x2, y2);
        const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        const C3dVector& u0 = polygon.values[0];
        const C3dVector& u1 = polygon.values[1];
        const C3dVector& u2 = polygon.values[2];
        for (const C3dVector& q : t.points) {
            double qx, qy;
            plane(q, qx, qy);
            double s = 0.0, r = 0.0;
            // If the first three points project onto a line there is no map to invert; s and r
            // stay 0 and the corners take the first point's texture coordinate.
            if (std::fabs(det) > 0.0) {
                // s and r are the shares of the second and third point. With points (0,0), (4,0),
                // (4,4) det is 16; the corner (4,2) gives s = 8/16 and r = 8/16, halfway between
                // those two points' coordinates.
                s = ((qx - x0) * (y2 - y0) - (x2 - x0) * (qy - y0)) / det;
                r = ((x1 - x0) * (qy - y0) - (qx - x0) * (y1 - y0)) / det;
            }
            t.values.emplace_back(u0.x + s * (u1.x - u0.x) + r * (u2.x - u0.x),
                                  u0.y + s * (u1.y - u0.y) + r * (u2.y - u0.y), 0.0);
        }
        t.valueCount = 3;
    }
    fragments.push_back(std::move(t));
}

}  // namespace

// ---- Pieces ---------------------------------------------------------------------------------

int32_t SBooleanPiece::Finalize()
{
    // The -1 lets a caller discard an empty piece; its count and bounds are left as they were.
    if (polygons.empty())
        return -1;
    count = int32_t(polygons.size());
    polygonBounds.resize(polygons.size());
    bool any = false;
    for (size_t i = 0; i < polygons.size(); ++i) {
        polygonBounds[i] = BkPolygonBox_(polygons[i]);
        if (!BkCorners_(polygons[i]))
            continue;
        // The first polygon with corners sets the bounds instead of extending them, since
        // extending the earlier value would pull in a stale box or the origin.
        if (!any) {
            bounds = polygonBounds[i];
            any = true;
            continue;
        }
        ExtendBoundsByBox(polygonBounds[i], bounds);
    }
    return 1;
}

void SBooleanPiece::Clear()
{
    polygons.clear();
    polygons.shrink_to_fit();
    polygonBounds.clear();
    polygonBounds.shrink_to_fit();
    bounds = SBoundingBox{};
    count = 0;
    // A refilled piece counts as closed until it is marked again, which is why callers set open
    // anew after a combination of open pieces.
    open = 0;
}

void SBooleanPiece::Copy(const SBooleanPiece& source)
{
    // Clear would wipe the source as well if a piece were copied onto itself.
    if (&source == this)
        return;
    Clear();
    if (source.polygons.empty())
        return;
    polygons = source.polygons;
    count = int32_t(polygons.size());
    bounds = source.bounds;
    if (source.HasPolygonBounds()) {
        polygonBounds = source.polygonBounds;
        open = source.open;
    }
}

void SBooleanPiece::Append(const SBooleanPiece& source)
{
    // Inserting a vector's own range into itself is not allowed, so appending a piece to itself
    // does nothing.
    if (&source == this)
        return;
    polygons.insert(polygons.end(), source.polygons.begin(), source.polygons.end());
    count = int32_t(polygons.size());
    // The boxes no longer match the polygons one to one. The overall bounds still describe the old
    // content until Finalize runs.
    polygonBounds.clear();
}

void SBooleanPiece::FromFragments(const std::vector<SMeshBuilder>& fragments)
{
    // The fragments must not be this piece's own polygons, which are emptied here before the copy.
    Clear();
    polygons = fragments;
    count = int32_t(polygons.size());
}

// In a closed triangle mesh each edge borders two triangles, so three times the triangles equals
// twice the distinct edges. A tetrahedron has 4 triangles and 6 edges: 12 = 12, closed. Without
// one face 3 triangles still use 6 edges: 9 against 12, open. The test expects triangles, since it
// reads just the first three corners. It compares totals and does not pair up the edges.
bool CheckClosed(SBooleanPiece& piece)
{
    if (piece.polygons.empty() || !piece.HasPolygonBounds())
        piece.Finalize();
    STolerantDictionary<SPointEdge> edges(&CompareEdgeKeys);
    bool complete = true;
    for (const SMeshBuilder& polygon : piece.polygons) {
        if (BkCorners_(polygon) < 3)
            continue;
        const C3dVector* p = polygon.points.data();
        const std::pair<int, int> corners[3] = {{1, 0}, {2, 1}, {0, 2}};
        for (const auto& [from, to] : corners) {
            SPointEdge e;
            // Neighbouring triangles usually walk their common edge in opposite directions;
            // putting the ends in order gives both the same key.
            OrderedEdge(p[from], p[to], e);
            if (!edges.Insert(e))
                complete = false;
        }
    }
    // An edge that could not be counted leaves the piece open.
    piece.open = (!complete || 3 * int64_t(piece.polygons.size()) != 2 * int64_t(edges.count)) ? 1 : 0;
    return piece.open != 0;
}

// ---- Context ----------------------------------------------------------------------------------

SBooleanContext::SBooleanContext() = default;

SBooleanContext::~SBooleanContext()
{
    Reset();
    for (auto& edges : scratchEdges)
        std::vector<SPointEdge>().swap(edges);
    for (auto& counts : scratchCounts)
        std::vector<int32_t>().swap(counts);
}

// The pieces are not owned and may be gone before the next combination, so the pointers to them
// are dropped. Scratch arrays keep their size for reuse.
void SBooleanContext::Reset()
{
    segments.clear();
    segmentsOfA.clear();
    segmentsOfB.clear();
    a = b = nullptr;
    countA = countB = 0;
}

// Each array is released before its replacement is requested, so old and new never need memory
// together. A failed request leaves the array empty, and the splitting grows it when it needs
// entries. The contents are lost, so this must not run while a polygon is being split.
void MakeTriangulationScratch(SBooleanContext& context)
{
    for (auto& edges : context.scratchEdges) {
        std::vector<SPointEdge>().swap(edges);
        try {
            edges.resize(context.scratchSize);
        } catch (const std::bad_alloc&) {
        }
    }
    for (auto& counts : context.scratchCounts) {
        std::vector<int32_t>().swap(counts);
        try {
            counts.resize(context.scratchSize);
        } catch (const std::bad_alloc&) {
        }
    }
}

void SizeTriangulationScratch(SBooleanContext& context)
{
    size_t most = 0;
    for (const auto& list : context.segmentsOfA)
        most = std::max(most, list.size());
    for (const auto& list : context.segmentsOfB)
        most = std::max(most, list.size());
    // The size is an estimate from the polygon with the most cuts: 30 segments ask for 180 entries
    // if the minimum is not larger. It never shrinks, and BkPushScratch_ covers polygons that need
    // more.
    const uint32_t size = std::max<uint32_t>(uint32_t(6 * most), SBooleanContext::kMinScratch);
    if (size > context.scratchSize) {
        context.scratchSize = size;
        MakeTriangulationScratch(context);
    }
}

// Touching boxes count as overlapping: z ranges 0..1 and 1..2 pass. This matters because the box
// of a polygon lying in a coordinate plane has no thickness, and coplanar faces could otherwise be
// missed.
bool BoxesOverlap(const SBoundingBox& a, const SBoundingBox& b)
{
    if (a.max.x < b.min.x || a.min.x > b.max.x)
        return false;
    if (a.max.y < b.min.y || a.min.y > b.max.y)
        return false;
    return !(a.max.z < b.min.z || a.min.z > b.max.z);
}

// ---- Cutting ----------------------------------------------------------------------------------

void ResetPair(SBooleanContext& context)
{
    // The pair tests index the polygon boxes directly, so they must exist before the loops begin.
    for (SBooleanPiece* piece : {context.a, context.b})
        if (piece && !piece->HasPolygonBounds())
            piece->Finalize();
    context.countA = context.a ? int32_t(context.a->polygons.size()) : 0;
    context.countB = context.b ? int32_t(context.b->polygons.size()) : 0;
    // There is one list per polygon at the polygon's own index; an empty list later means that the
    // polygon is uncut.
    context.segmentsOfA.assign(size_t(context.countA), {});
    context.segmentsOfB.assign(size_t(context.countB), {});
    context.segments.clear();
}

int32_t IntersectMeshTrianglePairs(SBooleanContext& context, SBooleanPiece& a, SBooleanPiece& b)
{
    // Both pointers are set before the early exit, because splitting and selection run even when
    // the pieces are apart.
    context.a = &a;
    context.b = &b;
    ResetPair(context);
    // Pieces that are apart leave every list empty, so their polygons go whole to the selection.
    if (a.polygons.empty() || b.polygons.empty() || !BoxesOverlap(a.bounds, b.bounds))
        return 1;
    for (int32_t i = 0; i < context.countA; ++i)
        for (int32_t j = 0; j < context.countB; ++j)
            if (BoxesOverlap(a.polygonBounds[size_t(i)], b.polygonBounds[size_t(j)]))
                IntersectPolygonPair(context, i, j);
    SizeTriangulationScratch(context);
    return 1;
}

// Answers 0 for parallel polygons in different planes and 1 otherwise, even when nothing was cut;
// what counts is the segments recorded in the context.
int32_t IntersectPolygonPair(SBooleanContext& context, int32_t ia, int32_t ib)
{
    const SMeshBuilder& pa = context.a->polygons[size_t(ia)];
    const SMeshBuilder& pb = context.b->polygons[size_t(ib)];
    const uint32_t na = BkCorners_(pa), nb = BkCorners_(pb);
    if (na < 3 || nb < 3)
        return 1;
    // A proper normal has length 1, so the limit of 0.25 on its square separates it clearly from a
    // vanishing one.
    const C3dVector normalA = PolygonNormal(pa);
    const C3dVector normalB = PolygonNormal(pb);
    // A polygon without area has no plane to cut along.
    if (normalA.SquaredMag() < 0.25 || normalB.SquaredMag() < 0.25)
        return 1;
    // With parallel planes, the direction from one polygon to the other tells whether they
    // coincide: it has no part along the normal when they do.
    if (BkCross_(normalA, normalB).Length() < 1e-7) {
        const C3dVector between = BkUnit_(pb.points[0] - pa.points[0]);
        if (std::fabs(BkDot_(normalA, between)) > 1e-7)
            return 0;
        CutCoplanarPair(context, ia, ib);
        return 1;
    }
    // Crossing planes meet in a line, and the stretch common to both polygons ends where an edge
    // of one passes through the other. Two distinct points give the cut. A single one means that
    // the polygons just touch, and nothing is recorded.
    std::vector<C3dVector> found;
    C3dVector at;
    for (uint32_t i = 0; i < na && found.size() < 2; ++i)
        if (EdgeCrossesPolygon(BkPolygonEdge_(pa, i, na), pb, at) > 0)
            BkAddDistinct_(found, at);
    for (uint32_t i = 0; i < nb && found.size() < 2; ++i)
        if (EdgeCrossesPolygon(BkPolygonEdge_(pb, i, nb), pa, at) > 0)
            BkAddDistinct_(found, at);
    if (found.size() >= 2)
        BkRecordSegment_(context, BkEdge_(found[0], found[1]), &context.segmentsOfA[size_t(ia)],
                         &context.segmentsOfB[size_t(ib)]);
    return 1;
}

namespace {

// The edges of from that lie in or on onto become segments of onto's list.
void BkCutEdgesInto_(SBooleanContext& context, const SMeshBuilder& from, const SMeshBuilder& onto,
                     std::vector<uint32_t>& list)
{
    const uint32_t nf = BkCorners_(from), no = BkCorners_(onto);
    std::vector<uint8_t> inside(nf);
    // Points on the border count as inside, since PointInPolygon answers 2 for them.
    for (uint32_t i = 0; i < nf; ++i)
        inside[i] = PointInPolygon(from.points[i], onto) > 0 ? 1 : 0;
    for (uint32_t i = 0; i < nf; ++i) {
        const uint32_t j = (i + 1) % nf;
        const SPointEdge edge = BkPolygonEdge_(from, i, nf);
        // Between two points of a convex polygon the whole edge lies within it, so it needs no
        // crossing tests.
        if (inside[i] && inside[j]) {
            BkRecordSegment_(context, edge, &list, nullptr);
            continue;
        }
        // A partly covered edge runs from its inner end to a crossing, an edge with both ends
        // outside from crossing to crossing. Over the square 0..2, the edge from (-1,1) to (3,1)
        // yields the segment (0,1) to (2,1).
        std::vector<C3dVector> points;
        if (inside[i])
            points.push_back(edge.first);
        else if (inside[j])
            points.push_back(edge.second);
        C3dVector at;
        // The answer -1 for overlapping edges gives no point; the ends of the common stretch come
        // from the inside test or from the neighbouring edges.
        for (uint32_t k = 0; k < no && points.size() < 2; ++k)
            if (SegmentIntersection(edge, BkPolygonEdge_(onto, k, no), at) > 0)
                BkAddDistinct_(points, at);
        if (points.size() >= 2)
            BkRecordSegment_(context, BkEdge_(points[0], points[1]), &list, nullptr);
    }
}

}  // namespace

void CutCoplanarPair(SBooleanContext& context, int32_t ia, int32_t ib)
{
    const SMeshBuilder& pa = context.a->polygons[size_t(ia)];
    const SMeshBuilder& pb = context.b->polygons[size_t(ib)];
    // Each polygon receives the other's edges, as its own are already its border. So A's edges go
    // to B's list and the reverse.
    BkCutEdgesInto_(context, pa, pb, context.segmentsOfB[size_t(ib)]);
    BkCutEdgesInto_(context, pb, pa, context.segmentsOfA[size_t(ia)]);
}

// ---- Splitting --------------------------------------------------------------------------------

void SplitCutPolygons(SBooleanContext& context)
{
    context.fragmentsA.clear();
    context.fragmentsB.clear();
    const auto split = [&context](const SBooleanPiece* piece, const std::vector<std::vector<uint32_t>>& lists,
                                  std::vector<SMeshBuilder>& fragments) {
        if (!piece)
            return;
        for (size_t i = 0; i < piece->polygons.size(); ++i) {
            const SMeshBuilder& polygon = piece->polygons[i];
            // An uncut polygon is passed on whole with everything it carries; only cut ones are
            // turned into triangles.
            if (i >= lists.size() || lists[i].empty()) {
                fragments.push_back(polygon);
                continue;
            }
            std::vector<SPointEdge> segments;
            segments.reserve(lists[i].size());
            for (uint32_t index : lists[i])
                segments.push_back(context.segments[index]);
            SplitPolygon(context, polygon, segments, fragments);
        }
    };
    split(context.a, context.segmentsOfA, context.fragmentsA);
    split(context.b, context.segmentsOfB, context.fragmentsB);
}

// Triangulates the polygon so that the cuts become triangle sides. Square (0,0), (4,0), (4,4),
// (0,4) with the cut (2,0) to (2,4) has six points, six boundary edges and one constraint. The
// diagonals (0,0)-(2,4) and (4,0)-(2,4) fit, the others cross or overlap something, and the three
// inner edges yield four triangles, two on each side of the cut.
void SplitPolygon(SBooleanContext& context, const SMeshBuilder& polygon, const std::vector<SPointEdge>& segments,
                  std::vector<SMeshBuilder>& fragments)
{
    const uint32_t n = BkCorners_(polygon);
    if (n < 3) {
        fragments.push_back(polygon);
        return;
    }
    const C3dVector normal = PolygonNormal(polygon);
    // 1. Points on the polygon's edges (ordered by distance from each edge's start), the point
    // list and the constraint edges.
    std::vector<std::vector<C3dVector>> edgePoints(n);
    for (uint32_t j = 0; j < n; ++j)
        edgePoints[j] = {polygon.points[j], polygon.points[(j + 1) % n]};
    std::vector<C3dVector> points(polygon.points.begin(), polygon.points.begin() + n);
    // A point on the edge adds no detour: its distances to the two ends sum to the edge's length.
    const auto onEdge = [&](const C3dVector& p, uint32_t j) {
        const C3dVector& s = polygon.points[j];
        const C3dVector& e = polygon.points[(j + 1) % n];
        return std::fabs(PointDistance(p, s) + PointDistance(p, e) - PointDistance(s, e)) <= 1e-9;
    };
    const auto firstEdgeOf = [&](const C3dVector& p) -> int32_t {
        for (uint32_t j = 0; j < n; ++j)
            if (onEdge(p, j))
                return int32_t(j);
        return -1;
    };
    // Keeps the list ordered from the edge's start and free of duplicates, the two ends included.
    // With distances 0, 3, 4 a point at 1 stops before 3 and gives 0, 1, 3, 4. Boundary edges are
    // later made from neighbours in this list, so a wrong order would make them overlap.
    const auto insertOnEdge = [&](const C3dVector& p, uint32_t j) {
        std::vector<C3dVector>& list = edgePoints[j];
        const double d = PointDistance(p, list.front());
        if (d <= 1e-9)
            return;
        size_t at = 1;
        for (; at < list.size(); ++at) {
            const double dk = PointDistance(list[at], list.front());
            if (std::fabs(dk - d) <= 1e-9)
                return;
            if (dk > d)
                break;
        }
        list.insert(list.begin() + std::ptrdiff_t(at), p);
    };
    uint32_t nBoundary = 0, nConstraint = 0, nDiagonal = 0;
    std::vector<SPointEdge>& boundary = context.scratchEdges[0];
    std::vector<SPointEdge>& constraint = context.scratchEdges[1];
    std::vector<SPointEdge>& diagonal = context.scratchEdges[2];
    for (const SPointEdge& segment : segments) {
        bool isPolygonEdge = false;
        // A cut that coincides with a polygon edge divides nothing.
        for (uint32_t j = 0; j < n && !isPolygonEdge; ++j)
            isPolygonEdge = SameEdge(segment, BkPolygonEdge_(polygon, j, n));
        if (isPolygonEdge)
            continue;
        const int32_t edge0 = firstEdgeOf(segment.first);
        const int32_t edge1 = firstEdgeOf(segment.second);
        // A cut shrunk to a point matters just on the border, where it splits an edge; within the
        // polygon it is ignored.
        if (BkSame_(segment.first, segment.second)) {
            if (edge0 >= 0) {
                insertOnEdge(segment.first, uint32_t(edge0));
                BkAddDistinct_(points, segment.first);
            }
            continue;
        }
        if (edge0 >= 0)
            insertOnEdge(segment.first, uint32_t(edge0));
        if (edge1 >= 0)
            insertOnEdge(segment.second, uint32_t(edge1));
        BkAddDistinct_(points, segment.first);
        BkAddDistinct_(points, segment.second);
        // A segment along one polygon edge is a piece of the boundary, not a constraint.
        bool alongEdge = false;
        for (uint32_t j = 0; j < n && !alongEdge; ++j)
            alongEdge = onEdge(segment.first, j) && onEdge(segment.second, j);
        if (!alongEdge)
            BkPushScratch_(constraint, nConstraint, segment);
    }
    // 2. Boundary edges.
    for (uint32_t j = 0; j < n; ++j)
        for (size_t k = 0; k + 1 < edgePoints[j].size(); ++k)
            if (!BkSame_(edgePoints[j][k], edgePoints[j][k + 1]))
                BkPushScratch_(boundary, nBoundary, BkEdge_(edgePoints[j][k], edgePoints[j][k + 1]));
    // 3. Diagonals that neither cross nor overlap an edge added before them.
    const auto blocked = [](const SPointEdge& candidate, const std::vector<SPointEdge>& edges, uint32_t count) {
        C3dVector at;
        for (uint32_t k = 0; k < count; ++k) {
            // Touching, answer 2, is allowed because diagonals start and end at points that other
            // edges share. A crossing or an overlap rules the candidate out.
            const int32_t r = SegmentIntersection(candidate, edges[k], at);
            if (r == 1 || r == -1)
                return true;
        }
        return false;
    };
    // Earlier diagonals win, so the point order decides the triangulation. The constraints are in
    // place first and therefore cannot be displaced by a diagonal.
    for (size_t w = 0; w < points.size(); ++w)
        for (size_t i = w + 1; i < points.size(); ++i) {
            const SPointEdge candidate = BkEdge_(points[w], points[i]);
            if (blocked(candidate, constraint, nConstraint) || blocked(candidate, boundary, nBoundary) ||
                blocked(candidate, diagonal, nDiagonal))
                continue;
            BkPushScratch_(diagonal, nDiagonal, candidate);
        }
    const uint32_t nInner = nConstraint + nDiagonal;
    // No inner edge means nothing to divide, as for a triangle whose cuts are its own edges.
    if (nInner == 0) {
        fragments.push_back(polygon);
        return;
    }
    // 4. Triangles: an inner edge borders up to two, a boundary edge one.
    const auto inner = [&](uint32_t k) -> const SPointEdge& {
        return k < nConstraint ? constraint[k] : diagonal[k - nConstraint];
    };
    std::vector<int32_t>& innerUse = context.scratchCounts[0];
    std::vector<int32_t>& boundaryUse = context.scratchCounts[1];
    if (innerUse.size() < nInner)
        innerUse.resize(nInner);
    if (boundaryUse.size() < nBoundary)
        boundaryUse.resize(nBoundary);
    // The counters still hold values of the polygon split before, so the part used now is zeroed.
    std::fill(innerUse.begin(), innerUse.begin() + nInner, 0);
    std::fill(boundaryUse.begin(), boundaryUse.begin() + nBoundary, 0);
    std::vector<C3dVector> centroids;
    const auto sharedEnd = [](const SPointEdge& e, const SPointEdge& f, C3dVector& shared, C3dVector& otherE,
                              C3dVector& otherF) {
        // The ends can match in four ways, since neither edge has a preferred direction. The two
        // ends left over span the third side of a possible triangle.
        const C3dVector* ends[2] = {&e.first, &e.second};
        const C3dVector* fends[2] = {&f.first, &f.second};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (BkSame_(*ends[i], *fends[j])) {
                    shared = *ends[i];
                    otherE = *ends[1 - i];
                    otherF = *fends[1 - j];
                    return true;
                }
        return false;
    };
    // Makes the triangle when it is new and holds no other point; true when made.
    const auto tryTriangle = [&](const C3dVector& s, const C3dVector& p, const C3dVector& q) {
        SMeshBuilder t;
        t.points = {s, p, q};
        t.pointCount = 3;
        // Three points on one line share ends like a triangle but have no area.
        if (PolygonNormal(t).SquaredMag() < 0.25)
            return false;
        // The same triangle can be reached from any of its sides, with its corners in another
        // order; the centroid identifies it regardless.
        const C3dVector c((s.x + p.x + q.x) / 3.0, (s.y + p.y + q.y) / 3.0, (s.z + p.z + q.z) / 3.0);
        for (const C3dVector& other : centroids)
            if (BkSame_(other, c))
                return false;
        // A triangle around a further point would cover the smaller triangles that meet there.
        for (const C3dVector& point : points) {
            if (BkSame_(point, s) || BkSame_(point, p) || BkSame_(point, q))
                continue;
            if (PointInPolygon(point, t) > 0)
                return false;
        }
        centroids.push_back(c);
        BkEmitTriangle_(polygon, normal, s, p, q, fragments);
        return true;
    };
    // The use count of the first edge equal to closing (inner edges first when asked), or null
    // when there is none or it borders all the triangles it may.
    const auto closingUse = [&](const SPointEdge& closing, bool withInner) -> int32_t* {
        if (withInner)
            for (uint32_t k = 0; k < nInner; ++k)
                if (SameEdge(inner(k), closing))
                    return innerUse[k] < 2 ? &innerUse[k] : nullptr;
        for (uint32_t k = 0; k < nBoundary; ++k)
            if (SameEdge(boundary[k], closing))
                return boundaryUse[k] < 1 ? &boundaryUse[k] : nullptr;
        return nullptr;
    };
    // An inner edge is finished once it has a triangle on both sides, which is what ends the
    // searches below. This first search pairs it with another inner edge and closes with either
    // kind.
    for (uint32_t ai = 0; ai < nInner; ++ai) {
        for (uint32_t bi = 0; bi < nInner && innerUse[ai] < 2; ++bi) {
            C3dVector s, pa, pb;
            if (bi == ai || innerUse[bi] >= 2 || !sharedEnd(inner(ai), inner(bi), s, pa, pb))
                continue;
            int32_t* use = closingUse(BkEdge_(pa, pb), true);
            if (use && tryTriangle(s, pa, pb)) {
                // The counts rise only for a triangle really made; a rejected one leaves its edges
                // free for another partner.
                ++innerUse[ai];
                ++innerUse[bi];
                ++*use;
            }
        }
        // Here two sides lie on the boundary. A triangle with one boundary side has two inner ones
        // and belongs to the first search, so the closing edge is sought on the boundary alone.
        for (uint32_t bi = 0; bi < nBoundary && innerUse[ai] < 2; ++bi) {
            C3dVector s, pa, pb;
            if (boundaryUse[bi] >= 1 || !sharedEnd(inner(ai), boundary[bi], s, pa, pb))
                continue;
            int32_t* use = closingUse(BkEdge_(pa, pb), false);
            if (use && tryTriangle(s, pa, pb)) {
                ++innerUse[ai];
                ++boundaryUse[bi];
                ++*use;
            }
        }
    }
}

// ---- Predicates -------------------------------------------------------------------------------

C3dVector PolygonNormal(const SMeshBuilder& polygon)
{
    // The first three corners decide the normal by the right-hand rule: (0,0,0), (1,0,0), (1,1,0)
    // give (0,0,1). Fewer than three corners give the zero vector.
    if (BkCorners_(polygon) < 3)
        return C3dVector(0, 0, 0);
    const C3dVector& v0 = polygon.points[0];
    const C3dVector& v1 = polygon.points[1];
    const C3dVector& v2 = polygon.points[2];
    return BkUnit_(BkCross_(BkUnit_(v1 - v0), BkUnit_(v2 - v1)));
}

// Answers 1 inside, 2 on the border and 0 elsewhere, so callers that accept the border test for
// more than 0.
int32_t PointInPolygon(const C3dVector& point, const SMeshBuilder& polygon)
{
    const uint32_t n = BkCorners_(polygon);
    if (n < 3)
        return 0;
    const C3dVector normal = PolygonNormal(polygon);
    // The direction to the point is scaled to unit length, so this limits the angle out of the
    // plane rather than the distance from it.
    if (std::fabs(BkDot_(normal, BkUnit_(polygon.points[0] - point))) > 1e-9)
        return 0;
    for (uint32_t i = 0; i < n; ++i) {
        const C3dVector& vi = polygon.points[i];
        const C3dVector& vj = polygon.points[(i + 1) % n];
        const C3dVector c = BkCross_(BkUnit_(vi - point), BkUnit_(vj - point));
        // The point is in line with the edge's two corners: either on the edge or beyond one of
        // its ends, and in a convex polygon the latter is outside.
        if (c.Length() <= 1e-7)
            return PointOnSegment(BkEdge_(vi, vj), point) ? 2 : 0;
        // Seen from an inner point, successive corners turn the same way as the normal. For (0,0),
        // (4,0), (0,4) and the point (5,1), the directions (-1,-1) and (-5,3) to the last two
        // corners turn by -8 before scaling, so the point is outside.
        if (BkDot_(normal, c) < 0.0)
            return 0;
    }
    return 1;
}

// Returns PointInPolygon's answer for the place where the edge meets the plane. That place is
// written to out even when it misses the polygon, so out means something only with an answer above
// 0.
int32_t EdgeCrossesPolygon(const SPointEdge& edge, const SMeshBuilder& polygon, C3dVector& out)
{
    if (BkCorners_(polygon) < 3)
        return 0;
    const C3dVector normal = PolygonNormal(polygon);
    const C3dVector& v0 = polygon.points[0];
    const double g = BkDot_(normal, BkUnit_(edge.first - v0));
    const double h = BkDot_(normal, BkUnit_(edge.second - v0));
    // Equal signs put both ends on the same side of the plane.
    if (g * h > 1e-9)
        return 0;
    const bool gInPlane = std::fabs(g) < 1e-9, hInPlane = std::fabs(h) < 1e-9;
    // An edge lying in the plane has no single crossing point; coplanar polygons are cut by
    // CutCoplanarPair instead.
    if (gInPlane && hInPlane)
        return 0;
    C3dVector at;
    // An end in the plane is used as it stands, which avoids the rounding of a computed point and
    // helps equal corners to merge.
    if (gInPlane) {
        at = edge.first;
    } else if (hInPlane) {
        at = edge.second;
    } else {
        const C3dVector d = edge.second - edge.first;
        const double denominator = BkDot_(normal, d);
        if (denominator == 0.0)
            return 0;
        // The share of the edge up to the plane: from z = -1 to z = 3 across the plane z = 0 it is
        // 1/4.
        const double t = BkDot_(normal, v0 - edge.first) / denominator;
        if (t < 0.0 || t > 1.0)
            return 0;
        at = C3dVector(edge.first.x + t * d.x, edge.first.y + t * d.y, edge.first.z + t * d.z);
    }
    out = at;
    return PointInPolygon(at, polygon);
}

// Answers 1 for overlapping, 2 for touching and 0 for separate segments. The segments must already
// be known to be parallel, since the line test looks at just one end of b.
int32_t SegmentsOverlap(const SPointEdge& a, const SPointEdge& b)
{
    const C3dVector along = BkUnit_(a.second - a.first);
    const C3dVector toEnd = BkUnit_(b.second - a.first);
    if (BkCross_(along, toEnd).Length() > 1e-7)
        return 0;
    const C3dVector midA((a.first.x + a.second.x) * 0.5, (a.first.y + a.second.y) * 0.5,
                         (a.first.z + a.second.z) * 0.5);
    const C3dVector midB((b.first.x + b.second.x) * 0.5, (b.first.y + b.second.y) * 0.5,
                         (b.first.z + b.second.z) * 0.5);
    // Half the two lengths less the distance of the middles is positive on overlap. Against 0..4
    // on one axis, 3..5 gives 2 + 1 - 2 = 1, 4..6 gives 0 (touching) and 5..7 gives -1 (apart).
    const double s = PointDistance(a.first, a.second) * 0.5 + PointDistance(b.first, b.second) * 0.5 -
                     PointDistance(midA, midB);
    if (std::fabs(s) < 1e-9)
        return 2;
    return s >= 1e-9 ? 1 : 0;
}

// Counts where the segment from the point pierces the piece: an odd count is inside (1), an even
// one outside (-1), and a point on a polygon answers -2. The segment must run along x and end
// beyond the piece, as SelectBooleanFaces builds it.
int32_t ClassifyPoint(const C3dVector& point, const C3dVector& segmentEnd, const SBooleanPiece& piece)
{
    if (!PointInBox(point, piece.bounds))
        return -1;
    const SPointEdge probe = BkEdge_(point, segmentEnd);
    const bool boxes = piece.HasPolygonBounds();
    std::vector<C3dVector> counted;
    for (size_t i = 0; i < piece.polygons.size(); ++i) {
        const SMeshBuilder& polygon = piece.polygons[i];
        const SBoundingBox box = boxes ? piece.polygonBounds[i] : BkPolygonBox_(polygon);
        // The probe keeps its y and z, so a polygon whose box does not contain them cannot be hit.
        if (point.y < box.min.y || point.y > box.max.y || point.z < box.min.z || point.z > box.max.z)
            continue;
        if (PointInPolygon(point, polygon) > 0)
            return -2;
        C3dVector at;
        // A probe through an edge shared by two polygons meets both at one point. Counting
        // distinct points keeps that a single crossing and the parity right.
        if (EdgeCrossesPolygon(probe, polygon, at) > 0)
            BkAddDistinct_(counted, at);
    }
    return (counted.size() & 1u) ? 1 : -1;
}

// ---- T-junctions ------------------------------------------------------------------------------

namespace {

// A point of another polygon met inside an edge: where along the edge (0..1) and the point.
struct STJunctionPoint_ {
    double at;
    C3dVector point;
};

// The ring of a polygon with its edge points, each with its interpolated texture coordinate and
// normal when the polygon has them per corner.
struct STJunctionRing_ {
    // The arrays run parallel, because triangles are made from ring indexes; values and normals
    // are either empty or as long as points.
    std::vector<C3dVector> points, values, normals;
    std::vector<uint8_t> corner;  // 1 for the polygon's own corners
};

void TjEmit_(const SMeshBuilder& polygon, const STJunctionRing_& ring, size_t a, size_t b, size_t c,
             std::vector<SMeshBuilder>& out)
{
    SMeshBuilder t;
    t.owner = polygon.owner;
    t.filled = polygon.filled;
    t.open = polygon.open;
    t.points = {ring.points[a], ring.points[b], ring.points[c]};
    t.pointCount = 3;
    if (!ring.values.empty()) {
        t.values = {ring.values[a], ring.values[b], ring.values[c]};
        t.valueCount = 3;
    }
    if (!ring.normals.empty())
        t.normals = {ring.normals[a], ring.normals[b], ring.normals[c]};
    out.push_back(std::move(t));
}

}  // namespace

// Splits each polygon that has another polygon's corner inside one of its edges, so that
// neighbours share whole edges. The surface keeps its shape; polygons with nothing to split are
// moved over unchanged.
void SplitTJunctions(SBooleanPiece& piece)
{
    // These are copies, because polygons are moved out of the piece while later ones still have to
    // be compared with their corners.
    std::vector<C3dVector> corners;
    for (const SMeshBuilder& polygon : piece.polygons)
        for (uint32_t k = 0; k < BkCorners_(polygon); ++k)
            corners.push_back(polygon.points[k]);
    if (corners.empty())
        return;
    // Order by x lets each edge find its candidates by binary search instead of scanning all the
    // corners.
    std::sort(corners.begin(), corners.end(), [](const C3dVector& a, const C3dVector& b) { return a.x < b.x; });

    std::vector<SMeshBuilder> out;
    out.reserve(piece.polygons.size());
    std::vector<std::vector<STJunctionPoint_>> onEdge;
    bool changed = false;
    for (SMeshBuilder& polygon : piece.polygons) {
        const uint32_t n = BkCorners_(polygon);
        if (n < 3) {
            out.push_back(std::move(polygon));
            continue;
        }
        onEdge.assign(n, {});
        bool any = false;
        for (uint32_t j = 0; j < n; ++j) {
            const C3dVector& a = polygon.points[j];
            const C3dVector& b = polygon.points[(j + 1) % n];
            const C3dVector ab = b - a;
            const double length2 = BkDot_(ab, ab);
            if (length2 == 0.0)
                continue;
            // A corner on the edge lies within a hair of its line: far below the sizes the
            // cutting works at, far above the rounding of two cuts of one line.
            const double tolerance = 1e-7 * std::max(1.0, std::sqrt(length2));
            const double lo = std::min(a.x, b.x) - tolerance, hi = std::max(a.x, b.x) + tolerance;
            auto it = std::lower_bound(corners.begin(), corners.end(), lo,
                                       [](const C3dVector& c, double x) { return c.x < x; });
            for (; it != corners.end() && it->x <= hi; ++it) {
                const C3dVector& c = *it;
                if (BkSame_(c, a) || BkSame_(c, b))
                    continue;
                // The position of the corner's foot on the edge: for (0,0,0) to (4,0,0) and the
                // corner (1,0,0) it is 4 / 16 = 0.25. The ends are excluded because they are
                // corners already.
                const double at = BkDot_(c - a, ab) / length2;
                if (at <= 0.0 || at >= 1.0)
                    continue;
                const C3dVector off = c - C3dVector(a.x + at * ab.x, a.y + at * ab.y, a.z + at * ab.z);
                if (BkDot_(off, off) > tolerance * tolerance)
                    continue;
                std::vector<STJunctionPoint_>& list = onEdge[j];
                bool known = false;
                // A corner shared by several polygons is in the list once for each of them, but
                // must split the edge once.
                for (const STJunctionPoint_& q : list)
                    known = known || BkSame_(q.point, c);
                if (!known) {
                    list.push_back({at, c});
                    any = true;
                }
            }
        }
        if (!any) {
            out.push_back(std::move(polygon));
            continue;
        }
        changed = true;
        const bool hasValues = polygon.valueCount == polygon.pointCount && polygon.values.size() >= n;
        const bool hasNormals = polygon.normals.size() >= n;
        STJunctionRing_ ring;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t k = (j + 1) % n;
            ring.points.push_back(polygon.points[j]);
            ring.corner.push_back(1);
            if (hasValues)
                ring.values.push_back(polygon.values[j]);
            if (hasNormals)
                ring.normals.push_back(polygon.normals[j]);
            std::vector<STJunctionPoint_>& list = onEdge[j];
            // The points were found in x order, which need not be the direction in which the edge
            // runs.
            std::sort(list.begin(), list.end(),
                      [](const STJunctionPoint_& x, const STJunctionPoint_& y) { return x.at < y.at; });
            for (const STJunctionPoint_& q : list) {
                ring.points.push_back(q.point);
                ring.corner.push_back(0);
                const auto mix = [&q](const C3dVector& u, const C3dVector& v) {
                    return C3dVector(u.x + q.at * (v.x - u.x), u.y + q.at * (v.y - u.y), u.z + q.at * (v.z - u.z));
                };
                if (hasValues)
                    ring.values.push_back(mix(polygon.values[j], polygon.values[k]));
                if (hasNormals) {
                    C3dVector normal = mix(polygon.normals[j], polygon.normals[k]);
                    // Mixing two unit normals gives a shorter vector, so the length is restored.
                    NormalizeVector(normal);
                    ring.normals.push_back(normal);
                }
            }
        }
        const size_t m = ring.points.size();
        // A corner whose two edges are whole sees every other ring point across the polygon:
        // a fan from it. Otherwise a fan from the centre of the corners, added to the ring.
        size_t apex = m;
        // i walks the ring while j counts the corners met, because onEdge is indexed by corner.
        // The edges at corner j are j and the one before it. A split point on either would lie in
        // line with the apex and make a flat triangle.
        for (size_t i = 0, j = 0; i < m; ++i) {
            if (!ring.corner[i])
                continue;
            const uint32_t previous = (j + n - 1) % n;
            if (onEdge[j].empty() && onEdge[previous].empty()) {
                apex = i;
                break;
            }
            ++j;
        }
        if (apex < m) {
            // m ring points give m - 2 triangles. A triangle ABC with one point q on AB has its
            // apex at C and becomes CAq and CqB.
            for (size_t s = 1; s + 1 < m; ++s)
                TjEmit_(polygon, ring, apex, (apex + s) % m, (apex + s + 1) % m, out);
            continue;
        }
        C3dVector centre(0, 0, 0), value(0, 0, 0), normal(0, 0, 0);
        for (uint32_t j = 0; j < n; ++j) {
            centre = centre + polygon.points[j];
            if (hasValues)
                value = value + polygon.values[j];
            if (hasNormals)
                normal = normal + polygon.normals[j];
        }
        // The centre takes index m, just behind the ring, which gives m triangles. A triangle
        // split on two edges has no usable apex and becomes five.
        ring.points.push_back(C3dVector(centre.x / n, centre.y / n, centre.z / n));
        if (hasValues)
            ring.values.push_back(C3dVector(value.x / n, value.y / n, value.z / n));
        if (hasNormals) {
            NormalizeVector(normal);
            ring.normals.push_back(normal);
        }
        for (size_t i = 0; i < m; ++i)
            TjEmit_(polygon, ring, m, i, (i + 1) % m, out);
    }
    // The polygons were moved to out even when none was split, so they have to be handed back in
    // either case.
    piece.polygons = std::move(out);
    if (changed) {
        piece.count = int32_t(piece.polygons.size());
        // The old boxes no longer line up with the polygon indexes.
        piece.polygonBounds.clear();
    }
}

// ---- Combining --------------------------------------------------------------------------------

void BooleanKeepFragments(SBooleanContext& context, int32_t operation)
{
    context.kept.clear();
    if (!context.a || !context.b)
        return;
    SBooleanFaceWork work;
    work.a.box = context.a->bounds;
    // An open piece encloses no volume, so nothing can be inside it.
    work.a.alwaysOutside = context.a->open != 0;
    work.b.box = context.b->bounds;
    work.b.alwaysOutside = context.b->open != 0;
    // The operands point into the fragment arrays, which must not change until the kept ones are
    // copied below.
    for (SMeshBuilder& f : context.fragmentsA)
        work.a.cuts.push_back(&f);
    for (SMeshBuilder& f : context.fragmentsB)
        work.b.cuts.push_back(&f);
    const SBooleanPiece* pieceA = context.a;
    const SBooleanPiece* pieceB = context.b;
    // The operand is recognised by its address within the work record, so the record must be
    // passed by reference throughout.
    work.classify = [pieceA, pieceB](const SBooleanFaceWork& w, const SBooleanOperand& against) {
        return ClassifyPoint(w.probe.first, w.probe.second, &against == &w.a ? *pieceA : *pieceB);
    };
    SelectBooleanFaces(work, operation);
    context.kept.reserve(work.result.size());
    for (const SMeshBuilder* f : work.result)
        context.kept.push_back(*f);
}

// The result may be one of the operands. It is overwritten only after the kept fragments have been
// copied into the context, when neither piece is read again. Both operands may gain polygon boxes
// on the way. The result comes back marked as closed, so a caller working with open pieces has to
// mark or check it afterwards.
void BooleanCombine(SBooleanContext& context, SBooleanPiece& a, SBooleanPiece& b, int32_t operation,
                    SBooleanPiece& result)
{
    IntersectMeshTrianglePairs(context, a, b);
    SplitCutPolygons(context);
    BooleanKeepFragments(context, operation);
    context.fragmentsA.clear();
    context.fragmentsB.clear();
    result.FromFragments(context.kept);
    context.kept.clear();
    result.Finalize();
    context.Reset();
}
