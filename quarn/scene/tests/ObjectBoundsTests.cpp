/*
 * Exercises C3dObject's cached bounds, trajectory picking, map names, ray caches and state bits.
 * The picking tests share one path: ObjectBoundsKeyPositions records keys on timeline 2 and shows
 * the trajectory, PickRay builds a ray, and HitTestTrajectory writes its hit back into that same
 * ray. The map name tests must install the application's resource file before NameMaps is called.
 * The debug-only test at the end raises the static sRenderRunning, which is shared by the whole
 * process, so it lowers the flag again in each round.
 */
#include "quarn/scene/3dObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/MapList.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ObjectBoundsTest : public PooledTest {};

// A unit cube about the object's origin that counts how often its bounds are computed.
class CObjectBoundsBoxObject : public CTestObject {
public:
    // Mutable because ExtendBounds is const; the tests read it to tell a cached box from a
    // recomputed one.
    mutable int extends = 0;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override
    {
        ++extends;
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i pick the corner's signs: i = 5 has bits 0 and 2 set and
            // gives (0.5, -0.5, 0.5).
            C3dVector p((i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5), q;
            ExtendBoundsByPoint(m.TransformPoint(p, q), box);
        }
    }
};

// Changes the position component and rebuilds the matrix, but marks nothing stale. A caller that
// has already read the bounds must call MarkDirty to see the move.
void MoveTo(C3dObject& o, const C3dVector& p)
{
    o.GetTransform().mainComponents.Position.position = p;
    o.RebuildTransformMatrix();
}

TEST_F(ObjectBoundsTest, WorldBoundsAreComputedOnceAfterEachChange)
{
    CObjectBoundsBoxObject o;
    MoveTo(o, {10, 0, 0});
    const SBoundingBox& first = o.WorldBounds();
    EXPECT_EQ(first.min, C3dVector(9.5, -0.5, -0.5));
    EXPECT_EQ(first.max, C3dVector(10.5, 0.5, 0.5));
    (void)o.WorldBounds();
    EXPECT_EQ(o.extends, 1);

    MoveTo(o, {0, 3, 0});
    (void)o.WorldBounds();
    // The matrix has moved, yet the box from (10, 0, 0) is still served, because WorldBounds looks
    // at the stale bit and not at the matrix.
    EXPECT_EQ(o.extends, 1) << "a change that set no stale bit is not seen";
    o.MarkDirty();
    EXPECT_EQ(o.WorldBounds().min, C3dVector(-0.5, 2.5, -0.5));
    (void)o.WorldBounds();
    EXPECT_EQ(o.extends, 2);

    // The frame bounds stay under the origin matrix alone.
    EXPECT_EQ(o.FrameBounds().max, C3dVector(0.5, 0.5, 0.5));
    (void)o.FrameBounds();
    // Frame and world bounds are cached apart: the first FrameBounds call adds one computation and
    // the second adds none.
    EXPECT_EQ(o.extends, 3);
    (void)o.NotifyChanged(C3dObject::NextSerial(), 1);
    (void)o.WorldBounds();
    // NotifyChanged with a fresh serial makes the world bounds stale just as MarkDirty does.
    EXPECT_EQ(o.extends, 4);
}

TEST_F(ObjectBoundsTest, AnObjectWithoutGeometryKeepsAnEmptyBox)
{
    CTestObject o;
    const SBoundingBox& b = o.WorldBounds();
    // An empty box is inverted: min.x is plus infinity and lies above max.x, so code that reads
    // the bounds has to allow for min being greater than max.
    EXPECT_GT(b.min.x, b.max.x);
    EXPECT_TRUE(std::isinf(b.min.x));
}

// Position keys at the given points; curved keys take mode 2, straight ones mode 0.
void ObjectBoundsKeyPositions(C3dObject& o, const std::vector<C3dVector>& points, bool curved, int32_t repeat = 0)
{
    ASSERT_EQ(o.CreateChannelTimeline(2), kNoErr);
    auto* t = dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
    ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < points.size(); ++i) {
        // RecordValueAtKeyTime takes no value argument; it keys the object's current position, so
        // the point has to be stored first. The object is left at the last point.
        o.GetTransform().mainComponents.Position.position = points[i];
        double time = double(i);
        bool created = false;
        ASSERT_EQ(t->RecordValueAtKeyTime(&time, &created), kNoErr);
        // Times rise with i, so the key just recorded sits at index i and the flags reach the
        // right key.
        t->KeyAt(int32_t(i))->flags = curved ? 0x2 : 0x0;
    }
    t->SetRepeatMode(repeat);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, true);
}

// The far limit is large enough to cut off nothing these tests aim at. A hit is written into the
// ray, so tests build a new one for each independent pick.
SRay PickRay(const C3dVector& origin, const C3dVector& direction)
{
    SRay r;
    r.origin = origin;
    r.direction = direction;
    r.farLimit = 1e30;
    return r;
}

TEST_F(ObjectBoundsTest, TrajectoryHitsLieWithinReachOfAChord)
{
    CTestObject o;
    ObjectBoundsKeyPositions(o, {{0, 0, 0}, {10, 0, 0}}, false);
    SRayStatistics stats;
    // The chord runs from (0, 0, 0) to (10, 0, 0). Offsets of 0.04 and 0.06 in z bracket the
    // picking reach: the first hits and the second misses. The distance is compared only for rows
    // that hit, so the others carry 0.
    struct Case {
        const char* name;
        C3dVector origin, direction;
        bool hits;
        double distance;
    } cases[] = {
        {"0.04 off the chord", {5, 1, 0.04}, {0, -1, 0}, true, 1.0},
        {"0.06 off the chord", {5, 1, 0.06}, {0, -1, 0}, false, 0},
        {"parallel to the chord", {0, 0.01, 0}, {1, 0, 0}, false, 0},
        {"past the chord's end", {10.5, 1, 0}, {0, -1, 0}, false, 0},
        // A chord behind the ray's origin is out of sight: not picked.
        {"behind the origin", {5, -1, 0.04}, {0, -1, 0}, false, 0},
        {"beyond the far limit", {5, 1e6, 0.04}, {0, -1, 0}, true, 1e6},
    };
    for (const Case& c : cases) {
        SRay ray = PickRay(c.origin, c.direction);
        ray.statistics = &stats;
        EXPECT_EQ(o.HitTestTrajectory(ray), c.hits) << c.name;
        if (c.hits) {
            EXPECT_NEAR(ray.hitDistance, c.distance, 1e-12) << c.name;
            EXPECT_EQ(ray.hitObject, &o);
            EXPECT_NEAR(ray.hit.worldPoint.x, 5.0, 1e-12);
            // The normal points back against the ray: direction (0, -1, 0) gives (0, 1, 0).
            EXPECT_EQ(ray.hit.normal, C3dVector(0, 1, 0));
        }
    }
    // All six rays share this counter, and it ends at the number of rows that hit, not at the
    // number of calls.
    EXPECT_EQ(stats.tests, 2u);

    SRay ray = PickRay({5, 1, 0}, {0, -1, 0});
    ray.mode = 1;
    EXPECT_FALSE(o.HitTestTrajectory(ray)) << "rays of mode 1 never pick trajectories";
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, false);
    ray.mode = 0;
    EXPECT_FALSE(o.HitTestTrajectory(ray)) << "a hidden trajectory is not picked";
    // This flag shows the trajectory only while the object is also selected, so both bits are set
    // together.
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectorySelected | C3dObject::kSelected, &o, true);
    EXPECT_TRUE(o.HitTestTrajectory(ray));
}

TEST_F(ObjectBoundsTest, AChordBehindTheRayGivesWayToOneInFront)
{
    CTestObject o;
    // The first segment crosses the ray's line behind its origin, the third in front of it.
    ObjectBoundsKeyPositions(o, {{0, 2, 0}, {10, 2, 0}, {10, -2, 0}, {0, -2, 0}}, false);
    // The second segment, at x = 10, runs parallel to this ray and cannot be hit. The third lies
    // at y = -2, which gives the distance 0 - (-2) = 2.
    SRay ray = PickRay({5, 0, 0}, {0, -1, 0});
    ASSERT_TRUE(o.HitTestTrajectory(ray));
    EXPECT_NEAR(ray.hitDistance, 2.0, 1e-12);
    EXPECT_NEAR(ray.hit.worldPoint.y, -2.0, 1e-12);
}

TEST_F(ObjectBoundsTest, ALoopClosesFromTheKeyBeforeTheLastBackToTheFirst)
{
    CTestObject o;
    // The last key repeats the first; the closing segment runs from (10, 10, 0) to the origin.
    ObjectBoundsKeyPositions(o, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}, false, 1);
    // Four keys count as three points, because in a loop the last key only repeats the first.
    EXPECT_EQ(o.TrajectoryPointCount(), 3u);
    SRay diagonal = PickRay({5, 5, 1}, {0, 0, -1});
    EXPECT_TRUE(o.HitTestTrajectory(diagonal));
    SRay side = PickRay({0, 5, 1}, {0, 0, -1});  // only the unused segment to key 3 passes here
    EXPECT_FALSE(o.HitTestTrajectory(side));
}

TEST_F(ObjectBoundsTest, ACurvedSegmentIsHitAlongItsCurve)
{
    CTestObject o;
    ObjectBoundsKeyPositions(o, {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}}, true);
    auto* t = dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
    // The expected point comes from the segment evaluator itself, halfway between keys 0 and 1, so
    // the test need not know the curve's formula.
    w3dCLocationEval segment;
    segment.SetUpSegment(*t, 0, 1);
    C3dVector onCurve;
    ASSERT_TRUE(PathFollow::PointAt(segment, 0.5, onCurve));
    const C3dVector chordMiddle(5, 5, 0);
    // The gap must be well above the picking reach, or the ray aimed at the chord's middle would
    // also hit the curve and the last check would prove nothing.
    ASSERT_GT((onCurve - chordMiddle).Length(), 0.2) << "the keys must bend the segment";
    SRay atCurve = PickRay(onCurve + C3dVector(0, 0, 5), {0, 0, -1});
    SRay atChord = PickRay(chordMiddle + C3dVector(0, 0, 5), {0, 0, -1});
    EXPECT_TRUE(o.HitTestTrajectory(atCurve));
    EXPECT_NEAR(atCurve.hitDistance, 5.0, 1e-9);
    EXPECT_FALSE(o.HitTestTrajectory(atChord));
}

TEST_F(ObjectBoundsTest, AChildsTrajectoryLivesInItsParentsFrame)
{
    CTestObject parent, child;
    MoveTo(parent, {0, 0, 100});
    ASSERT_EQ(child.LinkToParent(&parent, true, false), kNoErr);
    // The keys hold z = 0 in the parent's frame, so in the world the chord lies at z = 100.
    ObjectBoundsKeyPositions(child, {{0, 0, 0}, {10, 0, 0}}, false);
    SRay ray = PickRay({5, 1, 100.04}, {0, -1, 0});
    ASSERT_TRUE(child.HitTestTrajectory(ray));
    EXPECT_NEAR(ray.hitDistance, 1.0, 1e-9);
    EXPECT_NEAR(ray.hit.worldPoint.z, 100.04, 1e-9);
    // The object point is the same hit seen in the frame of the keys: 100.04 - 100 = 0.04.
    EXPECT_NEAR(ray.hit.objectPoint.z, 0.04, 1e-9);
    SRay world = PickRay({5, 1, 0.04}, {0, -1, 0});
    EXPECT_FALSE(child.HitTestTrajectory(world));
}

TEST_F(ObjectBoundsTest, TheParentsFrameAloneTakesTheRayToTheKeys)
{
    // Both turned, so that the child's own rotation would show if it leaked into the ray.
    CTestObject parent, child;
    // Only the component is set here; MoveTo then rebuilds the matrix from it, so the rotation has
    // to come first.
    parent.GetTransform().mainComponents.Rotation.SetFromVector(C3dVector(0, 0, 1), M_PI / 2);
    MoveTo(parent, {3, 0, 100});
    ASSERT_EQ(child.LinkToParent(&parent, true, false), kNoErr);
    ObjectBoundsKeyPositions(child, {{0, 0, 0}, {10, 0, 0}}, false);
    child.GetTransform().mainComponents.Rotation.SetFromVector(C3dVector(1, 0, 0), M_PI / 3);
    // The child is moved after its keys were recorded, so neither this placement nor the turn
    // above may shift the trajectory.
    MoveTo(child, {1, 2, 3});

    C3dVector a, b;
    // The expected chord ends go through the parent's matrix alone; the child's matrix is
    // deliberately absent.
    parent.FrameMatrix().TransformPoint(C3dVector(0, 0, 0), a);
    parent.FrameMatrix().TransformPoint(C3dVector(10, 0, 0), b);
    auto scaled = [](const C3dVector& v, double f) { return C3dVector(v.x * f, v.y * f, v.z * f); };
    // The chord runs along the turned parent's x axis: the ray comes in square to it, 1 away,
    // and passes the chord at the height off.
    const C3dVector middle = scaled(a + b, 0.5);
    // A quarter turn in the XY plane, scaled from the chord's length of 10 down to 1: if b - a
    // were (0, 10, 0), side would be (-1, 0, 0). The unit length lets -side serve as the ray's
    // direction.
    const C3dVector side(-(b - a).y * 0.1, (b - a).x * 0.1, 0);
    const C3dVector up(0, 0, 1);
    ASSERT_NEAR(side.Length(), 1.0, 1e-12);
    for (double off : {0.04, 0.06}) {
        SRay ray = PickRay(middle + side + scaled(up, off), scaled(side, -1.0));
        ASSERT_EQ(child.HitTestTrajectory(ray), off < 0.05) << off;
        if (off < 0.05) {
            EXPECT_NEAR(ray.hitDistance, 1.0, 1e-9);
            // The hit point lies on the ray, so it stays off above the chord's middle instead of
            // snapping onto the chord.
            EXPECT_NEAR((ray.hit.worldPoint - (middle + scaled(up, off))).Length(), 0.0, 1e-9);
        }
    }
}

TEST_F(ObjectBoundsTest, MapNamesTakeTheBaseOrTheObjectsName)
{
    CTestObject o;
    o.SetName("stone");
    EXPECT_EQ(o.NameMaps(nullptr, 0, "rock", nullptr), kErrInvalidParameter);
    EXPECT_EQ(o.ClearMapList(nullptr), kErrInvalidParameter);
    EXPECT_EQ(o.FillMapImages(nullptr, 0, 0), kErrInvalidParameter);

    SMapList list;
    SMapEntry height;
    ASSERT_EQ(o.NameMaps(&list, 0, "rock", &height), kNoErr);
    EXPECT_STREQ(list.entries[0].name, "rock_diffcol");
    EXPECT_STREQ(list.entries[5].name, "rock_trancol");
    EXPECT_STREQ(list.entries[11].name, "rock_bumpamt");
    EXPECT_STREQ(list.entries[3].name, "");
    EXPECT_STREQ(list.entries[4].name, "");
    EXPECT_STREQ(list.entries[12].name, "");
    EXPECT_STREQ(height.name, "rock_heightmap");
    // With no base the object's own name is used, and a null last argument leaves out the height
    // map.
    ASSERT_EQ(o.NameMaps(&list, 0, nullptr, nullptr), kNoErr);
    EXPECT_STREQ(list.entries[1].name, "stone_ambicol");

    // A base that fills the field is cut, never written past the entry.
    const std::string longBase(300, 'b');
    ASSERT_EQ(o.NameMaps(&list, 0, longBase.c_str(), &height), kNoErr);
    // One byte of the field is kept for the terminator. The 300 characters use up the rest, so no
    // part of the suffix remains.
    EXPECT_EQ(std::string(height.name), longBase.substr(0, SMapEntry::kNameSize - 1));

    list.entries[2].flag = 1;
    list.entries[2].words[1] = 9;
    list.entries[2].word = 7;
    // Clearing resets flag and words but keeps word and the names, as the checks below show.
    ASSERT_EQ(o.ClearMapList(&list), kNoErr);
    EXPECT_EQ(list.entries[2].flag, 0);
    EXPECT_EQ(list.entries[2].words[1], 0u);
    EXPECT_EQ(list.entries[2].word, 7u);
    EXPECT_STREQ(list.entries[0].name, std::string(SMapEntry::kNameSize - 1, 'b').c_str());
}

// The application's resource file may carry a "map names" list: its ten texts replace the
// built-in suffixes in entry order; a list too short or of 16-bit texts is not used.
class MapNamesTest : public ListEnvTest {
protected:
    void UseApplicationResources(const SListBytes& list)
    {
        {
            // The handle lives only in this inner block, so it is gone before SetupResEnv is given
            // the same file.
            auto env = Open("application.res");
            ASSERT_TRUE(env->IsValid());
            Store(*env, "ixtx", 300, "map names", list.bytes);
        }
        const CFileSp file(Path("application.res").c_str());
        ASSERT_TRUE(appl_->SetupResEnv(&file));
    }
};

TEST_F(MapNamesTest, TheApplicationsListReplacesTheSuffixes)
{
    SListBytes names;
    for (int i = 0; i < 10; ++i)
        names.Entry("-m" + std::to_string(i));
    UseApplicationResources(names);
    CTestObject o;
    SMapList list;
    SMapEntry height;
    ASSERT_EQ(o.NameMaps(&list, 0, "rock", &height), kNoErr);
    // The texts fill the entries in order but skip 3 and 4: text 2 goes to entry 2, text 3 to
    // entry 5 and text 9 to entry 11.
    const struct {
        uint32_t entry;
        const char* name;
    } cases[] = {{0, "rock-m0"}, {2, "rock-m2"}, {3, ""}, {4, ""}, {5, "rock-m3"}, {11, "rock-m9"}, {12, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(list.entries[c.entry].name, c.name) << c.entry;
    EXPECT_STREQ(height.name, "rock_heightmap") << "the height map keeps its own suffix";
}

TEST_F(MapNamesTest, AShortListGivesWayToTheBuiltInSuffixes)
{
    SListBytes shortList;
    // Nine texts are one too few. The list is dropped whole: even entry 0, for which a text
    // exists, gets its built-in suffix.
    for (int i = 0; i < 9; ++i)
        shortList.Entry("-m" + std::to_string(i));
    UseApplicationResources(shortList);
    CTestObject o;
    SMapList list;
    ASSERT_EQ(o.NameMaps(&list, 0, "rock", nullptr), kNoErr);
    EXPECT_STREQ(list.entries[0].name, "rock_diffcol");
    EXPECT_STREQ(list.entries[11].name, "rock_bumpamt");
}

TEST_F(MapNamesTest, AWideListGivesWayToTheBuiltInSuffixes)
{
    SListBytes wide(CIntlSupport::kUTF16);
    // The count of ten is right, so only the 16-bit encoding can be the reason for refusing the
    // list.
    for (int i = 0; i < 10; ++i)
        wide.Wide(u"-w");
    UseApplicationResources(wide);
    CTestObject o;
    SMapList list;
    ASSERT_EQ(o.NameMaps(&list, 0, "rock", nullptr), kNoErr);
    EXPECT_STREQ(list.entries[5].name, "rock_trancol");
}

TEST_F(ObjectBoundsTest, RayCachesAreKeptPerPathAndPerThread)
{
    CTestObject o;
    SRay a = PickRay({0, 0, 0}, {1, 0, 0});
    a.id = 1;
    a.serial = 7;
    EXPECT_FALSE(o.IsRayCached(a));
    o.CacheObjectRay(a);
    EXPECT_TRUE(o.IsRayCached(a));
    EXPECT_FALSE(o.IsBoundsMissCached(a));
    o.ClearRayCache();
    EXPECT_FALSE(o.IsRayCached(a));

    // Both copies keep the id and serial of a, so the thread index alone separates their cache
    // slots.
    SRay t2 = a, t3 = a;
    t2.threadIndex = 2;
    t3.threadIndex = 3;
    o.CacheObjectRayPerThread(t2);
    EXPECT_TRUE(o.IsRayCachedPerThread(t2));
    EXPECT_FALSE(o.IsRayCachedPerThread(t3));
    EXPECT_FALSE(o.IsRayCached(a)) << "the single-thread cache is separate";
    o.CacheBoundsMissPerThread(t3);
    EXPECT_TRUE(o.IsBoundsMissCachedPerThread(t3));
    o.ClearRayCacheForThread(2);
    EXPECT_FALSE(o.IsRayCachedPerThread(t2));
    EXPECT_TRUE(o.IsBoundsMissCachedPerThread(t3));
    // An index out of range is ignored here, whereas caching or querying with one asserts in debug
    // builds.
    o.ClearRayCacheForThread(99);  // outside the tables: nothing
    SRay stray = a;
    stray.threadIndex = 8;
    EXPECT_DEBUG_DEATH(o.CacheObjectRayPerThread(stray), "thread index");
    // Where assertions are compiled out, EXPECT_DEBUG_DEATH simply runs its statement, so the
    // inner check then tests that the query answers false.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(o.IsRayCachedPerThread(stray)), "thread index");
}

TEST_F(ObjectBoundsTest, PositionKeysAndMeshStateBits)
{
    CTestObject o;
    EXPECT_EQ(o.PositionKeyValue(0), nullptr);
    EXPECT_EQ(o.TrajectoryPointCount(), 0u);
    ObjectBoundsKeyPositions(o, {{1, 2, 3}, {4, 5, 6}}, false);
    ASSERT_NE(o.PositionKeyValue(1), nullptr);
    EXPECT_EQ(o.PositionKeyValue(1)->position, C3dVector(4, 5, 6));
    // With two keys, index 2 is one past the end and yields null.
    EXPECT_EQ(o.PositionKeyValue(2), nullptr);
    EXPECT_EQ(o.TrajectoryPointCount(), 2u);

    CTestObject group("grou"), mesh("tmsh");
    ASSERT_EQ(group.AddChild(&mesh), kNoErr);
    ObjectBoundsKeyPositions(mesh, {{0, 0, 0}, {1, 0, 0}}, false);
    C3dObject::SetStateFlags(0x4000 | 0x10000, &mesh, true);
    C3dObject::SetStateFlags(0x4000, &group, true);
    // Called on the group, the reset also reaches its child: the mesh loses both bits, 0x4000 and
    // 0x10000, and its position timeline as well.
    group.ResetMeshStateBits();
    EXPECT_EQ(group.StateFlags() & 0x4000, 0u);
    EXPECT_EQ(mesh.StateFlags() & 0x14000, 0u);
    EXPECT_FALSE(mesh.Timelines().HasTimeline(2));
}

}  // namespace

#ifndef NDEBUG
TEST_F(ObjectBoundsTest, AnObjectCacheFilledWhileARenderRunsIsCaught)
{
    using Fill = void (*)(C3dObject&);
    const struct {
        const char* name;
        Fill fill;
    } fills[] = {
        {"frame matrix", [](C3dObject& o) { (void)o.FrameMatrix(); }},
        {"inverse frame matrix", [](C3dObject& o) { (void)o.InverseFrameMatrix(); }},
        {"frame bounds", [](C3dObject& o) { (void)o.FrameBounds(); }},
        {"world bounds", [](C3dObject& o) { (void)o.WorldBounds(); }},
    };
    for (const auto& f : fills) {
        // Each round needs its own object, since a cache filled in an earlier round could hide a
        // missing check.
        CObjectBoundsBoxObject o;
        MoveTo(o, {1, 2, 3});
        o.MarkDirty();
        // The death test's statement runs in a child process, so the raised flag and anything
        // filled there never reach this one.
        EXPECT_DEATH(
            {
                C3dObjectTransform::sRenderRunning = true;
                f.fill(o);
            },
            "before a render starts")
            << f.name;
        // Filled before the render, the cache is only read during it.
        f.fill(o);
        C3dObjectTransform::sRenderRunning = true;
        f.fill(o);
        // If the flag stayed up, the next round's fill before the render would abort the test
        // program.
        C3dObjectTransform::sRenderRunning = false;
    }
}
#endif
