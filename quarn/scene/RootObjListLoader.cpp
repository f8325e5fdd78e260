// Loading a scene's objects from its root object list and the child lists below it.

#include <memory>
#include <new>
#include <set>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjRefList.h"

// True while LoadRootObjList runs, set and cleared through SLoadingFlag_. LoadObjectEntries called
// directly leaves it alone.
bool C3dBaseSys::sLoadingObjectLists = false;

namespace {
// The version-6 scene data file keeps its root list under this id.
constexpr int32_t kVersion6RootListId = 100;

// Shared by the whole recursion, so childLists spans all nesting levels of one load and not just
// the current branch.
struct SListLoad_ {
    C3dBaseSys* database;
    C3dEntityStore& store;
    bool remove;
    // Child lists read so far: in a sound file each is read once.
    std::set<int32_t> childLists;
};

void TellObjectMissing_()
{
    HostNotifyError(kMissingObjectText);
}

bool IsGroup_(const C3dObject* object)
{
    return object->TypeCode() == FourCC("grou");
}

// Does nothing for an object that is no group, so callers may pass any object.
void SetGroupLoading_(C3dObject* object, bool on)
{
    if (auto* group = dynamic_cast<C3dGroup*>(object))
        group->SetLoading(on);
}

// Declared ahead because the two functions call each other: LoadEntries_ reads a child list
// through LoadChildren_, which loads that list's entries through LoadEntries_.
int32_t LoadEntries_(SListLoad_& load, C3dBaseSys::CObjRefList& list);

// Reads the entry's child list, builds it and links its objects under the object.
int32_t LoadChildren_(SListLoad_& load, C3dBaseSys::CObjRefList& list, CObjListRef& entry, C3dObject* object)
{
    std::unique_ptr<C3dBaseSys::CObjRefList> children(NewOrNull_<C3dBaseSys::CObjRefList>());
    if (!children)
        return kErrOutOfMemory;
    int32_t listId = 0;
    if (int32_t err = ChildListResourceId(load.store, entry.childListId, listId))
        return err;
    // The id and the enclosing list must be set before the entries are loaded, since IsOnChain
    // follows them to detect nesting.
    children->SetResourceId(listId);
    children->SetEnclosing(&list);
    try {
        // A list reached a second time fails the load. If two entries both name list 12, the
        // second is refused instead of building the same objects twice, and child lists that name
        // each other cannot recurse forever.
        if (!load.childLists.insert(children->ResourceId()).second)
            return kErrInvalidFormat;
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (int32_t err = ReadObjectList(load.store, *children))
        return err;
    if (int32_t err = LoadEntries_(load, *children))
        return err;
    // The children were already added to the database by LoadEntries_ and are only linked here.
    // Entries that were skipped, missing or dropped have a null object and are passed over.
    for (uint32_t i = 0; i < children->Used(); ++i)
        if (C3dObject* child = (*children)[i]->object)
            if (int32_t err = object->AddChild(child))
                return err;
    return kNoErr;
}

// The object leaves the entry and is destroyed.
void DropEntry_(CObjListRef& entry)
{
    DisposeObject(entry.object);
    entry.object = nullptr;
}

// Works through one list in order, completing an entry with everything below it before the next.
// Missing objects and empty groups are left out and the load goes on; an error in geometry, a
// child list or the database ends it.
int32_t LoadEntries_(SListLoad_& load, C3dBaseSys::CObjRefList& list)
{
    CProgress progress(list.Used(), nullptr, 0);
    for (uint32_t i = 0; i < list.Used(); ++i) {
        CObjListRef& entry = *list[i];
        // An entry naming a list it is read inside of would recurse without end.
        if (list.IsOnChain(entry.resourceId))
            continue;
        // The result code is not looked at: what counts is whether an object came back. An entity
        // that is not an object is deleted here, because the entry never takes it over.
        C3dBase* entity = nullptr;
        load.database->CreateFromResource(entry.family, entry.type, entry.resourceId, entity, load.store);
        entry.object = entity ? entity->AsObject() : nullptr;
        if (!entry.object) {
            delete entity;
            TellObjectMissing_();
            progress.Advance(nullptr, 1);
            continue;
        }
        C3dObject* object = entry.object;
        if (int32_t err = object->RebuildGeometry()) {
            DropEntry_(entry);
            return err;
        }
        const bool group = IsGroup_(object);
        if (group) {
            // The group counts as loading while its children are linked, and the flag is taken
            // back just before the group itself joins the database.
            SetGroupLoading_(object, true);
            if (!entry.childListId) {
                DropEntry_(entry);
                progress.Advance(nullptr, 1);
                continue;
            }
        }
        if (entry.childListId)
            if (int32_t err = LoadChildren_(load, list, entry, object)) {
                DropEntry_(entry);
                return err;
            }
        // A group can end up empty although it has a child list, for example when all three
        // entries of that list are missing. It is dropped like a group without a list.
        if (group && object->CountChildren(false) == 0) {
            DropEntry_(entry);
            progress.Advance(nullptr, 1);
            continue;
        }
        SetGroupLoading_(object, false);
        if (int32_t err = AddToBaseSystem(load.database, object)) {
            DropEntry_(entry);
            return err;
        }
        // Entries are removed only after the object is in the database, so an object that fails to
        // load keeps its own resources.
        if (load.remove)
            object->RemoveResEntries(load.store, object->ResourceId());
        progress.Advance(nullptr, 1);
    }
    return kNoErr;
}

// Clears the loading flag on every way out.
struct SLoadingFlag_ {
    SLoadingFlag_() { C3dBaseSys::sLoadingObjectLists = true; }
    ~SLoadingFlag_() { C3dBaseSys::sLoadingObjectLists = false; }
};
} // namespace

// Each call starts with an empty set of child lists, so the rule that a list is read once holds
// within one call.
int32_t LoadObjectEntries(C3dBaseSys* database, C3dEntityStore& store, C3dBaseSys::CObjRefList& list, bool remove)
{
    SListLoad_ load{database, store, remove, {}};
    return LoadEntries_(load, list);
}

int32_t C3dBaseSys::LoadRootObjList(C3dBaseSys* database, C3dEntityStore& store, int32_t listId, bool remove)
{
    SLoadingFlag_ loading;
    std::unique_ptr<CRootObjRefList> root(NewOrNull_<CRootObjRefList>());
    if (!root)
        return kErrOutOfMemory;
    // In a version-6 file the root list is read under the fixed id, whatever listId the caller
    // passes.
    root->SetResourceId(store.SceneFileVersion() == 6 ? kVersion6RootListId : listId);
    if (int32_t err = ReadObjectList(store, *root))
        return err;
    // Counts the root entries only; objects of child lists come on top.
    database->ReserveEntities(root->Used());
    if (int32_t err = LoadObjectEntries(database, store, *root, remove))
        return err;
    // Reached only when all entries were processed without an error, so a failed load removes no
    // list record.
    if (remove)
        store.RemoveResEntry(CResRef(root->ResourceTypeName(), listId));
    return kNoErr;
}
