/*
 * Pins down small numeric helpers: an ordered quadratic solver, a falloff polynomial,
 * determinants, angle conversion and tolerance tests. The checks centre on the borders, where a
 * strict comparison, a signed difference or a rounded constant decides the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/ScalarMath.h"

namespace {

TEST(ScalarMath, QuadraticReportsTwoOrderedRootsOrNone)
{
    // abc holds a, b and c of ax^2 + bx + c. For 1, -3, 2 the discriminant is 1 and the roots are
    // (3 - 1)/2 and (3 + 1)/2. A leading coefficient of 1e-11 counts as no quadratic, although
    // real roots exist.
    struct Case {
        C3dVector abc;
        int count;
        double first, second;
    } cases[] = {
        {{1, -3, 2}, 2, 1, 2},
        {{-1, 3, -2}, 2, 1, 2},  // negative a: the roots still come out ascending
        {{1, 2, 1}, 0, 0, 0},    // double root
        {{1, 0, 1}, 0, 0, 0},    // no real root
        {{1e-11, 1, 1}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        double r1 = -99, r2 = -99;
        EXPECT_EQ(SolveQuadraticOrdered(c.abc, r1, r2), c.count) << c.abc;
        if (c.count == 2) {
            EXPECT_EQ(r1, c.first) << c.abc;
            EXPECT_EQ(r2, c.second) << c.abc;
        } else {
            EXPECT_EQ(r1, -99);  // outputs untouched
            EXPECT_EQ(r2, -99);
        }
    }
}

TEST(ScalarMath, SoftFalloffFollowsTheSquaredDistanceInElementSpace)
{
    C34Matrix halfSize;  // the element has radius 2: points are halved into its unit space
    halfSize.ScaleColumns(0.5, 0.5, 0.5);
    // d is the squared distance after halving: sqrt(0.5) * 2 becomes sqrt(0.5), squared 0.5. The
    // polynomial then gives (15 * 0.5 - 22) * 0.5 / 9 + 1 = 0.19444; at d = 1 it reaches 0.
    const double d = 0.5;
    EXPECT_EQ(SoftFalloff(C3dVector(), halfSize), 1.0);
    EXPECT_DOUBLE_EQ(SoftFalloff(C3dVector(std::sqrt(d) * 2, 0, 0), halfSize),
                     ((17 - 4 * d) * d - 22) * d / 9 + 1);
    EXPECT_NEAR(SoftFalloff(C3dVector(std::sqrt(d) * 2, 0, 0), halfSize), 0.194444444, 1e-8);
    EXPECT_NEAR(SoftFalloff(C3dVector(0, 2, 0), halfSize), 0.0, 1e-15);
    EXPECT_EQ(SoftFalloff(C3dVector(0, 0, 2.001), halfSize), 0.0);
}

TEST(ScalarMath, ConstantsAndSmallHelpers)
{
    // The factor is cut off after fourteen decimals, so 180 degrees misses M_PI by about 6e-13.
    EXPECT_EQ(DegreesToRadians(180), 180 * 0.01745329251994);
    EXPECT_NEAR(DegreesToRadians(180), 3.1415926535892, 1e-13);
    EXPECT_NE(DegreesToRadians(180), M_PI);

    // Both determinants agree with the cofactor expansion.
    EXPECT_EQ(Determinant3x3(2, 0, 1, 1, 3, 2, 1, 1, 1), 0.0);
    EXPECT_EQ(Determinant3x3(1, 2, 3, 0, 1, 4, 5, 6, 0), 1.0);
    EXPECT_EQ(Determinant3x3ByRef(1, 2, 3, 0, 1, 4, 5, 6, 0), 1.0);
    EXPECT_EQ(Determinant2x2(1, 2, 3, 4), -2.0);

    const double eps = 1e-10, edge = 1e-10, inside = 0.5e-10, nan = std::nan("");
    // The bound itself is not near zero, and NaN fails the comparison. Argument order differs:
    // IsNearZero takes the tolerance first, IsNearZeroF takes it last.
    EXPECT_FALSE(IsNearZero(eps, edge));
    EXPECT_TRUE(IsNearZero(eps, inside));
    EXPECT_FALSE(IsNearZero(eps, nan));
    EXPECT_FALSE(IsNearZeroF(-1e-6f, 1e-6f));
    EXPECT_TRUE(IsNearZeroF(1e-7f, 1e-6f));

    // The difference test is signed.
    const double a = 1, b = 5, small = 0.1;
    // 1 - 5 = -4 lies below 0.1, whereas 5 - 1 = 4 does not; no absolute value is taken.
    EXPECT_TRUE(DifferenceBelow(a, b, small));
    EXPECT_FALSE(DifferenceBelow(b, a, small));
}

}  // namespace
