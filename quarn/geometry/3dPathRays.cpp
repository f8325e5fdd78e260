// The path's ray test: every segment a thin tube around its chords (a curved segment is
// walked in 20 chords). The segments are computed into locals, so render threads share no
// state; only the single-thread form keeps the hit's path parameter for the next follower.

#include <cmath>

#include "quarn/geometry/3dPath.h"
#include "quarn/scene/Ray.h"

namespace {

struct SPathChordHit {
    double along = 0.0;  // distance along the chord of the nearest point
    double ray = 0.0;    // ray parameter of the nearest point
};

// The nearest points of the ray's line and the chord a -> b, when they lie within the tube.
bool PathChordHit(const C3dVector& o, const C3dVector& d, const C3dVector& a, const C3dVector& b, double len,
                  SPathChordHit& out)
{
    if (std::fabs(len) <= 1e-10)
        return false;
    C3dVector q = b - a;
    q.DivideBy(len);
    C3dVector f, cd, cq;
    C3dVector::Cross(q, f, d);  // f = d x q
    const double ff = f.SquaredMag();
    if (std::fabs(ff) <= 1e-10)
        return false;
    const C3dVector c = o - a;
    C3dVector::Cross(d, cd, c);  // c x d
    const double k = -C3dVector::Dot(f, cd) / ff;
    if (k < 0.0 || k > len)
        return false;
    C3dVector::Cross(q, cq, c);  // c x q
    const double u = -C3dVector::Dot(cq, f) / ff;
    C3dVector onRay = d, onChord = q;
    onRay.ScaleBy(u);
    onChord.ScaleBy(k);
    const C3dVector gap = (o + onRay) - (a + onChord);
    if (gap.Length() > C3dPath::kHitRadius)
        return false;
    out.along = k;
    out.ray = u;
    return true;
}

} // namespace

bool C3dPath::Intersect_(SRay& ray, double& parameter) const
{
    if (!vertices)
        return false;
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const int32_t segments = SegmentCount();
    SPathSegment seg;
    SPathChordHit hit;
    bool found = false;
    for (int32_t i = 0; i < segments && !found; ++i) {
        ComputeSegmentInto(i, seg);
        if (!seg.curved) {
            const double len = (seg.points[3] - seg.points[0]).Length();
            if (PathChordHit(o, d, seg.points[0], seg.points[3], len, hit)) {
                parameter = i + hit.along / len;
                found = true;
            }
            continue;
        }
        C3dVector prev = seg.points[0], cur;
        double walked = 0.0, hitWalked = 0.0;
        for (double s = 0.05; s < 1.000001; s += 0.05) {
            seg.PointAt(float(s), cur);
            const double len = (cur - prev).Length();
            if (!found && PathChordHit(o, d, prev, cur, len, hit)) {
                found = true;
                hitWalked = walked;
            }
            // The whole walk's length is needed for the parameter of a hit.
            walked += len;
            prev = cur;
        }
        if (found)
            parameter = i + (walked > 0.0 ? (hitWalked + hit.along) / walked : 0.0);
    }
    if (!found)
        return false;

    SHitData& h = ray.hit;
    ray.hitDistance = hit.ray;
    ray.hitObject = const_cast<C3dPath*>(this);
    ray.subObject[0] = ray.subObject[1] = 0;
    h.u = h.v = 0.0;
    h.tangentU.Clear();
    h.tangentV.Clear();
    C3dVector step = d;
    step.ScaleBy(hit.ray);
    h.objectPoint = o + step;
    C3dVector::Negate(d, h.objectNormal);
    return true;
}

bool C3dPath::Nearest_(SRay& ray, bool keepParameter)
{
    TransformRay(ray, GetInverseWorldMatrix());
    double parameter = 0.0;
    if (!Intersect_(ray, parameter))
        return false;
    SHitData& h = ray.hit;
    GetWorldMatrix().TransformPoint(h.objectPoint, h.worldPoint);
    GetInverseWorldMatrix().TransposeTransformVector(h.worldNormal, h.objectNormal);
    h.worldNormal.Normalize();
    h.normal = h.worldNormal;
    h.shadingNormal = h.worldNormal;
    if (keepParameter) {
        pendingHitParameter = parameter;
        pendingHitValid = 1;
    }
    ray.CountHit();
    return true;
}

bool C3dPath::IntersectNearest(SRay& ray) { return Nearest_(ray, true); }
bool C3dPath::IntersectNearestMT(SRay& ray) { return Nearest_(ray, false); }
