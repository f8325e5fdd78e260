#include "quarn/scene/KindBrowser.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

int32_t ObjectKindIndex(const C3dObject* object) { return ObjectKind(object); }

int32_t PointKindBrowser(C3dObject* object, CVCRSelector& browser)
{
    if (!object)
        return kNoErr;
    browser.familyIndex = object->GetFamily();
    const int32_t kind = ObjectKindIndex(object);
    browser.kind = kind;
    if (kind == CVCRSelector::kNoKind)
        return kNoErr;
    browser.cursor = 0;
    if (int32_t err = SelectObjectsOfType(browser, kind))
        return err;
    const int32_t at = browser.results.IndexOf(object);
    if (at >= 0)
        browser.cursor = at;
    return kNoErr;
}

int32_t SelectObjectsOfFamily(SSelectionRecord& selection, int32_t family, int32_t& count)
{
    count = 0;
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
            (void)SelectObject(selection, o, !cleared);
            cleared = true;
        }
        ++count;
        last = o;
    }
    return last ? PointKindBrowser(last, selection.typeSelector) : kNoErr;
}
