/*
 * Checks what goes when a material action is destroyed: the materials saved in it are deleted,
 * while the objects it lists stay alive.
 */
#include "quarn/edit/MaterialAction.h"

#include <gtest/gtest.h>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class MaterialActionTest : public PooledTest {};

TEST_F(MaterialActionTest, TheRecordOwnsItsMaterialsButNotItsObjects)
{
    CTestObject rock, sand;
    // The counter is static and carries over between tests, so deletions are measured against this
    // start: two table entries and furtherMaterial make 3.
    const int before = CTestMaterial::deleted;
    {
        CMaterialAction action(nullptr);
        ASSERT_TRUE(action.objects.Grow(&rock, 1));
        ASSERT_TRUE(action.objects.Grow(&sand, 1));
        C3dAnimBase* saved[2] = {new CTestMaterial, new CTestMaterial};
        ASSERT_TRUE(action.materials.Grow(saved[0], 1));
        ASSERT_TRUE(action.materials.Grow(saved[1], 1));
        action.furtherMaterial = new CTestMaterial;
    }
    EXPECT_EQ(CTestMaterial::deleted, before + 3);
    EXPECT_EQ(rock.TypeCode(), FourCC("sphr")) << "the objects live on";
    {
        CMaterialAction empty(nullptr);
    }
    EXPECT_EQ(CTestMaterial::deleted, before + 3);
}

} // namespace
