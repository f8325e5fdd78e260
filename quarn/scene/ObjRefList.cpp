#include "quarn/scene/ObjRefList.h"

#include <cstring>
#include <new>
#include <set>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/EntityStore.h"

const char* const kMissingObjectText = "There is an object missing, loading will continue without this object...";

namespace {

constexpr uint32_t kListHeaderSize = 12;
// Nesting deeper than this comes from a damaged file, not from a scene.
constexpr uint32_t kMaxListDepth = 1000;

uint32_t Word(const uint8_t* at, bool foreign)
{
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return foreign ? ByteFlip_(v) : v;
}

// The list's words, in the machine's order; 9 when memory runs out.
int32_t EncodeWords(const std::vector<uint32_t>& words, uint32_t count, std::vector<uint8_t>& out)
{
    try {
        out.assign(kListHeaderSize + words.size() * 4, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    const uint32_t header[] = {1, 1, count};
    std::memcpy(out.data(), header, sizeof header);
    if (!words.empty())
        std::memcpy(out.data() + kListHeaderSize, words.data(), words.size() * 4);
    return kNoErr;
}

// Checks the header and calls add(words) for each entry of entryWords words.
template <class Add>
int32_t DecodeWords(const uint8_t* data, uint32_t size, uint32_t entryWords, Add add)
{
    if (!data || size < kListHeaderSize)
        return kErrInvalidFormat;
    // The byte-order word itself is not swapped.
    const bool foreign = Word(data + 4, false) != 1;
    const uint32_t version = Word(data, foreign);
    const uint32_t count = Word(data + 8, foreign);
    if (version != 1 || uint64_t(size) != kListHeaderSize + uint64_t(count) * entryWords * 4)
        return kErrInvalidFormat;
    uint32_t words[6];
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kListHeaderSize + uint64_t(i) * entryWords * 4;
        for (uint32_t w = 0; w < entryWords; ++w)
            words[w] = Word(e + 4 * w, foreign);
        if (!add(words))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t StoreEntry(C3dEntityStore& store, const CResRef& ref, const std::vector<uint8_t>& bytes)
{
    // A list is rewritten whole at every save: an entry already there is reused.
    const int32_t err = store.AddResEntry(ref);
    if (err && err != kErrDuplicated)
        return err;
    return store.WriteResEntry(ref, bytes.data(), uint32_t(bytes.size()));
}

int32_t FetchEntry(C3dEntityStore& store, const CResRef& ref, std::vector<uint8_t>& bytes)
{
    try {
        if (int32_t err = store.ReadResEntry(ref, bytes))
            return err;
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return bytes.size() > UINT32_MAX ? kErrInvalidFormat : kNoErr;
}

// What one read of a tree keeps: the child lists read so far.
struct STreeRead {
    C3dBaseSys& database;
    C3dEntityStore& store;
    uint32_t* missing;
    std::set<int32_t> childLists;
};

int32_t ReadObjectTree_(STreeRead& read, C3dBaseSys::CObjRefList& list, C3dObject* parent, uint32_t depth);

} // namespace

bool C3dBaseSys::CObjRefList::IsOnChain(int32_t id) const
{
    for (const CObjRefList* l = this; l; l = l->enclosing_)
        if (l->resourceId_ == id)
            return true;
    return false;
}

bool C3dBaseSys::CObjRefList::IsOwnerOnChain(int32_t id) const
{
    for (const CObjRefList* l = this; l; l = l->enclosing_)
        if (l->ownerId_ != 0 && l->ownerId_ == id)
            return true;
    return false;
}

int32_t EncodeObjRefList(const C3dBaseSys::CObjRefList& list, std::vector<uint8_t>& out)
{
    std::vector<uint32_t> words;
    try {
        words.reserve(size_t(list.Used()) * 4);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < list.Used(); ++i) {
        const CObjListRef& e = *list[i];
        words.insert(words.end(), {e.family, e.type, uint32_t(e.resourceId), uint32_t(e.childListId)});
    }
    return EncodeWords(words, list.Used(), out);
}

int32_t DecodeObjRefList(const uint8_t* data, uint32_t size, C3dBaseSys::CObjRefList& list)
{
    return DecodeWords(data, size, 4, [&list](const uint32_t* w) {
        CObjListRef e;
        e.family = w[0];
        e.type = w[1];
        e.resourceId = int32_t(w[2]);
        e.childListId = int32_t(w[3]);
        return list.Grow(e, 1);
    });
}

int32_t EncodeTrackObjRefList(const C3dBaseSys::CTrackObjRefList& list, std::vector<uint8_t>& out)
{
    std::vector<uint32_t> words;
    try {
        words.reserve(size_t(list.Used()) * 6);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < list.Used(); ++i) {
        const CTrackObjListRef& e = *list[i];
        words.insert(words.end(), {e.family, e.type, uint32_t(e.resourceId), e.targetFamily, e.targetType,
                                   uint32_t(e.targetResourceId)});
    }
    return EncodeWords(words, list.Used(), out);
}

int32_t DecodeTrackObjRefList(const uint8_t* data, uint32_t size, C3dBaseSys::CTrackObjRefList& list)
{
    return DecodeWords(data, size, 6, [&list](const uint32_t* w) {
        CTrackObjListRef e;
        e.family = w[0];
        e.type = w[1];
        e.resourceId = int32_t(w[2]);
        e.targetFamily = w[3];
        e.targetType = w[4];
        e.targetResourceId = int32_t(w[5]);
        return list.Grow(e, 1);
    });
}

namespace {
template <class List>
int32_t ReadList(C3dEntityStore& store, List& list, int32_t (*decode)(const uint8_t*, uint32_t, List&))
{
    std::vector<uint8_t> bytes;
    if (int32_t err = FetchEntry(store, CResRef(list.ResourceTypeName(), list.ResourceId()), bytes))
        return err;
    return decode(bytes.data(), uint32_t(bytes.size()), list);
}

template <class List>
int32_t WriteList(C3dEntityStore& store, const List& list, int32_t (*encode)(const List&, std::vector<uint8_t>&))
{
    std::vector<uint8_t> bytes;
    if (int32_t err = encode(list, bytes))
        return err;
    return StoreEntry(store, CResRef(list.ResourceTypeName(), list.ResourceId()), bytes);
}
} // namespace

int32_t ReadObjectList(C3dEntityStore& store, C3dBaseSys::CObjRefList& list)
{
    return ReadList(store, list, &DecodeObjRefList);
}

int32_t WriteObjRefList(C3dEntityStore& store, const C3dBaseSys::CObjRefList& list)
{
    return WriteList(store, list, &EncodeObjRefList);
}

int32_t ReadTrackObjRefList(C3dEntityStore& store, C3dBaseSys::CTrackObjRefList& list)
{
    return ReadList(store, list, &DecodeTrackObjRefList);
}

int32_t WriteTrackObjRefList(C3dEntityStore& store, const C3dBaseSys::CTrackObjRefList& list)
{
    return WriteList(store, list, &EncodeTrackObjRefList);
}

int32_t ChildListResourceId(const C3dEntityStore& store, int32_t objectId, int32_t& listId)
{
    listId = objectId;
    if (store.SceneFileVersion() != 6)
        return kNoErr;
    if (objectId == INT32_MAX)
        return kErrInvalidFormat;
    listId = objectId + 1;
    return kNoErr;
}

namespace {

// What one store of object lists keeps: the ids of the child lists given so far.
struct STreeWrite {
    C3dEntityStore& store;
    std::set<int32_t> childLists;
};

// The readers take 0 for "no children" and skip an entry whose id is that of a list it is read
// inside of (or of an object whose children are being read), so a stored object never has
// such an id. Ids given here come from the object's database, or the program's own counter.
bool IsStorableObjectId(const C3dBaseSys::CObjRefList& list, int32_t id)
{
    return id != 0 && !list.IsOnChain(id) && !list.IsOwnerOnChain(id);
}

int32_t NewObjectIdFor(const C3dObject& object)
{
    C3dBaseSys* owner = object.Owner();
    return owner ? owner->NewEntityId() : C3dBase::NewUnattachedId();
}

// The child list of a stored object: under the object's id where no other list of this store
// took it, else under the first free id after it, which the entry names (readers follow the
// entry's child-list id); so every save of one scene gives its lists the same ids. In a file
// whose entries share one id space the list's id (the object's plus one) must be free there
// too, and is held for the list until it is written, so that no entry written before or
// meanwhile is replaced by it. 9 when memory runs out, or the look-up's error.
int32_t ChooseChildList(STreeWrite& write, const C3dObject& object, const char* listType, int32_t& childListId,
                        int32_t& listId)
{
    const bool sharedIds = write.store.SceneFileVersion() == 6;
    try {
        for (int32_t candidate = object.ResourceId();; candidate = candidate == INT32_MAX ? 1 : candidate + 1) {
            if (candidate == 0 || ChildListResourceId(write.store, candidate, listId) != kNoErr ||
                write.childLists.count(listId))
                continue;
            const CResRef ref(listType, listId);
            if (sharedIds) {
                bool taken = false;
                if (int32_t err = write.store.LookUpResEntry(ref, taken))
                    return err;
                if (taken)
                    continue;
                write.store.ReserveId(ref);
            }
            write.childLists.insert(listId);
            childListId = candidate;
            return kNoErr;
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
}

int32_t WriteObjectTree_(STreeWrite& write, C3dBaseSys::CObjRefList& list)
{
    // One step per entry; a dropped group takes none, the closing level completes it.
    CProgress progress(list.Used(), "", 0);
    for (uint32_t i = 0; i < list.Used();) {
        C3dObject* object = list[i]->object;
        if (!object) {
            list.Remove(i, 1);
            continue;
        }
        if (object->TypeCode() == FourCC("grou") && object->CountChildren(false) == 0) {
            list.Remove(i, 1);
            continue;
        }
        while (!IsStorableObjectId(list, object->ResourceId()))
            object->SetResourceId(NewObjectIdFor(*object));
        if (int32_t err = object->AddResEntries(write.store))
            return err;
        CObjListRef& entry = *list[i];
        entry.family = object->FamilyCode();
        entry.type = object->TypeCode();
        entry.resourceId = object->ResourceId();
        entry.childListId = 0;
        if (const uint32_t n = object->CountChildren(false)) {
            int32_t listId = 0;
            C3dBaseSys::CObjRefList children;
            if (int32_t err = ChooseChildList(write, *object, children.ResourceTypeName(), entry.childListId, listId))
                return err;
            children.SetResourceId(listId);
            children.SetOwnerId(object->ResourceId());
            children.SetEnclosing(&list);
            for (uint32_t c = 0; c < n; ++c) {
                CObjListRef child;
                child.object = object->GetChild(c);
                if (!children.Grow(child, 1))
                    return kErrOutOfMemory;
            }
            if (int32_t err = WriteObjectTree_(write, children))
                return err;
            if (int32_t err = WriteObjRefList(write.store, children))
                return err;
        }
        progress.Advance(nullptr, 1);
        ++i;
    }
    return kNoErr;
}

} // namespace

int32_t WriteObjectTree(C3dEntityStore& store, C3dBaseSys::CObjRefList& list)
{
    STreeWrite write{store, {}};
    return WriteObjectTree_(write, list);
}

int32_t StoreObjectTree(C3dEntityStore& store, C3dObject* object, int32_t listId)
{
    if (!object)
        return kErrInvalidParameter;
    C3dBaseSys::sStoringSingleTree = true;
    C3dBaseSys::CRootObjRefList root;
    root.SetResourceId(store.SceneFileVersion() == 6 ? 100 : listId);
    C3dBase::sRenewIds = true;
    CObjListRef entry;
    entry.object = object;
    int32_t err = root.Grow(entry, 1) ? kNoErr : kErrOutOfMemory;
    if (!err)
        err = WriteObjectTree(store, root);
    if (!err)
        err = WriteObjRefList(store, root);
    C3dBaseSys::sStoringSingleTree = false;
    return err;
}

namespace {

// Ids come from a counter here, so a child list's id (the owner's id, plus 1 in a version-6
// file) may equal another object's id: cycles are told by the owners' ids, and each child list
// is read once, which a sound file never asks twice.
int32_t ReadObjectTree_(STreeRead& read, C3dBaseSys::CObjRefList& list, C3dObject* parent, uint32_t depth)
{
    if (depth > kMaxListDepth)
        return kErrInvalidFormat;
    if (int32_t err = ReadObjectList(read.store, list))
        return err;
    auto countMissing = [&read] {
        if (read.missing)
            ++*read.missing;
    };
    for (uint32_t i = 0; i < list.Used(); ++i) {
        CObjListRef& entry = *list[i];
        if (list.IsOwnerOnChain(entry.resourceId))
            continue;
        C3dBase* entity = nullptr;
        read.database.CreateFromResource(entry.family, entry.type, entry.resourceId, entity, read.store);
        auto* object = dynamic_cast<C3dObject*>(entity);
        if (!object) {
            delete entity;
            countMissing();
            continue;
        }
        if (int32_t err = read.database.Add(object)) {
            delete object;
            return err;
        }
        entry.object = object;
        if (parent)
            if (int32_t err = parent->AddChild(object))
                return err;
        if (!entry.childListId)
            continue;
        int32_t listId = 0;
        if (int32_t err = ChildListResourceId(read.store, entry.childListId, listId))
            return err;
        C3dBaseSys::CObjRefList children;
        children.SetResourceId(listId);
        if (!read.childLists.insert(children.ResourceId()).second)
            continue;
        children.SetOwnerId(entry.resourceId);
        children.SetEnclosing(&list);
        const int32_t err = ReadObjectTree_(read, children, object, depth + 1);
        if (err == kErrOutOfMemory || err == kErrInvalidFormat)
            return err;
        // A child list that cannot be found leaves the object without children.
        if (err)
            countMissing();
    }
    return kNoErr;
}

} // namespace

int32_t ReadObjectTree(C3dBaseSys& database, C3dEntityStore& store, C3dBaseSys::CObjRefList& list,
                       C3dObject* parent, uint32_t* missing)
{
    STreeRead read{database, store, missing, {}};
    try {
        return ReadObjectTree_(read, list, parent, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
}

int32_t BuildTrackObjRefList(const C3dBaseSys& database, C3dBaseSys::CTrackObjRefList& list)
{
    for (uint32_t i = 0; i < database.Count(); ++i) {
        const auto* object = dynamic_cast<const C3dObject*>(database.Entity(i));
        if (!object || object->FamilyCode() != FourCC("3dob") || !object->TrackTarget())
            continue;
        const C3dObject* target = object->TrackTarget();
        CTrackObjListRef e;
        e.family = object->FamilyCode();
        e.type = object->TypeCode();
        e.resourceId = object->ResourceId();
        e.targetFamily = target->FamilyCode();
        e.targetType = target->TypeCode();
        e.targetResourceId = target->ResourceId();
        if (!list.Grow(e, 1))
            return kErrOutOfMemory;
    }
    return kNoErr;
}
