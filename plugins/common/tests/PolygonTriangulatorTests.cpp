#include "plugins/common/PolygonTriangulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

struct STriangulation {
    int result = 0;
    int cornersKept = 0;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<std::array<int32_t, 3>> flags;
};

STriangulation TriangulateCorners(const std::vector<std::array<double, 3>>& corners)
{
    auto t = std::make_unique<PolygonTriangulator>();
    TriangulatorBegin(t.get(), int(corners.size()));
    for (int i = 0; i < t->cornerCount; ++i) {
        t->x[i] = corners[size_t(i)][0], t->y[i] = corners[size_t(i)][1], t->z[i] = corners[size_t(i)][2];
        t->cornerDataA[i] = i;
        t->cornerDataB[i] = -i;
    }
    STriangulation out;
    out.result = TriangulatePolygon(t.get());
    out.cornersKept = t->cornerCount;
    if (out.result == 0)
        for (int k = 0; k < t->count; ++k) {
            out.triangles.push_back({t->triangleCorners[3 * k], t->triangleCorners[3 * k + 1], t->triangleCorners[3 * k + 2]});
            out.flags.push_back({t->edgeFlags[3 * k], t->edgeFlags[3 * k + 1], t->edgeFlags[3 * k + 2]});
        }
    TriangulatorEnd(t.get());
    return out;
}

// Twice the signed area of the triangles in the xy plane: the polygon's area when the cut is
// a true partition.
double TriangulatedArea(const STriangulation& t, const std::vector<std::array<double, 3>>& c)
{
    double sum = 0;
    for (const auto& tri : t.triangles) {
        const auto &a = c[size_t(tri[0])], &b = c[size_t(tri[1])], &d = c[size_t(tri[2])];
        sum += std::fabs((b[0] - a[0]) * (d[1] - a[1]) - (d[0] - a[0]) * (b[1] - a[1]));
    }
    return sum / 2;
}

TEST(PolygonTriangulator, ATriangleAndAQuadKeepTheirOuterEdges)
{
    const STriangulation tri = TriangulateCorners({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_EQ(tri.result, 0);
    EXPECT_EQ(tri.triangles, (std::vector<std::array<int32_t, 3>>{{0, 1, 2}}));
    EXPECT_EQ(tri.flags, (std::vector<std::array<int32_t, 3>>{{1, 1, 1}}));

    const STriangulation quad = TriangulateCorners({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    ASSERT_EQ(quad.result, 0);
    ASSERT_EQ(quad.triangles.size(), 2u);
    int outer = 0, inner = 0;
    for (size_t k = 0; k < 2; ++k)
        for (int e = 0; e < 3; ++e) {
            const int32_t a = quad.triangles[k][size_t(e)], b = quad.triangles[k][size_t((e + 1) % 3)];
            const bool polygonEdge = (b - a + 4) % 4 == 1 || (a - b + 4) % 4 == 1;
            EXPECT_EQ(quad.flags[k][size_t(e)] == 1, polygonEdge && ((b - a + 4) % 4 == 1)) << k << " " << e;
            (quad.flags[k][size_t(e)] ? outer : inner)++;
        }
    EXPECT_EQ(outer, 4);
    EXPECT_EQ(inner, 2); // the diagonal, once in each triangle
}

// A concave polygon (an arrow pointing left): the leftmost corner's neighbours enclose another
// corner, so the cut runs to it; the triangles still cover exactly the polygon.
TEST(PolygonTriangulator, AConcavePolygonIsCutInsideItself)
{
    const std::vector<std::array<double, 3>> arrow = {{0, 0, 0}, {4, -3, 0}, {2, 0, 0}, {4, 3, 0}};
    const STriangulation t = TriangulateCorners(arrow);
    ASSERT_EQ(t.result, 0);
    ASSERT_EQ(t.triangles.size(), 2u);
    EXPECT_DOUBLE_EQ(TriangulatedArea(t, arrow), 6.0);
    std::set<std::set<int32_t>> got;
    for (const auto& tri : t.triangles)
        got.insert({tri[0], tri[1], tri[2]});
    EXPECT_EQ(got, (std::set<std::set<int32_t>>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(PolygonTriangulator, DegenerateCornersAreDroppedOrRefused)
{
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> corners;
        int result;
        int kept;
        size_t triangles;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"closing duplicate", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, 0, 3, 1},
        {"neighbours coincide", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 3, 1},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 2, 3, 0},
        {"two corners", {{0, 0, 0}, {1, 0, 0}}, 1, 2, 0},
        {"two distinct of three", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 1, 2, 0},
        {"not a number", {{nan, 0, 0}, {1, nan, 0}, {0, 1, nan}}, 2, 3, 0},
    };
    for (const Case& c : cases) {
        const STriangulation t = TriangulateCorners(c.corners);
        EXPECT_EQ(t.result, c.result) << c.what;
        EXPECT_EQ(t.cornersKept, c.kept) << c.what;
        EXPECT_EQ(t.triangles.size(), c.triangles) << c.what;
    }
    // The closing duplicate is gone, so the numbers refer to the shortened list.
    const STriangulation closed = TriangulateCorners({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
    EXPECT_EQ(closed.triangles, (std::vector<std::array<int32_t, 3>>{{0, 1, 2}}));
}

// The check without a record answers as the triangulator does at each threshold: corners
// apart or together by a hair around its epsilon in each axis and each pair, areas around the
// plane's, lines, points and values that are not numbers.
TEST(PolygonTriangulator, TheTriangleCheckAnswersAsTheTriangulator)
{
    const double nan = std::nan(""), inf = INFINITY;
    const double below = 0.999e-9, above = 1.001e-9;
    std::vector<std::vector<std::array<double, 3>>> cases = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{inf, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{1e300, 0, 0}, {0, 1e300, 0}, {0, 0, 1e300}},
        {{0, 0, 0}, {1, 0, 0}, {0.5, 1e-9, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0.5, 2e-9, 0}},
        {{0, 0, 0}, {1e-5, 0, 0}, {0, 1e-4, 0}},
        {{0, 0, 0}, {1e-5, 0, 0}, {0, 1e-3, 0}},
    };
    // Each pair of neighbours (and so the closing pair) a hair below or above the epsilon apart
    // in one axis.
    for (int pair = 0; pair < 3; ++pair)
        for (int axis = 0; axis < 3; ++axis)
            for (const double gap : {below, above}) {
                std::vector<std::array<double, 3>> c = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
                c[size_t((pair + 1) % 3)] = c[size_t(pair)];
                c[size_t((pair + 1) % 3)][size_t(axis)] += gap;
                cases.push_back(c);
            }
    for (const auto& c : cases) {
        const STriangulation t = TriangulateCorners(c);
        const bool asOne = t.result == 0 && t.triangles == std::vector<std::array<int32_t, 3>>{{0, 1, 2}} &&
                           t.flags == std::vector<std::array<int32_t, 3>>{{1, 1, 1}};
        EXPECT_EQ(TriangleTriangulates(c[0].data(), c[1].data(), c[2].data()), asOne)
            << c[0][0] << "," << c[0][1] << "," << c[0][2] << " / " << c[1][0] << "," << c[1][1] << "," << c[1][2]
            << " / " << c[2][0] << "," << c[2][1] << "," << c[2][2];
        // Anything the triangulator answers for three corners is either that one triangle or none.
        EXPECT_TRUE(asOne || t.triangles.empty());
    }
}

TEST(PolygonTriangulator, APolygonInThePlaneXConstTriangulates)
{
    const STriangulation t = TriangulateCorners({{5, 0, 0}, {5, 1, 0}, {5, 1, 1}, {5, 0, 1}, {5, -1, 0.5}});
    ASSERT_EQ(t.result, 0);
    EXPECT_EQ(t.triangles.size(), 3u);
}

// 300 corners keep 256; a convex 256-gon gives 254 triangles, each corner number within range.
TEST(PolygonTriangulator, MoreThan256CornersKeepTheFirst256)
{
    std::vector<std::array<double, 3>> circle;
    for (int i = 0; i < 300; ++i)
        circle.push_back({std::cos(i * 2 * M_PI / 300), std::sin(i * 2 * M_PI / 300), 0});
    const STriangulation t = TriangulateCorners(circle);
    EXPECT_EQ(t.cornersKept, 256);
    ASSERT_EQ(t.result, 0);
    ASSERT_EQ(t.triangles.size(), 254u);
    for (const auto& tri : t.triangles)
        for (int32_t c : tri)
            EXPECT_TRUE(c >= 0 && c < 256);
}

TEST(PolygonTriangulator, CornerDataMovesWithItsCorner)
{
    auto t = std::make_unique<PolygonTriangulator>();
    TriangulatorBegin(t.get(), 4);
    const double xs[4] = {0, 0, 1, 0}, ys[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        t->x[i] = xs[i], t->y[i] = ys[i], t->z[i] = 0, t->cornerDataA[i] = 10 + i, t->cornerDataB[i] = 20 + i;
    ASSERT_EQ(TriangulatePolygon(t.get()), 0);
    EXPECT_EQ(t->cornerCount, 3);
    EXPECT_EQ(t->cornerDataA[0], 11);
    EXPECT_EQ(t->cornerDataB[2], 23);
    TriangulatorEnd(t.get());
    EXPECT_EQ(t->triangleCorners, nullptr);
}

} // namespace
