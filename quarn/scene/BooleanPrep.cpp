#include "quarn/scene/BooleanPrep.h"

#include "fulcrum/core/Progress.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"

namespace {

// A group becomes a boolean group when it is not excluded and at least one of its members is
// a positive boolean member. Decided from the members themselves, not from the group's own
// bit, so that the answer does not depend on the order of the objects in the table.
bool QualifiesAsBooleanGroup(const C3dGroup& group)
{
    if (group.Flags() & kExcludedFromBoolean)
        return false;
    for (uint32_t i = 0; i < group.CountChildren(false); ++i) {
        const C3dObject* m = group.GetChild(i);
        if ((m->AttributeFlags() & C3dObject::kPositiveRole) && IsBooleanMember(m))
            return true;
    }
    return false;
}

// A visible member, searched through visible sub-groups, is unbounded.
bool HasUnboundedMember(const C3dObject& group)
{
    for (uint32_t i = 0; i < group.CountChildren(false); ++i) {
        const C3dObject* m = group.GetChild(i);
        if (m->AttributeFlags() & C3dObject::kHidden)
            continue;
        if (dynamic_cast<const C3dGroup*>(m) ? HasUnboundedMember(*m) : m->IsUnbounded())
            return true;
    }
    return false;
}

C3dObject* BooleanPrepObjectAt(C3dBaseSpoolTable& table, uint32_t i)
{
    return dynamic_cast<C3dObject*>(*table.Item_(i));
}

}  // namespace

bool IsBooleanMember(const C3dObject* object)
{
    const uint32_t a = object->AttributeFlags();
    if ((a & C3dObject::kHidden) || !(a & C3dObject::kBooleanRoles))
        return false;
    if (const auto* group = dynamic_cast<const C3dGroup*>(object))
        return QualifiesAsBooleanGroup(*group);
    return object->IsClosed();
}

bool MarkBooleanGroups(C3dBaseSpoolTable& table, CProgress* progress)
{
    CHolder holder(&table);
    if (!holder.IsHeld())
        return false;
    const uint32_t count = table.Used();

    for (uint32_t i = 0; i < count; ++i)
        if (C3dObject* o = BooleanPrepObjectAt(table, i))
            C3dObject::SetAttributeFlag(C3dGroup::kBooleanMember, o, false);

    for (uint32_t i = 0; i < count; ++i) {
        if (progress)
            progress->Advance(nullptr, 1);
        auto* group = dynamic_cast<C3dGroup*>(BooleanPrepObjectAt(table, i));
        if (!group)
            continue;
        group->InvalidateWorldBounds();
        group->InvalidateLocalBounds();
        C3dObject::SetAttributeFlag(C3dGroup::kUnbounded, group, HasUnboundedMember(*group));
        const bool boolean = QualifiesAsBooleanGroup(*group);
        C3dObject::SetAttributeFlag(C3dGroup::kBooleanGroup, group, boolean);
        if (!boolean)
            continue;
        for (uint32_t c = 0; c < group->CountChildren(false); ++c) {
            C3dObject* m = group->GetChild(c);
            if (IsBooleanMember(m))
                C3dObject::SetAttributeFlag(C3dGroup::kBooleanMember, m, true);
        }
    }

    for (uint32_t i = 0; i < count; ++i) {
        C3dObject* o = BooleanPrepObjectAt(table, i);
        if (!o)
            continue;
        C3dObject::SetAttributeFlag(kReachedThroughGroup, o, false);
        if (auto* group = dynamic_cast<C3dGroup*>(o)) {
            C3dObject::SetAttributeFlag(kReachedThroughGroup, group, true);
            C3dObject::SetAttributeFlag(C3dGroup::kAnswersRayTests, group, false);
            group->WorldBounds();
            // The box tests of bounding-box mode read it from several render threads.
            group->LocalBounds();
        }
        const uint32_t a = o->AttributeFlags();
        if (a & C3dGroup::kBooleanMember) {
            C3dObject::SetAttributeFlag(kReachedThroughGroup, o, true);
        } else if (a & C3dGroup::kBooleanGroup) {
            C3dObject::SetAttributeFlag(kReachedThroughGroup, o, false);
            C3dObject::SetAttributeFlag(C3dGroup::kAnswersRayTests, o, true);
        }
    }
    return true;
}
