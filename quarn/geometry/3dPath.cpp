#include "quarn/geometry/3dPath.h"

#include "quarn/anim/LerpVector.h"

void C3dPath::SegmentTangent(float t, C3dLocation& out) const
{
    C3dVector d;
    if (segmentFlags & kCurvedSegment) {
        const double u = t;
        C3dVector a, b, c, e, f;
        LerpVector(segment[0], segment[1], u, a);
        LerpVector(segment[1], segment[2], u, b);
        LerpVector(segment[2], segment[3], u, c);
        LerpVector(a, b, u, e);
        LerpVector(b, c, u, f);
        C3dVector::Subtract(f, e, d);
    } else {
        C3dVector::Subtract(segment[3], segment[0], d);
    }
    d.Normalize();
    out.FromPosition(d);
}
