#pragma once
// C3dCube: the box primitive, the unit cube with faces at -0.5 and +0.5 on each axis of its
// object space, made into any box by its world matrix. A hit found beyond the current search
// segment is kept whole (face, point, texture values) and replayed without a new computation.
// Its three UV patches are the top face (y = +0.5), the front face (z = +0.5) and the right face
// (x = +0.5).

#include "quarn/geometry/PrimitiveShapes.h"

class C3dCube : public C3dPartedShape {
public:
    C3dCube() = default;

    uint32_t TypeCode() const override { return FourCC("cube"); }
    const char* ResourceTypeName() const override { return "C3dCube"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;

    // The eight corners, 24 texture coordinates (a square of side 0.25 per face) and twelve
    // triangles in world space; the resolution is not used. False.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    bool BuildStaticGeometry(float displacement) override;
    // The face is chosen by an exact coordinate of +-0.5: x, then y, else a z face.
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // The patch's face normal in world space (a patch beyond the three counts as the top).
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return 3; }

    bool IsClosed() const override { return true; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsUnbounded() const override { return false; }
    bool HasVolume() const override { return true; }
    uint32_t PrimitiveCount() const override { return 6; }
    const SBoundingBox& LocalBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's shape, shared by every object of the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

protected:
    // The faces in the order x, y, z, the +0.5 face before the -0.5 face of an axis whose
    // direction component exceeds 1e-6 in size; a crossing on an edge counts for each face.
    // The normal is the outward axis vector of the face.
    uint32_t ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const override;
    C3dVector HitNormal(const SShapeHit& hit) const override;
    bool AddsSingleCrossing() const override { return false; }
    // 1 at the centre, else 1 - 2 * the largest coordinate (negative outside).
    double LocalInsideValue(const C3dVector& q) override;
    bool LocalIsInside(const C3dVector& q) override;
};
