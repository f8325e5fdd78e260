/*
 * Compares the cellular noise of CRandom with slow reference answers worked out in double
 * precision. The helpers rebuild the feature point of a lattice cell from its hash and search the
 * 27 cells round a query for the nearest point or the nearest wall. Where exact agreement matters,
 * queries are rounded to the 1/32768 grid of the fixed-point split, so what differs is float
 * rounding. The seeds are fixed, so a failing query comes back on the next run.
 */
#include "fulcrum/core/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A cell's feature point in cells.
C3Vector FeaturePoint(int32_t cx, int32_t cy, int32_t cz)
{
    // The fractions are three 15-bit pieces of one hash: bits 17 to 31 for x, 9 to 23 for y and 0
    // to 14 for z, so neighbouring axes share some bits. Each is at most 32767/32768, which keeps
    // the point inside its own cell, and below 512 cells a float holds the sum exactly.
    const uint32_t h = CRandom::lattice_(cx, cy, cz);
    return C3Vector(float(cx) + float(h >> 17) / 32768.0f, float(cy) + float((h >> 9) & 0x7FFF) / 32768.0f,
                    float(cz) + float(h & 0x7FFF) / 32768.0f);
}

double Dist2(const C3Vector& a, double x, double y, double z)
{
    const double dx = x - a.x, dy = y - a.y, dz = z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

// Query points on the 1/32768 grid, so that the fixed-point split is exact.
double Grid(double v) { return std::round(v * 32768.0) / 32768.0; }

TEST(CellularNoise, VoronoiIsTheSquaredDistanceToTheNearestFeaturePoint)
{
    CRndSeed seed(11u);
    for (int i = 0; i < 1000; ++i) {
        const double x = Grid(CRandom::lreals_(seed) * 300), y = Grid(CRandom::lreals_(seed) * 300),
                     z = Grid(CRandom::lreals_(seed) * 300);
        const int32_t cx = int32_t(std::floor(x)), cy = int32_t(std::floor(y)), cz = int32_t(std::floor(z));
        double best = std::numeric_limits<double>::max();
        C3Vector nearest;
        // One cell each way is enough: a point two cells off along an axis is more than 1 away,
        // and the noise is capped at 1.
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const C3Vector p = FeaturePoint(cx + dx, cy + dy, cz + dz);
                    if (Dist2(p, x, y, z) < best)
                        best = Dist2(p, x, y, z), nearest = p;
                }
        C3Vector offset;
        const float v = CRandom::voronoi_(x, y, z, offset);
        SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << z);
        ASSERT_EQ(CRandom::voronoi_(x, y, z), v);
        // Within 1e-6 of 1 neither branch checks the value, since rounding decides there whether
        // the cap applies.
        if (best > 1.0 + 1e-6) {
            ASSERT_EQ(v, 1.0f);
        } else if (best < 1.0 - 1e-6) {
            ASSERT_NEAR(v, best, 1e-5);
            ASSERT_NEAR(offset.x, x - nearest.x, 1e-4);
            ASSERT_NEAR(offset.y, y - nearest.y, 1e-4);
            ASSERT_NEAR(offset.z, z - nearest.z, 1e-4);
        }
    }
}

// The squared distance to the nearest feature point among the 27 cells round the query.
double NearestDist2(double x, double y, double z)
{
    const int32_t cx = int32_t(std::floor(x)), cy = int32_t(std::floor(y)), cz = int32_t(std::floor(z));
    double best = std::numeric_limits<double>::max();
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::min(best, Dist2(FeaturePoint(cx + dx, cy + dy, cz + dz), x, y, z));
    return best;
}

TEST(CellularNoise, VoronoiAnswersOneOnAFeaturePointAndFarFromAllOfThem)
{
    // A spot over a cell from every feature point (about one in a thousand is).
    const double x = Grid(414.93499279), y = Grid(194.125652313), z = Grid(-156.829714775);
    ASSERT_GT(NearestDist2(x, y, z), 1.0);
    EXPECT_EQ(CRandom::voronoi_(x, y, z), 1.0f);

    // Exactly on a feature point the answer is 1 with a zero offset, not a distance of 0. The
    // offset starts at 9 so that an untouched one would show. One grid step aside the squared
    // distance is about 9.3e-10.
    const C3Vector p = FeaturePoint(3, -2, 7);
    C3Vector offset(9.0f);
    EXPECT_EQ(CRandom::voronoi_(p.x, p.y, p.z, offset), 1.0f);
    EXPECT_EQ(offset, C3Vector(0.0f));
    // Beside it the distance is tiny, not 1.
    EXPECT_LT(CRandom::voronoi_(p.x + 1.0 / 32768.0, p.y, p.z), 1e-8f);
}

TEST(CellularNoise, FractionsThatRoundUpToAWholeCellBelongToTheNextCell)
{
    // 0.99999999 rounds to 32768/32768: the same point as 1.0.
    const double below = 1.0 - 1e-8;
    EXPECT_EQ(CRandom::voronoi_(below, 0.5, 0.5), CRandom::voronoi_(1.0, 0.5, 0.5));
    // On the negative side -0.99999999 rounds to -32768 steps, which is the point -1.0.
    EXPECT_EQ(CRandom::honeycomb_(-below, 0.5, 0.5), CRandom::honeycomb_(-1.0, 0.5, 0.5));
}

// The wall between two cells is the plane halfway between their feature points.
struct SWall {
    // The feature point nearest to the query, the owner of the cell the query lies in.
    C3Vector p1;
    double distance; // from the query to the nearest wall of p1's cell
};

SWall NearestWall(double x, double y, double z)
{
    const int32_t cx = int32_t(std::floor(x)), cy = int32_t(std::floor(y)), cz = int32_t(std::floor(z));
    C3Vector pts[27];
    int k = 0, nearest = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx, ++k) {
                pts[k] = FeaturePoint(cx + dx, cy + dy, cz + dz);
                // Index 0 can stand as the first candidate because pts[0] is filled before this
                // comparison first reads it.
                if (Dist2(pts[k], x, y, z) < Dist2(pts[nearest], x, y, z))
                    nearest = k;
            }
    const C3Vector p = pts[nearest];
    double wall = std::numeric_limits<double>::max();
    for (int i = 0; i < 27; ++i) {
        if (i == nearest)
            continue;
        // The distance to a wall is the query's offset from the midpoint, projected onto the line
        // between the two points. With points at 0 and 1 on x and a query at 0.2, the midpoint is
        // 0.5 and the result 0.3. Points of different cells do not coincide here, so len is not 0.
        const double dx = double(p.x) - pts[i].x, dy = double(p.y) - pts[i].y, dz = double(p.z) - pts[i].z;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double mx = (double(p.x) + pts[i].x) / 2, my = (double(p.y) + pts[i].y) / 2,
                     mz = (double(p.z) + pts[i].z) / 2;
        wall = std::min(wall, std::fabs((x - mx) * dx + (y - my) * dy + (z - mz) * dz) / len);
    }
    return {p, wall};
}

TEST(CellularNoise, HoneycombIsTheDistanceToTheNearestWallOnTheCellsSide)
{
    CRndSeed seed(23u);
    for (int i = 0; i < 500; ++i) {
        const double x = Grid(CRandom::lreals_(seed) * 100), y = Grid(CRandom::lreals_(seed) * 100),
                     z = Grid(CRandom::lreals_(seed) * 100);
        const SWall w = NearestWall(x, y, z);
        // The side: the parity of the x offset from the feature point, in 1/32768.
        const int64_t offsetX = std::llround(x * 32768.0) - std::llround(double(w.p1.x) * 32768.0);
        // An odd offset puts the value below one half, an even one above it. At 0.2 from the wall
        // the value is 0.3 or 0.7, and from 0.5 on it stays at 0 or 1.
        const double side = (offsetX & 1) ? -1.0 : 1.0;
        const double expected = std::clamp(0.5 + side * w.distance, 0.0, 1.0);
        C3Vector normal;
        const float v = CRandom::honeycomb_(x, y, z, normal);
        SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << z);
        ASSERT_NEAR(v, expected, 2e-4);
        ASSERT_EQ(CRandom::honeycomb_(x, y, z), v);
        ASSERT_NEAR(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z, 1.0f, 1e-5);
    }
}

TEST(CellularNoise, HoneycombIsOneHalfOnAWall)
{
    // Midpoints of two neighbouring feature points whose wall no third point cuts.
    int walls = 0;
    for (int32_t c = 0; c < 200; ++c) {
        const C3Vector a = FeaturePoint(c, 0, 0), b = FeaturePoint(c + 1, 0, 0);
        // Points at steps 3 and 5 have their midpoint at step 4 and are kept. Steps 3 and 4 give
        // 3.5, which rounds to 4, and twice 4 is not 7, so that pair is skipped.
        const double x = Grid((double(a.x) + b.x) / 2), y = Grid((double(a.y) + b.y) / 2),
                     z = Grid((double(a.z) + b.z) / 2);
        // Only midpoints that lie exactly on the fixed-point grid.
        if (x * 2 != double(a.x) + b.x || y * 2 != double(a.y) + b.y || z * 2 != double(a.z) + b.z)
            continue;
        const SWall w = NearestWall(x, y, z);
        // A third point nearer than both would make the value there depend on another wall.
        if (!(w.p1 == a || w.p1 == b) || w.distance > 1e-9)
            continue;
        EXPECT_EQ(CRandom::honeycomb_(x, y, z), 0.5f) << c;
        ++walls;
    }
    // Without this the test would pass even if the filters above had skipped each pair.
    EXPECT_GT(walls, 0);
}

TEST(CellularNoise, HoneycombStaysWithinZeroAndOne)
{
    CRndSeed seed(77u);
    for (int i = 0; i < 2000; ++i) {
        const double x = CRandom::lreals_(seed) * 50, y = CRandom::lreals_(seed) * 50, z = CRandom::lreals_(seed) * 50;
        const float v = CRandom::honeycomb_(x, y, z);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST(CellularNoise, PeriodicHoneycombRepeatsAlongItsPeriod)
{
    const C3iVector periods[] = {{1, 2, 2}, {1, 1, 1}, {3, -1, 5}, {0, 0, 1}};
    CRndSeed seed(5u);
    for (const C3iVector& p : periods)
        for (int i = 0; i < 50; ++i) {
            // On the grid, adding whole periods leaves the fractions exact, so the values can be
            // compared for equality.
            const double x = Grid(CRandom::lreals_(seed) * 20), y = Grid(CRandom::lreals_(seed) * 20),
                         z = Grid(CRandom::lreals_(seed) * 20);
            const float v = CRandom::honeycomb_(x, y, z, p);
            // Alternating periods and places also exercises the cached block.
            EXPECT_EQ(CRandom::honeycomb_(x + p.x, y + p.y, z + p.z, p), v) << p.x << "," << p.y << "," << p.z;
            EXPECT_EQ(CRandom::honeycomb_(x - 2 * p.x, y - 2 * p.y, z - 2 * p.z, p), v) << p.x << "," << p.y << "," << p.z;
            EXPECT_EQ(CRandom::honeycomb_(x, y, z, p), v) << p.x << "," << p.y << "," << p.z;
        }
}

TEST(CellularNoise, PeriodicHoneycombWithoutAZPeriodDoesNotDivideByZero)
{
    // Only the range is checked here; a division by zero could give a NaN, which fails both
    // comparisons.
    const float v = CRandom::honeycomb_(0.3, 0.6, 0.9, C3iVector(1, 1, 0));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    EXPECT_GE(CRandom::honeycomb_(0.3, 0.6, 0.9, C3iVector(1, 1, -3)), 0.0f);
}

TEST(CellularNoise, TilePeriodIsTheShortestVectorLongEnoughForTheSize)
{
    struct Case {
        float size;
        // The length has to exceed the size: 3.0 gives (1, 1, 3), about 3.32 long, although (1, 2,
        // 2) is exactly 3 long. For 2.5, (1, 1, 2) with about 2.45 is too short. Zero, negative
        // and NaN sizes get the smallest period.
        C3iVector period;
    } cases[] = {{2.5f, {1, 2, 2}}, {0.5f, {1, 1, 1}}, {1.0f, {1, 1, 1}}, {3.0f, {1, 1, 3}},
                 {0.0f, {1, 1, 1}}, {-5.0f, {1, 1, 1}}, {std::nanf(""), {1, 1, 1}}};
    for (const Case& c : cases)
        EXPECT_EQ(CRandom::honeycombperiod_(c.size), c.period) << c.size;
}

} // namespace
