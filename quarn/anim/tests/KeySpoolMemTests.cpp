#include "quarn/anim/KeySpoolMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

class KeySpoolMemTest : public PooledTest {
protected:
    static std::vector<uint8_t> Bytes(const w3dCKeySpoolMemInfo& v)
    {
        CHolder held(v.Block());
        EXPECT_TRUE(held.IsHeld());
        const auto* p = reinterpret_cast<const uint8_t*>(v.Block()->Get());
        return std::vector<uint8_t>(p, p + v.Block()->Size());
    }
};

// Holders share a block by assignment and copying; a holder that wants to write a shared block
// gets a private one while the others keep the old bytes; the last holder's release deletes it
// (the sanitizer sees a block left behind or freed twice).
TEST_F(KeySpoolMemTest, HoldersShareABlockUntilOneMakesItPrivate)
{
    w3dCKeySpoolMemInfo live;
    const uint8_t grid[4] = {1, 2, 3, 4};
    ASSERT_EQ(live.SetBytes(grid, 4), kNoErr);
    live.SetGridSide(2);
    live.tag = 7;
    EXPECT_EQ(live.RefCount(), 1);

    w3dCKeySpoolMemInfo key = live;  // a key of the live value: nothing is copied
    EXPECT_EQ(key.Block(), live.Block());
    EXPECT_EQ(live.RefCount(), 2);
    EXPECT_EQ(key.tag, 7u);
    EXPECT_EQ(key.GridSide(), 2);

    // Assigning to itself or from a holder of the same block changes no count, nor the tag.
    key = key;
    key.tag = 9;
    key = live;
    EXPECT_EQ(live.RefCount(), 2);
    EXPECT_EQ(key.tag, 9u);

    // The live value writes: it gets a block of its own; the key keeps the old bytes.
    CSpoolMem* shared = key.Block();
    ASSERT_EQ(live.AllocateBlock(4), kNoErr);
    EXPECT_NE(live.Block(), shared);
    EXPECT_EQ(live.RefCount(), 1);
    EXPECT_EQ(key.RefCount(), 1);
    EXPECT_EQ(Bytes(key), (std::vector<uint8_t>{1, 2, 3, 4}));
    // A private block of the right size stays as it is; another size is resized in place.
    CSpoolMem* own = live.Block();
    ASSERT_EQ(live.AllocateBlock(4), kNoErr);
    ASSERT_EQ(live.AllocateBlock(16), kNoErr);
    EXPECT_EQ(live.Block(), own);
    EXPECT_EQ(live.Block()->Size(), 16u);

    // A copy of the bytes carries user words 1 and 3 with it.
    key.Block()->SetUserData(CSpoolMem::kUserData1, 5);
    w3dCKeySpoolMemInfo copy;
    ASSERT_EQ(copy.CopyFrom(key), kNoErr);
    EXPECT_NE(copy.Block(), key.Block());
    EXPECT_EQ(copy.Block()->UserData(CSpoolMem::kUserData1), 5);
    EXPECT_EQ(copy.GridSide(), 2);
    EXPECT_TRUE(copy.ValuesEqual(key));

    // Swapping exchanges blocks and tags and keeps every count.
    w3dCKeySpoolMemInfo other = key;
    CSpoolMem* a = copy.Block();
    CSpoolMem* b = other.Block();
    copy.Swap(other);
    EXPECT_EQ(copy.Block(), b);
    EXPECT_EQ(other.Block(), a);
    EXPECT_EQ(copy.RefCount(), 2);  // the key and copy
    EXPECT_EQ(other.RefCount(), 1);
    EXPECT_EQ(copy.tag, 9u);

    // Attach holds another block; null lets go. Releasing an empty value does nothing.
    ASSERT_EQ(other.Attach(live.Block()), kNoErr);
    EXPECT_EQ(live.RefCount(), 2);
    ASSERT_EQ(other.Attach(nullptr), kNoErr);
    EXPECT_FALSE(other.HasBlock());
    other.Release();
    EXPECT_EQ(live.RefCount(), 1);
    // Retain and Unretain count without ever deleting; Release of the last holder deletes.
    live.Retain();
    live.Unretain();
    EXPECT_EQ(live.RefCount(), 1);
    live.Release();
    EXPECT_FALSE(live.HasBlock());
    EXPECT_EQ(live.GridSide(), 0);
}

TEST_F(KeySpoolMemTest, ValuesCompareByTheirBytes)
{
    const uint8_t one[3] = {1, 2, 3}, same[3] = {1, 2, 3}, other[3] = {1, 2, 4};
    w3dCKeySpoolMemInfo empty, alsoEmpty, zero, a, b, c, shorter;
    ASSERT_EQ(zero.AllocateBlock(0), kNoErr);
    ASSERT_EQ(a.SetBytes(one, 3), kNoErr);
    ASSERT_EQ(b.SetBytes(same, 3), kNoErr);
    ASSERT_EQ(c.SetBytes(other, 3), kNoErr);
    ASSERT_EQ(shorter.SetBytes(one, 2), kNoErr);
    a.SetGridSide(3);  // user words are not compared
    const struct {
        const w3dCKeySpoolMemInfo* x;
        const w3dCKeySpoolMemInfo* y;
        bool equal;
    } cases[] = {
        {&empty, &alsoEmpty, true}, {&empty, &zero, false}, {&zero, &empty, false},
        {&a, &b, true},             {&a, &c, false},        {&a, &shorter, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.x->ValuesEqual(*k.y), k.equal) << (&k - cases);
}

} // namespace
