#include "quarn/edit/Displacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class DisplacementTest : public PooledTest {
protected:
    // Three objects at different places, sizes and turns, each an entry of the table.
    void SetUp() override
    {
        PooledTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            C3dObjectTransform& tb = objects[i].GetTransform();
            STransformComponents& parts = tb.mainComponents;
            parts.Init();
            parts.Position.position = C3dVector(i, 2.0 * i, -i);
            parts.Scale = C3dVector(1.0 + i, 2.0, 0.5);
            (void)parts.Rotation.SetAxisAngle(C3dVector(0.0, 1.0, 0.0), 0.3 * i);
            (void)tb.MainPartsToMatrix();
            SOrigObjInfo info;
            info.object = &objects[i];
            info.startMatrix = tb.mainMatrix;
            ASSERT_TRUE(table.Grow(info, 1));
        }
        jitter.table = &table;
    }
    // Steps of the drag, each of dx pixels, as the randomize control makes them.
    void Drag(std::initializer_list<int> steps)
    {
        for (int dx : steps) {
            jitter.amount = dx;
            jitter.rotationAmount += float(dx);
            ASSERT_EQ(jitter.ApplyToAll(true), 0);
        }
    }
    static STransformComponents Parts(CTestObject& o)
    {
        STransformComponents parts;
        o.GetTransform().mainMatrix.Decompose(parts);
        return parts;
    }
    static void ExpectNear(const C3dVector& a, const C3dVector& b, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-9) << what;
        EXPECT_NEAR(a.y, b.y, 1e-9) << what;
        EXPECT_NEAR(a.z, b.z, 1e-9) << what;
    }

    CTestObject objects[3];
    CDynTable<SOrigObjInfo> table;
    CDisplacement jitter;
};

} // namespace

// A drag that comes back to where it started leaves positions and rotations as they were: both
// follow the summed motion. On the way the objects moved and turned.
TEST_F(DisplacementTest, ADragBackToItsStartRestoresPositionsAndRotations)
{
    jitter.scaleOff = true;
    std::vector<STransformComponents> before;
    for (CTestObject& o : objects)
        before.push_back(Parts(o));
    ASSERT_EQ(jitter.Prepare(), 0);
    ASSERT_EQ(jitter.records.Used(), 3u);
    Drag({10, 25});
    const STransformComponents moved = Parts(objects[1]);
    EXPECT_GT(std::fabs(moved.Position.position.x - before[1].Position.position.x) +
                  std::fabs(moved.Position.position.z - before[1].Position.position.z),
              0.0);
    EXPECT_GT(std::fabs(moved.Rotation.w - before[1].Rotation.w), 1e-6) << "turned on the way";
    Drag({-5, -30});
    for (int i = 0; i < 3; ++i) {
        const STransformComponents now = Parts(objects[i]);
        ExpectNear(now.Position.position, before[size_t(i)].Position.position, "position");
        ExpectNear(now.Scale, before[size_t(i)].Scale, "scale off");
        EXPECT_NEAR(std::fabs(now.Rotation.w), std::fabs(before[size_t(i)].Rotation.w), 1e-9);
        EXPECT_NEAR(std::fabs(now.Rotation.y), std::fabs(before[size_t(i)].Rotation.y), 1e-9);
    }
}

// Scale changes once per step by the object's own factor (0.95 .. 1.05), whatever the step's
// length: +10 then -10 puts it back, two steps right grow it by the factor squared.
TEST_F(DisplacementTest, EachStepMultipliesOrDividesTheScaleByTheObjectsFactor)
{
    jitter.rotationOff = true;
    ASSERT_EQ(jitter.Prepare(), 0);
    const C3dVector start = Parts(objects[2]).Scale;
    const double f = jitter.records[2]->random.Scale.x;
    EXPECT_GE(f, 0.95);
    EXPECT_LE(f, 1.05);
    Drag({10});
    EXPECT_NEAR(Parts(objects[2]).Scale.x, start.x * f, 1e-9);
    Drag({-10});
    ExpectNear(Parts(objects[2]).Scale, start, "+10 then -10");
    Drag({1, 40});
    EXPECT_NEAR(Parts(objects[2]).Scale.y, start.y * f * f, 1e-9);
}

// Keep height holds y; upward only makes every random y offset positive; a locked object and
// a missing table are left alone.
TEST_F(DisplacementTest, TheModesHoldHeightOrPushUpwardAndLockedObjectsStayPut)
{
    jitter.rotationOff = jitter.scaleOff = true;
    jitter.keepHeight = true;
    C3dObject::SetObjectFlags(C3dObject::kLockBit, &objects[0], true);
    const C34Matrix locked = objects[0].GetTransform().mainMatrix;
    ASSERT_EQ(jitter.Prepare(), 0);
    const double y1 = Parts(objects[1]).Position.position.y;
    Drag({20, 20});
    EXPECT_NEAR(Parts(objects[1]).Position.position.y, y1, 1e-12) << "keep height";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(objects[0].GetTransform().mainMatrix.m[r][c], locked.m[r][c]) << "locked";

    CDisplacement upward;
    upward.table = &table;
    upward.upwardOnly = true;
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(upward.Prepare(), 0);
        for (uint32_t i = 0; i < upward.records.Used(); ++i) {
            EXPECT_GE(upward.records[i]->random.Position.position.y, 0.0);
            EXPECT_LE(upward.records[i]->random.Position.position.y, 2.0);
            const w3dCQuatL& q = upward.records[i]->random.Rotation;
            EXPECT_NEAR(q.SquaredNorm(), 1.0, 1e-9) << "a unit rotation";
        }
    }
    CDisplacement none;
    EXPECT_EQ(none.Prepare(), 0);
    EXPECT_EQ(none.ApplyToAll(true), 6);
}
