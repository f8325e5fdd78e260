#include "quarn/scene/CreateAction.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {
class CreateActionTest : public PooledTest {};
} // namespace

TEST_F(CreateActionTest, UndoAndRedoMoveTheVeryObjectsBetweenDatabases)
{
    C3dBaseSys db;
    auto* group = new CTestObject("grou");
    auto* member = new CTestObject;
    ASSERT_EQ(group->AddChild(member), kNoErr);
    for (C3dObject* o : {group, member})
        ASSERT_EQ(db.Add(o), kNoErr);
    C3dObject::SetObjectFlags(C3dObject::kSelected, group, true);

    CCreateAction action(&db);
    ASSERT_TRUE(action.AddObject(group, true));
    ASSERT_EQ(action.Objects().Used(), 2u);
    EXPECT_EQ(*action.Objects()[1], member);

    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(db.Count(), 0u);
    EXPECT_NE(group->Owner(), &db);
    EXPECT_FALSE(group->Flags() & C3dObject::kSelected);
    EXPECT_EQ(member->Parent(), group);  // links are kept
    ASSERT_EQ(action.Redo(), kNoErr);
    EXPECT_EQ(db.Count(), 2u);
    EXPECT_EQ(group->Owner(), &db);
    EXPECT_TRUE(group->Flags() & C3dObject::kSelected);
    EXPECT_FALSE(member->Flags() & C3dObject::kSelected);

    // Moving an entity to the database that has it changes nothing; one that another database
    // does not hold is refused.
    EXPECT_EQ(C3dBaseSys::Reattach(group, nullptr, &db), kNoErr);
    C3dBaseSys other;
    EXPECT_EQ(C3dBaseSys::Reattach(group, &other, &other), kErrNotFound);
    EXPECT_EQ(group->Owner(), &db);
}

TEST_F(CreateActionTest, AnUndoneCreationDeletesItsObjectsWithTheAction)
{
    C3dBaseSys db;
    auto* created = new CTestMaterial;
    ASSERT_EQ(db.Add(created), kNoErr);
    CTestMaterial::deleted = 0;
    auto* object = new CTestObject;
    object->SetMaterial(created);
    ASSERT_EQ(db.Add(object), kNoErr);
    {
        CCreateAction action(&db);
        ASSERT_TRUE(action.AddObject(object, true));
        ASSERT_EQ(action.Undo(), kNoErr);
        EXPECT_EQ(db.Count(), 1u);
    }
    // The object went with the action and let its material go; the database keeps it.
    EXPECT_EQ(created->ReferenceCount(), 1);
    EXPECT_EQ(CTestMaterial::deleted, 0);
}
