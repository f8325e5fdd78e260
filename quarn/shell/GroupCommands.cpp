/*
 * Puts objects into a group and dissolves groups again. Both groupings share one builder that
 * makes or reuses the group, places it and links the members; the window's version then adds the
 * announcement, naming, undo record and redraw. Ungrouping either hands the work to an undo action
 * or unlinks the members and deletes the groups directly. On both of those ways the groups are
 * deselected before the selection is rebuilt. Steps stop at the first error and return its code,
 * without taking back what was already done.
 */
#include "quarn/shell/GroupCommands.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/edit/GroupAction.h"
#include "quarn/edit/UngroupAction.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/Traversal.h"
#include "quarn/shell/CreateCommands.h"

namespace {

// Steps shared by both groupings: the group made or taken from the holder, numbered, placed at
// the centre of the objects' world bounds and given the objects as members.
int32_t BuildGroupOf(C3dGroup** holder, C3dBaseSys* database, C3dBaseSys* numbering,
                     const std::vector<C3dObject*>& objects, bool leavesOnly, C3dGroup*& out)
{
    out = nullptr;
    C3dGroup* group = holder ? *holder : nullptr;
    if (!group) {
        C3dObject* made = nullptr;
        if (int32_t err = CreateGroup(made, database))
            return err;
        group = static_cast<C3dGroup*>(made);
        // Stored at once, so after a later failure the holder has the new group although out is
        // still null.
        if (holder)
            *holder = group;
    }
    group->SetFamily(0);
    // Stays off during the linking and on each error return from here on; it is switched on again
    // only when the last object is a member.
    group->SetMembersComplete(false);
    C3dBaseSpoolTable groups;
    // The numbers are looked up in a database that may differ from the one the group was made in.
    // With none given, or when collecting fails, the group's number is left alone and the grouping
    // goes on.
    if (numbering && numbering->CollectByType(FourCC("3dob"), FourCC("grou"), groups, false) == kNoErr)
        group->SetGroupNumber(NextGroupNumber(groups));
    // Must come before the linking: members keep their world placement as they are linked, and
    // moving the group afterwards would carry them along.
    if (int32_t err = PlaceGroupAtObjectsCentre(group, objects, leavesOnly))
        return err;
    // Loading is switched on around the links and off again on both ways out, so a failed link
    // does not leave the group in that state.
    group->SetLoading(true);
    for (C3dObject* object : objects) {
        if (int32_t err = object->LinkToParent(group, true, false)) {
            group->SetLoading(false);
            return err;
        }
        C3dObject::SetAttributeFlag(C3dObject::kHidden, object, false);
    }
    group->SetLoading(false);
    group->MarkDirty();
    group->SetMembersComplete(true);
    out = group;
    return kNoErr;
}

}  // namespace

int32_t PlaceGroupAtObjectsCentre(C3dGroup* group, const std::vector<C3dObject*>& objects, bool leavesOnly)
{
    CMatrixStack stack;
    CWorldBoundsTraversal bounds(leavesOnly, stack);
    for (C3dObject* object : objects) {
        // The stack starts afresh for each object, so one object's transforms do not reach the
        // next, while the box in the traversal goes on growing over them all.
        if (!stack.ResetToIdentity())
            return kErrOutOfMemory;
        if (int32_t err = bounds.VisitTree(object))
            return err;
    }
    C3dObjectTransform& transform = group->GetTransform();
    // The matrix is written directly, so the validity bits are dropped first and the parts are
    // derived from it afterwards. Only the translation changes: joint bounds from (0, 0, 0) to (4,
    // 2, 6) put the origin at (2, 1, 3).
    transform.validBits = 0;
    C34Matrix& main = transform.mainMatrix;
    const C3dVector centre = GetBoxCenter(bounds.box);
    main.m[3][0] = centre.x;
    main.m[3][1] = centre.y;
    main.m[3][2] = centre.z;
    transform.MainMatrixToParts();
    return kNoErr;
}

int32_t GroupObjects(CCreateCommandHost& host, C3dGroup** holder, const std::vector<C3dObject*>& objects,
                     const char* name, bool traversalFlag, bool postUndo)
{
    if (objects.size() < 2)
        return kNoErr;
    C3dGroup* group = nullptr;
    // The flag is turned round here: a clear traversalFlag means leavesOnly, which measures the
    // objects without their children.
    if (int32_t err = BuildGroupOf(holder, host.Database(), host.Database(), objects, !traversalFlag, group))
        return err;
    if (int32_t err = host.ObjectCreated(group))
        return err;
    if (int32_t err = name ? group->MakeUniqueName(name) : host.NameObjectByType(group))
        return err;
    if (postUndo) {
        auto* action = new (std::nothrow) CGroupAction(group, host.Document());
        if (!action)
            return kErrOutOfMemory;
        if (int32_t err = host.PostAction(action))
            return err;
    }
    host.InvalidateViews();
    // The code is kept rather than returned at once, so the change is announced even when marking
    // the document fails.
    const int32_t result = host.MarkModified(1);
    host.NotifyObjectInfoChanged(2);
    return result;
}

int32_t GroupSelectionCommand(CCreateCommandHost& host, C3dGroup** holder, const char* name, bool postUndo)
{
    std::vector<C3dObject*> objects;
    if (int32_t err = host.SelectedObjects(objects))
        return err;
    // A single hidden child anywhere in the selection clears the flag for the whole grouping;
    // after that the inner loop no longer runs.
    bool traversalFlag = true;
    for (const C3dObject* object : objects)
        for (uint32_t i = 0; i < object->CountChildren(false) && traversalFlag; ++i)
            if (object->GetChild(i)->AttributeFlags() & C3dObject::kHidden)
                traversalFlag = false;
    return GroupObjects(host, holder, objects, name, traversalFlag, postUndo);
}

int32_t GroupImportedObjects(C3dGroup** holder, C3dBaseSys* importer, C3dBaseSys* document,
                             const std::vector<C3dObject*>& objects, const char* name)
{
    if (objects.size() < 2)
        return kNoErr;
    C3dGroup* group = nullptr;
    // The group is made in the importer's database but numbered after the document's groups, so it
    // continues their numbering. The bounds include the children.
    if (int32_t err = BuildGroupOf(holder, importer, document, objects, false, group))
        return err;
    return name ? group->MakeUniqueName(name) : kNoErr;
}

void DeselectSubtree(C3dDocument& document, C3dObject* object)
{
    // Works from the leaves up. Handles are hidden for objects that were not selected too.
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        if (C3dObject* child = object->GetChild(i))
            DeselectSubtree(document, child);
    if (C3dObject::IsSelected(object))
        DeselectObject(object, document.Selection());
    object->HideHandles();
}

int32_t UngroupGroups(C3dDocument& document, const std::vector<C3dObject*>& groups, bool recordUndo)
{
    if (groups.empty())
        return kNoErr;
    if (recordUndo) {
        std::vector<C3dGroup*> table;
        try {
            // Entries that are not groups are passed over. The members are deselected together
            // with their group, before the action takes the groups apart.
            for (C3dObject* group : groups)
                if (auto* g = dynamic_cast<C3dGroup*>(group)) {
                    DeselectSubtree(document, g);
                    table.push_back(g);
                }
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        auto* action = new (std::nothrow) CUngroupAction(table, &document);
        if (!action)
            return kErrOutOfMemory;
        // Read before the action is handed to the undo manager, since this code does not rely on
        // the object after that.
        const int32_t dissolved = action->Result();
        // Posted also when a group failed part-way, so that undo restores what was dissolved.
        if (const int32_t err = document.UndoManager().PostAction(action))
            return err;
        RebuildSelection(document.Selection());
        return dissolved;
    }
    for (C3dObject* group : groups) {
        // Unlinking shortens the child list, so the count is read again each time and the last
        // member is taken, whose index is valid as long as one is left.
        while (group->CountChildren(false) > 0) {
            C3dObject* member = group->GetChild(group->CountChildren(false) - 1);
            if (const int32_t err = member->LinkToParent(nullptr, true, false))
                return err;
            C3dObject::SetAttributeFlag(0x4, member, false);
        }
        // The members have left by now, so this reaches the group alone and their own selection is
        // not touched.
        DeselectSubtree(document, group);
        document.DeleteObject(nullptr, group, true, 0);
    }
    document.RebuildSpools(false);
    RebuildSelection(document.Selection());
    return kNoErr;
}

int32_t UngroupGroupsAmong(C3dDocument& document, const std::vector<C3dObject*>& candidates, bool recordUndo,
                           bool& ungrouped)
{
    std::vector<C3dObject*> groups;
    try {
        for (C3dObject* object : candidates)
            if (object && object->FamilyCode() == FourCC("3dob") && object->TypeCode() == FourCC("grou"))
                groups.push_back(object);
    } catch (const std::bad_alloc&) {
        // Set on this way out too, so the caller can read it whatever code comes back.
        ungrouped = false;
        return kErrOutOfMemory;
    }
    // Tells that groups were found, not that they were dissolved: it is true even when the next
    // call fails.
    ungrouped = !groups.empty();
    return UngroupGroups(document, groups, recordUndo);
}

int32_t UngroupSelectionCommand(CCreateCommandHost& host, bool recordUndo)
{
    C3dDocument* document = host.Document();
    if (!document)
        return kErrUnexpectedStatus;
    std::vector<C3dObject*> selected;
    if (const int32_t err = host.SelectedObjects(selected))
        return err;
    bool ungrouped = false;
    const int32_t result = UngroupGroupsAmong(*document, selected, recordUndo, ungrouped);
    // With no group found nothing has changed, so redraw and marking are skipped. With one they
    // run even after an error, because some groups may already be gone.
    if (!ungrouped)
        return result;
    host.InvalidateViews();
    const int32_t modified = host.MarkModified(1);
    host.NotifyObjectInfoChanged(2);
    return result != kNoErr ? result : modified;
}
