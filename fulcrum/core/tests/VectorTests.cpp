/*
 * Checks the integer and float vectors of two, three and four components: layout, conversions,
 * arithmetic, comparison, length and projection. Expected results are mostly exact, so they are
 * compared component by component, with a tolerance where a float division or root may round. The
 * integer and float kinds differ on purpose in the tests where a length is divided out, above all
 * for a zero vector.
 */
#include "fulcrum/core/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// The sizes leave no room for padding or a hidden pointer: only the 4-byte components, or 8-byte
// ones in C3lVector.
static_assert(sizeof(C2iVector) == 8 && sizeof(C3iVector) == 12 && sizeof(C4iVector) == 16);
static_assert(sizeof(C2Vector) == 8 && sizeof(C3Vector) == 12 && sizeof(C4Vector) == 16);
static_assert(sizeof(C3lVector) == 24);
static_assert(std::is_trivially_copyable_v<C3Vector> && std::is_standard_layout_v<C3Vector>);
static_assert(std::is_trivially_copyable_v<C2iVector> && std::is_standard_layout_v<C2iVector>);

// Compares exactly through Access() and does not depend on operator==. A NaN never equals itself,
// so NaN results need isnan instead.
template <class V> bool Same(const V& a, const V& b)
{
    for (int i = 0; i < V::kCount; ++i)
        if (a.Access()[i] != b.Access()[i])
            return false;
    return true;
}

TEST(FcVector, ConversionsTruncateTowardZeroAndWidenWithUnitW)
{
    EXPECT_TRUE(Same(C3iVector(C3Vector(-1.7f, 1.7f, 2.5f)), C3iVector(-1, 1, 2)));
    EXPECT_TRUE(Same(C4Vector(C3Vector(1, 2, 3)), C4Vector(1, 2, 3, 1)));
    // Widening fills z with 0 and w with 1; narrowing drops the components at the end.
    EXPECT_TRUE(Same(C4Vector(C2Vector(1, 2)), C4Vector(1, 2, 0, 1)));
    EXPECT_TRUE(Same(C4iVector(C2iVector(1, 2)), C4iVector(1, 2, 0, 1)));
    EXPECT_TRUE(Same(C3iVector(C2iVector(5, 6)), C3iVector(5, 6, 0)));
    EXPECT_TRUE(Same(C2Vector(C4Vector(1, 2, 3, 4)), C2Vector(1, 2)));
    EXPECT_TRUE(Same(C3iVector(C4iVector(1, 2, 3, 4)), C3iVector(1, 2, 3)));
    // Out-of-range and not-a-number components saturate instead of faulting.
    C2iVector big(C2Vector(1e20f, std::nanf("")));
    // 1e20 is far above the largest int32_t. A plain cast of it, or of a NaN, would be undefined
    // in C++.
    EXPECT_EQ(big.x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(big.y, 0);

    POINT p = C2iVector(-3, 9);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 9);
    C2iVector back(POINT{4, 5});
    EXPECT_TRUE(Same(back, C2iVector(4, 5)));
    int32_t x, y;
    back.Get(x, y);
    // 4 x 10 + 5 also checks the order: swapped values would give 54.
    EXPECT_EQ(x * 10 + y, 45);
    EXPECT_EQ(C3Vector(1, 2, 3).Access()[2], 3.0f);
}

TEST(FcVector, ArithmeticIsComponentwise)
{
    C3Vector a(1, 2, 3), b(4, 5, 6);
    EXPECT_TRUE(Same(a + b, C3Vector(5, 7, 9)));
    EXPECT_TRUE(Same(b - a, C3Vector(3, 3, 3)));
    EXPECT_TRUE(Same(a * b, C3Vector(4, 10, 18)));
    EXPECT_TRUE(Same(b / a, C3Vector(4, 2.5f, 2)));
    EXPECT_TRUE(Same(-a, C3Vector(-1, -2, -3)));
    EXPECT_TRUE(Same(C2Vector(1, 2) * 3.0f, C2Vector(3, 6)));
    C2iVector i(7, -8);
    // (7, -8) becomes (8, -7), then (16, -14), then (15, -15). Dividing by 4 then cuts 3.75 to 3
    // and -3.75 to -3.
    i += C2iVector(1, 1);
    i *= 2;
    i -= 1;
    EXPECT_TRUE(Same(i, C2iVector(15, -15)));
    EXPECT_TRUE(Same(i / C2iVector(4, 4), C2iVector(3, -3)));
    EXPECT_EQ(C3Vector::Dot(a, b), 32.0f);
    EXPECT_EQ(C4iVector(1, 2, 3, 4).SumC(), 10);
    EXPECT_TRUE(Same(C3Vector::Cross(C3Vector(1, 0, 0), C3Vector(0, 1, 0)), C3Vector(0, 0, 1)));
    EXPECT_TRUE(Same(C3iVector::Cross(C3iVector(0, 1, 0), C3iVector(0, 0, 1)), C3iVector(1, 0, 0)));
    EXPECT_TRUE(Same(C3Vector(1, 5, 3).Minimize(C3Vector(2, 4, 3)), C3Vector(1, 4, 3)));
    EXPECT_TRUE(Same(C2iVector(1, 5).Maximize(C2iVector(2, 4)), C2iVector(2, 5)));
    // Each component has its own factor, and factors are not limited to 1: from 0 to 2, a factor
    // of 2 gives 4.
    EXPECT_TRUE(Same(C4Vector::Lerp(C4Vector(0, 0.5f, 1, 2), C4Vector(0), C4Vector(2)),
                     C4Vector(0, 1, 2, 4)));
}

TEST(FcVector, IntegerArithmeticWrapsAndDivisionByZeroGivesZero)
{
    C2iVector v(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
    v += C2iVector(1, 0);
    EXPECT_EQ(v.x, std::numeric_limits<int32_t>::min());
    // x is divided by zero and gives 0. The smallest value divided by -1 has no positive
    // counterpart in 32 bits, so y stays as it is.
    v /= C2iVector(0, -1);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, std::numeric_limits<int32_t>::min());
    C3iVector w(6, 7, 8);
    w /= 0;
    EXPECT_TRUE(Same(w, C3iVector(0)));
}

TEST(FcVector, ComparisonsArePartialOrders)
{
    EXPECT_TRUE(C2Vector(1, 2) < C2Vector(2, 3));
    // Less means less in every component. 1 < 2 but 5 > 3, so neither vector is less than the
    // other, and this operator cannot serve as a sort order.
    EXPECT_FALSE(C2Vector(1, 5) < C2Vector(2, 3));
    EXPECT_FALSE(C2Vector(2, 3) < C2Vector(1, 5));
    EXPECT_TRUE(C3iVector(1, 2, 3) <= C3iVector(1, 2, 3));
    EXPECT_FALSE(C3iVector(1, 2, 3) < C3iVector(1, 2, 3));
    EXPECT_TRUE(C4Vector(2) > C4Vector(1));
    EXPECT_TRUE(C3Vector(1, 2, 3) == C3Vector(1, 2, 3));
    EXPECT_TRUE(C3Vector(1, 2, 3) != C3Vector(1, 2, 4));
    EXPECT_TRUE(C2iVector(1, 2) == C2iVector(1, 2));
}

TEST(FcVector, IntegerMagnitudeNormalizeAndScale)
{
    C2iVector v(3, 4);
    EXPECT_EQ(v.Mag(), 5);
    EXPECT_EQ(v.SquaredMag(), 25);
    EXPECT_TRUE(Same(C2iVector(3, 4).Scale(10), C2iVector(6, 8)));
    EXPECT_TRUE(Same(C2iVector(3, 4).Scale(7), C2iVector(3, 4))); // factor 7 / 5 = 1
    // The length is 50, and 30 / 50 and 40 / 50 are both 0 in integers. Only a vector along an
    // axis keeps a direction, as the next line shows.
    EXPECT_TRUE(Same(C2iVector(30, 40).Normalize(), C2iVector(0, 0)));
    EXPECT_TRUE(Same(C3iVector(0, 0, 7).Normalize(), C3iVector(0, 0, 1)));
    // A zero vector has no direction: it stays as it is.
    EXPECT_TRUE(Same(C2iVector(0, 0).Normalize(), C2iVector(0, 0)));
    EXPECT_TRUE(Same(C4iVector(0).Scale(9), C4iVector(0)));
}

TEST(FcVector, FloatMagnitudeNormalizeAndScale)
{
    EXPECT_EQ(C3Vector(2, 3, 6).Mag(), 7.0f);
    C3Vector n = C3Vector(2, 3, 6);
    n.Normalize();
    EXPECT_NEAR(n.Mag(), 1.0f, 1e-6f);
    EXPECT_NEAR(n.y, 3.0f / 7, 1e-7f);
    EXPECT_NEAR(C2Vector(3, 4).Scale(10).y, 8.0f, 1e-6f);
    EXPECT_NEAR(C4Vector(1, 1, 1, 1).Scale(4).w, 2.0f, 1e-6f);
    EXPECT_NEAR(C4Vector(0, 0, 0, 5).Normalize().w, 1.0f, 1e-7f);
    C2Vector zero;
    zero.Normalize();
    // Unlike an integer zero vector, a float one does not stay as it is: the result is NaN, so a
    // caller that may hold zero has to test for it first.
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
}

TEST(FcVector, PlaneProjections)
{
    C3Vector up(0, 0, 1);
    EXPECT_TRUE(Same(C3Vector::ProjectionOnPlane(C3Vector(1, 2, 3), up), C3Vector(1, 2, 0)));
    // The point lies 3 - 1 = 2 above the plane and moves down by that much. The plane point's x
    // and y play no part, since they run along the plane.
    EXPECT_TRUE(Same(C3Vector::NearestOnPlane(C3Vector(1, 2, 3), C3Vector(5, 5, 1), up),
                     C3Vector(1, 2, 1)));
    C3lVector r;
    r.Set(1, 2, 3);
    double x, y, z;
    r.Get(x, y, z);
    EXPECT_EQ(x + y + z, 6.0);
}

} // namespace
