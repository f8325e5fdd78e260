/*
 * Exercises the double-precision vector type, its conversions to and from float triples, and the
 * rotation and winding routines. Many checks ask for exact equality, so they fix the order of
 * operations and the rounding as well as the formula. Several routines write into an argument,
 * whose position varies from call to call, and some are called with that argument doubling as an
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "quarn/math/3dVector.h"
#include "quarn/math/ScalarMath.h"

namespace {

// Exact comparison, with no tolerance; callers pass values computed by the same operations as the
// code under test.
void ExpectVec(const C3dVector& v, double x, double y, double z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(Vector, NewVectorsAndVectorArraysAreZero)
{
    ExpectVec(C3dVector(), 0, 0, 0);
    std::vector<C3dVector> many(5);
    // Written without parentheses, so the elements are zero only because the default constructor
    // clears them; std::vector would value-initialise its elements anyway.
    auto* raw = new C3dVector[3];
    for (const auto& v : many) ExpectVec(v, 0, 0, 0);
    for (int i = 0; i < 3; ++i) ExpectVec(raw[i], 0, 0, 0);
    delete[] raw;
}

TEST(Vector, CrossWritesSecondCrossFirst)
{
    struct Case {
        C3dVector a, b, expected;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {{1, 2, 3}, {4, 5, 6}, {3, -6, 3}},  // (4,5,6) x (1,2,3)
    };
    for (const auto& c : cases) {
        C3dVector out;
        // The output sits between the two operands.
        C3dVector::Cross(c.a, out, c.b);
        EXPECT_EQ(out, c.expected) << c.a << " with " << c.b;
    }
    // The output may be one of the operands.
    C3dVector a(1, 0, 0);
    // All three components must be computed before one is stored. If x were overwritten with 0
    // first, z would come out as 0 instead of -1.
    C3dVector::Cross(a, a, C3dVector(0, 1, 0));
    EXPECT_EQ(a, C3dVector(0, 0, -1));
}

TEST(Vector, TolerantTestsAreStrict)
{
    const double eps = 1e-10;
    // A component equal to the tolerance fails, and so does NaN, because comparisons with it are
    // false.
    EXPECT_EQ(C3dVector(1e-10, 0, 0).IsNearZero(eps), 0);
    EXPECT_EQ(C3dVector(0.99e-10, 0, -0.99e-10).IsNearZero(eps), 1);
    EXPECT_EQ(C3dVector(0, std::nan(""), 0).IsNearZero(eps), 0);

    // 3.5 - 3 is exactly 0.5 in binary, so this hits the limit itself and shows that equality with
    // the tolerance is not enough.
    const double half = 0.5, wider = 0.5000001;
    EXPECT_EQ(C3dVector(1, 2, 3).IsNearlyEqual(C3dVector(1, 2, 3.5), half), 0);
    EXPECT_EQ(C3dVector(1, 2, 3).IsNearlyEqual(C3dVector(1, 2, 3.5), wider), 1);

    // No tolerance is passed here: differences of 9e-6 are accepted and 2e-5 is not.
    EXPECT_TRUE(C3dVector::NearlyEquals(C3dVector(1, 1, 1), C3dVector(1.000009, 1, 0.999991)));
    EXPECT_FALSE(C3dVector::NearlyEquals(C3dVector(0, 0, 0), C3dVector(0, 0.00002, 0)));
}

TEST(Vector, LengthsAndScaling)
{
    C3dVector v(3, 4, 12);
    // 9 + 16 + 144 = 169, whose root is exactly 13, so both checks can demand equality.
    EXPECT_EQ(v.SquaredMag(), 169.0);
    EXPECT_EQ(v.Length(), 13.0);
    v.Normalize();
    EXPECT_NEAR(v.Length(), 1.0, 1e-15);
    EXPECT_NEAR(v.x, 3.0 / 13.0, 1e-16);

    EXPECT_EQ(C3dVector(-3, 2, 1).MaxAbsComponent(), 3.0);
    EXPECT_EQ(C3dVector(0, 0, -0.0).MaxAbsComponent(), 0.0);
    ExpectVec(C3dVector().SetScaled1024(0.5, 1, 2), 512, 1024, 2048);

    // A zero vector normalises to non-finite components; nothing traps.
    C3dVector zero;
    zero.Normalize();
    EXPECT_FALSE(std::isfinite(zero.x));
}

TEST(Vector, QuotientDividesWhileDivideByMultipliesByReciprocal)
{
    // Dividing rounds once, while multiplying by a stored 1/3 rounds twice, so the results may
    // differ in the last bit. Replacing one method by the other would change results.
    const double s = 3.0;
    C3dVector q;
    q.SetQuotient(s, C3dVector(1, 2, 10));
    ExpectVec(q, 1.0 / 3.0, 2.0 / 3.0, 10.0 / 3.0);
    C3dVector d(1, 2, 10);
    d.DivideBy(s);
    const double r = 1.0 / 3.0;
    ExpectVec(d, 1.0 * r, 2.0 * r, 10.0 * r);
}

TEST(Vector, AnimationVectorsConvertPerComponent)
{
    // 0.1 has no exact float, -2.5 has one, and 1e40 exceeds the float range and turns into
    // infinity. Converting back keeps the float's rounding error.
    const w3dC3VctL l(0.1, -2.5, 1e40);
    const w3dC3VctR r(l);
    EXPECT_EQ(r.x, 0.1f);
    EXPECT_EQ(r.y, -2.5f);
    EXPECT_TRUE(std::isinf(r.z));
    w3dC3VctL back(r);
    EXPECT_EQ(back.x, double(0.1f));

    w3dC3VctL out;
    w3dC3VctL::Subtract(out, w3dC3VctL(5, 5, 5), w3dC3VctL(1, 2, 3));
    EXPECT_EQ(out.x, 4.0);
    EXPECT_EQ(out.z, 2.0);
}

TEST(Vector, StoredFloatTriplesSwapEachComponent)
{
    // The bytes are stored most significant first, so on a little-endian host the copied floats
    // are meaningless until the swap. Copying with memcpy moves the bytes without interpreting
    // them.
    const unsigned char stored[12] = {0x3F, 0x80, 0, 0, 0xC0, 0x20, 0, 0, 0, 0, 0, 0};  // 1, -2.5, 0
    w3dC3VctR v;
    std::memcpy(&v.x, stored, 4);
    std::memcpy(&v.y, stored + 4, 4);
    std::memcpy(&v.z, stored + 8, 4);
    ByteSwapFloatVector3(v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.5f);
    EXPECT_EQ(v.z, 0.0f);
}

}  // namespace

TEST(Vector, LerpToWritesIntoItsLastArgument)
{
    const C3dVector a(1, 2, 3);
    C3dVector b(3, 6, -1);
    // b is both the end point and the output: 1 + 0.25 * 2 = 1.5, 2 + 0.25 * 4 = 3, 3 - 0.25 * 4 =
    // 2.
    C3dVector::LerpTo(a, 0.25, b);
    EXPECT_EQ(b, C3dVector(1.5, 3, 2));
    C3dVector out;
    EXPECT_EQ(C3dVector::MultiplyComponents(a, C3dVector(2, -1, 0.5), out), C3dVector(2, -2, 1.5));
}

TEST(Vector, RotateTowardsTurnsAboutTheCrossProduct)
{
    // The vector keeps its own length and takes only the direction from w. In the third case v and
    // w are 45 degrees apart, so quarter / 2 lands on w's direction with length 1. Parallel or
    // zero w gives a zero cross product, hence no axis, and v stays as it is.
    struct Case {
        C3dVector v, w;
        double angle;
        C3dVector expected;
    };
    const double quarter = std::acos(0.0);
    const Case cases[] = {
        {{2, 0, 0}, {0, 5, 0}, quarter, {0, 2, 0}},          // towards w, length kept
        {{1, 0, 0}, {0, 1, 0}, -quarter, {0, -1, 0}},        // a negative angle turns away
        {{0, 0, 1}, {1, 0, 1}, quarter / 2, {std::sqrt(0.5), 0, std::sqrt(0.5)}},
        {{1, 1, 0}, {2, 2, 0}, 1.0, {1, 1, 0}},              // parallel: unchanged
        {{1, 0, 0}, {0, 0, 0}, 1.0, {1, 0, 0}},              // no direction to turn to
    };
    for (const Case& c : cases) {
        C3dVector v = c.v;
        C3dVector::RotateTowards(v, c.w, c.angle);
        EXPECT_NEAR(v.x, c.expected.x, 1e-12) << c.v << " to " << c.w;
        EXPECT_NEAR(v.y, c.expected.y, 1e-12) << c.v << " to " << c.w;
        EXPECT_NEAR(v.z, c.expected.z, 1e-12) << c.v << " to " << c.w;
    }
}

// Winding of a point about a triangle seen along its normal: the vertex order gives the sign,
// outside answers 0, whichever axis the normal drops and whichever way it points.
TEST(Vector, TriangleWinding)
{
    const C3dVector ccw[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The same triangle with two vertices exchanged, which reverses its turning sense and must
    // negate each answer.
    const C3dVector cw[3] = {ccw[0], ccw[2], ccw[1]};
    // The coordinate along the normal is dropped, so the point at z = 5 still counts as inside;
    // reversing the normal flips the sign.
    struct Case {
        C3dVector normal, point;
        int expected;  // for ccw; cw answers the opposite
    } cases[] = {
        {{0, 0, 1}, {0.2, 0.2, 0}, 1},
        {{0, 0, -1}, {0.2, 0.2, 5}, -1},  // seen from below the turning sense reverses
        {{0, 0, 1}, {2, 2, 0}, 0},
        {{0, 0, 1}, {0.2, 2, 0}, 0},      // above the triangle in v: two crossings cancel
        {{0, 0, 1}, {0.2, -1, 0}, 0},
        {{0, 0, 1}, {-0.1, 0.5, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(C3dVector::TriangleWinding(c.normal, ccw, c.point), c.expected) << c.normal << c.point;
        EXPECT_EQ(C3dVector::TriangleWinding(c.normal, cw, c.point), -c.expected) << c.normal << c.point;
    }
    // A triangle in the y-z plane drops x; the projection keeps the sign the normal sees.
    const C3dVector side[3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Only a nonzero answer is required here; the next check ties the sign to the normal's
    // direction. The last point has y + z = 1.6, past the slanted side at 1, and so lies outside.
    const int inside = C3dVector::TriangleWinding({1, 0, 0}, side, {0, 0.2, 0.2});
    EXPECT_NE(inside, 0);
    EXPECT_EQ(C3dVector::TriangleWinding({-1, 0, 0}, side, {0, 0.2, 0.2}), -inside);
    EXPECT_EQ(C3dVector::TriangleWinding({1, 0, 0}, side, {0, 0.8, 0.8}), 0);
}

