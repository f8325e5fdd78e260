/*
 * Walks tables of placed objects and checks which objects are visited, which matrix is on top of
 * the stack at each visit, and which bounding boxes result. The walk composes the matrices of
 * parents and children on a shared CMatrixStack, hands each object to Visit and ends early on a
 * nonzero result. Unit cubes serve as geometry, so every expected box can be worked out by hand
 * from the placements. The tables are held by a CHolder while they are filled and walked.
 */
#include "quarn/scene/Traversal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class TraversalTest : public PooledTest {};

// An object whose geometry is the cube from -1 to 1.
class CTraversalBoxObject : public CTestObject {
public:
    explicit CTraversalBoxObject(const char (&type)[5] = "cube") : CTestObject(type) {}
    uint32_t FamilyCode() const override { return family; }
    // The cube's corners go through m first and the box around them is then merged, so a turned
    // cube gives a larger box: at 45 degrees about y its half width grows from 1 to the root of 2.
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override
    {
        SBoundingBox cube;
        cube.min.Set(-1, -1, -1);
        cube.max.Set(1, 1, 1);
        SBoundingBox out;
        TransformBounds(cube, out, m);
        ExtendBoundsByBox(out, box);
    }
    uint32_t family = FourCC("3dob");
};

void TraversalPlace(C3dObject& o, double x, double y, double z, double yawDegrees = 0.0)
{
    STransformComponents& c = o.GetTransform().mainComponents;
    c.Position.position.Set(x, y, z);
    // A turn about the y axis, converted from degrees to radians. The matrix is rebuilt
    // afterwards, since setting the components alone does not update it.
    c.Rotation.Set(0.0, 1.0, 0.0, yawDegrees * M_PI / 180.0);
    o.RebuildTransformMatrix();
    o.GetTransform().validBits = 0;
}

void TraversalFill(C3dBaseSpoolTable& table, std::initializer_list<C3dObject*> objects)
{
    CHolder hold(&table, true, true);
    // A failed assertion here leaves only this helper, and the calling test carries on with a
    // table that is not completely filled.
    for (C3dObject* o : objects)
        ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
}

void ExpectBox(const SBoundingBox& b, C3dVector min, C3dVector max)
{
    EXPECT_NEAR(b.min.x, min.x, 1e-9) << b;
    EXPECT_NEAR(b.min.y, min.y, 1e-9) << b;
    EXPECT_NEAR(b.min.z, min.z, 1e-9) << b;
    EXPECT_NEAR(b.max.x, max.x, 1e-9) << b;
    EXPECT_NEAR(b.max.y, max.y, 1e-9) << b;
    EXPECT_NEAR(b.max.z, max.z, 1e-9) << b;
}

class CRecordingTraversal : public CTraversal {
public:
    using CTraversal::CTraversal;
    int32_t Visit(C3dObject* o) override
    {
        visited.push_back(o);
        // The top is copied during the visit because the stack changes as the walk goes on;
        // tops[i] belongs to visited[i].
        tops.push_back(stack_.Top());
        return o == stopAt ? 5 : 0;
    }
    std::vector<C3dObject*> visited;
    std::vector<C34Matrix> tops;
    C3dObject* stopAt = nullptr;
};

} // namespace

TEST_F(TraversalTest, WalksAccumulateMatricesAndStopAtTheFirstResult)
{
    CTraversalBoxObject a, b, c;
    TraversalPlace(a, 10, 0, 0);
    TraversalPlace(b, 0, 5, 0);
    TraversalPlace(c, 0, 0, 3);
    ASSERT_EQ(a.AddChild(&b), kNoErr);
    C3dBaseSpoolTable table;
    // The child b is in the table as well as under a, yet the walk must visit it only once, below
    // its parent.
    TraversalFill(table, {&a, &b, &c});
    CMatrixStack stack;
    {
        CHolder hold(&table);
        CRecordingTraversal walk(stack, false);
        ASSERT_EQ(walk.WalkTable(table), kNoErr);
        EXPECT_EQ(walk.visited, (std::vector<C3dObject*>{&a, &b, &c}));
        EXPECT_NEAR(walk.tops[1].m[3][0], 10.0, 1e-12);  // b's coordinates to the root space
        EXPECT_NEAR(walk.tops[1].m[3][1], 5.0, 1e-12);
        EXPECT_EQ(stack.Count(), 1u);

        CRecordingTraversal roots(stack, true);
        ASSERT_EQ(roots.WalkTable(table), kNoErr);
        EXPECT_EQ(roots.visited, (std::vector<C3dObject*>{&a, &c}));

        CRecordingTraversal stopped(stack, false);
        stopped.stopAt = &b;
        EXPECT_EQ(stopped.WalkTable(table), 5);
        EXPECT_EQ(stopped.visited, (std::vector<C3dObject*>{&a, &b}));
        // The stack is back to its single entry even though the walk broke off inside a's
        // children.
        EXPECT_EQ(stack.Count(), 1u);

        CWorldBoundsTraversal bounds(false, stack);
        ASSERT_EQ(bounds.WalkTable(table), kNoErr);
        EXPECT_TRUE(bounds.hasBounds);
        // The cubes of a and b reach x = 11, b reaches y = 4 + 2 = 6 and c reaches z = 3 + 1 = 4;
        // c also gives the least x, -1.
        ExpectBox(bounds.box, {-1, -1, -1}, {11, 6, 4});
    }
}

TEST_F(TraversalTest, SelectedBoundsFollowTheirMode)
{
    CTraversalBoxObject turned, other, camera("camr"), reference;
    camera.family = FourCC("camr");
    TraversalPlace(turned, 0, 0, 0, 45);
    TraversalPlace(other, 10, 0, 0);
    TraversalPlace(camera, 100, 0, 0);
    TraversalPlace(reference, -20, 0, 0);
    // The camera is selected too, so the counts below show that it is passed over despite its
    // flag.
    for (C3dObject* o : {&turned, &camera})
        C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
    C3dBaseSpoolTable table;
    TraversalFill(table, {&turned, &camera, &other});
    CHolder hold(&table);
    CMatrixStack stack;

    // One selected object in frame mode: its own box and frame; cameras never count.
    CSelectedBoundsTraversal frame(stack);
    frame.mode = CSelectedBoundsTraversal::kFrameAligned;
    ASSERT_EQ(frame.WalkTable(table), kNoErr);
    EXPECT_EQ(frame.count, 1);
    ExpectBox(frame.box, {-1, -1, -1}, {1, 1, 1});
    EXPECT_NEAR(frame.toWorld.m[0][0], std::cos(M_PI / 4), 1e-9);

    // Two: a world-aligned box and the identity.
    C3dObject::SetObjectFlags(C3dObject::kSelected, &other, true);
    CSelectedBoundsTraversal two(stack);
    two.mode = CSelectedBoundsTraversal::kFrameAligned;
    ASSERT_EQ(two.WalkTable(table), kNoErr);
    EXPECT_EQ(two.count, 2);
    const double r = std::sqrt(2.0);
    // The turned cube spans plus and minus r in x and z, and the other one spans 9 to 11 in x,
    // which sets the far side.
    ExpectBox(two.box, {-r, -1, -r}, {11, 1, r});
    EXPECT_EQ(two.toWorld.m[0][0], 1.0);
    EXPECT_EQ(two.toWorld.m[3][0], 0.0);

    // Relative to a far reference: from the reference's origin to the objects.
    C3dObject::SetObjectFlags(C3dObject::kSelected, &turned, false);
    CSelectedBoundsTraversal relative(stack);
    relative.mode = CSelectedBoundsTraversal::kRelative;
    relative.reference = &reference;
    ASSERT_EQ(relative.WalkTable(table), kNoErr);
    // Seen from the reference at -20, the object at 10 lies at 30 and spans 29 to 31. The box
    // still starts at 0 because it takes in the reference's origin.
    ExpectBox(relative.box, {0, -1, -1}, {31, 1, 1});
    EXPECT_EQ(relative.toWorld.m[3][0], -20.0);
}
