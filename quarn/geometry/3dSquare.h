#pragma once
// C3dSquare: the square primitive, |x| and |z| up to 1 in the plane y = 0 of its object space,
// made into any parallelogram by its world matrix; open and two-sided. In particle mode (state
// flag 0x4) it is an emitter: it owns a particle system that moves with the animation time and
// renders as the particles (small spheres) instead of as the square.

#include <memory>

#include "quarn/geometry/PrimitiveShapes.h"
#include "quarn/geometry/SquareParticles.h"

class C3dSquare : public C3dFlatShape {
public:
    static constexpr uint32_t kParticleMode = 0x4;  // state flag
    // The squared radius of a particle, 0.1 (as the sum a double makes of it).
    static constexpr double kParticleRadius2 = 0.010000000000000002;

    C3dSquare();

    bool IsValid() const override { return C3dFlatShape::IsValid() && particles_ && particles_->IsValid(); }
    uint32_t TypeCode() const override { return FourCC("sqre"); }
    const char* ResourceTypeName() const override { return "C3dSquare"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;
    bool IsParticleMode() const { return (StateFlags() & kParticleMode) != 0; }
    bool IsUnbounded() const override { return IsParticleMode(); }
    ParticleTable& Particles() { return *particles_; }

    // Only in animation mode: the base's evaluation, then in particle mode the particles are
    // stepped to the time with the frame matrix as emitter, bouncing off sCollider when set.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    static IParticleCollider* sCollider;

    // World space: the four corners, two triangles. False.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    bool BuildStaticGeometry(float displacement) override;
    // ((u - 0.5) 2, 0, (v - 0.5) 2). Always true.
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    // In particle mode the particles' motion first, then the square.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's shape, shared by every object of the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

protected:
    // In particle mode every ray but a pick ray meets the particles instead.
    bool NearestHit(SRay& ray, int32_t thread) override;
    bool HoldsPoint(const C3dVector& p) const override
    {
        return -1.0 <= p.x && p.x <= 1.0 && -1.0 <= p.z && p.z <= 1.0;
    }
    STextureValues FlatTexture(const C3dVector& p) const override;

private:
    std::unique_ptr<ParticleTable> particles_;
};

// The nearest alive particle (a sphere of radius 0.1) on the world-space ray within its range,
// limits included, a later particle taking the place of an earlier one when not farther: its
// hit is written with the square as object and one hit counted. False, counting nothing, when
// the ray meets none.
bool IntersectParticles(ParticleTable& table, SRay& ray, C3dObject& square);
// Each alive particle as a line from its position along its velocity.
void DrawParticles(ParticleTable& table, C3dDraw& draw);
// The square's cache mesh: a 3 x 3 grid over the square (point 3i + j at x = i - 1, z = j - 1)
// with planar texture coordinates and eight triangles. False.
bool TessellateSquareForCache(std::vector<C3dVector>& texCoords, std::vector<C3dVector>& points,
                              std::vector<SMeshBuilder>& polygons);
