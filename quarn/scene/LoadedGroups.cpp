/*
 * Turns stored membership into parent links in repeated passes over the pending groups or records.
 * A group is emptied, put in its loading state and given its members; if one of them is a group
 * still unresolved, the links are undone and the group waits for the next pass. So inner groups
 * are finished and centred before an outer group measures them. The resolved mark on each entry
 * carries progress between passes, and a pass that defers nothing is the last.
 */
#include "quarn/scene/LoadedGroups.h"

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"

namespace {

// Cleared on a member once it is linked under its group.
constexpr uint32_t kLoadedLinkedChild = C3dObject::kHidden;
// The closing step of ResolveOlderGroups tests only 16 and 32 but clears all three: a root with
// just 8 set loses it, while one with 8 and 16 keeps both.
constexpr uint32_t kLoadedBooleanBits = 8 | 16 | 32;

bool IsLoadedGroup(const C3dObject* object)
{
    return object && object->TypeCode() == FourCC("grou");
}

void SetLoadedGroupLoading(C3dObject* group, bool on)
{
    if (auto* g = dynamic_cast<C3dGroup*>(group))
        g->SetLoading(on);
}

// The flag is cleared only after the link has succeeded, so a member that fails to link keeps it.
int32_t LinkLoadedMember(C3dObject* member, C3dObject* group)
{
    if (int32_t err = member->LinkToParent(group, false, false))
        return err;
    C3dObject::SetAttributeFlag(kLoadedLinkedChild, member, false);
    return kNoErr;
}

// The group moves to the centre of the box; its children stay where they are in the world.
void CentreLoadedGroup(C3dObject* group, const SBoundingBox& box)
{
    // Members without geometry (or without bounds) give no centre: the group stays where it is.
    const C3dVector mid = GetBoxCenter(box);
    // The comparisons are written to hold and then negated, so that a NaN bound is turned away as
    // well as an inverted box.
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z) || !std::isfinite(mid.x) ||
        !std::isfinite(mid.y) || !std::isfinite(mid.z))
        return;
    C3dVector before;
    group->GetWorldPosition(before);
    const C3dVector centre = GetBoxCenter(box);
    const C3dVector shift(centre.x - before.x, centre.y - before.y, centre.z - before.z);
    group->OffsetPosition(shift, false, false);
    // Moving the group carries its children along, so each is moved back by the same amount: a
    // group at x = 2 whose box runs from 4 to 6 moves by 3, and its children by -3.
    for (uint32_t i = 0; i < group->CountChildren(false); ++i)
        group->GetChild(i)->OffsetPosition(C3dVector(-shift.x, -shift.y, -shift.z), false, false);
    group->MarkDirty();
}

// The object's geometry in the world. A group's own world bounds hold only its boolean
// operands; here a group counts with all its members.
SBoundingBox LoadedWorldBox(C3dObject* object)
{
    SBoundingBox box = C3dObject::ResetBox();
    object->ExtendBounds(box, object->GetWorldMatrix());
    return box;
}

SBoundingBox LoadedChildrenBox(C3dObject* group)
{
    SBoundingBox box{};
    for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
        const SBoundingBox child = LoadedWorldBox(group->GetChild(i));
        // The first child's box is copied rather than merged, so the starting value of the box
        // does not count as geometry.
        if (i == 0)
            CopyBounds(box, child);
        else
            ExtendBoundsByBox(child, box);
    }
    return box;
}

void ClearLoadedBooleanBits(C3dObject* object)
{
    C3dObject::SetAttributeFlag(kLoadedBooleanBits, object, false);
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        ClearLoadedBooleanBits(object->GetChild(i));
}

} // namespace

int32_t ResolveWin2Groups(C3dBaseSys* database, std::vector<SWin2PendingGroup>& groups)
{
    if (!database)
        return kErrInvalidParameter;
    // Only a group that is in the list and not yet resolved holds others back; a group from
    // elsewhere can be linked at once.
    auto unresolvedGroup = [&groups](const C3dObject* object) {
        for (const SWin2PendingGroup& g : groups)
            if (g.group == object && !g.resolved)
                return true;
        return false;
    };
    // Each pass that defers anything resolves at least one group unless the groups wait on
    // each other in a cycle: one pass more than there are groups is enough.
    for (size_t pass = 0; pass <= groups.size(); ++pass) {
        bool deferred = false;
        for (SWin2PendingGroup& pending : groups) {
            C3dObject* group = pending.group;
            if (pending.resolved || !group)
                continue;
            // A deferred group comes through here again, so each attempt starts without children.
            group->UnlinkChildren(false);
            SetLoadedGroupLoading(group, true);
            bool waits = false;
            for (const SWin2PendingMember& m : pending.members) {
                C3dBase* found = nullptr;
                if (database->FindEntity(m.family, m.type, m.resourceId, found) && m.type == FourCC("hfld"))
                    database->FindEntity(m.family, FourCC("symh"), m.resourceId, found);
                auto* member = dynamic_cast<C3dObject*>(found);
                if (!member || member == group)
                    continue;
                if (IsLoadedGroup(member) && unresolvedGroup(member)) {
                    waits = true;
                    break;
                }
                // A member that already has a parent stays there: the first group to claim it
                // keeps it, and a member named twice is linked once.
                if (!member->Parent())
                    if (int32_t err = LinkLoadedMember(member, group))
                        return err;
            }
            if (waits) {
                // The members linked before the wait was found are let go; the whole list is
                // linked again on the next pass.
                group->UnlinkChildren(false);
                deferred = true;
                continue;
            }
            SetLoadedGroupLoading(group, false);
            pending.resolved = true;
            pending.members.clear();
            group->MarkDirty();
            if (group->CountChildren(false)) {
                CentreLoadedGroup(group, LoadedChildrenBox(group));
            } else {
                // The entry lets go of the pointer before the group is destroyed, as later passes
                // and unresolvedGroup still go through this entry.
                pending.group = nullptr;
                database->Remove(group, true, true);
            }
        }
        if (!deferred)
            break;
    }
    return kNoErr;
}

bool ResolveOlderGroups(std::vector<SOlderGroupRecord>& records)
{
    auto findRecord = [&records](int32_t id) -> SOlderGroupRecord* {
        for (SOlderGroupRecord& r : records)
            if (r.groupId == id && r.object)
                return &r;
        return nullptr;
    };
    // One more than the largest number among the recorded groups, and at least 1: numbers 3 and 7
    // give 8. The group's own number counts too, so a deferred group gets a new one at each
    // attempt.
    auto nextGroupNumber = [&records]() {
        int32_t largest = 0;
        for (const SOlderGroupRecord& r : records)
            if (auto* g = dynamic_cast<const C3dGroup*>(r.object); g && g->GroupNumber() > largest)
                largest = g->GroupNumber();
        return largest + 1;
    };
    for (size_t pass = 0; pass <= records.size(); ++pass) {
        bool deferred = false;
        for (SOlderGroupRecord& record : records) {
            C3dObject* group = record.object;
            if (!IsLoadedGroup(group) || record.groupId == -1 || record.resolved)
                continue;
            if (auto* g = dynamic_cast<C3dGroup*>(group))
                g->SetGroupNumber(nextGroupNumber());
            SetLoadedGroupLoading(group, true);
            group->UnlinkChildren(false);
            SBoundingBox box{};
            bool any = false, waits = false;
            int32_t id = record.firstMemberId;
            // A chain visits each record at most once in a sound file.
            for (size_t step = 0; id != -1 && step < records.size(); ++step) {
                SOlderGroupRecord* member = findRecord(id);
                // An id without a record, or the group's own id, ends the chain; the members
                // linked so far stay.
                if (!member || member->object == group)
                    break;
                if (IsLoadedGroup(member->object) && member->groupId != -1 && !member->resolved) {
                    waits = true;
                    break;
                }
                // A chain that comes back on itself meets members already under this group; they
                // are not linked a second time.
                if (member->object->Parent() != group) {
                    if (LinkLoadedMember(member->object, group))
                        return false;
                }
                const SBoundingBox bounds = LoadedWorldBox(member->object);
                if (any)
                    ExtendBoundsByBox(bounds, box);
                else
                    CopyBounds(box, bounds);
                any = true;
                id = member->nextMemberId;
            }
            if (waits) {
                group->UnlinkChildren(false);
                deferred = true;
                continue;
            }
            record.resolved = true;
            SetLoadedGroupLoading(group, false);
            group->MarkDirty();
            if (any)
                CentreLoadedGroup(group, box);
        }
        if (!deferred)
            break;
    }
    // Roots can be told only now, since a group may gain its parent in any of the passes above.
    for (SOlderGroupRecord& record : records) {
        C3dObject* group = record.object;
        if (IsLoadedGroup(group) && !group->Parent() && record.groupId != -1 &&
            !(group->AttributeFlags() & (16 | 32)))
            ClearLoadedBooleanBits(group);
    }
    // Groups still waiting on each other when the passes run out do not make the result false.
    return true;
}

void CentreGroupOnMembers(C3dObject* group)
{
    if (group)
        CentreLoadedGroup(group, LoadedChildrenBox(group));
}
