#include "quarn/scene/WorldKeys.h"

#include <gtest/gtest.h>

#include "quarn/anim/TimelineBase.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class WorldKeysTest : public PooledTest {
protected:
    // A position key of the object at time t with the translation p.
    static void KeyAt(C3dObject& o, double t, const C3dVector& p)
    {
        C34Matrix& m = o.GetTransform().mainMatrix;
        m.m[3][0] = p.x;
        m.m[3][1] = p.y;
        m.m[3][2] = p.z;
        o.GetTransform().mainComponents.Position.position = p;
        uint8_t changed = 0;
        ASSERT_EQ(o.SetKeyAtTime(&t, &changed, 2), kNoErr);
    }
    static C3dVector WorldAt(C3dObject& o, double t)
    {
        uint8_t changed = 0;
        if (C3dObject* p = o.Parent())
            (void)p->EvaluateTransformAtTime(&t, &changed, -1);
        (void)o.EvaluateTransformAtTime(&t, &changed, -1);
        o.GetTransform().validBits = 0;
        if (C3dObject* p = o.Parent())
            p->GetTransform().validBits = 0;
        C3dVector at;
        return o.GetWorldPosition(at);
    }
};

// The child keyed at 0 and 2, its old parent at 1 (and again 1e-11 after 2): one record per
// time with the channels keyed there, the parts and world placement at that time; re-parenting
// keeps the world motion at every one of those times.
TEST_F(WorldKeysTest, TheKeyTimesOfTheChainGiveOneRecordEachAndKeepTheWorldMotionUnderANewParent)
{
    CTestObject parent, child, other;
    KeyAt(parent, 1.0, C3dVector(0, 0, 0));
    KeyAt(parent, 2.0 + 1e-11, C3dVector(4, 0, 0));
    ASSERT_EQ(parent.AddChild(&child), kNoErr);
    KeyAt(child, 0.0, C3dVector(1, 0, 0));
    KeyAt(child, 2.0, C3dVector(1, 2, 0));
    KeyAt(other, 0.0, C3dVector(0, 0, 3));
    const C3dVector before[3] = {WorldAt(child, 0.0), WorldAt(child, 1.0), WorldAt(child, 2.0)};

    CWorldKeyTable table;
    ASSERT_EQ(CaptureWorldKeys(&child, table), kNoErr);
    ASSERT_EQ(table.size(), 3u);
    const double times[3] = {0.0, 1.0, 2.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(table[i].time, times[i], 1e-10) << i;
        EXPECT_EQ(table[i].channels, 4) << "position keys only: bit 4";
        EXPECT_EQ(table[i].world.m[3][0], before[i].x) << i;
        EXPECT_EQ(table[i].world.m[3][1], before[i].y) << i;
    }
    EXPECT_EQ(table[2].parts.Position.position.y, 2.0) << "the child's own parts at 2";

    ASSERT_EQ(child.LinkToParent(&other, true, false), kNoErr);
    for (size_t i = 0; i < 3; ++i) {
        const C3dVector now = WorldAt(child, times[i]);
        EXPECT_NEAR(now.x, before[i].x, 1e-9) << i;
        EXPECT_NEAR(now.y, before[i].y, 1e-9) << i;
        EXPECT_NEAR(now.z, before[i].z, 1e-9) << i;
    }
    EXPECT_EQ(child.Timelines().Timeline(2)->KeyCount(), 3u);
    (void)child.LinkToParent(nullptr, false, false);
}

} // namespace
