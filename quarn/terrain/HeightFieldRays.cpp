// Ray tests of the terrain: the nearest hit and every crossing of its solid, for the single-
// thread renderer and per render thread, with the closing faces (caps) of its block.

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "quarn/scene/PrimitiveRays.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/terrain/HeightField.h"

namespace {

// A closing face: its cap bit, axis (0 x, 1 y, 2 z) and outward direction.
struct STerrainCapFace {
    uint32_t bit;
    int32_t axis;
    double outward;
};
// Tested in this order: top, bottom, -x, +x, -z, +z.
constexpr STerrainCapFace kTerrainCapFaces[6] = {{1, 1, 1.0}, {0, 1, -1.0}, {3, 0, -1.0},
                                                 {2, 0, 1.0}, {4, 2, -1.0}, {5, 2, 1.0}};

double TerrainAxis(const C3dVector& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Both normals through the inverse world matrix as normals (TransposeTransformVector), then
// normalised, side by side where the processor has two-lane vectors: the same operations in each
// lane, so the same bits as one at a time, and one square root and division to wait for.
[[gnu::always_inline]] inline void TerrainWorldNormalPair(const C34Matrix& inverse, const C3dVector& face,
                                                          const C3dVector& shading, C3dVector& worldFace,
                                                          C3dVector& worldShading)
{
#if defined(__SSE2__)
    const double(&m)[4][3] = inverse.m;
    const __m128d x = _mm_set_pd(shading.x, face.x), y = _mm_set_pd(shading.y, face.y),
                  z = _mm_set_pd(shading.z, face.z);
    auto row = [&](int32_t i) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(m[i][1]), y), _mm_mul_pd(x, _mm_set1_pd(m[i][0]))),
                          _mm_mul_pd(_mm_set1_pd(m[i][2]), z));
    };
    GridUnitPair(row(0), row(1), row(2), worldFace, worldShading);
#else
    inverse.TransposeTransformVector(worldFace, face);
    worldFace.Normalize();
    inverse.TransposeTransformVector(worldShading, shading);
    worldShading.Normalize();
#endif
}

// Fills a world-space hit block from the object-space point and normals.
void TerrainWorldNormals(C3dObject& object, SHitData& hit, const C3dVector& face, const C3dVector& shading)
{
    TerrainWorldNormalPair(object.GetInverseWorldMatrix(), face, shading, hit.worldNormal, hit.shadingNormal);
    hit.normal = hit.worldNormal;
}

// Writes a nearest hit into the ray as WriteRayHit does, with the terrain's own texture values
// (the grid position, for a grid side given when the ray asks for them) and, for smooth shading,
// the blended shading normal through the inverse world matrix beside the face normal. Where the
// inverse only scales and translates (inverseScales), the normals' short form, with the same bits.
[[gnu::always_inline]] inline void TerrainWriteHit(C3dObject& terrain, const C34Matrix& world, const C34Matrix& inverse,
                                                   bool inverseScales, SRay& ray, double t,
                                                   const C3dVector& point, const C3dVector& face,
                                                   const C3dVector* smoothNormal, int32_t textureSide)
{
    ray.hitDistance = t;
    ray.hitObject = &terrain;
    ray.subObject[0] = ray.subObject[1] = 0;
    SHitData& hit = ray.hit;
    hit.objectPoint = point;
    if (textureSide > 0) {
        const double n = textureSide;
        const double half = double(textureSide / 2);
        hit.u = (half + point.x) / n;
        hit.v = (half + point.z) / n;
        hit.tangentU = C3dVector(1, 0, 0);
        hit.tangentV = C3dVector(0, 0, 1);
    }
    hit.objectNormal = face;
    world.TransformPoint(point, hit.worldPoint);
    // Each normal on its own: the world normal (and with it a shadow ray's origin) then does not
    // wait for the shading normal.
    const auto throughInverse = [&inverse, inverseScales](C3dVector& out, const C3dVector& in) {
        if (inverseScales)
            TransposeTransformVectorScaled(inverse, out, in);
        else
            inverse.TransposeTransformVector(out, in);
    };
    throughInverse(hit.worldNormal, face);
    hit.worldNormal.Normalize();
    if (smoothNormal) {
        throughInverse(hit.shadingNormal, *smoothNormal);
        hit.shadingNormal.Normalize();
    } else {
        hit.shadingNormal = hit.worldNormal;
    }
    hit.normal = hit.worldNormal;
    ray.CountHit();
}

// The local box narrowed to the cells: x and z from -n/2 to n/2 - 1.
SBoundingBox TerrainCellBox(const SBoundingBox& bounds)
{
    SBoundingBox box = bounds;
    box.min.x += 0.01;
    box.min.z += 0.01;
    box.max.x -= 1.01;
    box.max.z -= 1.01;
    return box;
}

// Below this a direction component counts as parallel to the box's faces.
constexpr double kTerrainBoxParallel = 1e-7;

// Where a ray enters and leaves the slab lo..hi of one axis; false when it never meets it.
[[gnu::always_inline]] inline bool TerrainBoxSlab(double oa, double da, double lo, double hi, double& entry,
                                                  double& exit)
{
    // Both distances whether they are used or not (a parallel ray's are never read).
    double toLow, toHigh;
    GridSlabDistances(oa, da, lo, hi, toLow, toHigh);
    if (oa <= lo) {
        if (da < kTerrainBoxParallel)
            return false;
        entry = toLow;
        exit = toHigh;
    } else if (oa >= hi) {
        if (da > -kTerrainBoxParallel)
            return false;
        entry = toHigh;
        exit = toLow;
    } else if (da > kTerrainBoxParallel) {
        entry = toLow;
        exit = toHigh;
    } else if (da < -kTerrainBoxParallel) {
        entry = toHigh;
        exit = toLow;
    } else {
        entry = -HUGE_VAL;
        exit = HUGE_VAL;
    }
    return true;
}

// Whether a point's coordinate lies in the slab lo..hi, with the parallel tolerance.
[[gnu::always_inline]] inline bool TerrainInSlab(double p, double lo, double hi)
{
    return p >= lo - kTerrainBoxParallel && p <= hi + kTerrainBoxParallel;
}

} // namespace

CFcSemaphore& TerrainGridLock()
{
    static CFcSemaphore lock(1);
    return lock;
}

namespace {

// The body of RayBoxRange, inlined into the terrain's own ray tests, which run it on every ray.
[[gnu::always_inline]] inline bool TerrainRayBoxRange(const SBoundingBox& box, double& tNear, double& tFar,
                                                      const SRay& ray)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    // Written out per axis: with the slabs in an array indexed by axis the compiler keeps them
    // in memory, and this runs once for every ray that reaches the terrain.
    double entryX, exitX, entryY, exitY, entryZ, exitZ;
    if (!TerrainBoxSlab(o.x, d.x, box.min.x, box.max.x, entryX, exitX) ||
        !TerrainBoxSlab(o.y, d.y, box.min.y, box.max.y, entryY, exitY) ||
        !TerrainBoxSlab(o.z, d.z, box.min.z, box.max.z, entryZ, exitZ))
        return false;
    // The latest entry; ties go to the earlier axis.
    int32_t first = 0;
    double t = entryX;
    if (entryY > t) {
        first = 1;
        t = entryY;
    }
    if (entryZ > t) {
        first = 2;
        t = entryZ;
    }
    if ((first != 0 && !TerrainInSlab(o.x + t * d.x, box.min.x, box.max.x)) ||
        (first != 1 && !TerrainInSlab(o.y + t * d.y, box.min.y, box.max.y)) ||
        (first != 2 && !TerrainInSlab(o.z + t * d.z, box.min.z, box.max.z)))
        return false;
    tNear = t;
    tFar = std::min(exitX, std::min(exitY, exitZ));
    return true;
}

#if defined(__x86_64__)
// The object-space rays of a packet's lanes and their limits, one array per component.
struct STerrainBoxLanes {
    // Filled by Set for the lanes clipped and by Clear for the rest of their groups of four.
    alignas(32) double origin[3][kGridPacketLanes];
    alignas(32) double direction[3][kGridPacketLanes];
    alignas(32) double nearLimit[kGridPacketLanes];
    alignas(32) double nearestLimit[kGridPacketLanes];

    void Set(uint32_t k, const SRay& ray)
    {
        origin[0][k] = ray.objectOrigin.x;
        origin[1][k] = ray.objectOrigin.y;
        origin[2][k] = ray.objectOrigin.z;
        direction[0][k] = ray.objectDirection.x;
        direction[1][k] = ray.objectDirection.y;
        direction[2][k] = ray.objectDirection.z;
        nearLimit[k] = ray.nearLimit;
        nearestLimit[k] = ray.nearestLimit;
    }
    // Read but not used.
    void Clear(uint32_t k)
    {
        for (int32_t a = 0; a < 3; ++a)
            origin[a][k] = direction[a][k] = 0.0;
        nearLimit[k] = nearestLimit[k] = 0.0;
    }
};

// TerrainBoxSlab of four lanes: each lane's entry and exit, and all ones where it never meets
// the slab. The ordered comparisons are false for NaN as the scalar ones are.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void TerrainBoxSlabLanes(__m256d o, __m256d d, double lo,
                                                                                double hi, __m256d& entry,
                                                                                __m256d& exit, __m256d& fail)
{
    const __m256d low = _mm256_set1_pd(lo), high = _mm256_set1_pd(hi);
    const __m256d parallel = _mm256_set1_pd(kTerrainBoxParallel), antiParallel = _mm256_set1_pd(-kTerrainBoxParallel);
    const __m256d toLow = _mm256_div_pd(_mm256_sub_pd(low, o), d);
    const __m256d toHigh = _mm256_div_pd(_mm256_sub_pd(high, o), d);
    const __m256d below = _mm256_cmp_pd(o, low, _CMP_LE_OQ);
    const __m256d above = _mm256_andnot_pd(below, _mm256_cmp_pd(o, high, _CMP_GE_OQ));
    const __m256d outside = _mm256_or_pd(below, above);
    const __m256d rising = _mm256_cmp_pd(d, parallel, _CMP_GT_OQ);
    const __m256d sinking = _mm256_cmp_pd(d, antiParallel, _CMP_LT_OQ);
    fail = _mm256_or_pd(_mm256_and_pd(below, _mm256_cmp_pd(d, parallel, _CMP_LT_OQ)),
                        _mm256_and_pd(above, _mm256_cmp_pd(d, antiParallel, _CMP_GT_OQ)));
    // Entered from the high side: starting above it, or inside and moving down.
    const __m256d swap = _mm256_or_pd(above, _mm256_andnot_pd(outside, sinking));
    // Inside and parallel: the whole line.
    const __m256d along = _mm256_andnot_pd(_mm256_or_pd(outside, _mm256_or_pd(rising, sinking)),
                                           _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
    entry = _mm256_blendv_pd(_mm256_blendv_pd(toLow, toHigh, swap), _mm256_set1_pd(-HUGE_VAL), along);
    exit = _mm256_blendv_pd(_mm256_blendv_pd(toHigh, toLow, swap), _mm256_set1_pd(HUGE_VAL), along);
}

// TerrainInSlab of four lanes.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256d TerrainInSlabLanes(__m256d p, double lo, double hi)
{
    return _mm256_and_pd(_mm256_cmp_pd(p, _mm256_set1_pd(lo - kTerrainBoxParallel), _CMP_GE_OQ),
                         _mm256_cmp_pd(p, _mm256_set1_pd(hi + kTerrainBoxParallel), _CMP_LE_OQ));
}

// What StartNearest_ asks of the box for the lanes of the mask, four at a time: the mask of the
// lanes whose ray meets the box within its limits, with their walk's range (as StartNearest_
// forms it) in tNear and tFar. The same operations as TerrainRayBoxRange, lane by lane (the
// build never contracts a product and a sum), so the same bits.
[[gnu::target("avx2,fma")]] uint32_t TerrainBoxLanes(const SBoundingBox& box, const STerrainBoxLanes& lanes,
                                                     uint32_t mask, double* tNear, double* tFar)
{
    uint32_t meets = 0;
    for (uint32_t at = 0; at < kGridPacketLanes; at += 4) {
        if ((mask >> at & 0xFu) == 0)
            continue;
        const __m256d ox = _mm256_load_pd(&lanes.origin[0][at]), oy = _mm256_load_pd(&lanes.origin[1][at]),
                      oz = _mm256_load_pd(&lanes.origin[2][at]);
        const __m256d dx = _mm256_load_pd(&lanes.direction[0][at]), dy = _mm256_load_pd(&lanes.direction[1][at]),
                      dz = _mm256_load_pd(&lanes.direction[2][at]);
        __m256d entryX, exitX, failX, entryY, exitY, failY, entryZ, exitZ, failZ;
        TerrainBoxSlabLanes(ox, dx, box.min.x, box.max.x, entryX, exitX, failX);
        TerrainBoxSlabLanes(oy, dy, box.min.y, box.max.y, entryY, exitY, failY);
        TerrainBoxSlabLanes(oz, dz, box.min.z, box.max.z, entryZ, exitZ, failZ);
        // The latest entry; ties go to the earlier axis.
        __m256d firstY = _mm256_cmp_pd(entryY, entryX, _CMP_GT_OQ);
        __m256d t = _mm256_blendv_pd(entryX, entryY, firstY);
        const __m256d firstZ = _mm256_cmp_pd(entryZ, t, _CMP_GT_OQ);
        t = _mm256_blendv_pd(t, entryZ, firstZ);
        firstY = _mm256_andnot_pd(firstZ, firstY);
        const __m256d firstX = _mm256_andnot_pd(_mm256_or_pd(firstY, firstZ),
                                                _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
        const __m256d inX = TerrainInSlabLanes(_mm256_add_pd(ox, _mm256_mul_pd(t, dx)), box.min.x, box.max.x);
        const __m256d inY = TerrainInSlabLanes(_mm256_add_pd(oy, _mm256_mul_pd(t, dy)), box.min.y, box.max.y);
        const __m256d inZ = TerrainInSlabLanes(_mm256_add_pd(oz, _mm256_mul_pd(t, dz)), box.min.z, box.max.z);
        // std::min(a, b) is b < a ? b : a, which min_pd(b, a) gives (ties and NaN alike).
        const __m256d far = _mm256_min_pd(_mm256_min_pd(exitZ, exitY), exitX);
        const __m256d nearLimit = _mm256_load_pd(&lanes.nearLimit[at]);
        const __m256d nearestLimit = _mm256_load_pd(&lanes.nearestLimit[at]);
        const __m256d outside = _mm256_or_pd(_mm256_cmp_pd(far, nearLimit, _CMP_LT_OQ),
                                             _mm256_cmp_pd(t, nearestLimit, _CMP_GT_OQ));
        const __m256d inside = _mm256_and_pd(_mm256_and_pd(_mm256_or_pd(firstX, inX), _mm256_or_pd(firstY, inY)),
                                             _mm256_or_pd(firstZ, inZ));
        const __m256d missed = _mm256_or_pd(_mm256_or_pd(_mm256_or_pd(failX, failY), _mm256_or_pd(failZ, outside)),
                                            _mm256_andnot_pd(inside, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))));
        // std::max(a, b) is a < b ? b : a, which max_pd(b, a) gives.
        _mm256_storeu_pd(tNear + at, _mm256_max_pd(nearLimit, t));
        _mm256_storeu_pd(tFar + at, _mm256_max_pd(nearLimit, far));
        meets |= (uint32_t(_mm256_movemask_pd(missed)) ^ 0xFu) << at;
    }
    return meets & mask;
}
#endif

} // namespace

bool RayBoxRange(const SBoundingBox& box, double& tNear, double& tFar, const SRay& ray)
{
    return TerrainRayBoxRange(box, tNear, tFar, ray);
}

double* C3dHeightField::SavedHitDistanceMT(int32_t thread)
{
    if (processorCount < 2 || !threadHitDistances)
        return &heldHit.distance;
    return thread >= 0 && thread < processorCount ? &threadHitDistances[thread] : nullptr;
}

// Inlined: it runs on every ray.
[[gnu::always_inline]] inline bool C3dHeightField::RayRecords_(int32_t thread, SRayGrid*& records,
                                                               double*& heldDistance)
{
    if (thread < 0 || processorCount < 2) {
        if (thread >= 0 && uint32_t(thread) >= kRenderThreadSlots)
            return false;
        // The single-thread renderer never runs beside the render threads: it reads the first
        // record in use, the one the accelerators are built for.
        records = &RayGridFor(0);
        heldDistance = &heldHit.distance;
        return true;
    }
    if (thread >= threadTableCount)
        return false;
    records = &threadRayGrids[thread];
    heldDistance = &threadHitDistances[thread];
    return true;
}

C3dVector& C3dHeightField::HeldHitVector_(int32_t thread, int32_t k)
{
    if (thread < 0 || processorCount < 2)
        return k == 0 ? heldHit.faceNormal : (k == 1 ? heldHit.shadingNormal : heldHit.point);
    return threadHitVectors[k][thread];
}

void C3dHeightField::SetRayGridBase_(SRayGrid& records, int32_t thread)
{
    // The render keeps the block held; this only copies its address.
    auto setBase = [this, &records] {
        if (records.base)
            return;
        CSpoolMem* block = gridMemory.Block();
        if (!block || !block->Hold())
            return;
        auto* data = reinterpret_cast<uint16_t*>(block->Get());
        grid.store(data, std::memory_order_relaxed);
        records.base = data;
        block->Release(false, false);
    };
    if (thread < 0) {
        setBase();
    } else {
        CFcSemaphoreHolder lock(TerrainGridLock());
        setBase();
    }
}

// Inlined: it runs on every ray, and nearly always finds the record ready.
[[gnu::always_inline]] inline bool C3dHeightField::EnsureRayGridBase_(SRayGrid& records, int32_t thread)
{
    if (!records.base)
        SetRayGridBase_(records, thread);
    // Stored only when changed: record 0 holds the pyramid every render thread reads, and a
    // store on each ray would take its cache line from the other cores.
    const double floor = clipMin * 65535.0, ceiling = clipMax * 65535.0;
    const uint8_t isSymmetric = symmetric ? 1 : 0;
    if (records.clipFloor != floor || records.clipCeiling != ceiling || records.symmetric != isSymmetric) {
        records.clipFloor = floor;
        records.clipCeiling = ceiling;
        records.symmetric = isSymmetric;
    }
    return records.base != nullptr;
}

#if defined(__x86_64__)
namespace {
// Asked once at start-up (a ray traced before then takes the plain body, with the same result).
const bool sNearestWide = SRayGrid::BoxWalkAvailable();
}
#endif

// The choice of body, inlined into both entries: one call a ray fewer.
[[gnu::always_inline]] inline bool C3dHeightField::IntersectNearest_(SRay& ray, int32_t thread)
{
#if defined(__x86_64__)
    if (sNearestWide)
        return IntersectNearestWide_(ray, thread);
#endif
    return IntersectNearestPlain_(ray, thread);
}

bool C3dHeightField::IntersectNearest(SRay& ray) { return IntersectNearest_(ray, -1); }

bool C3dHeightField::IntersectNearestMT(SRay& ray)
{
    if (!ray.HasThreadSlot())
        return false;
    return IntersectNearest_(ray, ray.threadIndex);
}

// The hit handed on: the distance and the object only when the ray asks for no more (a shadow
// ray), else the hit block, whose world normal comes from the face normal, and so does its
// shading normal unless the shading is smooth; the texture values are the grid position.
[[gnu::always_inline]] inline bool C3dHeightField::ReportNearest_(SRay& ray, double t, const C3dVector& face,
                                                                 const C3dVector& shading, const C3dVector& point,
                                                                 const SNearestShared& shared)
{
    if (ray.distanceOnly) {
        ray.hitDistance = t;
        ray.hitObject = this;
        ray.subObject[0] = ray.subObject[1] = 0;
        ray.CountHit();
        return true;
    }
    TerrainWriteHit(*this, *shared.world, *shared.inverse, shared.inverseScales, ray, t, point, face,
                    smoothShading ? &shading : nullptr, ray.wantsTexture == 1 ? GridSide() : 0);
    return true;
}

[[gnu::always_inline]] inline C3dHeightField::SNearestShared C3dHeightField::NearestShared_()
{
    SNearestShared shared;
    shared.inverseScales = GetTransform().GetWorldMatrices(shared.world, shared.inverse);
    shared.cellBox = TerrainCellBox(localBounds);
    return shared;
}

// The object-space ray in the short form where the inverse only scales and translates.
[[gnu::always_inline]] inline void C3dHeightField::TakeRayIntoObjectSpace_(const SNearestShared& shared, SRay& ray)
{
    if (shared.inverseScales)
        TakeRayIntoObjectSpaceScaled(*shared.inverse, ray);
    else
        TakeRayIntoObjectSpace(*shared.inverse, ray);
}

[[gnu::always_inline]] inline C3dHeightField::ENearestStart
C3dHeightField::StartNearest_(SRay& ray, int32_t thread, SRayGrid& records, SNearestShared& shared, double& tNear,
                              double& tFar)
{
    if (HoldsSavedHit(*this, ray, thread))
        return ENearestStart::kHeld;
    TakeRayIntoObjectSpace_(shared, ray);
    double boxNear = 0.0;
    double boxFar = 0.0;
    if (!TerrainRayBoxRange(shared.cellBox, boxNear, boxFar, ray) || boxFar < ray.nearLimit ||
        boxNear > ray.nearestLimit)
        return ENearestStart::kMissed;
    if (!shared.baseReady && !(shared.baseReady = EnsureRayGridBase_(records, thread)))
        return ENearestStart::kMissed;
    tNear = std::max(boxNear, ray.nearLimit);
    tFar = std::max(boxFar, ray.nearLimit);
    return ENearestStart::kWalk;
}

[[gnu::always_inline]] inline bool C3dHeightField::EndNearest_(SRay& ray, int32_t thread, ENearestStart start,
                                                              SRayGrid& records, double* heldDistance,
                                                              SGridTrace& state, bool found,
                                                              const SNearestShared& shared)
{
    switch (start) {
    case ENearestStart::kHeld:
        if (ray.nearLimit < *heldDistance && *heldDistance < ray.farLimit)
            return ReportNearest_(ray, *heldDistance, HeldHitVector_(thread, 0), HeldHitVector_(thread, 1),
                                  HeldHitVector_(thread, 2), shared);
        ray.CountMiss();
        return false;
    case ENearestStart::kMissed:
        MissRay(*this, ray, thread, true);
        return false;
    case ENearestStart::kWalk:
        break;
    }
    if (HasCaps())
        TestCaps(ray, state, found, true, records);
    if (!found) {
        MissRay(*this, ray, thread, true);
        return false;
    }
    const double t = state.bestT;
    if (!(ray.nearLimit < t && t < ray.nearestLimit)) {
        MissRay(*this, ray, thread, true);
        return false;
    }
    // Inside the ray's range is ChooseHitCandidate's first answer, given here without its call.
    if (t > ray.nearLimit && t < ray.farLimit)
        return ReportNearest_(ray, t, state.faceNormal, state.shadingNormal, state.hitPoint, shared);
    switch (ChooseHitCandidate(*this, ray, thread, t, heldDistance, true)) {
    case EHitChoice::kHit:
        return ReportNearest_(ray, t, state.faceNormal, state.shadingNormal, state.hitPoint, shared);
    case EHitChoice::kDeferred:
        // A distance-only walk leaves the face normal as the plane's: the held hit keeps it unit.
        if (ray.distanceOnly)
            state.faceNormal.Normalize();
        HeldHitVector_(thread, 0) = state.faceNormal;
        HeldHitVector_(thread, 1) = state.shadingNormal;
        HeldHitVector_(thread, 2) = state.hitPoint;
        return false;
    case EHitChoice::kMissed:
        break;
    }
    return false;
}

// Out of line: the call above then saves no registers for the body it does not run.
[[gnu::noinline]] bool C3dHeightField::IntersectNearestPlain_(SRay& ray, int32_t thread)
{
    return NearestBody_(ray, thread);
}

#if defined(__x86_64__)
[[gnu::target("avx2,fma")]] bool C3dHeightField::IntersectNearestWide_(SRay& ray, int32_t thread)
{
    return NearestBody_(ray, thread);
}
#endif

[[gnu::always_inline]] inline bool C3dHeightField::NearestBody_(SRay& ray, int32_t thread)
{
    SRayGrid* records = nullptr;
    double* heldDistance = nullptr;
    if (!RayRecords_(thread, records, heldDistance)) {
        ray.CountMiss();
        return false;
    }
    double tNear = 0.0, tFar = 0.0;
    SNearestShared shared = NearestShared_();
    const ENearestStart start = StartNearest_(ray, thread, *records, shared, tNear, tFar);
    // Shadow rays walk the pyramid too: leaving the surface they climb to coarse blocks within
    // a few steps, where the fine walk would test every cell up to the height slab's exit.
    SGridTrace& state = records->nearestTrace;
    bool found = false;
    if (start == ENearestStart::kWalk) {
        state.distanceOnly = ray.distanceOnly;
        found = records->Trace(ray.objectOrigin, tNear, ray.objectDirection, tFar, state, true);
    }
    return EndNearest_(ray, thread, start, *records, heldDistance, state, found, shared);
}

uint32_t C3dHeightField::IntersectNearestPacketMT(SRayPacket& packet, uint32_t lanes)
{
    static_assert(SRayPacket::kLanes == kGridPacketLanes, "a packet's lanes are the grid walk's");
    if ((lanes & (lanes - 1)) == 0)
        return C3dObject::IntersectNearestPacketMT(packet, lanes);
    const int32_t thread = packet[uint32_t(__builtin_ctz(lanes))].threadIndex;
    // Rays of one render thread.
    bool plain = thread >= 0 && uint32_t(thread) < kRenderThreadSlots;
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t) { plain &= ray.threadIndex == thread; });
    SRayGrid* records = nullptr;
    double* heldDistance = nullptr;
    // The batched walk is built for the wide vector units (TracePacket).
    if (!plain || !SRayGrid::BoxWalkAvailable() || !RayRecords_(thread, records, heldDistance))
        return C3dObject::IntersectNearestPacketMT(packet, lanes);
    return NearestPacketLanes_(packet, lanes, thread, *records, heldDistance);
}

#if defined(__x86_64__)
[[gnu::target("avx2,fma")]]
#endif
uint32_t C3dHeightField::NearestPacketLanes_(SRayPacket& packet, uint32_t lanes, int32_t thread, SRayGrid& grid,
                                             double* heldDistance)
{
    SRayGrid* const records = &grid;
    // Lane by lane what the single test does before its walk, then the walks together, then
    // lane by lane in order what it does after (the held hit and the mailbox change there).
    ENearestStart starts[SRayPacket::kLanes] = {};
    SGridPacketLanes walk;
    uint32_t walking = 0;
    SNearestShared shared = NearestShared_();
    auto walkLane = [&](SRay& ray, uint32_t k) {
        SGridTrace& state = records->packetTraces[k];
        state.distanceOnly = ray.distanceOnly;
        walk.origin[k] = &ray.objectOrigin;
        walk.direction[k] = &ray.objectDirection;
        walk.state[k] = &state;
        walking |= 1u << k;
    };
#if defined(__x86_64__)
    // StartNearest_ in three passes: the held hit and the object-space ray lane by lane, the box
    // clip of every lane at once (TerrainBoxLanes: the same operations, so the same bits), then
    // the outcome lane by lane in order.
    STerrainBoxLanes clip;
    uint32_t clipped = 0;
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t k) {
        if (HoldsSavedHit(*this, ray, thread)) {
            starts[k] = ENearestStart::kHeld;
            return;
        }
        TakeRayIntoObjectSpace_(shared, ray);
        clip.Set(k, ray);
        clipped |= 1u << k;
    });
    const uint32_t groups = (clipped & 0xFu ? 0xFu : 0u) | (clipped & 0xF0u ? 0xF0u : 0u);
    for (uint32_t rest = groups & ~clipped; rest != 0; rest &= rest - 1)
        clip.Clear(uint32_t(__builtin_ctz(rest)));
    const uint32_t inBox = clipped != 0 ? TerrainBoxLanes(shared.cellBox, clip, clipped, walk.tNear, walk.tFar) : 0u;
    ForEachLane(packet, clipped, [&](SRay& ray, uint32_t k) {
        if (!(inBox >> k & 1u) || (!shared.baseReady && !(shared.baseReady = EnsureRayGridBase_(*records, thread)))) {
            starts[k] = ENearestStart::kMissed;
            return;
        }
        starts[k] = ENearestStart::kWalk;
        walkLane(ray, k);
    });
#else
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t k) {
        starts[k] = StartNearest_(ray, thread, *records, shared, walk.tNear[k], walk.tFar[k]);
        if (starts[k] == ENearestStart::kWalk)
            walkLane(ray, k);
    });
#endif
    const uint32_t found = walking != 0 ? records->TracePacket(walk, walking) : 0u;
    uint32_t hit = 0;
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t k) {
        if (EndNearest_(ray, thread, starts[k], *records, heldDistance, records->packetTraces[k], (found >> k & 1u) != 0,
                        shared))
            hit |= 1u << k;
    });
    return hit;
}

void C3dHeightField::TestCaps(SRay& ray, SGridTrace& state, bool& found, bool nearest, const SRayGrid& records)
{
    const uint32_t mask = (nearest ? capMask : solidCapMask) & 0x3F;
    if (mask == 0)
        return;
    const int32_t n = GridSide();
    const double half = double(n / 2);
    const double offset = records.HeightOffset();
    const double floorH = std::clamp(records.clipFloor, 0.0, 65535.0);
    const double ceilingH = std::clamp(records.clipCeiling, 0.0, 65535.0);
    const double yLimit = records.symmetric ? 65535.0 : 32767.5;
    const double planes[6] = {records.symmetric ? 2.0 * floorH - ceilingH : floorH - offset, ceilingH - offset,
                              half - 1.0, -half, -half, half - 1.0};
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    double best = nearest && found ? state.bestT : HUGE_VAL;
    for (const STerrainCapFace& face : kTerrainCapFaces) {
        if (!(mask & (1u << face.bit)))
            continue;
        const double da = TerrainAxis(d, face.axis);
        if (std::fabs(da) <= 1e-6)
            continue;
        const double t = (planes[face.bit] - TerrainAxis(o, face.axis)) / da;
        if (nearest && !(ray.nearLimit < t && t < best))
            continue;
        const C3dVector p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
        const bool inX = p.x >= -half && p.x <= half - 1.0;
        const bool inZ = p.z >= -half && p.z <= half - 1.0;
        const bool inY = p.y >= -yLimit && p.y <= yLimit;
        const bool onFace = face.axis == 1 ? (inX && inZ) : (face.axis == 0 ? (inY && inZ) : (inX && inY));
        if (!onFace || !records.IsInsideSolid(true, p.x + half, p.y + offset, p.z + half))
            continue;
        C3dVector normal;
        (face.axis == 0 ? normal.x : (face.axis == 1 ? normal.y : normal.z)) = face.outward;
        found = true;
        if (nearest) {
            best = t;
            state.bestT = t;
            state.faceNormal = normal;
            state.shadingNormal = normal;
            state.hitPoint = p;
            continue;
        }
        if (!state.crossings)
            continue;
        SCrossing c;
        c.distance = t;
        c.object = this;
        c.hit.objectPoint = p;
        c.hit.objectNormal = normal;
        c.hit.normal = normal;
        c.hit.shadingNormal = normal;
        c.hit.u = (p.x + half) / n;
        c.hit.v = (p.z + half) / n;
        c.hit.tangentU = C3dVector(1, 0, 0);
        c.hit.tangentV = C3dVector(0, 0, 1);
        c.valid = (capMask >> face.bit) & 1;
        if (!InsertHitRecords(1, *state.crossings, state.crossings->Used(), &c))
            state.listFailed = 1;
    }
}

bool C3dHeightField::IntersectAll(SRay& ray, uint8_t pair) { return IntersectAll_(ray, -1, pair); }

bool C3dHeightField::IntersectAllMT(SRay& ray, uint8_t pair)
{
    if (!ray.HasThreadSlot())
        return false;
    return IntersectAll_(ray, ray.threadIndex, pair);
}

bool C3dHeightField::IntersectAll_(SRay& ray, int32_t thread, uint8_t pair)
{
    SRayGrid* records = nullptr;
    double* heldDistance = nullptr;
    CCrossingList* out = thread < 0 ? &Crossings() : CrossingsForThread(thread);
    if (!RayRecords_(thread, records, heldDistance) || !out)
        return false;
    TakeRayIntoObjectSpace(*this, ray);
    double boxNear = 0.0;
    double boxFar = 0.0;
    if (!RayBoxRange(TerrainCellBox(localBounds), boxNear, boxFar, ray))
        return true;
    CCrossingList& scratch = thread < 0 ? scratchCrossings : threadScratchCrossings[thread];
    if (!ClearCrossings(scratch) || !scratch.IsValid())
        return false;
    if (!EnsureRayGridBase_(*records, thread))
        return true;

    SGridTrace state;
    SCrossing scratchCrossing;
    state.collectAll = 1;
    state.crossings = &scratch;
    state.scratch = &scratchCrossing;
    records->Trace(ray.objectOrigin, boxNear, ray.objectDirection, boxFar, state, true);
    bool found = false;
    TestCaps(ray, state, found, false, *records);
    if (state.listFailed)
        ray.CountFailure();
    if (scratch.Used() < 2)
        return true;

    for (uint32_t i = 0; i < scratch.Used(); ++i) {
        SCrossing& c = *scratch[i];
        GetWorldMatrix().TransformPoint(c.hit.objectPoint, c.hit.worldPoint);
        const C3dVector face = c.hit.objectNormal;
        const C3dVector shading = smoothShading ? c.hit.shadingNormal : face;
        TerrainWorldNormals(*this, c.hit, face, shading);
        c.object = c.shadingObject = c.sourceObject = this;
        uint32_t at = 0;
        while (at < out->Used() && (*out)[at]->distance < c.distance)
            ++at;
        if (at < out->Used() && (*out)[at]->distance == c.distance)
            continue;
        if (!InsertHitRecords(1, *out, at, &c)) {
            ray.CountFailure();
            break;
        }
    }
    if (pair == 1 && out->Used() == 1) {
        SCrossing closing;
        closing.distance = (*out)[0]->distance + 1e-5;
        closing.object = closing.shadingObject = closing.sourceObject = this;
        closing.valid = 0;
        if (!InsertHitRecords(1, *out, out->Used(), &closing))
            ray.CountFailure();
    }
    return true;
}
