#pragma once
// C3dPyramid: the square pyramid primitive. In object space its base is the square y = -0.5,
// |x| and |z| up to 0.5, and its apex (0, 0.5, 0); the half-width of a section at height y is
// (0.5 - y) / 2. The ray tests number the faces 0 base, 1 -z side, 2 -x side, 3 +z side, 4 +x
// side; the texture patches are numbered 0 base, 1 -x side, 2 +z side, 3 +x side, 4 -z side.

#include "quarn/geometry/PrimitiveShapes.h"

class C3dPyramid : public C3dPartedShape {
public:
    // The sides' normal components, as stored (not 2/sqrt 5 and 1/sqrt 5 to full precision).
    static constexpr double kSideA = 0.89443157274056;
    static constexpr double kSideB = 0.44720483191134;

    C3dPyramid() = default;

    uint32_t TypeCode() const override { return FourCC("pyra"); }
    const char* ResourceTypeName() const override { return "C3dPyramid"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;

    // World space: the apex and the four base corners, nine texture coordinates (the sides share
    // the left half of the texture, the base the right half) and six triangles. False.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    using C3dPrimitive::TessellateLocal;
    // Object space with face normals: five points, five normals (-x, -z, +x, +z sides, base),
    // five texture coordinates and six triangles (the -x, +x, -z, +z sides, then the base's
    // two). The flag is not read. False.
    bool TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& normals,
                         std::vector<C3dVector>& texCoords, std::vector<SMeshBuilder>& polygons, bool flag);
    bool BuildStaticGeometry(float displacement) override;
    // The apex (0, 0), the base (x + 0.5, z + 0.5), a side across by x or z over the half-height
    // and up by y + 0.5. Always true.
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    // On the sides v runs from the apex (0) to the base edge (1); another patch leaves the point.
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // The patch's face normal in world space; another patch leaves the normal.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return 5; }
    bool IsClosed() const override { return true; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsUnbounded() const override { return false; }
    bool HasVolume() const override { return true; }
    uint32_t PrimitiveCount() const override { return 6; }
    const SBoundingBox& LocalBounds() override;
    // The box emptied, then the four base corners and the apex through m.
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's shape, shared by every object of the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

protected:
    // The faces in their number order, each crossed where |n . d| (|d.y| for the base) is above
    // 1e-6 and the point lies within the face, edges included.
    uint32_t ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const override;
    C3dVector HitNormal(const SShapeHit& hit) const override;
    // The distance to the nearest face over the radius of the inscribed sphere.
    double LocalInsideValue(const C3dVector& q) override;
    bool LocalIsInside(const C3dVector& q) override;
};
