/*
 * Evaluates, measures and transforms cubic Bezier curves held as four control points, and copies,
 * repairs and byte-flips blocks of twelve doubles. Moving the control points by an affine matrix
 * moves the whole curve, so a transform never has to sample it. Points are row vectors: the
 * matrix's first three rows act on x, y and z, and the fourth is the translation.
 */
#include "quarn/tree/TreeCurve.h"

#include <cmath>

#include "fulcrum/core/ByteFlip.h"

namespace {

C3dVector TreeCurveLerp(const C3dVector& a, const C3dVector& b, double t)
{
    return C3dVector(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

C3dVector TreeCurveTimes(const C3dVector& v, const C34Matrix& m)
{
    return C3dVector(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]);
}

} // namespace

STreeCurve& STreeCurve::Clear()
{
    for (C3dVector& q : p)
        q = C3dVector(0.0, 0.0, 0.0);
    return *this;
}

STreeCurve& STreeCurve::FromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2,
                                   const C3dVector& p3, STreeCurve& out)
{
    out.p[0] = p0;
    out.p[1] = p1;
    out.p[2] = p2;
    out.p[3] = p3;
    return out;
}

STreeCurve& STreeCurve::Copy(STreeCurve& destination, const STreeCurve& source)
{
    for (int i = 0; i < 4; ++i)
        destination.p[i] = source.p[i];
    return destination;
}

// Repeated interpolation between neighbouring points: t = 0 gives the first control point and t =
// 1 the last. With x values 0, 0, 1, 1 and t = 0.5 the steps are 0, 0.5, 1, then 0.25, 0.75, then
// 0.5.
C3dVector& STreeCurve::Evaluate(double t, const STreeCurve& curve, C3dVector& out)
{
    const C3dVector a = TreeCurveLerp(curve.p[0], curve.p[1], t);
    const C3dVector b = TreeCurveLerp(curve.p[1], curve.p[2], t);
    const C3dVector c = TreeCurveLerp(curve.p[2], curve.p[3], t);
    out = TreeCurveLerp(TreeCurveLerp(a, b, t), TreeCurveLerp(b, c, t), t);
    return out;
}

// The pivot must not refer to one of the curve's own points, since the loop rewrites them while
// still reading it. It stays in place under the transform unless the matrix carries a translation.
void STreeCurve::TransformAbout(STreeCurve& curve, const C3dVector& pivot, const C34Matrix& m)
{
    for (C3dVector& q : curve.p) {
        const C3dVector moved = TreeCurveTimes(C3dVector(q.x - pivot.x, q.y - pivot.y, q.z - pivot.z), m);
        q = C3dVector(moved.x + pivot.x, moved.y + pivot.y, moved.z + pivot.z);
    }
}

void STreeCurve::TransformAboutParameter(STreeCurve& curve, const C34Matrix& m, double t)
{
    C3dVector pivot;
    Evaluate(t, curve, pivot);
    TransformAbout(curve, pivot, m);
}

// Adds up straight chords between samples a tenth of the range apart, so a bent stretch measures
// slightly short. A reversed or empty range gives 0.
double STreeCurve::Length(const STreeCurve& curve, double t0, double t1)
{
    const double step = (t1 - t0) / 10.0;
    // A zero, negative or undefined step would never reach t1.
    if (!(step > 0.0) || !std::isfinite(step))
        return 0.0;
    C3dVector previous;
    Evaluate(t0, curve, previous);
    double sum = 0.0;
    for (double t = t0 + step; t <= t1; t += step) {
        C3dVector q;
        Evaluate(t, curve, q);
        const double dx = q.x - previous.x, dy = q.y - previous.y, dz = q.z - previous.z;
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        previous = q;
    }
    return sum;
}

void SanitizeMatrix(C34Matrix& m, C34Matrix& out)
{
    double* e = &m.m[0][0];
    // Elements 0, 4 and 8 are the diagonal, so a broken element takes its identity value and
    // finite ones stay. The repair is made in m itself before the copy to out.
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(e[i]))
            e[i] = (i == 0 || i == 4 || i == 8) ? 1.0 : 0.0;
    CopyMatrix(out, m);
}

void CopyMatrix(C34Matrix& destination, const C34Matrix& source)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            destination.m[r][c] = source.m[r][c];
}

// Calling it twice restores the record, and null is accepted.
void FlipTwelveDoubles(double* record)
{
    if (!record)
        return;
    for (int i = 0; i < 12; ++i)
        record[i] = ByteFlip_(record[i]);
}
