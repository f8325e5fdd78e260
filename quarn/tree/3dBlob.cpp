#include "quarn/tree/3dBlob.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fulcrum/core/HostServices.h"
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
#include "quarn/tree/3dBlobGroup.h"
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

bool ApplicationShiftDown()
{
    return HostKeyHeld(EHostKey::kShift);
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
    if (scratchHeld_)
        number_ = TakeBlobNumber();
}

C3dBlob::~C3dBlob()
{
    ClearTouchingBlobs();
    if (scratchHeld_) {
        GiveBackBlobNumber(number_);
        ReleaseBlobScratch();
    }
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
    PutRecordField(data, size, offset, recordWord_);
    PutRecordField<uint8_t>(data, size, offset + 4, IsNegative() ? 1 : 0);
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

const double* C3dBlob::DeferredHitDistance() const { return &single_.hit.distance; }

const double* C3dBlob::DeferredHitDistanceMT(int32_t thread) const
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &threads_[uint32_t(thread)].hit.distance : nullptr;
}

double* C3dBlob::SavedHitDistance() { return &single_.hit.distance; }

double* C3dBlob::SavedHitDistanceMT(int32_t thread)
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &threads_[uint32_t(thread)].hit.distance : nullptr;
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
        if (touching_[i]->blob == other)
            return false;
    return AppendTouchingBlob(other);
}

bool C3dBlob::AppendTouchingBlob(C3dBlob* blob)
{
    return touching_.Grow(STouchingBlob{blob, blob->number_}, 1);
}

bool C3dBlob::GatherGroup(CDynTable<C3dBlob*>& list)
{
    for (uint32_t i = list.Used(); i-- > 0;)
        if (*list[i] == this)
            return true;
    if (!list.Grow(this, 1))
        return false;
    for (uint32_t i = 0; i < touching_.Used(); ++i) {
        C3dBlob* other = touching_[i]->blob;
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
        C3dBlob* other = touching_[i]->blob;
        if (other != this)
            other->Walk_(ray, candidates, perThread);
    }
}

// ---- Ray test ---------------------------------------------------------------------------------

bool C3dBlob::IntersectNearest(SRay& ray) { return Nearest_(ray, -1); }

bool C3dBlob::IntersectNearestMT(SRay& ray)
{
    if (!ray.HasThreadSlot())
        return false;
    return Nearest_(ray, ray.threadIndex);
}

// What one gathering reads and writes: the ray, the path (its list and the marks of the blobs
// met) and the parent whose blobs merge.
struct C3dBlob::SGathering {
    SRay& ray;
    SBlobPath& path;
    const C3dObject* parent;
    bool parentIsGroup;
    int32_t thread;
    bool full = false;  // the list or the marks could not grow: the gathering ends
#if defined(__SSE2__)
    // The ray packed once for the vector slab test, when that is the process's test.
    bool vectorTest = gRayBoxVectorPath;
    __m128 origin = RayBoxDetail::PackedFloats(ray.origin, 0.0f);
    __m128 direction = RayBoxDetail::PackedFloats(ray.direction, 1.0f);
#endif

    // RayHitsBox(box, ray).
    bool Hits(const SBoundingBox& box) const
    {
#if defined(__SSE2__)
        if (vectorTest) {
            float n, f;
            return RayBoxDetail::EntryExitPacked(RayBoxDetail::PackedFloats(box.min, 0.0f),
                                                 RayBoxDetail::PackedFloats(box.max, 0.0f), origin, direction,
                                                 ray.nearLimit, ray.nearestLimit, n, f) != 0;
        }
#endif
        return RayHitsBox(box, ray) != 0;
    }
};

void C3dBlob::CollectGroup(SRay& ray, SBlobPath& path, C3dObject* parent, int32_t thread)
{
    path.collection.clear();
    SGathering gathering{ray, path, parent, IsGroup(parent), thread};
    path.BeginGathering();
    if (!path.MarkMet(number_) || !SharesParent(this, parent))
        return;
    if (!RayHitsBox(WorldBounds(), ray)) {
        MarkRayMissed(*this, ray, thread);
        return;
    }
    if (AppendToBlobList(path.collection, this))
        CollectFrom_(gathering);
}

// The touching blobs of a listed blob, depth first in list order, each met once: one of the
// parent whose box the ray meets is listed and its own touching blobs follow; one the ray's
// box misses is marked missed for the ray.
void C3dBlob::CollectFrom_(SGathering& gathering)
{
    std::vector<uint32_t>& met = gathering.path.met;
    const uint32_t now = gathering.path.gathering;
    // The marks as locals: only a mark that grows the table or a listed blob's own walk moves them.
    uint32_t* marks = met.data();
    size_t marked = met.size();
    const STouchingBlob* entries = touching_.First();
    for (uint32_t i = 0, n = touching_.Used(); i < n; ++i) {
        // This blob was met first, so its own entry is passed over here.
        const STouchingBlob& entry = entries[i];
        if (entry.number < marked) {
            if (marks[entry.number] == now)
                continue;
            marks[entry.number] = now;
        } else {
            if (!gathering.path.MarkMet(entry.number)) {
                gathering.full = true;
                return;
            }
            marks = met.data();
            marked = met.size();
        }
        C3dBlob* other = entry.blob;
        const C3dObject* parent = other->Parent();
        if (gathering.parentIsGroup ? parent != gathering.parent : IsGroup(parent))
            continue;
        if (!gathering.Hits(other->WorldBounds())) {
            MarkRayMissed(*other, gathering.ray, gathering.thread);
            continue;
        }
        if (!AppendToBlobList(gathering.path.collection, other)) {
            gathering.full = true;
            return;
        }
        other->CollectFrom_(gathering);
        if (gathering.full)
            return;
        marks = met.data();
        marked = met.size();
    }
}

namespace {

// The largest magnitude of a vector's components.
double LargestComponent(const C3dVector& v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

// The ray's terms of one blob from its local origin o and direction d, and the blob's share of
// the merged span: AddSphereToSpan, SphereRayRange and the direction's length with the
// quantities they share (d.d, o.o, its square root and the parameter closest to the local
// origin) taken once, each result the same bit for bit.
void SetUpBlobRayTerm(SBlobRayTerm& term, SFieldSpan& span, double& longestDirection)
{
    const C3dVector& o = term.o;
    const C3dVector& d = term.d;
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    const double Q = std::sqrt(dd);
    longestDirection = std::max(longestDirection, Q);
    term.dd = dd;
    term.entry = 1.0;
    term.exit = -1.0;
    term.closest = 0.0;
    if (!(dd > 0.0))
        return;
    const double oo = o.x * o.x + o.y * o.y + o.z * o.z;
    const double L = -(o.x * d.x + o.y * d.y + o.z * d.z) / dd;
    // The bounds only read the closest parameter, their slack far above a rounding of it.
    term.closest = L;
    SphereRayRangeOf(dd, oo, L, term.entry, term.exit);
    AddSphereToSpanOf(span, oo, L, Q);
}

#if defined(__SSE2__)
// SetUpBlobRayTerm for two terms at once: the same operations in the same order, lane by lane,
// each result the same bit for bit (the lanes' divisions and roots are rounded as the scalar
// ones; a lane whose d.d is 0 or whose roots are of negatives is left as the scalar form leaves
// it). The span takes the two in order.
void SetUpBlobRayTermPair(SBlobRayTerm& a, SBlobRayTerm& b, SFieldSpan& span, double& longestDirection)
{
    const __m128d ox = _mm_set_pd(b.o.x, a.o.x), oy = _mm_set_pd(b.o.y, a.o.y), oz = _mm_set_pd(b.o.z, a.o.z);
    const __m128d dx = _mm_set_pd(b.d.x, a.d.x), dy = _mm_set_pd(b.d.y, a.d.y), dz = _mm_set_pd(b.d.z, a.d.z);
    const __m128d one = _mm_set1_pd(1.0), tiny = _mm_set1_pd(1e-9), signBit = _mm_set1_pd(-0.0);
    const __m128d dd = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    const __m128d Q = _mm_sqrt_pd(dd);
    const __m128d oo = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ox, ox), _mm_mul_pd(oy, oy)), _mm_mul_pd(oz, oz));
    const __m128d od = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ox, dx), _mm_mul_pd(oy, dy)), _mm_mul_pd(oz, dz));
    const __m128d L = _mm_div_pd(_mm_xor_pd(od, signBit), dd);
    // SphereRayRangeOf's range.
    const __m128d LL = _mm_mul_pd(L, L);
    const __m128d D = _mm_add_pd(_mm_add_pd(_mm_div_pd(_mm_sub_pd(one, oo), dd), LL),
                                 _mm_mul_pd(tiny, _mm_add_pd(_mm_add_pd(one, _mm_div_pd(oo, dd)), LL)));
    const __m128d h = _mm_sqrt_pd(D);
    const __m128d margin = _mm_mul_pd(tiny, _mm_add_pd(_mm_add_pd(one, _mm_andnot_pd(signBit, L)), h));
    const __m128d entry = _mm_sub_pd(_mm_sub_pd(L, h), margin), exit = _mm_add_pd(_mm_add_pd(L, h), margin);
    // AddSphereToSpanOf's half chord.
    const __m128d QL = _mm_mul_pd(Q, L);
    const __m128d spanD = _mm_add_pd(_mm_sub_pd(one, oo), _mm_mul_pd(QL, QL));
    const __m128d half = _mm_div_pd(_mm_sqrt_pd(spanD), Q);
    alignas(16) double vdd[2], vQ[2], voo[2], vL[2], vD[2], vEntry[2], vExit[2], vSpanD[2], vHalf[2];
    _mm_store_pd(vdd, dd);
    _mm_store_pd(vQ, Q);
    _mm_store_pd(voo, oo);
    _mm_store_pd(vL, L);
    _mm_store_pd(vD, D);
    _mm_store_pd(vEntry, entry);
    _mm_store_pd(vExit, exit);
    _mm_store_pd(vSpanD, spanD);
    _mm_store_pd(vHalf, half);
    SBlobRayTerm* const pair[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        SBlobRayTerm& term = *pair[k];
        longestDirection = std::max(longestDirection, vQ[k]);
        term.dd = vdd[k];
        term.entry = 1.0;
        term.exit = -1.0;
        term.closest = 0.0;
        if (!(vdd[k] > 0.0))
            continue;
        term.closest = vL[k];
        if (vD[k] >= 0.0) {
            term.entry = vEntry[k];
            term.exit = vExit[k];
        }
        if (vL[k] < 0.0 && voo[k] > 1.0)
            continue;
        if (vQ[k] < span.shortestDirection)
            span.shortestDirection = vQ[k];
        if (!(vSpanD[k] < 0.0))
            MergeSphereIntoSpan(span, vL[k], vHalf[k]);
    }
}
#endif

// The terms' set-up of a merged set, in order (SetUpBlobRayTerm), two at a time where SSE2 is.
void SetUpBlobRayTerms(SBlobRayTerm* terms, size_t count, SFieldSpan& span, double& longestDirection)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 1 < count; i += 2)
        SetUpBlobRayTermPair(terms[i], terms[i + 1], span, longestDirection);
#endif
    for (; i < count; ++i)
        SetUpBlobRayTerm(terms[i], span, longestDirection);
}

// The summed field of a ray's merged set at the march's samples, each sample summing the blobs
// whose sphere's ray range holds it (SumWithinSpans), and bounds of it over runs of samples:
// a blob's field falls with its squared local distance, which along the ray is the quadratic
// |o + t d|^2, least at the parameter closest to the local origin. The bounds are widened far
// beyond what rounding can move a sample's point, its parameter or its field, so a run they
// vouch for holds no sample on the other side of 0.5.
class CBlobRaySampler {
public:
    CBlobRaySampler(SBlobPath& path, const SRay& ray, double to)
        : terms_(path.terms.data()), count_(uint32_t(path.terms.size())), origin_(ray.origin),
          direction_(ray.direction), dd_(ray.direction.SquaredMag())
    {
        // The lists are the path's, kept at least as long as the set: read and written here
        // through plain pointers, their lengths kept here.
        try {
            if (path.near.size() < count_)
                path.near.resize(count_);
            if (path.live.size() < count_)
                path.live.resize(count_);
            if (path.liveByEntry.size() < count_)
                path.liveByEntry.resize(count_);
        } catch (...) {
            return;
        }
        near_ = path.near.data();
        live_ = path.live.data();
        byEntry_ = path.liveByEntry.data();
        ready_ = true;
        const double reach = LargestComponent(ray.origin) + std::fabs(to) * LargestComponent(ray.direction);
        // (A ray without a direction is not marched.)
        const double length = dd_ > 0.0 ? std::sqrt(dd_) : 1.0;
        paramSlack_ = 1e-9 * (1.0 + std::fabs(to) + LargestComponent(ray.origin) / length);
        for (uint32_t i = 0; i < count_; ++i) {
            SBlobRayTerm& term = terms_[i];
            const SBlobMatrixMagnitudes g = term.magnitudes ? *term.magnitudes : BlobMatrixMagnitudes(*term.inverse);
            term.slack = kBlobRoundingSlack * (1.0 + g.scale * reach + g.shift);
            term.tolerance = 8.0 * term.slack + term.slack * term.slack;
            term.row = g.row;
            // The set's last negative term, for MarkReaching: its sign is at hand here.
            if (term.sign < 0.0)
                lastNegative_ = i;
            // The march's samples lie beyond the ray's origin, where a term whose sphere the ray
            // misses (an empty range) adds nothing and bounds nothing.
            if (term.entry <= term.exit) {
                live_[liveCount_] = i;
                // The bounds walk the live terms by their entries, from the first on.
                uint32_t k = liveCount_++;
                for (; k > 0 && terms_[byEntry_[k - 1]].entry > term.entry; --k)
                    byEntry_[k] = byEntry_[k - 1];
                byEntry_[k] = i;
            }
        }
    }

    // False when the lists could not be made room for.
    bool Ready() const { return ready_; }

    // The terms whose sphere's ray range can hold a sample in [ta, tb], in the set's order.
    void Narrow(double ta, double tb)
    {
        uint32_t n = 0;
        for (uint32_t k = 0; k < liveCount_; ++k) {
            const uint32_t i = live_[k];
            near_[n] = i;
            n += Overlaps_(terms_[i], ta, tb) ? 1 : 0;
        }
        nearCount_ = n;
    }

    // How far a bound of the field over the samples in [ta, tb] stays on the side of the level
    // that inside names (the field above 0.5 when true, at or below it when false): above 0 only
    // when every sample there has that state. The terms are taken by their entries (a bound
    // summed in any order stays one: its slack is far above the rounding of the sum), up to the
    // first that enters beyond tb; the whole bound is summed, as the march reads its margin.
    double Headroom(double ta, double tb, bool inside) const
    {
        // Overlaps_ by parts: the walk ends at the first term that does not enter by last (every
        // term when last is not a number), the terms before it are held against first only.
        double bound = 0.0;
        const double first = ta - paramSlack_, last = tb + paramSlack_;
        if (!inside) {
            // The most the sum can be: each positive blob at its least distance.
            constexpr double limit = 0.5 - kBlobLevelSlack;
            for (uint32_t k = 0; k < liveCount_; ++k) {
                const SBlobRayTerm& term = terms_[byEntry_[k]];
                if (!(term.entry <= last))
                    break;
                if (term.sign > 0.0 && term.exit >= first)
                    bound += BoundFalloff_(std::max(0.0, Least_(term, ta, tb) - term.tolerance)) + kBlobTermSlack;
            }
            return limit - bound;
        }
        for (uint32_t k = 0; k < liveCount_; ++k) {
            const SBlobRayTerm& term = terms_[byEntry_[k]];
            if (!(term.entry <= last))
                break;
            if (!(term.exit >= first))
                continue;
            if (term.sign < 0.0) {
                bound -= BoundFalloff_(std::max(0.0, Least_(term, ta, tb) - term.tolerance)) + kBlobTermSlack;
            } else if (term.entry <= ta - paramSlack_ && term.exit >= tb + paramSlack_) {
                // The least it can be: a positive blob counts only where every sample holds it,
                // at its greatest distance.
                const double most = std::max(Squared_(term, ta), Squared_(term, tb));
                bound += std::max(0.0, BoundFalloff_(most + term.tolerance) - kBlobTermSlack);
            }
        }
        return bound - (0.5 + kBlobLevelSlack);
    }

    // Where the sum, below 0.5 at ta, may first rise above it in [ta, tb]: the first parameter
    // beyond ta at which a positive blob alone reaches 0.5 (its squared local distance 1/4 there),
    // moved by two Newton steps on the sum of the live terms' falloffs along the ray. Not a number
    // when no positive blob alone reaches 0.5 there. Only a guess: the march vouches for it.
    double GuessCrossing(double ta, double tb) const
    {
        double guess = tb;
        bool any = false;
        for (uint32_t k = 0; k < liveCount_; ++k) {
            const SBlobRayTerm& term = terms_[byEntry_[k]];
            if (term.entry > guess)
                break;
            if (!(term.sign > 0.0))
                continue;
            const double least = Squared_(term, term.closest);
            if (!(least < 0.25))
                continue;
            const double t = term.closest - std::sqrt((0.25 - least) / term.dd);
            if (t >= ta && t <= guess) {
                guess = t;
                any = true;
            }
        }
        if (!any)
            return std::numeric_limits<double>::quiet_NaN();
        for (int step = 0; step < 2; ++step) {
            double sum = -0.5, slope = 0.0;
            for (uint32_t k = 0; k < liveCount_; ++k) {
                const SBlobRayTerm& term = terms_[byEntry_[k]];
                if (term.entry > guess)
                    break;
                if (term.exit < guess)
                    continue;
                const C3dVector p(term.o.x + guess * term.d.x, term.o.y + guess * term.d.y,
                                  term.o.z + guess * term.d.z);
                const double d = p.x * p.x + p.y * p.y + p.z * p.z;
                if (d >= 1.0)
                    continue;
                // The falloff (BoundFalloff_'s, d below 1 here) and its slope along the ray (d's
                // being 2 p.d).
                sum += term.sign * (((17.0 - 4.0 * d) * d - 22.0) * d * (1.0 / 9.0) + 1.0);
                slope += term.sign * ((34.0 - 12.0 * d) * d - 22.0) * (1.0 / 9.0) * 2.0 *
                         (p.x * term.d.x + p.y * term.d.y + p.z * term.d.z);
            }
            if (!(slope > 0.0))
                break;
            const double next = guess - sum / slope;
            if (!(next >= ta && next <= tb))
                break;
            guess = next;
        }
        return guess;
    }

    // The sum at a sample of the ray in Narrow's range.
    double Field(const C3dVector& q) const
    {
        // The parameter is only held against the terms' ranges, whose margins lie far beyond
        // the rounding of a product by the inverse instead of a quotient: a term that either
        // takes in is 0 there (or too small to move a sum that is held against 0.5).
        const double at = ((q.x - origin_.x) * direction_.x + (q.y - origin_.y) * direction_.y +
                           (q.z - origin_.z) * direction_.z) *
                          inverseDd_;
        double sum = 0.0;
        for (uint32_t k = 0; k < nearCount_; ++k) {
            const SBlobRayTerm& term = terms_[near_[k]];
            if (at >= term.entry && at <= term.exit)
                sum += Term_(term, q);
        }
        return sum;
    }

    // The band's side of the sum at the ray's point at t (in Narrow's range), from each term's
    // falloff at its squared local distance along the ray: that distance lies within the term's
    // tolerance of the one a sample's point gives, and the falloff's slope is at most 22/9 in
    // size, so each term lies within 2.5 tolerances and its slack of the sample's term (the terms
    // a sample leaves out, being 0 there, within as much of 0). kUnknown when the sum's
    // allowance reaches over an edge of the band.
    EFieldSide Side(double t, const SFieldBand& band) const
    {
        double sum = 0.0, allowance = kBlobLevelSlack;
        for (uint32_t k = 0; k < nearCount_; ++k) {
            const SBlobRayTerm& term = terms_[near_[k]];
            sum += term.sign * BoundFalloff_(Squared_(term, t));
            allowance += 2.5 * term.tolerance + kBlobTermSlack;
        }
        if (sum + allowance < band.low)
            return EFieldSide::kBelow;
        if (sum - allowance > band.high)
            return EFieldSide::kAbove;
        if (sum - allowance > band.low && sum + allowance < band.high)
            return EFieldSide::kWithin;
        return EFieldSide::kUnknown;
    }

    // The terms whose field can be nonzero within probe (0 or more) of the ray's point at t (on
    // any axis). Each term keeps its squared local distance there for MarkReaching.
    void NarrowToPoint(double t, double probe)
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < count_; ++i) {
            SBlobRayTerm& term = terms_[i];
            term.squaredAtPoint = Squared_(term, t);
            near_[n] = i;
            n += Within_(term, term.squaredAtPoint, probe) ? 1 : 0;
        }
        nearCount_ = n;
    }

    // The normal at NarrowToPoint's point p, h its probe: FieldNormal(p, h) of the whole set's
    // sum (BlobGroupField) bit for bit, the terms NarrowToPoint left out adding exactly 0 at the
    // probes. The six probes are taken term by term: each probe's local point is TransformPoint's
    // sums of the same products (those of the coordinates the probes share taken once), and each
    // probe sums its terms in order.
    C3dVector WholeFieldNormal(const C3dVector& p, double h) const
    {
        // along[a][s]: the probe's coordinate on axis a, a step of -h (s = 0) or +h (s = 1);
        // local[2a + s] and sum[2a + s]: that probe's local point and field.
        const double along[3][2] = {{p.x - h, p.x + h}, {p.y - h, p.y + h}, {p.z - h, p.z + h}};
        double sum[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
#if defined(__SSE2__)
        // The two probes of an axis in the two lanes: the same operations lane by lane.
        const __m128d ax = _mm_set_pd(along[0][1], along[0][0]), ay = _mm_set_pd(along[1][1], along[1][0]),
                      az = _mm_set_pd(along[2][1], along[2][0]);
        const __m128d one = _mm_set1_pd(1.0), four = _mm_set1_pd(4.0), nine = _mm_set1_pd(9.0),
                      seventeen = _mm_set1_pd(17.0), twentyTwo = _mm_set1_pd(22.0);
        __m128d sx = _mm_setzero_pd(), sy = _mm_setzero_pd(), sz = _mm_setzero_pd();
        // sign * FalloffOfSquaredDistance(d), lane by lane (0 beyond 1).
        const auto falloff = [&](__m128d d, __m128d sign) {
            const __m128d cubic = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(seventeen, _mm_mul_pd(four, d)), d), twentyTwo);
            const __m128d f = _mm_add_pd(_mm_div_pd(_mm_mul_pd(cubic, d), nine), one);
            return _mm_mul_pd(sign, _mm_andnot_pd(_mm_cmpgt_pd(d, one), f));
        };
        for (uint32_t k = 0; k < nearCount_; ++k) {
            const SBlobRayTerm& term = terms_[near_[k]];
            const double(&m)[4][3] = term.inverse->m;
            __m128d dx = _mm_setzero_pd(), dy = _mm_setzero_pd(), dz = _mm_setzero_pd();
            for (int c = 0; c < 3; ++c) {
                const double x = p.x * m[0][c], y = p.y * m[1][c], z = p.z * m[2][c], xy = x + y;
                const __m128d yv = _mm_set1_pd(y), zv = _mm_set1_pd(z), shift = _mm_set1_pd(m[3][c]);
                const __m128d px = _mm_mul_pd(ax, _mm_set1_pd(m[0][c])), py = _mm_mul_pd(ay, _mm_set1_pd(m[1][c])),
                              pz = _mm_mul_pd(az, _mm_set1_pd(m[2][c]));
                const __m128d lx = _mm_add_pd(_mm_add_pd(_mm_add_pd(px, yv), zv), shift);
                const __m128d ly = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_set1_pd(x), py), zv), shift);
                const __m128d lz = _mm_add_pd(_mm_add_pd(_mm_set1_pd(xy), pz), shift);
                // The squared distance summed as LocalFalloff sums it: x^2 + y^2, then + z^2.
                dx = c == 0 ? _mm_mul_pd(lx, lx) : _mm_add_pd(dx, _mm_mul_pd(lx, lx));
                dy = c == 0 ? _mm_mul_pd(ly, ly) : _mm_add_pd(dy, _mm_mul_pd(ly, ly));
                dz = c == 0 ? _mm_mul_pd(lz, lz) : _mm_add_pd(dz, _mm_mul_pd(lz, lz));
            }
            const __m128d sign = _mm_set1_pd(term.sign);
            sx = _mm_add_pd(sx, falloff(dx, sign));
            sy = _mm_add_pd(sy, falloff(dy, sign));
            sz = _mm_add_pd(sz, falloff(dz, sign));
        }
        _mm_storeu_pd(sum, sx);
        _mm_storeu_pd(sum + 2, sy);
        _mm_storeu_pd(sum + 4, sz);
#else
        for (uint32_t k = 0; k < nearCount_; ++k) {
            const SBlobRayTerm& term = terms_[near_[k]];
            const double(&m)[4][3] = term.inverse->m;
            double local[6][3];
            for (int c = 0; c < 3; ++c) {
                const double x = p.x * m[0][c], y = p.y * m[1][c], z = p.z * m[2][c], xy = x + y;
                for (int s = 0; s < 2; ++s) {
                    local[s][c] = ((along[0][s] * m[0][c] + y) + z) + m[3][c];
                    local[2 + s][c] = ((x + along[1][s] * m[1][c]) + z) + m[3][c];
                    local[4 + s][c] = (xy + along[2][s] * m[2][c]) + m[3][c];
                }
            }
            for (int q = 0; q < 6; ++q)
                sum[q] += term.sign * FalloffOfSquaredDistance(local[q][0] * local[q][0] + local[q][1] * local[q][1] +
                                                               local[q][2] * local[q][2]);
        }
#endif
        C3dVector n(sum[0] - sum[1], sum[2] - sum[3], sum[4] - sum[5]);
        n.Normalize();
        return n;
    }

    // The terms whose field can be nonzero at NarrowToPoint's point, in order, and the last
    // negative one (reaching it or not). A term that reaches the point is within any probe of it
    // (its radius only grows with the probe), so the reaching ones are found among
    // NarrowToPoint's, which was given a probe of 0 or more.
    bool MarkReaching(SBlobReach& reach) const
    {
        try {
            if (reach.blobs.size() < count_)
                reach.blobs.resize(count_);
        } catch (...) {
            return false;
        }
        uint32_t* blobs = reach.blobs.data();
        uint32_t n = 0;
        for (uint32_t k = 0; k < nearCount_; ++k) {
            const uint32_t i = near_[k];
            const SBlobRayTerm& term = terms_[i];
            blobs[n] = i;
            n += Within_(term, term.squaredAtPoint, 0.0) ? 1 : 0;
        }
        reach.count = n;
        reach.lastNegative = lastNegative_;
        return true;
    }

private:
    // Relative rounding allowance of a local point, and of a field term and of the level.
    static constexpr double kBlobRoundingSlack = 1e3 * 2.220446049250313e-16;
    static constexpr double kBlobTermSlack = 1e-12;
    static constexpr double kBlobLevelSlack = 1e-9;

    static double Term_(const SBlobRayTerm& term, const C3dVector& q)
    {
        C3dVector local;
        return term.sign * LocalFalloff(term.inverse->TransformPoint(q, local));
    }
    // The falloff for bounds: its division by 9 a product, the difference far below the slack.
    static double BoundFalloff_(double d)
    {
        return d > 1.0 ? 0.0 : ((17.0 - 4.0 * d) * d - 22.0) * d * (1.0 / 9.0) + 1.0;
    }
    bool Overlaps_(const SBlobRayTerm& term, double ta, double tb) const
    {
        return term.entry <= tb + paramSlack_ && term.exit >= ta - paramSlack_;
    }
    static double Squared_(const SBlobRayTerm& term, double t)
    {
        const C3dVector p(term.o.x + t * term.d.x, term.o.y + t * term.d.y, term.o.z + t * term.d.z);
        return p.x * p.x + p.y * p.y + p.z * p.z;
    }
    static double Least_(const SBlobRayTerm& term, double ta, double tb)
    {
        return Squared_(term, std::min(tb, std::max(ta, term.closest)));
    }
    // Whether a term's field can be nonzero within probe of a point at the squared local distance.
    static bool Within_(const SBlobRayTerm& term, double squared, double probe)
    {
        const double radius = 1.0 + probe * term.row + 4.0 * term.slack + 1e-9;
        return !(squared > radius * radius);
    }

    SBlobRayTerm* const terms_;
    const uint32_t count_;
    uint32_t* near_ = nullptr;
    uint32_t* live_ = nullptr;
    uint32_t* byEntry_ = nullptr;
    uint32_t nearCount_ = 0;
    uint32_t liveCount_ = 0;
    const C3dVector origin_, direction_;
    const double dd_;
    const double inverseDd_ = dd_ > 0.0 ? 1.0 / dd_ : 0.0;
    double paramSlack_ = 0.0;
    uint32_t lastNegative_ = SBlobReach::kNone;
    bool ready_ = false;
};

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
        blob.PointToUV(hit.objectPoint, hit.u, hit.v, hit.tangentU, hit.tangentV, 0);
    hit.worldPoint = p;
    hit.worldNormal = hit.normal = hit.shadingNormal = n;
    blob.GetWorldMatrix().TransposeTransformVector(hit.objectNormal, n);
    hit.objectNormal.Normalize();
    ray.CountHit();
}

// The weights of the last merged set at p, its dominant blob, and the scratch blob's material.
// reach (when given) lists the blobs whose field can be nonzero at p: the others' field there
// is a zero of their sign, so their weight is an exact 0 and adds nothing to the total; they are
// passed over. Returns the dominant blob (the first one when there is no room for weights;
// null for an empty set).
C3dBlob* WeighBlendElements(SBlobPath& path, const SRay& ray, int32_t thread, const C3dVector& p,
                            const SBlobReach* reach = nullptr)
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
            return list.empty() ? nullptr : list[0];
        }
    }
    const size_t n = list.size();
    std::fill(w.begin(), w.begin() + ptrdiff_t(n), 0.0);
    // Every weight is 0 or above, so the total starts at +0 and leaving out the zeros keeps it.
    const auto forEachReaching = [&](auto&& visit) {
        if (reach)
            for (uint32_t k = 0; k < reach->count; ++k)
                visit(size_t(reach->blobs[k]));
        else
            for (size_t i = 0; i < n; ++i)
                visit(i);
    };
    forEachReaching([&](size_t i) {
        if (list[i]->IsNegative())
            w[i] = -2.0 * list[i]->Field(p);
    });
    // The last negative blob's weight is taken from the positive ones (0 when it is out of reach).
    double negative = 0.0;
    if (reach) {
        if (reach->lastNegative < n)
            negative = w[reach->lastNegative];
    } else {
        for (size_t i = n; i-- > 0;)
            if (list[i]->IsNegative()) {
                negative = w[i];
                break;
            }
    }
    double total = 0.0;
    forEachReaching([&](size_t i) {
        if (!list[i]->IsNegative()) {
            const double f = list[i]->Field(p) - negative;
            w[i] = f > 0.0 ? f : 0.0;
        }
        total += w[i];
    });
    const double scale = total > 0.0 ? 1.0 / total : 2.0;
    size_t dominant = 0;
    double best = 0.0;
    const auto scaleAndRank = [&](size_t i) {
        w[i] *= scale;
        if (w[i] > best + 0.001) {
            best = w[i];
            dominant = i;
        }
    };
    // A weight of 0 stays 0 under a finite scale and never ranks first (best is 0 or above), so
    // only the reaching ones need it then.
    if (std::isfinite(scale))
        forEachReaching(scaleAndRank);
    else
        for (size_t i = 0; i < n; ++i)
            scaleAndRank(i);
    for (size_t i = 0; i < n; ++i)
        list[i]->StampRay(ray, thread);
    auto* dominantMaterial = n ? dynamic_cast<C3dMaterial*>(list[dominant]->Material()) : nullptr;
    C3dBlob* dominantBlob = n ? list[dominant] : nullptr;
    if (!dominantMaterial || (dominantMaterial->Flags() & kBlobUnblendedFlags) || !path.material) {
        path.scratch->SetMaterialUncounted(dominantMaterial);
        return dominantBlob;
    }
    // Only a blend asks whether any of the materials is textured.
    bool textured = false;
    for (size_t i = 0; i < n && !textured; ++i) {
        const auto* m = dynamic_cast<const C3dMaterial*>(list[i]->Material());
        textured = m && m->IsTextured();
    }
    path.material->SetBlend(list.data(), w.data(), uint32_t(n));
    path.material->BlendElements();
    uint32_t flags = dominantMaterial->Flags() | kBlobBlendedFlag;
    flags = textured ? flags | C3dMaterial::kTextured : flags & ~uint32_t(C3dMaterial::kTextured);
    path.material->SetFlags(flags);
    path.scratch->SetMaterialUncounted(path.material);
    return dominantBlob;
}

// Blobs of a merged set in their sum order, the order every sum takes them in.
void SortBlobsBySumOrder(std::vector<C3dBlob*>& list)
{
    for (size_t i = 1; i < list.size(); ++i) {
        C3dBlob* b = list[i];
        const uint64_t order = b->SumOrder();
        size_t j = i;
        for (; j > 0 && list[j - 1]->SumOrder() > order; --j)
            list[j] = list[j - 1];
        list[j] = b;
    }
}

bool AnyBlobSelected(const std::vector<C3dBlob*>& list)
{
    for (C3dBlob* b : list)
        if (C3dObject::IsSelected(b))
            return true;
    return false;
}

// The march of the path's merged set (its collection) along the ray to the first crossing of
// the level, then done(t, point, normal, sampler). False, done not called, when the set has no
// span to march, the march finds no crossing, or a list cannot be made room for. A group's set
// gives its members' matrix magnitudes (path.groupMembers, per blob of the set).
template <class Done>
bool MarchMergedSet(SBlobPath& path, const SRay& ray, Done&& done, const SBlobGroupIndex* group = nullptr)
{
    const std::vector<C3dBlob*>& list = path.collection;
    SFieldSpan span;
    double longestDirection = 0.0;
    std::vector<SBlobRayTerm>& terms = path.terms;
    // The terms are made in place, every field written below or by the sampler (a term left
    // from an earlier set is written over whole).
    try {
        terms.resize(list.size());
    } catch (...) {
        return false;
    }
    SBlobRayTerm* made = terms.data();
    C3dBlob* const* blobs = list.data();
    const uint32_t* members = path.groupMembers.data();
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        C3dBlob* b = blobs[i];
        SBlobRayTerm& term = made[i];
        term.blob = b;
        term.inverse = &b->GetInverseWorldMatrix();
        term.magnitudes = group ? &group->magnitudes[members[i]] : nullptr;
        term.sign = b->Sign();
        TransformOriginAndDirection(*term.inverse, ray.origin, ray.direction, term.o, term.d);
    }
    SetUpBlobRayTerms(made, list.size(), span, longestDirection);
    if (!span.any || span.end < span.start || span.end - span.start < kBlobMinimumSpan)
        return false;

    // The march starts a little beyond the span's start; distances stay those of the ray. Its
    // samples lie on the ray, where a blob adds nothing outside its sphere's span: those blobs
    // are left out of the sum (the same sum, the zeros not added), and runs of samples that the
    // field's bounds keep on one side of the level are not taken.
    const double offset = kBlobStartOffset / span.shortestDirection;
    const double dd = ray.direction.SquaredMag();
    CBlobRaySampler sampler(path, ray, span.end);
    if (!sampler.Ready())
        return false;
    double t = 0.0;
    C3dVector p;
    // A ray that grazes a sphere has a chord near 0, and a step of it would march without end:
    // the step is never below that of a tenth of the smallest sphere's diameter along the ray.
    const double chord = std::max(span.chord, kBlobChordFloor * 2.0 / longestDirection);
    if (!(dd > 0.0) || !MarchVouchedFieldToSurface(ray.origin, ray.direction, span.start + offset, span.end,
                                                    kBlobStepOfChord * chord, kBlobBand, sampler, t, p))
        return false;
    sampler.NarrowToPoint(t, kBlobNormalProbe);
    const C3dVector n = sampler.WholeFieldNormal(p, kBlobNormalProbe);
    done(t, p, n, sampler);
    return true;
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

    CollectGroup(ray, *path, Parent(), thread);
    std::vector<C3dBlob*>& list = path->collection;
    SortBlobsBySumOrder(list);
    const auto missAll = [&] {
        for (C3dBlob* b : list)
            MarkRayMissed(*b, ray, thread);
        ray.CountMiss();
        return false;
    };
    bool result = false;
    const bool crossed =
        MarchMergedSet(*path, ray, [&](double t, const C3dVector& p, const C3dVector& n, CBlobRaySampler& sampler) {
            if (t >= ray.farLimit) {
                if (t >= ray.nearestLimit) {
                    result = missAll();
                    return;
                }
                const bool selected = AnyBlobSelected(list);
                for (C3dBlob* b : list) {
                    if (thread < 0)
                        b->CacheObjectRay(ray);
                    else
                        b->CacheObjectRayPerThread(ray);
                    // Field by field: a whole record built and copied costs a stalled copy per blob.
                    SCachedHit& cached = *b->Cache_(thread);
                    cached.distance = t;
                    cached.point = p;
                    cached.normal = n;
                    cached.selected = selected;
                }
                path->lastHit.swap(path->collection);
                ray.nearestLimit = t;
                ray.CountMiss();
                return;
            }
            if (t <= ray.nearLimit) {
                result = missAll();
                return;
            }
            const bool selected = AnyBlobSelected(list);
            const bool reaching = sampler.MarkReaching(path->reach);
            path->lastHit.swap(path->collection);
            ReportBlobHit(*this, *path, ray, t, p, n, selected);
            WeighBlendElements(*path, ray, thread, p, reaching ? &path->reach : nullptr);
            result = true;
        });
    return crossed ? result : missAll();
}

namespace {

// Calls visit(slot, entry) for each member of the group (by its slot) whose box the ray meets
// between its near limit and its nearest hit so far, by the gatherings' slab test (RayHitsBox),
// with the ray's entry into the box.
template <class Visit>
void ForEachMemberMet(const SBlobGroupIndex& group, const SRay& ray, Visit&& visit)
{
#if defined(__SSE2__)
    if (gRayBoxVectorPath) {
        group.ForEachMet(ray.origin, ray.direction, ray.nearLimit, ray.nearestLimit, visit);
        return;
    }
#endif
    for (uint32_t m = 0; m < group.members.size(); ++m) {
        double n, f;
        if (RayBoxDetail::EntryExitDouble(group.boxes[m], ray.origin, ray.direction, ray.nearLimit, ray.nearestLimit,
                                          n, f))
            visit(group.slotOf[m], n);
    }
}

} // namespace

// The group's members whose boxes the ray meets (the gathering's test) make merged sets: each
// set is a connected part of them, its blobs in their sum order. The sets are
// marched front first (by their front member's entry into its box); a set's crossing beyond
// the ray's near limit and before the nearest so far becomes the nearest, and the members
// whose boxes begin beyond it leave the sets still to come. The nearest crossing is reported
// by its dominant blob, or kept for the grid cell that holds it.
bool C3dBlob::IntersectGroupNearest(SRay& ray, const SBlobGroupIndex& group, bool perThread)
{
    if (perThread && !ray.HasThreadSlot())
        return false;
    const int32_t thread = perThread ? ray.threadIndex : -1;
    SBlobPath* paths = BlobPathFor(thread);
    if (!paths || !paths->scratch || ray.pick || group.members.empty())
        return false;
    SBlobPath& path = *paths;
    if (UsedForRay(ray, thread))
        return false;
    if (HoldsSavedHit(*this, ray, thread)) {
        const SCachedHit& own = *Cache_(thread);
        const double d = own.distance;
        if (d >= ray.nearLimit && d <= ray.farLimit) {
            C3dBlob* reporter = WeighBlendElements(path, ray, thread, own.point);
            ReportBlobHit(reporter ? *reporter : *this, path, ray, d, own.point, own.normal, own.selected);
            return true;
        }
        ray.CountMiss();
        return false;
    }
    const uint32_t count = uint32_t(group.members.size()), words = group.words;
    const auto miss = [&] {
        MarkRayMissed(*this, ray, thread);
        ray.CountMiss();
        return false;
    };
    // (A group's index holds at most 64 words a row, and a slot for each member: see the walks below.)
    if (words > 64 || uint64_t(count) > uint64_t(words) * 64 || group.slotOf.size() != count ||
        group.memberAt.size() != count)
        return miss();
    try {
        if (path.groupHits.size() < words)
            path.groupHits.resize(words);
        if (path.groupSet.size() < words)
            path.groupSet.resize(words);
        if (path.groupEntry.size() < count)
            path.groupEntry.resize(count);
        if (path.groupQueue.size() < count)
            path.groupQueue.resize(count);
        if (path.collection.capacity() < count)
            path.collection.reserve(count);
        if (path.groupMembers.capacity() < count)
            path.groupMembers.reserve(count);
        if (path.lastHit.capacity() < count)
            path.lastHit.reserve(count);
    } catch (...) {
        return miss();
    }
    uint64_t* hits = path.groupHits.data();
    uint64_t* set = path.groupSet.data();
    double* entry = path.groupEntry.data();
    // hits is all 0 between the tests (as made): a test ends only once every member met has
    // left the sets, and then every bit is cleared.
    // The members met, by slot (hits, entry and the rows' walk), and the words of hits that may
    // hold members left, as bits (a group's rows have at most 64 words): the members a ray meets
    // lie near one another, so in a few words, and the walks below read only those words.
    static_assert(SBlobGroupIndex::kMaxMembers <= 64 * 64);
    const uint32_t* memberAt = group.memberAt.data();
    ForEachMemberMet(group, ray, [&](uint32_t s, double at) {
        hits[s / 64] |= 1ull << (s % 64);
        entry[s] = at;
    });
    uint64_t left = 0;
    for (uint32_t w = 0; w < words; ++w)
        left |= uint64_t(hits[w] != 0) << w;
    if (!left)
        return miss();

    double limit = ray.nearestLimit;
    bool found = false, selected = false, reaching = false;
    double bestT = 0.0;
    C3dVector bestP, bestN;
    uint32_t* queue = path.groupQueue.data();  // each slot is queued at most once
    // set (by member) is all 0 between the sets: each set's words are cleared as its blobs are listed.
    for (;;) {
        // The front member of those left, as a walk of them in sum order finds it: the first
        // with the least entry, or the first of all when its entry is not a number (no other is
        // less; looked for only when an entry is not a number). Members beginning beyond the
        // nearest crossing go.
        uint32_t front = SBlobGroupIndex::kNone, frontMember = SBlobGroupIndex::kNone;
        double least = std::numeric_limits<double>::infinity();
        bool unordered = false;
        for (uint64_t ws = left; ws; ws &= ws - 1) {
            const uint32_t w = uint32_t(__builtin_ctzll(ws));
            for (uint64_t bits = hits[w]; bits; bits &= bits - 1) {
                const uint32_t s = w * 64 + uint32_t(__builtin_ctzll(bits));
                const double at = entry[s];
                if (at > limit) {
                    hits[w] &= ~(1ull << (s % 64));
                } else if (at <= least) {
                    const uint32_t m = memberAt[s];
                    if (at < least || m < frontMember) {
                        least = at;
                        frontMember = m;
                        front = s;
                    }
                } else if (!(at > least)) {
                    unordered = true;
                }
            }
            if (!hits[w])
                left &= ~(1ull << w);
        }
        if (unordered) {
            uint32_t first = SBlobGroupIndex::kNone, firstMember = SBlobGroupIndex::kNone;
            for (uint64_t ws = left; ws; ws &= ws - 1) {
                const uint32_t w = uint32_t(__builtin_ctzll(ws));
                for (uint64_t bits = hits[w]; bits; bits &= bits - 1) {
                    const uint32_t s = w * 64 + uint32_t(__builtin_ctzll(bits));
                    if (memberAt[s] < firstMember) {
                        firstMember = memberAt[s];
                        first = s;
                    }
                }
            }
            if (std::isnan(entry[first]))
                front = first;
        }
        if (front == SBlobGroupIndex::kNone)
            break;
        // Its connected part among the members left, through the rows, and the part's members
        // as bits (set), from which they are listed in sum order.
        uint32_t queued = 0;
        const auto join = [&](uint32_t slot) {
            queue[queued++] = slot;
            const uint32_t m = memberAt[slot];
            set[m / 64] |= 1ull << (m % 64);
        };
        hits[front / 64] &= ~(1ull << (front % 64));
        join(front);
        for (uint32_t q = 0; q < queued && left; ++q) {
            const uint64_t* row = group.Row(queue[q]);
            for (uint64_t ws = left; ws; ws &= ws - 1) {
                const uint32_t w = uint32_t(__builtin_ctzll(ws));
                uint64_t joined = row[w] & hits[w];
                if (!joined)
                    continue;
                if (!(hits[w] &= ~joined))
                    left &= ~(1ull << w);
                for (; joined; joined &= joined - 1)
                    join(w * 64 + uint32_t(__builtin_ctzll(joined)));
            }
        }
        // The set's blobs in their sum order, written in place: the lists hold the whole group
        // (reserved above), and the set's members are the queued ones.
        std::vector<C3dBlob*>& list = path.collection;
        list.resize(queued);
        path.groupMembers.resize(queued);
        C3dBlob** listed = list.data();
        uint32_t* placed = path.groupMembers.data();
        C3dBlob* const* members = group.members.data();
        for (uint32_t w = 0; w < words; ++w) {
            if (!set[w])
                continue;
            for (uint64_t bits = set[w]; bits; bits &= bits - 1) {
                const uint32_t m = w * 64 + uint32_t(__builtin_ctzll(bits));
                *listed++ = members[m];
                *placed++ = m;
            }
            set[w] = 0;
        }
        MarchMergedSet(path, ray, [&](double t, const C3dVector& p, const C3dVector& n, CBlobRaySampler& sampler) {
            if (!(t > ray.nearLimit && t < limit))
                return;
            found = true;
            limit = bestT = t;
            bestP = p;
            bestN = n;
            selected = AnyBlobSelected(list);
            reaching = sampler.MarkReaching(path.reach);
            path.lastHit.swap(path.collection);
        }, &group);
    }
    if (!found)
        return miss();
    if (bestT >= ray.farLimit) {
        if (thread < 0)
            CacheObjectRay(ray);
        else
            CacheObjectRayPerThread(ray);
        SCachedHit& cached = *Cache_(thread);
        cached.distance = bestT;
        cached.point = bestP;
        cached.normal = bestN;
        cached.selected = selected;
        ray.nearestLimit = bestT;
        ray.CountMiss();
        return false;
    }
    C3dBlob* reporter = WeighBlendElements(path, ray, thread, bestP, reaching ? &path.reach : nullptr);
    ReportBlobHit(reporter ? *reporter : *this, path, ray, bestT, bestP, bestN, selected);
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
    if (Flags() & kShownAsBox)
        return true;
    return DrawShapeTables(draw, *this, gBlobTables[WireframeLevel(fast, selected)]);
}
