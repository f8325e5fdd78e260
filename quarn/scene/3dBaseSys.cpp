/*
 * Keeps a document's entities in a spooled table together with two side indexes, one of entity
 * pointers and one counting resource ids, which must change in step with the table. Entities come
 * in through Add and leave through RemoveAt_, the step that Remove, RemoveAll and RemoveIndexed
 * share; both report to the virtual EntityAdded and EntityRemoved, where the entity is attached or
 * detached. Finders and collectors walk the entries in table order under a hold, while id
 * questions go to the index. Reattach and the free functions build on these to load entities from
 * resources and move them between databases.
 */
#include "quarn/scene/3dBaseSys.h"

#include <cstring>
#include <new>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/FloorServices.h"

bool C3dBaseSys::sStoringSingleTree = false;

CSpoolSys* C3dBaseSysCreation::DefaultSystem()
{
    return HostScratchSpool();
}

C3dBaseSysCreation::C3dBaseSysCreation(const CDynParms& growth)
    : CSdtCreation<C3dBaseSysEntry>(DefaultSystem(), growth)
{
}

// Pointer collections take the same environment as the databases, so both kinds of table spool to
// one place.
CBaseSysCreation::CBaseSysCreation(const CDynParms& growth)
    : CSdtCreation<C3dBase*>(C3dBaseSysCreation::DefaultSystem(), growth)
{
}

C3dBaseSys::C3dBaseSys(uint32_t preallocation, uint32_t expansion)
    : CSpoolDynTable<C3dBaseSysEntry>(C3dBaseSysCreation(CDynParms(preallocation, expansion)), CBaseEntryParms())
{
}

C3dBaseSys::~C3dBaseSys()
{
    // Virtual calls made while this destructor runs stop at this class, so EntityRemoved is the
    // C3dBaseSys one even for a derived database. The table is not compacted because it is about
    // to go.
    RemoveAll(true, false);
}

int32_t C3dBaseSys::HoldError_() const
{
    return FulcrumError_(SmResult());
}

C3dBase* C3dBaseSys::Entity(uint32_t i) const
{
    // The index is not checked here, unlike in EntityAt. What comes back is the entity's address
    // copied out of the entry, so it does not depend on the hold that ends with this function.
    CHolder holder(Self_());
    return holder.IsHeld() ? Held_(i) : nullptr;
}

int32_t C3dBaseSys::EntityAdded(C3dBase* entity)
{
    // This answer becomes the answer of Add, given when the entry is already in the table.
    return entity->AttachToSpool(this);
}

int32_t C3dBaseSys::EntityRemoved(C3dBase* entity)
{
    return entity->DetachFromSpool(this);
}

C3dBaseSys::CCreator C3dBaseSys::CreatorForType(uint32_t family, uint32_t type) const
{
    // The services may offer no creator function; that counts as an unknown pair, which
    // CreateFromResource answers with kErrUnexpectedType.
    const auto creators = SceneFloorServices().baseCreatorForType;
    return creators ? creators(family, type) : nullptr;
}

int32_t C3dBaseSys::CreateFromResource(uint32_t family, uint32_t type, int32_t resourceId, C3dBase*& out,
                                       C3dEntityStore& store)
{
    out = nullptr;
    const CCreator creator = CreatorForType(family, type);
    if (!creator)
        return kErrUnexpectedType;
    return CreateEntityFromResource(store, out, resourceId, creator);
}

int32_t C3dBaseSys::Add(C3dBase* entity)
{
    if (!entity)
        return kErrInvalidParameter;
    // An entity belongs to one database at a time, so moving it means removing it first, as
    // Reattach does.
    if (entity->Owner())
        return kErrUnexpectedStatus;
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return HoldError_();
    C3dBaseSysEntry entry;
    entry.entity = entity;
    try {
        // The pointer index goes first because it can throw, and at this point the table has not
        // changed yet.
        entities_.Add(entity);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (!Grow(&entry, 1)) {
        // Takes the index entry back, so that HoldsEntity does not report an entity the table has
        // no entry for.
        entities_.Remove(entity);
        return kErrExpansion;
    }
    unsorted_ = true;
    // The entity takes its id as it attaches; it is counted from then on.
    const int32_t result = EntityAdded(entity);
    CountId_(entity->ResourceId());
    return result;
}

void C3dBaseSys::ReserveEntities(uint32_t more)
{
    try {
        // Count() is widened before the sum, so with a 64-bit size_t a large request does not wrap
        // at 2^32.
        entities_.Reserve(size_t(Count()) + more);
        idCounts_.Reserve(size_t(Count()) + more);
    } catch (const std::bad_alloc&) {
        // The indexes grow as entities come instead.
    }
}

int32_t C3dBaseSys::RemoveAt_(uint32_t i, bool deleteUnreferenced)
{
    // Read out before the entry is removed, since afterwards index i names another entry or none.
    C3dBase* entity = Held_(i);
    // The entry goes first: deleting an entity may let go of others held by this database
    // (an object's material), which moves the entries.
    CSpoolDynTable<C3dBaseSysEntry>::Remove(i, 1);
    entities_.Remove(entity);
    const int32_t result = EntityRemoved(entity);
    // The id it holds once detached: a change while it still had its owner was counted.
    UncountId_(entity->ResourceId());
    // The count is read after the detach, which gives up the database's own reference. An entity
    // with one more holder goes from two references to one and lives on without an owner.
    if (deleteUnreferenced && entity->ReferenceCount() < 1)
        delete entity;
    return result;
}

int32_t C3dBaseSys::Remove(C3dBase* entity, bool deleteUnreferenced, bool compact)
{
    int32_t result = kNoErr;
    {
        CHolder holder(this, true);
        if (!holder.IsHeld())
            return HoldError_();
        uint32_t i = 0;
        while (i < Count() && Held_(i) != entity)
            ++i;
        if (i == Count())
            return kErrNotFound;
        result = RemoveAt_(i, deleteUnreferenced);
    }
    // Compacting waits until the hold of the inner block has ended; RemoveAll and RemoveIndexed
    // keep the same order.
    if (compact)
        Optimize();
    return result;
}

int32_t C3dBaseSys::RemoveAll(bool deleteUnreferenced, bool compact)
{
    int32_t result = kNoErr;
    {
        CHolder holder(this, true);
        if (!holder.IsHeld())
            return HoldError_();
        // Every entity leaves: the indexes are emptied at once, not one entity at a time, and
        // hold none of them while they go.
        entities_.Clear();
        idCounts_.Clear();
        // Count() is read anew each turn because deleting one entity can take others out with it.
        // Taking the last entry keeps the index valid however many have gone.
        while (Count())
            result = RemoveAt_(Count() - 1, deleteUnreferenced);
    }
    if (compact)
        Optimize();
    return result;
}

int32_t C3dBaseSys::RemoveIndexed(const CDynTable<uint32_t>& indexes, bool deleteUnreferenced, bool compact)
{
    int32_t result = kNoErr;
    {
        // The caller may hold the database too; a hold of its own keeps the entries in memory
        // whether it does or not.
        CHolder holder(this, true);
        if (!holder.IsHeld())
            return HoldError_();
        // Walking backwards keeps the remaining indexes right when the list is ascending. With
        // entries A B C D and the list {1, 3}, D goes first and B is still at 1; forwards,
        // removing B would move D to 2 and index 3 would name nothing.
        for (uint32_t k = indexes.Used(); k-- > 0;) {
            const uint32_t i = *indexes[k];
            // An index past the end names nothing.
            if (i >= Count())
                continue;
            result = RemoveAt_(i, deleteUnreferenced);
            // Leaves the loop but not the function, so the removals already made can still be
            // compacted.
            if (result)
                break;
        }
    }
    if (compact)
        Optimize();
    return result;
}

int32_t C3dBaseSys::EntityAt(uint32_t index, C3dBase*& out) const
{
    out = nullptr;
    if (index >= Count())
        return kErrInvalidParameter;
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    out = Held_(index);
    return kNoErr;
}

C3dBase* C3dBaseSys::FindByName(const char* name) const
{
    // Null means either no match or a failed hold; the overload with family and type tells the two
    // apart by its result.
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return nullptr;
    for (uint32_t i = 0; i < Count(); ++i)
        if (std::strcmp(Held_(i)->Name(), name) == 0)
            return Held_(i);
    return nullptr;
}

namespace {
bool IsOfType(const C3dBase* e, uint32_t family, uint32_t type)
{
    return e->FamilyCode() == family && e->TypeCode() == type;
}
} // namespace

int32_t C3dBaseSys::FindByName(const char* name, uint32_t family, uint32_t type, C3dBase*& out) const
{
    out = nullptr;
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    for (uint32_t i = 0; i < Count(); ++i) {
        C3dBase* e = Held_(i);
        if (IsOfType(e, family, type) && std::strcmp(e->Name(), name) == 0) {
            out = e;
            return kNoErr;
        }
    }
    return kErrNotFound;
}

int32_t C3dBaseSys::FindById(int32_t resourceId, C3dBase*& out) const
{
    out = nullptr;
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    // Ids can repeat, so the lowest index wins. FindEntity narrows the match by family and type.
    for (uint32_t i = 0; i < Count(); ++i)
        if (Held_(i)->ResourceId() == resourceId) {
            out = Held_(i);
            return kNoErr;
        }
    return kErrNotFound;
}

int32_t C3dBaseSys::FindEntity(uint32_t family, uint32_t type, int32_t resourceId, C3dBase*& out) const
{
    out = nullptr;
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    for (uint32_t i = 0; i < Count(); ++i) {
        C3dBase* e = Held_(i);
        if (IsOfType(e, family, type) && e->ResourceId() == resourceId) {
            out = e;
            return kNoErr;
        }
    }
    return kErrNotFound;
}

int32_t C3dBaseSys::FindByType(uint32_t& position, uint32_t family, uint32_t type, C3dBase*& out,
                               bool backwards) const
{
    out = nullptr;
    // Emptiness is tested before the range, so position 0 in an empty table gives kErrNotFound and
    // not kErrInvalidParameter.
    if (!Count())
        return kErrNotFound;
    if (position >= Count())
        return kErrInvalidParameter;
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    for (;;) {
        // The entry at position is tested too, so a caller that wants the next match must step
        // position itself before calling again.
        if (IsOfType(Held_(position), family, type)) {
            out = Held_(position);
            return kNoErr;
        }
        // The end is tested before the step because position is unsigned and would wrap below 0.
        // Backwards from 2 the walk visits 2, 1, 0 and answers with position still 0.
        if (backwards ? position == 0 : position + 1 >= Count())
            return kErrNotFound;
        backwards ? --position : ++position;
    }
}

int32_t C3dBaseSys::FindByFamily(uint32_t& position, uint32_t family, C3dBase*& out) const
{
    out = nullptr;
    if (!Count())
        return kErrNotFound;
    if (position >= Count())
        return kErrInvalidParameter;
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    for (; position < Count(); ++position)
        if (Held_(position)->FamilyCode() == family) {
            out = Held_(position);
            return kNoErr;
        }
    // The loop has run position up to Count(); it is set back to the last entry so that it remains
    // a valid index.
    position = Count() - 1;
    return kErrNotFound;
}

int32_t C3dBaseSys::Contains(const C3dBase* entity, bool& out) const
{
    out = false;
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    for (uint32_t i = 0; i < Count() && !out; ++i)
        out = Held_(i) == entity;
    return kNoErr;
}

template <class Match>
int32_t C3dBaseSys::Collect_(C3dBaseSpoolTable& target, bool keep, Match match) const
{
    // Both tables are held before the target is touched, so a failed hold leaves its contents as
    // they were. The error answered is that of the table that could not be held.
    CHolder holder(Self_());
    if (!holder.IsHeld())
        return HoldError_();
    CHolder targetHolder(&target, true);
    if (!targetHolder.IsHeld())
        return FulcrumError_(target.SmResult());
    if (!keep)
        target.RemoveAll();
    for (uint32_t i = 0; i < Count(); ++i) {
        C3dBase* e = Held_(i);
        // Entities appended before a failed growth stay in the target.
        if (match(e) && !target.Grow(e, 1))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t C3dBaseSys::CollectByFamily(uint32_t family, C3dBaseSpoolTable& target, bool keep) const
{
    return Collect_(target, keep, [family](const C3dBase* e) { return e->FamilyCode() == family; });
}

int32_t C3dBaseSys::CollectByType(uint32_t family, uint32_t type, C3dBaseSpoolTable& target, bool keep) const
{
    return Collect_(target, keep, [family, type](const C3dBase* e) { return IsOfType(e, family, type); });
}

int32_t C3dBaseSys::CollectByName(const char* name, C3dBaseSpoolTable& target, bool keep) const
{
    return Collect_(target, keep, [name](const C3dBase* e) { return std::strcmp(e->Name(), name) == 0; });
}

int32_t C3dBaseSys::CollectLights(C3dBaseSpoolTable& target) const
{
    return Collect_(target, true, [](const C3dBase* e) {
        return e->FamilyCode() == FourCC("lght") && e->TypeCode() != FourCC("sunl");
    });
}

namespace {
// Answers -1, 0 or 1, with the lower key ranking first: keys 5 and 9 give 0 - 1 = -1. Entries made
// by Add carry the default key and so compare as equal.
int32_t OrderSortP(const C3dBaseSysEntry* a, const C3dBaseSysEntry* b)
{
    // Compared, not subtracted: the difference of two keys can overflow.
    return (a->order > b->order) - (a->order < b->order);
}
} // namespace

int32_t C3dBaseSys::SortEntries()
{
    if (!unsorted_)
        return kNoErr;
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return HoldError_();
    Sort(&OrderSortP);
    // Cleared after the sort, so a failed hold leaves the table marked and the next call tries
    // again.
    unsorted_ = false;
    return kNoErr;
}

void C3dBaseSys::CountId_(int32_t id)
{
    idCounts_.Add(id);
}

void C3dBaseSys::UncountId_(int32_t id)
{
    idCounts_.Remove(id);
}

void C3dBaseSys::ResourceIdChanged_(int32_t from, int32_t to)
{
    // The index holds counts, not a plain set: if two entities hold id 7 and one changes to 9, id
    // 7 stays in use through the other.
    UncountId_(from);
    CountId_(to);
}

bool C3dBaseSys::IsIdInUse(int32_t id) const
{
    return idCounts_.Contains(id);
}

int32_t C3dBaseSys::NewEntityId()
{
    // A database that holds every id would loop, which 2^32 - 1 entities cannot do in memory.
    for (;;) {
        // The counter moves on even when an id is rejected. Starting at 1 with ids 1, 2 and 4 in
        // use, this call answers 3 and the next one 5. Zero is skipped when the counter wraps.
        const int32_t id = int32_t(nextId_++);
        if (id != 0 && !IsIdInUse(id))
            return id;
    }
}

int32_t AddToBaseSystem(C3dBaseSys* database, C3dBase* entity)
{
    return database ? database->Add(entity) : kErrInvalidParameter;
}

int32_t CreateEntityFromResource(C3dEntityStore& store, C3dBase*& out, int32_t resourceId,
                                 C3dBaseSys::CCreator creator)
{
    out = nullptr;
    C3dBase* entity = creator ? creator() : nullptr;
    if (!entity)
        return kErrOutOfMemory;
    if (!entity->IsValid()) {
        delete entity;
        return kErrOutOfMemory;
    }
    entity->SetResourceId(resourceId);
    // The entity has no owner yet, so a failed load must delete it here; out stays null on that
    // path.
    if (const int32_t err = entity->Load(store, resourceId)) {
        delete entity;
        return err;
    }
    out = entity;
    return kNoErr;
}

int32_t FindSky(C3dBase*& out, const C3dBaseSys& database)
{
    uint32_t position = 0;
    return database.FindByFamily(position, FourCC("sky0"), out);
}

int32_t C3dBaseSys::Reattach(C3dBase* entity, C3dBaseSys* from, C3dBaseSys* to)
{
    if (entity->Owner() == to)
        return kNoErr;
    if (entity->Owner()) {
        if (!from)
            return kErrNotFound;
        // Held across the whole removal, so a hold failure is reported before anything has
        // changed.
        CHolder holder(from);
        if (!holder.IsHeld())
            return from->HoldError_();
        // The entity is passed on without being deleted even if the database held its last
        // reference. Add needs it to have no owner.
        if (int32_t err = from->Remove(entity, false, false))
            return err;
    }
    return AddToBaseSystem(to, entity);
}

int32_t C3dBaseSpoolTable::TransferAll(C3dBaseSys* from, C3dBaseSys* to, bool clearIds)
{
    if (!from || !to)
        return kErrInvalidParameter;
    // Reattach takes the entity out of from, which is what shortens the loop. Taking the last one
    // means no other entries have to move.
    while (from->Count()) {
        C3dBase* entity = nullptr;
        if (int32_t err = from->EntityAt(from->Count() - 1, entity))
            return err;
        if (int32_t err = C3dBaseSys::Reattach(entity, from, to))
            return err;
        // Done after the move, so an entity that could not be moved keeps its id.
        if (clearIds)
            entity->SetResourceId(0);
    }
    return kNoErr;
}
