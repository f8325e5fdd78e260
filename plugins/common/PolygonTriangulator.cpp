/*
 * Cuts a polygon in space into triangles by projecting it onto its plane and splitting it
 * recursively along diagonals. The caller runs TriangulatorBegin, fills in the corners, calls
 * TriangulatePolygon, reads the triangles and finishes with TriangulatorEnd, which frees what was
 * allocated. All working state lives in the caller's structure. Small results use its inline
 * arrays, so it must not be copied while its output pointers refer to them.
 */
#include "plugins/common/PolygonTriangulator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kTriangulatorEpsilon = 1e-9;

// Takes the first corner whose two edges span an area, so corners on a straight line are passed
// over. For (0,0,0), (1,0,0), (1,1,0) the edges from the middle corner are (-1,0,0) and (0,1,0),
// and the normal is (0,0,-1).
bool PolygonPlaneNormal(PolygonTriangulator* t)
{
    const int n = t->cornerCount;
    for (int i = 1; i <= n; ++i) {
        const int p = (i - 1) % n, q = i % n, r = (i + 1) % n;
        const double a[3] = {t->x[p] - t->x[q], t->y[p] - t->y[q], t->z[p] - t->z[q]};
        const double b[3] = {t->x[r] - t->x[q], t->y[r] - t->y[q], t->z[r] - t->z[q]};
        double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (NormalizeTriple(c) == 0) {
            std::memcpy(t->normal, c, sizeof(c));
            return true;
        }
    }
    return false;
}

void ProjectPolygonToPlane(PolygonTriangulator* t)
{
    const double nx = t->normal[0], ny = t->normal[1], nz = t->normal[2];
    // The length of the normal's part across the x axis. It is the divisor below, so a normal
    // along x, where it is near 0, takes the other branch. The normal (0,0,-1) gives s = 1 and
    // simply u = x, v = y, w = z.
    const double s = std::sqrt(ny * ny + nz * nz);
    for (int i = 0; i < t->cornerCount; ++i) {
        const double x = t->x[i], y = t->y[i], z = t->z[i];
        if (s > kTriangulatorEpsilon) {
            t->u[i] = s * x - nx * (ny * y + nz * z) / s;
            t->v[i] = (ny * z - nz * y) / s;
            t->w[i] = -(nx * x + ny * y + nz * z);
        } else {
            t->u[i] = s * x + nx * z;
            t->v[i] = y;
            t->w[i] = s * z - nx * x;
        }
    }
}

bool SameSideOfLine(const double p[2], const double q[2], const double s[2], const double e[2])
{
    auto side = [&](const double* x) { return (e[1] - s[1]) * (x[0] - s[0]) - (e[0] - s[0]) * (x[1] - s[1]); };
    // A point on the line gives a product of 0 and counts as the same side, so PointInTriangle
    // includes the border.
    return !(side(p) * side(q) < 0);
}

// Marks edges of the polygon itself, including the closing one from n - 1 to 0; diagonals get 0.
// In a polygon of four corners the triangle 0, 1, 2 has the flags 1, 1, 0. This relies on corners
// being emitted in polygon order.
int32_t TriangulatorEdgeFlag(int32_t a, int32_t b, int32_t n) { return b - a == 1 || (a == n - 1 && b == 0) ? 1 : 0; }

// Appends one triangle; the output was sized for every triangle of the polygon beforehand.
void EmitTriangle(PolygonTriangulator* t, int32_t a, int32_t b, int32_t c)
{
    const int32_t n = t->cornerCount;
    int32_t* corners = t->triangleCorners + t->count;
    int32_t* flags = t->edgeFlags + t->count;
    corners[0] = a, corners[1] = b, corners[2] = c;
    flags[0] = TriangulatorEdgeFlag(a, b, n);
    flags[1] = TriangulatorEdgeFlag(b, c, n);
    flags[2] = TriangulatorEdgeFlag(c, a, n);
    // While clipping, count is the number of entries written; TriangulatePolygon divides it by 3
    // at the end.
    t->count += 3;
}

void ClipEarsOfPart(PolygonTriangulator* t, const int32_t* list, int k, int first, int count);

void ClipEars(PolygonTriangulator* t, const int32_t* list, int k)
{
    if (k < 3)
        return;
    if (k == 3) {
        EmitTriangle(t, list[0], list[1], list[2]);
        return;
    }
    // The corner with the smallest u; on a tie the first in the list.
    int b = 0;
    for (int j = 1; j < k; ++j)
        if (t->u[list[j]] < t->u[list[b]])
            b = j;
    const int next = (b + 1) % k, prev = (b + k - 1) % k;
    // Starts at the neighbour with the smaller u and moves only to a corner further left inside
    // the triangle. If it is still a neighbour afterwards, no such corner was found and b is cut
    // off alone; otherwise the polygon is split from b to e.
    int e = t->u[list[next]] < t->u[list[prev]] ? prev : next;
    const double pb[2] = {t->u[list[b]], t->v[list[b]]};
    const double pn[2] = {t->u[list[next]], t->v[list[next]]};
    const double pp[2] = {t->u[list[prev]], t->v[list[prev]]};
    for (int j = 0; j < k; ++j) {
        if (j == b || j == next || j == prev)
            continue;
        const double pj[2] = {t->u[list[j]], t->v[list[j]]};
        if (PointInTriangle(pj, pb, pn, pp) && t->u[list[j]] < t->u[list[e]])
            e = j;
    }
    int from = next, to = prev;
    if (e != next && e != prev)
        from = b, to = e;
    // Both parts: from X forwards to Y, then from Y forwards to X, ends included.
    const int partA = (to - from + k) % k + 1;
    const int partB = (from - to + k) % k + 1;
    ClipEarsOfPart(t, list, k, from, partA);
    ClipEarsOfPart(t, list, k, to, partB);
}

// The part of count corners of the list from first on (round the end), clipped: in a buffer on
// the stack when it is small (the quads of a file), else in one allocated.
void ClipEarsOfPart(PolygonTriangulator* t, const int32_t* list, int k, int first, int count)
{
    constexpr int kOnStack = 16;
    int32_t small[kOnStack];
    int32_t* part = count <= kOnStack ? small : static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(count)));
    if (!part)
        return;
    for (int i = 0; i < count; ++i)
        part[i] = list[(first + i) % k];
    ClipEars(t, part, count);
    if (part != small)
        std::free(part);
}

} // namespace

int NormalizeTriple(double v[3])
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written with "not" so that a NaN length is refused too; the vector is then left unchanged.
    if (!(length >= kTriangulatorEpsilon))
        return 1;
    v[0] /= length, v[1] /= length, v[2] /= length;
    return 0;
}

bool PointInTriangle(const double p[2], const double a[2], const double b[2], const double c[2])
{
    if (!SameSideOfLine(p, a, b, c))
        return false;
    return SameSideOfLine(p, b, a, c) && SameSideOfLine(p, c, a, b);
}

// Tells whether TriangulatePolygon would accept these three corners, without filling a structure,
// so both must change together. The cross length is twice the area: legs of 1e-5 at a right angle
// give 1e-10, below the epsilon, and the answer is false although the corners are distinct.
bool TriangleTriangulates(const double a[3], const double b[3], const double c[3])
{
    // The neighbours TriangulatePolygon compares; any pair it takes as one leaves two corners.
    const auto same = [](const double* p, const double* q) {
        return (std::fabs(p[0] - q[0]) < kTriangulatorEpsilon) & (std::fabs(p[1] - q[1]) < kTriangulatorEpsilon) &
               (std::fabs(p[2] - q[2]) < kTriangulatorEpsilon);
    };
    if (same(a, b) | same(b, c) | same(c, a))
        return false;
    // PolygonPlaneNormal's crosses in its order (at b, at c, at a), each kept when its length
    // reaches the epsilon.
    const auto crossReaches = [](const double* p, const double* q, const double* r) {
        const double u[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
        const double v[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) >= kTriangulatorEpsilon;
    };
    return crossReaches(a, b, c) || crossReaches(b, c, a) || crossReaches(c, a, b);
}

int TriangulatorBegin(PolygonTriangulator* t, int n)
{
    // The count may be cut here, so cornerCount, not n, says how many corners to fill in. Earlier
    // output pointers are overwritten without being freed: call TriangulatorEnd before beginning
    // again.
    t->cornerCount = n < 0 ? 0 : n > PolygonTriangulator::kMaxCorners ? PolygonTriangulator::kMaxCorners : n;
    t->normal[0] = t->normal[1] = t->normal[2] = 0;
    t->triangleCorners = nullptr;
    t->edgeFlags = nullptr;
    t->count = 0;
    return 0;
}

int TriangulatePolygon(PolygonTriangulator* t)
{
    if (t->cornerCount < 3)
        return 1;
    for (int i = 1; i - 1 < t->cornerCount; ++i) {
        const int a = i - 1, b = i == t->cornerCount ? 0 : i;
        if (std::fabs(t->x[a] - t->x[b]) < kTriangulatorEpsilon && std::fabs(t->y[a] - t->y[b]) < kTriangulatorEpsilon &&
            std::fabs(t->z[a] - t->z[b]) < kTriangulatorEpsilon) {
            // The later corner of the pair replaces the earlier, and its data moves with it, so
            // the triangles' corner numbers refer to the shortened arrays. When the last corner
            // equals the first, the tail is 0 and only the count drops.
            const int tail = t->cornerCount - i;
            std::memmove(t->x + a, t->x + i, sizeof(double) * size_t(tail));
            std::memmove(t->y + a, t->y + i, sizeof(double) * size_t(tail));
            std::memmove(t->z + a, t->z + i, sizeof(double) * size_t(tail));
            std::memmove(t->cornerDataA + a, t->cornerDataA + i, sizeof(int32_t) * size_t(tail));
            std::memmove(t->cornerDataB + a, t->cornerDataB + i, sizeof(int32_t) * size_t(tail));
            --t->cornerCount;
        }
    }
    if (t->cornerCount < 3)
        return 1;
    if (!PolygonPlaneNormal(t))
        return 2;
    const int n = t->cornerCount;
    // A triangle is its own one triangle: it needs no corners in the plane.
    if (n == 3) {
        t->triangleCorners = t->inlineCorners;
        t->edgeFlags = t->inlineFlags;
        EmitTriangle(t, 0, 1, 2);
        t->count /= 3;
        return 0;
    }
    ProjectPolygonToPlane(t);
    // A polygon of n corners always gives n - 2 triangles: the output is sized once.
    const size_t entries = size_t(n - 2) * 3;
    if (n - 2 <= PolygonTriangulator::kInlineTriangles) {
        t->triangleCorners = t->inlineCorners;
        t->edgeFlags = t->inlineFlags;
    } else {
        t->triangleCorners = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * entries));
        t->edgeFlags = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * entries));
        // One of the two buffers may exist at this point; TriangulatorEnd frees it.
        if (!t->triangleCorners || !t->edgeFlags)
            return 3;
    }
    int32_t list[PolygonTriangulator::kMaxCorners];
    for (int i = 0; i < n; ++i)
        list[i] = i;
    ClipEars(t, list, n);
    t->count /= 3;
    return 0;
}

int TriangulatorEnd(PolygonTriangulator* t)
{
    t->normal[0] = t->normal[1] = t->normal[2] = 0;
    t->cornerCount = 0;
    // Inline arrays are not freed. The pointers are cleared below, so a second call frees only
    // null, which does nothing.
    if (t->triangleCorners != t->inlineCorners)
        std::free(t->triangleCorners);
    if (t->edgeFlags != t->inlineFlags)
        std::free(t->edgeFlags);
    t->triangleCorners = nullptr;
    t->edgeFlags = nullptr;
    t->count = 0;
    return 0;
}
