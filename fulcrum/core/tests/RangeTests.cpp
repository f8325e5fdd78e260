#include "fulcrum/core/Range.h"

#include "fulcrum/core/Rect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Range, MembershipAndClamping)
{
    CiRange r(0, 10);
    EXPECT_FALSE(r.InOpenRange(10));
    EXPECT_TRUE(r.InClosedRange(10));
    EXPECT_TRUE(r.InOpenRange(0));
    EXPECT_EQ(r.ClampOpen(15), 9);
    EXPECT_EQ(r.ClampOpen(-2), 0);
    EXPECT_EQ(r.ClampOpen(4), 4);
    EXPECT_EQ(r.ClampClosed(15), 10);
    EXPECT_EQ(r.ClampClosed(-3), 0);
    // An empty range leaves every value alone.
    EXPECT_EQ(CiRange(5, 5).ClampOpen(100), 100);
    EXPECT_EQ(CiRange(5, 5).ClampOpen(-100), -100);

    CRange f(0, 1);
    EXPECT_EQ(f.ClampOpen(2), float(1.0 - 1.0 / 4194304.0));
    EXPECT_LT(f.ClampOpen(2), 1.0f);
    EXPECT_EQ(f.ClampOpen(-1), 0.0f);
    EXPECT_EQ(f.ClampClosed(2), 1.0f);

    EXPECT_TRUE(CiRange(3, 3).Empty());
    EXPECT_TRUE(CiRange(0, 1).NotEmpty());
    CRange bad(0, NAN);
    EXPECT_FALSE(bad.Empty());
    EXPECT_FALSE(bad.NotEmpty());
    EXPECT_TRUE(r.Encloses(CiRange(0, 10)));
    EXPECT_FALSE(r.Contains(CiRange(0, 10)));
    EXPECT_TRUE(r.Contains(CiRange(1, 9)));
}

TEST(Range, CentringMovingAndCombining)
{
    CiRange m(0, 3);
    EXPECT_EQ(m.Center(CiRange(0, 10)), CiRange(4, 7)); // 10 / 2 - 3 / 2
    EXPECT_EQ(CiRect(0, 0, 1, 3).CenterH(CiRect(0, 0, 1, 10)).left, 3);
    EXPECT_EQ(CRange(0, 3).Center(CRange(0, 10)), CRange(3.5f, 6.5f));
    EXPECT_EQ(CiRange(-7, 0).Center(), -4); // -7 + 7 / 2
    EXPECT_EQ(CRange(1, 2).Center(), 1.5f);
    EXPECT_EQ(CiRange(2, 5).Magnitude(), 3);
    EXPECT_EQ(CiRange(2, 5).Stretch(1), CiRange(3, 4));
    EXPECT_EQ(CiRange(2, 5).Offset(-2), CiRange(0, 3));
    EXPECT_EQ(CiRange(2, 5).AlignLow(CiRange(10, 20)), CiRange(10, 13));
    EXPECT_EQ(CiRange(2, 5).AlignHigh(CiRange(10, 20)), CiRange(17, 20));
    EXPECT_EQ(CiRange::Intersection(CiRange(0, 5), CiRange(3, 9)), CiRange(3, 5));
    EXPECT_TRUE(CiRange::Intersection(CiRange(0, 2), CiRange(3, 9)).Empty());
    EXPECT_EQ(CiRange::Union(CiRange(0, 5), CiRange(3, 9)), CiRange(0, 9));
    CiRange u(0, 5);
    EXPECT_EQ(u.Unite(CiRange(7, 8)), CiRange(0, 8));
    EXPECT_EQ(u.Intersect(CiRange(4, 6)), CiRange(4, 6));
    EXPECT_EQ(CiRange(1, 5).Minimize(CiRange(2, 4)), CiRange(1, 4));
    EXPECT_EQ(CiRange(1, 5).Maximize(CiRange(2, 4)), CiRange(2, 5));
    EXPECT_EQ(CiRange(1, 5) + CiRange(1, 1), CiRange(2, 6));
    EXPECT_EQ(-CiRange(1, 5) * CiRange(2, 2) / CiRange(1, 0), CiRange(-2, 0));
    EXPECT_EQ(CRange::Lerp(CRange(0.5f), CRange(0, 2), CRange(2, 4)), CRange(1, 3));
    int32_t lo, hi;
    CiRange(6, 9).Get(lo, hi);
    EXPECT_EQ(lo * 10 + hi, 69);
    EXPECT_EQ(CiRange(6, 9).Access()[1], 9);
}

TEST(Range, RandomValuesStayInsideTheHalfOpenRange)
{
    CRndSeed s(4u), replay(4u);
    uint32_t w = CRandom::uint32_(replay);
    float f = std::bit_cast<float>(0x3F800000u | (w & 0x7FFFFFu)) - 1.0f;
    EXPECT_EQ(CiRange(10, 20).Value(s), 10 + int32_t(f * 10));

    CiRange wide(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    CiRange dice(-3, 3);
    CRange unit(-1, 1);
    bool low = false, high = false;
    for (int i = 0; i < 20000; ++i) {
        int32_t d = dice.Value(s);
        ASSERT_TRUE(dice.InOpenRange(d)) << d;
        low |= d == -3;
        high |= d == 2;
        float v = unit.Value(s);
        ASSERT_TRUE(v >= -1.0f && v < 1.0f) << v;
        wide.Value(s);
    }
    EXPECT_TRUE(low && high);
}

} // namespace
