/*
 * Checks how a path built from a vertex table turns into straight or cubic segments, and what
 * depends on them: bounds, stored records, ray hits, child followers and orientation. Most tests
 * fill the table, let the path compute a segment into its one cached slot, `current`, and compare
 * the result with hand-worked numbers. The slot is keyed by segment index alone, so a test that
 * edits vertices directly sets `current.index` to -1 before it relies on a recomputed segment. A
 * ray hit travels through `pendingHitParameter` and `pendingHitValid`, which adding a follower or
 * inserting a vertex later consumes. Children are stack objects, so the tests detach them before
 * they go out of scope.
 */
#include "quarn/anim/LocationEval.h"
#include "quarn/geometry/3dPath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/RecordRoutines.h"

namespace {

class PathTest : public PooledTest {};

// The expected vector is scaled to unit length here, so callers can pass plain point differences:
// (6, 0, 3) has length 6.708 and is compared as (0.894, 0, 0.447). The vector must not be zero, or
// the division yields NaN and every position check fails.
void ExpectDirection(const C3dLocation& l, double x, double y, double z, const char* what)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(l.position.x, x / n, 1e-12) << what;
    EXPECT_NEAR(l.position.y, y / n, 1e-12) << what;
    EXPECT_NEAR(l.position.z, z / n, 1e-12) << what;
    // A direction comes back in a full location, and the tangent code is expected to leave -1 in
    // this field, the same value a default vertex has.
    EXPECT_EQ(l.fourth, -1.0f) << what;
}

// The tolerance is absolute, not relative. Callers loosen it to 1e-5 for chained handle sums and
// tighten it to 1e-9 or 1e-12 where a result must match almost exactly.
void ExpectPoint(const C3dVector& p, double x, double y, double z, const char* what, double eps = 1e-6)
{
    EXPECT_NEAR(p.x, x, eps) << what;
    EXPECT_NEAR(p.y, y, eps) << what;
    EXPECT_NEAR(p.z, z, eps) << what;
}

// A path through the given points; flags 0 makes every segment straight.
void FillPath(C3dPath& path, std::initializer_list<C3dVector> points, uint32_t flags = CPathVertex::kCurved)
{
    for (const C3dVector& p : points) {
        CPathVertex v(p);
        v.flags = flags;
        // Position -1 appends, so the table keeps the order of the list. A failing assertion
        // leaves this helper but not the calling test, which would carry on with a shorter path.
        ASSERT_EQ(path.SetVertex(v, -1), kNoErr);
    }
}

} // namespace

TEST_F(PathTest, SegmentTangents)
{
    // The four control points are written straight into the cached segment, so no vertex table is
    // needed and the tangent formula is tested apart from the handle rules.
    C3dPath path;
    path.current.points[0] = C3dVector(0, 0, 0);
    path.current.points[1] = C3dVector(0, 4, 0);
    path.current.points[2] = C3dVector(6, 4, 0);
    path.current.points[3] = C3dVector(6, 0, 3);
    C3dLocation l;

    // Straight: the chord P0 -> P3 whatever t, the inner points ignored.
    for (float t : {0.0f, 0.3f, 1.0f}) {
        // `curved` has not been set yet, so P1 and P2 must have no influence: P3 - P0 is (6, 0, 3)
        // at all three values of t.
        path.SegmentTangent(t, l);
        ExpectDirection(l, 6, 0, 3, "straight");
    }

    // From here the same four points are read as a cubic, and the inner two begin to matter.
    path.current.curved = true;
    path.SegmentTangent(0.0f, l);
    ExpectDirection(l, 0, 1, 0, "curved at 0: P0 -> P1");
    path.SegmentTangent(1.0f, l);
    // P3 - P2 = (6, 0, 3) - (6, 4, 0) = (0, -4, 3), which has length 5.
    ExpectDirection(l, 0, -4, 3, "curved at 1: P2 -> P3");
    // At t = 0.5: E - D = ((P3 + P2 - P1 - P0) / 4).
    path.SegmentTangent(0.5f, l);
    // The sum P3 + P2 - P1 - P0 gives x = 6 + 6 - 0 - 0 = 12, y = 0 + 4 - 4 - 0 = 0 and z = 3. The
    // division by 4 drops out when the direction is normalized.
    ExpectDirection(l, 12, 0, 3, "curved at 0.5");
}

TEST_F(PathTest, SegmentCountsAndNeighbours)
{
    C3dPath path;
    // The result is signed: a path without a table gives -1, so a loop of the form `i <
    // SegmentCount()` simply does not run.
    EXPECT_EQ(path.SegmentCount(), -1) << "no vertex table";
    FillPath(path, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    EXPECT_EQ(path.SegmentCount(), 3);
    struct {
        bool closed;
        // -1 means there is no such neighbour. On the open path of four vertices, index 3 has no
        // next, yet next2 comes back as 5, an unchecked i + 2. Code must therefore test next
        // before it uses next2. On a closed path the indices wrap, so index 3 gets 0 and 1.
        int32_t i, prev, next, next2;
    } cases[] = {
        {false, 0, -1, 1, 2}, {false, 2, 1, 3, -1}, {false, 3, 2, -1, 5},
        {true, 0, 3, 1, 2},   {true, 2, 1, 3, 0},   {true, 3, 2, 0, 1},
    };
    for (const auto& c : cases) {
        path.SetPathFlags(C3dPath::kClosed, c.closed);
        int32_t prev, next, next2;
        path.GetSegmentNeighbours(c.i, prev, next, next2);
        EXPECT_EQ(prev, c.prev) << c.closed << " " << c.i;
        EXPECT_EQ(next, c.next) << c.closed << " " << c.i;
        EXPECT_EQ(next2, c.next2) << c.closed << " " << c.i;
    }
    path.SetPathFlags(C3dPath::kClosed, true);
    // Closing the path adds the segment from the last vertex back to the first: 3 + 1 = 4.
    EXPECT_EQ(path.SegmentCount(), 4);
}

TEST_F(PathTest, AutomaticHandles)
{
    // Two curved vertices: straight handles at 0.19 of the chord.
    C3dPath two;
    FillPath(two, {{0, 0, 0}, {10, 0, 0}});
    two.ComputeSegment(0);
    // With no neighbours on either side, both handles lie on the chord: 0.19 * 10 = 1.9 from the
    // start, and 10 - 1.9 = 8.1 for the other end.
    ExpectPoint(two.current.points[1], 1.9, 0, 0, "two: P1");
    ExpectPoint(two.current.points[2], 8.1, 0, 0, "two: P2");
    EXPECT_TRUE(two.pathFlags & C3dPath::kCurvedSegment);

    // Open 3 vertices: segment 0's P1 from the first-segment rule, P2 from the neighbour rule.
    C3dPath three;
    FillPath(three, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    three.ComputeSegment(0);
    // P points into the cached segment itself, so after the later ComputeSegment(1) the same
    // pointer shows the control points of segment 1.
    const C3dVector* P = three.current.points;
    // P2 = P3 + 0.19 (P0 - P3) + 0.19 (P3 - P(next2)).
    ExpectPoint(P[2], 10 - 1.9, -1.9, 0, "three: P2 of segment 0", 1e-5);
    // P1 = P0 + 0.19 (Q - P0) with Q = P2 (continuity 0).
    ExpectPoint(P[1], 0.19 * P[2].x, 0.19 * P[2].y, 0, "three: P1 of segment 0", 1e-5);
    // Segment 1 is the mirror case. P1 now has a neighbour on both sides and gets (11.9, 1.9). P2
    // belongs to the end vertex and leans towards P1: 10 + 0.19 * 1.9 = 10.361 in x and 10 - 0.19
    // * 8.1 = 8.461 in y.
    three.ComputeSegment(1);
    ExpectPoint(P[1], 10 + 1.9, 1.9, 0, "three: P1 of segment 1", 1e-5);
    ExpectPoint(P[2], 10 + 0.19 * (P[1].x - 10), 10 + 0.19 * (P[1].y - 10), 0, "three: P2 of segment 1", 1e-5);

    // Tension 1 on the inner vertices collapses their automatic handles onto them.
    C3dPath tense;
    // Four vertices are needed so that segment 1 has a neighbour before and after it, which puts
    // both of its handles under the neighbour rule.
    FillPath(tense, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    for (auto& v : tense.vertices->vertices)
        v.location.tension = 1.0f;
    tense.ComputeSegment(1);
    ExpectPoint(tense.current.points[1], 10, 0, 0, "tension 1: P1 on its vertex");
    ExpectPoint(tense.current.points[2], 10, 10, 0, "tension 1: P2 on its vertex");

    // Explicit handles win over both rules.
    two.vertices->vertices[0].flags |= CPathVertex::kExplicitOut;
    // A stored handle is an offset from its vertex, not a position. Vertex 0 sits at the origin,
    // so the offset and the resulting P1 are the same numbers here.
    two.vertices->vertices[0].outHandle = C3dVector(0, 3, 0);
    // Segment 0 of this path was computed above. Without this reset the cached control points
    // would be returned and the new handle would go unseen.
    two.current.index = -1;
    two.ComputeSegment(0);
    ExpectPoint(two.current.points[1], 0, 3, 0, "explicit out handle");
}

TEST_F(PathTest, ClosedPathBoundsHoldItsClosingSegment)
{
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {10, 0, 0}, {5, 8, 0}});
    path.SetPathFlags(C3dPath::kClosed, true);
    path.UpdateBounds();
    // Segment 2 runs from (5, 8) back to (0, 0). By the neighbour rule its second handle is 0.19 *
    // (5, 8) + 0.19 * (0 - 10, 0) = (-0.95, 1.52), so the curve approaches the first vertex from
    // negative x although no vertex lies there.
    path.ComputeSegment(2);
    // The step is a rounded float, so the loop may stop just short of s = 1. The 1e-9 margins
    // below absorb rounding in the points, not a real overshoot of the box.
    for (float s = 0; s <= 1.0f; s += 0.1f) {
        C3dVector p;
        path.SegmentPoint(s, p);
        EXPECT_GE(p.x, path.bounds.min.x - 1e-9);
        EXPECT_LE(p.x, path.bounds.max.x + 1e-9);
        EXPECT_GE(p.y, path.bounds.min.y - 1e-9);
        EXPECT_LE(p.y, path.bounds.max.y + 1e-9);
    }
    // The curved closing segment bulges out of the vertices' box.
    EXPECT_LT(path.bounds.min.x, 0.0);

    C3dPath one;
    FillPath(one, {{1, 2, 3}});
    // One vertex makes no segment, so the box keeps its empty state with min at plus infinity.
    // Code that takes a size or centre from the bounds has to allow for this.
    EXPECT_TRUE(std::isinf(one.bounds.min.x) && one.bounds.min.x > 0) << "one vertex: empty box";
    C3dPath none;
    none.UpdateBounds();
    // A missing table is a different case from a table with too few vertices: it gives a box of
    // zeros instead of an infinite one.
    EXPECT_EQ(none.bounds.max.x, 0.0) << "no table: zero box";
}

TEST_F(PathTest, VerticesLoseTheirTwistOnTheWayInAndOut)
{
    C3dPath path;
    CPathVertex out;
    // The table is checked before the index. This code stands for "no table" in the vertex calls,
    // while a bad index in an existing table gives kErrInvalidParameter.
    EXPECT_EQ(path.GetVertex(0, out), kErrOutOfMemory) << "no table";
    FillPath(path, {{0, 0, 0}, {1, 0, 0}});
    CPathVertex v(C3dVector(5, 0, 0));
    v.location.twist = 0.3f;
    v.location.tension = 0.25f;
    // With two vertices the accepted positions are -1, 0, 1 and 2, where 2 equals the count and
    // appends. Position 3 would leave a gap and is refused.
    EXPECT_EQ(path.SetVertex(v, 3), kErrInvalidParameter) << "count + 1";
    EXPECT_EQ(path.SetVertex(v, -2), kErrInvalidParameter);
    ASSERT_EQ(path.SetVertex(v, 2), kNoErr) << "at the count: appended";
    ASSERT_EQ(path.SetVertex(CPathVertex(C3dVector(0.5, 0, 0)), 1), kNoErr) << "inserted before 1";
    ASSERT_EQ(path.VertexCount(), 4u);
    // The insertion moved the later vertices up, so the x values are now 0, 0.5, 1 and 5, and the
    // vertex that carried the twist is at index 3.
    EXPECT_EQ(path.vertices->vertices[1].location.position.x, 0.5);
    EXPECT_EQ(path.vertices->vertices[3].location.twist, 0.0f) << "stored without twist";
    EXPECT_EQ(path.vertices->vertices[3].location.tension, 0.25f);
    EXPECT_EQ(path.bounds.max.x, 5.0) << "bounds follow";

    // Writing to the table directly goes round SetVertex and leaves a twist in place, so the next
    // check shows that GetVertex clears it in the copy it hands out.
    path.vertices->vertices[2].location.twist = 0.5f;
    ASSERT_EQ(path.GetVertex(2, out), kNoErr);
    EXPECT_EQ(out.location.twist, 0.0f);
    EXPECT_EQ(path.GetVertex(4, out), kErrInvalidParameter);

    C3dLocation where;
    where.position = C3dVector(0, 7, 0);
    where.twist = 1.0f;
    ASSERT_EQ(path.AppendVertexAt(where), kNoErr);
    const CPathVertex& last = path.vertices->vertices.back();
    // AppendVertexAt stores 0 in this field, unlike a default-constructed vertex, which holds -1.
    EXPECT_EQ(last.location.fourth, 0.0f);
    EXPECT_EQ(last.location.twist, 0.0f);
    EXPECT_EQ(last.flags, uint32_t(CPathVertex::kCurved));
    EXPECT_EQ(CPathVertex().location.fourth, -1.0f) << "a default vertex keeps -1";
}

TEST_F(PathTest, DerivedHandlesBecomeExplicit)
{
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    path.vertices->vertices[1].flags |= CPathVertex::kDeriveIn | CPathVertex::kDeriveOut;
    path.vertices->vertices[3].flags |= CPathVertex::kDeriveIn;  // the last vertex is never visited
    path.ComputeSegment(0);
    // The in handle of vertex 1 is P2 - P3 of the segment that ends there, and its out handle is
    // P1 - P0 of the segment that starts there. Both are taken before the call below, while they
    // are still computed automatically.
    const C3dVector in = path.current.points[2] - path.current.points[3];
    path.ComputeSegment(1);
    const C3dVector out = path.current.points[1] - path.current.points[0];
    ASSERT_EQ(path.ResolveDerivedHandles(), kNoErr);
    const CPathVertex& v = path.vertices->vertices[1];
    // Resolving swaps each derive flag for the matching explicit flag and keeps the curved flag.
    // The offsets are now stored values, so they no longer depend on the neighbouring vertices.
    EXPECT_EQ(v.flags, uint32_t(CPathVertex::kCurved | CPathVertex::kExplicitIn | CPathVertex::kExplicitOut));
    ExpectPoint(v.inHandle, in.x, in.y, in.z, "in");
    ExpectPoint(v.outHandle, out.x, out.y, out.z, "out");
    EXPECT_TRUE(path.vertices->vertices[3].HasFlag(CPathVertex::kDeriveIn));
    C3dPath empty;
    EXPECT_EQ(empty.ResolveDerivedHandles(), kErrNotFound);
}

TEST_F(PathTest, FollowersStartAtTheLastHitOrOnThePath)
{
    C3dPath path, a, b;
    FillPath(path, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &a, true);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &b, true);
    // The path looks as if a ray had just hit it 35% of the way along segment 2. The first
    // follower added takes over this place instead of its own 0.5.
    path.pendingHitParameter = 2.35;
    path.pendingHitValid = 1;
    a.SetPathParameter(0.5f);
    ASSERT_EQ(path.AddChild(&a), kNoErr);
    EXPECT_FLOAT_EQ(a.PathParameter(), 2.35f);
    // The hit is used up by the first follower, so the second one falls back on its own parameter.
    EXPECT_EQ(path.pendingHitValid, 0);
    // With five vertices the open path ends at parameter 4, so 7 is brought back to 4.
    b.SetPathParameter(7.0f);
    C3dVector bPosition;
    float bParameter = 0;
    // Timeline 2 holds position keys and timeline 1 holds path-parameter keys. Position keys would
    // compete with the path for control of a follower, while the parameter keys are what moves it
    // along.
    ASSERT_EQ(b.Timelines().AddVectorLTimeline(2, &bPosition), kNoErr);
    ASSERT_EQ(b.Timelines().AddFloatTimeline(1, &bParameter), kNoErr);
    ASSERT_EQ(path.AddChild(&b), kNoErr);
    EXPECT_EQ(b.PathParameter(), 4.0f);
    EXPECT_FALSE(b.Timelines().HasTimeline(2)) << "a follower loses its position keys";
    EXPECT_TRUE(b.Timelines().HasTimeline(1));

    ASSERT_EQ(path.RemoveChild(&a, false), kNoErr);
    EXPECT_TRUE(a.Flags() & C3dObject::kFollowPath) << "no path-parameter keys: still flagged";
    // Removal treats the two followers differently. b has path-parameter keys and loses both the
    // keys and the follow flag; a has none and keeps its flag.
    ASSERT_EQ(path.RemoveChild(&b, false), kNoErr);
    EXPECT_FALSE(b.Timelines().HasTimeline(1));
    EXPECT_FALSE(b.Flags() & C3dObject::kFollowPath);

    C3dPath plain;
    float parameter = 0;
    // The mirror case: this child lacks the follow flag, so path-parameter keys have no use and
    // adding it drops them.
    ASSERT_EQ(plain.Timelines().AddFloatTimeline(1, &parameter), kNoErr);
    ASSERT_EQ(path.AddChild(&plain), kNoErr);
    EXPECT_FALSE(plain.Timelines().HasTimeline(1)) << "a plain child loses its path-parameter keys";
    // `plain` was declared after the path and is destroyed before it, so it is detached while both
    // still exist.
    ASSERT_EQ(path.RemoveChild(&plain, false), kNoErr);
}

// ---- record ----

namespace {

// The buffer is sized by PersistentSize and the final offset must equal it, so a disagreement
// between the size calculation and the writer shows up here. Expectations are used because a fatal
// assertion cannot appear in a function that returns a value.
std::vector<uint8_t> WritePath(const C3dPath& path)
{
    std::vector<uint8_t> block(path.PersistentSize());
    uint32_t offset = 0;
    EXPECT_EQ(path.WriteRecord(block.data(), uint32_t(block.size()), offset), kNoErr);
    EXPECT_EQ(offset, block.size());
    return block;
}

// Start of the path's own part, behind the object header and the object record. It comes to 1288,
// as an empty record of 1352 bytes ends with the 64-byte path header.
constexpr uint32_t kPathPartAt = C3dObject::kHeaderSize + C3dObject::kRecordSize;

C3dPath& SamplePath(C3dPath& path)
{
    FillPath(path, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    CPathVertex& v = path.vertices->vertices[1];
    v.location.tension = 0.5f;
    // Set directly in the table, because SetVertex would store the vertex with its twist cleared.
    v.location.twist = 0.75f;  // written as held
    // The field is an integer, so the float goes in as its bit pattern without numeric conversion.
    v.location.sixth = std::bit_cast<uint32_t>(0.125f);
    v.inHandle = C3dVector(-1, 0, 0.5);
    v.outHandle = C3dVector(2, 0, 0);
    v.flags = 0x7;
    path.SetPathFlags(C3dPath::kClosed, true);
    path.vertexTimelineResId = 4242;
    // Handles, flags and the closed state were changed behind the path's back. The box is rebuilt
    // so that the stored bounds belong to the final shape.
    path.UpdateBounds();
    return path;
}

// Vertices are compared in their stored form, 100 bytes each in native order, so a difference in
// any stored field counts. The match is bitwise: 0.0 and -0.0 would differ.
void ExpectSameVertices(const C3dPath& a, const C3dPath& b)
{
    ASSERT_EQ(a.VertexCount(), b.VertexCount());
    for (uint32_t i = 0; i < a.VertexCount(); ++i) {
        uint8_t x[100], y[100];
        a.vertices->vertices[i].Store(x, false);
        b.vertices->vertices[i].Store(y, false);
        EXPECT_EQ(std::memcmp(x, y, 100), 0) << "vertex " << i;
    }
}

} // namespace

TEST_F(PathTest, RecordRoundTripAndLayout)
{
    C3dPath empty;
    EXPECT_EQ(empty.PersistentSize(), 1352u);
    C3dPath path;
    SamplePath(path);
    // Three vertices at 100 bytes each bring the total to 1652.
    EXPECT_EQ(path.PersistentSize(), 1352u + 300u);
    std::vector<uint8_t> block = WritePath(path);
    const uint8_t* h = block.data() + kPathPartAt;
    int32_t version;
    uint32_t count, id;
    double minX;
    float twist;
    std::memcpy(&version, h, 4);
    std::memcpy(&count, h + 8, 4);
    // The six bounds doubles start at byte 12, which is not a multiple of 8, so they are copied
    // out and not read through a double pointer.
    std::memcpy(&minX, h + 12, 8);
    std::memcpy(&id, h + 60, 4);
    // Vertices start at 64 and are 100 bytes long, so vertex 1 starts at 164 and this field is
    // read at 204.
    std::memcpy(&twist, h + 64 + 100 + 40, 4);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(minX, path.bounds.min.x);
    EXPECT_EQ(id, 4242u);
    EXPECT_EQ(twist, 0.75f) << "vertex 1's twist at 64 + 100 + 40";

    C3dPath back;
    uint32_t offset = 0;
    ASSERT_EQ(back.ReadRecord(block.data(), uint32_t(block.size()), offset), kNoErr);
    EXPECT_EQ(offset, block.size());
    EXPECT_EQ(back.pathFlags, path.pathFlags);
    EXPECT_EQ(back.vertexTimelineResId, 4242u);
    EXPECT_EQ(back.bounds.max.z, path.bounds.max.z);
    ExpectSameVertices(path, back);
}

TEST_F(PathTest, RecordOfTheOtherByteOrderReadsTheSameVertices)
{
    C3dPath path;
    SamplePath(path);
    std::vector<uint8_t> block = WritePath(path);
    // The record is turned section by section: block header, object record, then the path part by
    // hand below. The reader gets no hint of the byte order and must recognise it from the block.
    SwapWordPair(block.data());
    ByteSwapObjectRecord2(block.data() + C3dObject::kHeaderSize);
    uint8_t* h = block.data() + kPathPartAt;
    for (uint32_t at : {0u, 4u, 8u, 60u})
        ByteFlip_X(*reinterpret_cast<uint32_t*>(h + at));
    // Six doubles at 12, 20, 28, 36, 44 and 52, one for each coordinate of min and max. They end
    // at 60, where the id word begins.
    for (uint32_t at = 12; at < 60; at += 8) {
        double d;
        std::memcpy(&d, h + at, 8);
        d = ByteFlip_(d);
        std::memcpy(h + at, &d, 8);
    }
    // The vertices need no flipping in place: Store writes them again in swapped order over the
    // native ones.
    for (uint32_t i = 0; i < 3; ++i)
        path.vertices->vertices[i].Store(h + 64 + 100 * i, true);

    C3dPath back;
    uint32_t offset = 0;
    ASSERT_EQ(back.ReadRecord(block.data(), uint32_t(block.size()), offset), kNoErr);
    EXPECT_EQ(back.pathFlags, path.pathFlags);
    EXPECT_EQ(back.vertexTimelineResId, 4242u);
    EXPECT_EQ(back.bounds.min.y, path.bounds.min.y);
    ExpectSameVertices(path, back);
}

TEST_F(PathTest, DamagedAndOlderRecords)
{
    C3dPath path;
    SamplePath(path);
    const std::vector<uint8_t> good = WritePath(path);
    // Makes a fresh copy of the good record with one word of the path part replaced, so each case
    // differs from a readable record in a single place.
    auto withWord = [&](uint32_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + kPathPartAt + at, &value, 4);
        return b;
    };

    // Version 1: 60-byte header, no id; the vertices follow at 60.
    std::vector<uint8_t> v1 = withWord(0, 1);
    // Taking out bytes 60 to 63 closes the gap, so the vertices follow directly after the bounds.
    v1.erase(v1.begin() + kPathPartAt + 60, v1.begin() + kPathPartAt + 64);
    C3dPath old;
    uint32_t offset = 0;
    ASSERT_EQ(old.ReadRecord(v1.data(), uint32_t(v1.size()), offset), kNoErr);
    EXPECT_EQ(offset, v1.size());
    EXPECT_EQ(old.vertexTimelineResId, 0u);
    ExpectSameVertices(path, old);

    // The size is passed apart from the bytes, so a shortened record can be tested without cutting
    // the buffer. A count of 4 needs 400 vertex bytes where 300 exist. The huge count times 100
    // does not fit in 32 bits, so a wrapped product must not let it through. An unknown version
    // gives kErrOutOfMemory, not the damaged-data code.
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t size;
        int32_t code;
    } cases[] = {
        {"version 3", withWord(0, 3), uint32_t(good.size()), kErrOutOfMemory},
        {"count past the block", withWord(8, 4), uint32_t(good.size()), kErrDamagedData},
        {"huge count", withWord(8, 0xFFFFFFFFu), uint32_t(good.size()), kErrDamagedData},
        {"cut in a vertex", good, uint32_t(good.size() - 1), kErrDamagedData},
        {"cut in the header", good, kPathPartAt + 30, kErrDamagedData},
        {"cut before the id", good, kPathPartAt + 62, kErrDamagedData},
        {"no path part", good, kPathPartAt, kErrDamagedData},
    };
    for (auto& c : cases) {
        C3dPath p;
        offset = 0;
        EXPECT_EQ(p.ReadRecord(c.bytes.data(), c.size, offset), c.code) << c.what;
        // A failed read must not leave part of the vertices behind, even when the cut falls in the
        // last one.
        EXPECT_EQ(p.VertexCount(), 0u) << c.what;
    }

    // A reused object ends with the record's vertices only.
    offset = 0;
    ASSERT_EQ(path.ReadRecord(good.data(), uint32_t(good.size()), offset), kNoErr);
    EXPECT_EQ(path.VertexCount(), 3u);

    // One byte too few is enough for the writer to refuse the buffer.
    std::vector<uint8_t> small(path.PersistentSize() - 1);
    offset = 0;
    EXPECT_EQ(path.WriteRecord(small.data(), uint32_t(small.size()), offset), kErrBufferSize);
}

// ---- ray test ----

namespace {

// The direction is made unit length, so hitDistance can be compared with plain lengths in the
// cases.
SRay PathRay(const C3dVector& origin, const C3dVector& direction)
{
    SRay ray;
    ray.origin = origin;
    ray.direction = direction;
    ray.direction.Normalize();
    return ray;
}

} // namespace

TEST_F(PathTest, RayHitsTheTubeAroundStraightSegments)
{
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 0);
    // The tube ends somewhere between 0.07 and 0.08 from the line. A parameter is the segment
    // index plus the fraction along it, so (10, 5) on segment 1 gives 1.5. A near point behind the
    // origin still counts and gives a negative distance. A ray parallel to the second segment
    // misses it although it passes only 0.01 away.
    struct {
        const char* what;
        C3dVector origin, direction;
        bool hit;
        double distance;
        double parameter;
    } cases[] = {
        {"0.07 from the first segment", {4, 0.07, 5}, {0, 0, -1}, true, 5.0, 0.4},
        {"0.08 from it", {4, 0.08, 5}, {0, 0, -1}, false, 0, 0},
        {"parallel to the second segment and close", {10.01, -5, 0}, {0, 1, 0}, false, 0, 0},
        {"nearest point behind the origin", {4, 0, -3}, {0, 0, -1}, true, -3.0, 0.4},
        {"middle of the second segment", {10, 5, 5}, {0, 0, -1}, true, 5.0, 1.5},
    };
    for (auto& c : cases) {
        SRay ray = PathRay(c.origin, c.direction);
        // Cleared before each ray, so the check for 1 further down proves that this call recorded
        // the hit.
        path.pendingHitValid = 0;
        ASSERT_EQ(path.IntersectNearest(ray), c.hit) << c.what;
        if (!c.hit) {
            EXPECT_EQ(ray.hitObject, nullptr) << c.what;
            continue;
        }
        EXPECT_NEAR(ray.hitDistance, c.distance, 1e-9) << c.what;
        EXPECT_EQ(ray.hitObject, &path) << c.what;
        EXPECT_NEAR(path.pendingHitParameter, c.parameter, 1e-9) << c.what;
        EXPECT_EQ(path.pendingHitValid, 1) << c.what;
        // The normal points back against the ray. The case directions are already unit vectors, so
        // negating them is enough.
        ExpectPoint(ray.hit.objectNormal, -c.direction.x, -c.direction.y, -c.direction.z, c.what);
        ExpectPoint(ray.hit.worldNormal, -c.direction.x, -c.direction.y, -c.direction.z, c.what);

        // The thread-indexed form finds the same hit and leaves the follower's start alone.
        SRay mt = PathRay(c.origin, c.direction);
        path.pendingHitValid = 0;
        ASSERT_TRUE(path.IntersectNearestMT(mt)) << c.what;
        EXPECT_EQ(mt.hitDistance, ray.hitDistance) << c.what;
        EXPECT_EQ(path.pendingHitValid, 0) << c.what;
    }
    C3dPath empty;
    SRay ray = PathRay({0, 0, 5}, {0, 0, -1});
    EXPECT_FALSE(empty.IntersectNearest(ray));
}

// The x coordinates of the control points are 0, 4, 10 and 10, so the midpoint of the cubic lies
// at (0 + 3 * 4 + 3 * 10 + 10) / 8 = 6.5. The curve never leaves the line, so the walked length
// there is 6.5 of 10 and the expected parameter is 0.65, not 0.5.
TEST_F(PathTest, CurvedHitParameterFollowsChordLength)
{
    // A segment whose handles crowd the curve towards its end: the point at curve parameter 0.5
    // is not at half the length.
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {10, 0, 0}});
    auto& vs = path.vertices->vertices;
    vs[0].flags |= CPathVertex::kExplicitOut;
    vs[0].outHandle = C3dVector(4, 0, 0);
    vs[1].flags |= CPathVertex::kExplicitIn;
    vs[1].inHandle = C3dVector(0, 0, 0);
    path.current.index = -1;  // the cache is keyed by the index alone
    path.ComputeSegment(0);
    C3dVector mid;
    path.SegmentPoint(0.5f, mid);
    // Guards the test itself: if the curve's middle fell at half the length, both ways of
    // measuring would agree and the check below would prove nothing.
    ASSERT_GT(std::fabs(mid.x - 5.0), 0.5);
    SRay ray = PathRay({mid.x, 0, 3}, {0, 0, -1});
    ASSERT_TRUE(path.IntersectNearest(ray));
    EXPECT_NEAR(path.pendingHitParameter, mid.x / 10.0, 1e-6) << "the walked length over the whole";
    EXPECT_NEAR(ray.hitDistance, 3.0, 1e-9);
}

// ---- editing and the ribbon frame ----

TEST_F(PathTest, VertexAccessHoldsTheTable)
{
    C3dPath path;
    C3dObject::SVertexRequest request{C3dPath::kPathVertexMode, 1};
    C3dObject::SVertexAnswer answer;
    EXPECT_EQ(path.AcquireVertex(request, answer), kErrOutOfMemory) << "no table";
    FillPath(path, {{0, 0, 0}, {1, 0, 0}});
    // Fills the cache with the old end point first. If ReleaseVertex did not drop it, the second
    // ComputeSegment(0) would still return x = 1.
    path.ComputeSegment(0);
    ASSERT_EQ(path.AcquireVertex(request, answer), kNoErr);
    EXPECT_EQ(answer.valid, 1);
    EXPECT_EQ(answer.object, &path);
    EXPECT_TRUE(path.IsVertexTableHeld());
    // The answer points at the vertex in the table, not at a copy, so this write is the edit. The
    // table stays held until the matching release.
    answer.value->position.x = 4;
    // Passing true reports a change, which marks the table as changed.
    ASSERT_EQ(path.ReleaseVertex(request, true), kNoErr);
    EXPECT_FALSE(path.IsVertexTableHeld());
    EXPECT_TRUE(path.vertices->Changed());
    path.ComputeSegment(0);
    EXPECT_EQ(path.current.points[3].x, 4.0) << "the edit reaches the cached segment";
    // An index equal to the count is refused here, whereas SetVertex accepts it as an append.
    request.index = 2;
    EXPECT_EQ(path.AcquireVertex(request, answer), kErrInvalidParameter);
}

TEST_F(PathTest, CopiesCarryVerticesAndUserWords)
{
    C3dPath path, copy, none;
    FillPath(path, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    path.SetPathFlags(C3dPath::kClosed, true);
    path.vertices->userWords[1] = 11;
    path.vertices->userWords[3] = 33;
    // Set so that the copy's 0 below means something: a waiting hit belongs to the path that was
    // clicked and is not carried over.
    path.pendingHitValid = 1;
    ASSERT_EQ(path.CopyValuesTo(&copy), kNoErr);
    EXPECT_EQ(copy.VertexCount(), 3u);
    EXPECT_EQ(copy.pathFlags, path.pathFlags);
    EXPECT_EQ(copy.vertices->userWords[1], 11u);
    EXPECT_EQ(copy.vertices->userWords[3], 33u);
    EXPECT_EQ(copy.bounds.max.y, path.bounds.max.y);
    EXPECT_EQ(copy.pendingHitValid, 0);
    EXPECT_EQ(none.CopyValuesTo(&copy), kErrGeneric) << "no table to copy";
}

TEST_F(PathTest, PathFromAnObjectsMotion)
{
    for (int32_t repeat : {1, 0}) {
        w3dLocationTimeline keys;
        for (int k = 0; k < 5; ++k) {
            const double t = k;
            ASSERT_NE(keys.CreateKey(&t), nullptr);
            auto* key = keys.KeyAt(k);
            key->value.position = C3dVector(k * 2.0, 10, 0);
            key->value.tension = 0.5f;
            // Key 1 gets mode 1, the linear one, and the others get mode 2, which is expected to
            // produce curved vertices.
            SetKeyModeFlags(*key, k == 1 ? 1 : 2);
        }
        keys.SetRepeatMode(repeat);
        C3dPath path;
        ASSERT_EQ(path.BuildFromTrajectory(keys, nullptr), kNoErr);
        // A repeating motion becomes a closed path. Its closing segment takes the place of the
        // last key, so five keys give four vertices; without repeat all five remain.
        const uint32_t n = repeat == 1 ? 4 : 5;
        ASSERT_EQ(path.VertexCount(), n) << repeat;
        EXPECT_EQ((path.pathFlags & C3dPath::kClosed) != 0, repeat == 1);
        EXPECT_EQ(path.vertices->vertices[0].location.tension, 0.5f);
        EXPECT_EQ(path.vertices->vertices[1].flags, 0u) << "a linear key makes a straight segment";
        EXPECT_EQ(path.vertices->vertices[2].flags, uint32_t(CPathVertex::kCurved));
        // The vertices are centred on the object, which moved to their centre: each vertex
        // keeps its place in the parent's space.
        const C34Matrix& m = path.GetTransform().mainMatrix;
        // A vertex plus the object's translation must give back the key position. On the open path
        // the centre is x = 4, so the first vertex sits at -4 and -4 + 4 = 0.
        for (uint32_t k = 0; k < n; ++k) {
            const C3dVector& p = path.vertices->vertices[k].location.position;
            EXPECT_NEAR(p.x + m.m[3][0], k * 2.0, 1e-9);
            EXPECT_NEAR(p.y + m.m[3][1], 10.0, 1e-9);
        }
        // Without this check an object left at the origin with uncentred vertices would pass too,
        // since only the sums were tested above.
        EXPECT_NEAR(m.m[3][1], 10.0, 1e-9);
    }
}

TEST_F(PathTest, StraightRibbonKeepsItsSideVector)
{
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, 0);
    // The frame is carried from one sample to the next, so it is reset once and the samples are
    // then taken in path order.
    path.ResetRibbonFrame(0.0f);
    C3dLocation first, side;
    bool haveFirst = false;
    for (int32_t i = 0; i < path.SegmentCount(); ++i) {
        path.ComputeSegment(i);
        for (float s = 0.0f; s <= 1.0f; s += 0.05f) {
            path.AdvanceRibbonFrame(path.ribbonFrame, s, side);
            // The first side vector serves as the reference. Later samples, including those after
            // s starts again at 0 on the second segment, must match it, as a straight path gives
            // no cause to turn.
            if (!haveFirst) {
                first = side;
                haveFirst = true;
                continue;
            }
            ExpectPoint(side.position, first.position.x, first.position.y, first.position.z, "side", 1e-9);
        }
    }
    EXPECT_NEAR(first.position.Length(), 1.0, 1e-9);
    EXPECT_NEAR(first.position.x, 0.0, 1e-9) << "the side axis lies across the path";
}

TEST_F(PathTest, FollowersArePlacedAlongThePath)
{
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 0);
    path.GetTransform().originMatrix.m[3][2] = 5;  // the origin matrix moves the path up z
    // The whole part selects the segment and the rest is the fraction: 1.25 is a quarter of
    // segment 1, so y = 2.5. Three open vertices allow 0 to 2; 7 is held at the end and -1 at the
    // start.
    struct {
        float t;
        double x, y;
    } cases[] = {{0.0f, 0, 0}, {0.5f, 5, 0}, {1.25f, 10, 2.5}, {2.0f, 10, 10}, {7.0f, 10, 10}, {-1.0f, 0, 0}};
    for (const auto& c : cases) {
        C3dVector p;
        ASSERT_EQ(path.PositionAt(c.t, p), kNoErr);
        ExpectPoint(p, c.x, c.y, 5, "position along the path");
    }
    const C3dPathGeometry& geometry = path;
    EXPECT_EQ(geometry.VertexCount(), 3u) << "the companion counts vertex handles through it";
}

TEST_F(PathTest, RecenterKeepsThePathInPlace)
{
    C3dPath path;
    FillPath(path, {{2, 0, 0}, {6, 4, 0}, {4, 2, 8}});
    // The origin matrix turns a quarter about z and moves the geometry: the new origin must be
    // the centre as the matrix turns it.
    C34Matrix& o = path.GetTransform().originMatrix;
    // Vectors multiply from the left, so row 0 is where x goes. The box centre (4, 2, 4) turns to
    // (-2, 4, 4), and adding the translation (1, 2, 3) gives the new origin (-1, 6, 7).
    o.m[0][0] = 0, o.m[0][1] = 1;
    o.m[1][0] = -1, o.m[1][1] = 0;
    o.m[3][0] = 1, o.m[3][1] = 2, o.m[3][2] = 3;
    const float ts[] = {0.0f, 0.4f, 1.0f, 1.7f, 2.0f};
    std::vector<C3dVector> before;
    for (float t : ts) {
        C3dVector p;
        path.PositionAt(t, p);
        before.push_back(p);
    }
    // Copied by value, because recentring overwrites the path's own box.
    const SBoundingBox oldBounds = path.bounds;

    EXPECT_EQ(path.RecenterOnVertices(), kStatusHandled);
    const auto& vs = path.vertices->vertices;
    ExpectPoint(vs[0].location.position, -2, -2, -4, "vertex 0 about the centre (4, 2, 4)");
    ExpectPoint(vs[1].location.position, 2, 2, -4, "vertex 1");
    ExpectPoint(vs[2].location.position, 0, 0, 4, "vertex 2");
    for (size_t k = 0; k < std::size(ts); ++k) {
        C3dVector p;
        path.PositionAt(ts[k], p);
        ExpectPoint(p, before[k].x, before[k].y, before[k].z, "the path stays where it was", 1e-9);
    }
    ExpectPoint(path.bounds.min, oldBounds.min.x - 4, oldBounds.min.y - 2, oldBounds.min.z - 4, "bounds min");
    ExpectPoint(path.bounds.max, oldBounds.max.x - 4, oldBounds.max.y - 2, oldBounds.max.z - 4, "bounds max");
    // The transform is held both as a matrix and as separate parts. Both must take the new origin,
    // or later code that starts from the parts would undo the move.
    ExpectPoint(path.GetTransform().originComponents.Position.position, -1, 6, 7, "origin parts follow");

    C3dPath empty;
    EXPECT_EQ(empty.RecenterOnVertices(), kStatusHandled);
    EXPECT_EQ(empty.GetTransform().originMatrix.m[3][0], 0.0);
}

TEST_F(PathTest, InsertVertexAtTheHitPlace)
{
    // The new vertex goes in behind the start of the hit segment, so 1.5 inserts at 2 and 0.0
    // inserts at 1. The open end, 2.0, counts as the end of segment 1 and also inserts at 2,
    // beside the vertex already there. On the closed path 2.5 is halfway from (10, 10) to (0, 0)
    // and the vertex is appended at 3.
    struct {
        const char* what;
        bool closed;
        double parameter;
        uint32_t at;
        C3dVector point;
    } cases[] = {
        {"middle of the second segment", false, 1.5, 2, {10, 5, 0}},
        {"end of the last segment", false, 2.0, 2, {10, 10, 0}},
        {"start of the path", false, 0.0, 1, {0, 0, 0}},
        {"closing segment", true, 2.5, 3, {5, 5, 0}},
    };
    for (const auto& c : cases) {
        C3dPath path;
        FillPath(path, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 0);
        path.SetPathFlags(C3dPath::kClosed, c.closed);
        path.pendingHitParameter = c.parameter;
        path.pendingHitValid = 1;
        ASSERT_EQ(path.InsertVertexAtHit(), kNoErr) << c.what;
        ASSERT_EQ(path.VertexCount(), 4u) << c.what;
        const CPathVertex& v = path.vertices->vertices[c.at];
        ExpectPoint(v.location.position, c.point.x, c.point.y, c.point.z, c.what);
        EXPECT_EQ(v.location.fourth, -1.0f) << c.what << ": a default vertex";
        // The inserted vertex is curved even though its neighbours are straight, so an insertion
        // can change the shape and the bounds.
        EXPECT_EQ(v.flags, CPathVertex::kCurved) << c.what;
        EXPECT_EQ(path.pendingHitValid, 0) << c.what;
        EXPECT_FALSE(path.IsVertexTableHeld()) << c.what;
    }

    // Through a real click: the ray test leaves the hit, the insertion uses it, the bounds grow
    // over the new curved segments.
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 0);
    SRay ray = PathRay({4, 0, 5}, {0, 0, -1});
    ASSERT_TRUE(path.IntersectNearest(ray));
    ASSERT_EQ(path.InsertVertexAtHit(), kNoErr);
    ASSERT_EQ(path.VertexCount(), 4u);
    ExpectPoint(path.vertices->vertices[1].location.position, 4, 0, 0, "clicked place");
    // Without a waiting hit the call still reports success, so the return code alone does not tell
    // whether a vertex was added.
    EXPECT_EQ(path.InsertVertexAtHit(), kNoErr);
    EXPECT_EQ(path.VertexCount(), 4u) << "the hit is used once";

    // A follower with path-parameter keys blocks the insertion; one without does not.
    C3dPath follower;  // any object can follow
    // Path parameters count segments, so a new vertex shifts the numbering behind it. Keyed
    // parameters would then point to other places on the path.
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &follower, true);
    ASSERT_EQ(path.AddChild(&follower), kNoErr);
    float parameter = 0;
    ASSERT_EQ(follower.Timelines().AddFloatTimeline(1, &parameter), kNoErr);
    path.pendingHitParameter = 0.5;
    path.pendingHitValid = 1;
    EXPECT_EQ(path.InsertVertexAtHit(), kNoErr);
    EXPECT_EQ(path.VertexCount(), 4u);
    EXPECT_EQ(path.pendingHitValid, 1) << "the hit is kept for later";
    // Removing the keys lifts the block. The hit is still waiting, so the next call inserts
    // without another ray test.
    ASSERT_EQ(follower.Timelines().SetTimeline(1, nullptr), kNoErr);
    EXPECT_EQ(path.InsertVertexAtHit(), kNoErr);
    EXPECT_EQ(path.VertexCount(), 5u);
    ASSERT_EQ(path.RemoveChild(&follower, false), kNoErr);

    C3dPath empty;
    empty.pendingHitValid = 1;
    // With a hit waiting, the missing table is reported as an error and not passed over as nothing
    // to do.
    EXPECT_EQ(empty.InsertVertexAtHit(), kErrOutOfMemory);
}

TEST_F(PathTest, UpdateFollowersAfterAnEdit)
{
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 0);
    path.GetTransform().originMatrix.m[3][2] = 5;
    C3dPath follower, oriented, other;
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &follower, true);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath | C3dObject::kOrientAlongPath, &oriented, true);
    for (C3dObject* o : {&follower, &oriented, &other})
        ASSERT_EQ(path.AddChild(o), kNoErr);
    // Parameters are set after AddChild, which may replace or limit a follower's value when it
    // joins.
    follower.SetPathParameter(1.25f);
    oriented.SetPathParameter(0.5f);
    other.SetPathParameter(0.5f);

    // The edit writes to the table directly and tells the path nothing. The second segment now
    // runs from y = 0 to y = 20, so parameter 1.25 moves from y = 2.5 to y = 5.
    path.vertices->vertices[2].location.position = C3dVector(10, 20, 0);  // an edit moves the end
    path.ComputeSegment(1);  // a cached segment from before the edit is not used
    ASSERT_EQ(C3dPath::UpdateFollowers(&path), kNoErr);
    // The segment left cached was computed after the edit.
    if (path.current.index >= 0) {
        // ComputeSegmentInto fills a segment owned by the caller, which gives an independent
        // result to hold against the cached one.
        SPathSegment fresh;
        path.ComputeSegmentInto(path.current.index, fresh);
        for (int k = 0; k < 4; ++k)
            ExpectPoint(path.current.points[k], fresh.points[k].x, fresh.points[k].y, fresh.points[k].z, "cached");
    }
    struct {
        C3dObject* o;
        double x, y, z;
        const char* what;
    } cases[] = {{&follower, 10, 5, 5, "follower on the moved segment"},
                 {&oriented, 5, 0, 5, "oriented follower"},
                 {&other, 0, 0, 0, "a child that does not follow stays"}};
    for (const auto& c : cases) {
        // A follower's place is kept both in the components and in the matrix, and an update must
        // write the two together. The z of 5 comes from the path's origin matrix.
        C3dObjectTransform& t = c.o->GetTransform();
        ExpectPoint(t.mainComponents.Position.position, c.x, c.y, c.z, c.what);
        ExpectPoint(C3dVector(t.mainMatrix.m[3][0], t.mainMatrix.m[3][1], t.mainMatrix.m[3][2]), c.x, c.y, c.z,
                    c.what);
    }
    for (C3dObject* o : {&follower, &oriented, &other})
        ASSERT_EQ(path.RemoveChild(o, false), kNoErr);
}

namespace {

// The rows of the rotation a quaternion makes.
C34Matrix PathTestFrame(const w3dCQuatL& q)
{
    C34Matrix m;
    m.SetQuaternion(q);
    return m;
}

// Takes the dot product of each pair of rows: 1 for a row with itself, 0 for two different rows.
// This proves unit length and right angles but not handedness, so a mirrored frame would also
// pass.
void ExpectOrthonormal(const C34Matrix& m, const char* what)
{
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) {
            const double dot = m.m[r][0] * m.m[s][0] + m.m[r][1] * m.m[s][1] + m.m[r][2] * m.m[s][2];
            EXPECT_NEAR(dot, r == s ? 1.0 : 0.0, 1e-12) << what << " rows " << r << " " << s;
        }
}

} // namespace

TEST_F(PathTest, OrientationAtTurnsZAlongTheTangentWhateverItsDirection)
{
    struct SCase {
        C3dVector end;
        const char* what;
    };
    // A frame built from the tangent and a fixed axis breaks down when the two are parallel, so
    // the cases run along the axes as well as at an angle.
    for (const SCase c : {SCase{{10, 0, 0}, "along world X"}, SCase{{-10, 0, 0}, "against world X"},
                          SCase{{0, 0, 10}, "along world Z"}, SCase{{3, 4, 12}, "oblique"}}) {
        C3dPath path;
        FillPath(path, {{0, 0, 0}, c.end}, 0);
        w3dCQuatL q;
        ASSERT_EQ(C3dPath::OrientationAt(&path, 0.5f, &q, false), kNoErr) << c.what;
        EXPECT_EQ(path.current.index, 0) << "the located segment is the current one";
        const C34Matrix m = PathTestFrame(q);
        ExpectOrthonormal(m, c.what);
        // For (3, 4, 12) the length is 13, so row 2, where the rotation takes Z, must be (0.231,
        // 0.308, 0.923).
        const double n = c.end.Length();
        ExpectPoint(C3dVector(m.m[2][0], m.m[2][1], m.m[2][2]), c.end.x / n, c.end.y / n, c.end.z / n, c.what, 1e-12);
    }
}

TEST_F(PathTest, OrientationAtBanksByTheTwistBetweenTheSegmentsVertices)
{
    // Equal banks: one roll along the whole segment.
    C3dPath level;
    FillPath(level, {{0, 0, 0}, {0, 0, 10}}, 0);
    for (CPathVertex& v : level.vertices->vertices)
        v.location.twist = 0.5f;
    level.current.index = -1;  // the twists changed under the cached segment
    w3dCQuatL first, late, flat;
    // The last argument turns banking on. The bank is blended between the two vertices, and equal
    // ends give 0.5 at 0.1 and at 0.9 alike.
    ASSERT_EQ(C3dPath::OrientationAt(&level, 0.1f, &first, true), kNoErr);
    ASSERT_EQ(C3dPath::OrientationAt(&level, 0.9f, &late, true), kNoErr);
    ASSERT_EQ(C3dPath::OrientationAt(&level, 0.9f, &flat, false), kNoErr);
    const C34Matrix a = PathTestFrame(first), b = PathTestFrame(late), f = PathTestFrame(flat);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a.m[r][k], b.m[r][k], 1e-12);
    // The banked X axis is the flat one turned by 0.5 about Z.
    const double roll = std::atan2(a.m[0][0] * f.m[1][0] + a.m[0][1] * f.m[1][1] + a.m[0][2] * f.m[1][2],
                                   a.m[0][0] * f.m[0][0] + a.m[0][1] * f.m[0][1] + a.m[0][2] * f.m[0][2]);
    // The roll is the angle whose sine and cosine are the banked X axis measured along the flat Y
    // and X axes. The sign depends on the turning sense, so only its size is checked.
    EXPECT_NEAR(std::fabs(roll), 0.5, 1e-6);

    // From 0 to 1: half the roll at the middle, and the virtual orientation banks the same way.
    C3dPath rising;
    FillPath(rising, {{0, 0, 0}, {0, 0, 10}}, 0);
    // The bank now rises from 0 to 1, so the middle gets 0.5. The flat frame from the first path
    // is reused, because this one runs along the same line.
    rising.vertices->vertices[1].location.twist = 1.0f;
    rising.current.index = -1;
    w3dCQuatL middle, evaluated;
    ASSERT_EQ(C3dPath::OrientationAt(&rising, 0.5f, &middle, true), kNoErr);
    // Called through the geometry base class, which takes no banking argument and applies the
    // twist by itself.
    ASSERT_EQ(static_cast<const C3dPathGeometry&>(rising).OrientationAt(0.5f, evaluated), kNoErr);
    const C34Matrix m = PathTestFrame(middle), e = PathTestFrame(evaluated);
    EXPECT_NEAR(std::fabs(std::atan2(m.m[0][0] * f.m[1][0] + m.m[0][1] * f.m[1][1] + m.m[0][2] * f.m[1][2],
                                     m.m[0][0] * f.m[0][0] + m.m[0][1] * f.m[0][1] + m.m[0][2] * f.m[0][2])),
                0.5, 1e-6);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m.m[r][k], e.m[r][k], 1e-12);

    // No vertex table to hold.
    C3dPath empty;
    w3dCQuatL untouched;
    // Starts from a recognisable rotation, so a write to the result on the failing path would be
    // noticed.
    untouched.SetAxisRotation(0, 0.3);
    const w3dCQuatL kept = untouched;
    EXPECT_EQ(C3dPath::OrientationAt(&empty, 0.5f, &untouched, true), kErrOutOfMemory);
    EXPECT_EQ(untouched.x, kept.x);
}

TEST_F(PathTest, UpdateFollowersTurnsOnlyTheFollowersOrientedAlongThePath)
{
    C3dPath path;
    FillPath(path, {{0, 0, 0}, {0, 0, 10}}, 0);
    C3dPath follower, oriented;
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &follower, true);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath | C3dObject::kOrientAlongPath, &oriented, true);
    for (C3dObject* o : {&follower, &oriented}) {
        ASSERT_EQ(path.AddChild(o), kNoErr);
        // Set after AddChild, so joining the path cannot alter it.
        o->SetPathParameter(0.5f);
    }
    // The path turns to run along X: the oriented follower's Z turns with it.
    path.vertices->vertices[1].location.position = C3dVector(10, 0, 0);
    ASSERT_EQ(C3dPath::UpdateFollowers(&path), kNoErr);
    // Row 2 is where the rotation takes Z. Both followers sit on the same turned segment, so the
    // orient flag alone accounts for the difference between their axes.
    const C34Matrix& kept = follower.GetTransform().mainMatrix;
    const C34Matrix& turned = oriented.GetTransform().mainMatrix;
    ExpectPoint(C3dVector(kept.m[2][0], kept.m[2][1], kept.m[2][2]), 0, 0, 1, "not oriented: keeps its Z");
    ExpectPoint(C3dVector(turned.m[2][0], turned.m[2][1], turned.m[2][2]), 1, 0, 0, "oriented: Z along X");
    ExpectPoint(C3dVector(turned.m[3][0], turned.m[3][1], turned.m[3][2]), 5, 0, 0, "oriented: at the middle");
    for (C3dObject* o : {&follower, &oriented})
        ASSERT_EQ(path.RemoveChild(o, false), kNoErr);
}
