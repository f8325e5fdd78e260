#include "quarn/tree/3dBlob.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/PrimitiveShapes.h"
#include "quarn/math/ScalarMath.h"
#include "quarn/scene/BooleanKernel.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/ObjectPtrList.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/tree/BlobMaterial.h"
#include "quarn/tree/BlobScratch.h"
#include "quarn/tree/FieldMarch.h"

namespace {

constexpr double kBlobPi = 3.141592653589793;
constexpr double kBlobStartOffset = 0.001;
constexpr double kBlobStepOfChord = 0.0125;
constexpr double kBlobChordFloor = 0.1;
constexpr double kBlobMinimumSpan = 0.00001;
constexpr double kBlobNormalProbe = 0.0001;
constexpr SFieldBand kBlobBand{0.49999, 0.50001, false};
// Material flags that keep the dominant blob's material unblended.
constexpr uint32_t kBlobUnblendedFlags = 0x2 | 0x4 | 0x100 | 0x200 | 0x400;
constexpr uint32_t kBlobBlendedFlag = 0x10000;

bool IsGroup(const C3dObject* o) { return o && o->TypeCode() == FourCC("grou"); }

// Whether a blob merges with those of the reference parent: both in that group, or both
// outside groups.
bool SharesParent(const C3dBlob* blob, const C3dObject* reference)
{
    return IsGroup(reference) ? blob->Parent() == reference : !IsGroup(blob->Parent());
}

bool Listed(const std::vector<C3dBlob*>& list, const C3dBlob* blob)
{
    for (const C3dBlob* b : list)
        if (b == blob)
            return true;
    return false;
}

bool ApplicationShiftDown()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->ShiftDown();
}

} // namespace

bool (*gBlobShiftDown)() = &ApplicationShiftDown;

double BlobGroupField(C3dBlob* const* blobs, uint32_t count, const C3dVector& point)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i)
        sum += blobs[i]->Field(point);
    return sum;
}

C3dBlob::C3dBlob()
{
    if (!IsMakingBlobScratch())
        scratchHeld_ = AcquireBlobScratch();
}

C3dBlob::~C3dBlob()
{
    ClearTouchingBlobs();
    if (scratchHeld_)
        ReleaseBlobScratch();
}

bool C3dBlob::IsValid() const
{
    return touching_.IsValid() && C3dObject::IsValid() && (scratchHeld_ || IsMakingBlobScratch());
}

C3dObject* C3dBlob::CreatorCallback() const { return NewBlobFromPalette(); }

C3dObject* NewBlobFromPalette()
{
    auto* blob = NewValidEntity<C3dBlob>();
    if (!blob)
        return nullptr;
    blob->SetRecordWord(0);
    const bool negative = gBlobShiftDown && gBlobShiftDown();
    blob->SetNegative(negative);
    C3dObject::SetAttributeFlag(C3dBlob::kPositiveFlag, blob, !negative);
    C3dObject::SetAttributeFlag(C3dBlob::kNegativeFlag, blob, negative);
    return blob;
}

// ---- Record -----------------------------------------------------------------------------------

int32_t C3dBlob::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    const uint32_t start = offset;
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data + start);
    int32_t word = 0;
    uint8_t negative = 0;
    if (!GetRecordField(data, size, offset, foreign, word) || !GetRecordField(data, size, offset + 4, false, negative))
        return kErrDamagedData;
    recordWord_ = word;
    SetNegative(negative != 0);
    offset += kBlobPartSize;
    return kNoErr;
}

int32_t C3dBlob::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    if (offset > size || size - offset < kBlobPartSize)
        return kErrBufferSize;
    (void)PutRecordField(data, size, offset, recordWord_);
    (void)PutRecordField<uint8_t>(data, size, offset + 4, IsNegative() ? 1 : 0);
    offset += kBlobPartSize;
    return kNoErr;
}

int32_t C3dBlob::CopyValuesTo(C3dBase* other) const
{
    if (int32_t err = C3dObject::CopyValuesTo(other))
        return err;
    if (auto* blob = dynamic_cast<C3dBlob*>(other)) {
        blob->sign_ = sign_;
        blob->recordWord_ = recordWord_;
    }
    return kNoErr;
}

// ---- Field, mapping and bounds ----------------------------------------------------------------

double C3dBlob::Field(const C3dVector& point) { return sign_ * SoftFalloff(point, GetInverseWorldMatrix()); }

bool C3dBlob::IsInside(const C3dVector& p)
{
    C3dVector q;
    GetInverseWorldMatrix().TransformPoint(p, q);
    return q.x * q.x + q.y * q.y + q.z * q.z < 0.25;
}

bool C3dBlob::IsInsideMT(const C3dVector& p, int32_t) { return IsInside(p); }

double C3dBlob::InsideValue(const C3dVector& p)
{
    SBlobPath* path = BlobPathFor(-1);
    return path ? BlobGroupField(path->lastHit.data(), uint32_t(path->lastHit.size()), p) : 0.0;
}

double C3dBlob::InsideValueMT(const C3dVector& p, int32_t thread)
{
    SBlobPath* path = BlobPathFor(thread);
    return path ? BlobGroupField(path->lastHit.data(), uint32_t(path->lastHit.size()), p) : 0.0;
}

bool C3dBlob::FlagTest(SRay&)
{
    SBlobPath* path = BlobPathFor(-1);
    return path && path->scratch && (path->scratch->InsideCounter() & 1u);
}

bool C3dBlob::FlagTestMT(SRay& ray)
{
    SBlobPath* path = BlobPathFor(ray.threadIndex);
    const uint32_t* counter = path && path->scratch ? path->scratch->InsideCounterForThread(ray.threadIndex) : nullptr;
    return counter && (*counter & 1u);
}

const double* C3dBlob::DeferredHitDistance() const { return &cache_[0].distance; }

const double* C3dBlob::DeferredHitDistanceMT(int32_t thread) const
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &cache_[1 + thread].distance : nullptr;
}

double* C3dBlob::SavedHitDistance() { return &cache_[0].distance; }

double* C3dBlob::SavedHitDistanceMT(int32_t thread)
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &cache_[1 + thread].distance : nullptr;
}

bool C3dBlob::PointToUV(const C3dVector& q, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV, int32_t side)
{
    const auto clamp1 = [](double x) { return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x; };
    v = std::acos(clamp1(-q.y)) / kBlobPi;
    if (v == 0.0 || v == 1.0) {
        u = 0.0;
    } else {
        const double a = std::acos(clamp1(q.x / std::sin(kBlobPi * v))) / (2.0 * kBlobPi);
        if (side == 0)
            u = a;
        else if (side == -1)
            u = q.z > 0.0 ? a : 1.0 - a;
        else
            u = 1.0 - a;
    }
    const double h = std::sqrt(q.x * q.x + q.z * q.z);
    tangentU = h > 0.0 ? C3dVector(-q.z / h, 0.0, q.x / h) : C3dVector(0, 0, 0);
    tangentV = C3dVector(0.0, 1.0, 0.0);
    return true;
}

bool C3dBlob::UVToPoint(double u, double v, C3dVector& q, int32_t side)
{
    const double theta = kBlobPi * v;
    const double uu = side != 0 ? 1.0 - u : u;
    q.y = -std::cos(theta);
    q.x = std::sin(theta) * std::cos(2.0 * kBlobPi * uu);
    const double z2 = 1.0 - q.x * q.x - q.y * q.y;
    q.z = std::sqrt(z2 > 0.0 ? z2 : 0.0);
    if (side == 1)
        q.z = -q.z;
    return true;
}

void C3dBlob::NormalAt(C3dVector& normal, const C3dVector& point, int32_t)
{
    GetInverseWorldMatrix().TransposeTransformVector(normal, point);
    normal.Normalize();
}

const SBoundingBox& C3dBlob::LocalBounds()
{
    static const SBoundingBox kUnitBox{C3dVector(-1, -1, -1), C3dVector(1, 1, 1)};
    return kUnitBox;
}

void C3dBlob::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // 25 rings of 24 points of the unit sphere.
    static const struct SSpherePoints_ {
        C3dVector p[25 * 24];
        SSpherePoints_()
        {
            for (int k = 0; k <= 24; ++k)
                for (int j = 0; j < 24; ++j) {
                    const double theta = k * kBlobPi / 24.0, phi = j * 2.0 * kBlobPi / 24.0;
                    p[k * 24 + j] =
                        C3dVector(std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta));
                }
        }
    } kPoints;
    for (const C3dVector& s : kPoints.p) {
        C3dVector w;
        ExtendBoundsByPoint(m.TransformPoint(s, w), box);
    }
}

// ---- Touching lists ---------------------------------------------------------------------------

bool C3dBlob::AddTouchingBlob(C3dBlob* other)
{
    if (!other || !other->IsValid())
        return false;
    if (!BoxesOverlap(WorldBounds(), other->WorldBounds()))
        return false;
    for (uint32_t i = 0; i < touching_.Used(); ++i)
        if (*touching_[i] == other)
            return false;
    return touching_.Grow(other, 1);
}

bool C3dBlob::GatherGroup(CDynTable<C3dBlob*>& list)
{
    for (uint32_t i = list.Used(); i-- > 0;)
        if (*list[i] == this)
            return true;
    if (!list.Grow(this, 1))
        return false;
    for (uint32_t i = 0; i < touching_.Used(); ++i) {
        C3dBlob* other = *touching_[i];
        if (other != this && !other->GatherGroup(list))
            return false;
    }
    return true;
}

bool C3dBlob::CollectRayCandidates(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t)
{
    return Collect_(ray, candidates, parentGroup, false);
}

bool C3dBlob::CollectRayCandidatesMT(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t)
{
    return Collect_(ray, candidates, parentGroup, true);
}

bool C3dBlob::Collect_(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, bool perThread)
{
    const bool walk = IsGroup(parentGroup) ? Parent() == parentGroup : !IsGroup(Parent());
    if (!walk)
        return IsGroup(Parent());
    Walk_(ray, candidates, perThread);
    return true;
}

void C3dBlob::Walk_(SRay& ray, SObjectPtrList& candidates, bool perThread)
{
    if (!RayHitsBox(WorldBounds(), ray)) {
        if (perThread)
            CacheBoundsMissPerThread(ray);
        else
            CacheBoundsMiss(ray);
        return;
    }
    if (candidates.Contains(this))
        return;
    // A list that cannot grow ends the walk: the blobs collected so far stay.
    if (!candidates.PushFront(this))
        return;
    for (uint32_t i = 0; i < touching_.Used(); ++i) {
        C3dBlob* other = *touching_[i];
        if (other != this)
            other->Walk_(ray, candidates, perThread);
    }
}

// ---- Ray test ---------------------------------------------------------------------------------

bool C3dBlob::UsedForRay(const SRay& ray, int32_t thread) const
{
    const uint32_t* pair = thread < 0 ? groupRay_ : groupRayMT_[thread];
    return pair[0] == ray.id && pair[1] == ray.serial;
}

void C3dBlob::StampRay(const SRay& ray, int32_t thread)
{
    uint32_t* pair = thread < 0 ? groupRay_ : groupRayMT_[thread];
    pair[0] = ray.id;
    pair[1] = ray.serial;
}

bool C3dBlob::IntersectNearest(SRay& ray) { return Nearest_(ray, -1); }

bool C3dBlob::IntersectNearestMT(SRay& ray)
{
    if (!ray.HasThreadSlot())
        return false;
    return Nearest_(ray, ray.threadIndex);
}

void C3dBlob::CollectGroup(SRay& ray, SBlobPath& path, C3dObject* parent, int32_t thread)
{
    if (!SharesParent(this, parent))
        return;
    if (!RayHitsBox(WorldBounds(), ray)) {
        MarkRayMissed(*this, ray, thread);
        return;
    }
    if (Listed(path.collection, this) || !AppendToBlobList(path.collection, this))
        return;
    for (uint32_t i = 0; i < touching_.Used(); ++i) {
        C3dBlob* other = *touching_[i];
        if (other != this)
            other->CollectGroup(ray, path, parent, thread);
    }
}

namespace {

// Reports a metaball hit into the ray: the scratch blob as the hit object, with the selection of
// the hit's merged set, the point and normal in world space and in the reporting blob's space,
// its mapping when asked.
void ReportBlobHit(C3dBlob& blob, SBlobPath& path, SRay& ray, double t, const C3dVector& p, const C3dVector& n,
                   bool selected)
{
    ray.hitDistance = t;
    ray.hitObject = path.scratch;
    ray.SetStandIn(path.scratch, selected);
    ray.subObject[0] = ray.subObject[1] = 0;
    SHitData& hit = ray.hit;
    blob.GetInverseWorldMatrix().TransformPoint(p, hit.objectPoint);
    if (ray.wantsTexture == 1)
        (void)blob.PointToUV(hit.objectPoint, hit.u, hit.v, hit.tangentU, hit.tangentV, 0);
    hit.worldPoint = p;
    hit.worldNormal = hit.normal = hit.shadingNormal = n;
    blob.GetWorldMatrix().TransposeTransformVector(hit.objectNormal, n);
    hit.objectNormal.Normalize();
    ray.CountHit();
}

// The weights of the last merged set at p, its dominant blob, and the scratch blob's material.
void WeighBlendElements(SBlobPath& path, const SRay& ray, int32_t thread, const C3dVector& p)
{
    std::vector<C3dBlob*>& list = path.lastHit;
    std::vector<double>& w = path.weights;
    if (w.size() < list.size()) {
        try {
            w.resize(list.size());
        } catch (...) {
            // No room for weights: the first blob's material shades the hit.
            path.scratch->SetMaterialUncounted(list.empty() ? nullptr : list[0]->Material());
            for (C3dBlob* b : list)
                b->StampRay(ray, thread);
            return;
        }
    }
    const size_t n = list.size();
    double negative = 0.0;
    for (size_t i = 0; i < n; ++i) {
        w[i] = 0.0;
        if (list[i]->IsNegative()) {
            w[i] = -2.0 * list[i]->Field(p);
            negative = w[i];
        }
    }
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (!list[i]->IsNegative()) {
            const double f = list[i]->Field(p) - negative;
            w[i] = f > 0.0 ? f : 0.0;
        }
        total += w[i];
    }
    const double scale = total > 0.0 ? 1.0 / total : 2.0;
    size_t dominant = 0;
    double best = 0.0;
    bool textured = false;
    for (size_t i = 0; i < n; ++i) {
        w[i] *= scale;
        if (w[i] > best + 0.001) {
            best = w[i];
            dominant = i;
        }
        const auto* m = dynamic_cast<const C3dMaterial*>(list[i]->Material());
        textured = textured || (m && m->IsTextured());
        list[i]->StampRay(ray, thread);
    }
    auto* dominantMaterial = n ? dynamic_cast<C3dMaterial*>(list[dominant]->Material()) : nullptr;
    if (!dominantMaterial || (dominantMaterial->Flags() & kBlobUnblendedFlags) || !path.material) {
        path.scratch->SetMaterialUncounted(dominantMaterial);
        return;
    }
    path.material->SetBlend(list.data(), w.data(), uint32_t(n));
    path.material->BlendElements();
    uint32_t flags = dominantMaterial->Flags() | kBlobBlendedFlag;
    flags = textured ? flags | C3dMaterial::kTextured : flags & ~uint32_t(C3dMaterial::kTextured);
    path.material->SetFlags(flags);
    path.scratch->SetMaterialUncounted(path.material);
}

} // namespace

bool C3dBlob::Nearest_(SRay& ray, int32_t thread)
{
    SBlobPath* path = BlobPathFor(thread);
    if (!path || !path->scratch)
        return false;
    if (UsedForRay(ray, thread))
        return false;
    if (ray.pick)
        return Pick_(ray, thread);
    if (HoldsSavedHit(*this, ray, thread)) {
        const SCachedHit& own = *Cache_(thread);
        const double d = own.distance;
        if (d >= ray.nearLimit && d <= ray.farLimit) {
            ReportBlobHit(*this, *path, ray, d, own.point, own.normal, own.selected);
            WeighBlendElements(*path, ray, thread, own.point);
            return true;
        }
        ray.CountMiss();
        return false;
    }

    path->collection.clear();
    CollectGroup(ray, *path, Parent(), thread);
    std::vector<C3dBlob*>& list = path->collection;
    const auto missAll = [&] {
        for (C3dBlob* b : list)
            MarkRayMissed(*b, ray, thread);
        ray.CountMiss();
        return false;
    };

    SFieldSpan span;
    double longestDirection = 0.0;
    std::vector<double>& along = path->along;
    along.clear();
    for (C3dBlob* b : list) {
        const C34Matrix& inverse = b->GetInverseWorldMatrix();
        C3dVector o, d;
        inverse.TransformPoint(ray.origin, o);
        inverse.TransformVector(ray.direction, d);
        AddSphereToSpan(span, o, d);
        double entry = 0.0, exit = 0.0;
        SphereRayRange(o, d, entry, exit);
        longestDirection = std::max(longestDirection, d.Length());
        along.push_back(entry);
        along.push_back(exit);
    }
    if (!span.any || span.end < span.start || span.end - span.start < kBlobMinimumSpan)
        return missAll();

    // The march starts a little beyond the span's start; distances stay those of the ray.
    const double offset = kBlobStartOffset / span.shortestDirection;
    const auto field = [&list](const C3dVector& q) { return BlobGroupField(list.data(), uint32_t(list.size()), q); };
    // The march's samples lie on the ray, where a blob adds nothing outside its sphere's span:
    // those blobs are left out of the sum (the same sum, the zeros not added).
    const double dd = ray.direction.SquaredMag();
    const auto marchField = [&](const C3dVector& q) {
        return SumWithinSpans(q, ray.origin, ray.direction, dd, along.data(), list.size(),
                              [&](size_t i) { return list[i]->Field(q); });
    };
    double t = 0.0;
    C3dVector p;
    // A ray that grazes a sphere has a chord near 0, and a step of it would march without end:
    // the step is never below that of a tenth of the smallest sphere's diameter along the ray.
    const double chord = std::max(span.chord, kBlobChordFloor * 2.0 / longestDirection);
    if (!(dd > 0.0) || !MarchFieldToSurface(ray.origin, ray.direction, span.start + offset, span.end,
                                             kBlobStepOfChord * chord, kBlobBand, marchField, t, p))
        return missAll();
    const C3dVector n = FieldNormal(p, kBlobNormalProbe, field);
    const auto anySelected = [&list] {
        for (C3dBlob* b : list)
            if (C3dObject::IsSelected(b))
                return true;
        return false;
    };
    if (t >= ray.farLimit) {
        if (t >= ray.nearestLimit)
            return missAll();
        const bool selected = anySelected();
        for (C3dBlob* b : list) {
            if (thread < 0)
                b->CacheObjectRay(ray);
            else
                b->CacheObjectRayPerThread(ray);
            *b->Cache_(thread) = SCachedHit{t, p, n, selected};
        }
        path->lastHit.swap(path->collection);
        ray.nearestLimit = t;
        ray.CountMiss();
        return false;
    }
    if (t <= ray.nearLimit)
        return missAll();
    const bool selected = anySelected();
    path->lastHit.swap(path->collection);
    ReportBlobHit(*this, *path, ray, t, p, n, selected);
    WeighBlendElements(*path, ray, thread, p);
    return true;
}

bool C3dBlob::Pick_(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    const double oo = o.x * o.x + o.y * o.y + o.z * o.z;
    if (!(dd > 0.0)) {
        ray.CountMiss();
        return false;
    }
    const double L = -(o.x * d.x + o.y * d.y + o.z * d.z) / dd;
    const double Q = std::sqrt(dd);
    const double D = 1.0 - oo + (Q * L) * (Q * L);
    const C3dVector closest(ray.origin.x + L * ray.direction.x, ray.origin.y + L * ray.direction.y,
                            ray.origin.z + L * ray.direction.z);
    if ((L < 0.0 && oo > 1.0) || D < 0.0 || !(std::fabs(Field(closest)) > 0.5)) {
        ray.CountMiss();
        return false;
    }
    double t = L - std::sqrt(D) / Q;
    if (t < 0.0)
        t = 0.0;
    if (t >= ray.farLimit) {
        if (t > ray.nearestLimit) {
            MarkRayMissed(*this, ray, thread);
        } else {
            if (thread < 0)
                CacheObjectRay(ray);
            else
                CacheObjectRayPerThread(ray);
            Cache_(thread)->distance = t;
            ray.nearestLimit = t;
        }
        ray.CountMiss();
        return false;
    }
    ray.hitDistance = t;
    ray.hitObject = this;
    ray.subObject[0] = ray.subObject[1] = 0;
    ray.hit.worldPoint = C3dVector(ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y,
                                   ray.origin.z + t * ray.direction.z);
    ray.CountHit();
    return true;
}

bool C3dBlob::DrawWireframe(C3dDraw& draw, int32_t, bool fast, bool selected)
{
    if (Flags() & 0x8u)
        return true;
    return DrawShapeTables(draw, *this, gBlobTables[WireframeLevel(fast, selected)]);
}
