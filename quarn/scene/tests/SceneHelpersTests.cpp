/*
 * Checks free-standing scene helpers: angles from a quaternion, size fitting, sort comparators,
 * table filling, the search for a first leaf and the deletion of an object tree. Pure functions
 * are tested without a fixture, while those working on groups of objects use SceneHelpers. For
 * deletion, the counted classes push their tags into one shared vector from their destructors, so
 * its order is the order of destruction. Groups and members living on the stack are unlinked
 * before they go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/math/Quaternion.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/SceneHelpers.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

constexpr double kHelpersPi = 3.14159265358979323846;

class SceneHelpers : public PooledTest {};

TEST(SceneHelperAngles, OrdinaryGimbalAndFlippedRotations)
{
    C3dVector a;
    w3dCQuatL identity;
    GetRotationAngles(identity, a);
    EXPECT_EQ(a.x, 0.0);
    EXPECT_EQ(a.y, 0.0);
    EXPECT_EQ(a.z, 0.0);

    // A quarter turn about y puts m02 at 1: the gimbal branch.
    w3dCQuatL quarter;
    quarter.y = std::sqrt(0.5);
    quarter.w = std::sqrt(0.5);
    GetRotationAngles(quarter, a);
    EXPECT_NEAR(a.x, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(a.y, -kHelpersPi / 2);
    // At the gimbal position x and z turn about the same axis, so z is fixed at exactly 0 and x
    // carries the whole turn.
    EXPECT_EQ(a.z, 0.0);

    w3dCQuatL aboutX;
    // A quaternion holds half the angle, so 0.15 here is a turn of 0.3, which comes back with its
    // sign reversed.
    aboutX.x = std::sin(0.15);
    aboutX.w = std::cos(0.15);
    GetRotationAngles(aboutX, a);
    EXPECT_NEAR(a.x, -0.3, 1e-12);
    EXPECT_NEAR(a.y, 0.0, 1e-12);
    // With flip set, the same rotation has pi added to x and taken from y: -0.3 becomes pi - 0.3
    // and 0 becomes -pi.
    aboutX.flip = 1;
    GetRotationAngles(aboutX, a);
    EXPECT_NEAR(a.x, kHelpersPi - 0.3, 1e-12);
    EXPECT_NEAR(a.y, -kHelpersPi, 1e-12);
}

TEST(SceneHelperSizes, FitSizeTable)
{
    struct Case { uint32_t a, b, c, d, u, v; };
    // The cases fit a size a by d into limits b by c, keeping its proportions. 200 x 100 within 64
    // x 64 gives 64 x 32. A side that would drop to zero becomes 1, as in 1000 x 1 within 1 x 1,
    // or 0 x 9 within 5 x 7, which gives 1 x 7.
    for (const Case& c : {Case{0, 5, 7, 9, 1, 7}, Case{4, 0, 0, 9, 1, 1}, Case{4, 4, 6, 6, 4, 6},
                          Case{200, 64, 64, 100, 64, 32}, Case{100, 64, 64, 200, 32, 64},
                          Case{1000, 1, 1, 1, 1, 1}}) {
        // Starting at 99 shows up an output that was not written.
        uint32_t u = 99, v = 99;
        FitSize(c.a, c.b, c.c, c.d, u, v);
        EXPECT_EQ(u, c.u) << c.a << " " << c.b << " " << c.c << " " << c.d;
        EXPECT_EQ(v, c.v) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

TEST(SceneHelperSorts, TriplesByYXZAndFiveKeysByTheFourthFirst)
{
    // The triple with y = 1 goes first. Among the three with y = 2, x decides next, and z puts (0,
    // 2, 1) before (0, 2, 5).
    std::vector<float> triples = {1, 2, 0, 0, 2, 5, 0, 2, 1, 9, 1, 9};
    std::qsort(triples.data(), 4, 3 * sizeof(float), [](const void* a, const void* b) { return int(CompareByYXZ(a, b)); });
    EXPECT_EQ(triples, (std::vector<float>{9, 1, 9, 0, 2, 1, 0, 2, 5, 1, 2, 0}));
    // The record with 7 as its fourth key goes last although its first key is smallest. The first
    // key then sorts the rest, and the fifth splits the two that tie on 1, with 3 before 9.
    std::vector<float> five = {5, 0, 0, 2, 0, 1, 0, 0, 2, 9, 1, 0, 0, 2, 3, 0, 0, 0, 7, 0};
    std::qsort(five.data(), 4, 5 * sizeof(float), [](const void* a, const void* b) { return int(CompareFiveKeys(a, b)); });
    EXPECT_EQ(five, (std::vector<float>{1, 0, 0, 2, 3, 1, 0, 0, 2, 9, 5, 0, 0, 2, 0, 0, 0, 0, 7, 0}));
}

TEST(SceneHelperTables, FillStopsAtTheEndAndSmallRecords)
{
    int32_t table[5] = {0, 0, 0, 0, 0};
    // Four values from index 3 would run to index 7, but the table ends at 5: entries 3 and 4 are
    // written and the end index 5 is returned.
    EXPECT_EQ(FillIntRange(table, 5, 3, 4, 7), 5);
    EXPECT_EQ(table[2], 0);
    EXPECT_EQ(table[4], 7);
    EXPECT_EQ(FillIntRange(table, 5, 0, 2, 1), 2);
    EXPECT_EQ(table[1], 1);
    EXPECT_EQ(MaxComponent(C3dColor(0.2f, 0.9f, -1.0f)), 0.9f);
    SVectorQuad quad;
    // Filled beforehand, because the three-vector initialiser has to clear the fourth vector too.
    quad.v[3] = C3dVector(5, 5, 5);
    InitVectorQuad(quad, C3dVector(1, 0, 0), C3dVector(0, 1, 0), C3dVector(0, 0, 1));
    EXPECT_EQ(quad.v[1].y, 1.0);
    EXPECT_EQ(quad.v[3].x, 0.0);
}

TEST_F(SceneHelpers, FirstLeafSkipsHiddenMembersAndEntersSubgroups)
{
    C3dGroup outer, inner;
    CTestObject hidden, leaf, later;
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);
    ASSERT_EQ(outer.AddChild(&hidden), kNoErr);
    ASSERT_EQ(outer.AddChild(&inner), kNoErr);
    ASSERT_EQ(outer.AddChild(&later), kNoErr);
    EXPECT_EQ(FirstLeafObject(&outer), &later) << "an empty subgroup has no leaf";
    ASSERT_EQ(inner.AddChild(&leaf), kNoErr);
    EXPECT_EQ(FirstLeafObject(&outer), &leaf);
    // A hidden object is refused even when the search starts at it.
    EXPECT_EQ(FirstLeafObject(&hidden), nullptr);
    (void)inner.RemoveChild(&leaf, true);
    // These locals are destroyed before the groups that list them, so they are unlinked first; the
    // groups would otherwise hold pointers to dead members.
    for (C3dObject* o : {static_cast<C3dObject*>(&hidden), static_cast<C3dObject*>(&inner),
                         static_cast<C3dObject*>(&later)})
        (void)outer.RemoveChild(o, true);
}

// Records the order in which objects go.
class CSceneHelpersCountedObject : public CTestObject {
public:
    // The vector is held by reference and must outlive the object, so the test declares it before
    // the tree.
    CSceneHelpersCountedObject(std::vector<int>& gone, int tag) : gone_(gone), tag_(tag) {}
    ~CSceneHelpersCountedObject() override { gone_.push_back(tag_); }

private:
    std::vector<int>& gone_;
    int tag_;
};

class CSceneHelpersCountedGroup : public C3dGroup {
public:
    CSceneHelpersCountedGroup(std::vector<int>& gone, int tag) : gone_(gone), tag_(tag) {}
    // This body runs before the base group's destructor. Members deleted from that base destructor
    // would therefore be recorded after their group, and the expected order would not hold.
    ~CSceneHelpersCountedGroup() override { gone_.push_back(tag_); }

private:
    std::vector<int>& gone_;
    int tag_;
};

TEST_F(SceneHelpers, DeletingATreeTakesMembersFirstAndLeavesTheParentsOtherMembers)
{
    std::vector<int> gone;
    C3dGroup root;
    CTestObject sibling;
    C3dObject* tree = new CSceneHelpersCountedGroup(gone, 1);
    auto* inner = new CSceneHelpersCountedGroup(gone, 2);
    ASSERT_EQ(root.AddChild(tree), kNoErr);
    ASSERT_EQ(root.AddChild(&sibling), kNoErr);
    ASSERT_EQ(tree->AddChild(new CSceneHelpersCountedObject(gone, 3)), kNoErr);
    ASSERT_EQ(tree->AddChild(inner), kNoErr);
    ASSERT_EQ(inner->AddChild(new CSceneHelpersCountedObject(gone, 4)), kNoErr);
    ASSERT_EQ(inner->AddChild(new CSceneHelpersCountedObject(gone, 5)), kNoErr);

    // Members go from last to first: the inner group (2) is entered first and loses 5, then 4,
    // then goes itself, followed by 3 and finally the root of the tree (1). The pointer is passed
    // by reference and comes back null.
    DeleteObjectTree(tree);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(gone, (std::vector<int>{5, 4, 2, 3, 1})) << "every member before its group";
    ASSERT_EQ(root.CountChildren(false), 1u);
    EXPECT_EQ(root.GetChild(0), &sibling);
    EXPECT_EQ(sibling.Parent(), &root);

    C3dObject* none = nullptr;
    // A null tree is accepted and does nothing.
    DeleteObjectTree(none);
    (void)root.RemoveChild(&sibling, true);
}

} // namespace
