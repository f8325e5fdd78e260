/*
 * Checks the handle table by itself, then the message-target calls that rest on handles. A handle
 * carries a generation in its upper 16 bits and an entry index in its lower 16, so a stale handle
 * can be told from a newer one for the same entry. The table tests create a manager, take handles,
 * bind objects and release again, reading 0 as success and 1 as refusal. The later tests register
 * targets by key, send them messages by handle and expect 26 when nothing takes the message.
 */
#include "fulcrum/appl/XTGlobals.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/appl/MsgTarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using CTestHandles = CXTHandleMgr<CMsgTarget*, CXPUUID, 100, 100>;

// Sets just one byte, so the tests need default construction to give the rest of the key the same
// value each time. Then Key(9) equals another Key(9) but not Key(8).
CXPUUID Key(uint8_t n)
{
    CXPUUID k;
    k.Data4[7] = n;
    return k;
}

class CXTHandleTarget : public CMsgTarget {
public:
    // The counts are constants and nothing is deleted here, so the tests can keep targets on the
    // stack.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    int32_t OnTimer(CXTTimerMsg& m) override
    {
        timers.push_back(m.TimerID());
        return 0;
    }
    std::vector<uint32_t> timers;
};

} // namespace

TEST(XTHandleMgr, HandlesCarryTheEntrysGenerationWhichRunsFrom2To4095AndThen1)
{
    CTestHandles mgr;
    ASSERT_EQ(mgr.Create(), 0);
    uint32_t h = 0;
    ASSERT_EQ(mgr.GetNewHandle(Key(1), h), 0);
    EXPECT_EQ(h, 0x00020000u);
    std::vector<uint32_t> generations;
    // The first round yields generation 3, so round i yields i + 3 until the wrap: 4095 at i =
    // 4092, then 1 at 4093. Skipping 0 matters because generation 0 with index 0 would be the null
    // handle.
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(mgr.ReleaseHandle(h), 0);
        EXPECT_EQ(h, 0u);
        ASSERT_EQ(mgr.GetNewHandle(Key(1), h), 0);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(h & 0xFFFF, 0u) << "a released entry is the next one given out";
        generations.push_back(h >> 16);
    }
    EXPECT_EQ(generations[0], 3u);
    EXPECT_EQ(generations[4092], 4095u);
    EXPECT_EQ(generations[4093], 1u);
    EXPECT_EQ(generations[4094], 2u);
}

TEST(XTHandleMgr, OnlyAHandleOfAnEntryInUseWithItsGenerationIsValid)
{
    CTestHandles mgr;
    ASSERT_EQ(mgr.Create(), 0);
    uint32_t h = 0, stale = 0;
    ASSERT_EQ(mgr.GetNewHandle(Key(1), stale), 0);
    // ReleaseHandle zeroes its argument, so a copy is released and stale keeps the old value.
    uint32_t released = stale;
    ASSERT_EQ(mgr.ReleaseHandle(released), 0);
    ASSERT_EQ(mgr.GetNewHandle(Key(2), h), 0);
    CXTHandleTarget t;
    ASSERT_EQ(mgr.SetHandleObject(h, &t), 0);
    // In order: the null handle, generation 2 of an entry now at 3, a generation above 4095, an
    // index just past the 100 entries, an entry not in use, and all bits set.
    const uint32_t invalid[] = {0u, stale, (4096u << 16) | (h & 0xFFFF), (h & 0xFFFF0000u) | 100u,
                                (h & 0xFFFF0000u) | 5u, 0xFFFFFFFFu};
    for (uint32_t bad : invalid) {
        CMsgTarget* out = nullptr;
        EXPECT_EQ(mgr.GetHandleObject(bad, out), 1) << std::hex << bad;
        EXPECT_EQ(mgr.SetHandleObject(bad, &t), 1) << std::hex << bad;
        uint32_t copy = bad;
        EXPECT_EQ(mgr.ReleaseHandle(copy), 1) << std::hex << bad;
    }
    CMsgTarget* out = nullptr;
    EXPECT_EQ(mgr.GetHandleObject(h, out), 0);
    EXPECT_EQ(out, &t);

    // Without Create the manager refuses both calls, and the valid handle left in h is overwritten
    // with 0.
    CTestHandles none;
    EXPECT_EQ(none.GetNewHandle(Key(1), h), 1);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(none.GetHandleForKey(Key(1), 1, h), 1);
}

TEST(XTHandleMgr, TheTableGrowsBy100UpTo65500Entries)
{
    CTestHandles mgr;
    ASSERT_EQ(mgr.Create(), 0);
    uint32_t h = 0;
    // GetNewHandle takes a fresh entry even for a repeated key, so one key is enough to fill the
    // table.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(mgr.GetNewHandle(Key(1), h), 0);
    EXPECT_EQ(mgr.Capacity(), 100);
    ASSERT_EQ(mgr.GetNewHandle(Key(1), h), 0);
    EXPECT_EQ(mgr.Capacity(), 200);
    EXPECT_EQ(h, 0x00020000u | 100u);
    for (int i = 101; i < 65500; ++i)
        ASSERT_EQ(mgr.GetNewHandle(Key(1), h), 0) << i;
    EXPECT_EQ(mgr.Capacity(), 65500);
    EXPECT_EQ(mgr.GetNewHandle(Key(1), h), 1);
    EXPECT_EQ(h, 0u);
}

TEST(XTHandleMgr, TargetsWithOneKeyShareAHandleUntilAllReleasedIt)
{
    CTestHandles mgr;
    ASSERT_EQ(mgr.Create(), 0);
    uint32_t a = 0, b = 0, other = 0;
    EXPECT_EQ(mgr.GetHandleForKey(Key(9), 0, a), 1) << "no entry and no creation";
    EXPECT_EQ(a, 0u);
    // The middle argument 1 permits creation. The second call finds the entry of the first and
    // adds a hold, so two releases are needed to free it.
    ASSERT_EQ(mgr.GetHandleForKey(Key(9), 1, a), 0);
    ASSERT_EQ(mgr.GetHandleForKey(Key(9), 1, b), 0);
    ASSERT_EQ(mgr.GetHandleForKey(Key(8), 1, other), 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    const uint32_t shared = a;
    ASSERT_EQ(mgr.ReleaseHandle(a), 0);
    CMsgTarget* out = nullptr;
    EXPECT_EQ(mgr.GetHandleObject(shared, out), 0) << "still held once";
    ASSERT_EQ(mgr.ReleaseHandle(b), 0);
    EXPECT_EQ(mgr.GetHandleObject(shared, out), 1);
    EXPECT_EQ(mgr.GetHandleObject(other, out), 0) << "the other entry is untouched";
}

TEST(XTHandles, RegisteredTargetsGetMessagesByHandleUntilTheyUnregister)
{
    CXTHandleTarget first, second;
    const CXPUUID key = Key(42);
    ASSERT_EQ(first.RegisterMsgTarget(key), 0);
    ASSERT_EQ(second.RegisterMsgTarget(key), 0);
    const uint32_t h = first.MsgTargetHandle();
    EXPECT_NE(h, 0u);
    EXPECT_EQ(second.MsgTargetHandle(), h);
    // Registering again succeeds but changes nothing: the target stays under its first key and
    // handle.
    EXPECT_EQ(first.RegisterMsgTarget(Key(43)), 0) << "already registered";
    EXPECT_EQ(first.MsgTargetHandle(), h);

    CXTTimerMsg msg(5);
    EXPECT_EQ(XTSendMsg(h, msg), 0);
    EXPECT_EQ(second.timers, (std::vector<uint32_t>{5})) << "the last target to bind the handle";

    // Unregistering binds the handle to no target, even while another still holds it.
    EXPECT_EQ(second.UnregisterMsgTarget(), 0);
    EXPECT_EQ(second.MsgTargetHandle(), 0u);
    EXPECT_EQ(XTSendMsg(h, msg), 26);
    // The hold of first keeps the handle alive, so binding a target to it by hand makes it deliver
    // again.
    EXPECT_EQ(XTSetMsgTargetPtr(h, &first), 0);
    EXPECT_EQ(XTSendMsg(h, msg), 0);
    EXPECT_EQ(first.timers.size(), 1u);
    EXPECT_EQ(first.UnregisterMsgTarget(), 0);
    EXPECT_EQ(XTSendMsg(h, msg), 26) << "released by both";
    const uint32_t bad = 0x10000000u;
    EXPECT_EQ(XTSendMsg(bad, msg), 26);
    EXPECT_EQ(first.UnregisterMsgTarget(), 0);
}

TEST(XTHandles, ATargetThatGoesLeavesNoHandleNamingIt)
{
    uint32_t h = 0;
    {
        // No unregister call is made: leaving the scope must be enough to unbind the handle, whose
        // value lives on in h.
        CXTHandleTarget t;
        ASSERT_EQ(t.RegisterMsgTarget(Key(77)), 0);
        h = t.MsgTargetHandle();
    }
    CXTTimerMsg msg(1);
    EXPECT_EQ(XTSendMsg(h, msg), 26);
}

TEST(XTMsg, ModuleMessagesAreNotTheFrameworksAndAssignmentCopiesEveryField)
{
    CXTHandleTarget t;
    CXTCmdMsg module(7, 3);
    EXPECT_EQ(module.MsgClass(), 7u);
    EXPECT_EQ(XTSendMsg(&t, module), 26);
    CXTCmdMsg quit(1);
    quit = module;
    EXPECT_EQ(quit.MsgClass(), 7u);
    EXPECT_EQ(quit.CommandID(), 3u);
    static_assert(!std::is_copy_constructible_v<CXTMsg>, "messages are never copied");
}
