/*
 * Puts entities into object databases and follows them through adding, lookup, collecting, sorting
 * and removal, through building from stored resources, and through purging of the database's
 * memory block. A database holds one reference to an entity it takes, and at its own end it
 * deletes those that nothing else holds. CCodedEntity therefore counts its destructions in a
 * static counter, which both fixtures reset before each test. The purge tests use the scratch
 * fixture, because a purged block needs storage to come back from.
 */
#include "quarn/scene/3dBaseSys.h"

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// An entity of any family and type that counts its deletions.
class CCodedEntity : public CTestEntity {
public:
    static inline int deleted = 0;
    CCodedEntity(const char (&family)[5], const char (&type)[5], const char* name = "")
        : family_(FourCC(family)), type_(FourCC(type))
    {
        SetName(name);
    }
    ~CCodedEntity() override { ++deleted; }
    uint32_t FamilyCode() const override { return family_; }
    uint32_t TypeCode() const override { return type_; }
    bool IsValid() const override { return valid && CTestEntity::IsValid(); }
    bool valid = true;

private:
    uint32_t family_;
    uint32_t type_;
};

class ObjectDatabaseTest : public PooledTest {
protected:
    void SetUp() override { CCodedEntity::deleted = 0; }
};

} // namespace

TEST_F(ObjectDatabaseTest, AddingTakesTheEntityOnce)
{
    C3dBaseSys db;
    auto* e = new CCodedEntity("3dob", "sphr");
    ASSERT_EQ(db.Add(e), kNoErr);
    // A second add of the same entity is refused and must leave the count and the single reference
    // as they were.
    EXPECT_EQ(db.Add(e), kErrUnexpectedStatus);
    EXPECT_EQ(db.Count(), 1u);
    EXPECT_EQ(e->ReferenceCount(), 1);
    EXPECT_EQ(e->Owner(), &db);
    EXPECT_NE(e->ResourceId(), 0);

    // A table that cannot grow refuses and leaves the entity alone.
    C3dBaseSys fixed(0, 0);
    // A stack object works here only because the add is refused: a database deletes what it alone
    // holds.
    CCodedEntity loose("3dob", "sphr");
    EXPECT_EQ(fixed.Add(&loose), kErrExpansion);
    EXPECT_EQ(loose.Owner(), nullptr);
    EXPECT_EQ(loose.ReferenceCount(), 0);
    EXPECT_TRUE(db.HoldsEntity(e));
    EXPECT_FALSE(fixed.HoldsEntity(&loose)) << "a refused add leaves no trace";
    EXPECT_FALSE(db.HoldsEntity(nullptr));
}

TEST_F(ObjectDatabaseTest, NewIdsSkipEveryIdHeldThroughAddsRemovalsAndIdChanges)
{
    C3dBaseSys db, other;
    // Adds an entity that asks for the given id; with 0 the database picks one.
    auto add = [](C3dBaseSys& to, int32_t id) {
        auto* e = new CCodedEntity("3dob", "sphr");
        e->SetResourceId(id);
        EXPECT_EQ(to.Add(e), kNoErr);
        return e;
    };
    add(db, 1);
    add(db, 3);
    // 1 and 3 are taken, so the free ids handed out are 2 and then 4.
    EXPECT_EQ(add(db, 0)->ResourceId(), 2);
    EXPECT_EQ(add(db, 0)->ResourceId(), 4);
    // An id changed in the database frees the old one and takes the new one.
    C3dBase* moved = add(db, 5);
    moved->SetResourceId(7);
    EXPECT_FALSE(db.IsIdInUse(5));
    // The search goes on after the last id handed out, 4: 5 is free again, 6 follows, and 7 is
    // skipped because the moved entity holds it, which leaves 8.
    EXPECT_EQ(add(db, 0)->ResourceId(), 5);
    EXPECT_EQ(add(db, 0)->ResourceId(), 6);
    EXPECT_EQ(add(db, 0)->ResourceId(), 8);
    // An id two entities hold stays in use until both have gone.
    C3dBase* twin = add(db, 9);
    add(db, 9);
    ASSERT_EQ(db.Remove(twin, true, false), kNoErr);
    EXPECT_TRUE(db.IsIdInUse(9));
    EXPECT_EQ(add(db, 0)->ResourceId(), 10);
    // A removed entity's id is free; one that left keeps no hold on ids of its old database.
    EXPECT_TRUE(db.HoldsEntity(moved));
    // With false as second argument the entity outlives its removal, so the test deletes it
    // itself.
    ASSERT_EQ(db.Remove(moved, false, false), kNoErr);
    EXPECT_FALSE(db.IsIdInUse(7));
    EXPECT_FALSE(db.HoldsEntity(moved));
    // Another entity in db holds 2. The one that left takes the same number without touching that
    // hold.
    moved->SetResourceId(2);
    EXPECT_TRUE(db.IsIdInUse(2));
    delete moved;
    // Moved with their ids cleared: the other database holds only fresh ids, the first none.
    ASSERT_EQ(C3dBaseSpoolTable::TransferAll(&db, &other, true), kNoErr);
    for (int32_t id = 0; id <= 10; ++id)
        EXPECT_FALSE(db.IsIdInUse(id)) << id;
    EXPECT_TRUE(other.IsIdInUse(0));
    ASSERT_GT(other.Count(), 0u);
    for (uint32_t i = 0; i < other.Count(); ++i) {
        EXPECT_TRUE(other.HoldsEntity(other.Entity(i)));
        EXPECT_FALSE(db.HoldsEntity(other.Entity(i))) << "moved entities belong to their new database only";
    }
    // other has handed out no id yet and starts at 1. db goes on from its last one, 10, although
    // the ids up to there are free again.
    EXPECT_EQ(add(other, 0)->ResourceId(), 1);
    EXPECT_EQ(add(db, 0)->ResourceId(), 11);
    // All let go at once: neither their ids nor they stay in the indexes, even one that lives on.
    C3dBase* survivor = other.Entity(0);
    // The extra reference keeps this entity alive when RemoveAll drops the database's own, so the
    // test can check that it was let go.
    survivor->Reference();
    ASSERT_EQ(other.RemoveAll(true, false), kNoErr);
    for (int32_t id = 0; id <= 12; ++id)
        EXPECT_FALSE(other.IsIdInUse(id)) << id;
    EXPECT_FALSE(other.HoldsEntity(survivor));
    EXPECT_EQ(survivor->Owner(), nullptr);
    ASSERT_EQ(other.Add(survivor), kNoErr);
    EXPECT_TRUE(other.HoldsEntity(survivor));
    EXPECT_TRUE(other.IsIdInUse(survivor->ResourceId()));
    // Back in the database the entity has two references; dropping the test's leaves the database
    // to delete it at its end.
    survivor->Unreference();
}

TEST_F(ObjectDatabaseTest, RemovalDeletesOnlyWhatNothingElseHolds)
{
    auto* held = new CCodedEntity("matr", "base");
    auto* alone = new CCodedEntity("matr", "base");
    {
        C3dBaseSys db;
        EXPECT_EQ(db.RemoveAll(true, true), kNoErr);
        ASSERT_EQ(db.Add(held), kNoErr);
        ASSERT_EQ(db.Add(alone), kNoErr);
        held->Reference();  // another holder
        EXPECT_EQ(db.Remove(held, true, true), kNoErr);
        EXPECT_EQ(db.Count(), 1u);
        EXPECT_EQ(held->Owner(), nullptr);
        EXPECT_EQ(held->ReferenceCount(), 1);
        EXPECT_EQ(CCodedEntity::deleted, 0);
        EXPECT_EQ(db.Remove(held, true, false), kErrNotFound);
        // Held by the test and by the database again, this entity survives the database's end,
        // while alone does not.
        ASSERT_EQ(db.Add(held), kNoErr);
    }
    // The database's end deleted the entity only it held.
    EXPECT_EQ(CCodedEntity::deleted, 1);
    EXPECT_EQ(held->Owner(), nullptr);
    delete held;
}

TEST_F(ObjectDatabaseTest, LookupsMatchExactlyAndWalkEitherWay)
{
    C3dBaseSys db;
    CCodedEntity* e[] = {
        new CCodedEntity("3dob", "sphr", "Ball"), new CCodedEntity("lght", "sphr", "Ball"),
        new CCodedEntity("3dob", "cube", "Box"), new CCodedEntity("3dob", "sphr", "Moon"),
        new CCodedEntity("sky0", "base", "Sky"),
    };
    for (CCodedEntity* x : e)
        ASSERT_EQ(db.Add(x), kNoErr);
    // out starts at an entity so that the check for null shows a failed lookup clearing it.
    C3dBase* out = e[0];
    EXPECT_EQ(db.FindByName("ball", FourCC("3dob"), FourCC("sphr"), out), kErrNotFound);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(db.FindByName("Ball", FourCC("lght"), FourCC("sphr"), out), kNoErr);
    EXPECT_EQ(out, e[1]);
    EXPECT_EQ(db.FindByName("Box", FourCC("3dob"), FourCC("sphr"), out), kErrNotFound);
    EXPECT_EQ(db.FindById(e[2]->ResourceId(), out), kNoErr);
    EXPECT_EQ(out, e[2]);
    EXPECT_EQ(db.FindEntity(FourCC("3dob"), FourCC("sphr"), e[3]->ResourceId(), out), kNoErr);
    EXPECT_EQ(out, e[3]);
    EXPECT_EQ(db.FindEntity(FourCC("lght"), FourCC("sphr"), e[3]->ResourceId(), out), kErrNotFound);

    uint32_t position = 1;
    // position is both the start and the result. The matching spheres are entries 0 and 3: forward
    // from 1 finds 3, backward from 2 finds 0.
    EXPECT_EQ(db.FindByType(position, FourCC("3dob"), FourCC("sphr"), out, false), kNoErr);
    EXPECT_EQ(position, 3u);
    position = 2;
    EXPECT_EQ(db.FindByType(position, FourCC("3dob"), FourCC("sphr"), out, true), kNoErr);
    EXPECT_EQ(out, e[0]);
    position = 4;
    // Nothing from entry 4 on is a cube, which is a plain miss; 5 lies past the last entry and is
    // an error of the caller.
    EXPECT_EQ(db.FindByType(position, FourCC("3dob"), FourCC("cube"), out, false), kErrNotFound);
    position = 5;
    EXPECT_EQ(db.FindByType(position, FourCC("3dob"), FourCC("cube"), out, false), kErrInvalidParameter);
    EXPECT_EQ(FindSky(out, db), kNoErr);
    EXPECT_EQ(out, e[4]);
    EXPECT_EQ(db.EntityAt(5, out), kErrInvalidParameter);
    bool found = false;
    EXPECT_EQ(db.Contains(e[4], found), kNoErr);
    EXPECT_TRUE(found);
    CCodedEntity stranger("3dob", "sphr");
    EXPECT_EQ(db.Contains(&stranger, found), kNoErr);
    EXPECT_FALSE(found);
}

TEST_F(ObjectDatabaseTest, CollectorsFillTargetsInDatabaseOrder)
{
    C3dBaseSys db;
    CCodedEntity* e[] = {
        new CCodedEntity("lght", "sphr"), new CCodedEntity("lght", "sunl"),
        new CCodedEntity("3dob", "sphr"), new CCodedEntity("lght", "cone"),
    };
    for (CCodedEntity* x : e)
        ASSERT_EQ(db.Add(x), kNoErr);
    C3dBaseSpoolTable target;
    CCodedEntity before("3dob", "cube");
    C3dBase* first = &before;
    {
        CHolder hold(&target, true);
        ASSERT_TRUE(target.Grow(first, 1));
    }
    // Collecting lights adds to what the table holds and leaves out the sunl entry, so before
    // stays first and e[3] follows e[0].
    ASSERT_EQ(db.CollectLights(target), kNoErr);
    ASSERT_EQ(target.Used(), 3u);
    {
        CHolder hold(&target);
        EXPECT_EQ(*target[0], &before);
        EXPECT_EQ(*target[1], e[0]);
        EXPECT_EQ(*target[2], e[3]);
    }
    // false replaces the old content, and this collector does take sunl: the three entries are all
    // lights. With true, further down, the one sphere is appended, which makes four.
    ASSERT_EQ(db.CollectByFamily(FourCC("lght"), target, false), kNoErr);
    EXPECT_EQ(target.Used(), 3u);
    {
        CHolder hold(&target);
        EXPECT_EQ(*target[1], e[1]);
    }
    ASSERT_EQ(db.CollectByType(FourCC("3dob"), FourCC("sphr"), target, true), kNoErr);
    EXPECT_EQ(target.Used(), 4u);
}

namespace {
// A database whose notification refuses to let one entity go.
class CStubbornDatabase : public C3dBaseSys {
public:
    const C3dBase* stubborn = nullptr;
    int32_t EntityRemoved(C3dBase* entity) override
    {
        // The base handles the removal first; kErrBusy changes only the answer the caller sees.
        const int32_t result = C3dBaseSys::EntityRemoved(entity);
        return entity == stubborn ? kErrBusy : result;
    }
};
} // namespace

TEST_F(ObjectDatabaseTest, IndexedRemovalGoesFromTheLastIndexAndStopsAtAFailure)
{
    CStubbornDatabase db;
    CCodedEntity* e[4];
    for (auto*& x : e) {
        x = new CCodedEntity("3dob", "sphr");
        ASSERT_EQ(db.Add(x), kNoErr);
    }
    db.stubborn = e[1];
    CDynTable<uint32_t> indexes(CDynParms(0, 4));
    for (uint32_t i : {0u, 1u, 3u})
        ASSERT_TRUE(indexes.Grow(i, 1));
    // Going down keeps the smaller indexes right: after entry 3 leaves, 1 still means e[1],
    // whereas taking 0 out first would make 1 mean e[2].
    EXPECT_EQ(db.RemoveIndexed(indexes, true, true), kErrBusy);
    // 3 then 1 went (the failing one is removed all the same); 0 stays.
    EXPECT_EQ(db.Count(), 2u);
    EXPECT_EQ(db.Entity(0), e[0]);
    EXPECT_EQ(db.Entity(1), e[2]);
    EXPECT_EQ(CCodedEntity::deleted, 2);
}

namespace {
CCodedEntity* gMade = nullptr;
C3dBase* MakeInvalid()
{
    auto* e = new CCodedEntity("3dob", "sphr");
    e->valid = false;
    return e;
}
C3dBase* MakeValid()
{
    return gMade = new CCodedEntity("3dob", "sphr");
}
C3dBase* MakeNothing()
{
    return nullptr;
}
} // namespace

TEST_F(ObjectDatabaseTest, EntitiesAreBuiltFromResourcesOrNotAtAll)
{
    CFakeStore store;
    CCodedEntity saved("3dob", "sphr", "Saved");
    saved.SetResourceId(40);
    ASSERT_EQ(saved.AddResEntries(store), kNoErr);
    store.entries[{"CTestEntity", 41}] = {1, 2, 3};  // too short for a header

    const struct {
        const char* name;
        C3dBaseSys::CCreator creator;
        int32_t id;
        int32_t result;
        int deleted;
    } cases[] = {
        {"no entity", &MakeNothing, 40, kErrOutOfMemory, 0},
        {"invalid entity", &MakeInvalid, 40, kErrOutOfMemory, 1},
        {"missing entry", &MakeValid, 99, kErrNotFound, 1},
        {"damaged entry", &MakeValid, 41, kErrDamagedData, 1},
    };
    // Each failure must clear out and delete the entity the creator made, so nothing is left to
    // the caller. Only the creator that makes nothing has none to delete; an invalid entity is
    // reported as out of memory too.
    for (const auto& c : cases) {
        CCodedEntity::deleted = 0;
        C3dBase* out = &saved;
        EXPECT_EQ(CreateEntityFromResource(store, out, c.id, c.creator), c.result) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(CCodedEntity::deleted, c.deleted) << c.name;
    }
    C3dBase* out = nullptr;
    ASSERT_EQ(CreateEntityFromResource(store, out, 40, &MakeValid), kNoErr);
    EXPECT_EQ(out, gMade);
    EXPECT_STREQ(out->Name(), "Saved");
    EXPECT_EQ(out->ResourceId(), 40);
    EXPECT_EQ(out->Owner(), nullptr);
    // On success no database owns the entity, so the caller has to delete it.
    delete out;

    C3dBaseSys db;
    EXPECT_EQ(db.CreateFromResource(FourCC("3dob"), FourCC("none"), 40, out, store), kErrUnexpectedType);
    EXPECT_EQ(out, nullptr);
}

namespace {

// Databases made while an application runs live in its scratch environment.
class ScratchDatabaseTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because it sets up the application whose scratch environment
        // the databases use.
        ScratchApplTest::SetUp();
        CCodedEntity::deleted = 0;
    }
};

// A database whose block cannot be brought back into memory once refused is set.
class CObjectDatabaseRefusingDatabase : public C3dBaseSys {
public:
    bool refuse = false;
    bool Allocate() override { return !refuse && C3dBaseSys::Allocate(); }
};

} // namespace

TEST_F(ScratchDatabaseTest, EntriesSurviveBeingPurgedToScratchStorage)
{
    C3dBaseSys db;
    EXPECT_EQ(db.SystemPhy(), appl_->SpoolEnv());
    CCodedEntity* e[3] = {new CCodedEntity("3dob", "sphr", "A"), new CCodedEntity("lght", "cone", "B"),
                          new CCodedEntity("3dob", "cube", "C")};
    for (CCodedEntity* x : e)
        ASSERT_EQ(db.Add(x), kNoErr);
    C3dBaseSpoolTable target;
    EXPECT_EQ(target.SystemPhy(), appl_->SpoolEnv());
    ASSERT_EQ(db.CollectByFamily(FourCC("3dob"), target, false), kNoErr);

    // Purging both tables moves their entries out of memory; the lookups on db below must bring
    // its block back by themselves.
    ASSERT_TRUE(db.Purge());
    ASSERT_TRUE(target.Purge());
    EXPECT_FALSE(db.IsAllocated());
    EXPECT_EQ(db.FindByName("B"), e[1]);
    C3dBase* out = nullptr;
    EXPECT_EQ(db.FindById(e[2]->ResourceId(), out), kNoErr);
    EXPECT_EQ(out, e[2]);
    {
        CHolder hold(&target);
        ASSERT_EQ(target.Used(), 2u);
        EXPECT_EQ(*target[0], e[0]);
        EXPECT_EQ(*target[1], e[2]);
    }
    ASSERT_TRUE(db.Purge());
    EXPECT_EQ(db.Remove(e[1], true, true), kNoErr);
    EXPECT_EQ(db.Count(), 2u);
    EXPECT_EQ(CCodedEntity::deleted, 1);
}

TEST_F(ScratchDatabaseTest, AFailedHoldAnswersTheTablesErrorAndChangesNothing)
{
    CObjectDatabaseRefusingDatabase db;
    auto* kept = new CCodedEntity("3dob", "sphr", "kept");
    ASSERT_EQ(db.Add(kept), kNoErr);
    // The purge comes first so that the calls below have a block to bring back, which is the step
    // that refuse blocks.
    ASSERT_TRUE(db.Purge());
    db.refuse = true;
    auto* late = new CCodedEntity("3dob", "sphr", "late");
    C3dBase* out = kept;
    bool contained = true;
    C3dBaseSpoolTable target;
    EXPECT_EQ(db.Add(late), kErrOutOfMemory);
    EXPECT_EQ(late->Owner(), nullptr);
    EXPECT_EQ(db.Remove(kept, true, false), kErrOutOfMemory);
    EXPECT_EQ(db.RemoveAll(true, false), kErrOutOfMemory);
    EXPECT_EQ(db.FindById(kept->ResourceId(), out), kErrOutOfMemory);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(db.Contains(kept, contained), kErrOutOfMemory);
    EXPECT_EQ(db.CollectLights(target), kErrOutOfMemory);
    // Entity has no result code and answers null instead, while Count needs no block and still
    // gives 1.
    EXPECT_EQ(db.Entity(0), nullptr);
    EXPECT_EQ(db.Count(), 1u);
    EXPECT_EQ(CCodedEntity::deleted, 0);

    db.refuse = false;
    // Once the block can come back, the refused removals prove to have left the entry in place.
    EXPECT_EQ(db.Entity(0), kept);
    EXPECT_EQ(kept->Owner(), &db);
    // The refused add never took this entity, so it is the test's to delete.
    delete late;
}

TEST_F(ObjectDatabaseTest, IterationAndSortingByOrderKey)
{
    C3dBaseSys db;
    CIterator it(0);
    // An empty database has no first entry, so the iteration does not begin and no scan stays
    // open.
    EXPECT_FALSE(db.BeginIteration(it));
    EXPECT_FALSE(db.Scanning());
    CCodedEntity* e[3];
    for (auto*& x : e) {
        x = new CCodedEntity("3dob", "sphr");
        ASSERT_EQ(db.Add(x), kNoErr);
    }
    EXPECT_TRUE(db.Unsorted());
    ASSERT_TRUE(db.BeginIteration(it));
    EXPECT_TRUE(db.Scanning());
    std::vector<C3dBase*> seen;
    {
        CHolder hold(&db);
        // BeginIteration already stands on the first entry, so each entry is read before Next; a
        // plain while loop would lose e[0].
        do
            seen.push_back(db.Current(it)->entity);
        while (db.Next(it));
    }
    db.EndScan(it);
    EXPECT_FALSE(db.Scanning());
    EXPECT_EQ(seen, (std::vector<C3dBase*>{e[0], e[1], e[2]}));

    {
        CHolder hold(&db, true);
        // Subtracting keys would overflow here: 7 - INT32_MIN is 2147483655, past the 32-bit
        // maximum of 2147483647.
        db.GetEntry(0)->order = 7;
        db.GetEntry(1)->order = INT32_MIN;
        db.GetEntry(2)->order = INT32_MAX;
    }
    ASSERT_EQ(db.SortEntries(), kNoErr);
    EXPECT_FALSE(db.Unsorted());
    // Keys far apart stay in order: they are compared, not subtracted.
    EXPECT_EQ(db.Entity(0), e[1]);
    EXPECT_EQ(db.Entity(1), e[0]);
    EXPECT_EQ(db.Entity(2), e[2]);
}
