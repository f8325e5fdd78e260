/*
 * Checks segment intersection codes, the point-on-segment test, and which polygons a boolean
 * operation keeps. The selection test replaces the classifier with a lookup on the probe's start,
 * so the choice of faces is tested apart from real geometry. SelectBooleanFaces reads both
 * operands' cuts, asks the classifier where a polygon lies, and leaves pointers to the kept ones
 * in the result.
 */
#include "quarn/scene/BooleanFaces.h"

#include <gtest/gtest.h>

#include <map>

namespace {

SPointEdge Seg(C3dVector p, C3dVector q)
{
    SPointEdge e;
    e.first = p;
    e.second = q;
    return e;
}

TEST(SegmentIntersection, Codes)
{
    // Code 1 is a crossing inside both segments, 2 a common end point, -1 a collinear overlap
    // longer than a point, and 0 no contact. The skew pair meets at (1, 0) in x and y, but z is 0
    // on one and 1 on the other, so it gives 0.
    struct Case {
        const char* what;
        SPointEdge a, b;
        int32_t code;
        C3dVector point;
    } cases[] = {
        {"cross", Seg({0, 0, 0}, {2, 0, 0}), Seg({1, -1, 0}, {1, 1, 0}), 1, {1, 0, 0}},
        {"cross in the y-z plane", Seg({0, 0, 0}, {0, 4, 4}), Seg({0, 4, 0}, {0, 0, 4}), 1, {0, 2, 2}},
        {"shared end", Seg({0, 0, 0}, {2, 0, 0}), Seg({2, 0, 0}, {3, 5, 0}), 2, {2, 0, 0}},
        {"shared start", Seg({1, 1, 1}, {2, 0, 0}), Seg({1, 1, 1}, {0, 5, 2}), 2, {1, 1, 1}},
        {"collinear overlap", Seg({0, 0, 0}, {2, 0, 0}), Seg({1, 0, 0}, {3, 0, 0}), -1, {}},
        {"collinear touching", Seg({0, 0, 0}, {2, 0, 0}), Seg({2, 0, 0}, {3, 0, 0}), 2, {2, 0, 0}},
        {"collinear apart", Seg({0, 0, 0}, {1, 0, 0}), Seg({2, 0, 0}, {3, 0, 0}), 0, {}},
        {"parallel apart", Seg({0, 0, 0}, {2, 0, 0}), Seg({0, 1, 0}, {2, 1, 0}), 0, {}},
        {"skew, projections cross", Seg({0, 0, 0}, {2, 0, 0}), Seg({1, -1, 1}, {1, 1, 1}), 0, {}},
        {"lines cross beyond a", Seg({0, 0, 0}, {2, 0, 0}), Seg({3, -1, 0}, {3, 1, 0}), 0, {}},
        {"lines cross beyond b", Seg({0, 0, 0}, {2, 0, 0}), Seg({1, 1, 0}, {1, 2, 0}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start value differs from all expected points, so a positive code returned without
        // writing the point fails below.
        C3dVector out(9, 9, 9);
        ASSERT_EQ(SegmentIntersection(c.a, c.b, out), c.code);
        if (c.code > 0) {
            EXPECT_NEAR(out.x, c.point.x, 1e-12);
            EXPECT_NEAR(out.y, c.point.y, 1e-12);
            EXPECT_NEAR(out.z, c.point.z, 1e-12);
        }
    }
    EXPECT_TRUE(PointOnSegment(Seg({0, 0, 0}, {2, 2, 0}), {1, 1, 0}));
    EXPECT_FALSE(PointOnSegment(Seg({0, 0, 0}, {2, 2, 0}), {1, 1.001, 0}));
    // (3, 3, 0) lies on the segment's line but beyond its end at (2, 2, 0).
    EXPECT_FALSE(PointOnSegment(Seg({0, 0, 0}, {2, 2, 0}), {3, 3, 0}));
}

TEST(BooleanFaces, KeepsByTypeAndAnswer)
{
    // One polygon per answer in each operand; the classifier answers by the centroid's x.
    std::map<double, int32_t> answers = {{1, kMeshPointInside}, {2, kMeshPointOutside}, {3, kMeshPointUnresolved}};
    // The corner x values average to x itself: for x = 2 they are 1, 4 and 1, and 6 / 3 = 2. The
    // map lookup by centroid relies on this being exact.
    auto triangle = [](double x) {
        SMeshBuilder p;
        p.points = {C3dVector(x - 1, 0, 0), C3dVector(x + 2, 0, 0), C3dVector(x - 1, 3, 0)};
        p.pointCount = 3;
        p.pointIndexes = {0, 1, 2};
        return p;
    };
    // Unresolved polygons, at x = 3, are kept from A in an intersection or union but never from B.
    struct Case {
        int32_t type;
        std::vector<double> keptA, keptB;
    } cases[] = {
        {kBooleanIntersect, {1, 3}, {1}},
        {kBooleanSubtract, {2}, {1}},
        {kBooleanUnion, {2, 3}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The operands and the result hold pointers into this vector, so it must not grow. Entries
        // 0 to 2 belong to A and 3 to 5 to B, which is how the kept polygons are sorted later.
        std::vector<SMeshBuilder> polys = {triangle(1), triangle(2), triangle(3), triangle(1), triangle(2), triangle(3)};
        SBooleanFaceWork work;
        // The box diagonals are 5 for A (3, 4) and 10 for B (6, 8), so a probe's length shows
        // which box set it.
        work.a.box = {C3dVector(0, 0, 0), C3dVector(3, 4, 0)};
        work.b.box = {C3dVector(0, 0, 0), C3dVector(6, 8, 0)};
        for (int k = 0; k < 3; ++k) {
            work.a.cuts.push_back(&polys[k]);
            work.b.cuts.push_back(&polys[3 + k]);
        }
        std::vector<double> probeLengths;
        work.classify = [&](const SBooleanFaceWork& w, const SBooleanOperand&) {
            probeLengths.push_back(w.probe.second.x - w.probe.first.x);
            return answers.at(w.probe.first.x);
        };
        SelectBooleanFaces(work, c.type);
        std::vector<double> keptA, keptB;
        for (SMeshBuilder* p : work.result) {
            C3dVector centroid;
            PolygonCentroid(*p, centroid);
            (p < &polys[3] ? keptA : keptB).push_back(centroid.x);
            // B's polygons are reversed in a subtraction.
            const bool reversed = p >= &polys[3] && c.type == kBooleanSubtract;
            EXPECT_EQ(p->pointIndexes[0], reversed ? 2 : 0);
        }
        EXPECT_EQ(keptA, c.keptA);
        EXPECT_EQ(keptB, c.keptB);
        // A's probes reach across B's box, B's across A's.
        EXPECT_EQ(probeLengths, (std::vector<double>{10, 10, 10, 5, 5, 5}));
    }
    // An always-outside operand is not classified.
    SMeshBuilder p = triangle(1);
    SBooleanFaceWork work;
    work.a.cuts = {&p};
    work.b.alwaysOutside = true;
    // An answer of inside would drop A's polygon from a subtraction, so the single kept polygon
    // shows that this answer was not used.
    work.classify = [](const SBooleanFaceWork&, const SBooleanOperand&) { return kMeshPointInside; };
    SelectBooleanFaces(work, kBooleanSubtract);
    EXPECT_EQ(work.result.size(), 1u);
    // A polygon without corners leaves the centroid alone.
    C3dVector c(4, 5, 6);
    PolygonCentroid(SMeshBuilder{}, c);
    EXPECT_EQ(c, C3dVector(4, 5, 6));
}

}  // namespace
