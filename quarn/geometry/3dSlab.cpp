/*
 * Intersects rays with the two planes y = 1 and y = -1, which are endless in x and z except for
 * picking, and maps its points to texture coordinates. Both ray tests first take the ray into
 * object space and then solve for each plane. The nearest-hit test respects the ray's limits and
 * the pick area, while the crossing test reports both planes whatever their distance, so that the
 * span between them can be used as a solid. The texture mapping is shared with the ray tests of
 * C3dPlane.
 */
#include "quarn/geometry/3dSlab.h"

#include <cmath>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/PreviewSupport.h"

namespace {

const SBoundingBox kSlabLocalBox_{{-10, -1, -10}, {10, 1, 10}};
constexpr double kSlabParallel_ = 0.00001;
constexpr double kSlabClosingDistance_ = 1000000.0;

// Only x and z need testing, because the callers set p.y to the plane's own height. The edges at
// 10 and -10 count as inside.
bool SlabPickAllows_(const SRay& ray, const C3dVector& p)
{
    return !ray.pick || (p.x >= -10.0 && p.x <= 10.0 && p.z >= -10.0 && p.z <= 10.0);
}

} // namespace

// Height is ignored, so points straight above each other get the same coordinates. They are not
// confined to 0..1: x = -10 gives u = -1 and x = 25 gives u = 2.5.
STextureValues GroundPlaneTexture(const C3dVector& p)
{
    STextureValues t;
    t.u = 0.1 * p.x;
    t.v = 0.1 * p.z;
    t.tangentU.Set(1, 0, 0);
    t.tangentV.Set(0, 0, 1);
    return t;
}

C3dObject* C3dSlab::CreatorCallback() const { return NewValidEntity<C3dSlab>(); }

bool C3dSlab::NearestHit(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    if (std::fabs(d.y) < kSlabParallel_) {
        MissRay(*this, ray, thread, false);
        return false;
    }
    bool found = false;
    double best = 0.0;
    C3dVector bestPoint;
    // Lowering the limit to each accepted t keeps the nearer plane whatever the loop order. From y
    // = -5 with d.y = 1 the plane at 1 gives t = 6, then the plane at -1 gives t = 4 and replaces
    // it.
    double limit = ray.farLimit;
    for (double plane : {1.0, -1.0}) {
        const double t = (plane - o.y) / d.y;
        const C3dVector p(o.x + t * d.x, plane, o.z + t * d.z);
        if (t > ray.nearLimit && t < limit && SlabPickAllows_(ray, p)) {
            found = true;
            best = t;
            bestPoint = p;
            limit = t;
        }
    }
    if (!found) {
        MissRay(*this, ray, thread, false);
        return false;
    }
    WriteRayHit(*this, ray, best, bestPoint, C3dVector(0, 1, 0), GroundPlaneTexture(bestPoint));
    return true;
}

bool C3dSlab::AllCrossings(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    if (std::fabs(d.y) < kSlabParallel_) {
        // A parallel ray meets neither plane. Outside the slab it adds nothing; between the
        // planes, or on one, it runs inside all along, so two far crossings at -1000000 and
        // 1000000 enclose it.
        if (o.y < -1.0 || o.y > 1.0)
            return true;
        SCrossing closing[2];
        for (int k = 0; k < 2; ++k) {
            closing[k].distance = k == 0 ? -kSlabClosingDistance_ : kSlabClosingDistance_;
            closing[k].object = closing[k].shadingObject = closing[k].sourceObject = this;
            closing[k].valid = 0;
        }
        AddCrossingsAscending(*this, ray, thread, closing, 2);
        return true;
    }
    SCrossing crossings[2];
    int k = 0;
    // A downward ray meets y = 1 first, an upward ray y = -1, so the array is not always in
    // ascending order when it is handed over.
    for (double plane : {1.0, -1.0}) {
        const double t = (plane - o.y) / d.y;
        const C3dVector p(o.x + t * d.x, plane, o.z + t * d.z);
        crossings[k++] = MakeCrossing(*this, ray, t, p, C3dVector(0, 1, 0), GroundPlaneTexture(p));
    }
    AddCrossingsAscending(*this, ray, thread, crossings, 2);
    return true;
}

bool C3dSlab::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV, int32_t)
{
    const STextureValues t = GroundPlaneTexture(p);
    return UnpackTextureValues(t, u, v, tangentU, tangentV);
}

// Restores x and z, so u = 0.5 gives x = 5. The height is not held in u and v, and the point is
// put on the middle plane y = 0.
bool C3dSlab::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    point.Set(10.0 * u, 0.0, 10.0 * v);
    return true;
}

void C3dSlab::NormalAt(C3dVector& normal, const C3dVector&, int32_t) { NormalToWorld(normal, C3dVector(0, 1, 0)); }

// Falls from 1 on the middle plane to 0 at the faces: y = 0.25 gives 0.75. Beyond a face the
// difference is negative, as 1 - 3 = -2 at y = 3, and is raised to 0.
double C3dSlab::LocalInsideValue(const C3dVector& q)
{
    const double value = 1.0 - std::fabs(q.y);
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

const SBoundingBox& C3dSlab::LocalBounds() { return kSlabLocalBox_; }

void C3dSlab::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const { ExtendByBoxCorners(box, kSlabLocalBox_, m); }

bool C3dSlab::DrawWireframe(C3dDraw& draw, int32_t, bool, bool) { return DrawShapeTables(draw, *this, gSlabTables); }

void C3dSlab::DrawOverlay(const CGarnetRenderStyle&, int32_t) { DrawBoxOverlay(*this, kSlabLocalBox_); }
