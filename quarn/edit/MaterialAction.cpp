/*
 * Puts materials back into a list of objects for undo and redo. RecordObject fills two parallel
 * tables, objects and private material copies, or the single redo slot. Undo walks the pairs by
 * index, and Redo writes the one redo material to the whole object list. Both write through
 * CopyMaterialToObject, which changes the contents of the object's own material and leaves the
 * instance in place. Both also go to the recorded time before touching an object and swap the
 * document time last.
 */
#include "quarn/edit/MaterialAction.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/scene/3dObject.h"

CMaterialAction::~CMaterialAction()
{
    delete furtherMaterial;
    furtherMaterial = nullptr;
    for (uint32_t i = 0; i < materials.Used(); ++i)
        delete *materials[i];
    materials.RemoveAll();
}

int32_t CMaterialAction::RecordObject(C3dObject* object, bool append)
{
    CaptureTime();
    auto* current = object ? dynamic_cast<C3dMaterial*>(object->Material()) : nullptr;
    if (!current || !current->IsValid())
        return kNoErr;
    C3dMaterial* copy = nullptr;
    if (const int32_t err = CreateMaterialRef(&copy))
        return err;
    if (copy->CopyFrom(*current) != kNoErr) {
        delete copy;
        return kErrGeneric;
    }
    if (!append) {
        delete furtherMaterial;
        furtherMaterial = copy;
        return kNoErr;
    }
    // The tables pair up by index, so both must grow or neither. If the second Grow fails, say
    // with 3 objects against 2 materials, the last object comes off again; if the first fails, the
    // second is not tried.
    if (!objects.Grow(object, 1) || !materials.Grow(copy, 1)) {
        if (objects.Used() > materials.Used())
            objects.Remove(objects.Used() - 1, 1);
        delete copy;
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CopyMaterialToObject(C3dObject* object, const C3dMaterial* material)
{
    if (!object || !object->IsValid() || !material)
        return kNoErr;
    auto* own = dynamic_cast<C3dMaterial*>(object->Material());
    if (!own || own == material)
        return kNoErr;
    return own->CopyFrom(*material);
}

namespace {

void MaterialActionMarkChanged(C3dObject* object)
{
    if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
        material->SetPreviewStale(1);
    object->SetPreviewStale(1);
}

} // namespace

int32_t CMaterialAction::Undo()
{
    if (undone)
        return kNoErr;
    if (const int32_t err = GoToRecordedTime())
        return err;
    for (uint32_t i = 0; i < objects.Used() && i < materials.Used(); ++i) {
        C3dObject* object = *objects[i];
        auto* saved = dynamic_cast<C3dMaterial*>(*materials[i]);
        if (!object || !object->IsValid() || !saved || !saved->IsValid())
            continue;
        // Must run before the saved material is written back, or the redo copy would hold the old
        // state. If this object has no valid material the slot stays null and the next object is
        // tried.
        if (!furtherMaterial)
            if (const int32_t err = RecordObject(object, false))
                return err;
        if (const int32_t err = CopyMaterialToObject(object, saved))
            return err;
        MaterialActionMarkChanged(object);
    }
    return SwapDocumentTime();
}

int32_t CMaterialAction::Redo()
{
    auto* redo = dynamic_cast<C3dMaterial*>(furtherMaterial);
    if (!undone || !redo || !redo->IsValid())
        return kNoErr;
    if (const int32_t err = GoToRecordedTime())
        return err;
    for (uint32_t i = 0; i < objects.Used(); ++i) {
        C3dObject* object = *objects[i];
        if (!object || !object->IsValid())
            continue;
        if (const int32_t err = CopyMaterialToObject(object, redo))
            return err;
        MaterialActionMarkChanged(object);
    }
    return SwapDocumentTime();
}
