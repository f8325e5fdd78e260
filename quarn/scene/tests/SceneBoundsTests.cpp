/*
 * Computes the box around a scene's objects and rebuilds one thread's stack of enclosing objects,
 * checking both against scripted boxes and crossings. The bounds tests fill a spool table, pass it
 * to the parms through SetTables and read worldBounds and cameraBounds. The stack tests push
 * entries on startStacks[kThread], call UpdateInsideStackMT with a ray of the same thread, then
 * read that thread's working stack, the ray's enclosing fields and the per-thread inside counters.
 * One test puts the table behind a fake file to make reading it back fail.
 */
#include "quarn/scene/SceneBounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/tests/FakeEntryFile.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class SceneBoundsTest : public PooledTest {};

// An object with a set world box and set crossings (each with the object crossed).
class CScriptedObject : public CTestObject {
public:
    explicit CScriptedObject(const char (&type)[5] = "sphr") : CTestObject(type) {}
    SBoundingBox box{{0, 0, 0}, {1, 1, 1}};
    // Signed distances along the ray, where a negative one lies behind its start. A null object
    // stands for this object itself.
    std::vector<std::pair<double, C3dObject*>> crossings;
    // Counts calls of IntersectAllMT, which tells an object that was skipped from one that was
    // tested and had no crossings.
    int tests = 0;

    const SBoundingBox& WorldBounds() override { return box; }
    bool IntersectAllMT(SRay& ray) override
    {
        ++tests;
        // The list belongs to the ray's thread, so a ray with another index would put the
        // crossings where the code under test does not look.
        CCrossingList* list = CrossingsForThread(ray.threadIndex);
        for (auto [d, o] : crossings) {
            SCrossing c;
            c.distance = d;
            c.object = o ? o : this;
            (void)list->Grow(c, 1);
        }
        return !crossings.empty();
    }
};

void SceneBoundsFill(C3dBaseSpoolTable& table, std::initializer_list<C3dObject*> objects)
{
    // The hold spans all the appends. A failed ASSERT leaves just this helper: the test is marked
    // failed, but its body goes on.
    CHolder hold(&table, true, true);
    for (C3dObject* o : objects)
        ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
}

// Not zero, so per-thread state that landed in slot 0 by mistake would show up in the checks.
constexpr int32_t kThread = 3;

SRay RayOfThread()
{
    SRay ray;
    ray.threadIndex = kThread;
    return ray;
}

} // namespace

TEST_F(SceneBoundsTest, BoundsOfTheTableInWorldAndCameraSpace)
{
    C3dRaytraceParm parms;
    C3dBaseSpoolTable table;
    parms.SetTables(&table, nullptr, nullptr);
    // An empty table is a success. Its box stays inverted, min at +infinity and max at -infinity,
    // so joining a first real box to it gives that box.
    ASSERT_TRUE(ComputeSceneBounds(parms));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(parms.worldBounds.min.x, inf);
    EXPECT_EQ(parms.worldBounds.max.z, -inf);
    EXPECT_EQ(parms.cameraBounds.min.y, inf);

    CScriptedObject a, b, excluded, empty;
    a.box = {{-1, 0, 2}, {1, 1, 3}};
    b.box = {{0, -5, 0}, {4, 0, 1}};
    excluded.box = {{-100, -100, -100}, {100, 100, 100}};
    // Attribute 0x400000 keeps the object out of the bounds; otherwise its box would push the
    // result out to 100 on every side.
    C3dObject::SetAttributeFlag(0x400000, &excluded, true);
    empty.box = C3dObject::ResetBox();
    SceneBoundsFill(table, {&a, &excluded, &empty, &b});
    // A pure shift moves the joined box as a whole: (-1, -5, 0) becomes (9, 15, 30) and (4, 1, 3)
    // becomes (14, 21, 33).
    parms.cameraInverse.Translate(10, 20, 30);
    ASSERT_TRUE(ComputeSceneBounds(parms));
    EXPECT_EQ(parms.worldBounds.min, C3dVector(-1, -5, 0));
    EXPECT_EQ(parms.worldBounds.max, C3dVector(4, 1, 3));
    EXPECT_EQ(parms.cameraBounds.min, C3dVector(9, 15, 30));
    EXPECT_EQ(parms.cameraBounds.max, C3dVector(14, 21, 33));

    // Turned 45 degrees about Z, the camera box needs every corner of the world box, not
    // only its two extreme ones: x' = (x - y) / sqrt 2, y' = (x + y) / sqrt 2.
    C3dRaytraceParm turned;
    C3dBaseSpoolTable one;
    SceneBoundsFill(one, {&a});
    turned.SetTables(&one, nullptr, nullptr);
    const double r = std::sqrt(0.5);
    // Points multiply as row vectors, so row 0 is where the x axis goes. With x in -1..1 and y in
    // 0..1, corner (-1, 1) gives x' = -2r and corner (1, 0) gives x' = r. The min and max corners
    // alone would give just -r and 0.
    turned.cameraInverse.m[0][0] = r, turned.cameraInverse.m[0][1] = r;
    turned.cameraInverse.m[1][0] = -r, turned.cameraInverse.m[1][1] = r;
    ASSERT_TRUE(ComputeSceneBounds(turned));
    EXPECT_NEAR(turned.cameraBounds.min.x, -2 * r, 1e-12);
    EXPECT_NEAR(turned.cameraBounds.max.x, r, 1e-12);
    EXPECT_NEAR(turned.cameraBounds.min.y, -r, 1e-12);
    EXPECT_NEAR(turned.cameraBounds.max.y, 2 * r, 1e-12);
    EXPECT_EQ(turned.cameraBounds.min.z, 2.0);
}

class SceneBoundsFileTest : public TestFolder {};

TEST_F(SceneBoundsFileTest, ATableThatCannotBeReadBackGivesNoBounds)
{
    CFakeEntryFile file(Path("objects"), 5);
    C3dBaseSpoolTable table;
    ASSERT_TRUE(table.Link(&file, nullptr));
    CScriptedObject a;
    SceneBoundsFill(table, {&a});
    // The purge drops the entries from memory, so the next use of the table has to read them from
    // the file.
    ASSERT_TRUE(table.Purge());
    file.failReads = kErrEndOfFile;
    C3dRaytraceParm parms;
    parms.SetTables(&table, nullptr, nullptr);
    EXPECT_FALSE(ComputeSceneBounds(parms));
    // The failed attempt does no lasting harm: the same parms and table succeed once reads work
    // again.
    file.failReads = 0;
    EXPECT_TRUE(ComputeSceneBounds(parms));
    EXPECT_EQ(parms.worldBounds.max, C3dVector(1, 1, 1));
    EXPECT_TRUE(table.Unlink(true));
}

// A single entry that is no group leaves nothing to choose or sort, so it is copied with its
// distance of 2.5 and no intersection is run. The inside counter still goes up, for this thread
// alone.
TEST_F(SceneBoundsTest, ALoneEntryThatIsNotAGroupStaysUntested)
{
    C3dRaytraceParm parms;
    CScriptedObject sphere;
    ASSERT_TRUE(parms.startStacks[kThread].Push(&sphere, 4, 2.5));
    SRay ray = RayOfThread();
    ASSERT_TRUE(UpdateInsideStackMT(parms, ray));
    const C3dObjectStack& w = parms.workingStacks[kThread];
    ASSERT_EQ(w.Count(), 1);
    EXPECT_EQ(w[0].distance, 2.5);
    EXPECT_EQ(sphere.tests, 0);
    EXPECT_EQ(ray.enclosingObject, &sphere);
    EXPECT_EQ(ray.enclosingSubObject, 4);
    EXPECT_EQ(*sphere.InsideCounterForThread(kThread), 1u);
    EXPECT_EQ(*sphere.InsideCounterForThread(0), 0u);
}

TEST_F(SceneBoundsTest, ALoneGroupKeepsTheMemberBehindTheStartOrLeaves)
{
    C3dRaytraceParm parms;
    CScriptedObject group("grou"), member, other;
    group.crossings = {{-2.0, &other}, {-1.0, &member}, {3.0, &other}};
    ASSERT_TRUE(parms.startStacks[kThread].Push(&group, 0, 7.0));
    SRay ray = RayOfThread();
    ASSERT_TRUE(UpdateInsideStackMT(parms, ray));
    ASSERT_EQ(parms.workingStacks[kThread].Count(), 1);
    EXPECT_EQ(parms.workingStacks[kThread][0].member, &member); // the last crossing behind the start
    // The entry keeps the distance it was pushed with; the -1.0 of the chosen crossing just
    // selects the member.
    EXPECT_EQ(parms.workingStacks[kThread][0].distance, 7.0);
    EXPECT_EQ(ray.enclosingMember, &member);

    // All crossings at or beyond the start (a group entered with a sub-object id of its own
    // leaves too); the ray's pair is left as it was.
    for (int32_t sub : {0, 6}) {
        // Without the reset a second push would make two entries and take the path for several
        // entries instead.
        parms.startStacks[kThread].Reset();
        ASSERT_TRUE(parms.startStacks[kThread].Push(&group, sub, 7.0));
        // A crossing at exactly 0.0 does not count as behind the start, so neither of these keeps
        // the group on the stack.
        group.crossings = {{0.0, &member}, {3.0, &member}};
        SRay before = RayOfThread();
        before.enclosingObject = &other;
        ASSERT_TRUE(UpdateInsideStackMT(parms, before));
        EXPECT_EQ(parms.workingStacks[kThread].Count(), 0) << sub;
        EXPECT_EQ(before.enclosingObject, &other);
    }
}

// Each entry takes its last negative crossing as its new distance: -1 for near, -3 out of {-9, -3,
// 8} for far, and -5 for the group. Ascending order then puts the nearest surface on top, and that
// entry becomes the ray's enclosing object.
TEST_F(SceneBoundsTest, SeveralEntriesAreRetestedAndSortedByDistance)
{
    C3dRaytraceParm parms;
    CScriptedObject near, far, gone, group("grou"), member;
    near.crossings = {{-1.0, nullptr}, {4.0, nullptr}};
    far.crossings = {{-9.0, nullptr}, {-3.0, nullptr}, {8.0, nullptr}};
    gone.crossings = {{2.0, nullptr}};
    group.crossings = {{-5.0, &member}};
    C3dObject::SetAttributeFlag(0x1, &gone, true); // not traced: no crossings, so it leaves
    gone.crossings = {{-4.0, nullptr}};
    C3dObjectStack& start = parms.startStacks[kThread];
    // The top entry leaves: the entries below it are still tested.
    for (auto [o, d] : {std::pair<C3dObject*, double>{&far, 0.0}, {&near, 0.0}, {&group, 0.0}, {&gone, 0.0}})
        ASSERT_TRUE(start.Push(o, 0, d));
    SRay ray = RayOfThread();
    ASSERT_TRUE(UpdateInsideStackMT(parms, ray));
    const C3dObjectStack& w = parms.workingStacks[kThread];
    ASSERT_EQ(w.Count(), 3);
    // The attribute is looked at before any intersection, so the scripted crossing at -4 is not
    // even asked for.
    EXPECT_EQ(gone.tests, 0);
    EXPECT_EQ(w[0].object, &group);
    EXPECT_EQ(w[0].distance, -5.0);
    EXPECT_EQ(w[0].member, &member);
    EXPECT_EQ(w[1].object, &far);
    EXPECT_EQ(w[1].distance, -3.0);
    EXPECT_EQ(w[2].object, &near);
    EXPECT_EQ(w[2].distance, -1.0);
    EXPECT_EQ(ray.enclosingObject, &near);
    for (CScriptedObject* o : {&near, &far, &group})
        EXPECT_EQ(*o->InsideCounterForThread(kThread), 1u);
    EXPECT_EQ(*gone.InsideCounterForThread(kThread), 0u);
    // The start stack is the tracer's: it is not touched.
    EXPECT_EQ(start.Count(), 4);
}
