/*
 * BuildSegment, or the builder installed in sSegmentBuilder, fills the control points from which
 * PointAt and EndTangent then work.
 */
#include "quarn/scene/PathFollow.h"

PathFollow::CSegmentBuilder PathFollow::sSegmentBuilder = nullptr;

namespace {

C3dVector Mix(const C3dVector& a, const C3dVector& b, double u)
{
    return C3dVector(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
}

}  // namespace

bool PathFollow::PointAt(double u, C3dVector& out) const
{
    if (!valid)
        return false;
    if (!curved) {
        out = Mix(p0, p3, u);
        return true;
    }
    const C3dVector a = Mix(p0, p1, u), b = Mix(p1, p2, u), c = Mix(p2, p3, u);
    out = Mix(Mix(a, b, u), Mix(b, c, u), u);
    return true;
}

void PathFollow::EndTangent(bool atEnd, C3dVector& out) const
{
    out = atEnd ? p3 - p2 : p1 - p0;
}

bool PathFollow::BuildSegment(w3dLocationTimeline& timeline, uint32_t from, uint32_t to, PathFollow& out)
{
    // Cleared first, so a key index out of range leaves an evaluator that PointAt refuses.
    out = PathFollow();
    if (from >= timeline.KeyCount() || to >= timeline.KeyCount())
        return false;
    if (sSegmentBuilder)
        return sSegmentBuilder(timeline, from, to, out);
    out.timeline = &timeline;
    out.p0 = timeline.KeyAt(int32_t(from))->value.position;
    out.p3 = timeline.KeyAt(int32_t(to))->value.position;
    // curved stays 0, so PointAt does not read these two; they serve EndTangent: keys at x 0 and 9
    // give 3 and 6, a tangent of 3 at both ends.
    out.p1 = Mix(out.p0, out.p3, 1.0 / 3.0);
    out.p2 = Mix(out.p0, out.p3, 2.0 / 3.0);
    out.valid = 1;
    return true;
}
