#include "quarn/scene/3dBaseSys.h"

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBase.h"

C3dBaseSys::C3dBaseSys() : entities_(CDynParms(0, 32)) {}

C3dBaseSys::~C3dBaseSys()
{
    while (Count())
        (void)Remove(Entity(Count() - 1), true, false);
}

int32_t C3dBaseSys::Add(C3dBase* entity)
{
    if (!entity)
        return kErrInvalidParameter;
    if (entity->Owner())
        return kErrUnexpectedStatus;
    if (!entities_.Grow(entity, 1))
        return kErrOutOfMemory;
    return entity->AttachToSpool(this);
}

int32_t C3dBaseSys::Remove(C3dBase* entity, bool deleteUnreferenced, bool)
{
    for (uint32_t i = 0; i < Count(); ++i) {
        if (Entity(i) != entity)
            continue;
        entities_.Remove(i, 1);
        (void)entity->DetachFromSpool(this);
        if (deleteUnreferenced && entity->ReferenceCount() < 1)
            delete entity;
        return kNoErr;
    }
    return kErrNotFound;
}

C3dBase* C3dBaseSys::FindByName(const char* name) const
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (std::strcmp(Entity(i)->Name(), name) == 0)
            return Entity(i);
    return nullptr;
}

bool C3dBaseSys::IsIdInUse(int32_t id) const
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (Entity(i)->ResourceId() == id)
            return true;
    return false;
}

int32_t C3dBaseSys::NewEntityId()
{
    // Linear in the entities per draw; a database that holds every id would loop, which
    // 2^32 - 1 entities cannot do in memory.
    for (;;) {
        const int32_t id = int32_t(nextId_++);
        if (id != 0 && !IsIdInUse(id))
            return id;
    }
}
