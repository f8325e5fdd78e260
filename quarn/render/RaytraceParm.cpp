/*
 * Holds the scene tables of a render and derives two structures from the object table: the built
 * optimizer and the list of objects by stored index. The setters merely store pointers, so both
 * structures keep their old contents until their rebuild method runs. Each rebuild holds the
 * object table while it walks the entries.
 */
#include "quarn/render/RaytraceParm.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "platform/SystemInfo.h"
#include "quarn/render/Optimizer.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

uint32_t gDefaultRenderThreadCount = 1;

uint32_t GetProcessorCount()
{
    const uint32_t n = platform::ProcessorCount();
    return n > 8 ? 8 : n;
}

void C3dRaytraceParm::ResetProgress()
{
    progress[0] = 16;
    for (uint32_t i = 1; i < kProgressWords; ++i)
        progress[i] = 0;
}

// The constructor runs this, so a new object starts with radius 1.0 and tolerance 15.0, not the
// zeros of the member initialisers. The progress words are left alone.
void C3dRaytraceParm::ResetConstructionValues()
{
    wordBeforeRadius = 7;
    radius = 1.0;
    tolerance = 15.0;
    wordAfterTolerance = 0;
    closingWord = 1;
    closingByte = 0;
}

void C3dRaytraceParm::SetTables(C3dBaseSpoolTable* objects, C3dBaseSpoolTable* lights,
                                C3dBaseSpoolTable* flaggedLights)
{
    objectTable_ = objects;
    lightTable_ = lights;
    flaggedLightTable_ = flaggedLights;
}

void C3dRaytraceParm::SetEnvironment(C3dEnvParm* env, C3dViewgrid* grid)
{
    envParm_ = env;
    viewGrid_ = grid;
}

bool C3dRaytraceParm::RebuildOptimizer()
{
    if (!optimizer_)
        return true;
    if (!objectTable_)
        return false;
    CHolder holder(objectTable_);
    if (!holder.IsHeld())
        return false;
    if (!optimizer_->Reset() || !optimizer_->Reserve(objectTable_->Used()))
        return false;
    for (uint32_t i = 0; i < objectTable_->Used(); ++i) {
        // The cast gives null for an empty entry or one of another type. Such entries are skipped,
        // so the reserved count is an upper bound.
        auto* object = dynamic_cast<C3dObject*>(*(*objectTable_)[i]);
        if (!object)
            continue;
        if (!optimizer_->AddObject(object))
            return false;
        // Cleared once the optimizer has accepted the object, ahead of the build.
        C3dObject::SetAttributeFlag(C3dObject::kOptimizerPending, object, false);
    }
    return optimizer_->Build();
}

int32_t C3dRaytraceParm::RebuildIndexedObjects()
{
    indexedObjects_.RemoveAll();
    C3dObjectTable slots;
    if (!slots.IsValid() || !slots.Grow(static_cast<C3dObject*>(nullptr), kIndexedSlots))
        return kErrOutOfMemory;
    if (objectTable_) {
        CHolder holder(objectTable_);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < objectTable_->Used(); ++i) {
            auto* object = dynamic_cast<C3dObject*>(*(*objectTable_)[i]);
            if (!object)
                continue;
            const int32_t index = object->StoredInt1();
            // Index 1 goes to slot 0 and index 63 to slot 62; other values are left out. A filled
            // slot is not overwritten, so among duplicates the first in table order stays.
            if (index >= 1 && index <= int32_t(kIndexedSlots) && !*slots[uint32_t(index - 1)])
                *slots[uint32_t(index - 1)] = object;
        }
    }
    // Going backwards keeps the positions still to be visited valid after a removal. Stored
    // indices 5, 2, 5 fill slots 4 and 1, which close up to positions 1 and 0: a position in the
    // result is not the stored index minus one.
    for (uint32_t i = slots.Used(); i-- > 0;)
        if (!*slots[i])
            slots.Remove(i, 1);
    if (!indexedObjects_.Swap(slots)) {
        indexedObjects_.RemoveAll();
        return kErrOutOfMemory;
    }
    return kNoErr;
}
