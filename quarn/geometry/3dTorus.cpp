/*
 * Implements a torus round the y axis, given by ring_, the distance from the axis to the tube's
 * centre, and tube_, the tube's radius. Ray tests go to object space, solve a quartic in
 * QuarticCrossings and turn its roots into hits or crossings. The bounding box is derived from the
 * radii and also culls rays, so a change of radius must be followed by UpdateBounds. Both radii
 * can be animated: their timelines are bound to the two fields, saved as separate entries and
 * found again through ids kept in the object's record.
 */
#include "quarn/geometry/3dTorus.h"

#include "garnet/kernel/GarnetGeometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/RootSolvers.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"

namespace {

constexpr double kTorusPi_ = 3.14159265358979323846;
constexpr double kTorusParallel_ = 1e-10;
// Indexed by channel less kTubeChannel, so the tube comes first. Saving, loading and the display
// name all use this order, as does channelIds_.
const char* const kTorusChannelNames_[2] = {"Tor_eMinorRad", "Tor_eMajorRad"};

// The shared wireframe table's last build: resolution and radii.
struct STorusWireState_ {
    uint32_t n = 0;
    double tube = 0.0;
    double ring = 0.0;
} gTorusWire_;

// phi turns round the tube from its top, theta round the y axis from +x towards +z. With ring 2
// and tube 0.5, phi = 0 and theta = 0 give (2, 0.5, 0), and phi = pi / 2 gives (2.5, 0, 0).
C3dVector TorusSurfacePoint_(double ring, double tube, double phi, double theta)
{
    const double s = ring + tube * std::sin(phi);
    return C3dVector(s * std::cos(theta), tube * std::cos(phi), s * std::sin(theta));
}

int CompareCrossingDistance_(const void* a, const void* b)
{
    const double da = static_cast<const SCrossing*>(a)->distance;
    const double db = static_cast<const SCrossing*>(b)->distance;
    // Compares instead of returning the difference, which as an int would turn any gap below 1
    // into 0.
    return da < db ? -1 : (da > db ? 1 : 0);
}

void MakeTorusCacheMesh_(C3dObject& object, SCacheMesh& mesh)
{
    auto& torus = static_cast<C3dTorus&>(object);
    // 63 steps each way make 64 x 64 = 4096 points and 7938 triangles.
    torus.TessellateLocal(mesh.points, mesh.texCoords, mesh.polygons, 63);
    // The cache lives in object space, so its normals do too.
    const double ring = torus.RingRadius();
    mesh.normals.reserve(mesh.points.size());
    for (const C3dVector& p : mesh.points) {
        const double d = std::sqrt(p.x * p.x + p.z * p.z);
        // The normal points from the nearest point of the ring's centre circle to p. On the axis
        // no such point is singled out, so +y is used instead of dividing by 0.
        C3dVector n = d > 0.0 ? C3dVector(p.x - ring * p.x / d, p.y, p.z - ring * p.z / d) : C3dVector(0, 1, 0);
        n.Normalize();
        mesh.normals.push_back(n);
    }
}

} // namespace

void SortCrossingList(CCrossingList& list)
{
    // An empty list never has First() taken. qsort moves records as raw bytes, so SCrossing must
    // stay trivially copyable.
    if (list.Used() > 1)
        std::qsort(list.First(), list.Used(), sizeof(SCrossing), &CompareCrossingDistance_);
}

C3dTorus::~C3dTorus() { delete link_; }

C3dObject* C3dTorus::CreatorCallback() const { return NewValidEntity<C3dTorus>(); }

int32_t C3dTorus::CopyValuesTo(C3dBase* other) const
{
    // A target that is not a torus skips this part and takes the base's values alone. The box is
    // rebuilt from the new radii, not copied.
    if (auto* target = dynamic_cast<C3dTorus*>(other)) {
        target->tube_ = tube_;
        target->ring_ = ring_;
        target->UpdateBounds();
    }
    return C3dObject::CopyValuesTo(other);
}

void C3dTorus::UpdateBounds()
{
    // With ring 2 and tube 0.5 the box is (-2.5, -0.5, -2.5) to (2.5, 0.5, 2.5). Taking fmin and
    // fmax keeps min at or below max even for a negative radius.
    const double outer = ring_ + tube_;
    localBox_.min.Set(std::fmin(-outer, outer), std::fmin(-tube_, tube_), std::fmin(-outer, outer));
    localBox_.max.Set(std::fmax(-outer, outer), std::fmax(-tube_, tube_), std::fmax(-outer, outer));
    // Marks the bounds derived from this box as out of date too.
    SetObjectFlags(kFrameBoundsStale, this, true);
}

void C3dTorus::SetMajorRadius(double value)
{
    ring_ = value;
    UpdateBounds();
}

void C3dTorus::SetMinorRadius(double value)
{
    tube_ = value;
    geometryChanged_ = 1;
    UpdateBounds();
}

// ---- Record and channels --------------------------------------------------------------------

int32_t C3dTorus::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    const uint32_t start = offset;
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    // The mark is looked up at the start of the base's part, since offset has already moved past
    // it.
    const bool foreign = RecordIsForeign(data + start);
    [[maybe_unused]] int32_t version = 0, ids[2] = {0, 0};
    double tube = 0.0, ring = 0.0;
    // The part holds a version at 0, the tube at 4, the ring at 12 and the two ids at 20 and 24.
    // WriteRecord uses the same offsets. Everything goes into locals first, so a damaged part
    // leaves the radii unchanged.
    if (!GetRecordField(data, size, offset, foreign, version) ||
        !GetRecordField(data, size, offset + 4, foreign, tube) ||
        !GetRecordField(data, size, offset + 12, foreign, ring) ||
        !GetRecordField(data, size, offset + 20, foreign, ids[0]) ||
        !GetRecordField(data, size, offset + 24, foreign, ids[1]))
        return kErrDamagedData;
    // Later code divides by tube_ and by ring_ + tube_, so zero, negative and non-finite radii are
    // refused here.
    if (!std::isfinite(tube) || !std::isfinite(ring) || !(tube > 0.0) || !(ring > 0.0))
        return kErrDamagedData;
    offset += kTorusPartSize;
    // Reading a second time would otherwise leak the link of the first read.
    delete link_;
    link_ = NewOrNull_<C3dTorusLink>();
    if (!link_)
        return kErrOutOfMemory;
    // The ids are kept twice because the link is dropped during loading, while Load still needs
    // them afterwards.
    for (int k = 0; k < 2; ++k)
        link_->channelIds[k] = channelIds_[k] = ids[k];
    tube_ = tube;
    ring_ = ring;
    UpdateBounds();
    return kNoErr;
}

int32_t C3dTorus::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    // The first test must precede the subtraction: with size 100 and offset 104 the unsigned
    // difference would wrap to 4294967292 and pass.
    if (offset > size || size - offset < kTorusPartSize)
        return kErrBufferSize;
    PutRecordField<int32_t>(data, size, offset, 1);
    PutRecordField(data, size, offset + 4, tube_);
    PutRecordField(data, size, offset + 12, ring_);
    // These ids are assigned by AddResEntries, which therefore has to run before the record is
    // written.
    PutRecordField(data, size, offset + 20, channelIds_[0]);
    PutRecordField(data, size, offset + 24, channelIds_[1]);
    offset += kTorusPartSize;
    return kNoErr;
}

int32_t C3dTorus::AddResEntries(C3dEntityStore& store)
{
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t k = 0; k < 2; ++k) {
        // A channel without keys keeps id 0, which Load reads as having no timeline.
        channelIds_[k] = 0;
        const w3dCTimelineBase* t = Timelines().Timeline(int32_t(kTubeChannel + k));
        if (!t || t->KeyCount() == 0)
            continue;
        if (int32_t err = FindFreeChannelResourceId(store, kTorusChannelNames_[k], channelIds_[k]))
            return err;
        context.timeline = Timelines().Timeline(int32_t(kTubeChannel + k));
        context.SetEntry(kTorusChannelNames_[k], channelIds_[k]);
        if (int32_t err = WriteDoubleTimelineEntry(context))
            return err;
    }
    return C3dObject::AddResEntries(store);
}

int32_t C3dTorus::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = C3dObject::Load(store, id))
        return err;
    // The base's load has read the record, which kept the link's ids in the torus too, and has
    // dropped the link records when done with its own channels.
    const int32_t ids[2] = {channelIds_[0], channelIds_[1]};
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t k = 0; k < 2; ++k) {
        if (!ids[k])
            continue;
        // The timeline has to exist before its keys can be read into it.
        if (int32_t err = CreateChannelTimeline(kTubeChannel + k))
            return err;
        context.timeline = Timelines().Timeline(int32_t(kTubeChannel + k));
        context.SetEntry(kTorusChannelNames_[k], ids[k]);
        if (int32_t err = ReadScalarKeys(context))
            return err;
    }
    DropLoadLink();
    UpdateBounds();
    return kNoErr;
}

void C3dTorus::DropLoadLink()
{
    delete link_;
    // With link_ null, neither a second drop nor the destructor deletes the link again.
    link_ = nullptr;
    C3dObject::DropLoadLink();
}

int32_t C3dTorus::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dObject::CreateChannelTimeline(channel))
        return err;
    // The timeline receives the address of the field itself, so it must not outlive this torus or
    // be used by another without BindTimelines.
    if (channel == kTubeChannel)
        return Timelines().AddDoubleTimeline(int32_t(channel), &tube_, SharedLerpEval<double>());
    if (channel == kRingChannel)
        return Timelines().AddDoubleTimeline(int32_t(channel), &ring_, SharedLerpEval<double>());
    return kNoErr;
}

void C3dTorus::BindTimelines()
{
    C3dObject::BindTimelines();
    w3dCTimelineList& list = Timelines();
    // The count is checked before the index is used, and the cast skips an empty slot or a
    // timeline of another type. Rebinding makes each timeline work on this object's radii and not
    // on those it was bound to before.
    if (list.Count() > kTubeChannel)
        if (auto* t = dynamic_cast<w3dCDoubleTimeline*>(list.Timeline(int32_t(kTubeChannel))))
            t->BindValue(&tube_);
    if (list.Count() > kRingChannel)
        if (auto* t = dynamic_cast<w3dCDoubleTimeline*>(list.Timeline(int32_t(kRingChannel))))
            t->BindValue(&ring_);
}

int32_t C3dTorus::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel != kTubeChannel && channel != kRingChannel)
        return C3dObject::GetChannelName(channel, text, size);
    const uint32_t entry = channel - kTubeChannel;
    return CopyChannelDisplayName(8, entry, kTorusChannelNames_[entry], text, size);
}

int32_t C3dTorus::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    if (PendingKeyFlags() == 0)
        return kNoErr;
    const bool animating = C3dCompanionHost::sCurrent && C3dCompanionHost::sCurrent->AnimationMode();
    // Outside animation mode only the low byte of force counts: 1 records the keys, 0x100 does
    // not.
    if (!animating && (force & 0xFF) == 0)
        return kNoErr;
    for (uint32_t channel : {kTubeChannel, kRingChannel}) {
        const uint32_t bit = 1u << channel;
        if (!(PendingKeyFlags() & bit))
            continue;
        if (int32_t err = SetKeyAtTime(t, changed, int32_t(channel)))
            return err;
        // The bit is cleared only once its key is set, so after an error that channel is still
        // pending. Clearing it also keeps the base, called below with whatever bits remain, from
        // handling it again.
        SetPendingKeyFlags(PendingKeyFlags() & ~bit);
    }
    return PendingKeyFlags() ? C3dObject::AutoRecordKeys(t, changed, redraw, force) : kNoErr;
}

// ---- Ray tests ------------------------------------------------------------------------------

uint32_t C3dTorus::QuarticCrossings(const SRay& ray, double t[4]) const
{
    // Finds where the object-space ray meets the surface, in four steps: cull against the box,
    // move the origin close to the torus, solve the quartic there, and convert the roots back. The
    // results are parameters of the original ray, not limited to its range and possibly negative.
    // t needs room for four values, and callers assume no order among them.
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& v = ray.objectDirection;
    const SBoundingBox& b = localBox_;
    const double oc[3] = {o.x, o.y, o.z}, vc[3] = {v.x, v.y, v.z};
    const double lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
    // A ray that runs parallel to a pair of box faces and starts outside them can never get
    // between them.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(vc[k]) < kTorusParallel_ && (oc[k] < lo[k] || oc[k] > hi[k]))
            return 0;

    // Move the origin to where the ray enters the cylinder round the box.
    const double rho = b.max.x + 0.1 * b.max.x;
    // The cylinder is a tenth wider than the torus: an outer radius of 2.5 gives rho 2.75 and rho2
    // 7.5625.
    const double rho2 = rho * rho;
    double s = std::numeric_limits<double>::infinity();
    bool entered = false;
    if (std::fabs(v.y) >= kTorusParallel_) {
        // The cap with the smaller parameter is the one entered, and it counts only if the ray
        // crosses it inside the cylinder. For ring 2, tube 0.5, origin (2, 5, 0) and direction (0,
        // -1, 0), tTop is 4.5 and tBot 5.5, so s = 4.5.
        const double tTop = (b.max.y - o.y) / v.y;
        const double tBot = (b.min.y - o.y) / v.y;
        auto insidePlane = [&](double tp) {
            const double x = o.x + tp * v.x, z = o.z + tp * v.z;
            return rho2 > x * x + z * z;
        };
        if (insidePlane(tBot) && tBot < tTop) {
            s = tBot;
            entered = true;
        } else if (insidePlane(tTop) && tBot >= tTop) {
            s = tTop;
            entered = true;
        }
    }
    // Not entered through a cap, so the ray comes in through the side or misses; the quadratic
    // finds the side's crossings in x and z.
    if (!entered) {
        double roots[2];
        const double a = v.x * v.x + v.z * v.z;
        const double bq = 2.0 * (o.x * v.x + o.z * v.z);
        const double c = o.x * o.x + o.z * o.z - rho2;
        if (SolveQuadraticAscending(a, bq, c, roots) == 0)
            return 0;
        if (roots[0] < s)
            s = roots[0];
        // If both side crossings lie below the box, or both above it, the ray is at no time within
        // the torus's height while inside the cylinder.
        const double y1 = o.y + roots[0] * v.y, y2 = o.y + roots[1] * v.y;
        if ((y1 < b.min.y && y2 < b.min.y) || (y1 > b.max.y && y2 > b.max.y))
            return 0;
    }

    // The quartic in a frame scaled to the outer radius, where its coefficients are of size about
    // 1 whatever the radii: the solver's tolerances hold from the smallest torus to the largest.
    const double unit = 1.0 / (ring_ + tube_);
    const C3dVector p((o.x + s * v.x) * unit, (o.y + s * v.y) * unit, (o.z + s * v.z) * unit);
    // A scaled world matrix can leave the object-space direction longer or shorter than 1. It is
    // normalised for the solver and its length is put back when the roots are converted.
    const double length = v.Length();
    const C3dVector u(v.x / length, v.y / length, v.z / length);
    const double ring = ring_ * unit, tube = tube_ * unit;
    const double R2 = ring * ring;
    const double W = u.x * u.x + u.y * u.y + u.z * u.z;
    const double P = u.x * p.x + u.y * p.y + u.z * p.z;
    const double V = u.x * p.x + u.z * p.z;
    const double S = u.x * u.x + u.z * u.z;
    const double U = p.x * p.x + p.z * p.z;
    const double X = p.x * p.x + p.y * p.y + p.z * p.z + R2 - tube * tube;
    // Coefficients of (|q|^2 + R2 - tube^2)^2 = 4 R2 (q.x^2 + q.z^2) for q = p + lambda u,
    // constant term first. In the example above p is (0.8, 0.2, 0), ring 0.8 and tube 0.2, which
    // gives 0, -1.024, 2.72, -0.8, 1 with the real roots 0 and 0.4.
    const double c[5] = {X * X - 4.0 * R2 * U, 4.0 * P * X - 8.0 * R2 * V, 2.0 * W * X + 4.0 * P * P - 4.0 * R2 * S,
                         4.0 * W * P, W * W};
    double lambda[4];
    const int32_t n = SolveQuarticFerrari(c, lambda);
    // Undoes the scale and the normalising, then adds the shift of the origin: the roots 0 and 0.4
    // become 4.5 and 4.5 + 0.4 / 0.4 = 5.5, the top and bottom of the tube.
    for (int32_t i = 0; i < n; ++i)
        t[i] = s + lambda[i] / (unit * length);
    // A negative count from the solver is treated as no crossing.
    return uint32_t(n < 0 ? 0 : n);
}

// The gradient of ((rp - ring_)^2 + y^2) / tube_^2, of length 2 / tube_ on the surface, so callers
// that need a unit normal must normalise it. p must not lie on the y axis, where rp is 0.
C3dVector C3dTorus::LocalNormal(const C3dVector& p) const
{
    const double rp = std::sqrt(p.x * p.x + p.z * p.z);
    const double k = 2.0 * (rp - ring_) / (rp * tube_ * tube_);
    return C3dVector(k * p.x, 2.0 * p.y / (tube_ * tube_), k * p.z);
}

STextureValues C3dTorus::HitTexture(const C3dVector& p) const
{
    // A separate mapping from PointToUV, and its values can be negative. With ring 2 and tube 0.5,
    // the point (0, 0, 2.5) gives u = 0 and v = -0.25 here.
    STextureValues tex;
    double u;
    if (p.z != 0.0) {
        u = std::atan(-p.x / p.z);
        if (p.z < 0.0)
            u += kTorusPi_;
    } else {
        u = p.x < 0.0 ? 0.0 : 1.5707963268;
    }
    tex.u = u / (2.0 * kTorusPi_);
    const double e = std::sqrt(p.x * p.x + p.z * p.z) - ring_;
    if (e != 0.0)
        tex.v = 1.0 - (std::atan((tube_ - p.y) / e) / kTorusPi_ + 1.0);
    else
        tex.v = p.y > 0.0 ? 0.0 : -0.5;
    tex.tangentU.Set(-p.z, e, 0.0);
    tex.tangentV.Set(p.y / tube_, e / tube_, 0.0);
    return tex;
}

bool C3dTorus::NearestHit(SRay& ray, int32_t thread)
{
    // Must come first: everything below works on the object-space origin and direction that this
    // fills in.
    TakeRayIntoObjectSpace(*this, ray);
    double* saved = thread < 0 ? &saved_ : savedMT_.At(thread);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& v = ray.objectDirection;
    auto writeHit = [&](double t) {
        const C3dVector p(o.x + t * v.x, o.y + t * v.y, o.z + t * v.z);
        C3dVector n = LocalNormal(p);
        n.Normalize();
        WriteRayHit(*this, ray, t, p, n, HitTexture(p));
        return true;
    };
    // A distance kept from an earlier call for this ray answers without solving the quartic again.
    // It is a hit only if strictly inside the present range; otherwise a miss is counted.
    if (HoldsSavedHit(*this, ray, thread)) {
        if (saved && ray.nearLimit < *saved && *saved < ray.farLimit)
            return writeHit(*saved);
        ray.CountMiss();
        return false;
    }
    double roots[4];
    const uint32_t n = QuarticCrossings(ray, roots);
    // The search runs up to nearestLimit, not farLimit; ChooseHitCandidate then decides whether
    // the root found is a hit for this call, and any other outcome returns false.
    double limit = ray.nearestLimit;
    bool found = false;
    for (uint32_t i = 0; i < n; ++i)
        if (ray.nearLimit < roots[i] && roots[i] < limit) {
            limit = roots[i];
            found = true;
        }
    if (!found) {
        MissRay(*this, ray, thread, true);
        return false;
    }
    if (ChooseHitCandidate(*this, ray, thread, limit, saved, true) != EHitChoice::kHit)
        return false;
    return writeHit(limit);
}

bool C3dTorus::AllCrossings(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    double roots[4];
    const uint32_t n = QuarticCrossings(ray, roots);
    // A solid is bounded by pairs of crossings, so a lone root adds nothing. The result is true on
    // every path; trouble shows only in the ray's failure count.
    if (n < 2)
        return true;
    CCrossingList* list = thread < 0 ? &Crossings() : CrossingsForThread(thread);
    if (!list) {
        ray.CountFailure();
        return true;
    }
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& v = ray.objectDirection;
    for (uint32_t i = 0; i < n; ++i) {
        const C3dVector p(o.x + roots[i] * v.x, o.y + roots[i] * v.y, o.z + roots[i] * v.z);
        const SCrossing crossing = MakeCrossing(*this, ray, roots[i], p, LocalNormal(p), HitTexture(p));
        // When the list cannot grow, the crossings already inserted stay and the rest are given
        // up.
        if (!InsertHitRecords(1, *list, list->Used(), &crossing)) {
            ray.CountFailure();
            break;
        }
    }
    // The roots may come in any order, so the list is sorted by distance once all are in.
    SortCrossingList(*list);
    return true;
}

double C3dTorus::LocalInsideValue(const C3dVector& q)
{
    // 1 on the tube's centre circle, 0 on the surface and negative outside: with ring 2 and tube
    // 0.5, (2.25, 0, 0) gives 0.5.
    const double e = std::sqrt(q.x * q.x + q.z * q.z) - ring_;
    return 1.0 - std::sqrt(e * e + q.y * q.y) / tube_;
}

bool C3dTorus::LocalIsInside(const C3dVector& q)
{
    if (!(-tube_ < q.y && q.y < tube_))
        return false;
    // The half-width allowed at this height, falling along a cosine from tube_ at y = 0 to 0 at
    // |y| = tube_. With tube 0.5 and y = 0.25 it is about 0.354.
    const double h = tube_ * std::cos(std::fabs(q.y) / tube_ * 1.570796326795);
    const double d = std::sqrt(q.x * q.x + q.z * q.z);
    return ring_ - h < d && d < ring_ + h;
}

// ---- Mapping --------------------------------------------------------------------------------

bool C3dTorus::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                         int32_t patch)
{
    if (p.z < 0.0)
        u = std::atan2(-p.z, p.x) / (2.0 * kTorusPi_);
    else if (p.z > 0.0)
        u = std::atan2(-p.z, p.x) / (2.0 * kTorusPi_) + 1.0;
    else
        u = (patch == 0 || patch == 2) ? 1.0 : 0.0;
    const double s = std::sqrt(p.x * p.x + p.z * p.z) - ring_;
    // Clamped because rounding can put p.y / tube_ just past 1, where asin gives NaN. The angle
    // covers only a quarter turn each way, so the signs of y and s pick the quadrant: with tube
    // 0.5 and y = 0.25, v is about 0.083 on the outer side and 0.417 on the inner.
    const double a = std::asin(std::fmax(-1.0, std::fmin(1.0, p.y / tube_))) / (2.0 * kTorusPi_);
    if (p.y > 0.0)
        v = s < 0.0 ? 0.5 - a : a;
    else if (p.y < 0.0)
        v = s < 0.0 ? 0.5 - a : a + 1.0;
    else
        v = s <= 0.0 ? 0.5 - a : ((patch == 2 || patch == 3) ? 1.0 : 0.0);
    tangentU.Set(-p.z, s, 0.0);
    tangentV.Set(p.y / tube_, s / tube_, 0.0);
    return true;
}

bool C3dTorus::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    // v turns round the tube from its top and u round the axis from +x, so (0, 0) gives (ring_,
    // tube_, 0).
    point = TorusSurfacePoint_(ring_, tube_, 2.0 * kTorusPi_ * v, 2.0 * kTorusPi_ * u);
    return true;
}

void C3dTorus::NormalAt(C3dVector& normal, const C3dVector& p, int32_t)
{
    const float d = float(std::sqrt(p.x * p.x + p.z * p.z));
    const float ring = float(ring_);
    // Subtracts the nearest point of the ring's centre circle, which needs a p off the y axis,
    // since d is the divisor.
    C3dVector local(p.x - ring * p.x / d, p.y, p.z - ring * p.z / d);
    local.Normalize();
    NormalToWorld(normal, local);
}

// ---- Bounds, mesh and wireframe -------------------------------------------------------------

void C3dTorus::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // The ring's circle widened by the tube's ball: the exact box under the matrix.
    box = ResetBox();
    ExtendByRoundShape(box, m, C3dVector(0, 0, 0), ring_, tube_, 0.0);
}

bool C3dTorus::TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                               std::vector<SMeshBuilder>& polygons, int32_t n)
{
    if (n < 1)
        return false;
    // New points and texture coordinates go after what the lists hold, and the triangle indices
    // are offset to match.
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    for (int32_t i = 0; i <= n; ++i)
        for (int32_t j = 0; j <= n; ++j) {
            // i goes round the tube and j round the axis. Both include their end value, so the
            // seam points are stored twice and can carry texture coordinates 0 and 1.
            points.push_back(TorusSurfacePoint_(ring_, tube_, i * 2.0 * kTorusPi_ / n, j * 2.0 * kTorusPi_ / n));
            texCoords.emplace_back(double(j) / n, double(n - i) / n, 0.0);
        }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // f and e are opposite corners of one cell, and both triangles share that diagonal.
            // With n = 2, the first cell has f = 0 and e = 4 and gives the triangles 0, 3, 4 and
            // 0, 4, 1.
            const int32_t f = i * (n + 1) + j;
            const int32_t e = (i + 1) * (n + 1) + j + 1;
            polygons.push_back(MakeIndexedTriangle(p0 + f, p0 + e - 1, p0 + e, t0 + f, t0 + e - 1, t0 + e));
            polygons.push_back(MakeIndexedTriangle(p0 + f, p0 + e, p0 + f + 1, t0 + f, t0 + e, t0 + f + 1));
        }
    return false;
}

bool C3dTorus::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                          std::vector<SMeshBuilder>& polygons, int32_t n)
{
    // Only the points added by this call are taken into world space; those already in the list
    // must stay as they are.
    const size_t first = points.size();
    TessellateLocal(points, texCoords, polygons, n);
    const C34Matrix& world = GetWorldMatrix();
    for (size_t i = first; i < points.size(); ++i)
        points[i] = TransformPoint34(points[i], world);
    return false;
}

bool C3dTorus::BuildStaticGeometry(float displacement)
{
    BuildShapeCache(*this, displacement, 0.025f, false, {30, 80}, MakeTorusCacheMesh_);
    return true;
}

bool C3dTorus::DrawWireframe(C3dDraw& draw, int32_t, bool fast, bool selected)
{
    if (!gTorusTables)
        return false;
    const uint32_t n = WireframeResolution(WireframeLevel(fast, selected));
    // All tori share one table, so it is rebuilt whenever the last build had another resolution or
    // other radii, and drawn straight afterwards. Drawing two different tori in turn rebuilds it
    // each time.
    if (n != gTorusWire_.n || tube_ != gTorusWire_.tube || ring_ != gTorusWire_.ring) {
        gTorusWire_ = {n, tube_, ring_};
        BuildTorusWireframe(*gTorusTables, n, ring_, tube_);
    }
    return DrawShapeTables(draw, *this, gTorusTables);
}
