/*
 * Runs chains of member procedures and the two kinds of chain built on them, notifications sorted
 * by priority and memory recovery for a pool. The procedures are plain functions without access to
 * the test object, so they record their calls in static or global lists and find their chain
 * through a static pointer that a test sets before the run. Many of them change the chain while it
 * is running, and the recorded order shows which members the run still reached. Each list has to
 * be cleared before a run whose order is compared.
 */
#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/MemRecover.h"
#include "fulcrum/core/Notification.h"

#include "fulcrum/core/tests/GlobalPool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ChainTest : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        calls.clear();
        chain = nullptr;
    }

    // Identities name what each member does when called; every call is recorded.
    static std::vector<intptr_t> calls;
    static CCmFunction* chain;
    static bool sawBackwards;

    // The identity picks the answer: 100 gives 0 and lets the run go on, 205 gives 5 and stops it.
    static int32_t Answer(intptr_t id, const CCFEntryParms*, CCFEntryData*)
    {
        calls.push_back(id);
        return int32_t(id % 100);
    }
    // Empties the whole chain, the running member included.
    static int32_t RemoveOthers(intptr_t id, const CCFEntryParms*, CCFEntryData*)
    {
        calls.push_back(id);
        chain->RemoveAllMembers();
        return 0;
    }
    static int32_t RemoveSelfAndNext(intptr_t id, const CCFEntryParms*, CCFEntryData*)
    {
        calls.push_back(id);
        uint32_t index;
        // The index is looked up on each call, since removals shift the members behind them.
        if (chain->IdToEntry(id, index))
            chain->Remove(index, 2);
        return 0;
    }
    // Grows the chain well past its block, then counts its own calls in its data.
    static int32_t AddManyThenCount(intptr_t id, const CCFEntryParms*, CCFEntryData* data)
    {
        calls.push_back(id);
        for (int i = 0; i < 40; ++i) {
            const CCFEntry extra(1000 + i, nullptr);
            chain->AddMember(&extra);
        }
        // The data is written only after the chain has grown, so the pointer handed in must still
        // lead to this member's data when the run stores it.
        data->SetData0(data->Data0() + 1);
        return 0;
    }
    // Removes the member before it, then counts its own calls in its data.
    static int32_t RemoveFirstThenCount(intptr_t id, const CCFEntryParms*, CCFEntryData* data)
    {
        calls.push_back(id);
        // The identity test keeps the member from removing itself once it has become the first.
        if (chain->Used() > 1 && chain->First()->Identity() != id)
            chain->Remove(0, 1);
        data->SetData0(data->Data0() + 1);
        return 0;
    }
    static int32_t NoteDirection(intptr_t id, const CCFEntryParms*, CCFEntryData* data)
    {
        calls.push_back(id);
        sawBackwards = chain->Backwards();
        data->SetData0(data->Data0() + 1);
        return 0;
    }
};

std::vector<intptr_t> ChainTest::calls;
CCmFunction* ChainTest::chain;
bool ChainTest::sawBackwards;

} // namespace

TEST_F(ChainTest, ARunStopsAtTheFirstNonZeroAnswerInEitherDirection)
{
    CCmFunction c;
    const CCFEntry members[] = {{100, &Answer}, {205, &Answer}, {307, &Answer}, {400, nullptr}};
    for (const CCFEntry& m : members)
        ASSERT_TRUE(c.AddMember(&m));

    const CCFEntryParms parms(0, 1);
    EXPECT_EQ(c.Execute(&parms), 5);
    EXPECT_EQ(calls, (std::vector<intptr_t>{100, 205}));
    calls.clear();
    // From the back, 400 has no procedure and counts as 0, then 307 answers 7 and ends the run
    // before 205.
    EXPECT_EQ(c.ExecuteBackwards(&parms), 7);
    EXPECT_EQ(calls, (std::vector<intptr_t>{307})) << "the member without a procedure counts as 0";
    EXPECT_FALSE(c.Scanning());

    CCmFunction empty;
    EXPECT_EQ(empty.Execute(&parms), 0);
    EXPECT_EQ(empty.ExecuteBackwards(&parms), 0);
}

TEST_F(ChainTest, MembersRemovedDuringARunAreNotCalledFromStaleSlots)
{
    CCmFunction forward;
    chain = &forward;
    const CCFEntry f[] = {{1, &RemoveSelfAndNext}, {2, &Answer}, {3, &Answer}};
    for (const CCFEntry& m : f)
        forward.AddMember(&m);
    const CCFEntryParms parms;
    // Member 1 removes itself and 2, so 3 slides to index 0 while the run moves on to index 1,
    // past the end.
    EXPECT_EQ(forward.Execute(&parms), 0) << "the run goes on by index, and no member follows index 0 now";
    EXPECT_EQ(calls, (std::vector<intptr_t>{1}));
    calls.clear();

    CCmFunction backwards;
    chain = &backwards;
    const CCFEntry b[] = {{10, &Answer}, {20, &Answer}, {30, &RemoveOthers}};
    for (const CCFEntry& m : b)
        backwards.AddMember(&m);
    // The last member empties the chain, so the run must not go on to the old slots 1 and 0.
    EXPECT_EQ(backwards.ExecuteBackwards(&parms), 0);
    EXPECT_EQ(calls, (std::vector<intptr_t>{30}));
    EXPECT_EQ(backwards.Used(), 0u);
}

TEST_F(ChainTest, AMemberThatChangesItsChainStillKeepsItsOwnData)
{
    CCmFunction growing;
    chain = &growing;
    const CCFEntry g(7, &AddManyThenCount);
    growing.AddMember(&g);
    const CCFEntryParms parms;
    EXPECT_EQ(growing.Execute(&parms), 0);
    EXPECT_EQ(growing.Used(), 41u);
    EXPECT_EQ(growing.IdToEntry(7)->Data().Data0(), 1);
    // Member 7 is now at the front with 40 added members behind it, so the backward run reaches it
    // last.
    EXPECT_EQ(growing.ExecuteBackwards(&parms), 0);
    EXPECT_EQ(growing.IdToEntry(7)->Data().Data0(), 2);

    CCmFunction shrinking;
    chain = &shrinking;
    const CCFEntry s[] = {{100, &Answer}, {2, &RemoveFirstThenCount}, {300, &Answer}};
    for (const CCFEntry& m : s)
        shrinking.AddMember(&m);
    calls.clear();
    // Member 2 at index 1 removes 100 and moves to index 0, and 300 moves to index 1. The run
    // continues at index 2, so 300 is not called and its data stays 0.
    EXPECT_EQ(shrinking.Execute(&parms), 0);
    EXPECT_EQ(calls, (std::vector<intptr_t>{100, 2}));
    EXPECT_EQ(shrinking.IdToEntry(2)->Data().Data0(), 1) << "the data followed its member to its new index";
    EXPECT_EQ(shrinking.IdToEntry(300)->Data().Data0(), 0);
}

TEST_F(ChainTest, ProceduresSeeTheDirectionAndKeepStateInTheirOwnData)
{
    CCmFunction c;
    chain = &c;
    const CCFEntry m(42, &NoteDirection);
    c.AddMember(&m);
    const CCFEntryParms parms;
    c.SetBackwards(true);
    // Execute clears the flag for its own run, whatever was set before, and puts it back
    // afterwards.
    c.Execute(&parms);
    EXPECT_FALSE(sawBackwards);
    EXPECT_TRUE(c.Backwards()) << "the previous flag comes back after the run";
    c.SetBackwards(false);
    c.ExecuteBackwards(&parms);
    EXPECT_TRUE(sawBackwards);
    EXPECT_FALSE(c.Backwards());
    EXPECT_EQ(c.IdToEntry(42)->Data().Data0(), 2);
}

TEST_F(ChainTest, MembersAreFoundAndRemovedByIdentityOrAddress)
{
    CCmFunction c;
    const CCFEntry a(1, &Answer), b(2, &Answer);
    c.AddMember(&a);
    c.AddMember(&b);
    uint32_t index = 0;
    ASSERT_NE(c.IdToEntry(2, index), nullptr);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(c.IdToEntry(3), nullptr);
    EXPECT_FALSE(c.RemoveMember(&a)) << "an entry outside the chain";
    // An address within the chain's memory but one byte off the start of an entry must be refused
    // as well.
    const char* inside = reinterpret_cast<const char*>(c.First()) + 1;
    EXPECT_FALSE(c.RemoveMember(reinterpret_cast<const CCFEntry*>(inside)));
    EXPECT_TRUE(c.RemoveMember(c.IdToEntry(1)));
    EXPECT_EQ(c.Used(), 1u);
    EXPECT_EQ(c.First()->Identity(), 2);

    // The low 32 bits of both high and -high are 0, so a comparison cut to 32 bits would call them
    // equal.
    const intptr_t high = intptr_t(0x7FFF0000) << 16;
    EXPECT_EQ(CCmFunction::IdentitySortP(&a, &b), -1);
    const CCFEntry h(high, nullptr), l(-high, nullptr);
    EXPECT_EQ(CCmFunction::IdentitySortP(&h, &l), 1) << "identities are compared at full width";
}

namespace {

std::vector<int32_t> gOrder;
CNotification* gNotification;

int32_t Listen(intptr_t id, const CCFEntryParms* parms, CCFEntryData*)
{
    gOrder.push_back(int32_t(id));
    // The cast holds because this procedure is subscribed only to notifications, whose Tell passes
    // CNotificationParms.
    auto* n = static_cast<const CNotificationParms*>(parms);
    EXPECT_STREQ(n->Selector(), "errors_");
    return 0;
}

int32_t SubscribeLowerDuringRun(intptr_t id, const CCFEntryParms* parms, CCFEntryData*)
{
    gOrder.push_back(int32_t(id));
    // The check ends the recursion: the inner delivery calls this procedure again and finds member
    // 1 already subscribed.
    if (!gNotification->IsSubscriber(1)) {
        gNotification->SubscribeTo(1, &Listen, -100);
        gNotification->Tell(*static_cast<const CNotificationParms*>(parms));
    }
    return 0;
}

} // namespace

TEST_F(ChainTest, NotificationsReachMembersInAscendingPriority)
{
    CNotification n;
    n.SubscribeTo(30, &Listen, 30);
    n.SubscribeTo(10, &Listen, 10);
    n.SubscribeTo(20, &Listen, 20);
    n.SubscribeTo(0x7FFFFFEE, &Listen, 0x7FFFFFEE);
    // With INT32_MIN beside large positive priorities, comparing by subtraction would overflow and
    // sort wrongly.
    n.SubscribeTo(-7, &Listen, INT32_MIN);
    EXPECT_TRUE(n.Unsorted());
    gOrder.clear();
    n.Tell("errors_", 9, 0);
    EXPECT_EQ(gOrder, (std::vector<int32_t>{-7, 10, 20, 30, 0x7FFFFFEE}));
    EXPECT_FALSE(n.Unsorted());

    EXPECT_TRUE(n.SetSubscriberPriority(10, 25));
    EXPECT_TRUE(n.Unsorted());
    int32_t priority = 0;
    EXPECT_TRUE(n.GetSubscriberPriority(10, priority));
    EXPECT_EQ(priority, 25);
    EXPECT_TRUE(n.RemoveFrom(-7));
    EXPECT_FALSE(n.RemoveFrom(-7));
    EXPECT_FALSE(n.SetSubscriberPriority(99, 1));
    // Priority 25 moves member 10 between 20 and 30 at the next delivery, which sorts the chain
    // first.
    gOrder.clear();
    n.Tell(CNotificationParms("errors_", 0, 9));
    EXPECT_EQ(gOrder, (std::vector<int32_t>{20, 10, 30, 0x7FFFFFEE}));
}

TEST_F(ChainTest, ASubscriptionDuringADeliveryDoesNotReorderTheRunningChain)
{
    CNotification n;
    gNotification = &n;
    n.SubscribeTo(10, &SubscribeLowerDuringRun, 10);
    n.SubscribeTo(20, &Listen, 20);
    gOrder.clear();
    // Member 10 subscribes 1 at the end and starts an inner delivery to 10, 20 and 1; then the
    // outer one goes on with 20 and 1. Sorting 1 to the front in mid-run would have shifted the
    // members under the outer index.
    n.Tell("errors_", 0, 0);
    // The inner delivery runs on the unsorted chain; the outer one calls each member once.
    EXPECT_EQ(gOrder, (std::vector<int32_t>{10, 10, 20, 1, 20, 1}));
    EXPECT_TRUE(n.Unsorted());
    gOrder.clear();
    n.Tell("errors_", 0, 0);
    EXPECT_EQ(gOrder, (std::vector<int32_t>{1, 10, 20}));
}

TEST(NotificationParmsTest, KeepsItsOwnLastTwoParameters)
{
    const CNotificationParms p("errors_", 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(p.Class(), 1);
    EXPECT_EQ(p.Value(), 2);
    EXPECT_EQ(p.Par0(), 3);
    EXPECT_EQ(p.Par1(), 4);
    EXPECT_EQ(p.Par2(), 5);
    EXPECT_EQ(p.Par3(), 6);
    // Through the base type the last two parameters read 0, so a procedure has to cast its
    // parameters before reading them.
    const CCFEntryParms& base = p;
    EXPECT_EQ(base.Par2(), 0);
    EXPECT_EQ(base.Par3(), 0);
}

namespace {

// A recovery member frees up to Data0 bytes once and records its call.
int32_t FreeBytes(intptr_t id, const CCFEntryParms* parms, CCFEntryData* data)
{
    gOrder.push_back(int32_t(id));
    // Par0 carries the address of the caller's byte count, which the members update in turn.
    auto* count = reinterpret_cast<uint32_t*>(parms->Par0());
    const uint32_t have = uint32_t(data->Data0());
    switch (parms->Value()) {
    case kMemRecoverRecover: {
        // With 300 bytes in stock and 250 wanted, 250 are freed, 50 stay in Data0 and the count
        // drops to 0. The non-zero answer then ends the run, so later members are not asked.
        const uint32_t freed = have < *count ? have : *count;
        *count -= freed;
        data->SetData0(have - freed);
        return *count == 0;
    }
    case kMemRecoverRecoverable:
        *count += have;
        return 0;
    case kMemRecoverUsed:
        *count += 1000;
        return 0;
    default:
        *count += 2000;
        return 0;
    }
}

void StockMembers(CMemRecover& r)
{
    // The higher priority is subscribed first, so the chain starts unsorted and the order of calls
    // shows that it was sorted.
    r.SubscribeToMRCF(2, &FreeBytes, 20);
    r.SubscribeToMRCF(1, &FreeBytes, 10);
    r.IdToEntry(2)->Data().SetData0(200);
    r.IdToEntry(1)->Data().SetData0(300);
}

} // namespace

TEST_F(ChainTest, RecoveryAsksMembersInPriorityOrderUntilEnoughIsFreed)
{
    CMemPool pool(1u << 20, nullptr, 0);
    CMemRecover r(&pool);
    ASSERT_TRUE(r.IsValid());
    StockMembers(r);

    uint32_t needed = 0;
    gOrder.clear();
    EXPECT_TRUE(r.RecoverMem(needed));
    EXPECT_TRUE(gOrder.empty()) << "nothing needed, nobody asked";
    // With nothing needed the chain is not run, so it is not sorted either.
    EXPECT_TRUE(r.MRCFUnsorted());

    needed = 250;
    r.RecoverMem(needed);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(gOrder, (std::vector<int32_t>{1})) << "priority 10 first, and it had enough";
    EXPECT_FALSE(r.MRCFUnsorted());

    uint32_t total = 0;
    r.RecoverableMem(total);
    EXPECT_EQ(total, 50u + 200u);
    // The total still holds 250 here; the result 2000 shows that the call starts again from 0 and
    // adds 1000 for each of the two members.
    r.UsedMem(total);
    EXPECT_EQ(total, 2000u);
    r.UsedLogicalMem(total);
    EXPECT_EQ(total, 4000u);
}

TEST_F(ChainTest, RecoverAllReportsEverythingTheMembersFreed)
{
    CMemPool pool(1u << 20, nullptr, 0);
    CMemRecover r(&pool);
    StockMembers(r);
    uint32_t freed = 0;
    EXPECT_TRUE(r.RecoverAllMem(freed));
    EXPECT_EQ(freed, 500u);
}

TEST_F(ChainTest, TheChainIsThePoolsRecoveryProcedureWhileItLives)
{
    CMemPool pool(1u << 20, nullptr, 0);
    {
        CMemRecover r(&pool);
        StockMembers(r);
        ASSERT_EQ(pool.GetRecoveryProc(), &CMemRecover::MemPoolRecv);
        EXPECT_EQ(r.TargetPool(), &pool);
        gOrder.clear();
        // Member 1 frees its 300 bytes and member 2 the other 100, which leaves 100 for the next
        // request.
        EXPECT_TRUE(pool.Recover(400));
        EXPECT_EQ(gOrder, (std::vector<int32_t>{1, 2}));
        EXPECT_FALSE(pool.Recover(400)) << "only 100 bytes were left to free";
    }
    // Once the chain is gone the pool must not keep a pointer to it, so both the procedure and its
    // user data are cleared.
    EXPECT_EQ(pool.GetRecoveryProc(), nullptr);
    EXPECT_EQ(pool.RecoveryProcUserData(), 0);
    EXPECT_TRUE(pool.Recover(0));
}
