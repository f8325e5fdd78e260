/*
 * Exercises the lists of object references that describe a scene's hierarchy in a file: their byte
 * form, the storing of a tree as a root list with child lists, and the reading of it into a
 * database. Lists lie in a fake store under their type name and resource id. The store's version
 * decides where a child list is found: at the id its entry names, or one further in version 6.
 * Reading makes objects through the database's creators, so the test database must know their
 * types. Tracking links have a list of their own, and the last test follows the progress steps
 * reported while a tree is written.
 */
#include "quarn/scene/ObjRefList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/Progress.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

template <class T>
void ObjRefListPoke(std::vector<uint8_t>& b, size_t at, T v)
{
    // memcpy lets the offset be unaligned for T. The caller must keep at + sizeof v within the
    // buffer, since nothing here checks it.
    std::memcpy(b.data() + at, &v, sizeof v);
}

// The store of a scene data file of a given version.
class CVersionedStore : public CFakeStore {
public:
    // Read anew at each call, so a test can change it on a store already in use, as the test of
    // the largest child list id does.
    int32_t version = 0;
    int32_t SceneFileVersion() const override { return version; }
};

C3dBase* NewSphere()
{
    return new CTestObject("sphr");
}
C3dBase* NewGroup()
{
    return new CTestObject("grou");
}

// The application's database answers the creators of the test objects.
class CTestDatabase : public C3dBaseSys {
public:
    CCreator CreatorForType(uint32_t family, uint32_t type) const override
    {
        // A null creator means the object cannot be made. The test with stored cycles uses this:
        // its entry of type xxxx gets none and is counted as missing.
        if (family != FourCC("3dob"))
            return nullptr;
        if (type == FourCC("sphr"))
            return &NewSphere;
        return type == FourCC("grou") ? &NewGroup : nullptr;
    }
};

// No resource id is set here, so tests read ResourceId() only after the object was added to a
// database.
CTestObject* ObjRefListNamed(const char* name, const char (&type)[5] = "sphr")
{
    auto* o = new CTestObject(type);
    o->SetName(name);
    return o;
}

class ObjRefListTest : public PooledTest {};

} // namespace

TEST_F(ObjRefListTest, ListsRoundTripInEitherByteOrder)
{
    C3dBaseSys::CObjRefList list;
    CObjListRef a;
    a.family = FourCC("3dob");
    a.type = FourCC("sphr");
    a.resourceId = 7;
    a.childListId = 7;
    ASSERT_TRUE(list.Grow(a, 1));
    // Grow stored a copy, so the same variable can be changed for the second entry while the first
    // keeps id 7.
    a.resourceId = -3;
    a.childListId = 0;
    ASSERT_TRUE(list.Grow(a, 1));
    std::vector<uint8_t> b;
    ASSERT_EQ(EncodeObjRefList(list, b), kNoErr);
    // Three 32-bit header words, then four 32-bit fields for each entry: 12 + 2 * 16 = 44 bytes.
    // The object pointer is not part of the stored form.
    ASSERT_EQ(b.size(), 12u + 2 * 16);
    std::vector<uint8_t> foreign = b;
    // The list consists of 32-bit words only, so flipping each word gives what a machine of the
    // other byte order would write. The decoder is not told the order and has to find it from the
    // bytes.
    for (size_t at = 0; at < foreign.size(); at += 4) {
        uint32_t w;
        std::memcpy(&w, foreign.data() + at, 4);
        ObjRefListPoke(foreign, at, ByteFlip_(w));
    }
    for (const auto* bytes : {&b, &foreign}) {
        C3dBaseSys::CObjRefList r;
        ASSERT_EQ(DecodeObjRefList(bytes->data(), uint32_t(bytes->size()), r), kNoErr);
        ASSERT_EQ(r.Used(), 2u);
        EXPECT_EQ(r[0]->type, FourCC("sphr"));
        EXPECT_EQ(r[0]->childListId, 7);
        EXPECT_EQ(r[1]->resourceId, -3);
        // A decoded entry names its object only by family, type and id; the pointer stays null
        // until the object itself is read.
        EXPECT_EQ(r[1]->object, nullptr);
    }

    C3dBaseSys::CTrackObjRefList track;
    CTrackObjListRef t;
    t.resourceId = 1;
    t.targetResourceId = 2;
    ASSERT_TRUE(track.Grow(t, 1));
    ASSERT_EQ(EncodeTrackObjRefList(track, b), kNoErr);
    // A tracking entry names both ends of the link, so it takes 24 bytes instead of 16.
    ASSERT_EQ(b.size(), 12u + 24);
    C3dBaseSys::CTrackObjRefList r;
    ASSERT_EQ(DecodeTrackObjRefList(b.data(), uint32_t(b.size()), r), kNoErr);
    EXPECT_EQ(r[0]->targetResourceId, 2);
}

TEST_F(ObjRefListTest, MalformedListsAreRefused)
{
    // One zero-filled entry of 16 bytes behind a header of three ones; each case below departs
    // from it in one way.
    std::vector<uint8_t> good(12 + 16, 0);
    ObjRefListPoke<int32_t>(good, 0, 1);
    ObjRefListPoke<int32_t>(good, 4, 1);
    ObjRefListPoke<int32_t>(good, 8, 1);
    // Works on a copy, so the changes of one case do not carry over to the next. The type of v
    // makes the poke four bytes wide.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        ObjRefListPoke(b, at, v);
        return b;
    };
    std::vector<uint8_t> longer = good;
    longer.resize(good.size() + 4);
    // In the wrapping case 0x10000000 entries of 16 bytes make 2^32, which is 0 in 32 bits. A size
    // worked out that way would be 12 bytes and seem to fit in the 28 given.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"version 2", with(0, 2)},
        {"four bytes too long", longer},
        {"count past the end", with(8, 2)},
        {"count wrapping 32-bit sizes", with(8, 0x10000000u)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        C3dBaseSys::CObjRefList list;
        // For the empty case data() may be null, so the size has to be checked before the header
        // is read.
        EXPECT_EQ(DecodeObjRefList(c.bytes.data(), uint32_t(c.bytes.size()), list), kErrInvalidFormat) << c.name;
        EXPECT_EQ(list.Used(), 0u) << c.name;
    }
    C3dBaseSys::CTrackObjRefList track;  // 16-byte entries are not tracking entries
    // One tracking entry would need 12 + 24 = 36 bytes, and these are 28.
    EXPECT_EQ(DecodeTrackObjRefList(good.data(), uint32_t(good.size()), track), kErrInvalidFormat);
}

TEST_F(ObjRefListTest, TheChainHoldsTheListAndTheListsItIsReadIn)
{
    C3dBaseSys::CRootObjRefList root;
    root.SetResourceId(100);
    C3dBaseSys::CObjRefList middle, inner;
    middle.SetResourceId(8);
    middle.SetEnclosing(&root);
    inner.SetResourceId(9);
    inner.SetEnclosing(&middle);
    // The search starts at the list itself and goes outwards, here 9, 8, 100. It never goes
    // inwards, which is why middle does not find 9.
    EXPECT_TRUE(inner.IsOnChain(9));
    EXPECT_TRUE(inner.IsOnChain(100));
    EXPECT_FALSE(inner.IsOnChain(10));
    EXPECT_FALSE(middle.IsOnChain(9));
    // These names are also the first half of the key under which the store keeps a list.
    EXPECT_STREQ(root.ResourceTypeName(), "C3dRootObjList");
    EXPECT_STREQ(inner.ResourceTypeName(), "C3dObjList");
}

TEST_F(ObjRefListTest, AStoredTreeReadsBackWithItsHierarchy)
{
    for (int32_t version : {0, 6}) {
        CVersionedStore store;
        store.version = version;
        CTestObject* a = ObjRefListNamed("A");
        CTestObject* b = ObjRefListNamed("B");
        CTestObject* emptyGroup = ObjRefListNamed("G", "grou");
        ASSERT_EQ(a->AddChild(b), kNoErr);
        ASSERT_EQ(a->AddChild(ObjRefListNamed("C")), kNoErr);
        ASSERT_EQ(b->AddChild(ObjRefListNamed("D")), kNoErr);
        ASSERT_EQ(a->AddChild(emptyGroup), kNoErr);
        {
            // The source database ends with this block, before the loaded one is made, so the
            // second half can draw only on what the store holds.
            CTestDatabase source;
            for (CTestObject* o : {a, b, emptyGroup, static_cast<CTestObject*>(a->GetChild(1)),
                                   static_cast<CTestObject*>(b->GetChild(0))})
                ASSERT_EQ(source.Add(o), kNoErr);
            ASSERT_EQ(StoreObjectTree(store, a, 55), kNoErr);
            // Both flags are static and outlast the call, so storing one tree must not leave them
            // changed for whatever is stored next.
            EXPECT_TRUE(C3dBase::sRenewIds);
            EXPECT_FALSE(C3dBaseSys::sStoringSingleTree);

            // Version 6 keeps its root list at id 100 whatever id is asked for; otherwise the 55
            // passed in is used.
            const int32_t rootId = version == 6 ? 100 : 55;
            ASSERT_EQ((store.entries.count({"C3dRootObjList", rootId})), 1u) << version;
            // A's entry says its own id; its child list lies one further in a version-6 file.
            C3dBaseSys::CObjRefList root;
            const auto& rootBytes = store.entries[{"C3dRootObjList", rootId}];
            ASSERT_EQ(DecodeObjRefList(rootBytes.data(), uint32_t(rootBytes.size()), root), kNoErr);
            ASSERT_EQ(root.Used(), 1u);
            EXPECT_EQ(root[0]->resourceId, a->ResourceId());
            EXPECT_EQ(root[0]->childListId, a->ResourceId());
            const int32_t childListId = a->ResourceId() + (version == 6 ? 1 : 0);
            // With a wrong id, operator[] would add an empty entry here, and the decoder refuses
            // empty bytes, so the mistake shows in the next ASSERT.
            const auto& listBytes = store.entries[{"C3dObjList", childListId}];
            C3dBaseSys::CObjRefList children;
            ASSERT_EQ(DecodeObjRefList(listBytes.data(), uint32_t(listBytes.size()), children), kNoErr);
            EXPECT_EQ(children.Used(), 2u);  // the empty group is dropped
        }

        CTestDatabase loaded;
        C3dBaseSys::CRootObjRefList root;
        root.SetResourceId(version == 6 ? 100 : 55);
        uint32_t missing = 0;
        ASSERT_EQ(ReadObjectTree(loaded, store, root, nullptr, &missing), kNoErr);
        EXPECT_EQ(missing, 0u);
        // A, B, C and D; the empty group was never written, so it is not counted as missing
        // either.
        EXPECT_EQ(loaded.Count(), 4u);
        ASSERT_NE(root[0]->object, nullptr);
        EXPECT_EQ(Tree(*root[0]->object), "A(B(D) C)") << version;
    }
}

TEST_F(ObjRefListTest, AnEmptyGroupStoredAloneLeavesAnEmptyRootList)
{
    CVersionedStore store;
    CTestObject group("grou");
    ASSERT_EQ(StoreObjectTree(store, &group, 3), kNoErr);
    const auto& bytes = store.entries[{"C3dRootObjList", 3}];
    // A header without entries. The size also proves that the list was written, because operator[]
    // would have made an absent entry with no bytes.
    EXPECT_EQ(bytes.size(), 12u);
    // Neither the group itself nor a child list for it was stored.
    EXPECT_EQ(store.entries.size(), 1u);
}

TEST_F(ObjRefListTest, ReadingSkipsMissingObjectsAndStoredCycles)
{
    for (int32_t version : {0, 6}) {
        CVersionedStore store;
        store.version = version;
        CTestObject a("sphr"), b("sphr");
        a.SetName("A");
        b.SetName("B");
        a.SetResourceId(10);
        b.SetResourceId(20);
        // Writes only the object's own data; the hierarchy comes from the lists built by hand
        // below, which can therefore hold a cycle.
        ASSERT_EQ(a.AddResEntries(store), kNoErr);
        ASSERT_EQ(b.AddResEntries(store), kNoErr);
        // Root: A (children: B), an object of an unknown type. B's children: A again.
        auto entry = [](int32_t id, int32_t childListId, uint32_t type = FourCC("sphr")) {
            CObjListRef e;
            e.family = FourCC("3dob");
            e.type = type;
            e.resourceId = id;
            e.childListId = childListId;
            return e;
        };
        C3dBaseSys::CRootObjRefList root;
        root.SetResourceId(1);
        ASSERT_TRUE(root.Grow(entry(10, 10), 1));
        ASSERT_TRUE(root.Grow(entry(30, 0, FourCC("xxxx")), 1));
        C3dBaseSys::CObjRefList ofA, ofB;
        int32_t idOfA = 0, idOfB = 0;
        // Entries name the plain ids 10 and 20 in both versions, while the lists themselves must
        // be stored where the reader looks: at 11 and 21 in version 6.
        ASSERT_EQ(ChildListResourceId(store, 10, idOfA), kNoErr);
        ASSERT_EQ(ChildListResourceId(store, 20, idOfB), kNoErr);
        EXPECT_EQ(idOfA, version == 6 ? 11 : 10);
        ofA.SetResourceId(idOfA);
        ASSERT_TRUE(ofA.Grow(entry(20, 20), 1));
        ofB.SetResourceId(idOfB);
        ASSERT_TRUE(ofB.Grow(entry(10, 10), 1));
        for (const C3dBaseSys::CObjRefList* l : {static_cast<C3dBaseSys::CObjRefList*>(&root), &ofA, &ofB})
            ASSERT_EQ(WriteObjRefList(store, *l), kNoErr);

        CTestDatabase db;
        C3dBaseSys::CRootObjRefList read;
        read.SetResourceId(1);
        uint32_t missing = 0;
        ASSERT_EQ(ReadObjectTree(db, store, read, nullptr, &missing), kNoErr) << version;
        // Only the object of unknown type counts as missing; A met again below B is passed over
        // without being counted.
        EXPECT_EQ(missing, 1u) << version;
        ASSERT_NE(read[0]->object, nullptr);
        EXPECT_EQ(read[1]->object, nullptr);
        // The cycle ends at the object whose children are being read.
        EXPECT_EQ(Tree(*read[0]->object), "A(B)") << version;
        // A was made once, although two entries name it.
        EXPECT_EQ(db.Count(), 2u);
    }
}

TEST_F(ObjRefListTest, AVersion6ChildListIdPastTheLargestIsRefused)
{
    CVersionedStore store;
    store.version = 6;
    CTestObject a("sphr");
    a.SetResourceId(10);
    ASSERT_EQ(a.AddResEntries(store), kNoErr);
    C3dBaseSys::CRootObjRefList root;
    root.SetResourceId(1);
    CObjListRef e;
    e.family = FourCC("3dob");
    e.type = FourCC("sphr");
    e.resourceId = 10;
    // In version 6 the child list would lie at INT32_MAX + 1, which a signed 32-bit id cannot
    // hold. Writing the entry succeeds; the error comes on reading.
    e.childListId = INT32_MAX;
    ASSERT_TRUE(root.Grow(e, 1));
    ASSERT_EQ(WriteObjRefList(store, root), kNoErr);

    CTestDatabase db;
    C3dBaseSys::CRootObjRefList read;
    read.SetResourceId(1);
    EXPECT_EQ(ReadObjectTree(db, store, read, nullptr, nullptr), kErrInvalidFormat);
    int32_t listId = 0;
    EXPECT_EQ(ChildListResourceId(store, INT32_MAX, listId), kErrInvalidFormat);
    // Without the step of one nothing overflows, so the same id is valid and comes back unchanged.
    store.version = 0;
    EXPECT_EQ(ChildListResourceId(store, INT32_MAX, listId), kNoErr);
    EXPECT_EQ(listId, INT32_MAX);
}

TEST_F(ObjRefListTest, TrackingLinksAreListedByBothEnds)
{
    C3dBaseSys db;
    CTestObject* tracker = ObjRefListNamed("T");
    CTestObject* target = ObjRefListNamed("G", "cube");
    CTestObject* plain = ObjRefListNamed("P");
    for (CTestObject* o : {tracker, target, plain})
        ASSERT_EQ(db.Add(o), kNoErr);
    ASSERT_EQ(tracker->SetTrackTarget(target), kNoErr);
    C3dBaseSys::CTrackObjRefList list;
    ASSERT_EQ(BuildTrackObjRefList(db, list), kNoErr);
    // Three objects but one entry: a link is listed once, from the object that tracks, and neither
    // the target nor the plain object adds one.
    ASSERT_EQ(list.Used(), 1u);
    EXPECT_EQ(list[0]->resourceId, tracker->ResourceId());
    EXPECT_EQ(list[0]->targetType, FourCC("cube"));
    EXPECT_EQ(list[0]->targetResourceId, target->ResourceId());
    CFakeStore store;
    // The id is half of the store's key, so it must be set before writing, and the list that reads
    // back needs the same one.
    list.SetResourceId(4);
    ASSERT_EQ(WriteTrackObjRefList(store, list), kNoErr);
    C3dBaseSys::CTrackObjRefList back;
    back.SetResourceId(4);
    ASSERT_EQ(ReadTrackObjRefList(store, back), kNoErr);
    EXPECT_EQ(back[0]->targetResourceId, target->ResourceId());
}

namespace {
// Global because the callback is a plain function; the test has to clear it before it records.
std::vector<std::pair<uint32_t, uint32_t>> gAdvances;  // level, completed steps

int32_t RecordAdvance(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    if (parms->Value() == kProgressAdvance) {
        // Par0 carries the address of the progress level, but only for this message, hence the
        // check before the cast. The numbers are copied out because the level is closed later.
        const auto* level = reinterpret_cast<const CProgress*>(parms->Par0());
        gAdvances.emplace_back(level->Level(), level->CompletedSteps());
    }
    return 0;
}
} // namespace

TEST_F(ObjRefListTest, WritingATreeAdvancesOneStepPerWrittenObjectAtEachLevel)
{
    ASSERT_TRUE(CProgress::InitializeDefaultThread(16, CDynParms(4, 4)));
    ASSERT_TRUE(CProgress::SubscribeToTLCF(1, &RecordAdvance));
    // Cleared after subscribing and before the tree is stored, so only the steps of this one call
    // are compared.
    gAdvances.clear();
    {
        CVersionedStore store;
        CTestObject* a = ObjRefListNamed("A");
        CTestObject* b = ObjRefListNamed("B");
        ASSERT_EQ(a->AddChild(b), kNoErr);
        ASSERT_EQ(a->AddChild(ObjRefListNamed("G", "grou")), kNoErr);
        ASSERT_EQ(a->AddChild(ObjRefListNamed("C")), kNoErr);
        ASSERT_EQ(b->AddChild(ObjRefListNamed("D")), kNoErr);
        CTestDatabase source;
        for (C3dObject* o : {static_cast<C3dObject*>(a), static_cast<C3dObject*>(b), a->GetChild(1), a->GetChild(2),
                             b->GetChild(0)})
            ASSERT_EQ(source.Add(o), kNoErr);
        ASSERT_EQ(StoreObjectTree(store, a, 7), kNoErr);
    }
    // Every level opened while storing must be closed again by now, even though the thread's
    // progress is still set up.
    EXPECT_FALSE(CProgress::ThreadActive());
    EXPECT_TRUE(CProgress::TerminateDefaultThread());
    // D under B, then B and C in A's child list (the empty group takes no step; closing the
    // level completes it), then A at the top.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 1}, {1, 1}, {1, 2}, {1, 3}, {0, 1}};
    // A's list was opened for three children, but only B and C take a step, so it stands at 2 of 3
    // until closing brings it to 3. The level of B's children is complete after D, and closing it
    // reports nothing more.
    EXPECT_EQ(gAdvances, expected);
}
