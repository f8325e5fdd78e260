/*
 * Moves the document's selection through the objects of one kind or through whole families,
 * keeping a result list, a cursor into it and the current family between calls. SetCurrentObject
 * brings these in line with an object, and the two step methods go on from there. A family step
 * runs SelectFamily, which ends in SetCurrentObject, so the next member step starts from that
 * family's last object.
 */
#include "quarn/scene/KindBrowser.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"


int32_t CVCRSelector::SetCurrentObject(C3dObject* object)
{
    if (!object)
        return kNoErr;
    // The family is taken over even when the object has no kind to list; the results and cursor
    // then stay as they were.
    familyIndex = object->GetFamily();
    const int32_t objectKind = ObjectKindIndex(object);
    if (objectKind == kNoKind)
        return kNoErr;
    // The list already made for this kind serves as long as it holds the object: every
    // selection passes here, and listing the kind anew each time would make selecting n
    // objects cost n times the scene.
    if (objectKind != kind || results.IndexOf(object) < 0) {
        kind = objectKind;
        cursor = 0;
        if (int32_t err = SelectObjectsOfType(*this, objectKind))
            return err;
    }
    const int32_t at = results.IndexOf(object);
    cursor = at < 0 ? 0 : at;
    return kNoErr;
}

int32_t CVCRSelector::StepMember_(int32_t step)
{
    const int32_t n = int32_t(results.Used());
    if (n == 0 || !document)
        return kNoErr;
    SSelectionRecord& selection = document->Selection();
    ClearSelection(selection);
    // Adding n lets a step of -1 wrap: with five members, cursor 0 goes to (0 - 1 + 5) % 5 = 4. A
    // cursor outside the list goes to 0 without stepping.
    cursor = cursor < 0 || cursor >= n ? 0 : (cursor + step + n) % n;
    C3dObject* member = *results[uint32_t(cursor)];
    if (member && !(member->Flags() & C3dObject::kSelected))
        SelectObject(selection, member, true);
    return kNoErr;
}

int32_t CVCRSelector::SelectFamily(int32_t family, int32_t& count)
{
    count = 0;
    if (!document)
        return kErrOutOfMemory;
    SSelectionRecord& selection = document->Selection();
    C3dObjectSpoolTable* table = selection.objectTable;
    if (!table)
        return kErrOutOfMemory;
    CHolder holder(table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    C3dObject* last = nullptr;
    bool cleared = false;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*(*table)[i]);
        if (!o || !o->IsValid())
            return kErrOutOfMemory;
        if (!o->IsPickable() || o->GetFamily() != family)
            continue;
        if (!C3dObject::IsSelected(o)) {
            SelectObject(selection, o, !cleared);
            cleared = true;
        }
        // Objects already selected count too, so 0 tells StepFamily_ that the family has nothing
        // pickable.
        ++count;
        last = o;
    }
    return last ? SetCurrentObject(last) : kNoErr;
}

int32_t CVCRSelector::StepFamily_(int32_t step)
{
    const int32_t start = familyIndex < 0 || familyIndex >= kFamilyCount ? 0 : familyIndex;
    int32_t family = start;
    int32_t count = 0;
    // With a step of 1 or -1 the starting family is tried last, which ends the search when every
    // family is empty.
    do {
        family = (family + step + kFamilyCount) % kFamilyCount;
        if (int32_t err = SelectFamily(family, count))
            return err;
    } while (count == 0 && family != start);
    familyIndex = family;
    return kNoErr;
}
