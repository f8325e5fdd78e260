/*
 * Puts the base entity through its life with a small test entity: fresh state, naming, attachment
 * to a database, reference counting, its 264-byte record and saving through a resource store.
 * Entities given to a database are made on the heap and reached through borrowed pointers, while
 * the others live on the stack. Record calls share a running offset that moves on only when a read
 * or write succeeds. Store tests run against a map in memory whose adds and writes can be told to
 * fail, so what a failed save leaves behind can be looked at directly.
 */
#include "quarn/scene/3dBase.h"

#include <gtest/gtest.h>

#include <string>

#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class EntityBaseTest : public PooledTest {};

// Add gives the entity its one reference, held by the database, so callers use the pointer without
// deleting it unless they take a reference of their own.
CTestEntity* EntityBaseNamed(C3dBaseSys& db, const char* name)
{
    auto* e = new CTestEntity();
    e->SetName(name);
    EXPECT_EQ(db.Add(e), kNoErr);
    return e;
}

TEST_F(EntityBaseTest, ANewEntityIsValidUnownedAndUncounted)
{
    CTestEntity e;
    EXPECT_TRUE(e.IsValid());
    EXPECT_EQ(e.ReferenceCount(), 0);
    EXPECT_EQ(e.ResourceId(), 0);
    EXPECT_STREQ(e.Name(), "");
    EXPECT_EQ(e.Owner(), nullptr);
    // Two 4-byte words and a name field of 256 bytes, terminator included: 4 + 4 + 256 = 264.
    EXPECT_EQ(e.PersistentSize(), 264u);
}

TEST_F(EntityBaseTest, SetNameKeepsAtMost255Characters)
{
    CTestEntity e;
    const std::string longName(300, 'x');
    e.SetName(longName.c_str());
    EXPECT_EQ(std::string(e.Name()), std::string(255, 'x'));
    // The source lies inside the entity's own name, so the copy must cope with source and target
    // sharing memory; 255 - 10 leaves 245 characters.
    e.SetName(e.Name() + 10);  // overlapping source
    EXPECT_EQ(std::string(e.Name()), std::string(245, 'x'));
    e.SetName(nullptr);
    EXPECT_STREQ(e.Name(), "");
}

TEST_F(EntityBaseTest, MakeUniqueNameTakesTheFirstFreeNumber)
{
    // A base too long for a name gives up characters of its stem, never of its number.
    const std::string long300(300, 'x'), long254(254, 'x');
    // A number at the end of the base is raised by one; a base without one gets a space, unless it
    // already ends in one, and starts at 1. Counting then goes on past names in use: "Cube 99999"
    // gives 100000, which is taken, so 100001 comes out. The count may pass the largest 32-bit
    // integer, but a number in the base too large to read becomes 2147483647 itself.
    struct {
        const char* base;
        std::vector<std::string> taken;
        std::string expected;
    } cases[] = {
        {nullptr, {"Untitled 1"}, "Untitled 2"},
        {"Cube", {}, "Cube 1"},
        {"Cube", {"Cube 1"}, "Cube 2"},
        {"Cube ", {}, "Cube 1"},
        {"Cube 12", {}, "Cube 13"},
        {"A123", {}, "A124"},
        {"12", {}, "13"},
        {"", {}, " 1"},
        {"A", {}, "A 1"},
        {"Cube 99999", {"Cube 100000"}, "Cube 100001"},
        {"Cube 2147483647", {"Cube 2147483647"}, "Cube 2147483648"},
        {long300.c_str(), {long254 + "1"}, long254 + "2"},
        {"Cube 99999999999999999999", {}, "Cube 2147483647"},
    };
    for (auto& c : cases) {
        C3dBaseSys db;
        for (const std::string& name : c.taken)
            EntityBaseNamed(db, name.c_str());
        // The entity being named is in the database too; its empty name keeps it from colliding
        // with a candidate.
        CTestEntity* e = EntityBaseNamed(db, "");
        ASSERT_EQ(e->MakeUniqueName(c.base), kNoErr);
        EXPECT_EQ(e->Name(), c.expected) << (c.base ? c.base : "(null)");
    }
}

TEST_F(EntityBaseTest, AnUnownedEntityTakesTheFirstCandidate)
{
    // Without an owner there are no other names to compare with, so even the name the entity
    // already bears is given out again.
    CTestEntity e;
    e.SetName("Cube 1");
    ASSERT_EQ(e.MakeUniqueName("Cube"), kNoErr);
    EXPECT_STREQ(e.Name(), "Cube 1");
}

TEST_F(EntityBaseTest, AttachingGivesAnIdOnlyToAnEntityWithout)
{
    C3dBaseSys db;
    auto* fresh = new CTestEntity();
    auto* kept = new CTestEntity();
    kept->SetResourceId(1);
    // The entity with the preset id goes in first, so that 1 is already in use when an id is
    // generated for the other one.
    ASSERT_EQ(db.Add(kept), kNoErr);
    ASSERT_EQ(db.Add(fresh), kNoErr);
    EXPECT_EQ(kept->ResourceId(), 1);
    EXPECT_NE(fresh->ResourceId(), 0);
    EXPECT_NE(fresh->ResourceId(), 1);  // the generator skips ids in use
    EXPECT_EQ(fresh->ReferenceCount(), 1);
    EXPECT_EQ(fresh->Owner(), &db);
    EXPECT_EQ(db.Add(fresh), kErrUnexpectedStatus);
}

TEST_F(EntityBaseTest, DisposeKeepsAnEntityThatIsStillReferenced)
{
    C3dBaseSys db;
    auto* e = EntityBaseNamed(db, "held");
    e->Reference();  // a second holder
    // Takes the entity out of the database and drops that reference only; the one taken above
    // keeps the object alive.
    DisposeObject(e);
    EXPECT_EQ(db.Count(), 0u);
    EXPECT_EQ(e->Owner(), nullptr);
    EXPECT_EQ(e->ReferenceCount(), 1);
    // Unreference deletes nothing: it answers true when the last reference has gone and leaves the
    // delete to the caller.
    EXPECT_TRUE(e->Unreference());
    delete e;
}

TEST_F(EntityBaseTest, TheHeaderRoundTrips)
{
    CTestEntity a, b;
    a.SetName("Sphere 3");
    std::vector<uint8_t> block(264);
    uint32_t offset = 0;
    ASSERT_EQ(a.WriteRecord(block.data(), 264, offset), kNoErr);
    EXPECT_EQ(offset, 264u);
    EXPECT_FALSE(RecordIsForeign(block.data()));
    int32_t version = 0;
    // The version is the second word, at byte 4; the false says that the block is in this
    // machine's byte order.
    ASSERT_TRUE(GetRecordField(block.data(), 264, 4, false, version));
    EXPECT_EQ(version, 1);
    offset = 0;
    ASSERT_EQ(b.ReadRecord(block.data(), 264, offset), kNoErr);
    EXPECT_EQ(offset, 264u);
    EXPECT_STREQ(b.Name(), "Sphere 3");
}

TEST_F(EntityBaseTest, ARecordFromTheOtherByteOrderReadsItsName)
{
    std::vector<uint8_t> block(264, 0);
    // A little-endian machine reads the bytes 0, 0, 0, 1 as 0x01000000 instead of 1. Numbers in
    // such a block need swapping, the name at byte 8 does not.
    const uint8_t words[8] = {0, 0, 0, 1, 0, 0, 0, 1};  // 1, 1 written big-endian
    std::memcpy(block.data(), words, 8);
    std::memcpy(block.data() + 8, "Cone", 5);
    EXPECT_TRUE(RecordIsForeign(block.data()));
    int32_t version = 0;
    ASSERT_TRUE(GetRecordField(block.data(), 264, 4, true, version));
    EXPECT_EQ(version, 1);
    CTestEntity e;
    uint32_t offset = 0;
    ASSERT_EQ(e.ReadRecord(block.data(), 264, offset), kNoErr);
    EXPECT_STREQ(e.Name(), "Cone");
}

TEST_F(EntityBaseTest, DamagedHeadersAreRefused)
{
    CTestEntity e;
    e.SetName("before");
    std::vector<uint8_t> full(264, 'z');  // a name without a terminator
    struct {
        const uint8_t* data;
        uint32_t size;
        int32_t expected;
    } cases[] = {{nullptr, 0, kErrNotFound}, {full.data(), 0, kErrNotFound},
                 {full.data(), 7, kErrDamagedData}, {full.data(), 263, kErrDamagedData}};
    for (auto& c : cases) {
        uint32_t offset = 0;
        EXPECT_EQ(e.ReadRecord(c.data, c.size, offset), c.expected) << c.size;
        EXPECT_EQ(offset, 0u);
        EXPECT_STREQ(e.Name(), "before");
    }
    uint32_t offset = 0;
    ASSERT_EQ(e.ReadRecord(full.data(), 264, offset), kNoErr);
    // The last of the 256 places is kept for the terminator, so 255 characters survive of a name
    // stored without one.
    EXPECT_EQ(std::string(e.Name()), std::string(255, 'z'));
    uint8_t small[100];
    offset = 0;
    EXPECT_EQ(e.WriteRecord(small, sizeof small, offset), kErrBufferSize);
}

TEST_F(EntityBaseTest, SaveAndLoadGoThroughTheStore)
{
    CFakeStore store;
    CTestEntity a, b;
    a.SetName("Torus");
    a.SetResourceId(42);
    ASSERT_EQ(a.AddResEntries(store), kNoErr);
    ASSERT_EQ(store.entries.count({"CTestEntity", 42}), 1u);
    EXPECT_EQ(store.entries[std::make_pair(std::string("CTestEntity"), 42)].size(), 264u);
    ASSERT_EQ(b.Load(store, 42), kNoErr);
    EXPECT_EQ(b.ResourceId(), 42);
    EXPECT_STREQ(b.Name(), "Torus");
    EXPECT_EQ(b.Load(store, 43), kErrNotFound);
    ASSERT_EQ(a.RemoveResEntries(store, 42), kNoErr);
    EXPECT_TRUE(store.entries.empty());
    // The store answers kErrNotFound for the missing entry, and the entity turns that into
    // success.
    EXPECT_EQ(a.RemoveResEntries(store, 42), kNoErr);  // nothing to report
}

TEST_F(EntityBaseTest, ASaveUnderATakenIdRenewsTheIdInsteadOfDroppingTheEntity)
{
    for (bool renew : {false, true}) {
        C3dBase::sRenewIds = renew;
        CFakeStore store;
        // The store refuses a second entry under the same type and id, so the save has to go in
        // under another id and leave these three bytes alone.
        store.entries[{"CTestEntity", 7}] = {1, 2, 3};
        CTestEntity e;
        e.SetName("second");
        e.SetResourceId(7);
        ASSERT_EQ(e.AddResEntries(store), kNoErr);
        EXPECT_NE(e.ResourceId(), 7);
        EXPECT_NE(e.ResourceId(), 0);
        EXPECT_EQ(store.entries[std::make_pair(std::string("CTestEntity"), 7)],
                  (std::vector<uint8_t>{1, 2, 3}));
        ASSERT_EQ(store.entries.size(), 2u);
        EXPECT_EQ(store.entries[std::make_pair(std::string("CTestEntity"), e.ResourceId())].size(), 264u);
    }
    // The flag is static and would otherwise carry over into later tests.
    C3dBase::sRenewIds = false;
}

TEST_F(EntityBaseTest, AFailedSaveLeavesNoHalfMadeEntry)
{
    CFakeStore store;
    store.entries[{"CTestEntity", 9}] = {5};
    CTestEntity e;
    e.SetResourceId(3);
    // The add succeeds and only the write fails, so the save must take its own empty entry under
    // id 3 out again.
    store.failWrites = kErrDiskFull;
    EXPECT_EQ(e.AddResEntries(store), kErrDiskFull);
    EXPECT_EQ(store.entries.size(), 1u);
    // A refused add removes nothing, not even an entry that bears the id.
    store.failWrites = 0;
    store.failAdds = kErrDamagedComposite;
    e.SetResourceId(9);
    EXPECT_EQ(e.AddResEntries(store), kErrDamagedComposite);
    EXPECT_EQ(store.entries.size(), 1u);
}

TEST_F(EntityBaseTest, CountedPointersDeleteOnTheLastRelease)
{
    // Static because a member function of a local class cannot use the automatic variables around
    // it; it is set to zero below in case the test is repeated.
    static int deleted = 0;
    struct CCounted : CTestEntity {
        ~CCounted() override { ++deleted; }
    };
    deleted = 0;
    auto* e = new CCounted();
    {
        CRef<CCounted> a(e);
        CRef<CCounted> b = a;
        EXPECT_EQ(e->ReferenceCount(), 2);
        // Assigning a pointer to itself must not let the count reach zero on the way.
        a = a;
        b.Release();
        EXPECT_FALSE(!a);
        EXPECT_TRUE(!b);
        EXPECT_TRUE(a ? true : false);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
    CRef<CCounted> empty;
    // An empty pointer throws when it is followed, before any member function runs on null.
    EXPECT_THROW(empty->IsValid(), std::runtime_error);
}

} // namespace
