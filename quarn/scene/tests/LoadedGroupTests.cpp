// Rebuilding groups of files that store membership beside the objects.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/LoadedGroups.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// The database lives only between the base fixture's SetUp and TearDown, so whatever the tests add
// to it is used while that fixture is still up.
class LoadedGroupTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        db_ = std::make_unique<C3dBaseSys>();
    }
    void TearDown() override
    {
        // Freed before the base TearDown, the reverse of SetUp, so that the database never
        // outlasts what the base class prepared.
        db_.reset();
        ScratchApplTest::TearDown();
    }
    template <class T>
    T* Add(T* object, const char* name, int32_t id)
    {
        // Name and id are set before the object enters the database. The tests write member ids by
        // hand, such as 10 for A, and rely on the object carrying them.
        object->SetName(name);
        object->SetResourceId(id);
        // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and this
        // function must return the object.
        EXPECT_EQ(db_->Add(object), kNoErr);
        return object;
    }
    C3dGroup* Group(const char* name, int32_t id) { return Add(new C3dGroup, name, id); }
    CTestObject* Ball(const char* name, int32_t id) { return Add(new CTestObject("sphr"), name, id); }

    std::unique_ptr<C3dBaseSys> db_;
};

// The array reference takes only a four-character literal with its terminator, the form FourCC is
// given throughout these tests.
SWin2PendingMember Member(const char (&type)[5], int32_t id)
{
    return {FourCC("3dob"), FourCC(type), id};
}

} // namespace

TEST_F(LoadedGroupTest, Windows2GroupsWaitForNestedGroupsAndEmptyOnesGo)
{
    C3dGroup* outer = Group("Outer", 1);
    C3dGroup* inner = Group("Inner", 2);
    C3dGroup* hollow = Group("Hollow", 3);
    CTestObject* a = Ball("A", 10);
    CTestObject* b = Ball("B", 11);
    // The outer group comes first and names the inner one, which is resolved later.
    std::vector<SWin2PendingGroup> groups = {
        {outer, {Member("sphr", 10), Member("grou", 2)}, false},
        {inner, {Member("sphr", 11), Member("sphr", 99)}, false},
        {hollow, {Member("sphr", 98), Member("cube", 97)}, false},
    };
    ASSERT_EQ(ResolveWin2Groups(db_.get(), groups), kNoErr);
    // A missing member does not hold a group back: no object carries id 99, yet Inner is resolved
    // and takes B.
    EXPECT_TRUE(groups[0].resolved && groups[1].resolved && groups[2].resolved);
    EXPECT_EQ(a->Parent(), outer);
    EXPECT_EQ(inner->Parent(), outer);
    EXPECT_EQ(b->Parent(), inner);
    EXPECT_EQ(db_->FindByName("Hollow"), nullptr) << "a group whose members are all missing is removed";
    // The entry of the removed group stays in the list, marked resolved, but its pointer is
    // cleared so that the caller is not left with a dangling one.
    EXPECT_EQ(groups[2].group, nullptr);
}

TEST_F(LoadedGroupTest, GroupsThatNameEachOtherEndWithoutLinking)
{
    C3dGroup* first = Group("First", 1);
    C3dGroup* second = Group("Second", 2);
    std::vector<SWin2PendingGroup> groups = {
        {first, {Member("grou", 2)}, false},
        {second, {Member("grou", 1)}, false},
    };
    ASSERT_EQ(ResolveWin2Groups(db_.get(), groups), kNoErr);
    // Each group waits for the other, so neither can go first. The call still returns kNoErr; only
    // the flags tell the caller that the groups were left unresolved.
    EXPECT_FALSE(groups[0].resolved || groups[1].resolved);
    // The counts are unsigned, so their sum is 0 only if both groups are empty.
    EXPECT_EQ(first->CountChildren(false) + second->CountChildren(false), 0u);
    EXPECT_EQ(ResolveWin2Groups(nullptr, groups), kErrInvalidParameter);
}

TEST_F(LoadedGroupTest, OlderMemberChainsAreFollowedAndEndEvenWhenTheyLoop)
{
    C3dGroup* outer = Group("Outer", 0);
    C3dGroup* inner = Group("Inner", 0);
    CTestObject* a = Ball("A", 0);
    CTestObject* b = Ball("B", 0);
    CTestObject* c = Ball("C", 0);
    // The bit is set beforehand so that its clearing can be seen at the end.
    C3dObject::SetAttributeFlag(8, a, true);
    // A record holds the object, its own number, the number of the next member of its group and
    // the number of its first member, with -1 for none. Outer starts at 10 (A), whose next is 2
    // (Inner), which ends the chain. Inner starts at 12 (B), goes on to 13 (C), and C leads back
    // to 12.
    std::vector<SOlderGroupRecord> records = {
        {outer, 1, -1, 10},   // members: A, Inner
        {inner, 2, -1, 12},   // members: B, C, then back to B
        {a, 10, 2, -1},
        {b, 12, 13, -1},
        {c, 13, 12, -1},
    };
    ASSERT_TRUE(ResolveOlderGroups(records));
    EXPECT_EQ(a->Parent(), outer);
    EXPECT_EQ(inner->Parent(), outer);
    EXPECT_EQ(b->Parent(), inner);
    EXPECT_EQ(c->Parent(), inner);
    // Two, not more: the way back from C to B adds B no second time.
    EXPECT_EQ(inner->CountChildren(false), 2u);
    EXPECT_NE(outer->GroupNumber(), inner->GroupNumber());
    EXPECT_FALSE(outer->IsLoading() || inner->IsLoading());
    EXPECT_EQ(a->AttributeFlags() & 8, 0u) << "a plain root group clears its members' boolean bits";
}

// A group sits at the centre of all its members, a member group counting with its own members;
// every member keeps its place in the world.
TEST_F(LoadedGroupTest, GroupsAreCentredOnTheirMembersNestedGroupsIncluded)
{
    auto cube = [this](const char* name, int32_t id, double x) {
        auto* c = Add(new C3dCube, name, id);
        (void)c->PlaceAtWorldPosition(C3dVector(x, 0, 0), false, false);
        return c;
    };
    C3dGroup* outer = Group("Outer", 1);
    C3dGroup* inner = Group("Inner", 2);
    C3dCube* left = cube("Left", 10, -4);
    C3dCube* right = cube("Right", 11, 2);
    std::vector<SWin2PendingGroup> groups = {
        {outer, {Member("grou", 2), Member("cube", 11)}, false},
        {inner, {Member("cube", 10)}, false},
    };
    ASSERT_EQ(ResolveWin2Groups(db_.get(), groups), kNoErr);
    C3dVector at;
    EXPECT_NEAR(inner->GetWorldPosition(at).x, -4, 1e-4);
    // With both cubes counted the centre lies midway, (-4 + 2) / 2 = -1.
    EXPECT_NEAR(outer->GetWorldPosition(at).x, -1, 1e-4) << "the box of the inner group's cube and the right cube";
    // A child moves with its parent, so centring a group must make up for the shift in its
    // members; the tolerance is far tighter here than for the groups.
    EXPECT_NEAR(left->GetWorldPosition(at).x, -4, 1e-9);
    EXPECT_NEAR(right->GetWorldPosition(at).x, 2, 1e-9);
}
