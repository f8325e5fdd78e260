/*
 * Stands painted objects on their hit points and moves them between the document's database and
 * the database of removed objects. LabUndoStep drives it: it exchanges the two halves of the undo
 * record, then restores, removes or places again according to the mode. Removal cuts the
 * painting's object list back to the kept ones and restoring appends to it, so the list and the
 * two databases have to change together.
 */
#include "quarn/edit/PaintedObjects.h"

#include <algorithm>
#include <utility>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

void PlacePaintedObject(const SPaintRecord& record, double time)
{
    C3dObject* object = record.object;
    if (!object || !record.hitPoint)
        return;
    // Without the align option, or with a zero normal, the direction is straight up, so Normalize
    // never gets a zero vector.
    const bool align = (record.options & SPaintRecord::kAlignToNormal) != 0;
    C3dVector n = align ? record.normal : C3dVector(0.0, 1.0, 0.0);
    if (n.Length() == 0.0)
        n = C3dVector(0.0, 1.0, 0.0);
    n.Normalize();

    const SBoundingBox& bounds = object->WorldBounds();
    // Copied before the object is turned, so it is half the world height in the orientation the
    // object had on entry. Bounds from y 2 to 6 give 2, and a hit point at y 5 with an upward
    // normal then places the object at y 7.
    const double half = (bounds.max.y - bounds.min.y) / 2.0;

    if (align) {
        C34Matrix frame;
        BuildFrameFromDirection(n, frame, true);
        C3dVector angles;
        frame.GetEulerAnglesXYZ(angles);
        object->ReapplyPlacement(angles);
        uint8_t changed = 0;
        object->EvaluateTransformAtTime(&time, &changed, -1);
    }

    const C3dVector& p = *record.hitPoint;
    object->PlaceAtWorldPosition(C3dVector(p.x + half * n.x, p.y + half * n.y, p.z + half * n.z), false, true);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale | C3dObject::kWorldBoundsStale, object, true);
    object->NotifyChanged(C3dObject::NextSerial(), 6);
}

void ReplacePaintedObjects(SLabUndoRecord& record)
{
    const double time = record.state && record.state->document ? record.state->document->Clock().CurrentTime() : 0.0;
    for (const SPaintRecord& paint : record.current)
        PlacePaintedObject(paint, time);
}

int32_t RestoreRemovedObjects(SPaintingState& state)
{
    if (!state.removed || !state.document)
        return kErrInvalidParameter;
    C3dBaseSys* database = state.document->Database();
    // Entry 0 is taken each time because Reattach shortens the table; the loop ends when nothing
    // is left.
    while (state.removed->Count() > 0) {
        C3dBase* entity = nullptr;
        {
            // The hold ends with this block, before Reattach changes the same database.
            CHolder hold(state.removed);
            if (!hold.IsHeld())
                return kErrOutOfMemory;
            entity = state.removed->GetEntry(0)->entity;
        }
        auto* object = dynamic_cast<C3dObject*>(entity);
        if (int32_t err = C3dBaseSys::Reattach(entity, state.removed, database))
            return err;
        if (object)
            state.objects.push_back(object);
    }
    return kNoErr;
}

int32_t RemovePaintedObjects(SPaintingState& state)
{
    if (!state.removed || !state.document)
        return kErrInvalidParameter;
    C3dBaseSys* database = state.document->Database();
    // With 10 objects, keptCount 6 and furtherKept 1, indexes 7 to 9 are taken out; the minimum
    // keeps the resize below from growing the list.
    const size_t kept = std::min<size_t>(state.objects.size(), size_t(state.keptCount) + state.furtherKept);
    for (size_t i = kept; i < state.objects.size(); ++i) {
        C3dObject* object = state.objects[i];
        if (C3dObject* parent = object->Parent()) {
            object->LinkToParent(nullptr, true, false);
            // A parent that is itself in the list is not removed here, since its own index decides
            // whether it stays.
            const bool painted = std::find(state.objects.begin(), state.objects.end(), parent) != state.objects.end();
            if (parent->CountChildren(true) == 0 && !painted) {
                // A group the painting emptied goes with its objects; it is deleted unless
                // something else still holds it.
                if (parent->Parent())
                    parent->LinkToParent(nullptr, true, false);
                database->Remove(parent, true, true);
            } else {
                parent->MarkDirty();
                if (auto* group = dynamic_cast<C3dGroup*>(parent)) {
                    group->InvalidateWorldBounds();
                    group->InvalidateLocalBounds();
                }
            }
        }
        if (int32_t err = C3dBaseSys::Reattach(object, database, state.removed))
            return err;
    }
    // Shortened only after the loop, because the parent search above needs the whole list.
    state.objects.resize(kept);
    return kNoErr;
}

int32_t LabUndoStep(SLabUndoRecord& record, int32_t mode)
{
    if (!record.state || !record.state->document)
        return kErrInvalidParameter;
    C3dDocument& document = *record.state->document;
    // Swapping makes the step reversible: a second call brings the earlier records, selection and
    // counts back. Placing again therefore uses the records that were in other on entry.
    std::swap(record.current, record.other);
    std::swap(record.savedSelection, document.Selection().list);
    std::swap(record.currentCount, record.otherCount);

    int32_t result = kNoErr;
    if (mode == kLabRestore)
        result = RestoreRemovedObjects(*record.state);
    else if (mode == kLabRemove)
        result = RemovePaintedObjects(*record.state);
    else if (mode == kLabPlaceAgain)
        ReplacePaintedObjects(record);

    // Runs after a failed step too, as does the rebuild, whose error is returned only when the
    // step itself gave none.
    if (record.afterStep)
        record.afterStep();
    if (int32_t err = document.RebuildSpools(true); err && !result)
        result = err;
    return result;
}
