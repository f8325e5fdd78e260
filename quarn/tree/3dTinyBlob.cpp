/*
 * Answers a ray with the surface where the summed falloff of linked wood elements reaches its
 * level. The element asked gathers others through its links, bounds the ray by their spheres and
 * marches the sum between those bounds. The outcome belongs to the whole group: a miss, or a hit
 * past the far limit, is noted in the caches of every element gathered, so that none of them
 * marches again for the same ray identity. The working lists and the reported blob come from a
 * path per thread.
 */
#include "quarn/tree/3dTinyBlob.h"

#include <cmath>

#include "quarn/math/ScalarMath.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/BlobScratch.h"
#include "quarn/tree/FieldMarch.h"

namespace {

constexpr double kTinyBlobStartOffset = 0.001;
constexpr double kTinyBlobStepOfChord = 0.0125;
constexpr double kTinyBlobMinimumSpan = 0.00001;
constexpr double kTinyBlobNormalProbe = 0.0001;
constexpr SFieldBand kTinyBlobBand{0.4999, 0.5, true};

// The cube from -1 to 1 encloses the unit sphere, so the box of its transformed corners encloses
// the transformed sphere. Bits of k pick the signs: k = 5 gives (1, -1, 1).
SBoundingBox UnitBoxThrough(const C34Matrix& m)
{
    SBoundingBox box;
    InitEmptyBox(box);
    for (int k = 0; k < 8; ++k) {
        C3dVector p;
        m.TransformPoint(C3dVector(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1), p);
        ExtendBoundsByPoint(p, box);
    }
    return box;
}

// The wood elements of a ray: this element and, through the links, every element whose box the
// ray meets, each once.
void GatherCandidates(C3dTinyBlob* element, const SRay& ray, std::vector<C3dTinyBlob*>& list, bool& full)
{
    // A missed box ends this branch, so an element linked only through a missed one is not
    // gathered.
    if (!RayHitsBox(element->Bounds(), ray))
        return;
    // Links may run in circles and an element may list itself; this search is what ends the
    // recursion.
    for (const C3dTinyBlob* e : list)
        if (e == element)
            return;
    if (!AppendToBlobList(list, element)) {
        full = true;
        return;
    }
    for (uint32_t i = 0; i < element->NeighbourCount(); ++i) {
        C3dTinyBlob* other = element->Neighbour(i);
        if (other != element)
            GatherCandidates(other, ray, list, full);
    }
}

double SumElementFields(const std::vector<C3dTinyBlob*>& list, const C3dVector& p)
{
    double sum = 0.0;
    for (C3dTinyBlob* e : list)
        sum += SoftFalloff(p, e->InverseMatrix());
    return sum;
}

} // namespace

C3dTinyBlob::C3dTinyBlob() : C3dTinyBlob(C34Matrix()) {}

C3dTinyBlob::C3dTinyBlob(const C34Matrix& placement) : C3dTinyObject(placement)
{
    const SBoundingBox b = UnitBoxThrough(placement);
    SetBounds(b);
    const double values[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
    for (int i = 0; i < 6; ++i)
        box[i] = values[i];
    // Kept so that the destructor gives back the scratch only if it was obtained.
    scratchHeld_ = AcquireBlobScratch();
}

C3dTinyBlob::~C3dTinyBlob()
{
    ClearLinks();
    if (scratchHeld_)
        ReleaseBlobScratch();
}

double* C3dTinyBlob::DeferredHitDistanceMT(int32_t thread)
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &cache_[1 + thread].distance : nullptr;
}

// v runs from 0 at y = -1 to 1 at y = 1. The arccosine for u covers half a turn, so side chooses
// the half: 0 keeps it, -1 goes by the sign of z, other values mirror it. For (0, 0, -1) and side
// -1, v is 0.5 and u turns from 0.25 into 0.75.
bool C3dTinyBlob::PointToUV(const C3dVector& q, double& u, double& v, C3dVector& tangent, C3dVector& tangent2,
                            int32_t side)
{
    // The mapping of the metaball object: the same unit sphere.
    constexpr double kPi = 3.141592653589793;
    const auto clamp1 = [](double x) { return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x; };
    v = std::acos(clamp1(-q.y)) / kPi;
    if (v == 0.0 || v == 1.0) {
        u = 0.0;
    } else {
        const double a = std::acos(clamp1(q.x / std::sin(kPi * v))) / (2.0 * kPi);
        u = side == 0 ? a : side == -1 ? (q.z > 0.0 ? a : 1.0 - a) : 1.0 - a;
    }
    const double h = std::sqrt(q.x * q.x + q.z * q.z);
    tangent = h > 0.0 ? C3dVector(-q.z / h, 0.0, q.x / h) : C3dVector(0, 0, 0);
    tangent2 = C3dVector(0.0, 1.0, 0.0);
    return true;
}

bool C3dTinyBlob::UVToPoint(double u, double v, C3dVector& q, int32_t side)
{
    constexpr double kPi = 3.141592653589793;
    const double theta = kPi * v, uu = side != 0 ? 1.0 - u : u;
    q.y = -std::cos(theta);
    q.x = std::sin(theta) * std::cos(2.0 * kPi * uu);
    const double z2 = 1.0 - q.x * q.x - q.y * q.y;
    q.z = std::sqrt(z2 > 0.0 ? z2 : 0.0);
    if (side == 1)
        q.z = -q.z;
    return true;
}

double C3dTinyBlob::Field(const C3dVector& point) { return SoftFalloff(point, InverseMatrix()); }

C3dVector C3dTinyBlob::Gradient(const C3dVector& point)
{
    const auto field = [this](const C3dVector& p) { return Field(p); };
    C3dVector n = FieldNormal(point, kTinyBlobNormalProbe, field);
    return C3dVector(-n.x, -n.y, -n.z);
}

bool C3dTinyBlob::IsInside(const C3dVector& point)
{
    C3dVector q;
    InverseMatrix().TransformPoint(point, q);
    // 0.25 is the square of 0.5, which saves the root: (0.3, 0.3, 0.2) gives 0.22 and is inside.
    return q.x * q.x + q.y * q.y + q.z * q.z < 0.25;
}

bool C3dTinyBlob::IntersectNearest(SRay& ray) { return Nearest_(ray, -1); }

bool C3dTinyBlob::IntersectNearestMT(SRay& ray)
{
    // A thread without a slot has no cache entry, and Cache_ does not check its index.
    if (!ray.HasThreadSlot())
        return false;
    return Nearest_(ray, ray.threadIndex);
}

bool C3dTinyBlob::Nearest_(SRay& ray, int32_t thread)
{
    SBlobPath* path = BlobPathFor(thread);
    if (!path || !path->scratch)
        return false;
    SCachedHit& own = *Cache_(thread);
    C3dVector p, n;
    double t = 0.0;
    // An earlier call for this ray found the surface past the far limit of that time and saved it;
    // now the distance only has to fit the current limits.
    if (HoldsHit_(ray, thread)) {
        if (!(own.distance >= ray.nearLimit && own.distance <= ray.farLimit)) {
            ray.CountMiss();
            return false;
        }
        t = own.distance;
        p = own.point;
        n = own.normal;
    } else {
        std::vector<C3dTinyBlob*>& list = path->elements;
        list.clear();
        bool full = false;
        GatherCandidates(this, ray, list, full);
        const auto markAll = [&](bool hitCache) {
            for (C3dTinyBlob* e : list) {
                if (hitCache)
                    thread < 0 ? e->CacheRay(ray) : e->CacheRayPerThread(ray);
                else
                    thread < 0 ? e->CacheBoundsMiss(ray) : e->CacheBoundsMissPerThread(ray);
            }
        };
        SFieldSpan span;
        std::vector<double>& along = path->along;
        along.clear();
        for (C3dTinyBlob* e : list) {
            C3dVector o, d;
            e->InverseMatrix().TransformPoint(ray.origin, o);
            e->InverseMatrix().TransformVector(ray.direction, d);
            AddSphereToElementSpan(span, o, d);
            double entry = 0.0, exit = 0.0;
            SphereRayRange(o, d, entry, exit);
            // Pushed for every element, even one whose sphere the ray misses, so that pair i stays
            // with list[i].
            along.push_back(entry);
            along.push_back(exit);
        }
        // A list that could not grow would give an incomplete sum, so it counts as a miss, as does
        // a ray that meets no sphere or barely grazes one.
        if (full || !span.any || span.start > span.end || span.end - span.start < kTinyBlobMinimumSpan) {
            markAll(false);
            ray.CountMiss();
            return false;
        }
        const auto field = [&list](const C3dVector& q) { return SumElementFields(list, q); };
        // The march's samples lie on the ray, where an element adds nothing outside its
        // sphere's span: those are left out of the sum (the same sum, the zeros not added).
        const double dd = ray.direction.SquaredMag();
        const auto marchField = [&](const C3dVector& q) {
            return SumWithinSpans(q, ray.origin, ray.direction, dd, along.data(), list.size(),
                                  [&](size_t i) { return SoftFalloff(q, list[i]->InverseMatrix()); });
        };
        // The step follows the chord: a chord of 0.8 is marched in steps of 0.01.
        if (!(dd > 0.0) || !MarchFieldToSurface(ray.origin, ray.direction, span.start + kTinyBlobStartOffset,
                                                 span.end, kTinyBlobStepOfChord * span.chord, kTinyBlobBand,
                                                 marchField, t, p)) {
            markAll(false);
            ray.CountMiss();
            return false;
        }
        // The probes lie off the ray, where the spans do not hold, so the normal takes the full
        // sum.
        n = FieldNormal(p, kTinyBlobNormalProbe, field);
        if (t >= ray.farLimit || t <= ray.nearLimit) {
            // With a far limit of 4 and a nearest limit of 9, a surface at 6 is saved in all the
            // elements, the nearest limit drops to 6 and the call still returns false. A walk that
            // comes back with a far limit of 7 gets it from the cache.
            const bool keep = t >= ray.farLimit && t <= ray.nearestLimit;
            markAll(keep);
            if (keep) {
                for (C3dTinyBlob* e : list) {
                    SCachedHit& c = *e->Cache_(thread);
                    c.distance = t;
                    c.point = p;
                    c.normal = n;
                }
                ray.nearestLimit = t;
            }
            ray.CountMiss();
            return false;
        }
    }
    ray.hitDistance = t;
    ray.hitObject = path->scratch;
    path->scratch->SetMaterialUncounted(material);
    ray.subObject[0] = ray.subObject[1] = 0;
    SHitData& hit = ray.hit;
    InverseMatrix().TransformPoint(p, hit.objectPoint);
    if (ray.wantsTexture == 1)
        PointToUV(hit.objectPoint, hit.u, hit.v, hit.tangentU, hit.tangentV, -1);
    hit.worldPoint = p;
    hit.worldNormal = hit.normal = hit.shadingNormal = n;
    // Normals go into local space by the transpose of the forward matrix, which does not keep
    // their length.
    Matrix().TransposeTransformVector(hit.objectNormal, n);
    hit.objectNormal.Normalize();
    ray.CountHit();
    return true;
}
