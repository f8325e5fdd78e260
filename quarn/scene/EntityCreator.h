#pragma once
// The one pattern of every creator of scene entities: allocate from the pool (none: null),
// construct, refuse an entity that is not valid (destroyed, null), apply its defaults. The
// creator never adds the entity to a database; its caller does.

#include <utility>

#include "quarn/anim/TimelineBase.h"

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
