// C3dObject: cached bounds, the trajectory hit test, map names, the ray caches and the
// answers of an object that has no surface of its own to the ray tests.

#include "quarn/scene/3dObject.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/Timeline.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/scene/MapList.h"

namespace {

// Operand order matters: swapping a and b negates the result, and the signs in ChordHit's two
// solutions rely on k being d x s.
C3dVector CrossOf(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

C3dVector Scaled(const C3dVector& v, double s) { return C3dVector(v.x * s, v.y * s, v.z * s); }

// Returns null when slot 2 is empty or holds a timeline that is not a w3dLocationTimeline, so a
// caller has to test the result or have gone through IsTrajectoryShown first.
w3dLocationTimeline* ObjectBounds3dPositionTimeline(const C3dObject& o)
{
    return dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
}

// The chord test of the trajectory: the closest points of the ray and the chord AB lie within
// 0.05 of each other, the chord's inside its length. Writes the ray parameter of the ray's
// closest point into r.
bool ChordHit(const C3dVector& a, const C3dVector& b, const C3dVector& o, const C3dVector& d, double& r,
              C3dVector& rayPoint)
{
    // Solves for the closest points of two infinite lines, a + c*s and o - r*d. With a = (0,0,0),
    // b = (10,0,0), o = (4,0,5) and d = (0,0,-1), k is (0,-1,0), c is 4 and r is -5, so both
    // closest points are (4,0,0) and the chord is hit at distance 5.
    const C3dVector ab = b - a;
    const double len = ab.Length();
    // Two coinciding keys give a chord with no direction, and the division by len below would blow
    // up.
    if (-1e-10 < len && len < 1e-10)
        return false;
    const C3dVector s = Scaled(ab, 1.0 / len);
    const C3dVector w = o - a;
    const C3dVector k = CrossOf(d, s);
    const double k2 = C3dVector::Dot(k, k);
    // k vanishes when the ray runs parallel to the chord. There is no single closest pair then,
    // and k2 is the divisor of both c and r.
    if (-1e-10 < k2 && k2 < 1e-10)
        return false;
    const double c = -C3dVector::Dot(k, CrossOf(w, d)) / k2;
    // s has unit length, so c is a distance along the chord and can be compared with len directly.
    // Written as a negated range test, it also rejects a NaN.
    if (!(c >= 0.0 && c <= len))
        return false;
    // r carries the opposite sign of the usual ray parameter: negative lies in front of the
    // origin. It is written before the last tests, so it means something to the caller only when
    // the function returns true.
    r = C3dVector::Dot(k, CrossOf(w, s)) / k2;
    // The hit distance is -r: a chord behind the ray's origin cannot be what the user points at.
    if (r > 0.0)
        return false;
    rayPoint = o - Scaled(d, r);
    const C3dVector chordPoint = a + Scaled(s, c);
    return (chordPoint - rayPoint).Length() <= 0.05;
}

// Built-in suffixes of the map entries (null: the entry gets no name), and the entry of the
// "map names" list that replaces each.
const char* const kMapSuffixes[SMapList::kEntries] = {
    "_diffcol", "_ambicol", "_speccol", nullptr,    nullptr,    "_trancol", "_diffamt", "_ambiamt",
    "_specamt", "_tranamt", "_reflamt", "_bumpamt", nullptr,    nullptr,    nullptr,    nullptr,
    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr};
// Must stay in step with kMapSuffixes: -1 stands exactly where the suffix is null, and NameMaps
// skips those entries before it uses the index. The highest index is 9, hence the demand for at
// least 10 texts there.
const int kMapNameListEntry[SMapList::kEntries] = {0, 1, 2, -1, -1, 3, 4, 5, 6, 7, 8, 9,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// name = stem + suffix, cut to the field.
void SetMapName(SMapEntry& entry, const char* stem, const char* suffix)
{
    const std::string joined = std::string(stem) + suffix;
    // One byte is kept back for the terminator. The cut takes the end of the joined text, so a
    // long stem loses its suffix first.
    const size_t n = std::min(joined.size(), sizeof entry.name - 1);
    std::memcpy(entry.name, joined.data(), n);
    entry.name[n] = '\0';
}

}  // namespace

// An inside-out box: any finite point is below the minimum and above the maximum, so the first
// point added sets both corners. If nothing is added, the box stays inverted, and its size must
// not be computed as if it held something.
SBoundingBox C3dObject::ResetBox()
{
    const double inf = std::numeric_limits<double>::infinity();
    return SBoundingBox{{inf, inf, inf}, {-inf, -inf, -inf}};
}

void C3dObject::ExtendBounds(SBoundingBox&, const C34Matrix&) const {}

const SBoundingBox& C3dObject::FrameBounds()
{
    if (!(flags_ & kFrameBoundsStale))
        return frameBounds_;
    // The lazy fill writes members without a lock, so the bounds have to be asked for once before
    // render threads start reading them.
    assert(!C3dObjectTransform::sRenderRunning && "object caches are filled before a render starts");
    frameBounds_ = ResetBox();
    transform_.validBits = 0;
    ExtendBounds(frameBounds_, transform_.originMatrix);
    // Cleared only after the box is complete; until something sets the flag again, later calls
    // return the cached box.
    flags_ &= ~kFrameBoundsStale;
    return frameBounds_;
}

const SBoundingBox& C3dObject::WorldBounds()
{
    if (!(flags_ & kWorldBoundsStale))
        return worldBounds_;
    assert(!C3dObjectTransform::sRenderRunning && "object caches are filled before a render starts");
    worldBounds_ = ResetBox();
    ExtendBounds(worldBounds_, GetWorldMatrix());
    flags_ &= ~kWorldBoundsStale;
    return worldBounds_;
}

bool C3dObject::IsTrajectoryShown() const
{
    const w3dLocationTimeline* t = ObjectBounds3dPositionTimeline(*this);
    if (!t || t->KeyCount() < 2)
        return false;
    // A child of a "path" object never shows a trajectory of its own, whatever its flags say.
    if (parent_ && parent_->TypeCode() == FourCC("path"))
        return false;
    return (flags_ & kShowTrajectory) || ((flags_ & kShowTrajectorySelected) && (flags_ & kSelected));
}

bool C3dObject::HitTestTrajectory(SRay& ray)
{
    // This check also guarantees a position timeline with at least two keys, so the code below
    // uses the pointer untested and keys - 1 cannot wrap.
    if (!IsTrajectoryShown() || ray.mode == 1)
        return false;
    w3dLocationTimeline* timeline = ObjectBounds3dPositionTimeline(*this);
    const uint32_t keys = timeline->KeyCount();

    C3dVector o = ray.origin, d = ray.direction;
    C34Matrix toParent, fromParent;
    if (parent_) {
        // F^-1 x M undoes the parent's frame: the space the position keys live in.
        toParent = InverseFrameMatrix();
        toParent.PostMultiply(transform_.mainMatrix);
        fromParent = toParent.Inverse();
        // Has to run before the next two reads: it fills the ray's object-space origin and
        // direction, here expressed in the space of the keys. Without a parent the ray is used as
        // it stands.
        TransformRay(ray, toParent);
        o = ray.objectOrigin;
        d = ray.objectDirection;
    }

    const bool loop = timeline->RepeatMode() == 1;
    const uint32_t segments = keys - 1;
    for (uint32_t k = 0; k < segments; ++k) {
        // A loop runs its segments to the key before the last, then back to key 0: its last
        // key repeats the first.
        uint32_t from = k, to = k + 1;
        // With 4 keys the segments are 0-1, 1-2 and 2-0; key 3 is never used as an end point.
        if (loop && k == segments - 1) {
            from = keys - 2;
            to = 0;
        }
        const C3dVector start = timeline->KeyAt(int32_t(from))->value.position;
        const C3dVector end = timeline->KeyAt(int32_t(to))->value.position;
        double r = 0.0;
        C3dVector rayPoint;
        bool hit = false;
        // The mode of the segment's starting key decides its shape: mode 2 is sampled as a curve,
        // any other mode is tested as one straight chord.
        if (GetKeyframeMode(*timeline->KeyAt(int32_t(from))) == 2) {
            w3dCLocationEval follow;
            follow.SetUpSegment(*timeline, int32_t(from), int32_t(to));
            C3dVector previous = start;
            // Splits the curve into 20 chords, each starting where the previous one ended. The
            // limit lies slightly above 1 because repeated adding of 0.05 may overshoot it by
            // rounding, which would drop the last chord.
            for (double u = 0.05; u < 1.000001 && !hit; u += 0.05) {
                C3dVector next;
                if (!PathFollow::PointAt(follow, u, next))
                    break;
                hit = ChordHit(previous, next, o, d, r, rayPoint);
                previous = next;
            }
        } else {
            hit = ChordHit(start, end, o, d, r, rayPoint);
        }
        if (!hit)
            continue;
        // The first chord within reach in front of the ray's origin wins; the far limit is not
        // tested.
        ray.hitDistance = -r;
        // Segments are tried in key order and the first hit returns, so a later segment closer to
        // the origin is not considered.
        ray.hitObject = this;
        ray.subObject[0] = ray.subObject[1] = 0;
        ray.hitDetail = 0;
        ray.hit.objectPoint = rayPoint;
        ray.hit.normal = ray.hit.shadingNormal = Scaled(d, -1.0);
        if (parent_)
            fromParent.TransformPoint(rayPoint, ray.hit.worldPoint);
        else
            ray.hit.worldPoint = rayPoint;
        ray.CountTest();
        return true;
    }
    return false;
}

int32_t C3dObject::ClearMapList(SMapList* list)
{
    if (!list)
        return kErrInvalidParameter;
    // Resets the flag and both words of an entry but leaves its name alone.
    for (SMapEntry& e : list->entries) {
        e.flag = 0;
        e.words[0] = e.words[1] = 0;
    }
    return kNoErr;
}

int32_t C3dObject::FillMapImages(SMapList* list, int32_t, int32_t)
{
    return list ? kNoErr : kErrInvalidParameter;
}

int32_t C3dObject::NameMaps(SMapList* list, int32_t, const char* base, SMapEntry* heightEntry)
{
    if (!list)
        return kErrInvalidParameter;
    // A null base falls back to the object's own name; an empty base is used as given.
    const char* stem = base ? base : Name();
    CIxTextLocal* names = nullptr;
    if (CResourceEnv* resources = HostResources()) {
        names = new CIxTextLocal(*resources, "map names", CIxText::kNone);
        // Suffixes are 8-bit texts: a list of any other kind gives way to the built-in ones.
        if (!names->IsValid() || names->IsWide() || names->Entries() < 10) {
            delete names;
            names = nullptr;
        }
    }
    for (uint32_t i = 0; i < SMapList::kEntries; ++i) {
        if (!kMapSuffixes[i])
            continue;
        // Entry 5, for example, takes text 3 of the list, or "_trancol" without one; a stem "wood"
        // then gives "wood_trancol".
        const char* suffix = names ? names->Text(uint32_t(kMapNameListEntry[i])) : kMapSuffixes[i];
        SetMapName(list->entries[i], stem, suffix);
    }
    delete names;
    if (heightEntry)
        SetMapName(*heightEntry, stem, "_heightmap");
    return kNoErr;
}

void C3dObject::ClearRayCacheForThread(uint32_t thread)
{
    if (thread >= kRenderThreadSlots)
        return;
    for (uint32_t& word : rayCacheMT_[thread].words)
        word = 0;
}

// Clears the single-thread cache only; the per-thread ones go through ClearRayCacheForThread.
void C3dObject::ClearRayCache()
{
    std::memset(rayCacheST_, 0, sizeof rayCacheST_);
}

const double* C3dObject::DeferredHitDistance() const
{
    return const_cast<C3dObject*>(this)->SavedHitDistance();
}

const double* C3dObject::DeferredHitDistanceMT(int32_t thread) const
{
    return const_cast<C3dObject*>(this)->SavedHitDistanceMT(thread);
}

C3dLocation* C3dObject::PositionKeyValue(uint32_t i)
{
    w3dLocationTimeline* t = ObjectBounds3dPositionTimeline(*this);
    if (!t || i >= t->KeyCount())
        return nullptr;
    // Points into the key itself, so writing through it changes the animation.
    return &t->KeyAt(int32_t(i))->value;
}

uint32_t C3dObject::TrajectoryPointCount()
{
    const w3dLocationTimeline* t = ObjectBounds3dPositionTimeline(*this);
    if (!t || t->KeyCount() < 2)
        return 0;
    // A loop's last key repeats the first and is not counted: 4 keys give 3 points, matching the
    // segments HitTestTrajectory walks.
    return t->RepeatMode() == 1 ? t->KeyCount() - 1 : t->KeyCount();
}

void C3dObject::ResetMeshStateBits()
{
    // A group loses only the copied-state bit itself and passes the call down to its children.
    if (TypeCode() == FourCC("grou")) {
        stateFlags_ &= ~kCopiedStateBit;
        for (uint32_t i = 0; i < CountChildren(false); ++i)
            GetChild(i)->ResetMeshStateBits();
        return;
    }
    if (TypeCode() == FourCC("tmsh") && (stateFlags_ & kCopiedStateBit)) {
        stateFlags_ &= ~kCopiedStateBit;
        // Examined only while the copied-state bit was set, so a second call leaves the timelines
        // alone.
        if (stateFlags_ & 0x10000) {
            stateFlags_ &= ~0x10000u;
            Timelines().RemoveAll(true);
        }
    }
}

const SBoundingBox& C3dObject::LocalBounds()
{
    // Not cached: the box is rebuilt on each call in the same member, so a reference from an
    // earlier call sees the new values.
    localBounds_ = ResetBox();
    ExtendBounds(localBounds_, C34Matrix());
    return localBounds_;
}

bool C3dObject::IntersectNearest(SRay&) { return false; }
bool C3dObject::IntersectNearestMT(SRay&) { return false; }
uint32_t C3dObject::IntersectNearestPacketMT(SRayPacket& packet, uint32_t lanes)
{
    uint32_t hit = 0;
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t k) {
        // Lanes go one by one through the single-ray test, and bit k reports lane k: hits in lanes
        // 0 and 2 return 5.
        if (IntersectNearestMT(ray))
            hit |= 1u << k;
    });
    return hit;
}
bool C3dObject::IntersectAll(SRay&) { return false; }
bool C3dObject::IntersectAllMT(SRay&) { return false; }
void C3dObject::CompleteCrossing(SRay&, SCrossing&) {}
void C3dObject::CompleteCrossingMT(SRay&, SCrossing&) {}
bool C3dObject::IsInside(const C3dVector&) { return false; }
bool C3dObject::IsInsideMT(const C3dVector&, int32_t) { return false; }

namespace {
// The saved hit distances of classes that keep none of their own: one for the single-thread
// path and one per render thread, each on a page of its own, so that threads never share a line.
double gSharedSavedHitDistance = 0.0;
CPagedThreadArray<double, kRenderThreadSlots> gSharedSavedHitDistanceMT;
} // namespace

bool C3dObject::Tessellate(std::vector<C3dVector>&, std::vector<C3dVector>&, std::vector<SMeshBuilder>&, int32_t)
{
    return false;
}

bool C3dObject::BuildStaticGeometry(float) { return false; }

// Reports success with zeroed results, so a caller cannot tell from the return value that there is
// no surface mapping.
bool C3dObject::PointToUV(const C3dVector&, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV, int32_t)
{
    u = v = 0.0;
    tangentU = tangentV = C3dVector();
    return true;
}

bool C3dObject::UVToPoint(double, double, C3dVector& point, int32_t)
{
    point = C3dVector();
    return true;
}

void C3dObject::NormalAt(C3dVector&, const C3dVector&, int32_t) {}
double C3dObject::InsideValue(const C3dVector&) { return 0.0; }
double C3dObject::InsideValueMT(const C3dVector& p, int32_t) { return InsideValue(p); }
double C3dObject::LightVolumeValue(SRay&) { return 1.0; }

bool C3dObject::IsRayInside(SRay&)
{
    // An odd count means inside: after 1 or 3 the ray is in, after 2 it is out. Slot 0 belongs to
    // the single-thread path.
    return (insideCounters_[0] & 1) != 0;
}

bool C3dObject::IsRayInsideMT(SRay& ray)
{
    const uint32_t* counter = InsideCounterForThread(ray.threadIndex);
    return counter && (*counter & 1) != 0;
}

bool C3dObject::DrawWireframe(C3dDraw&, int32_t, bool, bool) { return false; }
// Objects that end up here share one slot, so a stored distance lasts only until another of them
// writes.
double* C3dObject::SavedHitDistance() { return &gSharedSavedHitDistance; }
double* C3dObject::SavedHitDistanceMT(int32_t thread)
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &gSharedSavedHitDistanceMT[thread] : nullptr;
}

CCrossingList* C3dObject::CrossingsForThread(int32_t thread)
{
    if (thread < 0 || uint32_t(thread) >= kRenderThreadSlots)
        return nullptr;
    return &crossings_[1 + thread];
}

uint32_t* C3dObject::InsideCounterForThread(int32_t thread)
{
    if (thread < 0 || uint32_t(thread) >= kRenderThreadSlots)
        return nullptr;
    // Thread 0 uses slot 1, because slot 0 is the one IsRayInside reads.
    return &insideCounters_[1 + thread];
}
