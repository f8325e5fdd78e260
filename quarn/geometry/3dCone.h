#pragma once
// C3dCone: the closed right circular cone with its apex at (0, 1, 0) of its object space and
// its base, a disc of radius 1, at y = -1. Its surface parts are numbered as the cylinder's:
// 1 base, 2 side. A hit found beyond the current search segment is kept whole.

#include "quarn/geometry/PrimitiveShapes.h"

class C3dCone : public C3dPartedShape {
public:
    C3dCone() = default;

    uint32_t TypeCode() const override { return FourCC("cone"); }
    const char* ResourceTypeName() const override { return "C3dCone"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;

    // World-space mesh of n segments: the base ring, the apex and the base centre, a side fan and
    // a base fan. Nothing for n < 1. False.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    // Object-space mesh of n rings of n points up the side, the base centre and the apex, from
    // which the cone fills its triangle cache. Nothing for n < 1. False.
    bool TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                         std::vector<SMeshBuilder>& polygons, int32_t n) override;
    bool BuildStaticGeometry(float displacement) override;
    // Patch -1 takes the base's values for a point on the base, patch 0 always; the side's
    // values otherwise, the second half by the sign of z (patch -1) or for patch 2.
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // The smoothed side normal of the material preview, in world space.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return 1; }
    bool IsClosed() const override { return true; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsUnbounded() const override { return false; }
    bool HasVolume() const override { return true; }
    uint32_t PrimitiveCount() const override { return 32; }
    const SBoundingBox& LocalBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's shape, shared by every object of the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

protected:
    // The base (when |d.y| > 0.00001 and within the disc), then the side roots in
    // ascending order within -1 <= y <= 1 (the lower nappe).
    uint32_t ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const override;
    C3dVector HitNormal(const SShapeHit& hit) const override;
    // 1 at the centre of the inscribed sphere, 0 on the surface.
    double LocalInsideValue(const C3dVector& q) override;
    bool LocalIsInside(const C3dVector& q) override;
};

// The cone's smoothed normal at an object-space point before it is taken to world space: the
// direction from the point to a far centre on the axis, computed in single precision as the
// stored caches were made, then normalised.
C3dVector ConeSmoothNormal(const C3dVector& p);
