#pragma once
// C3dCircle: the disc primitive, x^2 + z^2 <= 1 in the plane y = 0 of its object space, made into
// any ellipse by its world matrix; open and two-sided, with a polar texture mapping.

#include "quarn/geometry/PrimitiveShapes.h"

class C3dCircle : public C3dFlatShape {
public:
    C3dCircle() = default;

    uint32_t TypeCode() const override { return FourCC("circ"); }
    const char* ResourceTypeName() const override { return "C3dCircle"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;
    bool IsUnbounded() const override { return false; }

    // World space: n rim points from +x round towards +z, then the centre (index n); the
    // triangles (centre, k + 1, k). Planar texture coordinates. Only the centre for n = 0. False.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    // The same in object space, wound the other way: (centre, k, k + 1). False.
    bool TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                         std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    bool BuildStaticGeometry(float displacement) override;
    // u the angle from +z over 2 pi (0 to 0.5), mirrored to 1 - u for side 1, or for side -1
    // where x < 0; v = 1 - the distance from the centre. Always true.
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    // (v cos 2 pi u, 0, v sin 2 pi u). Always true.
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // The underside's normal (0, -1, 0) in world space.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    // The box of the rim's 24-gon through m.
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's shape, shared by every object of the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

protected:
    bool HoldsPoint(const C3dVector& p) const override { return p.x * p.x + p.z * p.z <= 1.0; }
    STextureValues FlatTexture(const C3dVector& p) const override;
};
