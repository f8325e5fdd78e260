// The steepness of ease curves and the end directions of trajectory segments.

#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/tests/PooledTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

class SlopeAndTangentTest : public PooledTest {};

void SlopeAndTangentFill(w3dCAccelEngine& e, const std::vector<STimeMap>& points)
{
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // points appended so far.
    for (const STimeMap& p : points)
        ASSERT_TRUE(e.AppendPoint(p));
}

// Scales the angle so that 0 is flat, 0.5 is 45 degrees and 1 is vertical. The absolute value
// makes a falling chord count like a rising one, and atan2 copes with dx of 0. For (0.5, 0.25) the
// angle is about 26.6 degrees, which gives 0.295.
double ChordSlope(double dx, double dy) { return std::atan2(std::fabs(dy), dx) / (M_PI / 2.0); }

TEST_F(SlopeAndTangentTest, StraightSegmentsAnswerTheAngleOfTheirChord)
{
    // Two curved points have no inner neighbour to bend towards, so they are expected to match the
    // plain diagonal. From the last point onwards, before the first and with no points, the slope
    // is 0.
    constexpr uint32_t kCurved = STimeMap::kCurved;
    const struct {
        const char* what;
        std::vector<STimeMap> points;
        double t;
        double slope;
    } cases[] = {
        {"diagonal", {{0, 0, 0}, {1, 1, 0}}, 0.5, 0.5},
        {"two curved points draw straight", {{0, 0, kCurved}, {1, 1, kCurved}}, 0.3, 0.5},
        {"flat first part", {{0, 0, 0}, {0.5f, 0.25f, 0}, {1, 1, 0}}, 0.25, ChordSlope(0.5, 0.25)},
        {"steep second part", {{0, 0, 0}, {0.5f, 0.25f, 0}, {1, 1, 0}}, 0.75, ChordSlope(0.5, 0.75)},
        {"falling chord counts as rising", {{0, 0, 0}, {0.5f, 1, 0}, {1, 0.5f, 0}}, 0.75, 0.5},
        {"vertical chord", {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {1, 1, 0}}, 0.5, 1.0},
        {"on the last point", {{0, 0, 0}, {1, 1, 0}}, 1.0, 0.0},
        {"beyond the last point", {{0, 0, 0}, {1, 1, 0}}, 1.5, 0.0},
        {"before the first point", {{0, 0, 0}, {1, 1, 0}}, -0.1, 0.0},
        {"no points", {}, 0.5, 0.0},
    };
    for (const auto& c : cases) {
        w3dCAccelEngine e;
        SlopeAndTangentFill(e, c.points);
        EXPECT_NEAR(e.SlopeAt(c.t), c.slope, 1e-6) << c.what;
    }
}

TEST_F(SlopeAndTangentTest, CurvedSegmentsAnswerTheAngleOfTheirTangent)
{
    constexpr uint32_t kCurved = STimeMap::kCurved;
    // At the middle point the tangent runs along (1, 1) whatever the chords say.
    w3dCAccelEngine e;
    // The chords on either side of the middle point have slopes of about 0.242 and 0.644, so 0.5
    // can come from neither of them.
    SlopeAndTangentFill(e, {{0, 0, kCurved}, {0.5f, 0.2f, kCurved}, {1, 1, kCurved}});
    EXPECT_NEAR(e.SlopeAt(0.5), 0.5, 1e-5);
    // Points on one line keep the line's slope all along.
    w3dCAccelEngine line;
    SlopeAndTangentFill(line, {{0, 0, kCurved}, {0.5f, 0.5f, kCurved}, {1, 1, kCurved}});
    for (double t : {0.1, 0.3, 0.6, 0.9})
        EXPECT_NEAR(line.SlopeAt(t), 0.5, 1e-4) << t;
    // Every answer lies within [0, 1].
    for (double t = 0.0; t < 1.0; t += 0.05) {
        const double s = e.SlopeAt(t);
        EXPECT_GE(s, 0.0);
        EXPECT_LE(s, 1.0);
    }
}

TEST_F(SlopeAndTangentTest, EndTangentsAreTheOuterHandlesUnnormalised)
{
    w3dLocationTimeline tl;
    // Two keys ten units apart along x, with y and z at zero, make the handle lengths readable
    // from x alone.
    for (const auto& [t, x, flags] : {std::tuple{0.0, 0.0, 0u}, std::tuple{1.0, 10.0, 0u}}) {
        auto* key = tl.CreateKey(&t);
        ASSERT_NE(key, nullptr);
        key->flags = flags;
        key->value.position.Set(x, 0.0, 0.0);
    }
    w3dCLocationEval e;
    // The evaluator holds the four control points of one segment, so it must be set up before
    // EndTangent can read them.
    e.SetUpSegment(tl, 0, 1);
    C3dVector start, end;
    PathFollow::EndTangent(e, false, start);
    PathFollow::EndTangent(e, true, end);
    EXPECT_DOUBLE_EQ(start.x, e.ControlPoint(1).x - e.ControlPoint(0).x);
    EXPECT_DOUBLE_EQ(end.x, e.ControlPoint(3).x - e.ControlPoint(2).x);
    // The handle is 1.9 long on a chord of 10: neither scaled to unit length nor stretched to the
    // whole chord.
    EXPECT_DOUBLE_EQ(start.x, 1.9);
    EXPECT_DOUBLE_EQ(end.x, 1.9);
    EXPECT_EQ(start.y, 0.0);
    EXPECT_EQ(end.z, 0.0);
}

TEST_F(SlopeAndTangentTest, KeysGiveTheAddressOfTheirValue)
{
    w3dCKeyframeT<double> key;
    *key.ValueAddress() = 2.5;
    EXPECT_EQ(key.value, 2.5);
}

} // namespace
