/*
 * Checks two callback chains that an application object brings up: the one its errors pass through
 * and the one the global pool calls when it needs memory. Both tests subscribe a plain function
 * and watch who gets to act. The functions return nonzero to claim a call and 0 to pass it on. The
 * codes seen are kept in a global vector, which a test must clear first.
 */
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/MemRecover.h"
#include "fulcrum/core/Notification.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Runs a test with a global pool and ends the pool again when the test made it.
class ApplChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ownPool_ = !CMemPool::Objects();
        if (ownPool_) {
            ASSERT_TRUE(CMemPool::Initialize(0, 0, 1u << 30));
        }
    }
    void TearDown() override
    {
        if (ownPool_)
            CMemPool::Terminate();
    }

private:
    bool ownPool_ = false;
};

std::vector<int32_t> gSeen;

// Takes the codes it is given as value 7 and lets the rest through.
int32_t Interceptor(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    const auto* n = static_cast<const CNotificationParms*>(parms);
    if (std::strcmp(n->Selector(), "errors_") == 0)
        gSeen.push_back(n->Value());
    return n->Value() == 7;
}

int32_t FreeAll(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* needed = reinterpret_cast<uint32_t*>(parms->Par0());
    *needed = 0;
    return 1;
}

} // namespace

TEST_F(ApplChainTest, ErrorsTravelThroughTheNotificationChainBeforeTheApplicationShowsThem)
{
    CHeadlessAppl appl;
    int32_t priority = 0;
    EXPECT_TRUE(appl.Notification().GetSubscriberPriority(reinterpret_cast<intptr_t>(&appl), priority));
    // The interceptor joins at 100, far below this number, so it sees an error before the
    // application does.
    EXPECT_EQ(priority, 0x7FFFFFEE);

    gSeen.clear();
    ASSERT_TRUE(appl.Notification().SubscribeTo(1, &Interceptor, 100));
    appl.Tell(7);
    appl.Tell(9);
    EXPECT_EQ(gSeen, (std::vector<int32_t>{7, 9}));
    ASSERT_EQ(appl.Errors().size(), 1u) << "the earlier member handled code 7";
    EXPECT_EQ(appl.Errors()[0], "An unexpected error has occurred (out of memory).");
}

TEST_F(ApplChainTest, TheApplicationsRecoveryChainServesTheGlobalPool)
{
    CMemPool* pool = CMemPool::Objects();
    {
        // The inner scope destroys the application while the pool lives on, so the check after it
        // can see that the pool no longer has a recovery function.
        CHeadlessAppl appl;
        CMemRecover* chain = &appl.MemRecoverCF();
        EXPECT_EQ(chain->TargetPool(), pool);
        EXPECT_EQ(pool->GetRecoveryProc(), &CMemRecover::MemPoolRecv);
        EXPECT_FALSE(pool->Recover(64));
        ASSERT_TRUE(chain->SubscribeToMRCF(1, &FreeAll, 0x400003FF));
        EXPECT_TRUE(pool->Recover(64));
    }
    EXPECT_EQ(pool->GetRecoveryProc(), nullptr);
}
