// C3dObject: the child table, tracking links on both sides, the stored track list and the
// walks over an object's descendants.

#include "quarn/scene/3dObject.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjRefList.h"

namespace {
// Keeps parent-child and tracking links matched at both ends, and walks the resulting tree. A
// child's parent_ goes with an entry in the parent's children_, and a trackTarget_ with an entry
// in the target's trackers_; both tables are made on first use. The downward walks recurse without
// a depth limit and the upward ones follow parent_ to null, so they rely on AddChild refusing
// cycles. Stored track links are restored through SetTrackTarget, so they follow the same rules as
// live ones.
constexpr uint32_t kLinkTableGrowth = 32;

bool LinksIsGroup(const C3dObject* o)
{
    return o->TypeCode() == FourCC("grou");
}
} // namespace

bool C3dObject::IsNotAncestor(const C3dObject* object, const C3dObject* candidate)
{
    // The walk starts at the parent, so an object is not reported as its own ancestor; AddChild
    // tests that case itself.
    for (const C3dObject* a = object->parent_; a; a = a->parent_)
        if (a == candidate)
            return false;
    return true;
}

int32_t C3dObject::AddChild(C3dObject* child)
{
    if (!child)
        return kErrInvalidParameter;
    // If A holds B, adding A to B climbs from B to A and is refused. Such a loop would leave the
    // parent walks without an end.
    if (child == this || !IsNotAncestor(this, child))
        return kErrInvalidNesting;
    if (child->parent_ == this)
        return kNoErr;
    // A child stands in one table only: one left in its old parent's would dangle there.
    if (child->parent_)
        child->parent_->RemoveChild(child, true);
    // Remembers that this call made the table, so a failed Grow can drop it again instead of
    // leaving an empty one.
    const bool created = !children_;
    if (created) {
        children_ = NewOrNull_<CDynTable<C3dObject*>>(CDynParms(0, kLinkTableGrowth));
        if (!children_ || !children_->IsValid()) {
            delete children_;
            children_ = nullptr;
            return kErrOutOfMemory;
        }
    }
    if (!children_->Grow(child, 1)) {
        if (created) {
            delete children_;
            children_ = nullptr;
        }
        return kErrOutOfMemory;
    }
    // Set only once the table has taken the child, so the pointer never names a parent that does
    // not list it. Matrices worked out under the former parent no longer hold, hence the cleared
    // bits.
    child->parent_ = this;
    child->transform_.validBits = 0;
    return kNoErr;
}

int32_t C3dObject::RemoveChild(C3dObject* child, bool dropEmptyTable)
{
    if (!children_ || children_->Used() == 0)
        return kErrNotFound;
    for (uint32_t i = 0; i < children_->Used(); ++i) {
        if (*(*children_)[i] != child)
            continue;
        children_->Remove(i, 1);
        child->parent_ = nullptr;
        child->transform_.validBits = 0;
        // A child is listed once, and the entries have shifted after the removal, so the scan ends
        // here.
        break;
    }
    if (dropEmptyTable && children_->Used() == 0) {
        delete children_;
        children_ = nullptr;
    }
    return kNoErr;
}

void C3dObject::UnlinkChildren(bool dropTable)
{
    if (children_) {
        // The back pointers go first, because the table is the way to reach the children.
        for (uint32_t i = 0; i < children_->Used(); ++i) {
            C3dObject* child = *(*children_)[i];
            child->parent_ = nullptr;
            child->transform_.validBits = 0;
        }
        children_->RemoveAll();
    }
    if (dropTable) {
        delete children_;
        children_ = nullptr;
    }
}

int32_t C3dObject::AddTracker(C3dObject* target, C3dObject* tracker)
{
    if (!target->trackers_) {
        target->trackers_ = NewOrNull_<CDynTable<C3dObject*>>(CDynParms(0, kLinkTableGrowth));
        if (!target->trackers_ || !target->trackers_->IsValid()) {
            delete target->trackers_;
            target->trackers_ = nullptr;
            return kErrOutOfMemory;
        }
    }
    // Nothing checks for a tracker already listed; SetTrackTarget takes the old entry out before
    // it adds a new one.
    if (!target->trackers_->Grow(tracker, 1)) {
        if (target->trackers_->Used() == 0) {
            delete target->trackers_;
            target->trackers_ = nullptr;
        }
        return kErrOutOfMemory;
    }
    return kNoErr;
}

bool C3dObject::HasTrackers(const C3dObject* object)
{
    return object->trackers_ && object->trackers_->Used() != 0;
}

int32_t C3dObject::RemoveTracker(C3dObject* tracker, C3dObject* target)
{
    CDynTable<C3dObject*>* list = target->trackers_;
    if (!list)
        return 1;
    for (uint32_t i = 0; i < list->Used(); ++i)
        if (*(*list)[i] == tracker) {
            if (!list->Remove(i, 1))
                return kErrOutOfMemory;
            break;
        }
    // An emptied list is freed, and the next AddTracker makes a new one.
    if (list->Used() == 0) {
        delete list;
        target->trackers_ = nullptr;
    }
    return kNoErr;
}

int32_t C3dObject::SetTrackTarget(C3dObject* target)
{
    // A target that does not list this object keeps it: the link stays as it was.
    if (!trackTarget_ || RemoveTracker(this, trackTarget_) == kNoErr) {
        trackTarget_ = target;
        if (target) {
            // Two objects may not track each other: if B already tracks this object, setting B as
            // target leaves this one with no target and adds no entry to B's list.
            if (target->trackTarget_ == this) {
                trackTarget_ = nullptr;
            } else if (int32_t err = AddTracker(target, this)) {
                // Unlisted, the target could not clear this pointer when it goes.
                trackTarget_ = nullptr;
                return err;
            }
        }
    }
    // With a companion its answer becomes the result, and whatever was done to the link stands
    // even if that answer is an error.
    return companion_ ? companion_->RecordOrientationKey(target) : kNoErr;
}

int32_t C3dObject::CollectSubObjects(const C3dObject* object, uint32_t family, uint32_t type,
                                     CDynTable<C3dObject*>& table, bool allowDuplicates)
{
    for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
        C3dObject* child = object->GetChild(i);
        // Skipping a group here also skips everything below it.
        if ((child->stateFlags_ & kSkipInCollections) || (child->attributeFlags_ & kHidden))
            continue;
        // Zero stands for any family or any type.
        const bool matches = (family == 0 || family == child->FamilyCode()) && (type == 0 || type == child->TypeCode());
        if (matches) {
            bool present = false;
            if (!allowDuplicates)
                for (uint32_t k = 0; k < table.Used() && !present; ++k)
                    present = *table[k] == child;
            if (!present) {
                if (!table.Grow(child, 1))
                    return kErrOutOfMemory;
                // A child just added is not entered: asking for groups yields an outer group
                // without those inside it, while asking for meshes opens the group to look for
                // them.
                continue;
            }
        }
        if (LinksIsGroup(child) && !(child->stateFlags_ & kClosedGroup))
            if (int32_t err = CollectSubObjects(child, family, type, table, true))
                return err;
    }
    return kNoErr;
}

bool C3dObject::ContainsMeshOrBlob(const C3dObject* object)
{
    CDynTable<C3dObject*> meshes(CDynParms(0, kLinkTableGrowth));
    // A failed collection counts as no, so false does not prove that there are no meshes.
    if (CollectSubObjects(object, FourCC("3dob"), FourCC("tmsh"), meshes, false))
        return false;
    // One mesh at any depth reached is enough, whereas blobs count only when the group check
    // accepts all members.
    return meshes.Used() != 0 || C3dGroup::AllMembersAre(object, FourCC("3dob"), FourCC("blob"));
}

bool C3dObject::AnyMemberUnbounded(const C3dObject* group)
{
    for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
        const C3dObject* child = group->GetChild(i);
        if (child->attributeFlags_ & kHidden)
            continue;
        // A group is judged by its visible members alone and is not asked itself, so an empty
        // group counts as bounded.
        if (LinksIsGroup(child) ? AnyMemberUnbounded(child) : child->IsUnbounded())
            return true;
    }
    return false;
}

bool C3dObject::HasStateFlagInHierarchy(const C3dObject* object, uint32_t bits, bool downward)
{
    // The object's own flags count in both directions.
    if (object->stateFlags_ & bits)
        return true;
    if (downward) {
        // The test comes before the decrement, so a count of 3 visits 2, 1, 0 and a count of 0
        // visits nothing, without the unsigned index wrapping.
        for (uint32_t i = object->CountChildren(false); i-- > 0;)
            if (HasStateFlagInHierarchy(object->GetChild(i), bits, true))
                return true;
        return false;
    }
    for (const C3dObject* a = object->parent_; a; a = a->parent_)
        if (a->stateFlags_ & bits)
            return true;
    return false;
}

void C3dObject::SetStateFlagsInHierarchy(C3dObject* object, uint32_t bits, bool on, bool downward)
{
    SetStateFlags(bits, object, on);
    if (downward) {
        for (uint32_t i = object->CountChildren(false); i-- > 0;)
            SetStateFlagsInHierarchy(object->GetChild(i), bits, on, true);
        return;
    }
    // Upward, only the direct line of ancestors changes; siblings keep their flags.
    for (C3dObject* a = object->parent_; a; a = a->parent_)
        SetStateFlags(bits, a, on);
}

int32_t ReadTrackList(C3dEntityStore& store, C3dBaseSys& database)
{
    C3dBaseSys::CTrackObjRefList list;
    list.SetResourceId(store.SceneFileVersion() == 6 ? 400 : 1);
    if (int32_t err = ReadTrackObjRefList(store, list))
        return err;
    // Records name both ends by family, type and id, so the objects must be in the database before
    // this runs. The first failure ends the loop, and links made from earlier records stay.
    for (uint32_t i = 0; i < list.Used(); ++i) {
        const CTrackObjListRef& e = *list[i];
        C3dBase* tracker = nullptr;
        C3dBase* target = nullptr;
        if (int32_t err = database.FindEntity(e.family, e.type, e.resourceId, tracker))
            return err;
        if (int32_t err = database.FindEntity(e.targetFamily, e.targetType, e.targetResourceId, target))
            return err;
        auto* trackerObject = dynamic_cast<C3dObject*>(tracker);
        auto* targetObject = dynamic_cast<C3dObject*>(target);
        // An entity that was found but is not a C3dObject is reported as not found too.
        if (!trackerObject || !targetObject)
            return kErrNotFound;
        if (int32_t err = trackerObject->SetTrackTarget(targetObject))
            return err;
    }
    return kNoErr;
}

int32_t RefreshObjectMatrices(C3dBaseSpoolTable& table)
{
    CHolder holder(&table);
    // The entries are read only while the holder has the table, and a failed hold is reported as
    // lack of memory.
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < table.Used(); ++i)
        if (auto* object = dynamic_cast<C3dObject*>(*table[i])) {
            // The results are dropped: the calls serve to have both matrices worked out now.
            // Entries of other classes are passed over.
            object->GetInverseWorldMatrix();
            object->GetWorldMatrix();
        }
    return kNoErr;
}
