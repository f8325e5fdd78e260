/*
 * Checks how a ray that begins inside objects learns which medium surrounds it. The objects around
 * the eye are first collected into a stack, and starting a primary ray then sets its enclosing
 * object and, for a glass group, the member. Fake spheres with simple coordinates make the
 * expected answer easy to work out by hand. The last test covers the collection for threads, which
 * fills separate stacks and starts no ray.
 */
#include "quarn/scene/StartInside.h"

#include <gtest/gtest.h>

#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/tests/RenderFixtures.h"

namespace {

class StartInsideTest : public PooledTest {
protected:
    C3dBaseSpoolTable table;
    C3dRaytraceParm parms;

    // A primary ray from the camera on the single-thread path, after the camera stack was
    // collected at its origin.
    SRay PrimaryRay(const C3dVector& eye, const C3dVector& direction)
    {
        parms.SetTables(&table, nullptr, nullptr);
        // A failure here is recorded and the helper carries on, because the ASSERT macros cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(CollectEnclosingObjectsST(parms, eye));
        SRay ray;
        const C3dColor white(1, 1, 1);
        InitRayST(eye, direction, ray, nullptr, white, white, {0, 1e30}, nullptr, nullptr, -1);
        // StartInsideObjectsST receives nothing but the ray, so this pointer is its route to the
        // stack collected above and must be set first.
        ray.parameters = &parms;
        EXPECT_TRUE(StartInsideObjectsST(ray));
        return ray;
    }
};

}  // namespace

TEST_F(StartInsideTest, ACameraInsideASphereSeesEveryRayStartInIt)
{
    CFakeSphere water(C3dVector(0, 0, 0), 5), rock(C3dVector(20, 0, 0), 2);
    FillObjectTable(table, {&rock, &water});
    for (const C3dVector& d : {C3dVector(1, 0, 0), C3dVector(0, -1, 0), C3dVector(0.6, 0.8, 0)}) {
        const SRay ray = PrimaryRay(C3dVector(1, 1, 0), d);
        EXPECT_EQ(ray.enclosingObject, &water);
        EXPECT_EQ(ray.enclosingMember, nullptr);
    }
    // Three rays mean three collections, yet the stack and the counter still read one: each
    // collection starts afresh instead of piling up.
    EXPECT_EQ(parms.cameraStack.Count(), 1);
    EXPECT_EQ(water.InsideCounter(), 1u);
    EXPECT_EQ(rock.InsideCounter(), 0u);
}

TEST_F(StartInsideTest, ACameraInsideAGlassGroupStartsInTheMemberBehindIt)
{
    // Along +x from the eye: behind (-20, -18), left (-4, 2), right (10, 12).
    CFakeSphere behind(C3dVector(-20, 0, 0), 1), left(C3dVector(-2, 0, 0), 3), right(C3dVector(10, 0, 0), 1);
    CFakeGlassGroup glass;
    glass.members = {&behind, &left, &right};
    FillObjectTable(table, {&glass});
    const SRay ray = PrimaryRay(C3dVector(-1, 0, 0), C3dVector(1, 0, 0));
    EXPECT_EQ(ray.enclosingObject, &glass);
    // Distances are measured from the eye at x = -1, so the left sphere, spanning -5 to 1, becomes
    // (-4, 2). It is the one interval that contains 0.
    EXPECT_EQ(ray.enclosingMember, &left);
    EXPECT_EQ(glass.InsideCounter(), 1u);
}

TEST_F(StartInsideTest, NestedMediaGiveTheInnermostAsTheMedium)
{
    CFakeSphere sea(C3dVector(0, 0, 0), 50), bubble(C3dVector(1, 0, 0), 2);
    FillObjectTable(table, {&bubble, &sea});
    const SRay ray = PrimaryRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
    // Behind the eye along z the bubble is crossed at -sqrt(2² - 1²), about -1.73, and the sea at
    // -50, so the bubble is nearer. Both remain counted as entered.
    EXPECT_EQ(ray.enclosingObject, &bubble) << "the crossing behind the eye nearest to it";
    EXPECT_EQ(parms.workStack.Count(), 2);
    EXPECT_EQ(sea.InsideCounter(), 1u);
    EXPECT_EQ(bubble.InsideCounter(), 1u);
}

TEST_F(StartInsideTest, ACameraOutsideEverythingLeavesTheMediumEmpty)
{
    CFakeSphere ball(C3dVector(0, 0, 10), 1);
    CFakeSphere lamp(C3dVector(0, 0, 0), 5);
    lamp.family = FourCC("lght");  // not a visible light: never a medium
    CFakeSphere camera(C3dVector(0, 0, 0), 5, "camr");
    camera.family = FourCC("camr");
    // Like the lamp and the camera, this sphere contains the eye, so it is the flag set below, not
    // its position, that keeps it out. The ball is excluded by distance alone.
    CFakeSphere skipped(C3dVector(0, 0, 0), 5);
    C3dObject::SetAttributeFlag(0x40, &skipped, true);
    FillObjectTable(table, {&ball, &lamp, &camera, &skipped});
    ball.InsideCounter() = 1;  // left over from an earlier render
    const SRay ray = PrimaryRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
    EXPECT_EQ(ray.enclosingObject, nullptr);
    EXPECT_EQ(ray.enclosingMember, nullptr);
    EXPECT_EQ(parms.cameraStack.Count(), 0);
    for (CFakeSphere* o : {&ball, &lamp, &camera, &skipped})
        EXPECT_EQ(o->InsideCounter(), 0u);
}

TEST_F(StartInsideTest, TheThreadPathFillsEveryThreadsCameraStack)
{
    CFakeSphere water(C3dVector(0, 0, 0), 5);
    FillObjectTable(table, {&water});
    parms.SetTables(&table, nullptr, nullptr);
    *water.InsideCounterForThread(1) = 1;
    ASSERT_TRUE(CollectEnclosingObjectsMT(parms, C3dVector(1, 0, 0)));
    const uint32_t threads = GetProcessorCount();
    for (uint32_t t = 0; t < threads; ++t)
        EXPECT_EQ(parms.startStacks[t].Count(), 1) << t;
    // Checks each slot, not just those of running threads: the leftover 1 in slot 1 must be gone,
    // and collecting without starting a ray leaves no counter raised.
    for (uint32_t t = 0; t < kRenderThreadSlots; ++t)
        EXPECT_EQ(*water.InsideCounterForThread(int32_t(t)), 0u) << t;
    EXPECT_EQ(parms.cameraStack.Count(), 0) << "the single-thread stack is not the thread path's";
}
