/*
 * Tests the group object: how it merges its members' ray crossings into one solid, answers
 * nearest-hit and inside questions, caches bounds and crossings, stores its record and shares
 * workspaces. Most tests build a boolean group from scripted members, send a ray along x through
 * it and compare the distances that remain. Members count how often they are asked, which tells an
 * answer from the cache from a fresh computation. The single-thread and the per-thread calls keep
 * separate lists and caches. Settings shared by the whole program, such as the processor count,
 * are put back by the tests that change them.
 */
#include "quarn/scene/3dGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/MultiProcessor.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/BooleanWorkspace.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class GroupTest : public PooledTest {};

// A member whose crossings along any ray are scripted distances, whose box is given, and
// whose inside test is "x within [insideLo, insideHi]".
class CScriptedMember : public CTestObject {
public:
    // The type is a literal of four characters and its terminator, hence the array of 5.
    CScriptedMember(uint32_t roleBits, std::vector<double> distances, const char (&type)[5] = "sphr")
        : CTestObject(type), distances(std::move(distances))
    {
        C3dObject::SetAttributeFlag(roleBits | C3dGroup::kBooleanMember, this, true);
    }
    std::vector<double> distances;
    // Long in x and centred on the axis, so the test ray meets it unless a test moves it away.
    SBoundingBox box{{-100, -1, -1}, {100, 1, 1}};
    // The upper end lies below the lower one, so by default no point is inside.
    double insideLo = 0, insideHi = -1;
    bool unbounded = false;
    // Goes up once for each list filled; an answer served from a cache leaves it as it was.
    int tests = 0;
    int completions = 0;

    void ExtendBounds(SBoundingBox& b, const C34Matrix& m) const override
    {
        C3dVector p;
        ExtendBoundsByPoint(m.TransformPoint(box.min, p), b);
        ExtendBoundsByPoint(m.TransformPoint(box.max, p), b);
    }
    bool IsUnbounded() const override { return unbounded; }
    bool IntersectAll(SRay&) override { return Fill(Crossings()); }
    // The crossings go into the list of the ray's thread and not into the member's single-thread
    // list.
    bool IntersectAllMT(SRay& ray) override { return Fill(*CrossingsForThread(ray.threadIndex)); }
    void CompleteCrossing(SRay&, SCrossing& c) override
    {
        ++completions;
        // A mark that a test can find again in the merged list.
        c.hit.u = 0.5;
    }
    bool IsInside(const C3dVector& p) override { return p.x >= insideLo && p.x <= insideHi; }
    bool IsInsideMT(const C3dVector& p, int32_t) override { return IsInside(p); }

private:
    // Appends to the list without emptying it first, and stops with false at the first record that
    // does not fit.
    bool Fill(CCrossingList& list)
    {
        ++tests;
        for (double d : distances) {
            SCrossing c;
            c.distance = d;
            // All four pointers start at this member; the group moves some of them on when it
            // merges.
            c.object = c.shadingObject = c.sourceObject = c.enclosingObject = this;
            c.valid = 1;
            c.hit.objectPoint = C3dVector(d, 0, 0);
            if (!list.Grow(c, 1))
                return false;
        }
        return true;
    }
};

constexpr uint32_t kGroupPos = C3dObject::kPositiveRole, kGroupNeg = C3dObject::kNegativeRole,
                   kGroupInt = C3dObject::kIntersectingRole;

// Starts at x = -10, which matters to box tests only, since scripted distances ignore the origin.
// The id stays the same, so a new serial is what makes it a new ray to the caches.
SRay RayAlongX(uint32_t serial = 1)
{
    SRay r;
    r.origin = C3dVector(-10, 0, 0);
    r.direction = C3dVector(1, 0, 0);
    r.nearLimit = -1000;
    r.farLimit = 1000;
    r.id = 7;
    r.serial = serial;
    return r;
}

// A boolean group over the members, built and torn down with them.
struct SBooleanScene {
    C3dGroup group;
    // Held by pointer, so a reference returned by Add stays good when the vector grows.
    std::vector<std::unique_ptr<CScriptedMember>> members;

    CScriptedMember& Add(uint32_t role, std::vector<double> d)
    {
        members.push_back(std::make_unique<CScriptedMember>(role, std::move(d)));
        EXPECT_EQ(group.AddChild(members.back().get()), kNoErr);
        return *members.back();
    }
    // Both flags are needed: without the first IntersectAll refuses, without the second
    // IntersectNearest asks no member.
    SBooleanScene() { C3dObject::SetAttributeFlag(C3dGroup::kBooleanGroup | C3dGroup::kAnswersRayTests, &group, true); }
    ~SBooleanScene()
    {
        // Runs before the members are destroyed, so the group is not left with links to objects
        // that are gone.
        group.UnlinkChildren(true);
    }
    std::vector<double> Crossings()
    {
        std::vector<double> out;
        for (uint32_t i = 0; i < group.Crossings().Used(); ++i)
            out.push_back(group.Crossings()[i]->distance);
        return out;
    }
};

TEST_F(GroupTest, MemberCrossingsMergeIntoTheGroupsSolid)
{
    struct Member {
        uint32_t role;
        std::vector<double> d;
        bool missedByTheRay;
    };
    // A stretch of the ray is solid where it lies in a positive member, in no negative one and, if
    // there is an intersecting member, in that one too. A positive from 1 to 9 with a negative
    // from 4 to 6 is therefore entered at 1, left at 4, entered again at 6 and left at 9.
    struct Case {
        const char* name;
        std::vector<Member> members;
        std::vector<double> expected;
    } cases[] = {
        {"two overlapping positives", {{kGroupPos, {2, 6}, false}, {kGroupPos, {4, 8}, false}}, {2, 8}},
        {"two apart", {{kGroupPos, {2, 3}, false}, {kGroupPos, {5, 8}, false}}, {2, 3, 5, 8}},
        {"negative inside a positive", {{kGroupPos, {1, 9}, false}, {kGroupNeg, {4, 6}, false}}, {1, 4, 6, 9}},
        {"negative over the entry", {{kGroupPos, {3, 9}, false}, {kGroupNeg, {1, 5}, false}}, {5, 9}},
        {"negative covering all", {{kGroupPos, {3, 5}, false}, {kGroupNeg, {1, 9}, false}}, {}},
        {"intersecting outside every positive", {{kGroupPos, {1, 3}, false}, {kGroupInt, {5, 7}, false}}, {}},
        {"intersecting overlap", {{kGroupPos, {1, 5}, false}, {kGroupInt, {3, 7}, false}}, {3, 5}},
        {"intersecting that the ray misses", {{kGroupPos, {1, 5}, false}, {kGroupInt, {}, false}}, {}},
        {"a single crossing adds nothing", {{kGroupPos, {1, 5}, false}, {kGroupPos, {3}, false}}, {1, 5}},
        {"only a negative crossed", {{kGroupPos, {1, 5}, true}, {kGroupNeg, {2, 4}, false}}, {}},
        {"positive with one crossing only", {{kGroupPos, {4}, false}}, {}},
        // A member's record goes in before other members' records of its distance: one that
        // enters where another leaves unites with it. A grazing member enters and leaves at one
        // distance and keeps that order, so the members after it stay whole.
        {"touching positives unite", {{kGroupPos, {2, 5}, false}, {kGroupPos, {5, 8}, false}}, {2, 8}},
        {"a grazed member leaves the next whole", {{kGroupPos, {4, 4}, false}, {kGroupPos, {8, 9}, false}},
         {4, 4, 8, 9}},
        {"grazed on two members", {{kGroupPos, {4, 4}, false}, {kGroupPos, {6, 6}, false}, {kGroupPos, {8, 9}, false}},
         {4, 4, 6, 6, 8, 9}},
        {"a graze where another member enters",
         {{kGroupPos, {5, 5}, false}, {kGroupPos, {5, 8}, false}, {kGroupNeg, {6, 7}, false}},
         {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SBooleanScene scene;
        for (const Member& m : c.members) {
            CScriptedMember& added = scene.Add(m.role, m.d);
            // Far from the ray in y and z, so the member is passed over although it has crossings
            // scripted.
            if (m.missedByTheRay)
                added.box = SBoundingBox{{-100, 50, 50}, {100, 51, 51}};
        }
        SRay ray = RayAlongX();
        // True means that the crossings could be worked out, not that there are any: cases with an
        // empty result answer true as well.
        EXPECT_TRUE(scene.group.IntersectAll(ray)) << c.name;
        EXPECT_EQ(scene.Crossings(), c.expected) << c.name;
    }
}

TEST_F(GroupTest, CutSurfacesTakeThePositiveMaterialOnlyWhenAsked)
{
    for (bool take : {false, true}) {
        SBooleanScene scene;
        CScriptedMember& cube = scene.Add(kGroupPos, {1, 9});
        CScriptedMember& sphere = scene.Add(kGroupNeg, {4, 6});
        // The flag goes on the cutting member, not on the group or on the member being cut.
        if (take)
            C3dObject::SetAttributeFlag(C3dGroup::kTakeMaterial, &sphere, true);
        SRay ray = RayAlongX();
        ASSERT_TRUE(scene.group.IntersectAll(ray));
        ASSERT_EQ(scene.group.Crossings().Used(), 4u);
        // The merged distances are 1, 4, 6 and 9, so index 1 is where the ray passes from the cube
        // into the sphere.
        const SCrossing& cut = *scene.group.Crossings()[1];
        EXPECT_EQ(cut.object, &sphere);
        // The pointers moved on: enclosing <- source (the cube), source <- shading.
        EXPECT_EQ(cut.enclosingObject, &cube);
        EXPECT_EQ(cut.sourceObject, take ? &cube : &sphere);
        EXPECT_EQ(cut.shadingObject, take ? &cube : &sphere);
        const SCrossing& entry = *scene.group.Crossings()[0];
        EXPECT_EQ(entry.enclosingObject, &cube);
    }
}

TEST_F(GroupTest, CrossingTestsRunOnlyWhereTheyCan)
{
    SBooleanScene scene;
    CScriptedMember& plain = scene.Add(kGroupPos, {1, 5});
    CScriptedMember& skipped = scene.Add(kGroupPos, {2, 8});
    // A member with this bit set is left out without being asked, as its count of zero tests shows
    // below.
    C3dObject::SetAttributeFlag(0x400000, &skipped, true);
    CScriptedMember& notBoolean = scene.Add(kGroupPos, {0, 9});
    // The constructor marks each scripted member as a boolean member, so the mark has to be taken
    // off again.
    C3dObject::SetAttributeFlag(C3dGroup::kBooleanMember, &notBoolean, false);
    CScriptedMember& completing = scene.Add(kGroupPos, {6, 7});
    C3dObject::SetStateFlags(C3dGroup::kCompletesCrossings, &completing, true);
    // Boxes the ray misses: only the unbounded member is asked all the same.
    CScriptedMember& boxMissed = scene.Add(kGroupPos, {10, 11});
    boxMissed.box = SBoundingBox{{-100, 50, 50}, {100, 51, 51}};
    CScriptedMember& unbounded = scene.Add(kGroupPos, {12, 13});
    unbounded.box = boxMissed.box;
    unbounded.unbounded = true;
    SRay ray = RayAlongX();
    ASSERT_TRUE(scene.group.IntersectAll(ray));
    // Three members are left: the plain one gives 1 and 5, the completing one 6 and 7, the
    // unbounded one 12 and 13.
    EXPECT_EQ(scene.Crossings(), (std::vector<double>{1, 5, 6, 7, 12, 13}));
    EXPECT_EQ(boxMissed.tests, 0);
    EXPECT_EQ(unbounded.tests, 1);
    EXPECT_EQ(plain.tests, 1);
    EXPECT_EQ(skipped.tests, 0);
    EXPECT_EQ(notBoolean.tests, 0);
    // Once for each of its two crossings; the first of them, at distance 6, is index 2 of the
    // merged list.
    EXPECT_EQ(completing.completions, 2);
    EXPECT_EQ(scene.group.Crossings()[2]->hit.u, 0.5);

    C3dObject::SetAttributeFlag(C3dGroup::kBooleanGroup, &scene.group, false);
    EXPECT_FALSE(scene.group.IntersectAll(ray)) << "an ordinary group has no crossings";
    C3dGroup empty;
    C3dObject::SetAttributeFlag(C3dGroup::kBooleanGroup, &empty, true);
    // No members means no crossings, which is still a complete answer.
    EXPECT_TRUE(empty.IntersectAll(ray));
}

TEST_F(GroupTest, AListThatCannotGrowIsReportedNotRendered)
{
    SBooleanScene scene;
    scene.Add(kGroupPos, {1, 5});
    scene.Add(kGroupNeg, {2, 3});
    // With -1 this is the workspace that the single-thread calls work in, so changing its lists
    // affects the ray below.
    SBooleanWorkspace* ws = C3dGroup::SharedWorkspace(-1);
    ASSERT_NE(ws, nullptr);
    (void)ws->Clear();
    (void)ws->lists[kRoleNegative].Optimize();
    // Kept because the workspace is shared: the setting has to be back in place before the second
    // ray and for later groups.
    const uint32_t saved = ws->lists[kRoleNegative].Expansion();
    // The negative member's records now find no room, while the positive member's still do, so the
    // merge fails halfway.
    ws->lists[kRoleNegative].SetExpansion(0);
    SRayStatistics stats;
    SRay ray = RayAlongX();
    ray.statistics = &stats;
    EXPECT_FALSE(scene.group.IntersectAll(ray));
    EXPECT_EQ(stats.failures, 1u);
    EXPECT_EQ(scene.group.Crossings().Used(), 0u) << "no half-merged solid is rendered";
    ws->lists[kRoleNegative].SetExpansion(saved);
    EXPECT_TRUE(scene.group.IntersectAll(ray));
    // The same group recovers once the list can grow: 1 to 5 with 2 to 3 cut out.
    EXPECT_EQ(scene.Crossings(), (std::vector<double>{1, 2, 3, 5}));

    CBooleanCrossingList fixed(CDynParms(0, 0));
    SBooleanWorkspace own;
    own.lists[kRolePositive].SetExpansion(0);
    SCrossing c;
    int32_t running = 0;
    // The record is refused because the positive list may not grow, and the caller gets an error
    // code instead of a lost crossing.
    EXPECT_EQ(AddMemberCrossing(&c, kRolePositive, running, own, 0), kErrOutOfMemory);
    EXPECT_EQ(running, 0) << "the running index advances only for inserted records";
}

TEST_F(GroupTest, NearestHitsAndTheCrossingKeptForALaterSegment)
{
    SBooleanScene scene;
    CScriptedMember& m = scene.Add(kGroupPos, {3, 6});
    SRayStatistics stats;
    SRay ray = RayAlongX(10);
    ray.statistics = &stats;
    ray.nearLimit = 0;
    ray.farLimit = 2;  // the first segment ends before the crossing
    EXPECT_FALSE(scene.group.IntersectNearest(ray));
    // A miss still reports the crossing that lies ahead, so the ray holds 3 although its segment
    // ended at 2.
    EXPECT_EQ(ray.nearestLimit, 3.0);
    EXPECT_TRUE(scene.group.IsRayCached(ray));
    EXPECT_EQ(*scene.group.DeferredHitDistance(), 3.0);
    ray.farLimit = 5;  // the next segment reaches it: served from the cache
    ASSERT_TRUE(scene.group.IntersectNearest(ray));
    // Still one test: the second segment did not ask the member again.
    EXPECT_EQ(m.tests, 1);
    EXPECT_EQ(ray.hitDistance, 3.0);
    EXPECT_EQ(ray.hitObject, &scene.group);
    EXPECT_EQ(ray.hitPart, &m);
    EXPECT_EQ(ray.hit.objectPoint, C3dVector(3, 0, 0));
    // Equal to the cached distance of 3: the near limit itself does not count, otherwise a ray
    // going on from a hit would find the same surface again.
    ray.nearLimit = 3;
    EXPECT_FALSE(scene.group.IntersectNearest(ray)) << "a cached crossing at the start is a miss";
    EXPECT_EQ(stats.hits, 1u);
    // The first segment and the one that started on the crossing; only the segment in between was
    // a hit.
    EXPECT_EQ(stats.misses, 2u);

    SRay next = RayAlongX(11);
    next.nearLimit = 4;
    ASSERT_TRUE(scene.group.IntersectNearest(next)) << "a new ray computes the crossings again";
    // The crossing at 3 lies before the near limit of 4, so the point where the ray leaves the
    // member is the nearest hit.
    EXPECT_EQ(next.hitDistance, 6.0);
    EXPECT_EQ(m.tests, 2);

    SRay none = RayAlongX(12);
    // Past both crossings, at 3 and at 6, so nothing is left to hit.
    none.nearLimit = 7;
    EXPECT_FALSE(scene.group.IntersectNearest(none));
    EXPECT_TRUE(scene.group.IsBoundsMissCached(none));

    C3dObject::SetAttributeFlag(C3dGroup::kAnswersRayTests, &scene.group, false);
    SRay off = RayAlongX(13);
    EXPECT_FALSE(scene.group.IntersectNearest(off));
    // Three computations for the serials 10, 11 and 12, and none for 13.
    EXPECT_EQ(m.tests, 3) << "a group that does not answer ray tests asks no member";
}

TEST_F(GroupTest, ThreadPathsKeepTheirOwnCaches)
{
    // The thread tables are sized when the group is made: give it four render threads
    // whatever this machine has.
    const uint32_t saved = CMultiProcessor::GetNumberOfProcessors();
    CMultiProcessor::SetNumberOfProcessors(4);
    SBooleanScene scene;
    // Put back as soon as the group exists, since the number applies to the whole program and the
    // group keeps the slots it was made with.
    CMultiProcessor::SetNumberOfProcessors(saved);
    ASSERT_EQ(scene.group.ThreadSlots(), 4u);
    CScriptedMember& m = scene.Add(kGroupPos, {3, 6});
    SRay t3 = RayAlongX(20);
    t3.threadIndex = 3;
    t3.nearLimit = 0;
    t3.farLimit = 2;
    EXPECT_FALSE(scene.group.IntersectNearestMT(t3));
    EXPECT_TRUE(scene.group.IsRayCachedPerThread(t3));
    EXPECT_EQ(*scene.group.DeferredHitDistanceMT(3), 3.0);
    // The same ray with the same serial, only on another thread: a crossing cached for thread 3
    // must not answer for thread 2.
    SRay t2 = t3;
    t2.threadIndex = 2;
    EXPECT_FALSE(scene.group.IsRayCachedPerThread(t2));
    EXPECT_FALSE(scene.group.IsRayCached(t3)) << "the single-thread cache is untouched";
    t3.farLimit = 10;
    ASSERT_TRUE(scene.group.IntersectNearestMT(t3));
    // The longer segment was served from thread 3's cache.
    EXPECT_EQ(m.tests, 1);
    EXPECT_EQ(scene.group.CrossingsForThread(3)->Used(), 2u);
    EXPECT_EQ(scene.group.Crossings().Used(), 0u);
    // Slots run from 0 to ThreadSlots() - 1, so the count itself is the first index without one.
    EXPECT_EQ(scene.group.DeferredHitDistanceMT(int32_t(scene.group.ThreadSlots())), nullptr);
}

TEST_F(GroupTest, BelowTwoProcessorsThereAreNoThreadSlots)
{
    const uint32_t saved = CMultiProcessor::GetNumberOfProcessors();
    CMultiProcessor::SetNumberOfProcessors(1);
    C3dGroup g;
    CMultiProcessor::SetNumberOfProcessors(saved);
    EXPECT_EQ(g.ThreadSlots(), 0u);
    SRay ray = RayAlongX();
    // With no slots at all, even index 0 is out of range.
    ray.threadIndex = 0;
    C3dObject::SetAttributeFlag(C3dGroup::kBooleanGroup | C3dGroup::kAnswersRayTests, &g, true);
    // A checked build stops on the mistake; a release build answers no crossings and a miss.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(g.IntersectAllMT(ray)), "thread index");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(g.IntersectNearestMT(ray)), "thread index");
}

TEST_F(GroupTest, InsideTheCombinedSolid)
{
    struct Case {
        const char* name;
        double x;
        bool withIntersecting;
        bool inside;
    } cases[] = {
        {"in the positive only", 1, false, true},
        {"in the negative hole", 5, false, false},
        {"outside", 20, false, false},
        {"in positive and intersecting", 3, true, true},
        {"in positive, outside the intersecting", 1, true, false},
    };
    for (const Case& c : cases) {
        SBooleanScene scene;
        // No crossings are scripted, because these questions look only at the inside range.
        CScriptedMember& pos = scene.Add(kGroupPos, {});
        pos.insideLo = 0;
        pos.insideHi = 10;
        CScriptedMember& neg = scene.Add(kGroupNeg, {});
        neg.insideLo = 4;
        neg.insideHi = 6;
        if (c.withIntersecting) {
            CScriptedMember& in = scene.Add(kGroupInt, {});
            in.insideLo = 2;
            in.insideHi = 3.5;
        }
        // With the intersecting member, x = 3 lies in 0 to 10, outside 4 to 6 and in 2 to 3.5, so
        // it is inside; x = 1 fails the last range.
        EXPECT_EQ(scene.group.IsInside(C3dVector(c.x, 0, 0)), c.inside) << c.name;
        EXPECT_EQ(scene.group.IsInsideMT(C3dVector(c.x, 0, 0), 1), c.inside) << c.name;
        // A volume material weighs every point of a group fully, wherever it lies.
        EXPECT_EQ(scene.group.InsideValue(C3dVector(c.x, 0, 0)), 1.0) << c.name;
        EXPECT_EQ(scene.group.InsideValueMT(C3dVector(c.x, 0, 0), 1), 1.0) << c.name;
    }
    SBooleanScene hidden;
    CScriptedMember& pos = hidden.Add(kGroupPos, {});
    pos.insideHi = 10;
    // Its default range contains no point, so the group would answer false if this member counted.
    CScriptedMember& in = hidden.Add(kGroupInt, {});
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &in, true);
    EXPECT_TRUE(hidden.group.IsInside(C3dVector(1, 0, 0))) << "a hidden intersecting member counts for nothing";
    C3dObject::SetAttributeFlag(C3dGroup::kBooleanGroup, &hidden.group, false);
    // Without the boolean flag the group is no solid and contains no point.
    EXPECT_FALSE(hidden.group.IsInside(C3dVector(1, 0, 0)));
}

TEST_F(GroupTest, BoundsAreCachedUntilAChangeReachesTheGroup)
{
    C3dGroup empty;
    const SBoundingBox& local = empty.LocalBounds();
    // With no members the box is the origin, widened by 0.00001 on each side so that it has some
    // extent.
    EXPECT_EQ(local.min, C3dVector(-0.00001, -0.00001, -0.00001));
    EXPECT_EQ(local.max, C3dVector(0.00001, 0.00001, 0.00001));
    EXPECT_EQ(empty.WorldBounds().max, C3dVector(1e-7, 1e-7, 1e-7));

    SBooleanScene scene;
    CScriptedMember& a = scene.Add(kGroupPos, {});
    a.box = SBoundingBox{{1, 1, 1}, {2, 2, 2}};
    CScriptedMember& b = scene.Add(kGroupNeg, {});
    b.box = SBoundingBox{{5, 5, 5}, {6, 6, 6}};
    CScriptedMember& hiddenMember = scene.Add(kGroupPos, {});
    hiddenMember.box = SBoundingBox{{-50, -50, -50}, {-40, -40, -40}};
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hiddenMember, true);

    // The local box spans the positive and the negative member, from 1 to 6; the hidden one at -50
    // is left out.
    EXPECT_NEAR(scene.group.LocalBounds().min.x, 1 - 0.00001, 1e-12);
    EXPECT_NEAR(scene.group.LocalBounds().max.x, 6 + 0.00001, 1e-12);
    // World bounds: only members adding volume, from a zero box, widened by 0.1 percent.
    EXPECT_NEAR(scene.group.WorldBounds().min.x, 0 - 0.002, 1e-12);
    // Only the positive member counts here: from 0 to 2 the extent is 2, and 0.1 percent of it is
    // 0.002.
    EXPECT_NEAR(scene.group.WorldBounds().max.x, 2 + 0.002, 1e-12);

    a.box.max.x = 3;
    a.MarkDirty();
    EXPECT_NEAR(scene.group.LocalBounds().max.x, 6 + 0.00001, 1e-12);
    // This should bring the origin into the box, but setting a flag does not drop the cached one;
    // the member's notification below does.
    C3dObject::SetObjectFlags(C3dGroup::kShowOrigin, &scene.group, true);
    EXPECT_NEAR(scene.group.LocalBounds().min.x, 1 - 0.00001, 1e-12) << "still cached";
    (void)a.NotifyChanged(C3dObject::NextSerial(), 1);
    EXPECT_FALSE(scene.group.LocalBoundsValid()) << "the member told its parent";
    EXPECT_FALSE(scene.group.WorldBoundsValid());
    EXPECT_NEAR(scene.group.LocalBounds().min.x, -0.00001, 1e-12) << "the origin is included";
    // The member now reaches 3, and 0.1 percent of that is 0.003.
    EXPECT_NEAR(scene.group.WorldBounds().max.x, 3 + 0.003, 1e-12);
    scene.group.MarkDirty();
    EXPECT_FALSE(scene.group.LocalBoundsValid());
    // Marking the group itself drops only its local box; a change reported by a member drops both.
    EXPECT_TRUE(scene.group.WorldBoundsValid());
}

TEST_F(GroupTest, BoundingBoxModeHitsTheGroupsBox)
{
    SBooleanScene scene;
    // No crossings are scripted, so a hit can come only from the box.
    CScriptedMember& a = scene.Add(kGroupPos, {});
    a.box = SBoundingBox{{1, -1, -1}, {3, 1, 1}};
    SRay ray = RayAlongX();
    ray.boxMode = 1;
    ray.nearLimit = 0;
    ASSERT_TRUE(scene.group.IntersectNearest(ray));
    // From x = -10 to the near face at 1, which the widening moved out by 0.00001.
    EXPECT_NEAR(ray.hitDistance, 11 - 0.00001, 1e-9);
    EXPECT_EQ(ray.hitObject, &scene.group);
    // The box belongs to the group as a whole, so no member is named as the part that was hit.
    EXPECT_EQ(ray.hitPart, nullptr);
    EXPECT_EQ(ray.hit.objectNormal, C3dVector(1, 0, 0)) << "positive for both planes of an axis";
    SRay past = ray;
    // At y = 5 the ray passes beside the box, which reaches from -1 to 1.
    past.origin = C3dVector(-10, 5, 0);
    EXPECT_FALSE(scene.group.IntersectNearest(past));
    SRay shortRay = ray;
    // The far limit of 5 ends the ray before the box at about 11.
    shortRay.farLimit = 5;
    EXPECT_FALSE(scene.group.IntersectNearest(shortRay));
}

TEST_F(GroupTest, RecordsCarryATrailingWord)
{
    C3dGroup g;
    EXPECT_EQ(g.PersistentSize(), 1292u);
    g.SetName("rocks");
    std::vector<uint8_t> block(g.PersistentSize());
    uint32_t offset = 0;
    ASSERT_EQ(g.WriteRecord(block.data(), uint32_t(block.size()), offset), kNoErr);
    EXPECT_EQ(offset, 1292u);
    int32_t word;
    // The trailing word takes the last four bytes: 1288 + 4 = 1292.
    std::memcpy(&word, block.data() + 1288, 4);
    EXPECT_EQ(word, 1);
    offset = 0;
    // Two bytes short, which cuts into the trailing word only; the whole write is still refused.
    EXPECT_EQ(g.WriteRecord(block.data(), 1290, offset), kErrBufferSize);

    C3dGroup r;
    // Set beforehand, and the bounds are cached on the next line, to show that a read replaces the
    // flags and drops the old box.
    C3dObject::SetAttributeFlag(0x400000, &r, true);
    (void)r.LocalBounds();
    offset = 0;
    ASSERT_EQ(r.ReadRecord(block.data(), uint32_t(block.size()), offset), kNoErr);
    EXPECT_EQ(offset, 1292u);
    EXPECT_STREQ(r.Name(), "rocks");
    EXPECT_EQ(r.AttributeFlags() & 0x400000, 0u);
    EXPECT_FALSE(r.LocalBoundsValid());
    offset = 0;
    EXPECT_EQ(r.ReadRecord(block.data(), 1290, offset), kErrDamagedData);
}

TEST_F(GroupTest, MembersQuestions)
{
    C3dGroup g, sub;
    CTestObject mesh("tmsh"), mesh2("tmsh"), sphere("sphr");
    ASSERT_EQ(g.AddChild(&mesh), kNoErr);
    ASSERT_EQ(g.AddChild(&sub), kNoErr);
    ASSERT_EQ(sub.AddChild(&mesh2), kNoErr);
    EXPECT_TRUE(g.IsMeshBased());
    // Counts the meshes at both levels, but not the subgroup itself.
    EXPECT_EQ(g.PrimitiveCount(), 2u);
    ASSERT_EQ(sub.AddChild(&sphere), kNoErr);
    // A single visible member of another type, even one level down, is enough to change the
    // answer.
    EXPECT_FALSE(g.IsMeshBased());
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &sphere, true);
    EXPECT_TRUE(g.IsMeshBased());
    EXPECT_EQ(g.PrimitiveCount(), 2u);
    EXPECT_FALSE(g.IsClosed());
    C3dObject::SetAttributeFlag(C3dGroup::kBooleanGroup | C3dGroup::kUnbounded, &g, true);
    EXPECT_TRUE(g.IsClosed());
    EXPECT_TRUE(g.IsUnbounded());
    // The members were declared after the groups and so are destroyed first; the links are cut
    // while everything is still alive.
    g.UnlinkChildren(true);
    sub.UnlinkChildren(true);
}

TEST_F(GroupTest, NewGroupsAreNumberedPastTheLargestNumberInTheTable)
{
    C3dBaseSpoolTable table;
    EXPECT_EQ(NextGroupNumber(table), 1) << "no group yet";
    C3dGroup three, seven;
    three.SetGroupNumber(3);
    seven.SetGroupNumber(7);
    CTestObject other("sphr");
    {
        // The hold ends with this block, before the table is read for the next number.
        CHolder hold(&table, true, true);
        for (C3dBase* e : {static_cast<C3dBase*>(&three), static_cast<C3dBase*>(&other),
                           static_cast<C3dBase*>(&seven)})
            ASSERT_TRUE(table.Grow(e, 1));
    }
    // The largest number is 7, so 8 comes next; the sphere among the entries is no group and plays
    // no part.
    EXPECT_EQ(NextGroupNumber(table), 8);
    seven.SetGroupNumber(2);
    // The numbers are now 3 and 2, and the largest gives 4 although the group with 2 stands last
    // in the table.
    EXPECT_EQ(NextGroupNumber(table), 4) << "the largest number, not the last one";
}

TEST_F(GroupTest, SharedWorkspacesOutliveARunningRender)
{
    // The count and the workspaces are common to all groups, so the test works only if no other
    // group is alive.
    ASSERT_EQ(C3dGroup::LiveGroups(), 0u);
    EXPECT_FALSE(C3dGroup::WorkspacesExist());
    {
        C3dGroup g;
        EXPECT_TRUE(C3dGroup::WorkspacesExist());
        EXPECT_EQ(C3dGroup::LiveGroups(), 1u);
    }
    // The last group to go takes the workspaces with it, provided no render is running.
    EXPECT_FALSE(C3dGroup::WorkspacesExist());
    C3dObjectTransform::sRenderRunning = true;
    { C3dGroup g; }
    EXPECT_TRUE(C3dGroup::WorkspacesExist()) << "render threads may still be using them";
    // Clearing the flag is followed by one more group, whose end frees the workspaces that were
    // kept.
    C3dObjectTransform::sRenderRunning = false;
    { C3dGroup g; }
    EXPECT_FALSE(C3dGroup::WorkspacesExist());
}

}  // namespace
