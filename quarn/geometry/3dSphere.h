#pragma once
// C3dSphere: the sphere primitive, the unit sphere about the origin of its object space, made
// into any ellipsoid by its world matrix. It answers the ray, inside and mapping operations
// analytically, keeps the distance of a hit found beyond the current search segment, tessellates
// itself for mesh export and fills a triangle cache when its material displaces it.

#include "quarn/geometry/PerThreadArray.h"
#include "quarn/geometry/PrimitiveShapes.h"

class C3dSphere : public C3dPrimitive {
public:
    C3dSphere() = default;

    bool IsValid() const override { return C3dObject::IsValid() && savedMT_.IsValid(); }
    uint32_t TypeCode() const override { return FourCC("sphr"); }
    const char* ResourceTypeName() const override { return "C3dSphere"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;

    // World-space latitude-longitude mesh of n meridians and n - 1 rings with both poles; nothing
    // for n < 2. False (the callers do not read it).
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    bool BuildStaticGeometry(float displacement) override;
    // v runs from 0 at the bottom pole to 1 at the top; u goes round from +x. Side -1 picks the
    // half by the sign of z, 0 the first half, any other the second.
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return 1; }

    bool IsClosed() const override { return true; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsUnbounded() const override { return false; }
    bool HasVolume() const override { return true; }
    uint32_t PrimitiveCount() const override { return 256; }
    const SBoundingBox& LocalBounds() override;
    // Adds the sphere's exact box through m; the box is not emptied first.
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's shape, shared by every object of the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    double* SavedHitDistance() override { return &saved_; }
    double* SavedHitDistanceMT(int32_t thread) override { return savedMT_.At(thread); }

protected:
    bool NearestHit(SRay& ray, int32_t thread) override;
    bool AllCrossings(SRay& ray, int32_t thread) override;
    double LocalInsideValue(const C3dVector& q) override { return 1.0 - q.Length(); }
    bool LocalIsInside(const C3dVector& q) override { return q.Length() < 1.0; }

private:

    double saved_ = 0.0;
    CPerThreadArray<double> savedMT_;
};

// The sphere's texture values at a point: the mapping of C3dSphere::PointToUV.
STextureValues SphereTextureValues(const C3dVector& point, int32_t side);
// The point of the unit sphere at (u, v) on a side: the inverse of that mapping (side 1 takes
// the half with z <= 0).
C3dVector SpherePointOfUV(double u, double v, int32_t side);
