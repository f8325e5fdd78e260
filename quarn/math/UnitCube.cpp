/*
 * Finds the grid cell of a point in a box and decides whether a triangle meets a box. For the
 * second, the box is mapped to the cube of side 1 centred on the origin, so the planes to test
 * have fixed limits. Cheap plane tests on the vertices settle the clear cases first; only an
 * undecided triangle goes on to the edge and interior tests. Touching the cube counts as meeting
 * it.
 */
#include "quarn/math/UnitCube.h"

#include <cmath>

void PointToGridCell(const int32_t counts[3], const SBoundingBox& box, const C3dVector& p, int32_t cell[3])
{
    const double pts[3] = {p.x, p.y, p.z};
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        // With bounds 0 to 10 and 4 cells, 7 gives 2.8 and cell 2, while 10 gives 4 and is held to
        // the last cell, 3.
        const double f = (pts[a] - lo[a]) / (hi[a] - lo[a]) * double(counts[a]);
        // Compared in double first, so that a far point or a NaN never reaches an
        // out-of-range conversion.
        int32_t i;
        if (!(f >= 0.0))
            i = 0;
        else if (f >= double(counts[a]))
            i = counts[a] - 1;
        else
            i = int32_t(f);
        if (i > counts[a] - 1) i = counts[a] - 1;
        // A count of 0 has produced -1 by now and ends as cell 0.
        if (i < 0) i = 0;
        cell[a] = i;
    }
}

namespace {

// One pair of planes: the first bit when v > limit, else the second when v < -limit.
inline uint32_t PlanePair(double v, double limit, uint32_t mask, uint32_t hiBit, uint32_t loBit)
{
    // Only planes whose bit is in mask are tested, so passing one point's result as the next
    // point's mask keeps just the planes that both lie beyond.
    if ((mask & hiBit) && v > limit)
        return hiBit;
    if ((mask & loBit) && v < -limit)
        return loBit;
    return 0;
}

}  // namespace

uint32_t ClassifyUnitCubeFaces(const C3dVector& p, uint32_t mask)
{
    return PlanePair(p.x, 0.5, mask, 0x1, 0x2) | PlanePair(p.y, 0.5, mask, 0x4, 0x8) |
           PlanePair(p.z, 0.5, mask, 0x10, 0x20);
}

uint32_t ClassifyUnitCubeEdges(uint32_t mask, const C3dVector& p)
{
    // Each plane touches the cube along one edge: at x = y = 0.5 the sum is exactly 1, which is
    // not outside.
    return PlanePair(p.x + p.y, 1.0, mask, 0x1, 0x2) | PlanePair(p.x - p.y, 1.0, mask, 0x4, 0x8) |
           PlanePair(p.x + p.z, 1.0, mask, 0x10, 0x20) | PlanePair(p.x - p.z, 1.0, mask, 0x40, 0x80) |
           PlanePair(p.y + p.z, 1.0, mask, 0x100, 0x200) | PlanePair(p.y - p.z, 1.0, mask, 0x400, 0x800);
}

uint32_t ClassifyUnitCubeCorners(const C3dVector& p, uint32_t mask)
{
    // These eight planes each touch one corner, where the signed sum reaches 3 * 0.5 = 1.5.
    return PlanePair(p.x + p.y + p.z, 1.5, mask, 0x1, 0x2) | PlanePair(p.x + p.y - p.z, 1.5, mask, 0x4, 0x8) |
           PlanePair(p.x - p.y + p.z, 1.5, mask, 0x10, 0x20) | PlanePair(p.x - p.y - p.z, 1.5, mask, 0x40, 0x80);
}

bool SegmentHitsUnitCube(const C3dVector& p, const C3dVector& q)
{
    const double d[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
    const double pp[3] = {p.x, p.y, p.z};
    const double qq[3] = {q.x, q.y, q.z};
    double s[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = d[i] < 0.0 ? -1.0 : 1.0;
        // s turns each axis so that q is the lower end and p the upper; the segment misses if it
        // lies wholly past one face.
        if (s[i] * qq[i] > 0.5 || s[i] * pp[i] < -0.5)
            return false;
    }
    static constexpr int kPairs[3][2] = {{2, 1}, {0, 2}, {1, 0}};
    for (const auto& pair : kPairs) {
        const int a = pair[0], b = pair[1];
        // Seen along the third axis, r is the cube's half-width across the line and c the line's
        // offset, both scaled by its length. From (1.2, 0, 0) to (0, 1.2, 0), r * r = 1.44 is
        // below c * c = 2.07, a miss. Squaring drops the signs.
        const double r = (s[b] * d[a] + s[a] * d[b]) * 0.5;
        const double c = d[a] * qq[b] - d[b] * qq[a];
        if (r * r < c * c)
            return false;
    }
    return true;
}

int TriangleCubeTrivial(const C3dVector tri[3])
{
    uint32_t faces[3];
    for (int i = 0; i < 3; ++i) {
        faces[i] = ClassifyUnitCubeFaces(tri[i], 0x3F);
        if (faces[i] == 0)
            return 1;
    }
    // A shared bit means all three vertices lie beyond the same face.
    if (faces[0] & faces[1] & faces[2])
        return 0;
    uint32_t edges = 0xFFF;
    for (int i = 0; i < 3; ++i)
        edges = ClassifyUnitCubeEdges(edges, tri[i]);
    if (edges != 0)
        return 0;
    uint32_t corners = 0xFF;
    for (int i = 0; i < 3; ++i) {
        corners = ClassifyUnitCubeCorners(tri[i], corners);
        if (corners == 0)
            return -1;
    }
    return 0;
}

namespace {

// Whether p, a point of the triangle's plane, lies inside the triangle: the signs of the
// three edge cross products along the normal's dominant axis must agree (edges count as in).
bool PointInTriangle(const C3dVector tri[3], const C3dVector& p, const C3dVector& n)
{
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int u, v;  // the two axes of the projection plane
    // Dropping the normal's largest axis keeps the projected triangle from collapsing to a line.
    if (ax >= ay && ax >= az) {
        u = 1; v = 2;
    } else if (ay >= az) {
        u = 0; v = 2;
    } else {
        u = 0; v = 1;
    }
    auto comp = [](const C3dVector& a, int i) { return i == 0 ? a.x : (i == 1 ? a.y : a.z); };
    bool pos = false, neg = false;
    for (int i = 0; i < 3; ++i) {
        const C3dVector& a = tri[i];
        const C3dVector& b = tri[(i + 1) % 3];
        const double cross = (comp(b, u) - comp(a, u)) * (comp(p, v) - comp(a, v)) -
                             (comp(b, v) - comp(a, v)) * (comp(p, u) - comp(a, u));
        if (cross > 0.0) pos = true;
        if (cross < 0.0) neg = true;
    }
    return !(pos && neg);
}

}  // namespace

int TriangleCubeExact(const C3dVector tri[3], const C3dVector& normal)
{
    for (int i = 0; i < 3; ++i)
        if (SegmentHitsUnitCube(tri[i], tri[(i + 1) % 3]))
            return 1;
    const C3dVector& n = normal;
    // A triangle without area is no more than its edges, which have just been tested.
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0)
        return 0;
    const C3dVector s(n.x < 0.0 ? -1.0 : 1.0, n.y < 0.0 ? -1.0 : 1.0, n.z < 0.0 ? -1.0 : 1.0);
    // With no edge touching, the cube can only pass through the interior. A plane that cuts the
    // cube also cuts the diagonal closest to its normal, at t * s. For the plane z = 0.3, t = 0.3.
    // The normal's length cancels out.
    const double t = (n.x * tri[0].x + n.y * tri[0].y + n.z * tri[0].z) / (s.x * n.x + s.y * n.y + s.z * n.z);
    if ((t + 0.5) * (t - 0.5) > 0.0)
        return 0;
    return PointInTriangle(tri, C3dVector(t * s.x, t * s.y, t * s.z), n) ? 1 : 0;
}

int TriangleHitsUnitCube(const C3dVector tri[3], const C3dVector& normal)
{
    const int trivial = TriangleCubeTrivial(tri);
    if (trivial != -1)
        return trivial;
    return TriangleCubeExact(tri, normal);
}

int TriangleOverlapsBox(const SBoundingBox& box, const C3dVector& a, const C3dVector& b, const C3dVector& c)
{
    const C3dVector extent = box.max - box.min;
    // Written negated so that flat, inverted and NaN extents are all refused before the division
    // by them.
    if (!(extent.x > 0.0) || !(extent.y > 0.0) || !(extent.z > 0.0))
        return 0;
    const C3dVector centre((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5,
                           (box.min.z + box.max.z) * 0.5);
    const auto toCube = [&](const C3dVector& p) {
        return C3dVector((p.x - centre.x) / extent.x, (p.y - centre.y) / extent.y, (p.z - centre.z) / extent.z);
    };
    const C3dVector tri[3] = {toCube(a), toCube(b), toCube(c)};
    const C3dVector e1 = tri[1] - tri[0], e2 = tri[2] - tri[0];
    // Taken from the mapped corners, because unequal extents change the direction of a normal; it
    // need not have unit length.
    const C3dVector normal(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    return TriangleHitsUnitCube(tri, normal);
}
