#pragma once
// The one pattern of every creator of scene entities: allocate from the pool (none: null),
// construct, refuse an entity that is not valid (destroyed, null), apply its defaults. The
// creator never adds the entity to a database; its caller does (NewEntityInDatabase below
// makes and adds in one step, for the document's own cast).

#include <utility>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/3dBaseSys.h"

class C3dBase;

template <class T, class... A>
T* NewValidEntity(A&&... args)
{
    T* entity = NewOrNull_<T>(std::forward<A>(args)...);
    if (!entity)
        return nullptr;
    if (!entity->IsValid()) {
        delete entity;
        return nullptr;
    }
    entity->SetDefaults();
    return entity;
}

// The creator of a class, in the shape the database's creator table holds.
template <class T>
C3dBase* NewEntity()
{
    return NewValidEntity<T>();
}

// A new entity of the class added to the database when one is given (its defaults are the
// caller's to apply): 9 without memory, 13 when not valid, or the add's error with the entity
// destroyed. out stays null on failure.
template <class T>
int32_t NewEntityInDatabase(T*& out, C3dBaseSys* database)
{
    out = nullptr;
    T* entity = NewOrNull_<T>();
    if (!entity)
        return kErrOutOfMemory;
    if (!entity->IsValid()) {
        DisposeObject(entity);
        return kErrFailedCreation;
    }
    if (database)
        if (int32_t err = AddToBaseSystem(database, entity)) {
            DisposeObject(entity);
            return err;
        }
    out = entity;
    return kNoErr;
}
