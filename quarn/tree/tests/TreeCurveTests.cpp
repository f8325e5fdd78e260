// The tree curve's evaluation, transformation and length, and the matrix utilities.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "quarn/tree/TreeCurve.h"

namespace {

// Checks the curve arithmetic against values worked out by hand, starting from a fixed
// crown-shaped cubic built here from four control points. The curve tests evaluate it, move its
// points through a matrix and evaluate again, so evaluation serves as the yardstick for the
// transforms. The matrix test stands apart and works on raw runs of twelve doubles. No state is
// shared: each test builds its own curve or matrix.
STreeCurve TreeCurveCrown()
{
    STreeCurve c;
    return STreeCurve::FromPoints(C3dVector(0, 0.333333, 0), C3dVector(0.75, 0.333333, 0), C3dVector(0.75, 0.5, 0),
                                  C3dVector(0, 1, 0), c);
}

} // namespace

TEST(TreeCurveTest, TheCrownCurveRunsThroughItsEndsAndItsMiddle)
{
    const STreeCurve crown = TreeCurveCrown();
    // At t = 0.5 the cubic weights are 1/8, 3/8, 3/8, 1/8, so x = 0.75 * 6/8 = 0.5625. At t = 2
    // they are -1, 6, -12, 8, so x = 0.75 * (6 - 12) = -4.5: the parameter is not clamped to 0..1.
    const struct {
        double t, x, y;
    } cases[] = {{0.0, 0.0, 0.333333}, {1.0, 0.0, 1.0}, {0.5, 0.5625, 0.4791665}, {2.0, -4.5, 3.666665}};
    for (const auto& c : cases) {
        C3dVector p;
        STreeCurve::Evaluate(c.t, crown, p);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.t;
        EXPECT_NEAR(p.y, c.y, 1e-6) << c.t;
        EXPECT_EQ(p.z, 0.0);
    }
    STreeCurve copy;
    STreeCurve::Copy(copy, crown);
    EXPECT_EQ(std::memcmp(&copy, &crown, sizeof copy), 0);
    copy.Clear();
    for (const C3dVector& q : copy.p)
        EXPECT_EQ(q.x + q.y + q.z, 0.0);
}

TEST(TreeCurveTest, TransformsMoveThePointsAboutThePivot)
{
    STreeCurve c = TreeCurveCrown();
    const STreeCurve before = c;
    STreeCurve::TransformAbout(c, C3dVector(3, 4, 5), C34Matrix::Identity());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.p[i].x, before.p[i].x, 1e-12);
        EXPECT_NEAR(c.p[i].y, before.p[i].y, 1e-12);
    }
    C34Matrix move = C34Matrix::Identity();
    // Row 3 holds the translation, which shifts points equally whatever the pivot is.
    move.m[3][0] = 2.0;
    move.m[3][2] = -1.0;
    STreeCurve::TransformAboutParameter(c, move, 0.5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.p[i].x, before.p[i].x + 2.0, 1e-12);
        EXPECT_NEAR(c.p[i].z, before.p[i].z - 1.0, 1e-12);
    }
    // A half turn about the curve's own middle keeps the middle where it was.
    C34Matrix turn = C34Matrix::Identity();
    // Negating x and y turns about the z axis. Taken about the origin instead, the middle (0.5625,
    // 0.479) would land on its negative.
    turn.m[0][0] = -1.0;
    turn.m[1][1] = -1.0;
    c = TreeCurveCrown();
    C3dVector middle, after;
    STreeCurve::Evaluate(0.5, c, middle);
    STreeCurve::TransformAboutParameter(c, turn, 0.5);
    STreeCurve::Evaluate(0.5, c, after);
    EXPECT_NEAR(after.x, middle.x, 1e-12);
    EXPECT_NEAR(after.y, middle.y, 1e-12);
}

// A straight curve is measured as its length; equal, reversed or undefined bounds give 0 at once
// instead of stepping by nothing for ever.
TEST(TreeCurveTest, TheLengthOfAStraightCurveIsItsSpan)
{
    // Evenly spaced control points make x equal to t, so a parameter span is also the expected
    // length.
    STreeCurve line;
    STreeCurve::FromPoints(C3dVector(0, 0, 0), C3dVector(1.0 / 3, 0, 0), C3dVector(2.0 / 3, 0, 0), C3dVector(1, 0, 0),
                           line);
    const double length = STreeCurve::Length(line, 0.0, 1.0);
    EXPECT_GT(length, 0.89);
    EXPECT_LE(length, 1.0 + 1e-9) << "the last step may fall just short of 1";
    EXPECT_NEAR(STreeCurve::Length(line, 0.0, 0.5), 0.5, 0.051);
    for (const auto& bounds : {std::pair{0.5, 0.5}, std::pair{1.0, 0.0},
                               std::pair{0.0, std::numeric_limits<double>::quiet_NaN()},
                               std::pair{0.0, std::numeric_limits<double>::infinity()}})
        EXPECT_EQ(STreeCurve::Length(line, bounds.first, bounds.second), 0.0);
}

TEST(TreeCurveTest, SanitizingPutsTheIdentityInPlaceOfBadEntries)
{
    C34Matrix m;
    double* e = &m.m[0][0];
    for (int i = 0; i < 12; ++i)
        e[i] = 10.0 + i;
    e[4] = std::numeric_limits<double>::infinity();
    e[5] = std::numeric_limits<double>::quiet_NaN();
    e[0] = -std::numeric_limits<double>::infinity();
    C34Matrix out;
    SanitizeMatrix(m, out);
    const double* o = &out.m[0][0];
    for (int i = 0; i < 12; ++i) {
        // Entries run row by row, three to a row, so 0 and 4 lie on the diagonal and become 1,
        // while 5 is m[1][2] and becomes 0.
        const double expected = i == 0 || i == 4 ? 1.0 : (i == 5 ? 0.0 : 10.0 + i);
        EXPECT_EQ(o[i], expected) << i;
        EXPECT_EQ(e[i], expected) << "repaired in place " << i;
    }
    double record[12];
    for (int i = 0; i < 12; ++i)
        record[i] = 1.5 * i;
    FlipTwelveDoubles(record);
    uint8_t bytes[8];
    std::memcpy(bytes, &record[1], 8);
    const double one = 1.5;
    uint8_t expected[8];
    std::memcpy(expected, &one, 8);
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(bytes[b], expected[7 - b]);
    // Reversing the bytes twice restores the values: 1.5 * 11 = 16.5.
    FlipTwelveDoubles(record);
    EXPECT_EQ(record[11], 16.5);
}
