// The convert action's undo and redo: the old and the new form of an object trade places in
// the scene, and the parent and the children go over to the form that comes back.

#include "quarn/edit/ConvertAction.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {
class ConvertActionTest : public PooledTest {};
} // namespace

// A linked child with a child of its own, converted: undo puts the old object back under the
// parent with its child, redo gives both to the new object again.
TEST_F(ConvertActionTest, UndoAndRedoMoveTheParentAndTheChildrenToTheObjectThatComesBack)
{
    C3dBaseSys db;
    auto* parent = new CTestObject;
    auto* oldObject = new CTestObject;
    auto* grandchild = new CTestObject;
    auto* newObject = new CTestObject("cube");
    for (C3dObject* o : {parent, oldObject, grandchild, newObject})
        ASSERT_EQ(db.Add(o), kNoErr);
    ASSERT_EQ(oldObject->LinkToParent(parent, true, false), kNoErr);
    ASSERT_EQ(grandchild->LinkToParent(oldObject, true, false), kNoErr);

    // The conversion as the converters leave it: the new object in the old one's place.
    CConvertAction action(&db);
    ASSERT_TRUE(action.IsValid());
    ASSERT_EQ(newObject->LinkToParent(parent, true, false), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, newObject, true);
    ASSERT_EQ(oldObject->LinkToParent(nullptr, true, false), kNoErr);
    ASSERT_EQ(MoveChildren(newObject, oldObject), kNoErr);
    ASSERT_EQ(action.DeleteObject(oldObject, false), kNoErr);
    ASSERT_TRUE(action.AddCreated(newObject, false));
    ASSERT_EQ(grandchild->Parent(), newObject);
    EXPECT_EQ(oldObject->CountChildren(false), 0u);

    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(oldObject->Owner(), &db);
    EXPECT_NE(newObject->Owner(), &db);
    EXPECT_EQ(oldObject->Parent(), parent) << "back under its parent";
    EXPECT_EQ(grandchild->Parent(), oldObject) << "with its child";
    EXPECT_EQ(newObject->Parent(), nullptr);
    EXPECT_EQ(newObject->CountChildren(false), 0u);
    EXPECT_TRUE(oldObject->AttributeFlags() & C3dObject::kHidden) << "the member bit goes along";

    ASSERT_EQ(action.Redo(), kNoErr);
    EXPECT_EQ(newObject->Owner(), &db);
    EXPECT_EQ(newObject->Parent(), parent);
    EXPECT_EQ(grandchild->Parent(), newObject);
    EXPECT_EQ(oldObject->Parent(), nullptr);
    EXPECT_TRUE(newObject->AttributeFlags() & C3dObject::kHidden);
    EXPECT_EQ(db.Count(), 3u);
    EXPECT_EQ(parent->CountChildren(false), 1u) << "one form under the parent at a time";
}
