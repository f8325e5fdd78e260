/*
 * Lets one scene object stand for its members, combining them as solids along each ray when it is
 * a boolean group. IntersectNearest clears the group's own crossing list and has IntersectAll_
 * test the members, merge their crossings by role in a workspace and fill that list, from which
 * one crossing is reported or kept for a later segment. Thread -1 means the single-thread path;
 * other numbers pick per-thread lists, caches and workspaces, which all groups share. The two
 * cached boxes must be invalidated when members change. The rest covers records, inside tests,
 * copies, preview drawing and hiding converted members.
 */
#include "quarn/scene/3dGroup.h"

#include <algorithm>
#include <iterator>

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/MultiProcessor.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/BooleanWorkspace.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/3dDraw.h"

namespace {

// The workspaces shared by all groups: one for the single-thread path, one per processor for
// the render threads. They live from the first group to the last; a last group that goes
// while a render runs leaves them for the render's threads (the next group finds them).
struct SSharedWorkspaces {
    std::unique_ptr<SBooleanWorkspace> single;
    std::unique_ptr<SBooleanWorkspace> perThread[C3dGroup::kMaxThreads];
    // A plain integer without a lock, so groups must not be created or destroyed on two threads at
    // once.
    uint32_t liveGroups = 0;
};
SSharedWorkspaces gShared;

constexpr uint32_t kHiddenMember = C3dObject::kHidden;

bool GroupIsGroup(const C3dObject* o) { return o && o->TypeCode() == FourCC("grou"); }

// The first matching bit wins, so an object flagged both positive and negative counts as positive;
// IsBooleanGroup and IsInsideMT rank positive first as well. The result indexes the workspace's
// role tables, hence -1 must be filtered out before use.
int32_t RoleOf(uint32_t attributes)
{
    if (attributes & C3dObject::kPositiveRole) return kRolePositive;
    if (attributes & C3dObject::kNegativeRole) return kRoleNegative;
    if (attributes & C3dObject::kIntersectingRole) return kRoleIntersecting;
    return -1;
}

// The sign is tested before the cast, because -1 as unsigned would become 4294967295. With zero
// slots no thread passes.
bool ThreadHasSlot(int32_t thread, uint32_t slots) { return thread >= 0 && uint32_t(thread) < slots; }

// Render threads never outnumber the processors the group sized its tables for.
bool RayHasSlot(const SRay& ray, uint32_t slots)
{
    // Stops a debug build at once; where asserts are compiled out, the return value still makes
    // the callers refuse the ray rather than index past their tables.
    assert(ThreadHasSlot(ray.threadIndex, slots) && "a ray's thread index lies outside the group's tables");
    return ThreadHasSlot(ray.threadIndex, slots);
}

}  // namespace

C3dGroup::C3dGroup()
{
    // The workspaces may already exist, from other groups or left over by a last group that went
    // during a render, so each is made only when absent.
    if (!gShared.single)
        gShared.single.reset(new SBooleanWorkspace);
    uint32_t processors = CMultiProcessor::GetNumberOfProcessors();
    if (processors > kMaxThreads)
        processors = kMaxThreads;
    // On one processor no tables are made and threadSlots_ stays 0, which makes the MT ray entry
    // points turn every ray away. With 12 processors the count is first cut to kMaxThreads, giving
    // 8 slots.
    if (processors >= 2) {
        cachedCrossingMT_.reset(new SCrossing[processors]);
        threadSlots_ = processors;
        for (uint32_t i = 0; i < processors; ++i)
            if (!gShared.perThread[i])
                gShared.perThread[i].reset(new SBooleanWorkspace);
    }
    ++gShared.liveGroups;
}

C3dGroup::~C3dGroup()
{
    // The count is lowered first in the condition, so it drops even when a running render keeps
    // the workspaces alive.
    if (--gShared.liveGroups == 0 && !C3dObjectTransform::sRenderRunning.load()) {
        gShared.single.reset();
        for (auto& w : gShared.perThread)
            w.reset();
    }
}

uint32_t C3dGroup::LiveGroups() { return gShared.liveGroups; }

bool C3dGroup::WorkspacesExist() { return gShared.single != nullptr; }

SBooleanWorkspace* C3dGroup::SharedWorkspace(int32_t thread)
{
    if (thread < 0)
        return gShared.single.get();
    // Bounded by kMaxThreads and not by one group's slots, as this is static; a slot that was
    // never filled gives null.
    return uint32_t(thread) < kMaxThreads ? gShared.perThread[thread].get() : nullptr;
}

int32_t C3dGroup::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    const uint32_t start = offset;
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    // 0x400000 is kConversionResult and also one of the two bits in kNoCrossingTest, so a group
    // that kept it after loading would be left out of the crossing tests.
    SetAttributeFlag(0x400000, this, false);
    // The first comparison guards the subtraction: with size 8 and offset 10, size - offset would
    // wrap to 4294967294 and pass for plenty of room.
    if (size < offset || size - offset < 4)
        return kErrDamagedData;
    int32_t order;
    // The first four bytes of the object's record serve as a byte order mark: they read as 1 when
    // the data has this machine's order, and as 0x01000000 when it is reversed.
    std::memcpy(&order, data + start, 4);
    [[maybe_unused]] int32_t word;  // stored as 1; nothing reads it
    std::memcpy(&word, data + offset, 4);
    if (order != 1)
        word = ByteFlip_(word);
    offset += 4;
    // The boxes describe the state before the read, so both must be computed again.
    groupBoundsValid_ = 0;
    booleanBoundsValid_ = 0;
    return kNoErr;
}

int32_t C3dGroup::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    if (size < offset || size - offset < 4)
        return kErrBufferSize;
    // Written in the machine's own byte order; a reader tells the order from the start of the
    // record.
    const int32_t one = 1;
    std::memcpy(data + offset, &one, 4);
    offset += 4;
    return kNoErr;
}

int32_t C3dGroup::NotifyChanged(uint32_t serial, uint32_t what)
{
    // Both boxes are dropped before the change is passed on, so whoever asks for bounds during the
    // base call gets them computed afresh instead of the old ones.
    groupBoundsValid_ = 0;
    booleanBoundsValid_ = 0;
    return C3dObject::NotifyChanged(serial, what);
}

int32_t C3dGroup::NotifyParent()
{
    SetObjectFlags(kFrameBoundsStale | kWorldBoundsStale, this, true);
    groupBoundsValid_ = 0;
    booleanBoundsValid_ = 0;
    return C3dObject::NotifyParent();
}

void C3dGroup::MarkDirty() { groupBoundsValid_ = 0; }

uint32_t C3dGroup::PrimitiveCount() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < CountChildren(false); ++i) {
        const C3dObject* m = GetChild(i);
        if (!(m->AttributeFlags() & kHiddenMember) && !(m->StateFlags() & kHiddenByConversion))
            n += m->PrimitiveCount();
    }
    return n;
}

// Hidden members are ignored and sub-groups are judged by their contents, not by their own type. A
// group that is empty or has only hidden members therefore passes.
bool C3dGroup::AllMembersAre(const C3dObject* group, uint32_t family, uint32_t type)
{
    for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
        const C3dObject* m = group->GetChild(i);
        if (m->AttributeFlags() & kHiddenMember)
            continue;
        if (GroupIsGroup(m)) {
            if (!AllMembersAre(m, family, type))
                return false;
            continue;
        }
        if ((family && m->FamilyCode() != family) || (type && m->TypeCode() != type))
            return false;
    }
    return true;
}

bool C3dGroup::IsBooleanGroup(const C3dObject* group)
{
    if (!group || (group->StateFlags() & kShownConverted) || group->CountChildren(false) == 0)
        return false;
    // These kinds are skipped before IsClosed is asked, so they never count, whatever they answer
    // there.
    static const uint32_t kOpenKinds[] = {FourCC("pmsh"), FourCC("path"), FourCC("blob"), FourCC("leaf"),
                                          FourCC("tree"), FourCC("slab"), FourCC("plne")};
    int positive = 0, negative = 0;
    for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
        const C3dObject* m = group->GetChild(i);
        if (!m || (m->AttributeFlags() & kUserHidden) || (m->StateFlags() & kSkipInCollections))
            continue;
        if (std::find(std::begin(kOpenKinds), std::end(kOpenKinds), m->TypeCode()) != std::end(kOpenKinds))
            continue;
        if (GroupIsGroup(m)) {
            // A member group is judged by its contents, through recursion. Its IsClosed would not
            // do here, since that reads the kBooleanGroup attribute, a derived bit that is set
            // only before a render.
            if ((m->StateFlags() & kShownConverted) || !IsBooleanGroup(m))
                continue;
        } else if (!m->IsClosed()) {
            continue;
        }
        if (m->AttributeFlags() & C3dObject::kPositiveRole)
            ++positive;
        else if (m->AttributeFlags() & (C3dObject::kNegativeRole | C3dObject::kIntersectingRole))
            ++negative;
    }
    // Two positives pass, and so does one positive with one negative or intersecting member. One
    // positive alone has nothing to combine with, and three negatives without a positive have no
    // volume to cut.
    return positive > 1 || (positive == 1 && negative > 0);
}

bool C3dGroup::IsMeshBased() const { return AllMembersAre(this, FourCC("3dob"), FourCC("tmsh")); }

const SBoundingBox& C3dGroup::LocalBounds()
{
    // While the flag is set the box is returned without looking at the members, so a change that
    // does not reach the group goes unseen until InvalidateLocalBounds is called.
    if (groupBoundsValid_)
        return groupBounds_;
    SBoundingBox result{};
    bool first = true;
    const C34Matrix& toGroup = GetInverseWorldMatrix();
    for (uint32_t i = 0; i < CountChildren(false); ++i) {
        C3dObject* m = GetChild(i);
        if (m->AttributeFlags() & kHiddenMember)
            continue;
        // Takes the member's points to the world and from there into the group's space, so the box
        // does not depend on where the group stands.
        C34Matrix toLocal = m->GetWorldMatrix();
        toLocal.PostMultiply(toGroup);
        SBoundingBox b = ResetBox();
        m->ExtendBounds(b, toLocal);
        // The first box replaces the initial zero box instead of extending it; otherwise the
        // group's origin would always be included. Members spanning 5 to 7 in x give 5 to 7, not 0
        // to 7.
        if (first)
            result = b;
        else
            ExtendBoundsByBox(b, result);
        first = false;
    }
    if (Flags() & kShowOrigin)
        ExtendBoundsByPoint(C3dVector(0, 0, 0), result);
    InflateBounds(result, 0.00001);
    groupBounds_ = result;
    groupBoundsValid_ = 1;
    return groupBounds_;
}

const SBoundingBox& C3dGroup::WorldBounds()
{
    if (booleanBoundsValid_)
        return booleanBounds_;
    SBoundingBox result{};
    for (uint32_t i = 0; i < CountChildren(false); ++i) {
        C3dObject* m = GetChild(i);
        const uint32_t a = m->AttributeFlags();
        // Negative members can only remove volume, so leaving them out still gives a box that
        // encloses the solid. IntersectAll_ of an enclosing group uses this box to skip rays, so
        // it must never be too small.
        if ((a & kBooleanMember) && !(a & kHiddenMember) && !(a & kNegativeRole))
            ExtendBoundsByBox(m->WorldBounds(), result);
    }
    InflateBox(result, 0.001);
    booleanBounds_ = result;
    booleanBoundsValid_ = 1;
    return booleanBounds_;
}

void C3dGroup::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    const SBoundingBox local = const_cast<C3dGroup*>(this)->LocalBounds();
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the corner: i = 5 (binary 101) takes max.x, min.y and max.z.
        // All eight are needed, because under a rotation any of them can become an extreme.
        const C3dVector corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                               (i & 4) ? local.max.z : local.min.z);
        C3dVector p;
        ExtendBoundsByPoint(m.TransformPoint(corner, p), box);
    }
}

CCrossingList* C3dGroup::ListFor_(C3dObject* o, int32_t thread)
{
    return thread < 0 ? &o->Crossings() : o->CrossingsForThread(thread);
}

SBooleanWorkspace* C3dGroup::WorkspaceFor_(int32_t thread) const
{
    if (thread < 0)
        return gShared.single.get();
    return ThreadHasSlot(thread, threadSlots_) ? gShared.perThread[thread].get() : nullptr;
}

bool C3dGroup::IntersectAll(SRay& ray) { return IntersectAll_(ray, -1); }

bool C3dGroup::IntersectAllMT(SRay& ray)
{
    // Checked before anything is indexed by the thread, since the per-thread tables have only
    // threadSlots_ entries.
    if (!RayHasSlot(ray, threadSlots_))
        return false;
    return IntersectAll_(ray, ray.threadIndex);
}

// Fills the group's own crossing list, which the caller must have cleared: IntersectNearest_ does
// so, and an enclosing group does it in its member loop. True means that the work was done, not
// that anything was hit; the list tells that.
bool C3dGroup::IntersectAll_(SRay& ray, int32_t thread)
{
    if (!(AttributeFlags() & kBooleanGroup))
        return false;
    const uint32_t members = CountChildren(false);
    if (members == 0)
        return true;
    bool positiveCrossed = false;
    for (uint32_t i = 0; i < members; ++i) {
        C3dObject* m = GetChild(i);
        CCrossingList* list = ListFor_(m, thread);
        // Cleared before any of the skips below, so a member that is not tested for this ray
        // cannot bring in crossings from an earlier one.
        ClearCrossings(*list);
        const uint32_t a = m->AttributeFlags();
        if (!(a & kBooleanMember))
            continue;
        // Unbounded members are always tested, as no box can rule them out.
        if (!m->IsUnbounded() && !RayHitsBox(m->WorldBounds(), ray))
            continue;
        if (!(a & kNoCrossingTest))
            (void)(thread < 0 ? m->IntersectAll(ray) : m->IntersectAllMT(ray));
        if (list->Used() && (a & kPositiveRole))
            positiveCrossed = true;
    }
    // Negative and intersecting members only take volume away, so without a crossed positive
    // member nothing can remain and the merging is spared.
    if (!positiveCrossed)
        return true;

    SBooleanWorkspace* ws = WorkspaceFor_(thread);
    if (!ws)
        return false;
    // The workspace may be filled only now, after the loop over the members: a member that is
    // itself a boolean group uses the same workspace of this thread in its own IntersectAll_ and
    // would overwrite records gathered earlier.
    ws->Clear();
    // A record that cannot be stored would silently change the solid: the ray reports the
    // failure to the render instead, and the group yields no crossings for it.
    int32_t err = kNoErr;
    for (uint32_t i = 0; i < members && !err; ++i) {
        C3dObject* m = GetChild(i);
        const uint32_t a = m->AttributeFlags();
        const int32_t role = RoleOf(a);
        if (!(a & kBooleanMember) || role < 0)
            continue;
        // Recorded even when the ray missed the member, so that a role whose members were all
        // missed can be told from a role that no member has.
        ws->rolePresent[role] = 1;
        CCrossingList* list = ListFor_(m, thread);
        // A single crossing cannot enclose a stretch of the ray, which takes an entry and an exit,
        // so it is left out.
        if (list->Used() > 1) {
            // Starts again at 0 for each member and is carried through that member's crossings, so
            // members do not influence each other's count.
            int32_t running = 0;
            for (uint32_t c = 0; c < list->Used() && !err; ++c)
                err = AddMemberCrossing((*list)[c], role, running, *ws, (a & kTakeMaterial) ? 1 : 0);
        }
        MergeRoleList(role, *ws);
    }
    if (!err)
        err = CombineRoles(*ws);

    CCrossingList* own = ListFor_(this, thread);
    CBooleanCrossingList& positive = ws->lists[kRolePositive];
    for (uint32_t i = 0; i < positive.Used() && !err; ++i) {
        SCrossing& c = *positive[i]->crossing;
        C3dObject* member = c.object;
        if (member && (member->StateFlags() & kCompletesCrossings)) {
            // Puts the ray into the member's space before the member fills in the hit data. This
            // overwrites the ray's object-space origin and direction, which afterwards stay as the
            // last completed member left them.
            TransformRay(ray, member->GetInverseWorldMatrix());
            if (thread < 0)
                member->CompleteCrossing(ray, c);
            else
                member->CompleteCrossingMT(ray, c);
        }
        // The order matters: the old source must be saved before it is replaced. With source A and
        // shading object B, the crossing leaves with enclosing object A and source B.
        c.enclosingObject = c.sourceObject;
        c.sourceObject = c.shadingObject;
        if (!own->Grow(c, 1))
            err = kErrOutOfMemory;
    }
    if (err) {
        // Drops the crossings already copied, because a partly filled list would look like a valid
        // but different solid.
        ClearCrossings(*own);
        ray.CountFailure();
        return false;
    }
    return true;
}

bool C3dGroup::IntersectNearest(SRay& ray) { return IntersectNearest_(ray, -1); }

bool C3dGroup::IntersectNearestMT(SRay& ray)
{
    if (!RayHasSlot(ray, threadSlots_)) {
        ray.CountMiss();
        return false;
    }
    return IntersectNearest_(ray, ray.threadIndex);
}

bool C3dGroup::IntersectNearest_(SRay& ray, int32_t thread)
{
    // Comes before the attribute check, so in box mode an ordinary group answers too, although it
    // takes no part in rendering.
    if (ray.boxMode)
        return BoxTest_(ray);
    if (!(AttributeFlags() & kAnswersRayTests))
        return false;
    SCrossing& cached = thread < 0 ? cachedCrossing_ : cachedCrossingMT_[thread];
    const bool cachedForRay = thread < 0 ? IsRayCached(ray) : IsRayCachedPerThread(ray);
    if (cachedForRay) {
        // The ray was worked out on an earlier segment and only the limits have changed. A
        // crossing kept at 12 misses a segment from 0 to 10 and is reported for one from 10 to 20.
        // Written with negated comparisons, so a distance that is not a number also misses.
        if (!(cached.distance > ray.nearLimit) || !(cached.distance < ray.farLimit)) {
            ray.CountMiss();
            return false;
        }
        ReportHit_(ray, cached);
        return true;
    }
    CCrossingList& list = *ListFor_(this, thread);
    ClearCrossings(list);
    // The result can be ignored, because each false return leaves this group's list empty and the
    // loop below then finds nothing.
    if (!(AttributeFlags() & kNoCrossingTest))
        IntersectAll_(ray, thread);
    // The loop ends at the first crossing that passes, so it yields the nearest one only if the
    // list runs in ascending distance.
    for (uint32_t i = 0; i < list.Used(); ++i) {
        const SCrossing& c = *list[i];
        if (!c.valid || !(c.distance > ray.nearLimit) || !(c.distance < ray.nearestLimit))
            continue;
        // A crossing exactly at farLimit is reported here. The next segment, starting at that
        // distance, does not report it again, since it asks for distances strictly beyond
        // nearLimit.
        if (!(c.distance > ray.farLimit)) {
            ReportHit_(ray, c);
            return true;
        }
        // Beyond the current segment: kept for a later segment of the same ray.
        cached = c;
        if (thread < 0)
            CacheObjectRay(ray);
        else
            CacheObjectRayPerThread(ray);
        // Lowered so that crossings at this distance or farther are passed over when other groups
        // test the same ray.
        ray.nearestLimit = c.distance;
        ray.CountMiss();
        return false;
    }
    if (thread < 0)
        CacheBoundsMiss(ray);
    else
        CacheBoundsMissPerThread(ray);
    ray.CountMiss();
    return false;
}

void C3dGroup::ReportHit_(SRay& ray, const SCrossing& c)
{
    ray.hitDistance = c.distance;
    // The group appears as the object that was hit and the member only as its part; the shading
    // object still comes from the crossing.
    ray.hitObject = this;
    ray.hitPart = c.object;
    ray.shadingObject = c.shadingObject;
    ray.enclosingObject = c.enclosingObject;
    ray.hit = c.hit;
    ray.CountHit();
}

bool C3dGroup::BoxTest_(SRay& ray)
{
    TransformRay(ray, GetInverseWorldMatrix());
    const SBoundingBox& box = LocalBounds();
    const double o[3] = {ray.objectOrigin.x, ray.objectOrigin.y, ray.objectOrigin.z};
    const double d[3] = {ray.objectDirection.x, ray.objectDirection.y, ray.objectDirection.z};
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    double best = std::numeric_limits<double>::infinity();
    int bestAxis = -1;
    for (int a = 0; a < 3; ++a) {
        // The ray runs almost parallel to these two planes; dividing by such a small component
        // would give huge or infinite distances.
        if (!(std::fabs(d[a]) > 1e-6))
            continue;
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int plane = 0; plane < 2; ++plane) {
            const bool maximum = plane == 0;
            const double t = ((maximum ? hi[a] : lo[a]) - o[a]) / d[a];
            const double pb = o[b] + t * d[b], pc = o[c] + t * d[c];
            if (!(pb >= lo[b] && pb <= hi[b] && pc >= lo[c] && pc <= hi[c]) || !(t > ray.nearLimit))
                continue;
            // The maximum plane is tried first and accepts ties, the minimum plane must be
            // strictly nearer. For a box from -1 to 1 and a ray from z = -5 along +z, the planes
            // give t = 6 and then t = 4, and 4 is kept.
            const bool counts = maximum ? (t <= ray.farLimit && t <= best) : (t < ray.farLimit && t < best);
            if (counts) {
                best = t;
                bestAxis = a;
            }
        }
    }
    if (bestAxis < 0) {
        ray.CountMiss();
        return false;
    }
    ray.hitDistance = best;
    ray.hitObject = this;
    ray.hitPart = nullptr;
    ray.shadingObject = nullptr;
    C3dVector& p = ray.hit.objectPoint;
    p.Set(o[0] + best * d[0], o[1] + best * d[1], o[2] + best * d[2]);
    // The unit vector of the axis, positive for either of its two faces.
    C3dVector n(bestAxis == 0 ? 1 : 0, bestAxis == 1 ? 1 : 0, bestAxis == 2 ? 1 : 0);
    ray.hit.objectNormal = n;
    GetWorldMatrix().TransformPoint(p, ray.hit.worldPoint);
    // Normals go through the transpose of the inverse.
    GetInverseWorldMatrix().TransposeTransformVector(ray.hit.worldNormal, n);
    ray.hit.worldNormal.Normalize();
    if (ray.wantsTexture) {
        ray.hit.u = ray.hit.v = 0.0;
        ray.hit.tangentU.Clear();
        ray.hit.tangentV.Clear();
    }
    ray.CountHit();
    return true;
}

bool C3dGroup::IsInside(const C3dVector& p) { return IsInsideMT(p, -1); }

bool C3dGroup::IsInsideMT(const C3dVector& p, int32_t thread)
{
    if (!(AttributeFlags() & kBooleanGroup))
        return false;
    bool hasIntersecting = false, inPositive = false, inNegative = false, inIntersecting = false;
    for (uint32_t i = 0; i < CountChildren(false); ++i) {
        C3dObject* m = GetChild(i);
        const uint32_t a = m->AttributeFlags();
        if (a & kHiddenMember)
            continue;
        // Noted before the inside test: the mere presence of an intersecting member limits the
        // solid, even when the point lies outside that member.
        if (a & kIntersectingRole)
            hasIntersecting = true;
        // A light counts only when its attribute says that its volume does.
        if (m->FamilyCode() == FourCC("lght") && !(a & kLightVolumeInside))
            continue;
        if (!(thread < 0 ? m->IsInside(p) : m->IsInsideMT(p, thread)))
            continue;
        if (a & kPositiveRole)
            inPositive = true;
        else if (a & kNegativeRole)
            inNegative = true;
        else if (a & kIntersectingRole)
            inIntersecting = true;
    }
    // A point in a positive and an intersecting member is inside; adding a negative member around
    // it puts it outside, and so does leaving the only intersecting member. Several intersecting
    // members work as a union, since lying in one is enough.
    return inPositive && !inNegative && (!hasIntersecting || inIntersecting);
}

const double* C3dGroup::DeferredHitDistanceMT(int32_t thread) const
{
    if (!ThreadHasSlot(thread, threadSlots_))
        return nullptr;
    // Points at the live slot, so the value changes with later rays of that thread and the pointer
    // must not outlive the group.
    return &cachedCrossingMT_[thread].distance;
}

int32_t NextGroupNumber(C3dBaseSpoolTable& table)
{
    CHolder holder(&table);
    if (!holder.IsHeld())
        return 0;
    int32_t largest = 0;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        // The cast gives null for other classes, and the type code check then leaves out derived
        // classes that report a different code. Since the search starts at 0, negative numbers
        // never lower the result below 1.
        const auto* g = dynamic_cast<const C3dGroup*>(*table.Item_(i));
        if (g && g->TypeCode() == FourCC("grou") && g->GroupNumber() > largest)
            largest = g->GroupNumber();
    }
    return largest + 1;
}

// ---- Preview -------------------------------------------------------------------------------

void C3dGroup::DrawOverlay(const CGarnetRenderStyle&, int32_t)
{
    // The cached box is brought up to date first, so that a member moved since the last frame
    // does not leave the box behind.
    DrawBoxOverlay(*this, LocalBounds());
}

// ---- Copies, normal and wireframe --------------------------------------------------------------

C3dObject* C3dGroup::CreatorCallback() const { return NewValidEntity<C3dGroup>(); }

C3dObject* C3dGroup::Duplicate(C3dBaseSys* database, bool withChildren, bool passTrackTarget, bool copyTimelines,
                               bool uniqueName, bool shareMaterial)
{
    const uint32_t n = CountChildren(false);
    if (n == 0)
        return nullptr;
    const auto isCamera = [](const C3dObject* o) { return o->FamilyCode() == FourCC("camr"); };
    C3dObject* alone = nullptr;
    // A camera as the only member is itself copied. Of two cameras the second is copied, because
    // the first is the one recognised. With three or more members the generic duplicate runs,
    // cameras included.
    if (n == 1 && isCamera(GetChild(0)))
        alone = GetChild(0);
    else if (n == 2 && (isCamera(GetChild(0)) || isCamera(GetChild(1))))
        alone = isCamera(GetChild(0)) ? GetChild(1) : GetChild(0);
    if (!alone)
        return C3dObject::Duplicate(database, withChildren, passTrackTarget, copyTimelines, uniqueName,
                                    shareMaterial);
    C3dObject* copy = alone->Duplicate(database, withChildren, passTrackTarget, copyTimelines, uniqueName,
                                       shareMaterial);
    // A nonzero result means the linking failed; the copy then belongs to no parent and has to be
    // disposed of here.
    if (copy && copy->LinkToParent(Parent(), true, false)) {
        DisposeObject(copy);
        return nullptr;
    }
    return copy;
}

void C3dGroup::NormalAt(C3dVector& normal, const C3dVector&, int32_t)
{
    // A normal needs the transpose of the inverse, which keeps it perpendicular under uneven
    // scaling; its length changes on the way, hence the normalizing.
    GetInverseWorldMatrix().TransposeTransformVector(normal, C3dVector(0, 1, 0));
    normal.Normalize();
}

namespace {

// A member that takes part in the group's combination by its role (a member group through one
// of its own members).
bool GroupWireBooleanOperand(const C3dObject* m)
{
    if (m->AttributeFlags() & kHiddenMember)
        return false;
    if (!GroupIsGroup(m))
        return (m->AttributeFlags() & C3dObject::kBooleanRoles) != 0;
    // One operand at any depth is enough, but a hidden sub-group is rejected above together with
    // everything in it.
    for (uint32_t i = 0; i < m->CountChildren(false); ++i)
        if (GroupWireBooleanOperand(m->GetChild(i)))
            return true;
    return false;
}

}  // namespace

bool C3dGroup::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    const SBoundingBox box = LocalBounds();
    draw.DrawBox(box);
    bool marks = false;
    for (uint32_t i = 0; i < CountChildren(false) && !marks; ++i)
        marks = (GetChild(i)->Flags() & kShownAsBox) && GroupWireBooleanOperand(GetChild(i));
    if (!marks)
        return true;
    // On each face, across each corner, a line between the points 15% along its two edges.
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
        // The other two axes in cyclic order: for axis 1, u is 2 and v is 0.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const double du = (hi[u] - lo[u]) * 0.15, dv = (hi[v] - lo[v]) * 0.15;
        for (int side = 0; side < 2; ++side)
            for (int corner = 0; corner < 4; ++corner) {
                double p[3], q[3];
                p[axis] = q[axis] = side ? hi[axis] : lo[axis];
                const double cu = (corner & 1) ? hi[u] : lo[u];
                const double cv = (corner & 2) ? hi[v] : lo[v];
                // The offsets point inward from the corner. On a face from 0 to 10 both ways, du
                // and dv are 1.5, and corner 3 at (10, 10) gets a line from (8.5, 10) to (10,
                // 8.5).
                p[u] = cu + ((corner & 1) ? -du : du);
                p[v] = cv;
                q[u] = cu;
                q[v] = cv + ((corner & 2) ? -dv : dv);
                draw.DrawLine3D(C3dVector(p[0], p[1], p[2]), C3dVector(q[0], q[1], q[2]));
            }
    }
    return true;
}

// ---- Conversion state ---------------------------------------------------------------------------

void C3dGroup::HideConvertedMembers(bool hide)
{
    // The list does not own the members, so each pointer in it must still refer to a living object
    // when this runs.
    for (C3dObject* m : convertedMembers_) {
        SetStateFlags(kHiddenByConversion, m, hide);
        // A member group shown as converted is not entered: its own members keep the state its own
        // conversion gave them.
        if (auto* g = dynamic_cast<C3dGroup*>(m); g && GroupIsGroup(g) && !(g->StateFlags() & kShownConverted))
            g->HideConvertedMembers(hide);
    }
}
