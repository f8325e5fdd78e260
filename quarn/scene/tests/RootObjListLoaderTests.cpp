/*
 * Checks how object trees are rebuilt from stored root and child lists, and that trees written by
 * StoreObjectTree load back the same. Tests put object records and lists into a fake store, run
 * LoadRootObjList on a database, and compare the result as text such as A(B(D) C), where brackets
 * hold the children. The databases supply the creators that turn a family and type into a new
 * object. A headless application collects the messages shown for objects that cannot be built.
 * Both halves run with file versions 0 and 6, which place their lists under different ids.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// Lets a test choose the file version the loader sees. Assigning a new one to the fixture's store
// clears the entries and the version together.
class CVersionStore : public CFakeStore {
public:
    int32_t version = 0;
    int32_t SceneFileVersion() const override { return version; }
};

// An object whose post-load step fails.
class CBrokenObject : public CTestObject {
public:
    CBrokenObject() : CTestObject("brkn") {}
    int32_t RebuildGeometry() override { return kErrDamagedData; }
};

// Global because a creator is a plain function and cannot carry state of its own. A test clears it
// before the load it wants to watch.
bool gLoadingSeen = false;

C3dBase* NewLoaderSphere()
{
    // Once set it stays set, so one object built under the flag is enough.
    gLoadingSeen = gLoadingSeen || C3dBaseSys::sLoadingObjectLists;
    return new CTestObject("sphr");
}
C3dBase* NewLoaderGroup() { return new CTestObject("grou"); }
C3dBase* NewBroken() { return new CBrokenObject; }

class CLoaderDatabase : public C3dBaseSys {
public:
    // A null answer means the object cannot be built; the tests use the type xxxx to get one.
    CCreator CreatorForType(uint32_t family, uint32_t type) const override
    {
        if (family != FourCC("3dob"))
            return nullptr;
        if (type == FourCC("sphr"))
            return &NewLoaderSphere;
        if (type == FourCC("brkn"))
            return &NewBroken;
        return type == FourCC("grou") ? &NewLoaderGroup : nullptr;
    }
};

// The array of 5 accepts a four-letter literal with its terminator, so a code of the wrong length
// does not compile. A childList of 0 means the object has no child list.
CObjListRef Entry(const char (&type)[5], int32_t id, int32_t childList = 0)
{
    CObjListRef e;
    e.family = FourCC("3dob");
    e.type = FourCC(type);
    e.resourceId = id;
    e.childListId = childList;
    return e;
}

class RootObjListLoaderTest : public PooledTest {
protected:
    // Stores an object record of the type under the id, named after it.
    void StoreObject(const char (&type)[5], int32_t id, const char* name)
    {
        CTestObject o(type);
        o.SetName(name);
        o.SetResourceId(id);
        ASSERT_EQ(o.AddResEntries(store_), kNoErr);
    }
    // Stores a list under the id (of the root type when root).
    void StoreList(int32_t id, const std::vector<CObjListRef>& entries, bool root = false)
    {
        C3dBaseSys::CRootObjRefList rootList;
        C3dBaseSys::CObjRefList childList;
        // One path fills either kind. The kind decides the entry type, C3dRootObjList or
        // C3dObjList, so a root list and a child list may share an id.
        C3dBaseSys::CObjRefList& list = root ? rootList : childList;
        list.SetResourceId(id);
        for (const CObjListRef& e : entries)
            ASSERT_TRUE(list.Grow(e, 1));
        ASSERT_EQ(WriteObjRefList(store_, list), kNoErr);
    }
    // Only objects without a parent start a tree; the others show up inside their parent's text. A
    // child that lost its parent would therefore appear as a tree of its own.
    std::vector<std::string> RootTrees()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < db_.Count(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(db_.Entity(i)); o && !o->Parent())
                out.push_back(Tree(*o));
        return out;
    }

    CHeadlessAppl appl_;
    CVersionStore store_;
    CLoaderDatabase db_;
};

} // namespace

TEST_F(RootObjListLoaderTest, AVersion6FileReadsItsRootFromId100AndChildListsOneFurther)
{
    for (int32_t version : {0, 6}) {
        store_ = CVersionStore();
        store_.version = version;
        // The load below asks for 55 in both versions. Version 6 ignores that and reads the root
        // from 100, and its child lists sit one above the id in the entry: 10 is found at 11, and
        // 20 at 21.
        const int32_t rootId = version == 6 ? 100 : 55;
        const int32_t shift = version == 6 ? 1 : 0;
        StoreObject("sphr", 10, "A");
        StoreObject("sphr", 20, "B");
        StoreObject("sphr", 30, "C");
        StoreObject("sphr", 40, "D");
        StoreList(rootId, {Entry("sphr", 10, 10)}, true);
        StoreList(10 + shift, {Entry("sphr", 20, 20), Entry("sphr", 30)});
        StoreList(20 + shift, {Entry("sphr", 40)});
        CLoaderDatabase db;
        gLoadingSeen = false;
        ASSERT_EQ(C3dBaseSys::LoadRootObjList(&db, store_, 55, false), kNoErr) << version;
        EXPECT_TRUE(gLoadingSeen) << "objects are built while the loading flag is set";
        EXPECT_FALSE(C3dBaseSys::sLoadingObjectLists);
        ASSERT_EQ(db.Count(), 4u) << version;
        const auto* a = dynamic_cast<const C3dObject*>(db.FindByName("A"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(Tree(*a), "A(B(D) C)") << version;
        EXPECT_TRUE(appl_.Errors().empty());
    }
}

TEST_F(RootObjListLoaderTest, MissingObjectsAreSkippedWithAMessageAndEmptyGroupsDropped)
{
    StoreObject("sphr", 10, "A");
    StoreObject("grou", 20, "G");
    StoreObject("grou", 30, "Lonely");
    StoreObject("grou", 40, "H");
    StoreObject("sphr", 50, "E");
    StoreList(7, {Entry("sphr", 7),          // names its own list: skipped without a word
                  Entry("xxxx", 11),         // no creator
                  Entry("sphr", 10),
                  Entry("grou", 20, 20),     // both members missing: dropped
                  Entry("grou", 30),         // a group without a child list: dropped, no word
                  Entry("sphr", 12),         // no record stored
                  Entry("grou", 40, 40)},
              true);
    StoreList(20, {Entry("sphr", 21), Entry("sphr", 22)});
    StoreList(40, {Entry("xxxx", 41), Entry("sphr", 50)});
    ASSERT_EQ(C3dBaseSys::LoadRootObjList(&db_, store_, 7, false), kNoErr);
    EXPECT_EQ(RootTrees(), (std::vector<std::string>{"A", "H(E)"}));
    // A, H and E. The dropped groups G and Lonely must be gone from the database too, not just
    // left out of the trees.
    EXPECT_EQ(db_.Count(), 3u);
    // The five are 11 and 12 in the root list, 21 and 22 under G, and 41 under H.
    ASSERT_EQ(appl_.Errors().size(), 5u) << "one message per object that cannot be built";
    EXPECT_EQ(appl_.Errors()[0], kMissingObjectText);
}

TEST_F(RootObjListLoaderTest, RemoveTakesTheRootListAndTheBuiltObjectsOutOfTheStore)
{
    StoreObject("sphr", 10, "A");
    StoreObject("sphr", 20, "B");
    StoreList(3, {Entry("sphr", 10, 10)}, true);
    StoreList(10, {Entry("sphr", 20)});
    // The last argument asks for removal of what was read.
    ASSERT_EQ(C3dBaseSys::LoadRootObjList(&db_, store_, 3, true), kNoErr);
    EXPECT_EQ(RootTrees(), (std::vector<std::string>{"A(B)"}));
    EXPECT_EQ(store_.entries.count({"C3dRootObjList", 3}), 0u);
    EXPECT_EQ(store_.entries.count({"CTestObject", 10}), 0u);
    EXPECT_EQ(store_.entries.count({"CTestObject", 20}), 0u);
    EXPECT_EQ(store_.entries.count({"C3dObjList", 10}), 1u) << "child lists stay";
}

TEST_F(RootObjListLoaderTest, DamagedListsAndFailingObjectsStopTheLoadWithTheirCode)
{
    // A failure drops the root entry being built with everything under it and keeps the root
    // entries finished before it. In the first case 20 is kept, 30 fails and 21 is not reached, so
    // one object stays. In the third, 10 and its child 20 stay, and 21 is dropped for naming list
    // 10 a second time.
    struct Case {
        std::vector<CObjListRef> root;
        std::vector<CObjListRef> children;  // list 10
        int32_t code;
        uint32_t objectsKept;
        const char* what;
    } const cases[] = {
        {{Entry("sphr", 20), Entry("brkn", 30), Entry("sphr", 21)}, {}, kErrDamagedData, 1, "a failing post-load step"},
        {{Entry("sphr", 10, 10)}, {Entry("sphr", 20, 10)}, kErrInvalidFormat, 0, "a child list that names itself again"},
        {{Entry("sphr", 10, 10), Entry("sphr", 21, 10)}, {Entry("sphr", 20)}, kErrInvalidFormat, 2, "two objects share a child list"},
        {{Entry("sphr", 10, 99)}, {}, kErrNotFound, 0, "a child list that is not there"},
    };
    for (const Case& c : cases) {
        store_ = CVersionStore();
        StoreObject("sphr", 10, "A");
        StoreObject("sphr", 20, "B");
        StoreObject("sphr", 21, "C");
        StoreObject("brkn", 30, "X");
        StoreList(1, c.root, true);
        // Without children no list 10 is written at all, rather than an empty one.
        if (!c.children.empty())
            StoreList(10, c.children);
        CLoaderDatabase db;
        EXPECT_EQ(C3dBaseSys::LoadRootObjList(&db, store_, 1, false), c.code) << c.what;
        EXPECT_EQ(db.Count(), c.objectsKept) << c.what;
        // The flag is static, so an early return that left it set would affect later loads.
        EXPECT_FALSE(C3dBaseSys::sLoadingObjectLists) << c.what;
    }

    store_ = CVersionStore();
    StoreList(1, {Entry("sphr", 10)}, true);
    // One entry makes 12 + 16 = 28 bytes, and the added byte makes 29, which no count can explain.
    store_.entries[{"C3dRootObjList", 1}].push_back(0);
    EXPECT_EQ(C3dBaseSys::LoadRootObjList(&db_, store_, 1, false), kErrInvalidFormat) << "size is not 12 + 16 x count";
}

namespace {

C3dBase* NewTreeIdSphere() { return new CTestObject("sphr"); }
C3dBase* NewTreeIdGroup() { return new C3dGroup; }
C3dBase* NewTreeIdCamera() { return new C3dCamera; }

// Cameras come under a family of their own, so a stored entry must carry the right family as well
// as the right type to be found here.
class CTreeIdDatabase : public C3dBaseSys {
public:
    CCreator CreatorForType(uint32_t family, uint32_t type) const override
    {
        if (family == FourCC("camr"))
            return type == FourCC("base") ? &NewTreeIdCamera : nullptr;
        if (family != FourCC("3dob"))
            return nullptr;
        if (type == FourCC("sphr"))
            return &NewTreeIdSphere;
        return type == FourCC("grou") ? &NewTreeIdGroup : nullptr;
    }
};

// Objects made for one stored tree, deleted with it.
class CTreeParts {
public:
    template <class T>
    T* Make(const char* name, int32_t id = 0)
    {
        return Keep(std::make_unique<T>(), name, id);
    }
    C3dObject* Sphere(const char* name, int32_t id = 0) { return Keep(std::make_unique<CTestObject>("sphr"), name, id); }

private:
    template <class T>
    T* Keep(std::unique_ptr<T> object, const char* name, int32_t id)
    {
        object->SetName(name);
        object->SetResourceId(id);
        // Taken before the move, which leaves the unique_ptr empty. The object itself stays where
        // it is when the vector grows.
        T* out = object.get();
        parts_.push_back(std::move(object));
        return out;
    }

    std::vector<std::unique_ptr<C3dObject>> parts_;
};

// A new group (id 0) holding a new camera.
C3dObject* NewGroupHoldingCamera(CTreeParts& parts, int32_t)
{
    C3dObject* group = parts.Make<C3dGroup>("G");
    EXPECT_EQ(group->AddChild(parts.Make<C3dCamera>("Cam")), kNoErr);
    return group;
}

} // namespace

TEST_F(RootObjListLoaderTest, EveryParentOfAStoredTreeLoadsWithItsChildren)
{
    // Each case builds a tree, stores it and expects the same tree back. The shift passed to build
    // is the distance between an entry's child list id and the id it is read from: 1 in version 6,
    // otherwise 0.
    struct Case {
        const char* what;
        C3dObject* (*build)(CTreeParts& parts, int32_t shift);
        bool groupStoredBefore;
        const char* tree;
    } const cases[] = {
        {"a new group holding a camera",
         &NewGroupHoldingCamera,
         false, "G(Cam)"},
        {"nested new groups",
         [](CTreeParts& p, int32_t) -> C3dObject* {
             C3dObject* g = p.Make<C3dGroup>("G");
             C3dObject* h = p.Make<C3dGroup>("H");
             EXPECT_EQ(h->AddChild(p.Make<C3dCamera>("Cam")), kNoErr);
             EXPECT_EQ(g->AddChild(h), kNoErr);
             EXPECT_EQ(g->AddChild(p.Sphere("S")), kNoErr);
             return g;
         },
         false, "G(H(Cam) S)"},
        {"a new group that is not the first of its type",
         &NewGroupHoldingCamera,
         true, "G(Cam)"},
        {"a child whose id is its parent's child list id",
         [](CTreeParts& p, int32_t shift) -> C3dObject* {
             // The camera gets id 5 in version 0 and 6 in version 6, the id from which a child
             // list named 5 is read. Object and list must not be mixed up.
             C3dObject* g = p.Make<C3dGroup>("G", 5);
             EXPECT_EQ(g->AddChild(p.Make<C3dCamera>("Cam", 5 + shift)), kNoErr);
             return g;
         },
         false, "G(Cam)"},
        {"two parents of different types sharing an id",
         [](CTreeParts& p, int32_t) -> C3dObject* {
             // H and S can both be 9 because their records differ in type, but child lists all
             // share one type. Two lists under 9 would collide, and the loader refuses a list used
             // twice, so each parent needs its own.
             C3dObject* g = p.Make<C3dGroup>("G", 1);
             C3dObject* h = p.Make<C3dGroup>("H", 9);
             C3dObject* s = p.Sphere("S", 9);
             EXPECT_EQ(h->AddChild(p.Sphere("A", 20)), kNoErr);
             EXPECT_EQ(s->AddChild(p.Sphere("B", 21)), kNoErr);
             EXPECT_EQ(g->AddChild(h), kNoErr);
             EXPECT_EQ(g->AddChild(s), kNoErr);
             return g;
         },
         false, "G(H(A) S(B))"},
        {"a parent with the largest id",
         [](CTreeParts& p, int32_t) -> C3dObject* {
             // One further than INT32_MAX does not fit in an int32_t, so in version 6 the child
             // list id cannot simply follow from the parent's.
             C3dObject* g = p.Make<C3dGroup>("G", INT32_MAX);
             EXPECT_EQ(g->AddChild(p.Make<C3dCamera>("Cam")), kNoErr);
             return g;
         },
         false, "G(Cam)"},
    };
    for (const Case& c : cases)
        for (int32_t version : {0, 6}) {
            store_ = CVersionStore();
            store_.version = version;
            appl_.ClearErrors();
            CTreeParts parts;
            if (c.groupStoredBefore) {
                // Puts a group into the store first, so G has to take an id that is still free for
                // its type.
                ASSERT_EQ(parts.Make<C3dGroup>("Earlier")->AddResEntries(store_), kNoErr);
            }
            // 55 is given to both the writer and the loader, in version 6 too. The loader then
            // reads the root from 100, so the writer has to put it there.
            ASSERT_EQ(StoreObjectTree(store_, c.build(parts, version == 6 ? 1 : 0), 55), kNoErr) << c.what;
            CTreeIdDatabase db;
            ASSERT_EQ(C3dBaseSys::LoadRootObjList(&db, store_, 55, false), kNoErr) << c.what << " " << version;
            // RootTrees looks at the fixture's database, so the same search is repeated here for
            // the local one.
            std::vector<std::string> trees;
            for (uint32_t i = 0; i < db.Count(); ++i)
                if (auto* o = dynamic_cast<C3dObject*>(db.Entity(i)); o && !o->Parent())
                    trees.push_back(Tree(*o));
            // Exactly one tree is expected: the group stored earlier belongs to no list and must
            // not turn up.
            EXPECT_EQ(trees, std::vector<std::string>{c.tree}) << c.what << " " << version;
            EXPECT_TRUE(appl_.Errors().empty()) << c.what << " " << version;
        }
}
