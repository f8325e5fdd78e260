#pragma once
// Pieces that the analytic primitives (sphere, cube, slab, plane, cylinder, cone) share beside
// the ray protocol: their creator, the whole deferred hit the cube, cylinder and cone keep, the
// choice of a wireframe detail level and the filling of a triangle cache from a cache mesh.

#include <cstdint>
#include <vector>

#include "quarn/scene/MeshBuilder.h"
#include "quarn/geometry/PerThreadArray.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dObject.h"

class C3dDraw;
class CGeometryTables;
struct STriangleCache;

// The common frame of the analytic primitives: the single-thread and thread-indexed ray tests
// run one search with the thread (-1: the single-thread state), and the inside tests take the
// world point into object space for the shape's own test.
class C3dPrimitive : public C3dObject {
public:
    bool IntersectNearest(SRay& ray) override { return NearestThroughCacheOrShape_(ray, -1); }
    bool IntersectNearestMT(SRay& ray) override { return NearestThroughCacheOrShape_(ray, ray.threadIndex); }
    // While the shape has a triangle cache, its box through the world matrix.
    const SBoundingBox& WorldBounds() override;
    bool IntersectAll(SRay& ray) override { return AllCrossings(ray, -1); }
    bool IntersectAllMT(SRay& ray) override { return AllCrossings(ray, ray.threadIndex); }
    double InsideValue(const C3dVector& p) override { return LocalInsideValue(ToObjectSpace(p)); }
    double InsideValueMT(const C3dVector& p, int32_t) override { return InsideValue(p); }
    bool IsInside(const C3dVector& p) override { return LocalIsInside(ToObjectSpace(p)); }
    bool IsInsideMT(const C3dVector& p, int32_t) override { return IsInside(p); }
    // The object-space mesh a shape fills its triangle cache from (the cone's); the shapes that
    // build their caches otherwise, or never, add nothing and answer false.
    virtual bool TessellateLocal(std::vector<C3dVector>&, std::vector<C3dVector>&, std::vector<SMeshBuilder>&,
                                 int32_t)
    {
        return false;
    }

protected:
    // False for the shapes that are never displaced (slab, plane): they have no triangle cache.
    virtual bool HasTriangleCacheForm() const { return true; }
    virtual bool NearestHit(SRay& ray, int32_t thread) = 0;
    virtual bool AllCrossings(SRay& ray, int32_t thread) = 0;
    virtual double LocalInsideValue(const C3dVector& q) = 0;
    virtual bool LocalIsInside(const C3dVector& q) = 0;
    C3dVector ToObjectSpace(const C3dVector& p)
    {
        C3dVector q;
        return GetInverseWorldMatrix().TransformPoint(p, q);
    }
    // A world-space unit normal from an object-space one.
    C3dVector& NormalToWorld(C3dVector& normal, const C3dVector& local)
    {
        GetInverseWorldMatrix().TransposeTransformVector(normal, local);
        normal.Normalize();
        return normal;
    }

private:
    // Render rays of a shape that renders through its triangle cache are tested against the cache;
    // pick rays always test the exact shape.
    bool NearestThroughCacheOrShape_(SRay& ray, int32_t thread);
    SBoundingBox cacheWorldBounds_{};
};

// A pick ray that may hit an unbounded shape anywhere, not only within its local box: the first
// spare kind flag of the ray.
inline bool IsUnboundedPick(const SRay& ray) { return ray.spareFlags[0] != 0; }

// A crossing found by a shape's nearest-hit search: distance, surface part, object-space point
// and texture values. Kept whole as the deferred hit, so that a saved hit is replayed without a
// new computation.
struct SShapeHit {
    double distance = 0.0;
    int32_t part = -1;  // -1: none found
    C3dVector point;
    STextureValues texture;
};

// The deferred hits of a shape: one for the single-thread path and one per render thread.
class CShapeHitMemo {
public:
    explicit CShapeHitMemo(uint32_t processors = GetProcessorCount()) : perThread_(processors) {}
    bool IsValid() const { return perThread_.IsValid(); }
    // Thread -1 names the single-thread entry; null for a thread without an entry.
    SShapeHit* For(int32_t thread) { return thread < 0 ? &single_ : perThread_.At(thread); }

private:
    SShapeHit single_;
    CPerThreadArray<SShapeHit> perThread_;
};

// The nearest-hit rule of a shape that lists its crossings and keeps a hit whole: a held hit for
// this ray is taken when it lies strictly inside the range, else one miss. Otherwise the nearest
// listed crossing strictly beyond the near limit and before the look-ahead (a later one only when
// strictly nearer): none, the mailbox takes the ray; beyond the far limit, it is held whole and
// the look-ahead comes down to it; else (on the far limit included) it is the hit. list(ray, out)
// fills at most maxCrossings hits of the object-space ray; normal(hit) gives the object normal.
template <uint32_t maxCrossings, class List, class Normal>
bool NearestListedHit(C3dObject& object, SRay& ray, int32_t thread, CShapeHitMemo& memo, List list, Normal normal)
{
    TakeRayIntoObjectSpace(object, ray);
    if (HoldsSavedHit(object, ray, thread)) {
        const SShapeHit* held = memo.For(thread);
        if (held && held->distance > ray.nearLimit && held->distance < ray.farLimit) {
            WriteRayHit(object, ray, held->distance, held->point, normal(*held), held->texture);
            return true;
        }
        ray.CountMiss();
        return false;
    }
    SShapeHit crossings[maxCrossings];
    const uint32_t n = list(ray, crossings);
    const SShapeHit* found = nullptr;
    double limit = ray.nearestLimit;
    for (uint32_t i = 0; i < n; ++i)
        if (crossings[i].distance > ray.nearLimit && crossings[i].distance < limit) {
            found = &crossings[i];
            limit = found->distance;
        }
    if (!found) {
        MissRay(object, ray, thread, true);
        return false;
    }
    SShapeHit* slot = memo.For(thread);
    double scratch = 0.0;
    const EHitChoice choice =
        ChooseHitCandidate(object, ray, thread, found->distance, slot ? &slot->distance : &scratch, true);
    if (choice == EHitChoice::kDeferred && slot)
        *slot = *found;
    if (choice != EHitChoice::kHit)
        return false;
    WriteRayHit(object, ray, found->distance, found->point, normal(*found), found->texture);
    return true;
}

// The cube, cylinder and cone: shapes that list their crossings in a fixed order of their parts
// and keep a hit found beyond the current search segment whole (part, point, texture values), so
// that it is replayed without a new computation.
class C3dPartedShape : public C3dPrimitive {
public:
    bool IsValid() const override { return C3dObject::IsValid() && memo_.IsValid(); }
    double* SavedHitDistance() override { return &memo_.For(-1)->distance; }
    double* SavedHitDistanceMT(int32_t thread) override;

protected:
    static constexpr uint32_t kMaxCrossings = 6;
    // Every crossing of the object-space ray's line with the surface, in the shape's order of
    // parts; the number written.
    virtual uint32_t ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const = 0;
    // The object-space unit normal at a crossing.
    virtual C3dVector HitNormal(const SShapeHit& hit) const = 0;
    // A held hit for this ray is taken when it lies strictly inside the range, else one miss.
    // Otherwise the nearest crossing strictly beyond the near limit and before the look-ahead (a
    // later part only when strictly nearer): none, the mailbox takes the ray; beyond the far
    // limit, it is held whole and the look-ahead comes down to it; else (on the far limit
    // included) it is the hit.
    bool NearestHit(SRay& ray, int32_t thread) override;
    // The first two crossings in the shape's order, nearer first; fewer than two add nothing for
    // the cube, the one found for the cylinder and cone.
    bool AllCrossings(SRay& ray, int32_t thread) override;
    // Whether a single crossing is added to the list (the cube adds only pairs).
    virtual bool AddsSingleCrossing() const { return true; }

private:
    CShapeHitMemo memo_;
};

// The square and the circle: open, two-sided shapes in the plane y = 0 of their object space.
// A ray meets the plane when |d.y| is above 1e-5, at the point with y set to 0, and counts when
// the shape holds the point (its edge included); the normal is (0, 1, 0) from either side. All
// crossings add the one crossing and, for a member of a boolean group, a closing crossing 1e-7
// further on (crossing byte 0).
class C3dFlatShape : public C3dPartedShape {
public:
    static constexpr double kFlatParallelLimit = 0.00001;
    static constexpr double kClosingStep = 1e-7;

    bool IsClosed() const override { return false; }
    bool CanTakePartInBoolean() const override { return true; }
    bool HasVolume() const override { return false; }
    uint32_t PrimitiveCount() const override { return 1; }
    uint32_t UVPatchCount() const override { return 1; }
    bool IsRayInside(SRay&) override { return false; }
    bool IsRayInsideMT(SRay&) override { return false; }
    const SBoundingBox& LocalBounds() override;
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;

protected:
    virtual bool HoldsPoint(const C3dVector& p) const = 0;
    virtual STextureValues FlatTexture(const C3dVector& p) const = 0;
    uint32_t ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const override;
    C3dVector HitNormal(const SShapeHit&) const override { return C3dVector(0, 1, 0); }
    bool AllCrossings(SRay& ray, int32_t thread) override;
    double LocalInsideValue(const C3dVector&) override { return 1.0; }
    bool LocalIsInside(const C3dVector&) override { return false; }
};

// ---- Round shapes (cylinder, cone) ----------------------------------------------------------
// A ray whose |d.y| is at most this never meets the flat caps.
constexpr double kCapParallelLimit = 0.00001;
// Where the object-space ray meets the plane y = level inside the disc of the radius about the
// y axis (rim included).
bool DiscCrossing(const SRay& ray, double level, double& t, C3dVector& point, double radius = 1.0);
// The roots of a t^2 + b t + c in ascending order whose points lie within lowest <= y <= 1, each
// with its point; the number found.
uint32_t SideCrossings(const SRay& ray, double a, double b, double c, double t[2], C3dVector points[2],
                       double lowest = -1.0);
// The texture values of a flat cap: u = v = 0, tangents (1, 0, 0) and (0, 0, -1).
STextureValues CapTexture();
// The texture values of a point on a round side of the given radius at its height: u goes round
// from +x (acos of x / radius, clamped to -1..1, over 2 pi, the second half where z < 0), v is
// (y + 1) / 2; at radius 0 (an apex) u = 0 and v = 1. Tangents (0, -z, x) and (0, 1, 0).
STextureValues RoundSideTexture(const C3dVector& p, double radius);

// The wireframe detail level of the curved shapes: the second while the view draws fast, else
// the first for a selected object, else the third.
inline uint32_t WireframeLevel(bool fast, bool selected) { return fast ? 1 : (selected ? 0 : 2); }
// Draws a table set; false without one (before start-up made it).
bool DrawShapeTables(C3dDraw& draw, const C3dObject& object, CGeometryTables* tables);

// The box emptied and extended by the eight corners of local taken through m.
void ExtendByBoxCorners(SBoundingBox& box, const SBoundingBox& local, const C34Matrix& m);

// Extends the box by the exact box, under m, of the local shape centred at centre that is the
// sum of a disc of radius disc in the local x-z plane, a ball of radius ball and a segment of
// half length height along local y (a sphere, a torus, a cylinder, a cone's base): on each world
// axis the centre's image plus and minus the parts' reaches on that axis.
void ExtendByRoundShape(SBoundingBox& box, const C34Matrix& m, const C3dVector& centre, double disc, double ball,
                        double height);

// An object-space mesh from which a shape fills its triangle cache. A point's normal is normals
// at the point's index, unless faceNormals names one normal index per polygon.
struct SCacheMesh {
    std::vector<C3dVector> points;
    std::vector<C3dVector> normals;
    std::vector<C3dVector> texCoords;  // (u, v, 0)
    std::vector<SMeshBuilder> polygons;
    std::vector<int32_t> faceNormals;
};

// Sizes the cache for the mesh and copies it in: points, normals, texture coordinates as floats
// and per triangle its three point, normal and texture indexes (the second and third corner
// exchanged when swapCorners). False, copying nothing, when the cache cannot be sized or a
// polygon names an entry the mesh does not have.
bool FillTriangleCache(STriangleCache& cache, const SCacheMesh& mesh, bool swapCorners);

// The build step of a displaced shape's triangle cache: a cache whose built byte is set is kept
// (true). Otherwise a new cache replaces the old, is filled from the mesh, and gets the tolerance
// and the displacement value, and its grids the class's cells per axis. False when the cache
// could not be filled; the object then keeps no cache, so the next build starts again.
struct SCacheGridCells {
    int32_t coarse;  // cells per axis of the grid over the base faces
    int32_t fine;    // cells per axis of the grid over the refined faces
};
bool BuildShapeCache(C3dObject& object, float displacement, float tolerance, bool swapCorners,
                     SCacheGridCells cells, void (*makeMesh)(C3dObject& object, SCacheMesh& mesh));
