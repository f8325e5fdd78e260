#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/LocationEval.h"

#include <gtest/gtest.h>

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
