/*
 * Holds the vector code too long to inline: printing, a rotation in the plane of two vectors, and
 * a winding count that projects a triangle onto a coordinate plane and sums its signed edge
 * crossings.
 */
#include "quarn/math/3dVector.h"

#include <cmath>
#include <utility>

std::ostream& operator<<(std::ostream& os, const C3dVector& v)
{
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

void C3dVector::RotateTowards(C3dVector& v, const C3dVector& w, double angle)
{
    C3dVector axis;
    Cross(w, axis, v);  // v x w
    // Written negated so that a NaN also returns here, before Normalize divides by a zero length.
    if (!(axis.SquaredMag() > 0.0))
        return;
    axis.Normalize();
    const double c = std::cos(angle), s = std::sin(angle);
    C3dVector turn;
    Cross(v, turn, axis);  // axis x v
    const double d = Dot(axis, v) * (1.0 - c);
    v = C3dVector(v.x * c + turn.x * s + axis.x * d, v.y * c + turn.y * s + axis.y * d,
                  v.z * c + turn.z * s + axis.z * d);
}

namespace {
double VectorComponentOf3dVector(const C3dVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
} // namespace

int C3dVector::TriangleWinding(const C3dVector& normal, const C3dVector triangle[3], const C3dVector& point)
{
    const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    int dropped;
    if (ax > az)
        dropped = ax > ay ? 0 : 1;
    else
        dropped = ay > az ? 1 : 2;
    // The remaining axes in the order that keeps the turning sense seen along the normal.
    int u = (dropped + 1) % 3, v = (dropped + 2) % 3;
    // A negative dropped component means the plane is seen from behind; without the swap the sign
    // would flip.
    if (VectorComponentOf3dVector(normal, dropped) < 0.0)
        std::swap(u, v);
    const double pu = VectorComponentOf3dVector(point, u), pv = VectorComponentOf3dVector(point, v);
    int winding = 0;
    for (int i = 0; i < 3; ++i) {
        const C3dVector& a = triangle[i];
        const C3dVector& b = triangle[(i + 1) % 3];
        const double au = VectorComponentOf3dVector(a, u), av = VectorComponentOf3dVector(a, v);
        const double bu = VectorComponentOf3dVector(b, u), bv = VectorComponentOf3dVector(b, v);
        const bool beforeB = pu < bu;
        // Both ends on one side in u: no crossing. The strict test gives a shared vertex to just
        // one of two edges continuing past it.
        if (beforeB == (pu < au))
            continue;
        const int d = beforeB ? 1 : -1;
        bool counts;
        // Counts edges at or below the point in v; multiplying by d keeps the inequality's
        // direction when bu < au. For (0,0), (4,0), (0,4) and point (1,1), the first edge adds 1,
        // the second fails 12 <= 4, the third is skipped: winding 1.
        if ((pv < bv) == (pv < av))
            counts = pv >= av;
        else
            counts = d * (pu - au) * (bv - av) <= d * (pv - av) * (bu - au);
        if (counts)
            winding += d;
    }
    return winding;
}
