/*
 * Checks how an object's channels are keyed, evaluated, named and edited. Data runs in a circle:
 * SetKeyAtTime stores the object's current state in a key on the channel's timeline, and
 * EvaluateTransformAtTime turns the keys back into a placement. An object under a path, or one
 * oriented along its own trajectory, gets its placement partly from that path or direction
 * instead. The static hook sCopyParameterName is shared by all objects, so the fixture resets it
 * after each test.
 */
#include "quarn/anim/LocationEval.h"
#include "quarn/scene/3dObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ObjectChannelsTest : public PooledTest {
protected:
    // The hook is static and would outlive the test that sets it, changing the channel names later
    // tests expect.
    void TearDown() override { C3dObject::sCopyParameterName = nullptr; }
};

// Row r of the matrix is the image of axis r. Comparing rows instead of quaternions avoids a false
// mismatch, since q and -q describe the same rotation.
C3dVector Row(const w3dCQuatL& q, int r)
{
    C34Matrix m;
    m.SetQuaternion(q);
    return C3dVector(m.m[r][0], m.m[r][1], m.m[r][2]);
}

void ExpectVector(const C3dVector& v, double x, double y, double z)
{
    EXPECT_NEAR(v.x, x, 1e-9) << v;
    EXPECT_NEAR(v.y, y, 1e-9) << v;
    EXPECT_NEAR(v.z, z, 1e-9) << v;
}

// Keys the position channel at times 0 and 1 from the object's placement.
void ObjectChannelsKeyPositions(C3dObject& o, const C3dVector& from, const C3dVector& to)
{
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 1.0;
    // SetKeyAtTime reads the position from the matrix, so the translation row is written directly
    // and the components stay untouched. The object is left at the second point.
    C34Matrix& m = o.GetTransform().mainMatrix;
    for (const auto& [p, t] : {std::pair{from, &t0}, std::pair{to, &t1}}) {
        m.m[3][0] = p.x;
        m.m[3][1] = p.y;
        m.m[3][2] = p.z;
        ASSERT_EQ(o.SetKeyAtTime(t, &changed, 2), kNoErr);
    }
}

} // namespace

TEST_F(ObjectChannelsTest, AnObjectWithoutTimelinesKeepsItsMatrixExactly)
{
    CTestObject o;
    STransformComponents& c = o.GetTransform().mainComponents;
    // A rotation, uneven scale and shear together make it unlikely that taking the matrix apart
    // and rebuilding it would return the same bits.
    c.Rotation.Set(0.3, 0.5, 0.8, 1.1);
    c.Scale.Set(1.7, 0.3, 2.9);
    c.ShearZX = 0.4;
    c.Position.position.Set(1.0 / 3.0, 2.0, -7.1);
    o.RebuildTransformMatrix();
    const C34Matrix before = o.GetTransform().mainMatrix;
    uint8_t changed = 0;
    const double t = 2.0;
    ASSERT_EQ(o.EvaluateTransformAtTime(&t, &changed, -1), kNoErr);
    // The comparison is bitwise, so even a rounding difference in the last place fails.
    EXPECT_EQ(std::memcmp(&before, &o.GetTransform().mainMatrix, sizeof before), 0);
    EXPECT_EQ(changed, 0);
}

TEST_F(ObjectChannelsTest, PathFollowersArePlacedOnTheirPathAndOthersLoseTheFlag)
{
    CTestPath path;
    CTestObject rider, grouped, group("grou");
    ASSERT_EQ(path.AddChild(&rider), kNoErr);
    ASSERT_EQ(group.AddChild(&grouped), kNoErr);
    for (C3dObject* o : {&rider, &grouped})
        C3dObject::SetObjectFlags(C3dObject::kFollowPath | C3dObject::kOrientAlongPath, o, true);
    rider.SetPathParameter(0.5f);
    uint8_t changed = 0;
    const double t = 0.0;
    ASSERT_EQ(rider.EvaluateTransformAtTime(&t, &changed, -1), kNoErr);
    const C34Matrix& m = rider.GetTransform().mainMatrix;
    // The parameter 0.5 set above puts the rider at x = 5 on the test path.
    ExpectVector(C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]), 5.0, 0.0, 0.0);
    // The path's orientation: half a radian about Y.
    w3dCQuatL expected;
    expected.Set(0.0, 1.0, 0.0, 0.5);
    const C3dVector x = Row(expected, 0);
    ExpectVector(Row(rider.GetTransform().mainComponents.Rotation, 0), x.x, x.y, x.z);

    ASSERT_EQ(grouped.EvaluateTransformAtTime(&t, &changed, -1), kNoErr);
    // A group is no path, so evaluation drops the follow flag. The orient flag stays, since an
    // object can also orient itself along its own trajectory.
    EXPECT_FALSE(grouped.Flags() & C3dObject::kFollowPath);
    EXPECT_TRUE(grouped.Flags() & C3dObject::kOrientAlongPath);
}

TEST_F(ObjectChannelsTest, OrientationFollowsTheObjectsOwnTrajectory)
{
    w3dCQuatL rolled;
    rolled.Set(0, 0, 1, M_PI / 6);
    const struct {
        C3dVector to;
        double time;
        w3dCQuatL start;  // axis and angle
        C3dVector x, z;   // expected rows
    } cases[] = {
        // Along +Z the previous X axis is kept: the roll about Z stays.
        {{0, 0, 10}, 0.5, rolled, Row(rolled, 0), {0, 0, 1}},
        // Along +X the previous Y axis is used instead.
        {{1, 0, 0}, 0.5, w3dCQuatL(), {0, 0, -1}, {1, 0, 0}},
        // Past the last key: the last segment's direction, not the unturned start.
        {{1, 0, 0}, 5.0, w3dCQuatL(), {0, 0, -1}, {1, 0, 0}},
    };
    for (const auto& k : cases) {
        CTestObject o;
        C3dObject::SetObjectFlags(C3dObject::kOrientAlongPath, &o, true);
        ObjectChannelsKeyPositions(o, C3dVector(), k.to);
        // The start rotation must be in place before the evaluation, because the previous axes
        // decide the roll about the direction of travel.
        o.GetTransform().mainComponents.Rotation = k.start;
        o.RebuildTransformMatrix();
        uint8_t changed = 0;
        ASSERT_EQ(o.EvaluateTransformAtTime(&k.time, &changed, -1), kNoErr);
        EXPECT_EQ(changed, 1);
        const w3dCQuatL& q = o.GetTransform().mainComponents.Rotation;
        // The Z row follows the direction of travel and X completes the frame. For travel along
        // (1, 0, 0) with Y kept at (0, 1, 0), X = Y x Z = (0, 0, -1).
        ExpectVector(Row(q, 0), k.x.x, k.x.y, k.x.z);
        ExpectVector(Row(q, 2), k.z.x, k.z.y, k.z.z);
    }
}

TEST_F(ObjectChannelsTest, KeysAreTakenFromTheCurrentMatrices)
{
    CTestObject o;
    C3dLocation& origin = o.GetTransform().originComponents.Position;
    // Set only in the component, to show below that the key does not copy it: the key's tension
    // comes out as 0.
    origin.tension = 0.7f;
    C34Matrix& om = o.GetTransform().originMatrix;
    om.m[3][0] = 2;
    om.m[3][1] = 3;
    om.m[3][2] = 4;
    uint8_t changed = 0;
    const double t = 0.0;
    ASSERT_EQ(o.SetKeyAtTime(&t, &changed, 6), kNoErr);
    auto* tl = dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(6));
    ASSERT_NE(tl, nullptr);
    C3dLocation& key = tl->KeyAt(0)->value;
    ExpectVector(key.position, 2, 3, 4);
    EXPECT_EQ(key.fourth, -1.0f);
    EXPECT_EQ(key.tension, 0.0f);

    // A channel evaluated to a new origin moves O's translation.
    key.position.Set(9, 8, 7);
    ASSERT_EQ(o.EvaluateTransformAtTime(&t, &changed, 6), kNoErr);
    ExpectVector(C3dVector(om.m[3][0], om.m[3][1], om.m[3][2]), 9, 8, 7);
}

TEST_F(ObjectChannelsTest, ChannelNamesDependOnThePathParent)
{
    CTestPath path;
    CTestObject group("grou"), follower, member, loose;
    ASSERT_EQ(path.AddChild(&follower), kNoErr);
    ASSERT_EQ(group.AddChild(&member), kNoErr);
    // Channel 1 has a name only under a path parent, and channel 2 only without one. A null name
    // means the buffer must stay as it was; channel 7 also fails, but it leaves an empty string.
    const struct {
        const C3dObject* object;
        uint32_t channel;
        int32_t result;
        const char* name;
    } cases[] = {
        {&loose, 0, kErrNotFound, nullptr},      {&member, 1, kErrNotFound, nullptr},
        {&follower, 1, kNoErr, "Obj_ePathT"},    {&follower, 2, kErrNotFound, nullptr},
        {&member, 2, kNoErr, "Obj_ePosition"},   {&loose, 6, kNoErr, "Obj_eOrigin"},
        {&loose, 7, kErrNotFound, ""},
    };
    for (const auto& c : cases) {
        char text[32] = "unchanged";
        EXPECT_EQ(c.object->GetChannelName(c.channel, text, sizeof text), c.result) << c.channel;
        EXPECT_STREQ(text, c.name ? c.name : "unchanged") << c.channel;
    }
    char small[4];
    EXPECT_EQ(loose.GetChannelName(3, small, sizeof small), kErrOutOfMemory);

    C3dObject::sCopyParameterName = [](uint32_t list, uint32_t entry, char* text, uint32_t size) -> int32_t {
        // snprintf returns the length the full text needs, so a result of size or more means the
        // text was cut.
        return std::snprintf(text, size, "%u.%u", list, entry) < int(size) ? kNoErr : kErrOutOfMemory;
    };
    char text[8];
    ASSERT_EQ(loose.GetChannelName(4, text, sizeof text), kNoErr);
    // The hook receives list 0 and the channel number as the entry, hence "0.4" for channel 4.
    EXPECT_STREQ(text, "0.4");
}

TEST_F(ObjectChannelsTest, TrajectoryKeysCanBeReachedMovedAndShown)
{
    CTestObject o;
    // The first number selects what is asked for, 0 the object itself and 1 a trajectory key; the
    // second is the key's index.
    C3dObject::SVertexRequest request{1, 1};
    C3dObject::SVertexAnswer answer;
    EXPECT_EQ(o.AcquireVertex(request, answer), 1);  // no trajectory yet
    EXPECT_EQ(o.AcquireVertex({0, 0}, answer), kNoErr);
    EXPECT_EQ(answer.object, &o);
    EXPECT_EQ(answer.value, nullptr);

    uint8_t changed = 0;
    const double t = 0.0;
    ASSERT_EQ(o.SetKeyAtTime(&t, &changed, 2), kNoErr);
    C3dObject::OffsetPositionKeys(&o, C3dVector(1, 1, 1));  // a single key is not moved
    auto* tl = dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
    ExpectVector(tl->KeyAt(0)->value.position, 0, 0, 0);
    EXPECT_FALSE(o.IsTrajectoryShown());

    // The key already at time 0 is replaced, not doubled, so index 1 is the key at time 1. It
    // moves from (2, 0, 0) to (2, 5, 0).
    ObjectChannelsKeyPositions(o, C3dVector(1, 0, 0), C3dVector(2, 0, 0));
    C3dObject::OffsetPositionKeys(&o, C3dVector(0, 5, 0));
    ExpectVector(tl->KeyAt(1)->value.position, 2, 5, 0);
    ASSERT_EQ(o.AcquireVertex(request, answer), kNoErr);
    // The answer points at the key's own value and not at a copy, so a write through it would
    // change the trajectory.
    EXPECT_EQ(answer.value, &tl->KeyAt(1)->value);
    EXPECT_EQ(o.AcquireVertex({1, 2}, answer), 1);
    EXPECT_EQ(o.ReleaseVertex(request, false), kNoErr);
    EXPECT_EQ(o.ReleaseVertex({2, 0}, false), 1);

    C3dObject::SetObjectFlags(0xC0, &o, false);
    EXPECT_FALSE(o.IsTrajectoryShown());
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectorySelected, &o, true);
    EXPECT_FALSE(o.IsTrajectoryShown());
    C3dObject::SetObjectFlags(C3dObject::kSelected, &o, true);
    EXPECT_TRUE(o.IsTrajectoryShown());

    // Channels with a single key take the members' values.
    CTestObject single;
    ASSERT_EQ(single.SetKeyAtTime(&t, &changed, 4), kNoErr);
    // The matrix is not rebuilt after this, so the stored (2, 3, 4) can only come from the
    // component.
    single.GetTransform().mainComponents.Scale.Set(2, 3, 4);
    ASSERT_EQ(single.StoreSingleKeyChannels(), kNoErr);
    auto* scale = dynamic_cast<w3dCVectorLTimeline*>(single.Timelines().Timeline(4));
    ExpectVector(scale->KeyAt(0)->value, 2, 3, 4);
}

TEST_F(ObjectChannelsTest, KeyedPlacementsRunAlongTheTrajectoryBetweenKeys)
{
    // Two smooth keys from the object's matrix: between them the object moves along the
    // Bezier of its trajectory, not by steps.
    CTestObject o;
    ObjectChannelsKeyPositions(o, C3dVector(), C3dVector(10, 0, 20));
    const double times[] = {0.0, 0.25, 0.5, 1.0};
    // The share of the way: both inner control points lie at the middle.
    const double share[] = {0.0, 1.5 * 0.25 * 0.75 + 0.25 * 0.25 * 0.25, 0.5, 1.0};
    for (int i = 0; i < 4; ++i) {
        uint8_t changed = 0;
        ASSERT_EQ(o.EvaluateTransformAtTime(&times[i], &changed, -1), kNoErr);
        const C34Matrix& m = o.GetTransform().mainMatrix;
        ExpectVector(C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]), 10 * share[i], 0, 20 * share[i]);
    }
}
