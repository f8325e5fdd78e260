// The document's deletion, copy and cut of objects.

#include <algorithm>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/DeleteAction.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"

// Removes objects from the scene and copies the selection to the clipboard. A cut first fills the
// clipboard, then hands each remaining selected object to the recursive deletion with one shared
// action, which is posted for undo at the end. That action decides the fate of what is deleted: a
// valid one records the objects and keeps them, otherwise they are destroyed on the spot. Children
// that must survive are lifted to a higher parent before their own parent goes, and the object
// tables are rebuilt once per top call.
bool (*C3dDocument::sShiftKeyDown)() = nullptr;

namespace {

// The array reference admits only four characters and the terminator, so a code of another length
// does not compile.
bool DeleteEditIsFamily(const C3dObject* o, const char (&code)[5])
{
    return o->FamilyCode() == FourCC(code);
}

// The walk starts at the parent, so the object's own selected flag does not count.
bool DeleteEditHasSelectedAncestor(const C3dObject* o)
{
    for (const C3dObject* p = o->Parent(); p; p = p->Parent())
        if (p->Flags() & C3dObject::kSelected)
            return true;
    return false;
}

// Moves the child up to newParent keeping its world placement and its follows-path bit.
void DeleteEditLiftChild(CDeleteAction* action, C3dObject* child, C3dObject* newParent)
{
    // The parent and the path bit are read before the relink, which replaces the parent; the bit
    // is written back afterwards so that it survives the move.
    C3dObject* from = child->Parent();
    const bool onPath = (child->Flags() & C3dObject::kFollowPath) != 0;
    child->LinkToParent(newParent, false, false);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, child, onPath);
    if (action)
        action->RecordRelink(child, from, onPath);
}

// Puts the group's origin at the centre of its remaining children's joint world bounds; every
// child keeps its world placement.
void DeleteEditRecentreGroup(C3dGroup* group)
{
    const uint32_t n = group->CountChildren(false);
    if (n == 0)
        return;
    SBoundingBox box = group->GetChild(0)->WorldBounds();
    for (uint32_t i = 1; i < n; ++i) {
        const SBoundingBox& b = group->GetChild(i)->WorldBounds();
        box.min.Set(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
        box.max.Set(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
    }
    C3dVector origin;
    group->GetWorldPosition(origin);
    // With the origin at x = 0 and children spanning x = 2 to 6, delta.x is 4: the group moves by
    // 4 and each child by -4.
    const C3dVector delta((box.min.x + box.max.x) / 2 - origin.x, (box.min.y + box.max.y) / 2 - origin.y,
                          (box.min.z + box.max.z) / 2 - origin.z);
    group->OffsetPosition(delta, false, false);
    const C3dVector back(-delta.x, -delta.y, -delta.z);
    for (uint32_t i = 0; i < n; ++i)
        group->GetChild(i)->OffsetPosition(back, false, false);
    group->InvalidateWorldBounds();
}

}  // namespace

void C3dDocument::DeleteObject(CDeleteAction* action, C3dObject* object, bool unlink, int32_t depth)
{
    if (!object || DeleteEditIsFamily(object, "camr"))
        return;
    const bool keeps = action && action->IsValid();
    const bool followsPath = object->FollowsPath();
    C3dObject* parent = object->Parent();
    // Where lifted children go: the object's parent, or the parent of the group it dissolved.
    C3dObject* liftTo = parent;

    if (parent && unlink) {
        object->LinkToParent(nullptr, false, false);
        if (auto* group = dynamic_cast<C3dGroup*>(parent)) {
            if (group->CountChildren(false) == 1) {
                // The last member takes the group's place and the group goes. Kept in the
                // action, so that undo brings it back with its members.
                C3dObject* last = group->GetChild(0);
                C3dObject* above = group->Parent();
                liftTo = above;
                DeleteEditLiftChild(action, last, above);
                if (keeps) {
                    if (above)
                        group->LinkToParent(nullptr, false, false);
                    group->ReleaseTrackers();
                    action->RecordObject(group, above, false);
                } else {
                    group->ReleaseTrackers();
                    DisposeObject(group);
                    // The group is destroyed, so the pointer must not be used further down; liftTo
                    // already holds the group's own parent.
                    parent = nullptr;
                }
            } else {
                group->NotifyChanged(C3dObject::NextSerial(), 6);
                DeleteEditRecentreGroup(group);
            }
        }
    }

    const bool shift = sShiftKeyDown && sShiftKeyDown();
    const bool isGroup = dynamic_cast<C3dGroup*>(object) != nullptr;
    uint32_t i = 0;
    // The count is read afresh on each pass: lifting takes a child out, and a nested call lifts
    // survivors into this object, from where this loop can lift them further.
    while (i < object->CountChildren(false)) {
        C3dObject* child = object->GetChild(i);
        // With Shift held, only the members of a group that are not hidden go with it, and other
        // children are lifted; without Shift, only cameras are.
        const bool member = isGroup && !C3dObject::TestAttributeFlag(child, C3dObject::kHidden);
        const bool lift = shift ? !member : DeleteEditIsFamily(child, "camr");
        if (lift) {
            DeleteEditLiftChild(action, child, liftTo);
            continue;
        }
        DeleteObject(action, child, false, depth + 1);
        // A recorded child stays linked, so the index must move on. A destroyed one may have left
        // the list, putting the next child at i; its pointer is only compared, not followed.
        if (keeps || (i < object->CountChildren(false) && object->GetChild(i) == child))
            ++i;
    }

    if (keeps) {
        action->RecordObject(object, parent, followsPath);
        object->ReleaseTrackers();
    } else {
        // An instance about to be destroyed is cut out of its master's chain, whose previous entry
        // would otherwise point at freed memory. A recorded object keeps its place.
        if (object->StateFlags() & C3dObject::kIsInstance)
            if (C3dObject* master = object->InstanceMaster())
                for (C3dObject* p = master; p; p = p->NextInstance())
                    if (p->NextInstance() == object) {
                        p->SetNextInstance(object->NextInstance());
                        break;
                    }
        object->ReleaseTrackers();
        DisposeObject(object);
    }
    if (depth == 0)
        RebuildSpools(true);
}

int32_t C3dDocument::CopySelection(bool cut)
{
    if (!clipboard_)
        return kErrOutOfMemory;
    // The old contents go even when nothing is selected or a later copy fails.
    ClearClipboard(this);
    C3dObjectTable& list = selectionTable_;
    // The pointers are gathered first because the cut changes flags and objects while it runs.
    // They stay readable, as the valid action keeps what is deleted.
    std::vector<C3dObject*> selected;
    for (uint32_t i = 0; i < list.Used(); ++i)
        selected.push_back(*list[i]);
    for (C3dObject* o : selected) {
        if (DeleteEditHasSelectedAncestor(o))
            continue;
        C3dObject* copy = o->Duplicate(clipboard_, true, true, true, true, true);
        if (!copy)
            return kErrOutOfMemory;
        copy->SetName(o->Name());
        if (copy->Parent())
            if (const int32_t err = copy->LinkToParent(nullptr, false, false))
                return err;
    }
    if (!cut)
        return kNoErr;
    auto* action = NewOrNull_<CDeleteAction>(database_, this);
    // A failure here leaves the scene and the selection untouched, with the copies already on the
    // clipboard.
    if (!action || !action->IsValid()) {
        delete action;
        return kErrOutOfMemory;
    }
    // This needs its own pass. If group G and its member M are both selected, M is dropped while
    // G's flag still stands; in a single loop G's flag could already be cleared, and M would be
    // deleted a second time.
    for (C3dObject* o : selected)
        if (DeleteEditIsFamily(o, "camr") || DeleteEditHasSelectedAncestor(o))
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, false);
    for (C3dObject* o : selected)
        if (o->Flags() & C3dObject::kSelected) {
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, false);
            DeleteObject(action, o, true, 0);
        }
    RebuildSelection(selection_);
    return undoManager_.PostAction(action);
}
