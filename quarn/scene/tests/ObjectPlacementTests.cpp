// Placing objects by world-space values: position, size, rotation, pivot and position keys.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "quarn/scene/3dObject.h"
#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ObjectPlacementTest : public PooledTest {};

// A unit cube about the origin, or a square flat along Y.
class CPlacementBox : public CTestObject {
public:
    // The type is taken as a reference to five chars, so a literal must have exactly four letters
    // plus its terminator; "grou" below fits, while a longer or shorter word does not compile.
    explicit CPlacementBox(bool flatY = false, const char (&type)[5] = "cube") : CTestObject(type), flatY_(flatY) {}
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override
    {
        // Bits 0, 1 and 2 of i pick the sides in x, y and z: i = 5 (binary 101) gives (0.5, -0.5,
        // 0.5). A flat box ignores bit 1, so its four corners are visited twice, which does no
        // harm to the bounds.
        for (int i = 0; i < 8; ++i) {
            C3dVector p((i & 1) ? 0.5 : -0.5, flatY_ ? 0.0 : ((i & 2) ? 0.5 : -0.5), (i & 4) ? 0.5 : -0.5), q;
            // The corner goes through m before it extends the box, so the bounds come out in the
            // space m maps to; q is just room for the result.
            ExtendBoundsByPoint(m.TransformPoint(p, q), box);
        }
    }

private:
    bool flatY_;
};

// Points are row vectors here, so the translation is the fourth row of the matrix and not a
// column.
C3dVector PlacementAt(const C34Matrix& m)
{
    return C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The tolerance is absolute. Positions that pass through sines, inverses and matrix products
// seldom match to the last bit; what names the failing check, since the reported line lies in this
// helper.
void ExpectPlacementNear(const C3dVector& a, const C3dVector& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

// Poses an object through its main components. The matrix has to be rebuilt afterwards, as writing
// the components does not touch it. Components not named here, such as shear, keep their values.
// The yaw turns about Y and is converted to radians, so 90 becomes pi / 2.
void PlaceParts(C3dObject& o, const C3dVector& position, const C3dVector& scale, double yawDegrees)
{
    STransformComponents& c = o.GetTransform().mainComponents;
    c.Position.position = position;
    c.Scale = scale;
    c.Rotation.Set(0.0, 1.0, 0.0, yawDegrees * M_PI / 180.0);
    o.RebuildTransformMatrix();
}

TEST_F(ObjectPlacementTest, ObjectsLandAtTheWorldPointUnderEveryLinkLimit)
{
    const uint32_t limits[] = {0,
                               C3dObject::kLinkOffsetOnly,
                               C3dObject::kLinkNoRotation,
                               C3dObject::kLinkNoScale | C3dObject::kLinkNoRotation,
                               C3dObject::kLinkNoShear,
                               C3dObject::kLinkNoPosition};
    const C3dVector p(4, -2, 7);
    for (uint32_t bits : limits) {
        CPlacementBox parent, child;
        // The parent is moved, doubled in size and turned, so a placement that left out any of the
        // three under the unlimited link would miss p.
        PlaceParts(parent, {3, 1, -1}, {2, 2, 2}, 40);
        ASSERT_EQ(child.LinkToParent(&parent, false, false), kNoErr);
        // The limit is set once the link stands, so the placement itself has to solve for a local
        // position under that limit.
        C3dObject::SetObjectFlags(bits, &child, true);
        ASSERT_EQ(child.PlaceAtWorldPosition(p, false, false), kNoErr);
        ExpectPlacementNear(PlacementAt(child.FrameMatrix()), p, "frame position");
        EXPECT_TRUE(child.PreviewUpdateFlags() & C3dObject::kUpdateMoved);
        // This case can be worked by hand: 4 - 3, -2 - 1 and 7 - (-1) give (1, -3, 8). Had the
        // parent's scale of 2 counted, the numbers would be half as large.
        if (bits == C3dObject::kLinkOffsetOnly) {
            // Position-only: p minus the parent's position, whatever the parent's rotation.
            ExpectPlacementNear(child.GetTransform().mainComponents.Position.position, C3dVector(1, -3, 8),
                                "local position");
        }
        (void)child.LinkToParent(nullptr, false, false);
    }
}

// Keeping the origin splits what normally moves together: the frame goes to the target while the
// world matrix, and with it the pivot, stays. Members stay with the pivot, and a child that is
// merely linked travels with the frame.
TEST_F(ObjectPlacementTest, KeepingTheOriginLeavesThePivotAndMembersButMovesLinkedChildren)
{
    CPlacementBox group(false, "grou"), member, linked;
    PlaceParts(group, {1, 0, 0}, {1, 1, 1}, 30);
    PlaceParts(member, {0, 2, 0}, {1, 1, 1}, 0);
    PlaceParts(linked, {0, 0, 3}, {1, 1, 1}, 0);
    ASSERT_EQ(group.AddChild(&member), kNoErr);
    ASSERT_EQ(group.AddChild(&linked), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &linked, true);  // linked, not a member
    // The starting positions are taken after both children are attached and the flag is set, so
    // they describe the finished hierarchy, and nothing but the placement can change them.
    const C3dVector pivot = PlacementAt(group.GetWorldMatrix());
    const C3dVector memberAt = PlacementAt(member.FrameMatrix());
    const C3dVector linkedAt = PlacementAt(linked.FrameMatrix());

    const C3dVector p(5, 5, 5);
    ASSERT_EQ(group.PlaceAtWorldPosition(p, true, false), kNoErr);
    ExpectPlacementNear(PlacementAt(group.FrameMatrix()), p, "group frame");
    ExpectPlacementNear(PlacementAt(group.GetWorldMatrix()), pivot, "group pivot");
    ExpectPlacementNear(PlacementAt(member.FrameMatrix()), memberAt, "member");
    C3dVector moved;
    // The linked child moves by the group's own travel, (5, 5, 5) - (1, 0, 0) = (4, 5, 5). The
    // offset is in world axes, so the group's 30 degree yaw does not turn it.
    C3dVector::Add(linkedAt, C3dVector(4, 5, 5), moved);
    ExpectPlacementNear(PlacementAt(linked.FrameMatrix()), moved, "linked child");
    // Comparing with the whole mask demands every bit in it; a plain truth test would pass with
    // one of several.
    EXPECT_EQ(group.PreviewUpdateFlags() & C3dObject::kUpdateOriginMoved, C3dObject::kUpdateOriginMoved);
    (void)group.ReleaseChildList(true);
}

TEST_F(ObjectPlacementTest, ShiftingKeysNeedsAnAnimatedPosition)
{
    CTestCompanionHost animating;
    // One key holds a position and two animate it, so these counts sit on either side of the rule.
    for (int keys : {1, 2}) {
        CPlacementBox o;
        uint8_t changed = 0;
        for (int k = 0; k < keys; ++k) {
            PlaceParts(o, {double(k), 0, 0}, {1, 1, 1}, 0);
            const double t = k;
            // Channel -1 names no single channel. Position is among those keyed, which the count
            // of collected keys confirms below.
            ASSERT_EQ(o.SetKeyAtTime(&t, &changed, -1), kNoErr);
        }
        std::vector<C3dVector> before;
        // PositionKeyValue answers null past the last key, and that ends the loop.
        for (uint32_t k = 0; o.PositionKeyValue(k); ++k)
            before.push_back(o.PositionKeyValue(k)->position);
        ASSERT_EQ(before.size(), size_t(keys));
        C3dVector start;
        o.WorldOrigin(start);
        ASSERT_EQ(o.OffsetPosition({0, 10, 0}, false, true), kNoErr);
        for (uint32_t k = 0; k < before.size(); ++k) {
            C3dVector want = before[k];
            // With two keys, (0, 0, 0) and (1, 0, 0) become (0, 10, 0) and (1, 10, 0). A single
            // key must still read (0, 0, 0), although the offset call succeeds.
            if (keys >= 2)
                want.y += 10;
            ExpectPlacementNear(o.PositionKeyValue(k)->position, want, keys >= 2 ? "shifted key" : "single key");
        }
    }
}

TEST_F(ObjectPlacementTest, SettingThePlacementSizesTheBoxAndKeepsFlatAxesAtScaleOne)
{
    struct Case {
        bool flatY;
        C3dVector size;
        C3dVector scale;
    };
    // The box has unit extents, so the scale equals the requested size. In the last case a zero
    // size turns into 1e-7 and keeps its sign, so -0.0 gives -1e-7; the matrix stays invertible.
    const Case cases[] = {
        {false, {2, 3, 4}, {2, 3, 4}},
        {true, {2, 3, 4}, {2, 1, 4}},     // no extent on Y: scale 1 whatever is asked
        {false, {0, -0.0, 1}, {1e-7, -1e-7, 1}},  // never a zero scale
    };
    for (const Case& c : cases) {
        CPlacementBox o(c.flatY);
        const C3dVector origin(1, 2, 3);
        o.SetPlacement({0, 0, 0}, {1, 2, 3}, {0, 0, 0}, c.size, nullptr, nullptr);
        const C34Matrix& f = o.FrameMatrix();
        // Without a rotation the scale stands alone on the diagonal and can be compared directly,
        // tiny values and signs included.
        EXPECT_DOUBLE_EQ(f.m[0][0], c.scale.x);
        EXPECT_DOUBLE_EQ(f.m[1][1], c.scale.y);
        EXPECT_DOUBLE_EQ(f.m[2][2], c.scale.z);
        ExpectPlacementNear(PlacementAt(f), origin, "position");
    }

    // A rotation is re-applied keeping the world size and position; a new origin moves the pivot.
    CPlacementBox o;
    o.SetPlacement({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 3, 4}, nullptr, nullptr);
    o.ReapplyPlacement({0, M_PI / 2, 0});
    // The size is measured along the object's own axes. After the quarter turn a box aligned to
    // the world would read (4, 3, 2), yet (2, 3, 4) is expected.
    C3dVector size, position;
    o.GetWorldBoxSize(size, position);
    ExpectPlacementNear(size, {2, 3, 4}, "size kept");
    ExpectPlacementNear(position, {1, 0, 0}, "position kept");
    // TransformVector leaves the translation out, so the position (1, 0, 0) does not show. What
    // remains is the X axis turned to -Z with its length of 2.
    C3dVector x(1, 0, 0), turned;
    o.FrameMatrix().TransformVector(x, turned);
    ExpectPlacementNear(turned, {0, 0, -2}, "X turned about Y and scaled");
    EXPECT_TRUE(o.PreviewUpdateFlags() & C3dObject::kUpdateReplaced);

    // The pivot and the frame now differ by 3 in y: the new origin takes the pivot along while the
    // object's body stays where the position puts it.
    const C3dVector newOrigin(1, 3, 0);
    o.SetPlacement({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 3, 4}, &newOrigin, nullptr);
    ExpectPlacementNear(PlacementAt(o.GetWorldMatrix()), newOrigin, "pivot");
    ExpectPlacementNear(PlacementAt(o.FrameMatrix()), {1, 0, 0}, "frame");

    // The fit works per axis: sizes 2, 3 and 4 need factors 3, 2 and 1.5. One uniform factor could
    // not make a cube of this box.
    o.FitObjectToBox({6, 6, 6});
    o.GetWorldBoxSize(size, position);
    ExpectPlacementNear(size, {6, 6, 6}, "fitted");
}

// The second argument of LinkToParent asks for a full re-link, and then the third decides the
// follow-path bit. Without the second, the link changes and the bits do not.
TEST_F(ObjectPlacementTest, FullRelinkingOwnsThePathAndLinkBits)
{
    CTestPath path;
    CPlacementBox other, child;
    PlaceParts(child, {1, 2, 3}, {1, 1, 1}, 20);
    ASSERT_EQ(child.LinkToParent(&path, true, true), kNoErr);
    EXPECT_TRUE(child.Flags() & C3dObject::kFollowPath);
    C3dObject::SetObjectFlags(C3dObject::kLinkNoScale, &child, true);
    // Even with false as the third argument and a parent that is not a path, the follow bit
    // survives, because a plain re-link does not look after it.
    ASSERT_EQ(child.LinkToParent(&other, false, false), kNoErr);  // bits stay
    EXPECT_EQ(child.Flags() & (C3dObject::kFollowPath | C3dObject::kLinkNoScale),
              C3dObject::kFollowPath | C3dObject::kLinkNoScale);
    ASSERT_EQ(child.LinkToParent(&path, true, false), kNoErr);
    EXPECT_FALSE(child.Flags() & C3dObject::kFollowPath);
    ASSERT_EQ(child.LinkToParent(nullptr, true, false), kNoErr);
    EXPECT_EQ(child.Flags() & (C3dObject::kLinkLimits | C3dObject::kFollowPath), 0u);

    // A full re-link to another parent keeps whatever inheritance bits the object has (its
    // world placement is kept by the frame matrix); unlinking clears every one of them.
    const uint32_t patterns[] = {0u, C3dObject::kLinkNoScale, 0x80000u | 0x200000u, C3dObject::kLinkLimits};
    for (uint32_t bits : patterns) {
        ASSERT_EQ(child.LinkToParent(&other, true, false), kNoErr);
        // Setting flags adds bits and does not replace them, so the limits are cleared before the
        // pattern goes in.
        C3dObject::SetObjectFlags(C3dObject::kLinkLimits, &child, false);
        C3dObject::SetObjectFlags(bits, &child, true);
        // Held as a copy: a reference to the object's matrix would follow the re-links and the
        // comparison would prove nothing.
        const C34Matrix before = child.GetWorldMatrix();
        ASSERT_EQ(child.LinkToParent(&path, true, false), kNoErr);
        EXPECT_EQ(child.Flags() & C3dObject::kLinkLimits, bits) << std::hex << bits;
        ASSERT_EQ(child.LinkToParent(&other, true, false), kNoErr);
        EXPECT_EQ(child.Flags() & C3dObject::kLinkLimits, bits) << std::hex << bits;
        ExpectPlacementNear(PlacementAt(child.GetWorldMatrix()), PlacementAt(before), "placement kept");
        ASSERT_EQ(child.LinkToParent(nullptr, true, false), kNoErr);
        EXPECT_EQ(child.Flags() & C3dObject::kLinkLimits, 0u) << std::hex << bits;
    }
}

} // namespace

namespace {
// The object's world frame position at t, its parent chain evaluated first.
C3dVector WorldAtTime(C3dObject& o, double t)
{
    // Inserting at the front puts the topmost ancestor first and o last. The chain stays posed at
    // t afterwards, so the order of calls affects the state that a later link starts from.
    std::vector<C3dObject*> chain;
    for (C3dObject* p = &o; p; p = p->Parent())
        chain.insert(chain.begin(), p);
    uint8_t changed = 0;
    for (C3dObject* p : chain) {
        (void)p->EvaluateTransformAtTime(&t, &changed, -1);
        // A parent's new pose makes matrices cached further down the chain out of date. Clearing
        // the valid bits throughout makes FrameMatrix compute them again instead of answering for
        // an earlier time.
        for (C3dObject* q : chain)
            q->GetTransform().validBits = 0;
    }
    return PlacementAt(o.FrameMatrix());
}

// Poses the object for each key and then records that pose, with a yaw growing with time: 30
// degrees per second gives 30 at t = 1. A failed ASSERT leaves this helper but not the calling
// test.
void KeyPositions(C3dObject& o, const std::vector<std::pair<double, C3dVector>>& keys, double degreesPerSecond)
{
    uint8_t changed = 0;
    for (const auto& [t, p] : keys) {
        PlaceParts(o, p, {1, 1, 1}, t * degreesPerSecond);
        ASSERT_EQ(o.SetKeyAtTime(&t, &changed, -1), kNoErr);
    }
}
} // namespace

TEST_F(ObjectPlacementTest, AFullRelinkKeepsTheKeyedWorldMotion)
{
    CTestCompanionHost animating;
    CPlacementBox parent, child;
    // The key times differ on purpose: 0 and 1 for the child, 0 and 2 for the parent. Time 2 is
    // thus a key of the parent alone.
    KeyPositions(child, {{0.0, {0, 0, 0}}, {1.0, {10, 0, 0}}}, 30);
    KeyPositions(parent, {{0.0, {1, 0, 0}}, {2.0, {1, 4, 0}}}, 0);
    std::vector<C3dVector> before;
    for (double t : {0.0, 1.0})
        before.push_back(WorldAtTime(child, t));

    // Under the parent, the child's keys give its world placement at its own key times.
    ASSERT_EQ(child.LinkToParent(&parent, true, false), kNoErr);
    EXPECT_EQ(child.Timelines().Timeline(2)->KeyCount(), 2u);
    ExpectPlacementNear(WorldAtTime(child, 0.0), before[0], "at 0 under the parent");
    ExpectPlacementNear(WorldAtTime(child, 1.0), before[1], "at 1 under the parent");
    // Sampled while still linked, because beyond the child's last key the world position depends
    // on the parent's motion and has to be known before the link goes.
    const C3dVector underAt2 = WorldAtTime(child, 2.0);

    // Leaving it takes the parent's key times too: the motion seen under it is kept.
    ASSERT_EQ(child.LinkToParent(nullptr, true, false), kNoErr);
    // Times {0, 1} and {0, 2} merge into {0, 1, 2}; the shared 0 counts once, hence three position
    // keys.
    EXPECT_EQ(child.Timelines().Timeline(2)->KeyCount(), 3u);
    ExpectPlacementNear(WorldAtTime(child, 0.0), before[0], "at 0 back at the top");
    ExpectPlacementNear(WorldAtTime(child, 1.0), before[1], "at 1 back at the top");
    ExpectPlacementNear(WorldAtTime(child, 2.0), underAt2, "at 2 back at the top");

    // A plain re-link keeps the keys as they are: the parent's motion adds to the child's.
    ASSERT_EQ(child.LinkToParent(&parent, false, false), kNoErr);
    // The parent stands at (1, 4, 0) at time 2, unturned and at scale one, so its position is
    // simply added.
    ExpectPlacementNear(WorldAtTime(child, 2.0), {underAt2.x + 1, underAt2.y + 4, underAt2.z}, "plain re-link");
    (void)child.LinkToParent(nullptr, false, false);
}
