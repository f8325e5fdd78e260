/*
 * Checks how a block of bytes is stored under a type and id when the id is taken, when the store
 * fails, and when an entity is saved through it. A fake store with a plain map of entries stands
 * in for the file, so the tests can compare its contents directly. Whether a taken id is renewed
 * depends on an argument or on a static flag, which outlives a test and has to be reset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/ResourceEntries.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class ResourceEntries : public PooledTest {
protected:
    void TearDown() override
    {
        // Saving in these tests leaves renewal on, and a static would carry that into the next
        // test.
        C3dBase::sRenewIds = false;
        PooledTest::TearDown();
    }
};

const std::vector<uint8_t> kOld = {1, 2, 3};
const std::vector<uint8_t> kNew = {9, 9};

} // namespace

TEST_F(ResourceEntries, ATakenIdIsRenewedOnlyWhenAsked)
{
    CFakeStore store;
    store.entries[{"Rec", 5}] = kOld;

    CResRef ref("Rec", 5);
    // With renewal off the old bytes, the entry count and the caller's id all stay as they were.
    EXPECT_EQ(StoreResourceEntry(store, kNew.data(), uint32_t(kNew.size()), ref, false), kErrDuplicated)
        << "nothing written is not a success";
    EXPECT_EQ(store.entries.size(), 1u);
    EXPECT_EQ(store.entries.at({"Rec", 5}), kOld);
    EXPECT_EQ(ref.Identity(), 5);

    C3dBase::sRenewIds = true;
    // No last argument is given here, so the flag set above decides.
    ASSERT_EQ(StoreResourceEntry(store, kNew.data(), uint32_t(kNew.size()), ref), kNoErr);
    ASSERT_NE(ref.Identity(), 5) << "the caller learns the id the entry was written under";
    EXPECT_NE(ref.Identity(), 0);
    EXPECT_EQ(store.entries.at({"Rec", ref.Identity()}), kNew);
    EXPECT_EQ(store.entries.at({"Rec", 5}), kOld);

    // Readers refuse negative ids as damaged: every renewed id is positive (a draw of any 32-bit
    // number was negative half the time).
    for (int i = 0; i < 64; ++i) {
        CResRef again("Rec", 5);
        ASSERT_EQ(StoreResourceEntry(store, kNew.data(), uint32_t(kNew.size()), again), kNoErr);
        EXPECT_GT(again.Identity(), 0);
    }

    // Id 6 is free, so it is kept and no renewal is needed.
    CResRef fresh("Rec", 6);
    ASSERT_EQ(StoreResourceEntry(store, kNew.data(), uint32_t(kNew.size()), fresh, false), kNoErr);
    EXPECT_EQ(fresh.Identity(), 6);
}

TEST_F(ResourceEntries, AFailedWriteLeavesNoEntry)
{
    CFakeStore store;
    store.failWrites = kErrDiskFull;
    CResRef ref("Rec", 8);
    EXPECT_EQ(StoreResourceEntry(store, kNew.data(), uint32_t(kNew.size()), ref, true), kErrDiskFull);
    // Whichever step fails, its own code is returned and no empty entry stays behind.
    EXPECT_TRUE(store.entries.empty());
    store.failWrites = 0;
    store.failAdds = kErrPermission;
    EXPECT_EQ(StoreResourceEntry(store, kNew.data(), uint32_t(kNew.size()), ref, true), kErrPermission);
    EXPECT_TRUE(store.entries.empty());
}

TEST_F(ResourceEntries, SavingGivesTheEntityAnIdOfItsOwn)
{
    CFakeStore store;
    CTestEntity a, b;
    a.SetResourceId(0);
    ASSERT_EQ(SaveObjectResources(a, store), kNoErr);
    EXPECT_TRUE(C3dBase::RenewIds());
    EXPECT_NE(a.ResourceId(), 0);
    EXPECT_EQ(store.entries.count({"CTestEntity", a.ResourceId()}), 1u);

    // The null in the middle must be stepped over, and b after it still gets an id.
    C3dBase* both[] = {&a, nullptr, &b};
    const int32_t before = a.ResourceId();
    AssignSelfIdentities(both, 3);
    EXPECT_NE(a.ResourceId(), before);
    EXPECT_NE(a.ResourceId(), b.ResourceId());
}
