// Groups of scenes read from older files are rebuilt from what their readers left on them.

#include "quarn/scene/OlderGroups.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"

namespace {

class OlderGroupsTest : public PooledTest {
protected:
    // A unit cube centred at (x, 0, 0) with the resource id.
    C3dObject* AddCube(int32_t id, double x)
    {
        auto* cube = new C3dCube;
        cube->SetResourceId(id);
        cube->GetTransform().mainMatrix.m[3][0] = x;
        cube->GetTransform().validBits = 0;
        cube->MarkDirty();
        EXPECT_EQ(AddToBaseSystem(&db, cube), kNoErr);
        return cube;
    }
    C3dGroup* AddWin2Group(int32_t id, std::vector<C3dGroup::SPendingMember> members)
    {
        auto* group = new C3dGroup;
        group->SetResourceId(id);
        group->SetPendingMembers(std::make_unique<std::vector<C3dGroup::SPendingMember>>(std::move(members)));
        EXPECT_EQ(AddToBaseSystem(&db, group), kNoErr);
        return group;
    }
    static void Link(C3dObject* object, int32_t groupId, int32_t next, int32_t first = -1)
    {
        object->SetOlderGroupLink(std::make_unique<SOlderGroupLink>(SOlderGroupLink{groupId, next, first}));
    }
    static double WorldX(C3dObject* object) { return object->FrameMatrix().m[3][0]; }

    C3dBaseSys db;
};

const uint32_t kObjects = FourCC("3dob");

} // namespace

// A group naming a group is finished in a later pass; members keep their world places and the
// group's origin sits at their centre; a group whose members are all missing goes.
TEST_F(OlderGroupsTest, Win2GroupsAreResolvedInPassesAndEmptyOnesRemoved)
{
    C3dObject* left = AddCube(11, -4);
    C3dObject* right = AddCube(12, 2);
    // The outer group comes first in the table and waits for the inner one.
    C3dGroup* outer = AddWin2Group(20, {{kObjects, FourCC("grou"), 21}, {kObjects, FourCC("cube"), 12}});
    C3dGroup* inner = AddWin2Group(21, {{kObjects, FourCC("cube"), 11}});
    AddWin2Group(22, {{kObjects, FourCC("cube"), 99}});
    const uint32_t before = db.Count();

    ASSERT_EQ(ResolveWin2Groups(db), kNoErr);
    EXPECT_EQ(db.Count(), before - 1) << "the group of missing members is gone";
    EXPECT_EQ(left->Parent(), inner);
    EXPECT_EQ(inner->Parent(), outer);
    EXPECT_EQ(right->Parent(), outer);
    EXPECT_TRUE(inner->IsResolved() && outer->IsResolved());
    EXPECT_EQ(inner->PendingMembers(), nullptr);
    EXPECT_NEAR(WorldX(left), -4, 1e-9);
    EXPECT_NEAR(WorldX(right), 2, 1e-9);
    EXPECT_NEAR(WorldX(outer), -1.0, 1e-4) << "the centre of the members' box";
}

// Damaged files: groups that contain each other stop the passes instead of running forever.
TEST_F(OlderGroupsTest, GroupsInACircleEndTheRead)
{
    AddWin2Group(30, {{kObjects, FourCC("grou"), 31}});
    AddWin2Group(31, {{kObjects, FourCC("grou"), 30}});
    EXPECT_EQ(ResolveWin2Groups(db), kErrInvalidNesting);

    C3dObjectSpoolTable table;
    auto* a = new C3dGroup;
    auto* b = new C3dGroup;
    Link(a, 1, -1, 2);
    Link(b, 2, -1, 1);
    ASSERT_EQ(AddToBaseSystem(&db, a), kNoErr);
    ASSERT_EQ(AddToBaseSystem(&db, b), kNoErr);
    ASSERT_EQ(db.CollectByFamily(kObjects, table, false), kNoErr);
    EXPECT_FALSE(ResolveOlderGroups(table));
}

// An older document's groups: members follow the chain of next-member ids; a nested group is
// finished first; each group gets its own group number, and a root group that is no boolean
// operand passes that on to its tree.
TEST_F(OlderGroupsTest, OlderGroupsFollowTheirMemberChains)
{
    C3dObject* a = AddCube(1, 0);
    C3dObject* b = AddCube(2, 4);
    C3dObject* c = AddCube(3, 10);
    auto* outer = new C3dGroup;
    auto* inner = new C3dGroup;
    ASSERT_EQ(AddToBaseSystem(&db, outer), kNoErr);
    ASSERT_EQ(AddToBaseSystem(&db, inner), kNoErr);
    // outer: inner, c; inner: a, b (with a chain that runs into an unknown id).
    Link(outer, 100, -1, 101);
    Link(inner, 101, 3, 1);
    Link(a, 1, 2);
    Link(b, 2, 77);
    Link(c, 3, -1);
    C3dObject::SetAttributeFlag(8, b, true);
    C3dObjectSpoolTable table;
    ASSERT_EQ(db.CollectByFamily(kObjects, table, false), kNoErr);

    ASSERT_TRUE(ResolveOlderGroups(table));
    EXPECT_EQ(a->Parent(), inner);
    EXPECT_EQ(b->Parent(), inner);
    EXPECT_EQ(inner->Parent(), outer);
    EXPECT_EQ(c->Parent(), outer);
    EXPECT_NE(inner->GroupNumber(), outer->GroupNumber());
    EXPECT_GT(inner->GroupNumber(), 0);
    EXPECT_NEAR(WorldX(b), 4, 1e-9);
    EXPECT_NEAR(WorldX(inner), 2, 1e-9);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(b, 8)) << "cleared through the root group's tree";
}
