// The brush point patterns: the circle of points, the integer circle outline and the sunflower
// spiral, each as the points its enumeration hands out in order.

#include "quarn/tree/PointPatterns.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using PointList = std::vector<std::pair<int32_t, int32_t>>;

int32_t PointPatternCollect(int32_t x, int32_t y, void* datum)
{
    static_cast<PointList*>(datum)->push_back({x, y});
    return 0;
}

PointList PointPatternPoints(CAbstractShape& shape)
{
    PointList points;
    EXPECT_EQ(shape.Enumerate(&PointPatternCollect, &points), 0);
    return points;
}

} // namespace

TEST(PointPatternTest, CirclesGiveTheirPointsInOrder)
{
    CMathCircleShape circle(0, 0, 10);
    circle.count = 4;
    circle.includeCentre = 0;
    EXPECT_EQ(PointPatternPoints(circle), (PointList{{0, 10}, {10, 0}, {0, -10}, {-10, 0}}));
    circle.includeCentre = 1;
    EXPECT_EQ(PointPatternPoints(circle).front(), (std::pair<int32_t, int32_t>{0, 0}));

    // Radius 5 has no step on the diagonal: (3, 4) then (4, 3) ends the loop.
    CMidPointCircleShape outline(0, 0, 5);
    outline.includeCentre = 0;
    const PointList points = PointPatternPoints(outline);
    ASSERT_EQ(points.size(), 4u + 3u * 8u);
    EXPECT_EQ(points[4], (std::pair<int32_t, int32_t>{1, 5}));
    EXPECT_EQ(points.back(), (std::pair<int32_t, int32_t>{-4, -3}));
    // Radius 1: no octant step, the diagonal (1, 1) is not reached either.
    CMidPointCircleShape small(0, 0, 1);
    small.includeCentre = 0;
    EXPECT_EQ(PointPatternPoints(small).size(), 4u);
}

TEST(PointPatternTest, TheSpiralFillsItsDiscAndIgnoresTheModeWithoutWobble)
{
    CPhylotacticShape one(0, 0, 50);
    one.count = 1;
    EXPECT_EQ(PointPatternPoints(one), (PointList{{0, 3}}));
    one.count = 0;
    EXPECT_TRUE(PointPatternPoints(one).empty());
    // Radius 0 (a brush on a view not laid out yet): every point at the centre.
    CPhylotacticShape none(0, 0, 0);
    none.count = 3;
    EXPECT_EQ(PointPatternPoints(none), (PointList{{0, 0}, {0, 0}, {0, 0}}));

    CPhylotacticShape spiral(0, 0, 50);
    const PointList sine = PointPatternPoints(spiral);
    ASSERT_EQ(sine.size(), 40u);
    for (const auto& [x, y] : sine)
        EXPECT_LE(x * x + y * y, 50 * 50);
    spiral.wobbleMode = 1;
    EXPECT_EQ(PointPatternPoints(spiral), sine);
    spiral.amplitude = 10.0f;
    EXPECT_NE(PointPatternPoints(spiral), sine);

    // A callback's non-zero answer ends the enumeration.
    int32_t calls = 0;
    EXPECT_EQ(spiral.Enumerate([](int32_t, int32_t, void* n) { return ++*static_cast<int32_t*>(n) == 3 ? 7 : 0; },
                               &calls),
              7);
    EXPECT_EQ(calls, 3);
}

TEST(PointPatternTest, TheLastShapeMadeIsCurrentUntilItGoes)
{
    {
        CPhylotacticShape shape;
        EXPECT_EQ(CAbstractShape::sCurrent, &shape);
    }
    EXPECT_EQ(CAbstractShape::sCurrent, nullptr);
}
