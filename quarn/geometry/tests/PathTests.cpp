#include "quarn/geometry/3dPath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quarn/anim/tests/PooledTest.h"

namespace {

class PathTest : public PooledTest {};

void ExpectDirection(const C3dLocation& l, double x, double y, double z, const char* what)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(l.position.x, x / n, 1e-12) << what;
    EXPECT_NEAR(l.position.y, y / n, 1e-12) << what;
    EXPECT_NEAR(l.position.z, z / n, 1e-12) << what;
    EXPECT_EQ(l.fourth, -1.0f) << what;
}

} // namespace

TEST_F(PathTest, SegmentTangents)
{
    C3dPath path;
    path.segment[0] = C3dVector(0, 0, 0);
    path.segment[1] = C3dVector(0, 4, 0);
    path.segment[2] = C3dVector(6, 4, 0);
    path.segment[3] = C3dVector(6, 0, 3);
    C3dLocation l;

    // Straight: the chord P0 -> P3 whatever t, the inner points ignored.
    for (float t : {0.0f, 0.3f, 1.0f}) {
        path.SegmentTangent(t, l);
        ExpectDirection(l, 6, 0, 3, "straight");
    }

    path.segmentFlags = C3dPath::kCurvedSegment;
    path.SegmentTangent(0.0f, l);
    ExpectDirection(l, 0, 1, 0, "curved at 0: P0 -> P1");
    path.SegmentTangent(1.0f, l);
    ExpectDirection(l, 0, -4, 3, "curved at 1: P2 -> P3");
    // At t = 0.5: E - D = ((P3 + P2 - P1 - P0) / 4).
    path.SegmentTangent(0.5f, l);
    ExpectDirection(l, 12, 0, 3, "curved at 0.5");
}
