/*
 * Keeps the selection list, the selected flag on each object and the visible handles in step.
 * SelectObject, DeselectObject and ClearSelection change the list and the flags together, while
 * RebuildSelection takes the flags as the truth and refills the list from them. The type selector
 * has its own result list, collected from the object table by comparing family and type codes with
 * a table of kinds.
 */
#include "quarn/scene/Selection.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

namespace {
struct SKind {
    const char family[5];
    const char type[5];
};

// The position is the kind number used by the selector and returned by ObjectKindIndex. Both codes
// are needed: sphr, cone and cube occur under 3dob as well as lght.
const SKind kSelectionKinds[CVCRSelector::kKindCount] = {
    {"3dob", "slab"}, {"3dob", "plne"}, {"3dob", "hfld"}, {"3dob", "tree"}, {"3dob", "tmsh"},
    {"3dob", "symh"}, {"3dob", "blob"}, {"3dob", "sphr"}, {"3dob", "toru"}, {"3dob", "cylr"},
    {"3dob", "cube"}, {"3dob", "pyra"}, {"3dob", "cone"}, {"3dob", "circ"}, {"3dob", "sqre"},
    {"lght", "sphr"}, {"lght", "cone"}, {"lght", "cyln"}, {"lght", "pyrm"}, {"lght", "cube"},
};
// The position of the tmsh entry above; it must follow that entry if the table is reordered.
constexpr int32_t kStoneKind = 4;
constexpr uint32_t kUnselectable = 0x20000 | C3dObject::kSkipInCollections;

bool IsOfKind(const C3dObject* o, int32_t kind)
{
    if (kind < 0 || kind >= CVCRSelector::kKindCount)
        return false;
    const SKind& k = kSelectionKinds[kind];
    if (o->FamilyCode() != FourCC(k.family) || o->TypeCode() != FourCC(k.type))
        return false;
    // An object with the tmsh type but without the stone attribute matches no kind, so
    // ObjectKindIndex answers kNoKind for it.
    return kind != kStoneKind || C3dObject::TestAttributeFlag(o, C3dObject::kStone);
}
} // namespace

int32_t ObjectKindIndex(const C3dObject* object)
{
    for (int32_t k = 0; k < CVCRSelector::kKindCount; ++k)
        if (IsOfKind(object, k))
            return k;
    return CVCRSelector::kNoKind;
}

// Refills the list in table order but keeps the previous first entry in front. Objects that are
// invisible or not pickable are left out, with their flags and handles untouched.
int32_t RebuildSelection(SSelectionRecord& selection)
{
    C3dObjectSpoolTable* table = selection.objectTable;
    C3dObjectTable* list = selection.list;
    if (!table || !list)
        return kErrOutOfMemory;
    CHolder holder(table, true, true);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    // Only compared as an address later and never dereferenced, so it does no harm if that object
    // is gone by now.
    const C3dObject* first = list->Used() ? *(*list)[0] : nullptr;
    list->RemoveAll();
    CProgress progress(table->Used(), "", 0);
    for (uint32_t i = 0; i < table->Used(); ++i) {
        progress.Advance("", 1);
        C3dBase* entry = *(*table)[i];
        C3dObject* o = entry ? entry->AsObject() : nullptr;
        if (!o || !o->IsVisible() || !o->IsPickable())
            continue;
        if (!(o->Flags() & C3dObject::kSelected)) {
            o->HideHandles();
            continue;
        }
        if (!list->Grow(o, 1))
            return kErrOutOfMemory;
        // Neighbour swaps move the object to the front and keep the others in order: A, B, C with
        // C as the old first becomes A, C, B and then C, A, B.
        if (o == first)
            for (uint32_t k = list->Used() - 1; k > 0; --k)
                list->SwapEntries(k, k - 1);
        o->ShowHandles();
    }
    selection.word = 0;
    return kNoErr;
}

int32_t DeselectObject(C3dObject* object, SSelectionRecord& selection)
{
    const int32_t i = selection.list ? selection.list->IndexOf(object) : -1;
    // An object that is not listed keeps its mark, and the caller gets 1.
    if (i < 0)
        return 1;
    object->Deselect();
    return selection.list->Remove(uint32_t(i), 1) ? kNoErr : 1;
}

int32_t SelectObjectsOfType(CVCRSelector& selector, int32_t kind)
{
    // Emptied before anything can fail, so an error or an unknown kind never leaves the matches of
    // an earlier search.
    if (!selector.results.RemoveAll())
        return kErrOutOfMemory;
    C3dObjectSpoolTable* table = selector.objectTable;
    if (!table)
        return kErrOutOfMemory;
    CHolder holder(table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    // No kind (the document's usual state) selects nothing.
    if (kind < 0 || kind >= CVCRSelector::kKindCount)
        return kNoErr;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        C3dBase* entry = *(*table)[i];
        C3dObject* o = entry ? entry->AsObject() : nullptr;
        // Grow comes last in the condition, so only a full match is appended and only a failed
        // append ends the search.
        if (o && IsOfKind(o, kind) && o->IsPickable() && !selector.results.Grow(o, 1))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CVCRSelector::Restart()
{
    // The position belongs to the old result list and would have no meaning in the new one.
    cursor = 0;
    return SelectObjectsOfType(*this, kind);
}

bool SelectionRecordValid(const SSelectionRecord& selection)
{
    return selection.objectTable && selection.objectTable->IsValid() && selection.list &&
           selection.list->IsValid();
}

// A refused object also gives 0, so the result does not tell whether the object was selected.
uint32_t SelectObject(SSelectionRecord& selection, C3dObject* object, bool clearFirst)
{
    if ((object->StateFlags() & kUnselectable) || !object->IsVisible() || !selection.list)
        return 0;
    if (clearFirst) {
        // The objects let go lose their mark too: the list and the marks stay one selection.
        for (uint32_t i = 0; i < selection.list->Used(); ++i)
            if (C3dObject* listed = *(*selection.list)[i]; listed && listed != object)
                listed->Deselect();
        selection.list->RemoveAll();
    }
    // The flag and the handles follow only when the list has taken the object, so a failed growth
    // leaves no marked object outside the list.
    if (selection.list->Grow(object, 1)) {
        C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
        object->ShowHandles();
    }
    // The object becomes the type selector's current one.
    return PointKindBrowser(object, selection.typeSelector) ? 0 : 1;
}

void ClearSelection(SSelectionRecord& selection)
{
    if (selection.list) {
        for (uint32_t i = 0; i < selection.list->Used(); ++i)
            (*(*selection.list)[i])->Deselect();
        selection.list->RemoveAll();
    }
    // The scene camera's flag is cleared separately, as the camera can be marked without being in
    // the list.
    if (selection.document)
        if (C3dObject* camera = selection.document->SceneCamera())
            C3dObject::SetObjectFlags(C3dObject::kSelected, camera, false);
}
