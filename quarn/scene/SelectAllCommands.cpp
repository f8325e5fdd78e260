/*
 * Runs both whole-scene selection commands through one walk over the object table. SelectAllWalk
 * first copies the pickable objects while it holds the table, then selects or deselects them
 * through SelectObject and DeselectObject after letting the table go. The invert argument decides
 * only what happens to objects that are already selected.
 */
#include "quarn/scene/SelectAllCommands.h"

#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

namespace {

// Whether the commands may select the object: no camera, and no group member unless it is
// marked excluded (then it stands for itself).
bool SelectAllMaySelect(const C3dObject* o)
{
    if (o->FamilyCode() == FourCC("camr"))
        return false;
    const bool grouped = dynamic_cast<const C3dGroup*>(o->Parent()) != nullptr;
    return !grouped || C3dObject::TestAttributeFlag(o, C3dObject::kHidden);
}

int32_t SelectAllWalk(SSelectionRecord& selection, bool invert)
{
    C3dObjectSpoolTable* table = selection.objectTable;
    if (!table)
        return kErrOutOfMemory;
    // The list is complete before any selection changes, so those calls neither run under the hold
    // nor disturb the iteration.
    std::vector<C3dObject*> objects;
    {
        CHolder holder(table);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < table->Used(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(*(*table)[i]); o && o->IsPickable())
                objects.push_back(o);
    }
    for (C3dObject* o : objects) {
        const bool selected = (o->Flags() & C3dObject::kSelected) != 0;
        if (selected) {
            // DeselectObject fails without touching the mark when the object is flagged as
            // selected but not in the list. The mark and the handles are then cleared directly.
            if (invert && DeselectObject(o, selection) != kNoErr) {
                o->Deselect();
                (void)o->HideHandles();
            }
        } else if (SelectAllMaySelect(o)) {
            (void)SelectObject(selection, o, false);
        }
    }
    return kNoErr;
}

} // namespace

int32_t InvertSelection(SSelectionRecord& selection) { return SelectAllWalk(selection, true); }

int32_t SelectAll(SSelectionRecord& selection) { return SelectAllWalk(selection, false); }
