/*
 * Walks a table of start records and hands each unlocked object to the derived class's
 * ApplyToObject, borrowing the table unless SetOwnsTable was called.
 */
#include "quarn/edit/Manipulation.h"

#include "quarn/material/Material.h"
#include "quarn/scene/3dObject.h"

CManipulation::~CManipulation()
{
    if (ownsTable && table != nullptr)
        delete table;
    table = nullptr;
    currentIndex = 0;
}

int32_t CManipulation::SetOwnsTable(int32_t, int32_t)
{
    ownsTable = true;
    return 0;
}

int32_t CManipulation::ApplyToAll(bool skipCameras)
{
    if (table == nullptr)
        return 6;
    const uint32_t count = table->Used();
    // The member itself is the loop counter, so ApplyToObject can read its position. After a full
    // pass it equals count, and ApplyToCurrent then returns 6 until a caller sets it back into the
    // table; after an error it still names the entry that failed.
    for (currentIndex = 0; uint32_t(currentIndex) < count; ++currentIndex) {
        SOrigObjInfo* entry = (*table)[uint32_t(currentIndex)];
        C3dObject* object = entry->object;
        if (object == nullptr)
            continue;
        if (skipCameras && object->FamilyCode() == FourCC("camr"))
            continue;
        if (object->IsLocked(false))
            continue;
        if (int32_t err = ApplyToObject(object, entry))
            return err;
        if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
            material->SetPreviewStale(1);
        const uint32_t serial = C3dObject::NextSerial();
        object->SetPreviewStale(1);
        object->NotifyChanged(serial, 6);
    }
    return 0;
}

int32_t CManipulation::ApplyToCurrent()
{
    if (table == nullptr || currentIndex < 0 || uint32_t(currentIndex) >= table->Used())
        return 6;
    SOrigObjInfo* entry = (*table)[uint32_t(currentIndex)];
    if (entry->object == nullptr || entry->object->IsLocked(false))
        return 0;
    return ApplyToObject(entry->object, entry);
}
