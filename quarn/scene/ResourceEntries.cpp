/*
 * Stores resource blocks under a type and id, and gives entities ids of their own.
 * StoreResourceEntry adds the entry first and writes its block second, and the caller's ref
 * changes only when both have succeeded. The overload without renew follows the process-wide
 * switch, which SaveObjectResources turns on before it writes.
 */
#include "quarn/scene/ResourceEntries.h"

#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/EntityStore.h"

int32_t DrawRenewedId()
{
    // The mask clears the sign bit, so a draw of -1 gives 0x7FFFFFFF.
    int32_t id;
    do
        id = CRandom::int32_(CRandom::gs) & 0x7FFFFFFF;
    while (id == 0);
    return id;
}

int32_t StoreResourceEntry(C3dEntityStore& store, const uint8_t* data, uint32_t size, CResRef& ref, bool renew)
{
    CResRef entry(ref);
    int32_t err = store.AddResEntry(entry);
    // Only a taken id is drawn again; after kMaxIdDraws failed draws the duplicate error goes back
    // to the caller.
    for (int draws = 0; err == kErrDuplicated && renew && draws < C3dBase::kMaxIdDraws; ++draws) {
        entry.SetIdentity(DrawRenewedId());
        err = store.AddResEntry(entry);
    }
    // Nothing was added: there is nothing to remove.
    if (err)
        return err;
    err = store.WriteResEntry(entry, data, size);
    if (err) {
        store.RemoveResEntry(entry);
        return err;
    }
    ref = entry;
    return kNoErr;
}

int32_t StoreResourceEntry(C3dEntityStore& store, const uint8_t* data, uint32_t size, CResRef& ref)
{
    return StoreResourceEntry(store, data, size, ref, C3dBase::RenewIds());
}

int32_t SaveObjectResources(C3dBase& entity, C3dEntityStore& store)
{
    C3dBase::sRenewIds = true;
    entity.SetResourceId(C3dBase::NewUnattachedId());
    return entity.AddResEntries(store);
}

void AssignSelfIdentities(C3dBase* const* entities, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (entities[i])
            entities[i]->SetResourceId(C3dBase::NewUnattachedId());
}
