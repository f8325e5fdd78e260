#include "quarn/math/StackT.h"

#include <gtest/gtest.h>

#include "quarn/math/34Matrix.h"

TEST(StackT, ResetToIdentityLeavesOneIdentityMatrix)
{
    CStackT<C34Matrix> stack(2);
    C34Matrix shifted;
    shifted.m[3][0] = 5.0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(stack.Push(&shifted));
    ASSERT_TRUE(stack.ResetToIdentity());
    ASSERT_EQ(stack.Count(), 1u);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(stack.Top().m[r][c], r == c ? 1.0 : 0.0) << r << c;

    // A stack that may not grow has no room for the identity: the push's failure.
    CStackT<C34Matrix> fixed(0);
    EXPECT_FALSE(fixed.ResetToIdentity());
    EXPECT_EQ(fixed.Count(), 0u);
}
