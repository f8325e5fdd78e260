/*
 * Builds small hierarchies of test objects and checks how placement, parents, link limits, paths,
 * tracking, materials and keys shape an object's matrices and state. Most placements go through
 * ObjectPlace, which writes the main components and rebuilds the main matrix; the frame and world
 * matrices are then read back and compared within a tolerance. World matrices are cached behind
 * validBits, so a test that changes a parent after a child's matrix was read has to send the
 * change notification itself. Objects live mostly on the stack, while those whose destruction is
 * under test are held by unique_ptr.
 */
#include "quarn/scene/3dObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ObjectTest : public PooledTest {};

// The tolerance is absolute and applies to each element, so large translations are held to the
// same 1e-9 as unit axes. Rows 0 to 2 hold the axes and row 3 the translation.
void ExpectMatrixNear(const C34Matrix& a, const C34Matrix& b, double tol = 1e-9)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << "," << c << "\n" << a << "\n" << b;
}

// A NaN in either vector makes the result false, because a comparison with NaN fails.
bool Same(const C3dVector& a, const C3dVector& b)
{
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}

C3dVector Translation(const C34Matrix& m)
{
    return C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Places the object with the given components.
void ObjectPlace(C3dObject& o, const C3dVector& position, const C3dVector& scale, double yawDegrees = 0.0)
{
    // The components are written directly, so the main matrix stays as it was until
    // RebuildTransformMatrix runs. The rotation is given as an axis and an angle in radians, here
    // about y.
    STransformComponents& c = o.GetTransform().mainComponents;
    c.Position.position = position;
    c.Scale = scale;
    c.Rotation.Set(0.0, 1.0, 0.0, yawDegrees * M_PI / 180.0);
    o.RebuildTransformMatrix();
}

TEST_F(ObjectTest, ANewObjectHasItsInitialState)
{
    CTestObject o;
    const uint32_t serial = o.Serial();
    CTestObject next;
    EXPECT_TRUE(o.IsValid());
    EXPECT_EQ(o.FamilyCode(), FourCC("3dob"));
    EXPECT_TRUE(o.IsFamily(FourCC("3dob")));
    EXPECT_FALSE(o.IsFamily(FourCC("lght")));
    EXPECT_EQ(o.ChannelCount(), 7u);
    EXPECT_EQ(o.PersistentSize(), 1288u);
    EXPECT_EQ(o.Flags(), 0x88000060u);
    EXPECT_EQ(o.StoredInt2(), -1);
    EXPECT_FLOAT_EQ(o.TriangleTolerance(), 0.01f);
    EXPECT_EQ(o.SubGroupCount(), 1u);
    EXPECT_EQ(o.SubCount(0), 1u);
    EXPECT_EQ(o.SubCount(1), 0u);
    EXPECT_EQ(o.SubEntity(0, 0), nullptr);
    // Serials are handed out in order of construction, so this holds only while no other object is
    // made between the two.
    EXPECT_EQ(next.Serial(), serial + 1);
    EXPECT_EQ(o.GetTransform().validBits, 0u);
    ExpectMatrixNear(o.GetWorldMatrix(), C34Matrix());
    char name[32];
    ASSERT_EQ(o.GetChannelName(2, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "Obj_ePosition");
    // The seven channels are numbered 0 to 6, which makes 7 the first number out of range.
    EXPECT_EQ(o.GetChannelName(7, name, sizeof name), kErrNotFound);
}

TEST_F(ObjectTest, AnObjectWithoutACompanionIsInvalid)
{
    // The factory passed to the base constructor supplies the companion; returning null from it is
    // what leaves the object invalid, with its flags at 0.
    struct CBare : C3dObject {
        CBare() : C3dObject([]() -> C3dObjectUI* { return nullptr; }) {}
        uint32_t TypeCode() const override { return FourCC("sphr"); }
        const char* ResourceTypeName() const override { return "CBare"; }
    } bare;
    EXPECT_FALSE(bare.IsValid());
    EXPECT_EQ(bare.Flags(), 0u);
}

TEST_F(ObjectTest, LinkLimitsFilterTheParentsFrame)
{
    struct Case {
        const char* what;
        uint32_t limits;
        C3dVector parentScale;
        double parentYaw;
        C3dVector translation;  // expected frame translation
        C3dVector axisX;        // expected first row of F
    };
    // The child sits at x = 1 under a parent at x = 5. Without limits a parent scale of 2 gives 5
    // + 2 * 1 = 7; with 0x80000 the offset is not scaled, giving 6, while the axes still are. A
    // yaw of 90 degrees turns x into z, so 0x200000 still swings the offset to (5, 0, 1) but
    // leaves the axes unturned. With 0x400000 the child keeps its own (1, 0, 0) and takes only the
    // axes, and with 0x100000 the offset is scaled but the axes keep unit length.
    const Case cases[] = {
        {"none", 0, {2, 2, 2}, 0, {7, 0, 0}, {2, 0, 0}},
        {"offset only", 0x80000, {2, 2, 2}, 0, {6, 0, 0}, {2, 0, 0}},
        {"no rotation", 0x200000, {1, 1, 1}, 90, {5, 0, 1}, {1, 0, 0}},
        {"no position", 0x400000, {2, 2, 2}, 90, {1, 0, 0}, {0, 0, 2}},
        {"no scale", 0x100000, {2, 2, 2}, 0, {7, 0, 0}, {1, 0, 0}},
    };
    // Again under a grandparent that moves the parent by (0, 0, 10): the limits filter the
    // parent's whole frame, so everything but a freed position moves along.
    for (bool grandparent : {false, true}) {
        for (const Case& c : cases) {
            CTestObject top, parent, child;
            ObjectPlace(top, {0, 0, grandparent ? 10.0 : 0.0}, {1, 1, 1});
            ObjectPlace(parent, {5, 0, 0}, c.parentScale, c.parentYaw);
            ObjectPlace(child, {1, 0, 0}, {1, 1, 1});
            if (grandparent) {
                ASSERT_EQ(top.AddChild(&parent), kNoErr);
            }
            ASSERT_EQ(parent.AddChild(&child), kNoErr);
            C3dObject::SetObjectFlags(c.limits, &child, true);
            const C34Matrix& f = child.FrameMatrix();
            // The grandparent adds 10 to z in each case except 0x400000, where the position
            // follows no ancestor.
            C3dVector expected = c.translation;
            if (grandparent && c.limits != 0x400000)
                expected.z += 10.0;
            EXPECT_TRUE(Same(Translation(f), expected)) << c.what << " " << grandparent << " " << Translation(f);
            EXPECT_TRUE(Same(C3dVector(f.m[0][0], f.m[0][1], f.m[0][2]), c.axisX)) << c.what << "\n" << f;
        }
    }
}

TEST_F(ObjectTest, AFlatParentStaysInvertibleUnderLinkLimits)
{
    for (uint32_t limit : {0x80000u, 0x200000u, 0x400000u, 0x800000u}) {
        CTestObject parent, child;
        // A y scale of 0 would make the parent's linear part singular, and a child frame built
        // from it could not be inverted.
        ObjectPlace(parent, {0, 0, 0}, {1, 0, 1});
        ASSERT_EQ(parent.AddChild(&child), kNoErr);
        C3dObject::SetObjectFlags(limit, &child, true);
        const double det = child.FrameMatrix().Determinant();
        EXPECT_TRUE(std::isfinite(det) && det != 0.0) << std::hex << limit << " " << det;
        C34Matrix product;
        // A frame times its inverse has to give the identity. The tolerance is wider here because
        // the inverse of a nearly flat frame has large elements that magnify rounding.
        product.SetProduct(child.FrameMatrix(), child.InverseFrameMatrix());
        ExpectMatrixNear(product, C34Matrix(), 1e-6);
    }
}

TEST_F(ObjectTest, SetFrameMatrixGivesTheWantedFrame)
{
    CTestObject parent, child;
    ObjectPlace(parent, {2, 3, 4}, {1, 2, 3}, 30);
    ASSERT_EQ(parent.AddChild(&child), kNoErr);
    C34Matrix g;
    g.SetEulerAnglesXYZ(C3dVector(0.3, -0.2, 0.1));
    g.Translate(1, 2, 3);
    // Whole turns are taken off while the sign stays: 7 - 2 * pi is about 0.7168, -7 gives the
    // negative of that, and 1.0 is already within one turn and comes back exactly.
    const double angles[3] = {7.0, -7.0, 1.0};
    child.SetFrameMatrix(g, angles);
    ExpectMatrixNear(child.FrameMatrix(), g);
    EXPECT_NEAR(child.RotationAngles()[0], 0.7168146928, 1e-9);
    EXPECT_NEAR(child.RotationAngles()[1], -0.7168146928, 1e-9);
    EXPECT_EQ(child.RotationAngles()[2], 1.0);
    // Without angles the stored ones are reset and do not linger from the call before.
    child.SetFrameMatrix(g);
    EXPECT_EQ(child.RotationAngles()[0], 0.0);
    // With a link limit the wanted frame is met as well.
    C3dObject::SetObjectFlags(0x80000, &child, true);
    child.SetFrameMatrix(g);
    EXPECT_TRUE(Same(Translation(child.FrameMatrix()), Translation(g)));
}

TEST_F(ObjectTest, APathFollowerSnapsToThePathPoint)
{
    CTestPath path;
    CTestObject rider;
    ObjectPlace(path, {0, 5, 0}, {1, 1, 1});
    ASSERT_EQ(path.AddChild(&rider), kNoErr);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &rider, true);
    rider.SetPathParameter(0.5f);
    C34Matrix g;
    g.Translate(100, 100, 100);
    // The wanted translation of (100, 100, 100) is dropped, since a follower's position comes from
    // its parameter. At 0.5 the path's own point is (5, 0, 0), and the path's placement adds 5 to
    // y.
    rider.SetFrameMatrix(g);
    EXPECT_TRUE(Same(Translation(rider.FrameMatrix()), C3dVector(5, 5, 0))) << Translation(rider.FrameMatrix());
    // Orienting along the path takes the path's orientation.
    C3dObject::SetObjectFlags(C3dObject::kOrientAlongPath, &rider, true);
    rider.SetFrameMatrix(g);
    w3dCQuatL expected;
    expected.Set(0.0, 1.0, 0.0, 0.5);
    EXPECT_NEAR(rider.GetTransform().mainComponents.Rotation.y, expected.y, 1e-12);
}

TEST_F(ObjectTest, CachesFillOnFirstUseAndStaleOnChange)
{
    CTestObject parent, child;
    ObjectPlace(child, {1, 2, 3}, {1, 1, 1}, 45);
    (void)child.GetWorldMatrix();
    // An object without a parent fills its world matrix under bits 0x1 and 0x2; once it is linked,
    // 0x8 appears in place of 0x1.
    EXPECT_EQ(child.GetTransform().validBits, 0x1u | 0x2u);
    ASSERT_EQ(parent.AddChild(&child), kNoErr);
    // Linking has to drop the cached matrices, because the world placement now depends on the
    // parent too.
    EXPECT_EQ(child.GetTransform().validBits, 0u);
    (void)child.GetWorldMatrix();
    EXPECT_EQ(child.GetTransform().validBits, 0x8u | 0x2u);
    // A change notification reaches the children.
    ObjectPlace(parent, {0, 1, 0}, {1, 1, 1});
    // ObjectPlace rebuilds only the parent's own main matrix, so the notification is what clears
    // the child's bits. It carries a fresh serial. The child then lands at (1, 2, 3) + (0, 1, 0).
    ASSERT_EQ(parent.NotifyChanged(C3dObject::NextSerial(), 6), kNoErr);
    EXPECT_EQ(child.GetTransform().validBits, 0u);
    EXPECT_TRUE(Same(Translation(child.GetWorldMatrix()), C3dVector(1, 3, 3)));
}

TEST_F(ObjectTest, RecomposeMovesTheLinearPartIntoTheOrigin)
{
    CTestObject o;
    ObjectPlace(o, {1, 2, 3}, {2, 3, 4}, 30);
    // This is a copy by value, so filling the cache again cannot change what the later matrix is
    // compared with.
    const C34Matrix before = o.GetWorldMatrix();
    // Scale and rotation leave the main matrix, which keeps just the translation, yet the world
    // matrix stays the same because the origin part takes them over.
    o.RecomposeTransform(false);
    ExpectMatrixNear(o.GetWorldMatrix(), before);
    C34Matrix translation;
    translation.Translate(1, 2, 3);
    ExpectMatrixNear(o.GetTransform().mainMatrix, translation);
    EXPECT_TRUE(o.Flags() & C3dObject::kFrameBoundsStale);
}

TEST_F(ObjectTest, TheWorldMatrixDecomposesIntoComponentsAndBack)
{
    STransformComponents c;
    ResetTransformComponents(c);
    c.Position.position.Set(1, 2, 3);
    c.Scale.Set(2, 3, 4);
    c.ShearYX = 0.25;
    c.ShearZX = -0.5;
    c.ShearZY = 0.125;
    c.Rotation.Set(1.0, 2.0, 3.0, 0.7);
    C34Matrix m;
    BuildTransformMatrix(m, c);
    STransformComponents back;
    m.Decompose(back);
    C34Matrix again;
    BuildTransformMatrix(again, back);
    // The matrices are compared and not the components, since different components can describe
    // the same matrix: a quaternion and its negative, for example, are the same rotation.
    ExpectMatrixNear(again, m);

    STransformComponents s;
    ResetTransformComponents(s);
    s.Scale.Set(0.0, -1e-9, 20000.0);
    // The size of each scale is held between the two bounds and its sign is kept: 0 becomes 1e-6,
    // -1e-9 becomes -1e-6 and 20000 becomes 10000.
    SanitizeComponents(s, 1e-6, 10000.0);
    EXPECT_TRUE(s.Scale.x == 1e-6 && s.Scale.y == -1e-6 && s.Scale.z == 10000.0) << s.Scale;
}

TEST_F(ObjectTest, LocksPassDownOnlyThroughGroups)
{
    CTestObject group("grou"), plain, loose;
    ASSERT_EQ(group.AddChild(&plain), kNoErr);
    C3dObject::SetObjectFlags(C3dObject::kLockBit, &group, true);
    EXPECT_TRUE(plain.IsLocked(true));
    C3dObject::SetObjectFlags(C3dObject::kLockBit, &loose, true);
    // With true the question is about a lock passed down from a group, so the object's own lock
    // bit does not count here; with false it does.
    EXPECT_FALSE(loose.IsLocked(true));
    EXPECT_TRUE(loose.IsLocked(false));
    C3dObject::SetObjectFlags(C3dObject::kLockBit, &group, false);
    EXPECT_FALSE(plain.IsLocked(true));
}

TEST_F(ObjectTest, ChildCountsAndDestructionKeepTheHierarchyConsistent)
{
    auto group = std::make_unique<CTestObject>("grou");
    auto sub = std::make_unique<CTestObject>("grou");
    CTestObject a, b, c, d;
    ASSERT_EQ(group->AddChild(sub.get()), kNoErr);
    for (C3dObject* o : {&a, &b, &c})
        ASSERT_EQ(sub->AddChild(o), kNoErr);
    ASSERT_EQ(group->AddChild(&d), kNoErr);
    // The deep count takes in sub, its three children and d, which makes 5; the shallow one sees
    // only sub and d.
    EXPECT_EQ(group->CountChildren(true), 5u);
    EXPECT_EQ(group->CountChildren(false), 2u);
    EXPECT_EQ(a.CountChildren(true), 0u);
    // The group is already an ancestor of a, so this link would close a loop and is refused, as is
    // linking an object to itself.
    EXPECT_EQ(a.AddChild(group.get()), kErrInvalidNesting);
    EXPECT_EQ(a.AddChild(&a), kErrInvalidNesting);

    // Destroying a parent unlinks its children and neither deletes them nor hands them to the
    // grandparent. They are stack objects here, so deleting them would be an error. Only d is left
    // under the group.
    sub.reset();
    EXPECT_EQ(a.Parent(), nullptr);
    EXPECT_EQ(group->CountChildren(true), 1u);
    EXPECT_EQ(group->GetChild(0), &d);
    group.reset();
    EXPECT_EQ(d.Parent(), nullptr);
}

TEST_F(ObjectTest, DestroyingATrackerAndATargetFixesBothSides)
{
    CTestObject target, first, second;
    // The middle object is a tracker and a target at once, so its destruction has to take it off
    // its target's list and also clear the pointers of both objects that track it.
    auto middle = std::make_unique<CTestObject>();
    ASSERT_EQ(middle->SetTrackTarget(&target), kNoErr);
    ASSERT_EQ(first.SetTrackTarget(middle.get()), kNoErr);
    ASSERT_EQ(second.SetTrackTarget(middle.get()), kNoErr);
    EXPECT_EQ(target.TrackerCount(), 1u);
    EXPECT_EQ(middle->TrackerCount(), 2u);
    middle.reset();
    EXPECT_EQ(target.TrackerCount(), 0u);
    EXPECT_EQ(first.TrackTarget(), nullptr);
    EXPECT_EQ(second.TrackTarget(), nullptr);
}

TEST_F(ObjectTest, MaterialsAreCountedAndTheLastHolderDeletesThem)
{
    // The counter is static and shared by all test materials, so it has to start from zero here.
    CTestMaterial::deleted = 0;
    auto* m1 = new CTestMaterial();
    auto* m2 = new CTestMaterial();
    {
        CTestObject a, b;
        a.SetMaterial(m1);
        b.SetMaterial(m1);
        // Setting the material an object already holds must not count it twice, so the two holders
        // still give 2.
        a.SetMaterial(m1);
        EXPECT_EQ(m1->ReferenceCount(), 2);
        EXPECT_EQ(a.SubEntity(0, 0), m1);
        a.SetMaterial(m2);
        EXPECT_EQ(m1->ReferenceCount(), 1);
        // This drops the last reference to m1 and deletes it, so m1 must not be touched
        // afterwards. The deletion of m2 follows when both objects leave the scope.
        b.SetMaterial(m2);
        EXPECT_EQ(CTestMaterial::deleted, 1);
        EXPECT_EQ(m2->ReferenceCount(), 2);
    }
    EXPECT_EQ(CTestMaterial::deleted, 2);
}

TEST_F(ObjectTest, ThePreviewMatrixIsWLaidOutAsRows)
{
    CTestObject o;
    ObjectPlace(o, {4, 5, 6}, {1, 2, 3}, 90);
    float f[16];
    o.GetPreviewMatrix(f);
    const C34Matrix& w = o.GetWorldMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(f[r * 4 + c], float(w.m[r][c]));
        // The fourth column is 0, 0, 0, 1, which puts the translation into elements 12 to 14.
        EXPECT_EQ(f[r * 4 + 3], r == 3 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(f[12], 4.0f);
}

TEST_F(ObjectTest, TextsKeepAt255Characters)
{
    CTestObject o;
    const std::string text(300, 'q');
    // The returned size includes the terminator: 300 characters are cut to 255 and give 256, "map"
    // gives 4, and a null text is stored as an empty one and gives 1.
    EXPECT_EQ(o.SetLinkText(text.c_str()), 256u);
    EXPECT_EQ(std::string(o.LinkText()), std::string(255, 'q'));
    EXPECT_EQ(o.SetExtraText("map"), 4u);
    EXPECT_STREQ(o.ExtraText(), "map");
    EXPECT_EQ(o.SetExtraText(nullptr), 1u);
    EXPECT_STREQ(o.ExtraText(), "");
}

TEST_F(ObjectTest, KeyedChannelsDriveTheMatrices)
{
    CTestCompanionHost animating;
    CTestObject o;
    ObjectPlace(o, {1, 0, 0}, {1, 1, 1});
    o.GetTransform().mainComponents.ShearYX = 0.5;
    o.RebuildTransformMatrix();
    uint8_t changed = 0;
    double t0 = 0.0, t1 = 1.0;
    ASSERT_EQ(o.SetKeyAtTime(&t0, &changed, -1), kNoErr);
    EXPECT_TRUE(o.Timelines().HasTimeline(2));
    EXPECT_FALSE(o.Timelines().HasTimeline(1));  // only a path follower keys its parameter
    ObjectPlace(o, {3, 0, 0}, {2, 2, 2});
    o.GetTransform().mainComponents.ShearYX = 0.0;
    o.RebuildTransformMatrix();
    ASSERT_EQ(o.SetKeyAtTime(&t1, &changed, -1), kNoErr);
    // Recording uses the same variable, so it is cleared to make sure that the 1 below comes from
    // the evaluation.
    changed = 0;
    ASSERT_EQ(o.EvaluateAtTime(&t0, &changed, -1), kNoErr);
    EXPECT_EQ(changed, 1);
    // Evaluation clears the cache bits, so the world matrix read next is built from the keyed
    // position of x = 1 and not from the later x = 3.
    EXPECT_EQ(o.GetTransform().validBits, 0u);
    EXPECT_TRUE(Same(Translation(o.GetWorldMatrix()), C3dVector(1, 0, 0)));
    EXPECT_EQ(o.GetTransform().mainComponents.ShearYX, 0.5);
    // The keyed scale of 1 has reached the main matrix although the test did not call
    // RebuildTransformMatrix after evaluating.
    EXPECT_EQ(o.GetTransform().mainMatrix.m[0][0], 1.0);

    o.SetPendingKeyFlags(0x4);
    ASSERT_EQ(o.RecordKeys(&t1, &changed, true), kNoErr);
    EXPECT_EQ(o.PendingKeyFlags(), 0u);

    CTestObject rider;
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &rider, true);
    // The call reports success although a path follower gets no timeline for its position, so
    // kNoErr alone does not prove that a timeline exists.
    ASSERT_EQ(rider.CreateChannelTimeline(2), kNoErr);
    EXPECT_FALSE(rider.Timelines().HasTimeline(2));
    ASSERT_EQ(rider.CreateChannelTimeline(1), kNoErr);
    EXPECT_TRUE(rider.Timelines().HasTimeline(1));
}

TEST_F(ObjectTest, RelinkingKeepsTheWorldPlacement)
{
    CTestObject parent, other, child;
    ObjectPlace(parent, {5, 1, 0}, {2, 2, 2}, 30);
    ObjectPlace(other, {-3, 0, 2}, {1, 1, 1}, -60);
    ObjectPlace(child, {1, 2, 3}, {1, 1, 1}, 10);
    const C34Matrix before = child.GetWorldMatrix();
    // Linking recomputes the child's own placement against the new parent's frame, so its world
    // matrix survives the parent's scale of 2 and yaw of 30 degrees.
    ASSERT_EQ(child.LinkToParent(&parent, true, true), kNoErr);
    EXPECT_EQ(child.Parent(), &parent);
    EXPECT_FALSE(child.Flags() & C3dObject::kFollowPath);
    ExpectMatrixNear(child.GetWorldMatrix(), before);
    ASSERT_EQ(child.LinkToParent(&other, false, false), kNoErr);
    ExpectMatrixNear(child.GetWorldMatrix(), before);
    // This limit keeps the parent's scale out of the offset. The scale of other is 1, so the child
    // does not move, and the release must then clear the limit without shifting it.
    C3dObject::SetObjectFlags(0x80000, &child, true);
    ASSERT_EQ(other.ReleaseChildList(true), kNoErr);
    EXPECT_EQ(child.Parent(), nullptr);
    EXPECT_EQ(child.Flags() & C3dObject::kLinkLimits, 0u);
    ExpectMatrixNear(child.GetWorldMatrix(), before);
    EXPECT_EQ(child.LinkToParent(&child, true, false), kErrInvalidNesting);
}

TEST_F(ObjectTest, AimingTurnsTheAimAxisAtTheTarget)
{
    struct Case {
        uint32_t axisBits;
        C3dVector target;
        int row;          // the aimed row of F
        C3dVector aimed;  // expected direction of that row
    };
    const Case cases[] = {
        {C3dObject::kAimZ, {0, 0, 10}, 2, {0, 0, 1}},
        {C3dObject::kAimZ, {0, 10, 0}, 2, {0, 1, 0}},  // straight above: the side axis changes
        {C3dObject::kAimZ | C3dObject::kAimNegative, {10, 0, 0}, 2, {-1, 0, 0}},
        {C3dObject::kAimX, {0, 0, -4}, 0, {0, 0, -1}},
        {C3dObject::kAimY, {3, 0, 0}, 1, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        CTestObject o, target;
        // All three axis bits are cleared first, so that only the axis named by the case decides,
        // whatever a new object starts with.
        C3dObject::SetObjectFlags(C3dObject::kAimX | C3dObject::kAimY | C3dObject::kAimZ, &o, false);
        C3dObject::SetObjectFlags(c.axisBits, &o, true);
        ObjectPlace(target, c.target, {1, 1, 1});
        ASSERT_EQ(o.SetTrackTarget(&target), kNoErr);
        ASSERT_EQ(o.AimAtTarget(), kNoErr);
        const C34Matrix& f = o.FrameMatrix();
        // Each row of the linear part is where one local axis points. The object sits at the
        // origin, so the expected row is the normalized target position: (0, 0, -4) gives (0, 0,
        // -1), and a negative aim reverses it.
        const C3dVector row(f.m[c.row][0], f.m[c.row][1], f.m[c.row][2]);
        EXPECT_TRUE(Same(row, c.aimed)) << std::hex << c.axisBits << " " << row;
        // A determinant of 1 means a pure rotation. Flipping the aimed axis alone would give -1,
        // so a negative aim has to turn another axis with it.
        EXPECT_NEAR(f.Determinant(), 1.0, 1e-9) << std::hex << c.axisBits;  // never mirrored
    }
}

} // namespace
