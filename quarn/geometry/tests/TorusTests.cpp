/*
 * Tests a torus lying round the y axis, through its ray hits, inside tests, surface mapping,
 * tessellation, stored record and animated radii. Most cases use the fixture's ring radius 3 and
 * tube radius 1, from which the expected distances follow. The record tests write a torus to
 * bytes, alter fields at fixed offsets and read them into a fresh object. The timeline test goes
 * through a fake store instead, where keys must be set before saving and ids exist after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

// With these radii the solid spans -4 to 4 in x and z and -1 to 1 in y, round a hole of radius 2.
// GoogleTest builds a new fixture for each test, so radii changed in one do not reach another.
class TorusTest : public ShapeRayTest {
protected:
    TorusTest()
    {
        torus_.SetMajorRadius(3.0);
        torus_.SetMinorRadius(1.0);
    }
    C3dTorus torus_;
};

// Copies bytes because the fields need not be aligned: the doubles start 4 bytes into the torus
// part. T sets how many bytes are written, and the caller keeps at + sizeof(T) within the buffer.
template <class T>
void TorusPoke(std::vector<uint8_t>& b, size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}
// T cannot be deduced from the arguments, so the call names the stored field's type.
template <class T>
T TorusPeek(const std::vector<uint8_t>& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// The torus part follows the header and the object record. Within its 28 bytes lie a 32-bit word
// at 0, the tube radius at 4, the ring radius at 12, and the resource ids of channels 7 and 8 at
// 20 and 24.
constexpr size_t kTorusPartAt = C3dBase::kHeaderSize + C3dObject::kRecordSize;

std::vector<uint8_t> WrittenTorus(const C3dTorus& t)
{
    // Bytes that WriteRecord leaves untouched stay 0xCD instead of passing for zeros.
    std::vector<uint8_t> b(t.PersistentSize(), 0xCD);
    uint32_t offset = 0;
    EXPECT_EQ(t.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(offset, 1316u);
    return b;
}

// The block as a writer of the other byte order would have stored it.
std::vector<uint8_t> ForeignTorus(std::vector<uint8_t> b)
{
    // Fields are flipped one by one at their own width; flipping a double as two words would leave
    // its halves in the wrong order. A field added to the record needs its flip here as well.
    for (size_t at : {size_t(0), size_t(4)})
        TorusPoke(b, at, ByteFlip_(TorusPeek<uint32_t>(b, at)));
    ByteSwapObjectRecord2(b.data() + C3dBase::kHeaderSize);
    for (size_t at : {size_t(0), size_t(20), size_t(24)})
        TorusPoke(b, kTorusPartAt + at, ByteFlip_(TorusPeek<uint32_t>(b, kTorusPartAt + at)));
    for (size_t at : {size_t(4), size_t(12)})
        TorusPoke(b, kTorusPartAt + at, ByteFlip_(TorusPeek<double>(b, kTorusPartAt + at)));
    return b;
}

} // namespace

TEST_F(TorusTest, NearestHitsOfTheRingAndTheHole)
{
    // The near side of the ring is at z = -4, so the distance from -10 is 6.
    SRay outer = MakeRay(C3dVector(0, 0, -10), C3dVector(0, 0, 1), 1);
    ASSERT_TRUE(torus_.IntersectNearest(outer));
    EXPECT_NEAR(outer.hitDistance, 6.0, 1e-9);

    // Straight down the axis, through the hole.
    SRay hole = MakeRay(C3dVector(0, 5, 0), C3dVector(0, -1, 0), 2);
    EXPECT_FALSE(torus_.IntersectNearest(hole));

    SRay inner = MakeRay(C3dVector(0, 0, 0), C3dVector(1, 0, 0), 3);
    // Set before the query, since u and v are checked on this hit. The ray starts in the hole and
    // meets the tube at x = 3 - 1 = 2, where the outward normal points back at the axis.
    inner.wantsTexture = 1;
    ASSERT_TRUE(torus_.IntersectNearest(inner));
    EXPECT_NEAR(inner.hitDistance, 2.0, 1e-9);
    EXPECT_NEAR((inner.hit.objectNormal - C3dVector(-1, 0, 0)).Length(), 0.0, 1e-9);
    // On the inner equator: u a quarter turn (z = 0, x > 0), v a quarter round the tube.
    EXPECT_NEAR(inner.hit.u, 0.25, 1e-9);
    EXPECT_NEAR(inner.hit.v, 0.25, 1e-9);

    // Parallel to the ring plane above the box: rejected before the quartic, and the mailbox
    // takes the ray.
    SRay above = MakeRay(C3dVector(-10, 1.5, 0), C3dVector(1, 0, 0), 4);
    EXPECT_FALSE(torus_.IntersectNearest(above));
    // The two misses are the ray through the hole and the one above the box.
    EXPECT_EQ(stats_.misses, 2u);
}

TEST_F(TorusTest, AHitBeyondTheFarLimitIsHeldAndTakenOnlyInsideTheRange)
{
    SRay ray = MakeRay(C3dVector(0, 0, -10), C3dVector(0, 0, 1), 7);
    // The hit at 6 lies past this limit: the call answers false, yet the distance is saved and
    // also put in nearestLimit.
    ray.farLimit = 5.0;
    EXPECT_FALSE(torus_.IntersectNearest(ray));
    EXPECT_NEAR(*torus_.SavedHitDistance(), 6.0, 1e-9);
    EXPECT_NEAR(ray.nearestLimit, 6.0, 1e-9);

    // The same ray with the same id, now with a range that includes the held hit. The normal must
    // be right on this path too.
    ray.farLimit = 6.5;
    ASSERT_TRUE(torus_.IntersectNearest(ray));
    EXPECT_NEAR(ray.hitDistance, 6.0, 1e-9);
    EXPECT_NEAR((ray.hit.objectNormal - C3dVector(0, 0, -1)).Length(), 0.0, 1e-9);

    // A held hit exactly on the far limit is not taken (a fresh one would be).
    SRay held = MakeRay(C3dVector(0, 0, -10), C3dVector(0, 0, 1), 8);
    held.farLimit = 5.0;
    EXPECT_FALSE(torus_.IntersectNearest(held));
    // Taken from the saved value rather than written as 6.0, so that the limit equals the hit to
    // the last bit.
    held.farLimit = *torus_.SavedHitDistance();
    EXPECT_FALSE(torus_.IntersectNearest(held));
    // A new id, so the hit held for ray 8 does not answer for it.
    SRay fresh = MakeRay(C3dVector(0, 0, -10), C3dVector(0, 0, 1), 9);
    fresh.farLimit = held.farLimit;
    EXPECT_TRUE(torus_.IntersectNearest(fresh));
}

TEST_F(TorusTest, AllCrossingsOfARayThroughBothSidesOfTheTubeAreSorted)
{
    SRay ray = MakeRay(C3dVector(-10, 0, 0), C3dVector(1, 0, 0), 1);
    ASSERT_TRUE(torus_.IntersectAll(ray));
    CCrossingList& list = torus_.Crossings();
    ASSERT_EQ(list.Used(), 4u);
    // The ray along x crosses the surface at -4, -2, 2 and 4, and starts at -10.
    const double expected[4] = {6.0, 8.0, 12.0, 14.0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(list[i]->distance, expected[i], 1e-9) << i;
        EXPECT_EQ(list[i]->object, &torus_);
    }

    // The list belongs to the torus and still holds the four crossings of the first ray; emptying
    // it makes the zero below the result of the miss.
    ClearCrossings(list);
    SRay miss = MakeRay(C3dVector(0, 5, 0), C3dVector(0, -1, 0), 2);
    // True even without a crossing, so callers have to look at the count.
    EXPECT_TRUE(torus_.IntersectAll(miss));
    EXPECT_EQ(list.Used(), 0u);
}

TEST_F(TorusTest, InsideTestsFollowTheCosineProfile)
{
    struct Case {
        C3dVector p;
        bool inside;
    } const cases[] = {
        {{3, 0, 0}, true},
        {{3, 1, 0}, false},
        {{3.9, 0.5, 0}, false},  // the profile at half height allows only about 0.707
        {{3.6, 0.5, 0}, true},
        {{0, 0, 0}, false},
    };
    // At height 0.5 the profile is cos(0.5 * pi / 2), about 0.707: the offset 0.9 from the ring is
    // outside and 0.6 inside. The tube's topmost point (3, 1, 0) counts as outside.
    for (const Case& c : cases)
        EXPECT_EQ(torus_.IsInside(c.p), c.inside) << c.p.x << "," << c.p.y;
    // The value is 1 on the ring's centre line, 0 at the outer equator and negative beyond it.
    EXPECT_DOUBLE_EQ(torus_.InsideValue(C3dVector(0, 0, 3)), 1.0);
    EXPECT_NEAR(torus_.InsideValue(C3dVector(4, 0, 0)), 0.0, 1e-12);
    EXPECT_LT(torus_.InsideValue(C3dVector(5, 0, 0)), 0.0);
}

TEST_F(TorusTest, SurfaceMappingAndBounds)
{
    C3dVector p, tu, tv;
    ASSERT_TRUE(torus_.UVToPoint(0.0, 0.25, p, 0));
    EXPECT_NEAR((p - C3dVector(4, 0, 0)).Length(), 0.0, 1e-12);
    double u = 0, v = 0;
    // The point lies off the surface. Its expected v follows the height over the tube radius,
    // asin(0.5) / (2 pi) = 1/12, where the angle round the tube would give 1/8.
    ASSERT_TRUE(torus_.PointToUV(C3dVector(0, 0.5, -3.5), u, v, tu, tv, 0));
    EXPECT_NEAR(u, 0.25, 1e-12);
    EXPECT_NEAR(v, std::asin(0.5) / (2 * M_PI), 1e-12);
    C3dVector n;
    torus_.NormalAt(n, C3dVector(0, 0, -4), 0);
    EXPECT_NEAR((n - C3dVector(0, 0, -1)).Length(), 0.0, 1e-6);

    const SBoundingBox& box = torus_.LocalBounds();
    EXPECT_EQ(box.min.x, -4.0);
    EXPECT_EQ(box.max.y, 1.0);
    // A box away from the torus. A union would leave max.y at 10, so the 1 expected below shows
    // that the old content is replaced.
    SBoundingBox world{{9, 9, 9}, {10, 10, 10}};
    C34Matrix identity;
    torus_.ExtendBounds(world, identity);
    EXPECT_NEAR(world.min.x, -4.0, 1e-12);
    EXPECT_NEAR(world.max.y, 1.0, 1e-12);
}

TEST_F(TorusTest, TessellationAndTriangleCacheSizes)
{
    std::vector<C3dVector> points, tex;
    std::vector<SMeshBuilder> polygons;
    points.emplace_back();  // indexes count on from what the lists held
    tex.emplace_back();
    EXPECT_FALSE(torus_.Tessellate(points, tex, polygons, 32));
    // 32 steps need 33 * 33 = 1089 points, and 32 * 32 squares give 2048 triangles. The extra 1 is
    // the entry already in the list.
    EXPECT_EQ(points.size(), 1u + 1089u);
    EXPECT_EQ(tex.size(), 1u + 1089u);
    ASSERT_EQ(polygons.size(), 2048u);
    EXPECT_EQ(polygons[0].pointIndexes[0], 1);
    EXPECT_EQ(polygons[0].pointIndexes[1], 1 + 33);
    EXPECT_EQ(polygons[0].pointIndexes[2], 1 + 34);
    // Row 0 is the tube's top (phi 0), its texture v 1.
    EXPECT_NEAR((points[1] - C3dVector(3, 1, 0)).Length(), 0.0, 1e-12);
    EXPECT_EQ(tex[1].y, 1.0);

    ASSERT_TRUE(torus_.BuildStaticGeometry(0.5f));
    const STriangleCache* cache = torus_.TriangleCache();
    ASSERT_NE(cache, nullptr);
    // 64 * 64 vertices and 2 * 63 * 63 faces, a grid unrelated to the 32 steps asked for above.
    EXPECT_EQ(cache->vertices.count, 4096u);
    EXPECT_EQ(cache->faces.count, 7938u);
    EXPECT_EQ(cache->tolerance, 0.025f);
}

TEST_F(TorusTest, RecordRoundTripInEitherByteOrder)
{
    torus_.SetMajorRadius(2.5);
    torus_.SetMinorRadius(0.75);
    const std::vector<uint8_t> native = WrittenTorus(torus_);
    EXPECT_EQ(TorusPeek<int32_t>(native, kTorusPartAt), 1);
    EXPECT_EQ(TorusPeek<double>(native, kTorusPartAt + 4), 0.75);
    EXPECT_EQ(TorusPeek<double>(native, kTorusPartAt + 12), 2.5);

    for (bool foreign : {false, true}) {
        std::vector<uint8_t> b = native;
        // The ids are put in before the flip, so both byte orders carry the same values.
        TorusPoke<int32_t>(b, kTorusPartAt + 20, 41);
        TorusPoke<int32_t>(b, kTorusPartAt + 24, 42);
        if (foreign)
            b = ForeignTorus(b);
        C3dTorus r;
        uint32_t offset = 0;
        ASSERT_EQ(r.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr) << foreign;
        EXPECT_EQ(offset, 1316u);
        EXPECT_EQ(r.TubeRadius(), 0.75);
        EXPECT_EQ(r.RingRadius(), 2.5);
        EXPECT_EQ(r.ChannelResourceIdOf(7), 41);
        EXPECT_EQ(r.ChannelResourceIdOf(8), 42);
        // 2.5 + 0.75: the bounds are those of the radii just read.
        EXPECT_EQ(r.LocalBounds().max.x, 3.25);
    }
}

TEST_F(TorusTest, DamagedRecordsAreRefused)
{
    const std::vector<uint8_t> good = WrittenTorus(torus_);
    struct Case {
        size_t at;  // within the torus part; a size below 28 cuts the record there
        double tube, ring;
        uint32_t cut;
    } const cases[] = {
        {4, 0.0, 3.0, 0},    // every test divides by the tube radius
        {4, -1.0, 3.0, 0},
        {4, NAN, 3.0, 0},
        {4, 1.0, INFINITY, 0},
        {4, 1.0, 3.0, 27},   // short by a byte
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        TorusPoke(b, kTorusPartAt + 4, c.tube);
        TorusPoke(b, kTorusPartAt + 12, c.ring);
        // Zero keeps the whole record. The shortened case has valid radii, so its length alone
        // must cause the refusal.
        if (c.cut)
            b.resize(kTorusPartAt + c.cut);
        C3dTorus r;
        uint32_t offset = 0;
        EXPECT_EQ(r.ReadRecord(b.data(), uint32_t(b.size()), offset), kErrDamagedData) << c.tube << " " << c.cut;
    }
}

TEST_F(TorusTest, RadiusTimelinesAreSavedUnderCounterIdsAndLoadedBack)
{
    CFakeStore store;
    torus_.SetResourceId(12);
    const double t0 = 0.0, t1 = 1.0;
    uint8_t changed = 0;
    const double tube0 = torus_.TubeRadius();
    // A key takes the radius as it is at the call, so channel 7 gets 1.0 at time 0 and, after the
    // change, 0.5 at time 1.
    ASSERT_EQ(torus_.SetKeyAtTime(&t0, &changed, 7), kNoErr);
    torus_.SetMinorRadius(0.5);
    ASSERT_EQ(torus_.SetKeyAtTime(&t1, &changed, 7), kNoErr);
    ASSERT_EQ(torus_.AddResEntries(store), kNoErr);
    const int32_t tubeId = torus_.ChannelResourceIdOf(7);
    ASSERT_NE(tubeId, 0);
    EXPECT_EQ(torus_.ChannelResourceIdOf(8), 0);  // no keys, no entry
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((store.entries.count({"Tor_eMinorRad", tubeId})), 1u);
    // Saving again renews the id from the counter, not from an address.
    C3dTorus other;
    other.SetMajorRadius(3.0);
    other.SetMinorRadius(1.0);
    other.SetResourceId(13);
    ASSERT_EQ(other.SetKeyAtTime(&t0, &changed, 7), kNoErr);
    ASSERT_EQ(other.AddResEntries(store), kNoErr);
    EXPECT_NE(other.ChannelResourceIdOf(7), tubeId);

    C3dTorus r;
    ASSERT_EQ(r.Load(store, 12), kNoErr);
    EXPECT_EQ(r.RingRadius(), 3.0);
    EXPECT_EQ(r.TubeRadius(), 0.5);
    EXPECT_EQ(r.ChannelResourceIdOf(7), tubeId);
    const w3dCTimelineList& list = r.Timelines();
    ASSERT_NE(list.Timeline(7), nullptr);
    EXPECT_EQ(list.Timeline(7)->KeyCount(), 2u);
    EXPECT_FALSE(list.HasTimeline(8));  // id 0 makes no timeline
    // The loaded channel blends between its keys.
    const double half = 0.5;
    // Halfway between the keys the radius is (1.0 + 0.5) / 2 = 0.75, no longer the 0.5 that was
    // loaded.
    ASSERT_EQ(r.EvaluateChannels(&half, &changed, -1), kNoErr);
    EXPECT_DOUBLE_EQ(r.TubeRadius(), (tube0 + 0.5) / 2);
    // Nine channels in all, so the tube's 7 and the ring's 8 are the last two.
    EXPECT_EQ(r.ChannelCount(), 9u);
    char name[32];
    ASSERT_EQ(r.GetChannelName(8, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "Tor_eMajorRad");
}
