#include "fulcrum/core/Rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <type_traits>

static_assert(sizeof(CiRect) == 16 && std::is_trivially_copyable_v<CiRect>);
static_assert(std::is_standard_layout_v<CiRect> && std::is_standard_layout_v<CRect>);

std::ostream& operator<<(std::ostream& os, const CiRect& r)
{
    return os << "{" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right << "}";
}
std::ostream& operator<<(std::ostream& os, const CRect& r)
{
    return os << "{" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right << "}";
}

namespace {

TEST(FcRect, ConstructionEmptinessAndLayout)
{
    CiRect p(C2iVector(3, 4));
    EXPECT_EQ(p, CiRect(4, 3, 4, 3));
    EXPECT_TRUE(p.Empty());
    EXPECT_TRUE(CiRect(0, 0, 10, 10).NotEmpty());
    EXPECT_TRUE(CiRect(0, 0, 0, 10).Empty());
    EXPECT_TRUE(CRect(0, 0, NAN, 10).Empty());
    EXPECT_FALSE(CRect(0, 0, NAN, 10).NotEmpty());
    EXPECT_EQ(CiRect(C2iVector(1, 2), C2iVector(3, 4)), CiRect(2, 1, 4, 3));
    EXPECT_EQ(CiRect(7), CiRect(7, 7, 7, 7));

    CiRect r(1, 2, 3, 4);
    EXPECT_EQ(r.Access()[0] * 1000 + r.Access()[1] * 100 + r.Access()[2] * 10 + r.Access()[3], 1234);
    RECT w = r;
    EXPECT_EQ(w.left, 2);
    EXPECT_EQ(w.top, 1);
    EXPECT_EQ(w.right, 4);
    EXPECT_EQ(w.bottom, 3);
    EXPECT_EQ(CiRect(w), r);
    RECT t = CRect(-1.7f, 1.7f, 2.5f, 1e20f);
    EXPECT_EQ(t.top, -1);
    EXPECT_EQ(t.left, 1);
    EXPECT_EQ(t.bottom, 2);
    EXPECT_EQ(t.right, 2147483647);
}

TEST(FcRect, PointTestsOnClosedOpenAndHalfOpenEdges)
{
    CiRect r(0, 0, 10, 10);
    struct Case {
        C2iVector p;
        bool encloses, contains, inOpen;
    } cases[] = {
        {{10, 5}, true, false, false},
        {{0, 0}, true, false, true},
        {{5, 5}, true, true, true},
        {{-1, 5}, false, false, false},
        {{5, 10}, true, false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(r.Encloses(c.p), c.encloses) << c.p.x << "," << c.p.y;
        EXPECT_EQ(r.Contains(c.p), c.contains) << c.p.x << "," << c.p.y;
        EXPECT_EQ(r.InOpenR(c.p), c.inOpen) << c.p.x << "," << c.p.y;
    }
    EXPECT_FALSE(r.InOpenR(r));
    EXPECT_TRUE(r.Encloses(r));
    EXPECT_FALSE(r.Contains(r));
    EXPECT_TRUE(r.Contains(CiRect(1, 1, 9, 9)));
}

TEST(FcRect, ContainmentOrder)
{
    CiRect outer(0, 0, 10, 10), inner(1, 1, 9, 9), touching(0, 1, 9, 9);
    EXPECT_TRUE(inner < outer);
    EXPECT_TRUE(outer > inner);
    EXPECT_FALSE(touching < outer);
    EXPECT_TRUE(touching <= outer);
    EXPECT_TRUE(outer >= touching);
    EXPECT_FALSE(outer < outer);
    EXPECT_TRUE(outer != inner);
}

TEST(FcRect, DifferenceLeavesTheUncoveredPiecesInOrder)
{
    const CiRect a(0, 0, 10, 10);
    CiRect out[4];
    ASSERT_EQ(CiRect::Difference(a, CiRect(2, 3, 5, 7), out), 4);
    EXPECT_EQ(out[0], CiRect(0, 0, 2, 10));
    EXPECT_EQ(out[1], CiRect(5, 0, 10, 10));
    EXPECT_EQ(out[2], CiRect(2, 0, 5, 3));
    EXPECT_EQ(out[3], CiRect(2, 7, 5, 10));
    EXPECT_EQ(CiRect::Difference(a, a, out), 0);
    EXPECT_EQ(CiRect::Difference(a, CiRect(-5, -5, 20, 20), out), 0);
    ASSERT_EQ(CiRect::Difference(a, CiRect(20, 20, 30, 30), out), 1);
    EXPECT_EQ(out[0], a);
    // b hangs over the bottom-right corner: only the band above and the part to the left.
    ASSERT_EQ(CiRect::Difference(a, CiRect(4, 6, 15, 15), out), 2);
    EXPECT_EQ(out[0], CiRect(0, 0, 4, 10));
    EXPECT_EQ(out[1], CiRect(4, 0, 10, 6));

    CRect fout[4];
    ASSERT_EQ(CRect::Difference(CRect(0, 0, 1, 1), CRect(0.5f, -1, 2, 2), fout), 1);
    EXPECT_EQ(fout[0], CRect(0, 0, 0.5f, 1));
}

TEST(FcRect, IntersectionUnionAndClipping)
{
    CiRect a(0, 0, 10, 10), b(5, -5, 15, 5);
    EXPECT_EQ(CiRect::Intersection(a, b), CiRect(5, 0, 10, 5));
    EXPECT_EQ(CiRect::Union(a, b), CiRect(0, -5, 15, 10));
    EXPECT_EQ(CiRect::Intersection(a, b, CiRect(0, 0, 6, 6)), CiRect(5, 0, 6, 5));
    EXPECT_TRUE(CiRect::Intersection(a, CiRect(20, 20, 30, 30)).Empty());
    EXPECT_EQ(CiRect::Union(a, CiRect()), CiRect(0, 0, 10, 10)); // empty operands take part
    CiRect c = a;
    EXPECT_EQ(c.Intersect(b), CiRect(5, 0, 10, 5));
    EXPECT_EQ(c, CiRect(5, 0, 10, 5));
    EXPECT_EQ(c.Unite(CiRect(0, 0, 1, 1)), CiRect(0, 0, 10, 5));
    EXPECT_EQ(CiRect::ClippedLocal(CiRect(100, 200, 110, 230), CiRect(2, 2, 50, 50)), CiRect(2, 2, 10, 30));
    EXPECT_EQ(CiRect(1, 5, 3, 9).Minimize(CiRect(2, 4, 2, 10)), CiRect(1, 4, 2, 9));
    EXPECT_EQ(CiRect(1, 5, 3, 9).Maximize(CiRect(2, 4, 2, 10)), CiRect(2, 5, 3, 10));
}

TEST(FcRect, SizesCornersAndMoves)
{
    CiRect r(10, 20, 40, 80);
    EXPECT_EQ(r.Width(), 60);
    EXPECT_EQ(r.Height(), 30);
    EXPECT_EQ(r.TopRight(), C2iVector(80, 10));
    EXPECT_EQ(r.BottomLeft(), C2iVector(20, 40));
    EXPECT_EQ(r.Diagonal(), C2iVector(60, 30));
    EXPECT_EQ(CiRect(0, 0, -3, -3).Center(), C2iVector(-1, -1)); // truncates toward zero
    EXPECT_EQ(CRect(0, 0, 3, 3).Center(), C2Vector(1.5f, 1.5f));
    r.SetWidth(5);
    r.SetHeight(6);
    EXPECT_EQ(r, CiRect(10, 20, 16, 25));
    EXPECT_EQ(CiRect(0, 0, 10, 10).Stretch(2, 1), CiRect(1, 2, 9, 8));
    EXPECT_EQ(CiRect(0, 0, 10, 10).Offset(C2iVector(2, 1)), CiRect(1, 2, 11, 12));
    EXPECT_EQ(CiRect(0, 0, 2, 2).AlignBottom(CiRect(0, 0, 10, 10)), CiRect(8, 0, 10, 2));
    EXPECT_EQ(CiRect(0, 0, 2, 2).AlignRight(CiRect(0, 0, 10, 10)), CiRect(0, 8, 2, 10));
    EXPECT_EQ(CiRect(5, 5, 7, 7).AlignTop(CiRect(1, 1, 10, 10)).AlignLeft(CiRect(1, 1, 10, 10)),
              CiRect(1, 1, 3, 3));
    EXPECT_EQ(-CiRect(1, 2, 3, 4) + CiRect(1, 2, 3, 4), CiRect());
    EXPECT_EQ(CiRect(2, 4, 6, 8) / CiRect(2, 2, 0, 2), CiRect(1, 2, 0, 4));
}

TEST(FcRect, CentringTruncatesForIntegersAndHalvesForFloats)
{
    EXPECT_EQ(CiRect(0, 0, 4, 1).CenterV(CiRect(0, 0, 9, 9)), CiRect(2, 0, 6, 1));
    EXPECT_EQ(CiRect(0, 0, 1, 3).CenterH(CiRect(0, 0, 10, 10)), CiRect(0, 3, 1, 6));
    EXPECT_EQ(CiRect(0, 0, 4, 4).Center(CiRect(-9, -9, 0, 0)), CiRect(-7, -7, -3, -3));
    EXPECT_EQ(CRect(0, 0, 4, 4).Center(CRect(0, 0, 9, 9)), CRect(2.5f, 2.5f, 6.5f, 6.5f));
    EXPECT_EQ(CRect::Lerp(CRect(0.5f), CRect(0, 0, 2, 2), CRect(2, 2, 4, 6)), CRect(1, 1, 3, 4));
}

} // namespace
