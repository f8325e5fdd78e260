/*
 * Runs a timer manager through adding, removing and looking up timers, using stub targets. A
 * handle is one more than the index of its record, so handle 2 sits at index 1. A call returns 0
 * on success and 16 for a refused argument or handle, while a lookup made before the first timer
 * exists returns 1. The tests also pin down the order in which freed records are reused and how
 * the table grows.
 */
#include "fulcrum/appl/XTTimerMgr.h"

#include "fulcrum/appl/MsgTarget.h"

#include <gtest/gtest.h>

namespace {

// The fixed count means that adding or releasing a reference changes nothing, so targets can live
// on the stack of a test.
class CXTTimerMgrTarget : public CMsgTarget {
public:
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
};

TEST(XTTimerMgr, ARemovedTimerIsNotFoundAndItsHandleIsTheNextOneGiven)
{
    CXTTimerMgrTarget a, b;
    CXTTimerMgr timers;
    int32_t h1 = 0, h2 = 0, h3 = 0;
    ASSERT_EQ(timers.AddTimer(&a, 1, nullptr, h1), 0);
    ASSERT_EQ(timers.AddTimer(&a, 2, nullptr, h2), 0);
    ASSERT_EQ(timers.AddTimer(&b, 1, nullptr, h3), 0);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h2, 2);
    EXPECT_EQ(h3, 3);
    EXPECT_EQ(timers.IndexFromTimerID(&a, 2), 1);

    // Removing the middle record must not shift the others: b's timer stays at index 2.
    ASSERT_EQ(timers.RemoveTimer(h2), 0); // not the newest
    EXPECT_EQ(timers.IndexFromTimerID(&a, 2), -1);
    EXPECT_EQ(timers.IndexFromTimerID(&a, 1), 0);
    EXPECT_EQ(timers.IndexFromTimerID(&b, 1), 2);
    // Starts non-null, so that the null seen afterwards must have been written by the call.
    CMsgTarget* target = &a;
    ASSERT_EQ(timers.GetMsgTarget(h2, target), 0);
    EXPECT_EQ(target, nullptr) << "a removed record names no target";

    int32_t again = 0;
    ASSERT_EQ(timers.AddTimer(&b, 9, nullptr, again), 0);
    // The freed record is taken before the records that were never used, so handle 2 comes back
    // rather than 4.
    EXPECT_EQ(again, h2);
    uint32_t id = 0;
    ASSERT_EQ(timers.GetTimerID(again, id), 0);
    EXPECT_EQ(id, 9u);
}

TEST(XTTimerMgr, TheEleventhTimerGrowsTheTableAndHandlesStayValid)
{
    CXTTimerMgrTarget t;
    CXTTimerMgr timers;
    // Only the eleven distinct addresses matter; the values are never read.
    int dummy[11];
    int32_t handles[11] = {};
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(timers.AddTimer(&t, uint32_t(100 + i), &dummy[i], handles[i]), 0);
    EXPECT_EQ(timers.Capacity(), 10);
    // -1 marks an empty free list, as the ten timers fill the ten records.
    EXPECT_EQ(timers.FreeHead(), -1);
    // The handle equal to the capacity is the last record, in use like any other.
    ASSERT_EQ(handles[9], 10);
    uint32_t last = 0;
    ASSERT_EQ(timers.GetTimerID(10, last), 0);
    EXPECT_EQ(last, 109u);
    ASSERT_EQ(timers.RemoveTimer(10), 0);
    EXPECT_EQ(timers.IndexFromTimerID(&t, 109), -1);
    // Added again with the same id and data, so that the closing loop holds for i = 9 too.
    ASSERT_EQ(timers.AddTimer(&t, 109, &dummy[9], handles[9]), 0);
    EXPECT_EQ(handles[9], 10) << "the freed last record is taken again, without growing";
    EXPECT_EQ(timers.Capacity(), 10);
    ASSERT_EQ(timers.AddTimer(&t, 110, &dummy[10], handles[10]), 0);
    EXPECT_EQ(timers.Capacity(), 20);
    EXPECT_EQ(handles[10], 11);
    // The free head is an index, not a handle: handle 11 took index 10, so index 11 is the next
    // free record.
    EXPECT_EQ(timers.FreeHead(), 11);
    for (int i = 0; i < 11; ++i) {
        uint32_t id = 0;
        void* data = nullptr;
        ASSERT_EQ(timers.GetTimerID(handles[i], id), 0);
        ASSERT_EQ(timers.GetUserData(handles[i], data), 0);
        EXPECT_EQ(id, uint32_t(100 + i));
        EXPECT_EQ(data, &dummy[i]);
        EXPECT_EQ(timers.IndexFromTimerID(&t, uint32_t(100 + i)), i);
    }
}

TEST(XTTimerMgr, BadArgumentsAndHandlesAreRefused)
{
    CXTTimerMgrTarget t;
    CXTTimerMgr timers;
    int32_t h = 5;
    CMsgTarget* target = &t;
    uint32_t id = 0;
    void* data = nullptr;
    // Nothing made yet: no array.
    EXPECT_EQ(timers.GetMsgTarget(1, target), 1);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(timers.GetTimerID(1, id), 1);
    EXPECT_EQ(timers.RemoveTimer(1), 16);
    EXPECT_EQ(timers.IndexFromTimerID(&t, 0), -1);
    EXPECT_EQ(timers.AddTimer(nullptr, 1, nullptr, h), 16);

    ASSERT_EQ(timers.AddTimer(&t, 1, nullptr, h), 0);
    // With ten records the valid handles are 1 to 10, so 0 and 11 test the two edges.
    for (int32_t bad : {0, -1, 11, 1000}) {
        EXPECT_EQ(timers.RemoveTimer(bad), 16) << bad;
        EXPECT_EQ(timers.GetTimerID(bad, id), 16) << bad;
        EXPECT_EQ(timers.GetUserData(bad, data), 16) << bad;
    }
    // A free record is not in use: removing it would tie the two lists into each other.
    EXPECT_EQ(timers.RemoveTimer(2), 16);
    ASSERT_EQ(timers.RemoveTimer(h), 0);
    EXPECT_EQ(timers.RemoveTimer(h), 16);
    EXPECT_EQ(timers.InUseHead(), -1);
    int32_t next = 0;
    ASSERT_EQ(timers.AddTimer(&t, 2, nullptr, next), 0);
    // The refused second removal left the free list whole, so the same record is given again.
    EXPECT_EQ(next, h);
}

} // namespace
