/*
 * Intersects rays with the plane y = 0 and maps between its points and texture coordinates. Both
 * ray tests first take the ray into object space, since they solve for y with the object-space
 * origin and direction. The nearest-hit test ends in either a written hit or a reported miss,
 * while the crossing test hands over a list for boolean evaluation. Membership of a boolean group
 * is read from the attribute flags at each call and decides both the second crossing and the
 * inside test, so the two agree.
 */
#include "quarn/geometry/3dPlane.h"

#include <cmath>

#include "quarn/geometry/3dSlab.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/RootSolvers.h"
#include "quarn/scene/EntityCreator.h"

namespace {

const SBoundingBox kPlaneLocalBox_{{-10, 0, -10}, {10, 0, 10}};
constexpr double kPlaneParallel_ = 0.00001;
constexpr double kPlaneClosingDepth_ = -1000000.0;

// The box has no thickness in y, and p.y comes from o.y + t * d.y, which may miss 0 by a rounding
// error. Exact comparisons would then reject good picks.
bool PlaneBoxHolds_(const C3dVector& p)
{
    const SBoundingBox& b = kPlaneLocalBox_;
    return !IsBelowByEps(p.x, b.min.x) && !IsAboveByEps(p.x, b.max.x) && !IsBelowByEps(p.y, b.min.y) &&
           !IsAboveByEps(p.y, b.max.y) && !IsBelowByEps(p.z, b.min.z) && !IsAboveByEps(p.z, b.max.z);
}

} // namespace

C3dObject* C3dPlane::CreatorCallback() const { return NewValidEntity<C3dPlane>(); }

bool C3dPlane::NearestHit(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    if (std::fabs(d.y) < kPlaneParallel_) {
        MissRay(*this, ray, thread, false);
        return false;
    }
    const double t = -o.y / d.y;
    // Written as a negated range so that a t that is not a number also counts as a miss. Both
    // limits are exclusive.
    if (!(t > ray.nearLimit && t < ray.farLimit)) {
        MissRay(*this, ray, thread, false);
        return false;
    }
    C3dVector p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    if (ray.pick && !IsUnboundedPick(ray) && !PlaneBoxHolds_(p)) {
        MissRay(*this, ray, thread, false);
        return false;
    }
    p.y = 0.0;
    WriteRayHit(*this, ray, t, p, C3dVector(0, 1, 0), GroundPlaneTexture(p));
    return true;
}

bool C3dPlane::AllCrossings(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    if (std::fabs(d.y) < kPlaneParallel_)
        return true;
    SCrossing crossings[2];
    uint32_t n = 0;
    // With o.y = 5 and d.y = -1 the levels give t = 5 and t = 1000005. For an upward ray the
    // closing level has the smaller t, so the list is not yet in order here. The closing crossing
    // is marked with valid = 0.
    for (double level : {0.0, kPlaneClosingDepth_}) {
        if (n == 1 && !(AttributeFlags() & kBooleanGroupMember))
            break;
        const double t = (level - o.y) / d.y;
        const C3dVector p(o.x + t * d.x, level, o.z + t * d.z);
        crossings[n] = MakeCrossing(*this, ray, t, p, C3dVector(0, 1, 0), GroundPlaneTexture(p));
        crossings[n].valid = level == 0.0 ? 1 : 0;
        ++n;
    }
    AddCrossingsAscending(*this, ray, thread, crossings, n);
    return true;
}

bool C3dPlane::LocalIsInside(const C3dVector& q) { return (AttributeFlags() & kBooleanGroupMember) && q.y < 0.0; }

bool C3dPlane::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV, int32_t)
{
    u = 0.05 * p.x + 0.5;
    v = 0.05 * p.z + 0.5;
    tangentU.Set(1, 0, 0);
    tangentV.Set(0, 0, 1);
    return true;
}

// Inverse of PointToUV on the plane: u = 0.75 gives x = 5, and 0.05 * 5 + 0.5 is 0.75 again.
bool C3dPlane::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    point.Set(20.0 * (u - 0.5), 0.0, 20.0 * (v - 0.5));
    return true;
}

void C3dPlane::NormalAt(C3dVector& normal, const C3dVector&, int32_t) { normal.Set(0, 1, 0); }

const SBoundingBox& C3dPlane::LocalBounds() { return kPlaneLocalBox_; }

void C3dPlane::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    ExtendByBoxCorners(box, kPlaneLocalBox_, m);
}

bool C3dPlane::DrawWireframe(C3dDraw& draw, int32_t, bool, bool) { return DrawShapeTables(draw, *this, gPlaneTables); }
