#pragma once
// C3dBaseSys: the object database that owns the entities of a document. Adding an entity raises
// its reference count once and makes the database its owner; removing it lowers the count and
// clears the owner, and deletes it only when asked and nothing references it any more. The
// database also answers the creator of an entity class and rebuilds entities from their
// resources. Lookups are linear scans in table order.
//
// The database is a spooled table in the application's scratch environment (in memory when
// there is no application). Its operations hold the table around every use of the entries; a
// failed hold answers the table's last error (1 when it recorded none).

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/SpoolTable.h"
#include "quarn/scene/FlatCountMap.h"

class C3dBase;
class C3dEntityStore;
class CSpoolSys;

// A spooled table of entity pointers (collections by family, the per-family tables of a
// document). It never owns what it points at. Holds belong to the caller that reads entries.
class CBaseSysCreation : public CSdtCreation<C3dBase*> {
public:
    explicit CBaseSysCreation(const CDynParms& growth = CDynParms(0, 32));
};

class CBaseSdtParms : public CSdtParms<C3dBase*> {};

class C3dBaseSys;

class C3dBaseSpoolTable : public CSpoolDynTable<C3dBase*> {
public:
    C3dBaseSpoolTable() : CSpoolDynTable<C3dBase*>(CBaseSysCreation(), CBaseSdtParms()) {}
    // Moves every entity of from into to, last first (resource ids cleared with clearIds); on an
    // error the entities not yet moved stay in from.
    static int32_t TransferAll(C3dBaseSys* from, C3dBaseSys* to, bool clearIds);
};

// A document's tables of the entities of one family (objects, lights, cameras).
class C3dObjectSpoolTable : public C3dBaseSpoolTable {};
class C3dLightSpoolTable : public C3dBaseSpoolTable {};
class C3dCameraSpoolTable : public C3dBaseSpoolTable {};

// One entry of the database: the entity, and the shape of a callback-chain entry of which the
// database uses nothing else.
struct C3dBaseSysEntry {
    static constexpr int32_t kDefaultOrder = 0x3FFFFFFF;

    C3dBase* entity = nullptr;
    CCFProc procedure = nullptr;
    int32_t order = kDefaultOrder;
    int32_t reserved = 0;
    CCFEntryData data;
};

// Where a database lives (the application's scratch environment) and how it grows.
class C3dBaseSysCreation : public CSdtCreation<C3dBaseSysEntry> {
public:
    explicit C3dBaseSysCreation(const CDynParms& growth);
    // The application's scratch environment, or null without an application.
    static CSpoolSys* DefaultSystem();
};

// A database is private and unnamed.
class CBaseEntryParms : public CSdtParms<C3dBaseSysEntry> {};

class C3dBaseSys : public CSpoolDynTable<C3dBaseSysEntry> {
public:
    // Makes a new entity of one class; null when memory runs out.
    using CCreator = C3dBase* (*)();

    class CObjRefList;
    class CRootObjRefList;
    class CTrackObjRefList;

    // The document's databases start empty and grow 100 entries at a time.
    explicit C3dBaseSys(uint32_t preallocation = 0, uint32_t expansion = 100);
    // Removes every entity, deleting those that nothing else references.
    ~C3dBaseSys() override;
    C3dBaseSys(const C3dBaseSys&) = delete;
    C3dBaseSys& operator=(const C3dBaseSys&) = delete;

    // Called for every entity taken (AttachToSpool) and let go (DetachFromSpool).
    virtual int32_t EntityAdded(C3dBase* entity);
    virtual int32_t EntityRemoved(C3dBase* entity);
    // The creator of the (family, type) pair, or null; derived databases answer their own.
    virtual CCreator CreatorForType(uint32_t family, uint32_t type) const;
    // Builds one entity from its resource through the pair's creator (14 when there is none);
    // the entity is not added.
    virtual int32_t CreateFromResource(uint32_t family, uint32_t type, int32_t resourceId, C3dBase*& out,
                                       C3dEntityStore& store);

    // Takes the entity: 15 when it already has an owner, 12 when the table cannot grow.
    int32_t Add(C3dBase* entity);
    // Room in the indexes of entities and ids for more entities to come (a scene being read).
    void ReserveEntities(uint32_t more);
    // Lets the entity go: 6 when it is not here. With deleteUnreferenced the entity is deleted
    // once no holder references it; compact shrinks the table.
    int32_t Remove(C3dBase* entity, bool deleteUnreferenced, bool compact);
    // Every entity, last first; the answer of the last one let go (0 when empty).
    int32_t RemoveAll(bool deleteUnreferenced, bool compact);
    // The entries at the listed indexes, from the last listed to the first; stops at the first
    // failure of EntityRemoved and answers it.
    virtual int32_t RemoveIndexed(const CDynTable<uint32_t>& indexes, bool deleteUnreferenced, bool compact);

    uint32_t Count() const { return Used(); }
    // The entity at index i (below Count()), read under a hold of its own; null when the table
    // cannot be held.
    C3dBase* Entity(uint32_t i) const;
    // 16 when the index is past the end.
    int32_t EntityAt(uint32_t index, C3dBase*& out) const;
    // The first entity with exactly this name (case-sensitive), or null.
    C3dBase* FindByName(const char* name) const;
    // The first entity of the family and type with exactly this name; 6 when none.
    int32_t FindByName(const char* name, uint32_t family, uint32_t type, C3dBase*& out) const;
    // 6 when none.
    int32_t FindById(int32_t resourceId, C3dBase*& out) const;
    int32_t FindEntity(uint32_t family, uint32_t type, int32_t resourceId, C3dBase*& out) const;
    // From position, forwards or backwards, the first entity of the family and type; position
    // is left where the walk stopped. 6 when none, 16 for a position past the end.
    int32_t FindByType(uint32_t& position, uint32_t family, uint32_t type, C3dBase*& out, bool backwards) const;
    int32_t FindByFamily(uint32_t& position, uint32_t family, C3dBase*& out) const;
    // Never 6: whether the entity is here.
    int32_t Contains(const C3dBase* entity, bool& out) const;

    // Collectors append to target in database order, emptying it first unless keep is set;
    // 9 when it cannot grow.
    int32_t CollectByFamily(uint32_t family, C3dBaseSpoolTable& target, bool keep) const;
    int32_t CollectByType(uint32_t family, uint32_t type, C3dBaseSpoolTable& target, bool keep) const;
    int32_t CollectByName(const char* name, C3dBaseSpoolTable& target, bool keep) const;
    // Every light but sun lights, added to what target holds.
    int32_t CollectLights(C3dBaseSpoolTable& target) const;

    // The scan start: false for an empty table; otherwise the iterator at entry 0 and the scan
    // depth raised (EndScan lowers it).
    bool BeginIteration(CIterator& it) { return BeginScan(it); }
    // Sorts the entries by their order key when an add has left them unsorted; 0 or the hold
    // error.
    int32_t SortEntries();
    bool Unsorted() const { return unsorted_; }

    // Moves the entity from one database to another without deleting it: 0 when it is already
    // in to, the hold error of from, 6 when from does not hold it, else the add's answer.
    static int32_t Reattach(C3dBase* entity, C3dBaseSys* from, C3dBaseSys* to);

    // Answered from an index of the ids the entities hold, kept as they are added, removed and
    // given new ids, so that a new id costs no walk over the database.
    bool IsIdInUse(int32_t id) const;
    // Whether the entity is one of this database's, answered from an index kept with the id
    // index (the pointer is compared, never followed: a stale one is simply not found).
    bool HoldsEntity(const C3dBase* entity) const { return entity && entities_.Contains(entity); }
    // A nonzero id that no entity of the database holds: a counter that skips ids in use, so
    // that ids are the same from one run to the next.
    int32_t NewEntityId();

    // Set while one object tree is stored on its own; tree objects read it.
    static bool sStoringSingleTree;
    // Set while LoadRootObjList reads object lists; objects consult it while they read themselves.
    static bool sLoadingObjectLists;

    // Builds the objects of a scene's root object list (and of its child lists) into the
    // database. In a version-6 scene file the root list is read from id 100 whatever the id
    // asked. With remove, the root list's entry and the entries of every object built are taken
    // out of the store afterwards. An object that cannot be built is skipped with a message;
    // 2 for a malformed list, 9 out of memory, else the first error after an object was built.
    static int32_t LoadRootObjList(C3dBaseSys* database, C3dEntityStore& store, int32_t listId, bool remove);

private:
    friend class C3dBase;
    // An entity of this database changed its id from one to the other.
    void ResourceIdChanged_(int32_t from, int32_t to);
    void CountId_(int32_t id);
    void UncountId_(int32_t id);
    template <class Match>
    int32_t Collect_(C3dBaseSpoolTable& target, bool keep, Match match) const;
    // Lets the entity at index i go; its EntityRemoved answer.
    int32_t RemoveAt_(uint32_t i, bool deleteUnreferenced);
    // The entity of entry i; the table is held by the caller.
    C3dBase* Held_(uint32_t i) const { return GetEntry(i)->entity; }
    // The hold's recorded error, 1 when it recorded none.
    int32_t HoldError_() const;
    C3dBaseSys* Self_() const { return const_cast<C3dBaseSys*>(this); }

    uint32_t nextId_ = 1;
    bool unsorted_ = false;
    // How many entities hold each id (ids loaded from damaged files may repeat).
    CFlatCountMap<int32_t> idCounts_;
    // The entities of the entries, for HoldsEntity.
    CFlatCountMap<const C3dBase*> entities_;
};

// Adds the entity to the database (C3dBaseSys::Add).
int32_t AddToBaseSystem(C3dBaseSys* database, C3dBase* entity);
// Builds an entity with the creator and loads it from its resource: 9 when the creator makes
// none or an invalid one; the load's error otherwise. A half-built entity is always destroyed.
int32_t CreateEntityFromResource(C3dEntityStore& store, C3dBase*& out, int32_t resourceId,
                                 C3dBaseSys::CCreator creator);
// The sky entity: the first of family 'sky0'; 6 when none.
int32_t FindSky(C3dBase*& out, const C3dBaseSys& database);
