#pragma once
// C3dBaseSys: the object database that owns the entities of a document. Here: the table of its
// entities, their attachment and removal, and the lookups that naming and identities need.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"

class C3dBase;

class C3dBaseSys : public CBaseObject {
public:
    C3dBaseSys();
    ~C3dBaseSys() override;
    C3dBaseSys(const C3dBaseSys&) = delete;
    C3dBaseSys& operator=(const C3dBaseSys&) = delete;

    // Takes the entity (AttachToSpool): 15 when it already has an owner, 9 when the table
    // cannot grow.
    int32_t Add(C3dBase* entity);
    // Lets the entity go (DetachFromSpool): 6 when it is not here. With deleteUnreferenced
    // the entity is deleted once no holder references it.
    int32_t Remove(C3dBase* entity, bool deleteUnreferenced, bool compact);

    uint32_t Count() const { return entities_.Used(); }
    C3dBase* Entity(uint32_t i) const { return *entities_[i]; }
    // The first entity with exactly this name (case-sensitive), or null.
    C3dBase* FindByName(const char* name) const;
    bool IsIdInUse(int32_t id) const;
    // A nonzero id that no entity of the database holds: a counter that skips ids in use, so
    // that ids are the same from one run to the next.
    int32_t NewEntityId();

private:
    CDynTable<C3dBase*> entities_;
    uint32_t nextId_ = 1;
};
