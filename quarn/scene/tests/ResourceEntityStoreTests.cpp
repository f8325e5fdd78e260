/*
 * Exercises a store that keeps its entries as resources in a file, from single entries up to a
 * whole object tree. Each test opens a file through the fixture, hands the environment to a store
 * and checks the codes and values that come back. Where a test needs what is on disk, it writes in
 * an inner block, so the first environment is gone before the same file is opened again. The later
 * tests turn to stores that cannot look entries up: one over a read-only file, one over a damaged
 * file and one with no environment.
 */
#include "quarn/scene/ResourceEntityStore.h"

#include <gtest/gtest.h>

#include <string>

#include "fulcrum/core/tests/ResEnvFixture.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ResourceEntityStoreTest : public ResEnvTest {};

} // namespace

TEST_F(ResourceEntityStoreTest, EntriesAreResourcesOfTheEnvironment)
{
    auto env = Open("entries.res");
    ASSERT_TRUE(env->IsValid());
    CResourceEntityStore store(env.get(), Scratch());
    const CResRef ref("Obj_ePosition", int32_t(12));
    // Starts as the opposite of the expected answer, so the check below proves that the look-up
    // wrote the flag.
    bool exists = true;
    EXPECT_EQ(store.LookUpResEntry(ref, exists), kNoErr);
    EXPECT_FALSE(exists);
    ASSERT_EQ(store.AddResEntry(ref), kNoErr);
    // A second add of the same type and id is refused; it neither replaces the entry nor counts as
    // success.
    EXPECT_EQ(store.AddResEntry(ref), kErrDuplicated);
    EXPECT_EQ(store.LookUpResEntry(ref, exists), kNoErr);
    EXPECT_TRUE(exists);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(store.WriteResEntry(ref, bytes, sizeof bytes), kNoErr);
    std::vector<uint8_t> back;
    ASSERT_EQ(store.ReadResEntry(ref, back), kNoErr);
    EXPECT_EQ(back, std::vector<uint8_t>(bytes, bytes + 5));
    // Read twice: the first read leaves the resource free.
    ASSERT_EQ(store.ReadResEntry(ref, back), kNoErr);
    ASSERT_EQ(store.RemoveResEntry(ref), kNoErr);
    EXPECT_NE(store.ReadResEntry(ref, back), kNoErr);
    EXPECT_NE(store.RemoveResEntry(ref), kNoErr);
    EXPECT_EQ(store.SceneFileVersion(), 0);
}

TEST_F(ResourceEntityStoreTest, AnObjectTreeSurvivesTheFile)
{
    {
        auto env = Open("scene.res");
        CResourceEntityStore store(env.get(), Scratch());
        C3dBaseSys db;
        auto* parent = new CTestObject;
        auto* child = new CTestObject;
        parent->SetName("Parent");
        child->SetName("Child");
        ASSERT_EQ(db.Add(parent), kNoErr);
        ASSERT_EQ(db.Add(child), kNoErr);
        ASSERT_EQ(parent->AddChild(child), kNoErr);
        // The matrix is rebuilt while x is 2. After x becomes 8 for the second key the test does
        // not rebuild it, which is why 2.0 is expected in the loaded matrix.
        child->GetTransform().mainComponents.Position.position.Set(2, 3, 4);
        child->RebuildTransformMatrix();
        uint8_t changed = 0;
        const double t0 = 0.0, t1 = 2.0;
        ASSERT_EQ(child->SetKeyAtTime(&t0, &changed, 2), kNoErr);
        child->GetTransform().mainComponents.Position.position.Set(8, 3, 4);
        ASSERT_EQ(child->SetKeyAtTime(&t1, &changed, 2), kNoErr);
        // The root list is filed under 7, and the reading half has to ask for the same id.
        ASSERT_EQ(StoreObjectTree(store, parent, 7), kNoErr);
    }
    auto env = Open("scene.res", CFile::kPermRead, true);
    ASSERT_TRUE(env->IsValid());
    CResourceEntityStore store(env.get(), Scratch());
    CSphereDatabase db;
    C3dBaseSys::CRootObjRefList root;
    root.SetResourceId(7);
    uint32_t missing = 0;
    ASSERT_EQ(ReadObjectTree(db, store, root, nullptr, &missing), kNoErr);
    EXPECT_EQ(missing, 0u);
    ASSERT_EQ(db.Count(), 2u);
    // The root list now points at the built parent. The child is not in that list and is reached
    // through its parent.
    C3dObject* parent = root[0]->object;
    ASSERT_NE(parent, nullptr);
    EXPECT_STREQ(parent->Name(), "Parent");
    ASSERT_EQ(parent->CountChildren(false), 1u);
    C3dObject* child = parent->GetChild(0);
    EXPECT_STREQ(child->Name(), "Child");
    EXPECT_EQ(child->GetTransform().mainMatrix.m[3][0], 2.0);
    // Channel 2 received keys at times 0 and 2, so two must come back. The pointer is asserted
    // first because the next line dereferences it.
    ASSERT_NE(child->Timelines().Timeline(2), nullptr);
    EXPECT_EQ(child->Timelines().Timeline(2)->KeyCount(), 2u);
}

TEST_F(ResourceEntityStoreTest, SavingAKeyedObjectWhereLookUpsFailAnswersTheErrorInsteadOfSearching)
{
    {
        // Creates the file, so that the read-only open below finds a valid one.
        auto env = Open("readonly.res");
        ASSERT_TRUE(env->IsValid());
    }
    auto readOnly = Open("readonly.res", CFile::kPermRead, true);
    ASSERT_TRUE(readOnly->IsValid());
    // Two ways for a look-up to fail: an environment opened for reading only, and none at all.
    CResourceEntityStore stores[] = {{readOnly.get(), Scratch()}, {nullptr, Scratch()}};
    for (CResourceEntityStore& store : stores) {
        C3dBaseSys db;
        auto* object = new CTestObject;
        ASSERT_EQ(db.Add(object), kNoErr);
        uint8_t changed = 0;
        const double t0 = 0.0;
        ASSERT_EQ(object->SetKeyAtTime(&t0, &changed, 2), kNoErr);
        bool exists = true;
        // The flag comes back false together with an error, so false alone does not mean that the
        // id is free. Callers must check the code first.
        EXPECT_NE(store.LookUpResEntry(CResRef(C3dObject::ChannelResourceType(2), int32_t(1)), exists), kNoErr);
        EXPECT_FALSE(exists);
        EXPECT_NE(object->AddResEntries(store), kNoErr);
    }
}

// An older file's sky is the first record of its type; an empty or damaged file answers
// "none" or its damage, and a store without a usable environment cannot read at all.
TEST_F(ResourceEntityStoreTest, TheFirstEntryOfATypeIsTheEarliestAdded)
{
    // Filled in the first block and used in the second, after the environment it came from is
    // closed.
    CSmRef typeSlots;
    {
        auto env = Open("older.res");
        CResourceEntityStore store(env.get(), Scratch());
        int32_t id = -1;
        EXPECT_EQ(store.FirstEntryId("C3dBaseSky", id), kErrNotFound) << "an empty file";
        // 9 is added before 2, so the earliest entry and the smallest id differ: an answer of 2
        // would mean a search by id.
        for (int32_t each : {9, 2})
            ASSERT_EQ(store.AddResEntry(CResRef("C3dBaseSky", each)), kNoErr);
        ASSERT_EQ(store.AddResEntry(CResRef("C3dSunLight", int32_t(4))), kNoErr);
        ASSERT_EQ(store.FirstEntryId("C3dBaseSky", id), kNoErr);
        EXPECT_EQ(id, 9);
        ASSERT_EQ(store.FirstEntryId("C3dSunLight", id), kNoErr);
        EXPECT_EQ(id, 4);
        EXPECT_EQ(store.ReadyToRead(), kNoErr);
        CTypeEntry record;
        ASSERT_TRUE(env->GetTypeEntry(0, record));
        typeSlots = record.Reference();
    }
    {
        Composite file(Path("older.res"), CFile::kPermReadWrite);
        std::vector<uint8_t> master = file.Read(16);
        // The words at 16 and 20 now carry the reference held by type entry 0. The file still
        // opens as valid, but looking up a type goes wrong.
        Put32(master, 16, typeSlots.PersR());
        Put32(master, 20, typeSlots.DataR());
        file.Write(16, master);
    }
    auto env = Open("older.res", CFile::kPermRead);
    ASSERT_TRUE(env->IsValid());
    CResourceEntityStore store(env.get(), Scratch());
    int32_t id = -1;
    const int32_t err = store.FirstEntryId("C3dBaseSky", id);
    EXPECT_NE(err, kNoErr);
    EXPECT_NE(err, kErrNotFound) << "a damaged table is not an empty one";
    // On failure the caller's id keeps the value it had.
    EXPECT_EQ(id, -1);

    CResourceEntityStore detached(nullptr, Scratch());
    // Without an environment the search answers the same as for an empty file; ReadyToRead is what
    // tells the two apart.
    EXPECT_EQ(detached.FirstEntryId("C3dBaseSky", id), kErrNotFound);
    EXPECT_EQ(detached.ReadyToRead(), kErrOutOfMemory);
    auto missing = Open("missing.res", CFile::kPermRead, true);
    ASSERT_FALSE(missing->IsValid());
    EXPECT_EQ(CResourceEntityStore(missing.get(), Scratch()).ReadyToRead(), kErrOutOfMemory);
}
