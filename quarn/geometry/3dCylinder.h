#pragma once
// C3dCylinder: the closed cylinder of radius 1 about the object-space y axis from y = -1 to
// y = +1, capped by two discs. Its surface parts are numbered 0 top cap, 1 bottom cap, 2 side; a
// hit found beyond the current search segment is kept whole.

#include "quarn/geometry/PrimitiveShapes.h"

class C3dCylinder : public C3dPartedShape {
public:
    C3dCylinder() = default;

    uint32_t TypeCode() const override { return FourCC("cylr"); }
    const char* ResourceTypeName() const override { return "C3dCylinder"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;

    // World-space mesh of n segments: two rings, two centres, the cap fans and the side quads.
    // Nothing for n < 1. False.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    bool BuildStaticGeometry(float displacement) override;
    // Cap values on y = +-1 exactly, else the side's (the patch is not used).
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // Patch 0 the top cap's normal, any other the side's at the point; in world space.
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
    // The top cap, the bottom cap (each when |d.y| > 0.00001 and within the disc, rim
    // included), then the side roots in ascending order within -1 <= y <= 1.
    uint32_t ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const override;
    C3dVector HitNormal(const SShapeHit& hit) const override;
    // 1 - max(distance from the axis, |y|).
    double LocalInsideValue(const C3dVector& q) override;
    bool LocalIsInside(const C3dVector& q) override;
};

// The object-space unit normal of a hit on a part of the cylinder or the cone (0 top cap,
// 1 bottom disc, 2 side); the cone's side normal leans up the slope.
C3dVector RoundShapeNormal(const SShapeHit& hit, bool cone);
