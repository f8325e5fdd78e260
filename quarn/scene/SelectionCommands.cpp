// Commands that change the selection by kind of object, and the top-level selection that the
// replicate commands work on.

#include <algorithm>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

namespace {

// The pickable objects of the table, in table order; false when it cannot be held.
bool SelectionCmdPickable(C3dObjectSpoolTable* table, std::vector<C3dObject*>& out)
{
    if (!table)
        return false;
    CHolder holder(table);
    if (!holder.IsHeld())
        return false;
    // Objects are collected as a snapshot, so callers can select and deselect while walking it;
    // the pointers are used after the holder has gone. The cast of an empty entry, or of an object
    // of another class, gives null and is skipped.
    for (uint32_t i = 0; i < table->Used(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(*(*table)[i]); o && o->IsPickable())
            out.push_back(o);
    return true;
}

void SelectionCmdToggle(C3dObject* object, SSelectionRecord& selection)
{
    if (object->Flags() & C3dObject::kSelected)
        DeselectObject(object, selection);
    else
        SelectObject(selection, object, false);
}

// Climbs the whole parent chain, past unselected parents: with a selected grandparent and an
// unselected parent the answer is still true. The object's own bit is not looked at.
bool SelectionCmdHasSelectedAncestor(const C3dObject* o)
{
    for (const C3dObject* p = o->Parent(); p; p = p->Parent())
        if (p->Flags() & C3dObject::kSelected)
            return true;
    return false;
}

bool SelectionCmdLeftOut(const C3dObject* o)
{
    static const uint32_t kTypes[] = {FourCC("plne"), FourCC("lght"), FourCC("sunl"), FourCC("hdri"), 2};
    if (o->FamilyCode() == FourCC("camr"))
        return true;
    return std::find(std::begin(kTypes), std::end(kTypes), o->TypeCode()) != std::end(kTypes);
}

// Whether the whole-scene commands may select the object: no camera, and no group member
// unless it is marked excluded (then it stands for itself).
bool SelectionCmdMaySelect(const C3dObject* o)
{
    if (o->FamilyCode() == FourCC("camr"))
        return false;
    return !dynamic_cast<const C3dGroup*>(o->Parent()) || C3dObject::TestAttributeFlag(o, C3dObject::kHidden);
}

int32_t SelectionCmdWholeScene(SSelectionRecord& selection, bool invert)
{
    std::vector<C3dObject*> objects;
    if (!SelectionCmdPickable(selection.objectTable, objects))
        return kErrOutOfMemory;
    for (C3dObject* o : objects) {
        if (o->Flags() & C3dObject::kSelected) {
            // The camera and group exceptions do not apply to deselecting. DeselectObject reports
            // failure for an object whose bit is set though it is not listed, so its bit and
            // handles are then dealt with directly.
            if (invert && DeselectObject(o, selection) != kNoErr) {
                o->Deselect();
                o->HideHandles();
            }
        } else if (SelectionCmdMaySelect(o)) {
            SelectObject(selection, o, false);
        }
    }
    return kNoErr;
}

}  // namespace

int32_t InvertSelection(SSelectionRecord& selection) { return SelectionCmdWholeScene(selection, true); }

int32_t SelectAllObjects(SSelectionRecord& selection) { return SelectionCmdWholeScene(selection, false); }

uint32_t CVCRSelector::StepKind_(int32_t step)
{
    reserved = 0;
    // From no kind the first step lands on 0 forwards and on 19 backwards.
    if (kind < 0 || kind >= kKindCount)
        kind = step > 0 ? kKindCount - 1 : 0;
    // One bit for each of the 20 kinds. A kind tried in vain loses its bit, so the loop ends after
    // at most 20 listings, a failed listing counting like an empty one.
    uint32_t mask = 0xFFFFF;
    int32_t result = kNoErr;
    while (mask) {
        // Adding kKindCount keeps the remainder from going negative: backwards from 0, (0 - 1 +
        // 20) % 20 is 19; forwards from 19, 40 % 20 is 0.
        kind = (kind + step + kKindCount) % kKindCount;
        result = SelectObjectsOfType(*this, kind);
        if (result == kNoErr && results.Used() > 0) {
            C3dObject* first = *results[0];
            if (first->Flags() & C3dObject::kSelected)
                return 0;
            // kind and results have already moved to the new kind here, even though nothing gets
            // selected.
            if (!document)
                return 0;
            return SelectObject(document->Selection(), first, true);
        }
        mask &= ~(1u << kind);
    }
    return uint32_t(result);
}

int32_t SelectFamily(SSelectionRecord& selection, int32_t family, bool clearFirst)
{
    // Emptying first leaves the listed objects unselected, so that the toggles below select them
    // instead of turning them off. The selection is also empty already when the table cannot be
    // held.
    if (clearFirst)
        ClearSelection(selection);
    std::vector<C3dObject*> objects;
    if (!SelectionCmdPickable(selection.objectTable, objects))
        return kErrOutOfMemory;
    for (C3dObject* o : objects) {
        if (o->GetFamily() != family)
            continue;
        // The climb passes through nested groups and stops at the first parent that is no group,
        // so a member of another family's group is still skipped when that group lies in one of
        // this family. An object with the hidden attribute skips the climb and is toggled by
        // itself.
        bool represented = false;
        if (!C3dObject::TestAttributeFlag(o, C3dObject::kHidden))
            for (const C3dObject* p = o->Parent(); p && dynamic_cast<const C3dGroup*>(p); p = p->Parent())
                if (p->GetFamily() == family) {
                    represented = true;
                    break;
                }
        if (!represented)
            SelectionCmdToggle(o, selection);
    }
    return kNoErr;
}

int32_t SelectByKind(SSelectionRecord& selection, uint32_t family, uint32_t type, uint32_t subType,
                     bool clearFirst)
{
    if (clearFirst)
        ClearSelection(selection);
    std::vector<C3dObject*> objects;
    if (!SelectionCmdPickable(selection.objectTable, objects))
        return kErrOutOfMemory;
    // Unlike SelectFamily, there is no group test: a group member whose three codes match is
    // toggled by itself.
    for (C3dObject* o : objects)
        if (o->FamilyCode() == family && o->TypeCode() == type && o->SubTypeCode() == subType)
            SelectionCmdToggle(o, selection);
    return kNoErr;
}

int32_t SelectNamedObjects(SSelectionRecord& selection, bool replace)
{
    if (replace)
        ClearSelection(selection);
    std::vector<C3dObject*> objects;
    if (!SelectionCmdPickable(selection.objectTable, objects))
        return kErrOutOfMemory;
    // Objects already selected are passed over, not toggled, so repeating the command without
    // replace keeps them.
    for (C3dObject* o : objects)
        if (o->FamilyCode() == FourCC("3dob") && o->LinkText() && o->LinkText()[0] &&
            !(o->Flags() & C3dObject::kSelected))
            SelectObject(selection, o, false);
    return kNoErr;
}

int32_t ToggleObjectSelection(C3dObject* object, SSelectionRecord& selection)
{
    SelectionCmdToggle(object, selection);
    return kNoErr;
}

int32_t CollectTopSelection(C3dDocument* document)
{
    C3dObjectTable& work = document->TopSelection();
    work.RemoveAll();
    C3dObjectTable& list = document->SelectionTable();
    if (list.Used() == 0)
        return kNoErr;
    std::vector<C3dObject*> selected;
    for (uint32_t i = 0; i < list.Used(); ++i)
        selected.push_back(*list[i]);
    // Collected objects keep this flag after the function returns, so it is cleared over the whole
    // list first. That needs its own pass: an object listed twice would otherwise lose the mark
    // before its second entry is tested.
    for (C3dObject* o : selected)
        C3dObject::SetStateFlags(C3dObject::kCollected, o, false);
    for (C3dObject* o : selected) {
        if ((o->StateFlags() & C3dObject::kCollected) || SelectionCmdHasSelectedAncestor(o) ||
            SelectionCmdLeftOut(o))
            continue;
        // A failure leaves the objects collected so far in the table, unsorted.
        if (!work.Grow(o, 1))
            return kErrOutOfMemory;
        C3dObject::SetStateFlags(C3dObject::kCollected, o, true);
    }
    if (selected.size() > 1) {
        std::vector<C3dObject*> sorted;
        for (uint32_t i = 0; i < work.Used(); ++i)
            sorted.push_back(*work[i]);
        auto footprint = [](C3dObject* o) {
            const SBoundingBox& b = o->WorldBounds();
            return (b.max.x - b.min.x) * (b.max.z - b.min.z);
        };
        auto height = [](C3dObject* o) {
            const SBoundingBox& b = o->WorldBounds();
            return b.max.y - b.min.y;
        };
        // Footprints of 4 by 3 and 5 by 2 give 12 and 10, so the first goes ahead whatever the
        // heights. Height decides only between equal footprints, and objects equal in both keep
        // their selection order because the sort is stable.
        std::stable_sort(sorted.begin(), sorted.end(), [&](C3dObject* a, C3dObject* b) {
            const double fa = footprint(a), fb = footprint(b);
            return fa != fb ? fa > fb : height(a) > height(b);
        });
        for (uint32_t i = 0; i < sorted.size(); ++i)
            *work[i] = sorted[i];
    }
    return kNoErr;
}
