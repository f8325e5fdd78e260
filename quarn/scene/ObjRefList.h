#pragma once
// The stored object hierarchy of a scene: reference lists of objects (the root list and one
// child list per object with children) and the list of tracking links, each one resource.
//
// Stored form of a list, in the writer's byte order:
//   0   int32  version, 1
//   4   int32  byte-order word, 1; any other value: every other word is swapped
//   8   int32  count n
//   12  n entries of 4 int32 (family code, type code, resource id, child-list id; object
//       lists) or of 6 int32 (family, type and id of a tracking object, then of its target)

#include <cstdint>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/3dBaseSys.h"

class C3dObject;
class C3dEntityStore;

// One object of a stored list; the object pointer is not stored.
struct CObjListRef {
    C3dObject* object = nullptr;
    uint32_t family = 0;
    uint32_t type = 0;
    int32_t resourceId = 0;
    int32_t childListId = 0;  // 0: the object has no children
};

class C3dBaseSys::CObjRefList : public CDynTable<CObjListRef> {
public:
    CObjRefList() : CDynTable<CObjListRef>(CDynParms(0, 32)) {}
    virtual const char* ResourceTypeName() const { return "C3dObjList"; }
    int32_t ResourceId() const { return resourceId_; }
    void SetResourceId(int32_t id) { resourceId_ = id; }
    // The list this one is read inside of, while lists are read.
    CObjRefList* Enclosing() const { return enclosing_; }
    void SetEnclosing(CObjRefList* list) { enclosing_ = list; }
    // Whether the id is this list's or that of a list it is read inside of.
    bool IsOnChain(int32_t id) const;
    // The object whose children the list holds (0 for a root list); not stored.
    int32_t OwnerId() const { return ownerId_; }
    void SetOwnerId(int32_t id) { ownerId_ = id; }
    // Whether the id is that of the object owning this list or a list it is read inside of.
    bool IsOwnerOnChain(int32_t id) const;

private:
    int32_t resourceId_ = 0;
    int32_t ownerId_ = 0;
    CObjRefList* enclosing_ = nullptr;
};

class C3dBaseSys::CRootObjRefList : public C3dBaseSys::CObjRefList {
public:
    const char* ResourceTypeName() const override { return "C3dRootObjList"; }
};

// A tracking link: the tracking object, then its target.
struct CTrackObjListRef {
    uint32_t family = 0;
    uint32_t type = 0;
    int32_t resourceId = 0;
    uint32_t targetFamily = 0;
    uint32_t targetType = 0;
    int32_t targetResourceId = 0;
};

class C3dBaseSys::CTrackObjRefList : public CDynTable<CTrackObjListRef> {
public:
    CTrackObjRefList() : CDynTable<CTrackObjListRef>(CDynParms(0, 32)) {}
    static const char* ResourceTypeName() { return "C3dObjTrackList"; }
    int32_t ResourceId() const { return resourceId_; }
    void SetResourceId(int32_t id) { resourceId_ = id; }

private:
    int32_t resourceId_ = 0;
};

// The bytes of a list; the entries are appended to the list on reading. A record of another
// version, or of any size but 12 + entries, answers 2; 9 when the list cannot grow.
int32_t EncodeObjRefList(const C3dBaseSys::CObjRefList& list, std::vector<uint8_t>& out);
int32_t DecodeObjRefList(const uint8_t* data, uint32_t size, C3dBaseSys::CObjRefList& list);
int32_t EncodeTrackObjRefList(const C3dBaseSys::CTrackObjRefList& list, std::vector<uint8_t>& out);
int32_t DecodeTrackObjRefList(const uint8_t* data, uint32_t size, C3dBaseSys::CTrackObjRefList& list);

// Read or store a list as the resource {its type name, its id}.
int32_t ReadObjectList(C3dEntityStore& store, C3dBaseSys::CObjRefList& list);
int32_t WriteObjRefList(C3dEntityStore& store, const C3dBaseSys::CObjRefList& list);
int32_t ReadTrackObjRefList(C3dEntityStore& store, C3dBaseSys::CTrackObjRefList& list);
int32_t WriteTrackObjRefList(C3dEntityStore& store, const C3dBaseSys::CTrackObjRefList& list);

// The id under which the child list of an object with this id is stored; 2 when a version-6
// file would need an id past the largest.
[[nodiscard]] int32_t ChildListResourceId(const C3dEntityStore& store, int32_t objectId, int32_t& listId);

// Writes the objects of the list (whose entries name them) and their descendants with child
// lists; an empty group is dropped from the list. An object whose id is 0, or that of a list or
// an owner it is stored inside of, is given a new id first. A child list is stored under its
// owner's id unless another list of this store took that id (or it has no version-6 successor);
// then under an id of its own, which the owner's entry names. Stops at the first error.
int32_t WriteObjectTree(C3dEntityStore& store, C3dBaseSys::CObjRefList& list);
// Stores one object and its descendants under a root list of id listId (100 in a version-6
// scene file).
int32_t StoreObjectTree(C3dEntityStore& store, C3dObject* object, int32_t listId);
// Reads the list (and, recursively, the child lists) and builds its objects into the database,
// under parent when one is given. An entry that cannot be built, or whose child list cannot be
// read, is counted in missing; an entry naming an object whose children are being read, and a
// child list read before, are skipped, so that a stored cycle ends. 9 out of memory.
int32_t ReadObjectTree(C3dBaseSys& database, C3dEntityStore& store, C3dBaseSys::CObjRefList& list,
                       C3dObject* parent, uint32_t* missing = nullptr);
// One entry per object of the database with a track target.
int32_t BuildTrackObjRefList(const C3dBaseSys& database, C3dBaseSys::CTrackObjRefList& list);

// What the user is told of an object that cannot be built.
extern const char* const kMissingObjectText;

// Builds the objects of one read list (LoadRootObjList's worker), children under their parents,
// each object added to the database once its children are linked. Groups that end without
// members are dropped. A child list that is read a second time in one load stands for a damaged
// file (2).
int32_t LoadObjectEntries(C3dBaseSys* database, C3dEntityStore& store, C3dBaseSys::CObjRefList& list, bool remove);
