#include "quarn/scene/OlderGroups.h"

#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"

namespace {

// Attribute bit of an object linked to a parent that is not its group.
constexpr uint32_t kOlderLinkedChild = 0x4;
// Boolean operand bits a group shares with its tree.
constexpr uint32_t kOlderGroupBits = 8 | 16 | 32;

// The object's geometry in the world: a group's is its members' (a group's own world bounds
// count only boolean operands).
void ExtendByOlderWorldBounds(C3dObject& object, SBoundingBox& box)
{
    // Some shapes start the box they are given afresh: each object has one of its own.
    SBoundingBox own = C3dObject::ResetBox();
    object.ExtendBounds(own, object.GetWorldMatrix());
    if (own.min.x <= own.max.x)
        ExtendBoundsByBox(own, box);
}

// The cached frames of the object and its tree are computed afresh.
void ResetOlderFrames(C3dObject& object)
{
    object.GetTransform().validBits = 0;
    for (uint32_t i = 0; i < object.CountChildren(false); ++i)
        ResetOlderFrames(*object.GetChild(i));
}

// The group's origin goes to the centre of the box; its children keep their world places.
void CentreOlderGroup(C3dGroup& group, const SBoundingBox& box)
{
    const C3dVector centre = GetBoxCenter(box);
    C34Matrix& own = group.GetTransform().mainMatrix;
    own.m[3][0] = centre.x;
    own.m[3][1] = centre.y;
    own.m[3][2] = centre.z;
    for (uint32_t i = 0; i < group.CountChildren(false); ++i) {
        C3dObject* child = group.GetChild(i);
        C34Matrix& m = child->GetTransform().mainMatrix;
        m.m[3][0] -= centre.x;
        m.m[3][1] -= centre.y;
        m.m[3][2] -= centre.z;
    }
    ResetOlderFrames(group);
    group.MarkDirty();
}

void UnlinkOlderMembers(C3dGroup& group)
{
    while (group.CountChildren(false)) {
        C3dObject* child = group.GetChild(group.CountChildren(false) - 1);
        (void)child->LinkToParent(nullptr, false, false);
    }
}

bool PendingWin2Group(const C3dObject* object)
{
    const auto* group = dynamic_cast<const C3dGroup*>(object);
    return group && !group->IsResolved() && group->PendingMembers();
}

bool PendingOlderGroup(const C3dObject* object)
{
    const auto* group = dynamic_cast<const C3dGroup*>(object);
    return group && !group->IsResolved() && group->OlderGroupLink() && group->OlderGroupLink()->groupId != -1;
}

C3dObject* FindWin2Member(C3dBaseSys& objects, const C3dGroup::SPendingMember& entry)
{
    C3dBase* found = nullptr;
    if (objects.FindEntity(entry.family, entry.type, entry.id, found) != kNoErr && entry.type == FourCC("hfld"))
        (void)objects.FindEntity(entry.family, FourCC("symh"), entry.id, found);
    return dynamic_cast<C3dObject*>(found);
}

// The members of one group linked in; deferred when one is an unfinished group.
int32_t ResolveWin2Group(C3dBaseSys& objects, C3dGroup& group, bool& deferred)
{
    UnlinkOlderMembers(group);
    group.SetLoading(true);
    for (const C3dGroup::SPendingMember& entry : *group.PendingMembers()) {
        C3dObject* member = FindWin2Member(objects, entry);
        if (!member || member->Parent())
            continue;
        if (PendingWin2Group(member)) {
            UnlinkOlderMembers(group);
            deferred = true;
            return kNoErr;
        }
        if (int32_t err = member->LinkToParent(&group, false, false))
            return err;
        C3dObject::SetAttributeFlag(kOlderLinkedChild, member, false);
    }
    group.SetLoading(false);
    group.SetPendingMembers(nullptr);
    group.SetResolved(true);
    group.MarkDirty();
    if (group.CountChildren(false)) {
        SBoundingBox box{{1e37, 1e37, 1e37}, {-1e37, -1e37, -1e37}};
        for (uint32_t i = 0; i < group.CountChildren(false); ++i)
            ExtendByOlderWorldBounds(*group.GetChild(i), box);
        CentreOlderGroup(group, box);
    } else {
        (void)objects.Remove(&group, true, true);
    }
    return kNoErr;
}

// The object of the table whose older record carries the id; null when none.
C3dObject* FindOlderMember(C3dBaseSpoolTable& table, int32_t id)
{
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*table[i]);
        if (object && object->OlderGroupLink() && object->OlderGroupLink()->groupId == id)
            return object;
    }
    return nullptr;
}

bool ResolveOlderGroup(C3dBaseSpoolTable& table, C3dGroup& group, bool& deferred)
{
    group.SetGroupNumber(NextGroupNumber(table));
    group.SetLoading(true);
    UnlinkOlderMembers(group);
    SBoundingBox box{{1e37, 1e37, 1e37}, {-1e37, -1e37, -1e37}};
    int32_t id = group.OlderGroupLink()->firstMemberId;
    // A chain longer than the table runs in a circle: it ends there.
    for (uint32_t steps = 0; id != -1 && steps <= table.Used(); ++steps) {
        C3dObject* member = FindOlderMember(table, id);
        if (!member)
            break;
        if (PendingOlderGroup(member) && member != &group) {
            UnlinkOlderMembers(group);
            deferred = true;
            return true;
        }
        if (member->Parent() != &group) {
            if (member->LinkToParent(&group, false, false) != kNoErr)
                return false;
            C3dObject::SetAttributeFlag(kOlderLinkedChild, member, false);
            ExtendByOlderWorldBounds(*member, box);
        }
        id = member->OlderGroupLink()->nextMemberId;
    }
    group.SetResolved(true);
    group.SetLoading(false);
    group.MarkDirty();
    if (group.CountChildren(false))
        CentreOlderGroup(group, box);
    return true;
}

void ClearOlderGroupBits(C3dObject* object)
{
    C3dObject::SetAttributeFlag(kOlderGroupBits, object, false);
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        ClearOlderGroupBits(object->GetChild(i));
}

} // namespace

int32_t ResolveWin2Groups(C3dBaseSys& objects)
{
    // Every pass resolves at least one group unless the groups wait for each other: more
    // passes than groups mean a circle.
    for (uint32_t pass = 0; pass <= objects.Count(); ++pass) {
        bool deferred = false;
        std::vector<C3dGroup*> pending;
        for (uint32_t i = 0; i < objects.Count(); ++i)
            if (auto* object = dynamic_cast<C3dObject*>(objects.Entity(i)); PendingWin2Group(object))
                pending.push_back(static_cast<C3dGroup*>(object));
        for (C3dGroup* group : pending)
            if (int32_t err = ResolveWin2Group(objects, *group, deferred))
                return err;
        if (!deferred)
            return kNoErr;
    }
    return kErrInvalidNesting;
}

bool ResolveOlderGroups(C3dBaseSpoolTable& table)
{
    CHolder holder(&table);
    if (!holder.IsHeld())
        return false;
    bool settled = false;
    for (uint32_t pass = 0; pass <= table.Used() && !settled; ++pass) {
        bool deferred = false;
        for (uint32_t i = 0; i < table.Used(); ++i) {
            auto* object = dynamic_cast<C3dObject*>(*table[i]);
            if (PendingOlderGroup(object) && !ResolveOlderGroup(table, *static_cast<C3dGroup*>(object), deferred))
                return false;
        }
        settled = !deferred;
    }
    if (!settled)
        return false;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* group = dynamic_cast<C3dGroup*>(*table[i]);
        if (group && !group->Parent() && group->OlderGroupLink() && group->OlderGroupLink()->groupId != -1 &&
            !C3dObject::TestAttributeFlag(group, 16 | 32))
            ClearOlderGroupBits(group);
    }
    return true;
}
