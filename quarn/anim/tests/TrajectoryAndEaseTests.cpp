#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/CurveView.h"
#include "quarn/anim/LocationEval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "quarn/math/34Matrix.h"

#include "quarn/anim/tests/PooledTest.h"

namespace {

class TrajectoryAndEaseTest : public PooledTest {};

// A location timeline with keys at the given times and positions (x only), all of one mode.
void AddKeys(w3dLocationTimeline& tl, const std::vector<std::pair<double, double>>& keys, uint32_t flags = 2)
{
    for (const auto& [t, x] : keys) {
        auto* key = tl.CreateKey(&t);
        ASSERT_NE(key, nullptr);
        key->flags = flags;
        key->value.position.Set(x, 0.0, 0.0);
    }
}

w3dCAccelEngine* Curve(const std::vector<STimeMap>& points)
{
    auto* e = new w3dCAccelEngine;
    for (const STimeMap& p : points)
        EXPECT_TRUE(e->AppendPoint(p));
    return e;
}

} // namespace

TEST_F(TrajectoryAndEaseTest, SegmentsAreStraightOrEasedByTheirKeys)
{
    w3dLocationTimeline straight;
    AddKeys(straight, {{0.0, 0.0}, {1.0, 10.0}}, 0);
    w3dCLocationEval e;
    C3dVector p;
    EXPECT_FALSE(e.EvaluateCurve(0.5, p));  // nothing set up yet
    e.SetUpSegment(straight, 0, 1);
    EXPECT_FALSE(e.IsCurved());
    EXPECT_DOUBLE_EQ(e.ControlPoint(1).x, 1.9);
    ASSERT_TRUE(e.EvaluateCurve(0.25, p));
    EXPECT_DOUBLE_EQ(p.x, 2.5);

    // Two smooth keys: both inner points at the middle.
    w3dLocationTimeline two;
    AddKeys(two, {{0.0, 0.0}, {1.0, 10.0}});
    e.SetUpSegment(two, 0, 1);
    EXPECT_TRUE(e.IsCurved());
    EXPECT_DOUBLE_EQ(e.ControlPoint(1).x, 5.0);
    EXPECT_DOUBLE_EQ(e.ControlPoint(2).x, 5.0);
    ASSERT_TRUE(e.EvaluateCurve(0.25, p));
    EXPECT_DOUBLE_EQ(p.x, 15.0 * 0.25 * 0.75 + 10.0 * 0.25 * 0.25 * 0.25);

    // Keys within 1e-4 of each other make a straight segment whatever their mode.
    w3dLocationTimeline still;
    AddKeys(still, {{0.0, 1.0}, {1.0, 1.00005}});
    e.SetUpSegment(still, 0, 1);
    EXPECT_FALSE(e.IsCurved());

    // Three keys: the middle one's handles lie along the line through its neighbours, and the
    // closed loop takes its outer neighbours from across the loop point.
    w3dLocationTimeline three;
    AddKeys(three, {{0.0, 0.0}, {1.0, 10.0}, {2.0, 30.0}});
    e.SetUpSegment(three, 1, 2);
    EXPECT_DOUBLE_EQ(e.ControlPoint(1).x, 10.0 + 0.19 * 10.0 + 0.19 * 20.0);
    ASSERT_TRUE(e.EvaluateCurve(1.0, p));
    EXPECT_DOUBLE_EQ(p.x, 30.0);
    // A bias leans both handles towards the key's past: the outgoing one takes 1 + bias of the
    // segment before, the incoming one of the next key 1 + bias of its own segment.
    w3dLocationTimeline biased;
    AddKeys(biased, {{0.0, 0.0}, {1.0, 10.0}, {2.0, 30.0}, {3.0, 60.0}});
    biased.KeyAt(1)->value.bias = 0.5f;
    biased.KeyAt(2)->value.bias = 0.5f;
    e.SetUpSegment(biased, 1, 2);
    EXPECT_NEAR(e.ControlPoint(1).x, 10.0 + 1.5 * 0.19 * 10.0 + 0.5 * 0.19 * 20.0, 1e-12);
    EXPECT_NEAR(e.ControlPoint(2).x, 30.0 - 1.5 * 0.19 * 20.0 - 0.5 * 0.19 * 30.0, 1e-12);
    w3dLocationTimeline loop;
    AddKeys(loop, {{0.0, 0.0}, {1.0, 10.0}, {2.0, 20.0}, {3.0, 0.0}});
    loop.SetRepeatMode(1);
    e.SetUpSegment(loop, 0, 1);
    EXPECT_DOUBLE_EQ(e.ControlPoint(1).x, 0.0 + 0.19 * (0.0 - 20.0) + 0.19 * 10.0);
}

TEST_F(TrajectoryAndEaseTest, EaseCurvesMapPlaybackToKeyTime)
{
    w3dLocationTimeline tl;
    AddKeys(tl, {{2.0, 0.0}, {6.0, 1.0}});
    const uint32_t smooth = STimeMap::kCurved | STimeMap::kBalanced;
    const struct {
        std::vector<STimeMap> points;
        double u, expected;
    } cases[] = {
        // The default curve has no neighbours: straight, the identity.
        {{{0, 0, smooth}, {1, 1, smooth}}, 0.25, 3.0},
        // The ends map to the first and last point without segment work.
        {{{0, 0.1f, smooth}, {1, 0.9f, smooth}}, 1e-11, 2.0 + 4.0 * 0.1f},
        {{{0, 0.1f, smooth}, {1, 0.9f, smooth}}, 1.0, 2.0 + 4.0 * 0.9f},
        // Straight segments interpolate their ends.
        {{{0, 0, 0}, {0.5f, 0.8f, 0}, {1, 1, 0}}, 0.25, 2.0 + 4.0 * 0.4},
        {{{0, 0, 0}, {0.5f, 0.8f, 0}, {1, 1, 0}}, 0.75, 2.0 + 4.0 * 0.9},
        // On an inner point of a curve: its own value.
        {{{0, 0, smooth}, {0.5f, 0.8f, smooth}, {1, 1, smooth}}, 0.5, 2.0 + 4.0 * 0.8},
    };
    for (const auto& c : cases) {
        std::unique_ptr<w3dCAccelEngine> e(Curve(c.points));
        double u = c.u;
        e->MapTime(tl, u);
        EXPECT_NEAR(u, c.expected, 1e-6) << c.u;
    }

    // A curved chain maps monotonically inside its points' values.
    std::unique_ptr<w3dCAccelEngine> e(Curve({{0, 0, smooth}, {0.5f, 0.8f, smooth}, {1, 1, smooth}}));
    double previous = 2.0;
    for (double u = 0.05; u < 1.0; u += 0.05) {
        double v = u;
        e->MapTime(tl, v);
        EXPECT_GT(v, previous) << u;
        EXPECT_LE(v, 6.0) << u;
        previous = v;
    }
}

// The curve area's pointer test: within 0.03 / k of the curve (the diagonal without an ease
// curve, the eased value with one), never outside the curve's square or without a timeline.
TEST_F(TrajectoryAndEaseTest, ThePointerIsNearTheCurveWithinItsViewsTolerance)
{
    w3dLocationTimeline tl;
    AddKeys(tl, {{2.0, 0.0}, {6.0, 1.0}});
    CTimeRoomCurveView view;
    EXPECT_FLOAT_EQ(view.ViewToCurveX(0.5), 0.5f);
    EXPECT_FLOAT_EQ(view.ViewToCurveX(1.0), float(0.5 / 0.98 + 0.5));
    // A 980 x 980 area: one curve unit is 960.4 pixels; the tolerance 0.03 / 0.98 is 29.4 pixels.
    const auto at = [](double x, double y) {
        return C2iVector(int32_t(std::lround((( x - 0.5) * 0.98 + 0.5) * 980.0)),
                         int32_t(std::lround(((0.5 - y) * 0.98 + 0.5) * 980.0)));
    };
    const struct {
        double x, y;
        bool near;
    } cases[] = {{0.5, 0.5, true}, {0.5, 0.52, true}, {0.5, 0.535, false}, {0.2, 0.17, true}, {1.02, 1.02, false}};
    for (const auto& c : cases)
        EXPECT_EQ(view.IsNearCurve(at(c.x, c.y), 980, 980, &tl), c.near) << c.x << " " << c.y;
    EXPECT_FALSE(view.IsNearCurve(at(0.5, 0.5), 980, 980, nullptr));
    // With a curve through (0.5, 0.8) the test follows the eased value.
    const uint32_t straight = 0;
    tl.SetEaseEngine(Curve({{0, 0, straight}, {0.5f, 0.8f, straight}, {1, 1, straight}}));
    EXPECT_TRUE(view.IsNearCurve(at(0.5, 0.8), 980, 980, &tl));
    EXPECT_FALSE(view.IsNearCurve(at(0.5, 0.5), 980, 980, &tl));
}

TEST_F(TrajectoryAndEaseTest, OrientationUsesTheEasedKeyTime)
{
    // Two segments: along +X until 1, then along +Z. An ease curve that holds the key time at
    // 0.9 of the way until late keeps the object on the second segment's direction later than
    // its plain time says.
    w3dLocationTimeline tl;
    AddKeys(tl, {{0.0, 0.0}, {1.0, 10.0}}, 0);
    double t2 = 2.0;
    auto* key = tl.CreateKey(&t2);
    key->flags = 0;
    key->value.position.Set(10.0, 0.0, 10.0);
    w3dCLocationEval e;
    e.SetTimeline(&tl);
    w3dCQuatL q;
    PathFollow::EvaluateOrientation(e, 0.2, q);
    C34Matrix m;
    m.SetQuaternion(q);
    EXPECT_NEAR(m.m[2][0], 1.0, 1e-9);

    tl.SetEaseEngine(Curve({{0, 0.9f, 0}, {1, 1, 0}}));
    q = w3dCQuatL();
    PathFollow::EvaluateOrientation(e, 0.2, q);
    m.SetQuaternion(q);
    EXPECT_NEAR(m.m[2][2], 1.0, 1e-9);
}

TEST_F(TrajectoryAndEaseTest, FirstSegmentWithOnlyANextPointTakesAFullSpanStartHandle)
{
    const uint32_t smooth = STimeMap::kCurved | STimeMap::kBalanced;
    std::unique_ptr<w3dCAccelEngine> e(Curve({{0, 0, smooth}, {0.5f, 0.8f, smooth}, {1, 1, smooth}}));
    ASSERT_EQ(e->PrepareSegment(0, true), 0);
    ASSERT_TRUE(e->IsCurved());
    // P1, P2, then the coefficients A, B, C, D.
    const float expected[][2] = {{0.2390940f, 0.4391288f}, {0.3585786f, 0.6585786f},
                                 {0.1415460f, 0.1416503f}, {-0.3588280f, -0.6590366f},
                                 {0.7172820f, 1.3173863f}, {0.0f, 0.0f}};
    for (int k = 0; k < 6; ++k) {
        const C2Vector& v = k < 2 ? e->ControlPoint(k + 1) : e->Coefficient(k - 2);
        EXPECT_NEAR(v.x, expected[k][0], 2e-6) << k;
        EXPECT_NEAR(v.y, expected[k][1], 2e-6) << k;
    }
    // The start handle spans the whole segment width and points at P2.
    const C2Vector h = e->ControlPoint(1);
    EXPECT_NEAR(std::sqrt(h.x * h.x + h.y * h.y), 0.5, 1e-6);
    EXPECT_NEAR(h.y / h.x, 0.6585786 / 0.3585786, 1e-5);

    // The last point starts no segment: preparing it changes nothing.
    ASSERT_EQ(e->PrepareSegment(2, true), 0);
    EXPECT_EQ(e->CachedSegment(), 0);
}

TEST_F(TrajectoryAndEaseTest, CurveEditingKeepsThePointsInOrder)
{
    // The kind cycle: straight, curved, curved and balanced, straight.
    for (const auto& [from, to] : {std::pair{0u, 2u}, {2u, 6u}, {6u, 0u}, {4u, 2u}}) {
        STimeMap p{0, 0, from};
        p.NextKind();
        EXPECT_EQ(p.flags, to) << from;
    }

    w3dCAccelEngine e;
    ASSERT_EQ(e.Reset(), 0);
    ASSERT_EQ(e.AddPoint(0.5, 0.3), 0);
    ASSERT_EQ(e.AddPoint(0.25, 0.1), 0);
    ASSERT_EQ(e.PointCount(), 4u);
    EXPECT_EQ(e.Point(1).x, 0.25f);
    EXPECT_EQ(e.Point(1).flags, 6u);
    // On an existing x only y changes.
    ASSERT_EQ(e.AddPoint(0.5 + 1e-11, 0.7), 0);
    ASSERT_EQ(e.PointCount(), 4u);
    EXPECT_EQ(e.Point(2).y, 0.7f);
    EXPECT_EQ(e.Point(2).x, 0.5f);

    const struct {
        int32_t from;
        double x;
        int32_t to;
    } moves[] = {
        {2, -0.5, 1},  // left of point 0: point 0 stays first
        {1, 2.0, 3},   // past the last point: becomes the last
        {1, 0.4, 1},   // between its neighbours: stays
    };
    for (const auto& m : moves) {
        w3dCAccelEngine c;
        ASSERT_EQ(c.Reset(), 0);
        ASSERT_EQ(c.AddPoint(0.25, 0.1), 0);
        ASSERT_EQ(c.AddPoint(0.5, 0.3), 0);
        int32_t index = m.from;
        ASSERT_EQ(c.MovePoint(&index, m.x, 0.4), 0);
        EXPECT_EQ(index, m.to) << m.x;
        EXPECT_EQ(c.Point(uint32_t(index)).x, float(m.x));
        EXPECT_EQ(c.Point(uint32_t(index)).y, 0.4f);
        EXPECT_EQ(c.Point(0).x, m.to == 0 ? float(m.x) : 0.0f);
    }
    int32_t outside = 9;
    EXPECT_NE(e.MovePoint(&outside, 0.5, 0.5), 0);
    EXPECT_NE(e.RemovePoint(4), 0);
    ASSERT_EQ(e.RemovePoint(1), 0);
    EXPECT_EQ(e.PointCount(), 3u);

    bool onPoint = true;
    EXPECT_EQ(e.FindInsertIndex(0.3, &onPoint), 1);
    EXPECT_FALSE(onPoint);
    EXPECT_EQ(e.FindInsertIndex(1.0, &onPoint), 2);
    EXPECT_TRUE(onPoint);
    // Past the last point the walk ends on it and says it is not on a point.
    onPoint = true;
    EXPECT_EQ(e.FindSegment(1.5, &onPoint), 2);
    EXPECT_FALSE(onPoint);
}

TEST_F(TrajectoryAndEaseTest, MappingWithoutARootInTheSegmentFollowsTheChord)
{
    // A degenerate curved segment whose x does not move: the cubic in x has no root, so the
    // mapping follows the straight chord and stays inside the segment's values.
    w3dLocationTimeline tl;
    AddKeys(tl, {{0.0, 0.0}, {1.0, 1.0}});
    const uint32_t smooth = STimeMap::kCurved | STimeMap::kBalanced;
    std::unique_ptr<w3dCAccelEngine> e(Curve({{0, 0, smooth}, {0.5f, 0.5f, smooth}, {0.5f, 0.5f, smooth}, {1, 1, smooth}}));
    for (double u : {0.25, 0.5, 0.75}) {
        double v = u;
        e->MapTime(tl, v);
        EXPECT_GE(v, 0.0) << u;
        EXPECT_LE(v, 1.0) << u;
    }
}

TEST_F(TrajectoryAndEaseTest, LocationTimelinesRunTheirOwnTrajectory)
{
    C3dLocation live;
    const auto evaluate = [&live](w3dLocationTimeline& tl, double t) {
        int32_t evaluated = 0;
        EXPECT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
        return live.position.x;
    };

    // One key: the live value becomes its location, twist and the sixth value cleared.
    w3dLocationTimeline one;
    one.BindValue(&live);
    AddKeys(one, {{1.0, 4.0}});
    one.KeyAt(0)->value.tension = 0.25f;
    one.KeyAt(0)->value.twist = 3.0f;
    live.twist = 2.0f;
    live.sixth = 7;
    EXPECT_EQ(evaluate(one, 5.0), 4.0);
    EXPECT_EQ(live.tension, 0.25f);
    EXPECT_EQ(live.twist, 0.0f);
    EXPECT_EQ(live.sixth, 0u);

    const struct {
        uint32_t flags;
        double t, x;
    } cases[] = {
        // Smooth keys run along the Bezier of the two keys.
        {2, 0.25, 15.0 * 0.25 * 0.75 + 10.0 * 0.25 * 0.25 * 0.25},
        // Linear keys move at constant speed.
        {0, 0.25, 2.5},
        // At a key (within 1e-10) the key itself.
        {2, 1.0 - 1e-11, 10.0},
        {2, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        w3dLocationTimeline tl;
        tl.BindValue(&live);
        AddKeys(tl, {{0.0, 0.0}, {1.0, 10.0}}, c.flags);
        live.twist = 1.0f;
        EXPECT_DOUBLE_EQ(evaluate(tl, c.t), c.x) << c.flags << " at " << c.t;
        // Between keys only the position is written; at a key the twist is cleared.
        const bool between = c.t > 1e-10 && c.t < 1.0 - 1e-10;
        EXPECT_EQ(live.twist, between ? 1.0f : 0.0f) << c.t;
        EXPECT_EQ(tl.Trajectory().IsValid(), between);
    }

    // Keys closer than 1e-7 act as one: the earlier key is copied.
    w3dLocationTimeline close;
    close.BindValue(&live);
    AddKeys(close, {{0.0, 1.0}, {5e-8, 9.0}});
    EXPECT_EQ(evaluate(close, 2.5e-8), 1.0);

    // Recording keeps no twist; equality looks at the position alone.
    w3dLocationTimeline rec;
    rec.BindValue(&live);
    live.position.Set(1, 2, 3);
    live.twist = 5.0f;
    bool created = false;
    double t0 = 0.0;
    ASSERT_EQ(rec.RecordValueAtKeyTime(&t0, &created), kNoErr);
    EXPECT_TRUE(created);
    EXPECT_EQ(rec.KeyAt(0)->value.twist, 0.0f);
    live.tension = 0.5f;
    EXPECT_TRUE(rec.IsValueKeyedAt(&t0));
}

TEST_F(TrajectoryAndEaseTest, ALoopPassesItsFirstKeySmoothly)
{
    C3dLocation live;
    w3dLocationTimeline tl;
    tl.BindValue(&live);
    const double times[] = {0.0, 1.0, 2.0, 3.0};
    const C3dVector corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    for (int i = 0; i < 4; ++i)
        tl.CreateKey(&times[i])->value.position = corners[i];
    const double close = 4.0, gap = 1.0;
    ASSERT_EQ(tl.SetMode(1, &close, &gap), kNoErr);
    ASSERT_EQ(tl.KeyCount(), 5u);
    const auto at = [&](double t) {
        int32_t evaluated = 0;
        EXPECT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
        return live.position;
    };
    // The velocity arriving at key 0 through the closing segment equals the one leaving it.
    const double h = 1e-5;
    const C3dVector before = at(4.0 - h), after = at(h), start = at(0.0);
    EXPECT_NEAR((start.x - before.x) / h, (after.x - start.x) / h, 1e-2);
    EXPECT_NEAR((start.y - before.y) / h, (after.y - start.y) / h, 1e-2);
    EXPECT_NEAR(start.x, 0.0, 1e-12);
}

TEST_F(TrajectoryAndEaseTest, CopiesOfLocationTimelinesKeepTheirOwnEvaluator)
{
    w3dLocationTimeline source;
    AddKeys(source, {{0.0, 1.0}, {1.0, 2.0}});
    source.KeyAt(1)->value.twist = 4.0f;
    source.SetChannelId(2);
    source.SetEaseEngine(Curve({{0, 0, 6}, {1, 1, 6}}));

    w3dCTimelineBase* made = nullptr;
    ASSERT_EQ(source.CopyTo(&made), kNoErr);
    std::unique_ptr<w3dCTimelineBase> owned(made);
    auto* copy = dynamic_cast<w3dLocationTimeline*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ChannelId(), 2);
    EXPECT_EQ(copy->KeyCount(), 2u);
    EXPECT_EQ(copy->KeyAt(1)->value.position.x, 2.0);
    EXPECT_EQ(copy->KeyAt(1)->value.twist, 0.0f);
    EXPECT_EQ(copy->Evaluator(), &copy->Trajectory());
    EXPECT_NE(copy->GetAccelEngine(), nullptr);
    EXPECT_NE(copy->GetAccelEngine(), source.GetAccelEngine());

    // NewEmptyLike makes a plain timeline; the generic copy of a plain timeline running a
    // trajectory evaluator fails, since that evaluator belongs to one timeline.
    w3dCTimelineBase* empty = nullptr;
    ASSERT_EQ(source.NewEmptyLike(&empty), kNoErr);
    std::unique_ptr<w3dCTimelineBase> plain(empty);
    EXPECT_EQ(dynamic_cast<w3dLocationTimeline*>(empty), nullptr);
    EXPECT_EQ(empty->Evaluator(), nullptr);
    w3dCLocationEval trajectory;
    plain->SetEvaluator(&trajectory, false);
    w3dCTimelineBase* failed = nullptr;
    EXPECT_EQ(plain->CopyTo(&failed), kErrGeneric);
    EXPECT_EQ(failed, nullptr);
}
