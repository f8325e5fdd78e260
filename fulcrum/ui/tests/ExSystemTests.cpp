/*
 * Exercises a registry that keeps objects in a table, one entry per object, with a priority, a
 * user data word, an optional procedure and data words of its own. The tests register logging
 * objects, then send messages, search, count, replace or unregister, and compare the returned
 * codes with gLog and gDestroyed. Both fixtures reset these two globals in SetUp, because they
 * outlive a single test. A registry deletes the objects it still holds when it is destroyed, so a
 * test deletes by hand just those it has taken back. The last two tests purge the table to scratch
 * storage and make bringing it back fail.
 */
#include "fulcrum/ui/ExSystem.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/tests/GlobalPool.h"

#include <string>
#include <vector>

namespace {

// Whole vectors are compared, so the order of calls is checked along with their number.
std::vector<std::string> gLog;
int gDestroyed = 0;

// An object that logs its name when it is destroyed and can refuse to be let go.
class CLogObject : public CExObject {
public:
    CLogObject(const char* name, const char* cls = nullptr, const char* group = nullptr)
        : CExObject(ptr(CExObjCreate(name, cls, group)))
    {
    }
    // The CExObject part is still alive while this body runs, so Name() can still be read for the
    // log.
    ~CLogObject() override
    {
        ++gDestroyed;
        gLog.push_back(std::string("~") + Name());
    }
    // With refuse set this skips CExObject::Unregistering, the call that clears the host. Host()
    // then becomes null only if the registry clears it itself.
    int32_t Unregistering(CExSystem* system) override
    {
        gLog.push_back(std::string("out ") + Name());
        return refuse ? 5 : CExObject::Unregistering(system);
    }
    bool refuse = false;

private:
    // Gives the base constructor a pointer to the temporary made in the initializer. The temporary
    // lives until that constructor call ends, so the pointer must not be kept.
    static const CExObjCreate* ptr(const CExObjCreate& c) { return &c; }
};

// Logs the object's name; answers the object's user data word 0.
int32_t LogProc(intptr_t object, const CCFEntryParms*, CCFEntryData* data)
{
    auto* o = reinterpret_cast<CExObject*>(object);
    gLog.push_back(o->Name());
    // Counts the messages in the entry's own data block, not in the object.
    data->SetData0(data->Data0() + 1);
    // A nonzero answer ends a walk over several entries, so a test picks the stopping object by
    // setting its user data word 0.
    return int32_t(o->UserData0());
}

int32_t OtherProc(intptr_t, const CCFEntryParms*, CCFEntryData*)
{
    return 0;
}

class ExSystemTest : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        gLog.clear();
        gDestroyed = 0;
    }
    // The caller owns the registry and must delete it; objects still registered go with it.
    CExSystem* MakeRegistry(CDynParms growth = CDynParms(4, 4))
    {
        return new CExSystem(CExSysCreation(nullptr, growth), CExSysParms());
    }
};

TEST_F(ExSystemTest, MarkersCountConstructionsAndAssignmentKeepsItsOwn)
{
    // The counter is shared by all CExObjects, so it starts from 0 here to make the markers 1, 2
    // and 3 predictable.
    CExObject::gmarkers = 0;
    CExObject first;
    EXPECT_EQ(first.Marker(), 1u);
    first.SetName("first");
    first.SetUserData2(9);
    CExObject copy(first);
    EXPECT_EQ(copy.Marker(), 2u);
    EXPECT_STREQ(copy.Name(), "first");
    EXPECT_EQ(copy.UserData2(), 9);
    CExObject other;
    // other took marker 3 when it was constructed; the assignment copies the name and user data
    // but leaves that marker alone.
    other = first;
    EXPECT_EQ(other.Marker(), 3u);
    EXPECT_STREQ(other.Name(), "first");
    // The setter answers the previous value, here the 9 copied from first.
    EXPECT_EQ(other.SetUserData2(4), 9);
}

TEST_F(ExSystemTest, TextsLongerThanTheirFieldAreCutTo31Characters)
{
    // Of these 40 characters the first 31 are kept. The null class given below reads back as an
    // empty string, not as null.
    const std::string longName(40, 'n');
    CExObjCreate creation(longName.c_str(), nullptr, "g");
    CExObject object(&creation);
    EXPECT_EQ(std::string(object.Name()), std::string(31, 'n'));
    EXPECT_STREQ(object.Class(), "");
    EXPECT_STREQ(object.Group(), "g");
}

TEST_F(ExSystemTest, RegisterRefusesHostedDuplicateAndFullTables)
{
    // Room for one entry and no growth: x fills the table, so y is refused with kErrExpansion
    // further down.
    CExSystem* a = MakeRegistry(CDynParms(1, 0));
    CExSystem* b = MakeRegistry();
    auto* x = new CLogObject("x");
    ASSERT_EQ(a->Register(x, 0, 0, nullptr), 0);
    EXPECT_EQ(x->Host(), a);
    EXPECT_EQ(b->Register(x, 0, 0, nullptr), kErrUnexpectedStatus);
    // The qualified call bypasses CLogObject's override. With no host, x passes the host check,
    // and the registry has to find the duplicate in its own table.
    x->CExObject::Unregistering(a); // host cleared by hand
    EXPECT_EQ(a->Register(x, 0, 0, nullptr), kErrDuplicated);
    x->CExObject::Registering(a);
    auto* y = new CLogObject("y");
    EXPECT_EQ(a->Register(y, 0, 0, nullptr), kErrExpansion);
    EXPECT_EQ(y->Host(), nullptr);
    delete y;
    delete a;
    delete b;
    // y was deleted by hand, x by its registry.
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(ExSystemTest, MessagesFollowPriorityOnlyOnceSorted)
{
    CExSystem* reg = MakeRegistry();
    for (auto [name, priority] : {std::pair{"p5", 5}, {"p1", 1}, {"p3", 3}})
        ASSERT_EQ(reg->Register(new CLogObject(name), priority, 0, &LogProc), 0);
    // Registering appends and only raises the sorting flag, so p5 is still at index 0 in spite of
    // its priority.
    CExObject* first = nullptr;
    ASSERT_EQ(reg->ExObject(0, first), 0);
    EXPECT_STREQ(first->Name(), "p5");
    EXPECT_TRUE(reg->NeedsSorting());

    CCFEntryParms parms;
    EXPECT_EQ(reg->MessageToAll(&parms), 0);
    EXPECT_FALSE(reg->NeedsSorting());
    EXPECT_EQ(reg->MessageToAll(&parms, true), 0);
    // The first walk sorts and goes up: p1, p3, p5. The second, with true, goes down the same
    // order.
    EXPECT_EQ(gLog, (std::vector<std::string>{"p1", "p3", "p5", "p5", "p3", "p1"}));

    // Each entry keeps its own data words between messages.
    uint32_t index = 0;
    ASSERT_EQ(reg->Index(first, index), 0);
    {
        // The entry pointer is used only while the hold keeps the table in memory.
        CHolder hold(reg);
        // LogProc ran once for p5 in each of the two walks and added 1 each time.
        EXPECT_EQ(reg->GetEntry(index)->Data().Data0(), 2);
    }

    // The same value leaves the flag alone; another value raises it.
    EXPECT_EQ(reg->SetPriority(0, 1), 0);
    EXPECT_FALSE(reg->NeedsSorting());
    EXPECT_EQ(reg->SetPriority(0, 7), 0);
    EXPECT_TRUE(reg->NeedsSorting());
    // Three entries have indexes 0 to 2, so 3 is out of range.
    EXPECT_EQ(reg->SetPriority(3, 7), kErrInvalidParameter);
    delete reg;
}

TEST_F(ExSystemTest, FindWalksFromAPositionAndReportsWhereItStopped)
{
    CExSystem* reg = MakeRegistry();
    // The odd start values show that a failed search on an empty registry resets both outputs, to
    // null and to position 0.
    CExObject* found = reinterpret_cast<CExObject*>(1);
    uint32_t position = 9;
    EXPECT_EQ(reg->FindByName(position, "a", found), kErrNotFound);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(found, nullptr);

    for (auto [name, priority] : {std::pair{"a", 0}, {"b", 1}, {"a", 2}, {"c", 3}})
        ASSERT_EQ(reg->Register(new CLogObject(name), priority, 0, nullptr), 0);
    // With four entries, position 4 is past the end; unlike on the empty registry, this is an
    // invalid parameter.
    position = 4;
    EXPECT_EQ(reg->FindByName(position, "a", found), kErrInvalidParameter);

    position = 1;
    ASSERT_EQ(reg->FindByName(position, "a", found), 0);
    EXPECT_EQ(position, 2u);
    CExObject* again = nullptr;
    // The start position is itself searched, so repeating the call finds the same object at 2. A
    // caller must step on before looking for the next one.
    ASSERT_EQ(reg->FindByName(position, "a", again), 0);
    EXPECT_EQ(again, found);
    ++position;
    EXPECT_EQ(reg->FindByName(position, "a", found), kErrNotFound);
    // The forward walk from 3 ends on the last entry, and the position stays there instead of
    // going past it.
    EXPECT_EQ(position, 3u);

    position = 1;
    ASSERT_EQ(reg->FindByName(position, "a", found, true), 0);
    EXPECT_EQ(position, 0u);
    // Without a position, the backward search starts from the last entry and so meets the "a" at
    // index 2 before the one at 0.
    ASSERT_EQ(reg->FindByName("a", found, true), 0);
    uint32_t index = 0;
    ASSERT_EQ(reg->Index(found, index), 0);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(reg->FindByName("z", found), kErrNotFound);
    delete reg;
}

TEST_F(ExSystemTest, MessageToNameSkipsEntriesWithoutProcedureAndStopsAtFirstAnswer)
{
    CExSystem* reg = MakeRegistry();
    auto* quiet = new CLogObject("n");
    auto* stop = new CLogObject("n");
    auto* late = new CLogObject("n");
    stop->SetUserData0(42);
    ASSERT_EQ(reg->Register(quiet, 0, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(new CLogObject("m"), 1, 0, &LogProc), 0);
    ASSERT_EQ(reg->Register(stop, 2, 0, &LogProc), 0);
    ASSERT_EQ(reg->Register(late, 3, 0, &LogProc), 0);
    CCFEntryParms parms;
    EXPECT_EQ(reg->MessageToName("n", &parms), 42);
    // quiet has no procedure, "m" has another name, and stop answers 42, so late is not reached.
    // The single "n" is stop's.
    EXPECT_EQ(gLog, std::vector<std::string>{"n"});
    EXPECT_EQ(reg->MessageTo(late, &parms), 0);
    EXPECT_EQ(reg->MessageTo(quiet, &parms), 0);
    // The cast selects the overload that takes an index; only four entries exist.
    EXPECT_EQ(reg->MessageTo(uint32_t(9), &parms), kErrInvalidParameter);
    delete reg;
}

TEST_F(ExSystemTest, NoProcedureIsAKeyOfItsOwn)
{
    CExSystem* reg = MakeRegistry();
    auto* bare = new CLogObject("bare");
    ASSERT_EQ(reg->Register(new CLogObject("p"), 0, 0, &LogProc), 0);
    ASSERT_EQ(reg->Register(bare, 1, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(new CLogObject("q"), 2, 7, &OtherProc), 0);
    uint32_t count = 9;
    EXPECT_EQ(reg->CountByProc(nullptr, count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(reg->CountByUserData(7, count), 0);
    EXPECT_EQ(count, 1u);
    CExObject* found = nullptr;
    ASSERT_EQ(reg->FindByProc(nullptr, found), 0);
    EXPECT_EQ(found, bare);
    CCFEntryParms parms;
    EXPECT_EQ(reg->MessageToProc(nullptr, &parms), 0);
    // The null key matches bare, which has nothing to call, and does not act as a wildcard that
    // would reach "p" or "q".
    EXPECT_TRUE(gLog.empty());
    delete reg;
}

TEST_F(ExSystemTest, UnregisterByClassWalksDownAndStopsAtARefusal)
{
    CExSystem* reg = MakeRegistry();
    auto* c0 = new CLogObject("c0", "k");
    auto* c1 = new CLogObject("c1", "k");
    auto* c2 = new CLogObject("c2", "k");
    ASSERT_EQ(reg->Register(c0, 0, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(new CLogObject("other", "j"), 1, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(c1, 2, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(c2, 3, 0, nullptr), 0);
    c1->refuse = true;
    EXPECT_EQ(reg->UnregisterByClass("k", true, true), 5);
    // The walk starts at the highest index. c1 is removed and deleted although it answers 5, and
    // that answer ends the walk before c0.
    EXPECT_EQ(gLog, (std::vector<std::string>{"out c2", "~c2", "out c1", "~c1"}));
    uint32_t count = 0;
    EXPECT_EQ(reg->CountByClass("k", count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(c0->Host(), reg);

    gLog.clear();
    EXPECT_EQ(reg->UnregisterByClass("k", true, false), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"out c0", "~c0"}));
    // Finding no member of the class left is no error; only "other" remains registered.
    EXPECT_EQ(reg->UnregisterByClass("k", true, false), 0);
    EXPECT_EQ(reg->Used(), 1u);
    delete reg;
}

TEST_F(ExSystemTest, UnregisterRemovesTheEntryEvenWhenTheObjectRefuses)
{
    CExSystem* reg = MakeRegistry();
    auto* stubborn = new CLogObject("s");
    auto* plain = new CLogObject("p");
    ASSERT_EQ(reg->Register(stubborn, 0, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(plain, 1, 0, nullptr), 0);
    stubborn->refuse = true;
    err_ = 0;
    EXPECT_EQ(reg->Unregister(stubborn, true, true), 5);
    EXPECT_EQ(err_, 5);
    // Here the refusing object is taken out of the table but not deleted, so the test owns it
    // again and deletes it at the end.
    EXPECT_EQ(gDestroyed, 0);
    bool contained = true;
    EXPECT_EQ(reg->Contains(stubborn, contained), 0);
    EXPECT_FALSE(contained);
    // No back reference to a registry that no longer holds it.
    EXPECT_EQ(stubborn->Host(), nullptr);
    EXPECT_EQ(reg->Unregister(stubborn, true, true), kErrNotFound);

    // The first false leaves the object alive; its host is cleared all the same.
    EXPECT_EQ(reg->Unregister(plain, false, false), 0);
    EXPECT_EQ(plain->Host(), nullptr);
    EXPECT_EQ(reg->Unregister(plain, false, false), kErrNotFound);
    delete stubborn;
    delete plain;
    delete reg;
}

TEST_F(ExSystemTest, SetExObjectReplacesTheObjectAndKeepsTheEntry)
{
    CExSystem* reg = MakeRegistry();
    auto* old = new CLogObject("old");
    ASSERT_EQ(reg->Register(old, 4, 8, &LogProc), 0);
    auto* fresh = new CLogObject("new");
    EXPECT_EQ(reg->SetExObject(0, old, false), kErrDuplicated);
    EXPECT_EQ(reg->SetExObject(1, fresh, false), kErrInvalidParameter);
    ASSERT_EQ(reg->SetExObject(0, fresh, true), 0);
    // The old object is asked to leave and then deleted, as the last argument says; the two failed
    // calls before left no trace in the log.
    EXPECT_EQ(gLog, (std::vector<std::string>{"out old", "~old"}));
    EXPECT_EQ(fresh->Host(), reg);
    int32_t priority = 0;
    intptr_t userData = 0;
    CCFProc proc = nullptr;
    ASSERT_EQ(reg->Priority(0, priority), 0);
    ASSERT_EQ(reg->UserData(0, userData), 0);
    ASSERT_EQ(reg->Procedure(0, proc), 0);
    EXPECT_EQ(priority, 4);
    EXPECT_EQ(userData, 8);
    EXPECT_EQ(proc, &LogProc);
    delete reg;
}

TEST_F(ExSystemTest, DestroyingTheRegistryDeletesEveryObjectEvenARefusingOne)
{
    CExSystem* reg = MakeRegistry();
    auto* stubborn = new CLogObject("s");
    ASSERT_EQ(reg->Register(new CLogObject("a"), 0, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(stubborn, 1, 0, nullptr), 0);
    ASSERT_EQ(reg->Register(new CLogObject("b"), 2, 0, nullptr), 0);
    stubborn->refuse = true;
    delete reg;
    EXPECT_EQ(gDestroyed, 3);
    // The objects go from the last entry to the first, and the 5 that "s" answers neither keeps it
    // alive nor stops the rest.
    EXPECT_EQ(gLog, (std::vector<std::string>{"out b", "~b", "out s", "~s", "out a", "~a"}));
}

} // namespace

namespace {

// A registry whose table cannot be brought back into memory once refused is set.
class CRefusingRegistry : public CExSystem {
public:
    CRefusingRegistry() : CExSystem(CExSysCreation(), CExSysParms()) {}
    // While the base constructor runs, a virtual call reaches CExSystem's own version, so refuse
    // is not read before it is set.
    bool Allocate() override { return !refuse && CExSystem::Allocate(); }
    bool refuse = false;
};

class ScratchRegistryTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        gLog.clear();
        gDestroyed = 0;
    }
};

} // namespace

TEST_F(ScratchRegistryTest, EntriesSurviveBeingPurgedToScratchStorage)
{
    CExSystem reg{CExSysCreation(), CExSysParms()};
    // With no environment given, the registry takes the application's spool environment for its
    // scratch storage.
    EXPECT_EQ(reg.SystemPhy(), appl_->SpoolEnv());
    for (auto [name, priority] : {std::pair{"p5", 5}, {"p1", 1}, {"p3", 3}}) {
        auto* o = new CLogObject(name);
        ASSERT_EQ(reg.Register(o, priority, 0, &LogProc), 0);
    }
    ASSERT_TRUE(reg.Purge());
    EXPECT_FALSE(reg.IsAllocated());
    const CCFEntryParms parms;
    EXPECT_EQ(reg.MessageToAll(&parms, true), 0);
    // Purged again, so that the search has to bring the table back by itself, as the message walk
    // did.
    ASSERT_TRUE(reg.Purge());
    CExObject* found = nullptr;
    EXPECT_EQ(reg.FindByName("p3", found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->Name(), "p3");
    EXPECT_EQ(reg.Unregister(found, true, true), 0);
    uint32_t count = 9;
    EXPECT_EQ(reg.CountByProc(&LogProc, count), 0);
    EXPECT_EQ(count, 2u);
    // p1 and p5 are still alive here; reg deletes them when it leaves scope, after this check.
    EXPECT_EQ(gLog, (std::vector<std::string>{"p5", "p3", "p1", "out p3", "~p3"}));
}

TEST_F(ScratchRegistryTest, AFailedHoldAnswersTheTablesErrorAndChangesNothing)
{
    auto* reg = new CRefusingRegistry;
    auto* kept = new CLogObject("kept");
    ASSERT_EQ(reg->Register(kept, 1, 0, &LogProc), 0);
    ASSERT_TRUE(reg->Purge());
    reg->refuse = true;

    // This object is on the stack, so the registry must not end up holding it; a null host shows
    // that the failed call did not take it.
    CLogObject late("late");
    const CCFEntryParms parms;
    uint32_t count = 0;
    // Set to the opposite of what is expected, as object is below, so that the reset on failure
    // shows.
    bool contained = true;
    CExObject* object = kept;
    EXPECT_EQ(reg->Register(&late), kErrOutOfMemory);
    EXPECT_EQ(late.Host(), nullptr);
    EXPECT_EQ(reg->Contains(kept, contained), kErrOutOfMemory);
    EXPECT_FALSE(contained);
    EXPECT_EQ(reg->ExObject(0, object), kErrOutOfMemory);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(reg->CountByName("kept", count), kErrOutOfMemory);
    EXPECT_EQ(reg->MessageToAll(&parms), kErrOutOfMemory);
    EXPECT_EQ(reg->UnregisterAll(true, false), kErrOutOfMemory);
    // The count is available even though the table cannot be held.
    EXPECT_EQ(reg->Used(), 1u);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_TRUE(gLog.empty());

    // Once the table can be held again, the registry lets its object go as it goes.
    reg->refuse = false;
    delete reg;
    // Only kept is counted; late is destroyed when the test returns.
    EXPECT_EQ(gDestroyed, 1);
}
