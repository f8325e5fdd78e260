#pragma once
// STreeCurve: the cubic Bezier curve of tree growth (four control points, 96 bytes): the crown
// outline of a tree's parameters, the entries of the tree shape presets and the curves the
// generator bends and measures. With it, three utilities on the twelve doubles of a placement
// matrix: sanitising, copying and byte swapping.

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

struct STreeCurve {
    C3dVector p[4];

    // All twelve coordinates 0; answers the curve.
    STreeCurve& Clear();
    static STreeCurve& FromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2, const C3dVector& p3,
                                  STreeCurve& out);
    static STreeCurve& Copy(STreeCurve& destination, const STreeCurve& source);
    // The point at t (de Casteljau; t is not clamped, so values outside 0..1 extrapolate).
    static C3dVector& Evaluate(double t, const STreeCurve& curve, C3dVector& out);
    // Every control point becomes ((P - pivot) x M) + pivot, M's fourth row the translation.
    static void TransformAbout(STreeCurve& curve, const C3dVector& pivot, const C34Matrix& m);
    // The same about the curve's own point at t, taken before any point moves.
    static void TransformAboutParameter(STreeCurve& curve, const C34Matrix& m, double t);
    // The length of the polyline through the points at t0, t0 + s, t0 + 2s, ... up to t1, with
    // s = (t1 - t0) / 10; 0 when the step is 0, negative or not a number.
    static double Length(const STreeCurve& curve, double t0, double t1);
};
static_assert(sizeof(STreeCurve) == 96);

// Copies m into out after putting the identity's entry (1 on the diagonal, else 0) in place of
// every entry that is not a number or infinite; m itself is repaired too.
void SanitizeMatrix(C34Matrix& m, C34Matrix& out);
void CopyMatrix(C34Matrix& destination, const C34Matrix& source);
// Swaps the byte order of each of twelve consecutive doubles in place.
void FlipTwelveDoubles(double* record);
