/*
 * Checks that giving a material to a group reaches the visible members at every level, stops at
 * hidden branches and leaves the reference count right. The main test builds a tree three levels
 * deep on the stack and compares the count while the tree stands with the count after it is gone.
 * The other test covers calls with nothing to do.
 */
#include "quarn/scene/GroupMaterial.h"

#include <gtest/gtest.h>

#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class GroupMaterialTest : public PooledTest {};

} // namespace

TEST_F(GroupMaterialTest, VisibleMembersAtEveryDepthTakeTheMaterialHiddenBranchesDoNot)
{
    auto* material = new CTestMaterial;
    // Our own reference keeps the material alive after the members have let go, so that its count
    // can still be read.
    material->Reference();
    {
        CTestObject group("grou"), sub("grou"), hiddenSub("grou");
        CTestObject a, hidden, c, hiddenInSub, belowHidden;
        for (C3dObject* o : {static_cast<C3dObject*>(&a), static_cast<C3dObject*>(&hidden),
                             static_cast<C3dObject*>(&sub), static_cast<C3dObject*>(&hiddenSub)})
            ASSERT_EQ(group.AddChild(o), 0);
        ASSERT_EQ(sub.AddChild(&c), 0);
        ASSERT_EQ(sub.AddChild(&hiddenInSub), 0);
        ASSERT_EQ(hiddenSub.AddChild(&belowHidden), 0);
        C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);
        C3dObject::SetAttributeFlag(C3dObject::kHidden, &hiddenInSub, true);
        // Only the subgroup is hidden, not the object below it, so that object shows whether the
        // walk stays out of hidden branches.
        C3dObject::SetAttributeFlag(C3dObject::kHidden, &hiddenSub, true);

        EXPECT_EQ(ApplyMaterialToGroupMembers(&group, material), 0);

        EXPECT_EQ(a.Material(), material);
        EXPECT_EQ(sub.Material(), material);
        EXPECT_EQ(c.Material(), material);
        EXPECT_EQ(group.Material(), nullptr);
        for (C3dObject* o : {static_cast<C3dObject*>(&hidden), static_cast<C3dObject*>(&hiddenInSub),
                             static_cast<C3dObject*>(&hiddenSub), static_cast<C3dObject*>(&belowHidden)})
            EXPECT_EQ(o->Material(), nullptr);
        // One reference each for a, sub and c, plus ours; the group itself took none.
        EXPECT_EQ(material->ReferenceCount(), 4);
    }
    // The members let their references go with them; ours is the last.
    EXPECT_EQ(material->ReferenceCount(), 1);
    material->Unreference();
    delete material;
}

TEST_F(GroupMaterialTest, AnObjectWithoutChildrenOrNoGroupAnswersZero)
{
    CTestObject lone;
    EXPECT_EQ(ApplyMaterialToGroupMembers(&lone, nullptr), 0);
    EXPECT_EQ(ApplyMaterialToGroupMembers(nullptr, nullptr), 0);
}
