/*
 * Drives the application's loop by hand and records who is called, in which order and with what.
 * Members of the heartbeat, receiver and window message chains share one recording function, told
 * apart by their identity, and its log is emptied before each fixture test. Further tests cover
 * the system queue, nested loops, the floating point state, modality levels and ownership of the
 * pointer.
 */
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/DynQueue.h"
#include "platform/FloatControl.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

namespace {

// Holds copies of the values of one call, so a test can look at them after the send is over.
struct SCall {
    intptr_t identity;
    int32_t value;
    intptr_t par0;
    intptr_t par1;
};
std::vector<SCall> gCalls;
int32_t gAnswerOf2 = 0;

// Records the call; member 2 answers gAnswerOf2.
int32_t Member(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    gCalls.push_back({identity, parms->Value(), parms->Par0(), parms->Par1()});
    return identity == 2 ? gAnswerOf2 : 0;
}

std::vector<intptr_t> Order()
{
    std::vector<intptr_t> ids;
    for (const SCall& c : gCalls)
        ids.push_back(c.identity);
    return ids;
}

class MainLoop : public ::testing::Test {
protected:
    // The application is a member and already built at this point, so calls made by its
    // construction could not remain in the log.
    void SetUp() override
    {
        gCalls.clear();
        gAnswerOf2 = 0;
    }
    CHeadlessAppl appl;
};

} // namespace

TEST_F(MainLoop, HeartbeatMembersGetTheNewPulseAndAnAnswerSkipsTheRestOfThePass)
{
    ASSERT_TRUE(appl.SubscribeToHCF(1, &Member));
    ASSERT_TRUE(appl.SubscribeToHCF(2, &Member));
    ASSERT_TRUE(appl.SubscribeToHCF(3, &Member));
    const uint32_t pulse = appl.HBCurrentPulse();
    EXPECT_EQ(appl.Heartbeat(false, false, false), 0);
    EXPECT_EQ(appl.HBCurrentPulse(), pulse + 1);
    ASSERT_EQ(gCalls.size(), 3u);
    // The pulse is raised before the members are called, so they see the new number and not the
    // one read above.
    EXPECT_EQ(gCalls[0].par0, intptr_t(pulse + 1));

    gCalls.clear();
    gAnswerOf2 = 26; // handled: told, but shows nothing
    (void)appl.Heartbeat(false, false, false);
    // Member 2 answers something other than 0, so member 3 is not reached in this pass.
    EXPECT_EQ(Order(), (std::vector<intptr_t>{1, 2}));
    EXPECT_TRUE(appl.Errors().empty());

    // A failing member is reported and the loop goes on; a member that keeps failing is
    // reported once until a pass goes without that failure.
    gAnswerOf2 = 9;
    for (int pass = 0; pass < 3; ++pass)
        (void)appl.Heartbeat(false, false, false);
    // Three failing passes leave one entry. The pass that answers 0 below ends the silence, so the
    // next failure makes a second entry.
    EXPECT_EQ(appl.Errors(), std::vector<std::string>{"An unexpected error has occurred (out of memory)."});
    gAnswerOf2 = 0;
    (void)appl.Heartbeat(false, false, false);
    gAnswerOf2 = 9;
    (void)appl.Heartbeat(false, false, false);
    EXPECT_EQ(appl.Errors().size(), 2u);

    EXPECT_TRUE(appl.RemoveFromHCF(2));
    EXPECT_FALSE(appl.RemoveFromHCF(2));
    EXPECT_FALSE(appl.IsHCFSubscriber(2));
}

TEST_F(MainLoop, ReceiversAreSortedByPriorityBeforeASendWhenMarked)
{
    CReceiverData data;
    EXPECT_EQ(appl.Send(kRcvUpdate, data, 0), 0) << "an empty chain answers 0";

    ASSERT_TRUE(appl.SubscribeToRCF(1, &Member, 0x7FFFFFEE));
    ASSERT_TRUE(appl.SubscribeToRCF(2, &Member, 0x3FFFFFFF));
    ASSERT_TRUE(appl.SubscribeToRCF(3, &Member, 0x40000000));
    EXPECT_TRUE(appl.Unsorted());
    EXPECT_EQ(appl.Send(kRcvUpdate, data, 77), 0);
    // The lowest priority goes first: 0x3FFFFFFF, then 0x40000000, then 0x7FFFFFEE, although
    // member 1 subscribed first.
    EXPECT_EQ(Order(), (std::vector<intptr_t>{2, 3, 1}));
    EXPECT_EQ(gCalls[0].value, kRcvUpdate);
    EXPECT_EQ(gCalls[0].par0, reinterpret_cast<intptr_t>(&data));
    EXPECT_EQ(gCalls[0].par1, 77);
    EXPECT_FALSE(appl.Unsorted());

    EXPECT_TRUE(appl.SetRCFSubscriberPriority(3, 0x40000000));
    EXPECT_FALSE(appl.Unsorted()) << "the same priority does not mark the chain";
    EXPECT_TRUE(appl.SetRCFSubscriberPriority(1, 0));
    EXPECT_TRUE(appl.Unsorted());
    appl.SetRCFUnsorted(); // keep the present order for the next send
    gCalls.clear();
    (void)appl.SendBackwards(kRcvResume, data, 0);
    // Member 1 now has priority 0, but the chain still stands as 2, 3, 1, which read backwards
    // gives 1, 3, 2.
    EXPECT_EQ(Order(), (std::vector<intptr_t>{1, 3, 2}));

    // Marks the chain again, so the next send sorts it to 1, 2, 3 by the priorities 0, 0x3FFFFFFF
    // and 0x40000000.
    appl.SetRCFSorted();
    gCalls.clear();
    gAnswerOf2 = 26;
    EXPECT_EQ(appl.Send(kRcvKey, data, 0), 26);
    EXPECT_EQ(Order(), (std::vector<intptr_t>{1, 2})) << "re-sorted, and member 2's answer ends the send";
    int32_t priority = 0;
    EXPECT_TRUE(appl.GetRCFSubscriberPriority(1, priority));
    EXPECT_EQ(priority, 0);
    EXPECT_FALSE(appl.GetRCFSubscriberPriority(9, priority));
    EXPECT_FALSE(appl.SetRCFSubscriberPriority(9, 1));
    EXPECT_FALSE(appl.RemoveFromRCF(9));
}

TEST_F(MainLoop, TheOSChainSeesEveryWindowMessageFirst)
{
    ASSERT_TRUE(appl.SubscribeToOCF(2, &Member, 5));
    ASSERT_TRUE(appl.SubscribeToRCF(1, &Member, 5));
    // Any answer but 0 from the window message chain ends the handling there, so the receiver is
    // not called. The sender gets 0 and not this 1.
    gAnswerOf2 = 1;
    EXPECT_EQ(platform::SendMessage(appl.AppWindow(), WM_USER + 7, 0, 0), 0);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].identity, 2);
    EXPECT_EQ(gCalls[0].value, 0);
    EXPECT_TRUE(appl.RemoveFromOCF(2));
    EXPECT_FALSE(appl.IsOCFSubscriber(2));
}

namespace {

std::vector<intptr_t> gRan;
// Queued functions get nothing but their parameters, so the one that posts again finds the
// application here.
CAppl* gPoster = nullptr;

// Logs par0 and answers with par1, which lets a test choose the result of each queued call.
int32_t Queued(CCFEntryParms& parms)
{
    gRan.push_back(parms.Par0());
    return int32_t(parms.Par1());
}

// Puts itself back in the queue with the same parameters each time it runs.
int32_t Reposting(CCFEntryParms& parms)
{
    gRan.push_back(parms.Par0());
    return gPoster->PostToASQ(&Reposting, parms);
}

} // namespace

TEST_F(MainLoop, TheSystemQueueRunsFirstInFirstOutAndWhatItPostsWaits)
{
    gRan.clear();
    // The second entry answers 2, an error. It is reported, and the third entry runs all the same.
    for (intptr_t i = 1; i <= 3; ++i)
        ASSERT_EQ(appl.PostToASQ(&Queued, CCFEntryParms(0, 0, i, i == 2 ? 2 : 0)), 0);
    // A null function is accepted into the queue and adds neither a run nor an error.
    ASSERT_EQ(appl.PostToASQ(nullptr, CCFEntryParms()), 0);
    appl.ProcessASQ();
    EXPECT_EQ(gRan, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_TRUE(appl.AsySysQ().Empty());
    EXPECT_EQ(appl.Errors(), std::vector<std::string>{"An unexpected error has occurred (invalid format)."});

    gRan.clear();
    gPoster = &appl;
    ASSERT_EQ(appl.PostToASQ(&Reposting, CCFEntryParms(0, 0, 7)), 0);
    // A call runs only what was waiting when it began. Two calls therefore log 7 twice, and the
    // entry posted by the second is still queued at the end.
    appl.ProcessASQ();
    appl.ProcessASQ();
    EXPECT_EQ(gRan, (std::vector<intptr_t>{7, 7})) << "once per call, not an endless loop";
    EXPECT_EQ(appl.AsySysQ().Used(), 1u);
}

TEST(DynQueue, FirstInFirstOutAndRefusesToGrowPastAFixedSize)
{
    CHeadlessAppl appl; // the pool
    // Room for two entries, with an expansion step of 0.
    CDynQueue<int32_t> q(CDynParms(2, 0));
    int32_t out = 0;
    EXPECT_FALSE(q.TakeFront(out));
    EXPECT_TRUE(q.Append(1));
    EXPECT_TRUE(q.Append(2));
    EXPECT_FALSE(q.Append(3)) << "no expansion step";
    EXPECT_TRUE(q.TakeFront(out));
    EXPECT_EQ(out, 1);
    // Taking 1 has freed a place, so 3 is now accepted and comes out after 2.
    EXPECT_TRUE(q.Append(3));
    EXPECT_TRUE(q.TakeFront(out));
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(q.TakeFront(out));
    EXPECT_EQ(out, 3);
    EXPECT_TRUE(q.Empty());
}

namespace {

// Stops the inner loop after two passes and the outer one after the inner returned.
class CNestingAppl : public CHeadlessAppl {
public:
    int outerPasses = 0;
    int innerPasses = 0;
    uint32_t innerNesting = 0;
    uint32_t innerModality = 0;

    // Both loops call this same method, and the nesting level tells them apart: 0 is the outer
    // loop. Its first pass starts the inner loop and does not return until that has ended.
    int32_t Process() override
    {
        if (Nesting() == 0) {
            ++outerPasses;
            if (outerPasses == 1)
                RunModal(true, false);
            else
                StopNow();
        } else {
            ++innerPasses;
            innerNesting = Nesting();
            innerModality = Modality();
            if (innerPasses == 2)
                StopNested();
        }
        return 0;
    }
    // These three answer success without opening anything, so the test needs no files.
    bool CreateEnvironments(const CFileSp*, const CFileSp*, const CFileSp*) override { return true; }
    bool SetupResEnv(const CFileSp*) override { return true; }
    bool SetupCodeFragments(const char*) override { return true; }
};

} // namespace

TEST(MainLoopNesting, StopNestedEndsOnlyTheInnerLoop)
{
    CNestingAppl appl;
    appl.Run();
    EXPECT_EQ(appl.innerPasses, 2);
    EXPECT_EQ(appl.innerNesting, 1u);
    EXPECT_EQ(appl.innerModality, 1u);
    // The first outer pass contains both inner passes, and the second stops the application. Had
    // StopNested ended both loops, this would be 1.
    EXPECT_EQ(appl.outerPasses, 2) << "the outer loop ran on after the inner one ended";
    EXPECT_EQ(appl.Nesting(), 0u);
    EXPECT_EQ(appl.Modality(), 0u);
}

TEST_F(MainLoop, EachPassClearsTheFloatingPointStatusAndMasksExceptions)
{
    // Sets a flag beforehand, so that finding it gone afterwards is the work of the pass.
    std::feraiseexcept(FE_DIVBYZERO);
    ASSERT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    (void)appl.RunningLoop();
    // The inexact flag is left out because ordinary rounding during the pass may raise it.
    EXPECT_FALSE(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT));
    EXPECT_TRUE(platform::FloatingPointMasked());
}

TEST_F(MainLoop, ModalityLevelsAreAnnouncedForwardsOnEntryAndBackwardsOnExit)
{
    ASSERT_TRUE(appl.SubscribeToRCF(1, &Member, 1));
    ASSERT_TRUE(appl.SubscribeToRCF(3, &Member, 3));
    {
        // Its construction raises both levels to 1 and the end of the block lowers them again.
        COsModality modal;
        EXPECT_EQ(appl.Modality(), 1u);
        EXPECT_EQ(appl.OsModality(), 1u);
        EXPECT_FALSE(appl.CanActivate(1));
    }
    EXPECT_EQ(appl.OsModality(), 0u);
    EXPECT_TRUE(appl.CanActivate(0));
    std::vector<std::pair<intptr_t, int32_t>> seen;
    for (const SCall& c : gCalls) {
        // Other messages sent to the receivers meanwhile are left out of the comparison.
        if (c.value == kRcvModality || c.value == kRcvOsModality)
            seen.emplace_back(c.identity, c.value);
    }
    // Leaving mirrors entering. On entry the general level is announced before the system's, to 1
    // and then 3; on exit the system's comes first, to 3 and then 1.
    EXPECT_EQ(seen, (std::vector<std::pair<intptr_t, int32_t>>{
                        {1, kRcvModality}, {3, kRcvModality}, {1, kRcvOsModality}, {3, kRcvOsModality},
                        {3, kRcvOsModality}, {1, kRcvOsModality}, {3, kRcvModality}, {1, kRcvModality}}));
}

namespace {
// Claims the pointer through the data it is given and answers 0, so the claim does not end the
// send.
int32_t ClaimPointer(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    if (parms->Value() == kRcvPointer)
        CAppl::SetPointerHandled(*reinterpret_cast<CReceiverData*>(parms->Par0()));
    return 0;
}
} // namespace

TEST_F(MainLoop, PointerUpdatesAskTheReceiversWhoOwnsThePointer)
{
    // The answer is 0 while no receiver claims the pointer and 26 once one does.
    EXPECT_EQ(appl.heart_p(), 0);
    ASSERT_TRUE(appl.SubscribeToRCF(1, &ClaimPointer, 1));
    EXPECT_EQ(appl.heart_p(), 26);
    appl.HidePointer();
    appl.MaskPointer();
    appl.UnmaskPointer();
    EXPECT_TRUE(appl.PointerHidden()) << "unmasking keeps a hidden pointer hidden";
    appl.ShowPointer();
    EXPECT_FALSE(appl.PointerHidden());
}
