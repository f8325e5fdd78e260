#pragma once
// C3dPlane: the infinite plane y = 0 of its object space (a new document's ground is one). It
// is unbounded for rendering; picking uses its finite local box (-10, 0, -10) to (10, 0, 10). It
// has no inside of its own, except as a member of a boolean group, where it acts as the
// half-space below it down to y = -1000000.

#include "quarn/geometry/PrimitiveShapes.h"

class C3dPlane : public C3dPrimitive {
public:
    bool HasTriangleCacheForm() const override { return false; }
    C3dPlane() = default;

    uint32_t TypeCode() const override { return FourCC("plne"); }
    const char* ResourceTypeName() const override { return "C3dPlane"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;

    // The local box onto 0..1: u = 0.05 x + 0.5, v = 0.05 z + 0.5. (The ray tests map with
    // 0.1 x and 0.1 z, as the slab does.)
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // (0, 1, 0) in object space.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return 1; }
    bool IsRayInside(SRay&) override { return false; }
    bool IsRayInsideMT(SRay&) override { return false; }
    bool IsClosed() const override { return false; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsUnbounded() const override { return true; }
    bool HasVolume() const override { return false; }
    uint32_t PrimitiveCount() const override { return 1; }
    const SBoundingBox& LocalBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's shape, shared by every object of the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

protected:
    // A pick ray without the unbounded-pick flag hits only within the local box, give or take
    // 1e-10; a ray parallel to the plane (|d.y| < 0.00001) misses, also within it.
    bool NearestHit(SRay& ray, int32_t thread) override;
    // The crossing with y = 0; as a member of a boolean group also the closing crossing with
    // y = -1000000, so that the group sees the half-space below.
    bool AllCrossings(SRay& ray, int32_t thread) override;
    double LocalInsideValue(const C3dVector&) override { return 1.0; }
    // Below the plane, and only while it is a member of a boolean group.
    bool LocalIsInside(const C3dVector& q) override;
};
