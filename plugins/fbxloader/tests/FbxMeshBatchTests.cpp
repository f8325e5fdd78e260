// The distinct points of the FBX and COLLADA import's batch of triangles.

#include "plugins/fbxloader/FbxMeshBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(FbxDistinctPoints, EqualPointsAreOneInTheOrderTheyFirstCome)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float p[3];
        int32_t index;
    } steps[] = {
        {{1, 2, 3}, 0},     {{1, 2, 4}, 1},   {{1, 2, 3}, 0},         {{-0.0f, 0, 5}, 2}, {{0, -0.0f, 5}, 2},
        {{nan, 0, 0}, 3},   {{nan, 0, 0}, 4}, {{inf, 0, 0}, 5},       {{inf, 0, 0}, 6},   {{1, 2, 4}, 1},
        {{0.5f, 0.5f, 0}, 7}, {{std::nextafter(0.5f, 1.0f), 0.5f, 0}, 8},
    };
    CFbxDistinctPoints<3> points;
    for (const auto& s : steps)
        EXPECT_EQ(points.IndexOf(s.p), s.index) << s.p[0] << " " << s.p[1] << " " << s.p[2];
    ASSERT_EQ(points.Count(), 9);
    // The first of 0 and -0 keeps its bits.
    EXPECT_TRUE(std::signbit(points.Values()[6]));
    EXPECT_FALSE(std::signbit(points.Values()[7]));
    // Neighbours a float apart at 0.5 lie far enough apart; not numbers and infinities count
    // for nothing.
    EXPECT_TRUE(points.FarApart(1e-9));
    // Many points: the table grows and keeps every index, also past the room reserved for the
    // points sharing their corners.
    for (const size_t reserved : {size_t(0), size_t(5000)}) {
        CFbxDistinctPoints<2> grid;
        grid.Reserve(reserved);
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 5000; ++i) {
                const float p[2] = {float(i % 71), float(i / 71)};
                ASSERT_EQ(grid.IndexOf(p), i) << reserved;
            }
        ASSERT_EQ(grid.Count(), 5000);
        EXPECT_EQ(grid.Values()[2 * 4999], float(4999 % 71));
        EXPECT_EQ(grid.Values()[2 * 4999 + 1], float(4999 / 71));
    }
}

TEST(FbxDistinctPoints, DifferentValuesAHairApartAreNotFarApart)
{
    const struct {
        float a, b;
        bool farApart;
    } cases[] = {{0, 1e-12f, false}, {-1e-11f, 1e-11f, false}, {3e-10f, 3.5e-10f, false},
                 {0, 2e-9f, true},   {1, 1, true},             {-0.0f, 0.0f, true},
                 {0.03125f, std::nextafter(0.03125f, 0.0f), true}, {0.01f, std::nextafter(0.01f, 1.0f), false}};
    for (const auto& c : cases) {
        CFbxDistinctPoints<2> points;
        const float a[2] = {7, c.a}, b[2] = {8, c.b};
        points.IndexOf(a);
        points.IndexOf(b);
        EXPECT_EQ(points.FarApart(1e-9), c.farApart) << c.a << " " << c.b;
        EXPECT_FALSE(points.FarApart(1e-8)) << "a gap larger than the check answers for";
    }
}

} // namespace
