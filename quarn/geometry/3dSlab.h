#pragma once
// C3dSlab: an infinite layer, the solid between the planes y = -1 and y = +1 of its object
// space. The renderer treats it as unbounded; picking, drawing and placement use its finite local
// box (-10, -1, -10) to (10, 1, 10). It never holds a hit for later and has no triangle cache,
// tessellation or preview-kernel object; the preview shows its box as an overlay.

#include "quarn/geometry/PrimitiveShapes.h"

class C3dSlab : public C3dPrimitive {
public:
    bool HasTriangleCacheForm() const override { return false; }
    C3dSlab() = default;

    uint32_t TypeCode() const override { return FourCC("slab"); }
    const char* ResourceTypeName() const override { return "C3dSlab"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;

    // u = 0.1 x, v = 0.1 z on either plane.
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // (0, 1, 0) in world space, wherever the point lies.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return 1; }
    bool IsClosed() const override { return true; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsUnbounded() const override { return true; }
    bool HasVolume() const override { return true; }
    uint32_t PrimitiveCount() const override { return 2; }
    const SBoundingBox& LocalBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    void DrawOverlay(const CGarnetRenderStyle& style, int32_t pass) override;

protected:
    // The nearer of the two planes within the range; a pick ray only within the local box's x
    // and z. A ray parallel to the layer (|d.y| < 0.00001) misses, also inside it.
    bool NearestHit(SRay& ray, int32_t thread) override;
    // Both planes, nearer first; a parallel ray inside the layer gets two closing crossings at
    // -1000000 and +1000000, one outside it none.
    bool AllCrossings(SRay& ray, int32_t thread) override;
    // 1 - |y| clamped to 0..1.
    double LocalInsideValue(const C3dVector& q) override;
    bool LocalIsInside(const C3dVector& q) override { return -1.0 < q.y && q.y < 1.0; }
};

// The texture values of the slab's and the plane's ray tests: u = 0.1 x, v = 0.1 z, tangents
// along x and z.
STextureValues GroundPlaneTexture(const C3dVector& p);
