/*
 * Implements the flat square and, in particle mode, the particles that stand in for it.
 * EvaluateAtTime moves the particles, NearestHit then tests rays against them through
 * IntersectParticles, and DrawWireframe draws them along with the square. Particle positions are
 * in world space, so the square's matrices serve only to fill in the object-space part of a hit.
 */
#include "quarn/geometry/3dSquare.h"

#include <cmath>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/3dDraw.h"

IParticleCollider* C3dSquare::sCollider = nullptr;

namespace {

void MakeSquareCacheMesh_(C3dObject&, SCacheMesh& mesh)
{
    // Texture coordinates come first in this call, unlike the sphere's counterpart. Both lists
    // have the same type, so swapping them would still compile.
    TessellateSquareForCache(mesh.texCoords, mesh.points, mesh.polygons);
    mesh.normals.assign(mesh.points.size(), C3dVector(0, 1, 0));
}

} // namespace

// A failed allocation leaves particles_ null rather than throwing. IsValid reports it, and must be
// asked before Particles(), which dereferences the pointer.
C3dSquare::C3dSquare() : particles_(new (std::nothrow) ParticleTable) {}

C3dObject* C3dSquare::CreatorCallback() const { return NewValidEntity<C3dSquare>(); }

STextureValues C3dSquare::FlatTexture(const C3dVector& p) const
{
    STextureValues t;
    // Maps -1 to 1 onto 0 to 1: x = 0.5 gives u = 0.75. UVToPoint is the inverse and must change
    // with it.
    t.u = p.x / 2.0 + 0.5;
    t.v = p.z / 2.0 + 0.5;
    t.tangentU.Set(1, 0, 0);
    t.tangentV.Set(0, 0, 1);
    return t;
}

bool C3dSquare::NearestHit(SRay& ray, int32_t thread)
{
    // A pick ray goes on to the flat shape's test, so the emitter itself stays selectable.
    if (IsParticleMode() && !ray.pick)
        return IntersectParticles(*particles_, ray, *this);
    return C3dFlatShape::NearestHit(ray, thread);
}

int32_t C3dSquare::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    if (!C3dCompanionHost::sCurrent || !C3dCompanionHost::sCurrent->AnimationMode())
        return kNoErr;
    // The base is evaluated before FrameMatrix() is read for the emitter. The particles are
    // stepped whatever result it returns, and that result is passed on afterwards.
    const int32_t result = C3dObject::EvaluateAtTime(t, changed, channel);
    if (IsParticleMode())
        ParticleStep(*particles_, FrameMatrix(), float(*t), sCollider);
    return result;
}

bool IntersectParticles(ParticleTable& table, SRay& ray, C3dObject& square)
{
    const C3dVector& o = ray.origin;
    const C3dVector& d = ray.direction;
    double limit = ray.farLimit;
    const particle* found = nullptr;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        const particle& p = *table[i];
        if (!p.alive)
            continue;
        const C3dVector w = p.position - o;
        // The distance along the ray to the point nearest the particle's centre, which holds only
        // for a direction of unit length.
        const double g = w.x * d.x + w.y * d.y + w.z * d.z;
        // The squared radius less the squared distance of the centre from the ray. A centre 0.06
        // off the ray gives 0.01 - 0.0036 = 0.0064, so the sphere is entered 0.08 before g. A
        // negative value is a miss.
        const double h = C3dSquare::kParticleRadius2 - ((w.x * w.x + w.y * w.y + w.z * w.z) - g * g);
        if (h < 0.0)
            continue;
        // Only the entry point is tried: a ray that starts inside a particle gets a negative t
        // and, with a nearLimit of 0 or more, does not meet it.
        const double t = g - std::sqrt(h);
        if (ray.nearLimit <= t && t <= limit) {
            found = &p;
            limit = t;
        }
    }
    if (!found)
        return false;
    const double t = limit;
    const C3dVector hit(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    C3dVector n = hit - found->position;
    n.Normalize();
    if (ray.wantsTexture == 1) {
        // The unit normal serves as the point on the sphere. It is in world axes, so the texture
        // does not turn with the square.
        const STextureValues tex = SphereTextureValues(n, -1);
        ray.hit.u = tex.u;
        ray.hit.v = tex.v;
        ray.hit.tangentU = tex.tangentU;
        ray.hit.tangentV = tex.tangentV;
    }
    ray.hitDistance = t;
    ray.hitObject = &square;
    ray.subObject[0] = ray.subObject[1] = 0;
    ray.hit.worldPoint = hit;
    ray.hit.worldNormal = n;
    ray.hit.shadingNormal = n;
    square.GetInverseWorldMatrix().TransformPoint(hit, ray.hit.objectPoint);
    // A normal goes into object space through the transpose of the world matrix's linear part.
    square.GetWorldMatrix().TransposeTransformVector(ray.hit.objectNormal, n);
    ray.CountHit();
    return true;
}

void DrawParticles(ParticleTable& table, C3dDraw& draw)
{
    for (uint32_t i = 0; i < table.Used(); ++i) {
        const particle& p = *table[i];
        if (p.alive)
            draw.DrawLine3D(p.position, p.position + p.velocity, true);
    }
}

bool TessellateSquareForCache(std::vector<C3dVector>& texCoords, std::vector<C3dVector>& points,
                              std::vector<SMeshBuilder>& polygons)
{
    // The lists may already hold other meshes, so each index is offset by the length its list had
    // on entry.
    const int32_t p0 = int32_t(points.size()), t0 = int32_t(texCoords.size());
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            const double x = i - 1, z = j - 1;
            points.emplace_back(x, 0.0, z);
            texCoords.emplace_back(x / 2.0 + 0.5, z / 2.0 + 0.5, 0.0);
        }
    // Each row of four triangles fills one strip in x. All eight wind so that their edge cross
    // product points along +y, in agreement with the cache normals.
    const int32_t triangles[8][3] = {{0, 4, 3}, {0, 1, 4}, {1, 5, 4}, {1, 2, 5},
                                     {3, 7, 6}, {3, 4, 7}, {4, 8, 7}, {4, 5, 8}};
    for (const auto& t : triangles)
        polygons.push_back(MakeIndexedTriangle(p0 + t[0], p0 + t[1], p0 + t[2], t0 + t[0], t0 + t[1], t0 + t[2]));
    return false;
}

bool C3dSquare::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                           std::vector<SMeshBuilder>& polygons, int32_t)
{
    const C34Matrix& world = GetWorldMatrix();
    const int32_t p0 = int32_t(points.size()), t0 = int32_t(texCoords.size());
    const C3dVector corners[4] = {{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}};
    for (const C3dVector& c : corners)
        points.push_back(TransformPoint34(c, world));
    // These run opposite to FlatTexture: corner (1, 0, 1) gets (0, 0) here and (1, 1) there.
    const double tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& t : tex)
        texCoords.emplace_back(t[0], t[1], 0.0);
    polygons.push_back(MakeIndexedTriangle(p0, p0 + 1, p0 + 2, t0, t0 + 1, t0 + 2));
    polygons.push_back(MakeIndexedTriangle(p0, p0 + 2, p0 + 3, t0, t0 + 2, t0 + 3));
    return false;
}

bool C3dSquare::BuildStaticGeometry(float displacement)
{
    BuildShapeCache(*this, displacement, 0.01f, false, {10, 30}, MakeSquareCacheMesh_);
    return true;
}

bool C3dSquare::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    point.Set((u - 0.5) * 2.0, 0.0, (v - 0.5) * 2.0);
    return true;
}

void C3dSquare::NormalAt(C3dVector& normal, const C3dVector&, int32_t) { NormalToWorld(normal, C3dVector(0, 1, 0)); }

void C3dSquare::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // The box is emptied first, so it ends up holding this square alone, whatever it held before.
    box = ResetBox();
    const C3dVector corners[4] = {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}};
    for (const C3dVector& c : corners)
        ExtendBoundsByPoint(TransformPoint34(c, m), box);
}

bool C3dSquare::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    if (IsParticleMode())
        DrawParticles(*particles_, draw);
    return DrawShapeTables(draw, *this, gSquareTables);
}
