#include "quarn/anim/KeySpoolMem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

class KeySpoolMemTest : public PooledTest {};

// A writer that resizes a shared block gets its own; the other sharer keeps the old block and
// its bytes. The last sharer's release deletes it.
TEST_F(KeySpoolMemTest, SharingResizingAndCopying)
{
    w3dCKeySpoolMemInfo a, b, c;
    ASSERT_EQ(a.AllocateBlock(8), kNoErr);
    a.SetGridSide(2);
    ASSERT_TRUE(a.Block()->Set(0x11));
    b.ShareBlock(a);
    EXPECT_EQ(a.Block(), b.Block());
    EXPECT_EQ(a.ShareCount(), 2);
    EXPECT_EQ(b.GridSide(), 2);

    CSpoolMem* shared = a.Block();
    ASSERT_EQ(b.AllocateBlock(32), kNoErr);
    EXPECT_NE(b.Block(), shared);
    EXPECT_EQ(a.ShareCount(), 1);
    EXPECT_EQ(b.ShareCount(), 1);
    EXPECT_EQ(a.Block()->Size(), 8u);

    // An own block is resized in place.
    CSpoolMem* own = b.Block();
    ASSERT_EQ(b.AllocateBlock(16), kNoErr);
    EXPECT_EQ(b.Block(), own);
    EXPECT_EQ(b.Block()->Size(), 16u);

    ASSERT_EQ(c.CopyFrom(a), kNoErr);
    EXPECT_NE(c.Block(), a.Block());
    EXPECT_EQ(c.GridSide(), 2);
    CHolder held(c.Block());
    ASSERT_TRUE(held.IsHeld());
    EXPECT_EQ(static_cast<unsigned char>(c.Block()->Get()[7]), 0x11);

    b.ReleaseBlock();
    EXPECT_FALSE(b.HasBlock());
    EXPECT_EQ(b.GridSide(), 0);
}

} // namespace
