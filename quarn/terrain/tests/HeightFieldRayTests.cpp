#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <algorithm>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/terrain/HeightField.h"

namespace {

constexpr double kHfrOffset = 32767.5;

class HeightFieldRayTest : public PooledTest {
protected:
    // A terrain of side n whose object space is the world (scale 1), elevations f(i, j).
    template <class F>
    static std::unique_ptr<C3dHeightField> Make(int32_t n, bool symmetric, F f)
    {
        std::unique_ptr<C3dHeightField> t(CreateHeightField(symmetric));
        EXPECT_TRUE(t);
        EXPECT_EQ(t->SetGridSide(n), 0);
        {
            C3dHeightField::CMemHolder holder(true, t.get());
            EXPECT_TRUE(holder.IsHeld());
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i)
                    t->Grid()[i + j * n] = uint16_t(f(i, j));
        }
        t->UpdateBounds();
        C3dObjectTransform& tr = t->GetTransform();
        tr.originComponents.Scale = C3dVector(1, 1, 1);
        tr.OriginPartsToMatrix();
        tr.validBits = 0;
        EXPECT_EQ(t->RebuildRayStates(), 0);
        C3dVector p;
        t->GetWorldMatrix().TransformPoint(C3dVector(3, -5, 7), p);
        EXPECT_EQ(p, C3dVector(3, -5, 7));
        return t;
    }

    // A fresh ray of object-space origin and direction (grid x, z, elevation given in grid
    // units for a plain terrain).
    static SRay Ray(double gx, double gy, double gz, C3dVector d, int32_t n, double offset = kHfrOffset)
    {
        static uint32_t sId = 100;
        SRay r;
        r.origin = C3dVector(gx - n / 2, gy - offset, gz - n / 2);
        r.direction = d;
        r.nearLimit = 0.0;
        r.farLimit = 1e30;
        r.nearestLimit = 1e30;
        r.id = ++sId;
        r.serial = 1;
        return r;
    }

    static C3dVector Unit(double x, double y, double z)
    {
        C3dVector v(x, y, z);
        v.Normalize();
        return v;
    }
};

void ExpectNear(const C3dVector& a, const C3dVector& b, double eps = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Cell (4, 5) has four distinct corners, so its two triangles differ; everything else is flat.
uint32_t HfrCellHeights(int32_t i, int32_t j)
{
    if (i == 4 && j == 5)
        return 100;
    if (i == 5 && j == 5)
        return 200;
    if (i == 4 && j == 6)
        return 300;
    if (i == 5 && j == 6)
        return 1000;
    return 150;
}

// The nearest hit over every cell of the grid, without the height-range skip: the reference
// the walks are checked against.
bool EveryCellHit(const SRayGrid& g, const SRay& r, double tNear, double tFar, SGridTrace& all)
{
    const double half = g.side / 2;
    const C3dVector o(r.objectOrigin.x + half, r.objectOrigin.y + g.HeightOffset(), r.objectOrigin.z + half);
    all.tStart = tNear;
    all.bestT = tFar;
    all.cellLow = -HUGE_VAL;
    all.cellHigh = HUGE_VAL;
    bool found = false;
    for (int32_t j = 0; j + 1 < g.side; ++j)
        for (int32_t i = 0; i + 1 < g.side; ++i)
            found |= g.symmetric ? g.TestCell<true>(all, i, j, o, r.objectDirection)
                                 : g.TestCell<false>(all, i, j, o, r.objectDirection);
    return found;
}

TEST_F(HeightFieldRayTest, VerticalRaysReportTheirTriangleWithNormalsAndTexture)
{
    auto t = Make(32, false, HfrCellHeights);
    const C3dVector tri0(100 - 200, 1, 100 - 300);
    const C3dVector tri1(300 - 1000, 1, 200 - 1000);
    struct Case {
        double x, z, height;
        C3dVector face;
        uint8_t smooth;
    } cases[] = {
        {4.25, 5.25, 100 + 0.25 * 100 + 0.25 * 200, tri0, 1},
        {4.25, 5.75, 275, tri1, 1},  // on the diagonal: triangle 1 wins
        {4.75, 5.75, 200 + 0.75 * 800 + 0.25 * -700, tri1, 0},
    };
    for (const Case& c : cases) {
        t->smoothShading = c.smooth;
        SRay r = Ray(c.x, 40000, c.z, C3dVector(0, -1, 0), 32);
        r.wantsTexture = 1;
        ASSERT_TRUE(t->IntersectNearest(r)) << c.x << "," << c.z;
        EXPECT_EQ(r.hitObject, t.get());
        EXPECT_DOUBLE_EQ(r.hitDistance, 40000 - c.height);
        const C3dVector face = Unit(c.face.x, c.face.y, c.face.z);
        ExpectNear(r.hit.objectNormal, face);
        ExpectNear(r.hit.worldNormal, face);
        ExpectNear(r.hit.objectPoint, C3dVector(c.x - 16, c.height - kHfrOffset, c.z - 16));
        EXPECT_DOUBLE_EQ(r.hit.u, c.x / 32);
        EXPECT_DOUBLE_EQ(r.hit.v, c.z / 32);
        if (!c.smooth) {
            ExpectNear(r.hit.shadingNormal, face);
        } else {
            EXPECT_GT(r.hit.shadingNormal.y, 0.0);
            EXPECT_NEAR(r.hit.shadingNormal.Length(), 1.0, 1e-12);
        }
    }
    // Missed rays go to the mailbox.
    SRay miss = Ray(4.25, 40000, 5.25, C3dVector(0, 1, 0), 32);
    EXPECT_FALSE(t->IntersectNearest(miss));
    EXPECT_TRUE(t->IsBoundsMissCached(miss));
}

// A hit's normals are formed two at a time: each must equal, bit for bit, the one formed alone
// (the face normal normalised, the blended vertex normals normalised, both taken through the
// inverse world matrix and normalised again), on a sheared and unevenly scaled terrain.
TEST_F(HeightFieldRayTest, HitNormalsEqualThoseFormedOneAtATime)
{
    const int32_t n = 33;
    std::vector<uint16_t> heights(size_t(n) * n);
    std::mt19937 rng(2718);
    for (uint16_t& h : heights)
        h = uint16_t(20000 + rng() % 20000);
    auto t = Make(n, false, [&](int32_t i, int32_t j) { return heights[size_t(i + j * n)]; });
    C3dObjectTransform& tr = t->GetTransform();
    tr.originComponents.Scale = C3dVector(3.0, 0.01, 2.0);
    tr.originComponents.ShearYX = 0.3;
    tr.originComponents.ShearZY = -0.2;
    tr.OriginPartsToMatrix();
    tr.validBits = 0;
    t->smoothShading = 1;
    SRayGrid g;
    g.base = heights.data();
    ASSERT_EQ(g.Build(n, nullptr, 1), 0);
    const C34Matrix world = t->GetWorldMatrix();
    const C34Matrix inverse = t->GetInverseWorldMatrix();
    auto throughInverse = [&](const C3dVector& v) {
        C3dVector out;
        inverse.TransposeTransformVector(out, v);
        out.Normalize();
        return out;
    };
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int32_t checked = 0;
    for (int32_t k = 0; k < 400; ++k) {
        // Rays between grid x and z of 9 and 30: there the object point is the grid point minus
        // 16 exactly, so the test finds the grid point the walk blended at.
        const C3dVector from(unit(rng) * 21 - 7, 60000 - kHfrOffset, unit(rng) * 21 - 7);
        const C3dVector to(unit(rng) * 21 - 7, 20000 - kHfrOffset, unit(rng) * 21 - 7);
        SRay r;
        world.TransformPoint(from, r.origin);
        C3dVector at;
        world.TransformPoint(to, at);
        r.direction = at - r.origin;
        r.nearLimit = 0.0;
        r.farLimit = r.nearestLimit = 1e30;
        r.id = uint32_t(1000 + k);
        r.serial = 1;
        if (!t->IntersectNearest(r))
            continue;
        // The cell and triangle of the hit, in grid space.
        const C3dVector p(r.hit.objectPoint.x + n / 2, r.hit.objectPoint.y + kHfrOffset, r.hit.objectPoint.z + n / 2);
        const int32_t column = int32_t(std::floor(p.x)), row = int32_t(std::floor(p.z));
        const double fx = p.x - column, fz = p.z - row;
        if (std::fabs(fx + fz - 1.0) < 1e-9 || fx < 1e-9 || fz < 1e-9 || fx > 1 - 1e-9 || fz > 1 - 1e-9)
            continue;  // on an edge the hit may belong to either neighbour
        const double h00 = heights[size_t(column + row * n)], h10 = heights[size_t(column + 1 + row * n)],
                     h01 = heights[size_t(column + (row + 1) * n)], h11 = heights[size_t(column + 1 + (row + 1) * n)];
        const C3dVector face = fx + fz < 1.0 ? Unit(h00 - h10, 1.0, h00 - h01) : Unit(h01 - h11, 1.0, h10 - h11);
        SGridTrace st;
        st.hitPoint = p;
        g.FinishHit(st, column, row, 0);
        C3dVector point;
        world.TransformPoint(r.hit.objectPoint, point);
        EXPECT_EQ(r.hit.objectNormal, face) << k;
        EXPECT_EQ(r.hit.worldPoint, point) << k;
        EXPECT_EQ(r.hit.worldNormal, throughInverse(face)) << k;
        EXPECT_EQ(r.hit.normal, r.hit.worldNormal) << k;
        EXPECT_EQ(r.hit.shadingNormal, throughInverse(st.shadingNormal)) << k;
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

TEST_F(HeightFieldRayTest, HitBeyondTheSegmentIsHeldForTheSameRay)
{
    auto t = Make(32, false, [](int32_t, int32_t) { return 1000; });
    SRay r = Ray(10.5, 3000, 10.5, C3dVector(0, -1, 0), 32);
    r.farLimit = 500;
    EXPECT_FALSE(t->IntersectNearest(r));
    EXPECT_DOUBLE_EQ(r.nearestLimit, 2000);
    // Asked again within the segment that holds it: the same hit, without a new traversal.
    r.nearLimit = 500;
    r.farLimit = 2500;
    ASSERT_TRUE(t->IntersectNearest(r));
    EXPECT_DOUBLE_EQ(r.hitDistance, 2000);
    ExpectNear(r.hit.objectNormal, C3dVector(0, 1, 0));
    // A segment that still ends before it: no hit.
    r.farLimit = 1500;
    EXPECT_FALSE(t->IntersectNearest(r));
}

TEST_F(HeightFieldRayTest, ClosingFacesByMask)
{
    auto t = Make(32, false, [](int32_t, int32_t) { return 30000; });
    struct Case {
        uint32_t mask;
        double clipMax;
        C3dVector origin;  // grid units
        C3dVector direction;
        bool hit;
        double distance;
        C3dVector normal;
    } cases[] = {
        // Entering through the -x side below the surface.
        {63, 1.00001, {-84, 20000, 10}, {1, 0, 0}, true, 84, {-1, 0, 0}},
        {0, 1.00001, {-84, 20000, 10}, {1, 0, 0}, false, 0, {}},
        // Above the clip ceiling the top face stands in for the surface.
        {63, 0.25, {10.5, 40000, 10.5}, {0, -1, 0}, true, 40000 - 0.25 * 65535, {0, 1, 0}},
        {0, 0.25, {10.5, 40000, 10.5}, {0, -1, 0}, false, 0, {}},
        // From below the bottom face.
        {1, 1.00001, {10.5, -100, 10.5}, {0, 1, 0}, true, 100, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        t->capMask = c.mask;
        t->clipMax = c.clipMax;
        SRay r = Ray(c.origin.x, c.origin.y, c.origin.z, c.direction, 32);
        ASSERT_EQ(t->IntersectNearest(r), c.hit) << c.mask << " " << c.clipMax;
        if (!c.hit)
            continue;
        EXPECT_NEAR(r.hitDistance, c.distance, 1e-6);
        ExpectNear(r.hit.objectNormal, c.normal);
        ExpectNear(r.hit.shadingNormal, c.normal);
    }
}

TEST_F(HeightFieldRayTest, SymmetricLatticeSeenFromBelowMirrorsTheNormals)
{
    auto t = Make(32, true, [](int32_t i, int32_t j) { return 1000 + 100 * i + 37 * j; });
    t->clipMin = 0.0;
    SRay above = Ray(7.3, 60000, 9.6, C3dVector(0, -1, 0), 32, 0.0);
    SRay below = Ray(7.3, -60000, 9.6, C3dVector(0, 1, 0), 32, 0.0);
    ASSERT_TRUE(t->IntersectNearest(above));
    ASSERT_TRUE(t->IntersectNearest(below));
    const double h = 1000 + 100 * 7.3 + 37 * 9.6;
    EXPECT_NEAR(above.hit.objectPoint.y, h, 1e-6);
    EXPECT_NEAR(below.hit.objectPoint.y, -h, 1e-6);
    EXPECT_LT(below.hit.objectNormal.y, 0.0);
    ExpectNear(below.hit.objectNormal, C3dVector(above.hit.objectNormal.x, -above.hit.objectNormal.y,
                                                 above.hit.objectNormal.z));
    ExpectNear(below.hit.shadingNormal, C3dVector(above.hit.shadingNormal.x, -above.hit.shadingNormal.y,
                                                  above.hit.shadingNormal.z));
}

TEST_F(HeightFieldRayTest, AllCrossingsSortPairAndDropEqualDistances)
{
    auto t = Make(32, false, HfrCellHeights);
    struct Case {
        uint32_t solidMask;
        uint8_t pair;
        double x, z;
        std::vector<double> distances;
    } cases[] = {
        // Surface, then the bottom face (at grid height 0).
        {63, 0, 10.25, 10.5, {40000 - 150, 40000}},
        // One grazing crossing alone adds nothing.
        {0, 1, 10.25, 10.5, {}},
        // On the diagonal both triangles cross at one distance: the second is dropped; pairing
        // then closes the lone crossing just behind it.
        {0, 0, 4.25, 5.75, {40000 - 275}},
        {0, 1, 4.25, 5.75, {40000 - 275, 40000 - 275 + 1e-5}},
    };
    for (const Case& c : cases) {
        t->solidCapMask = c.solidMask;
        ClearCrossings(t->Crossings());
        SRay r = Ray(c.x, 40000, c.z, C3dVector(0, -1, 0), 32);
        ASSERT_TRUE(t->IntersectAll(r, c.pair));
        const CCrossingList& list = t->Crossings();
        ASSERT_EQ(list.Used(), c.distances.size()) << c.x << " " << int(c.pair);
        for (uint32_t i = 0; i < list.Used(); ++i) {
            EXPECT_NEAR(list[i]->distance, c.distances[i], 1e-9);
            EXPECT_EQ(list[i]->object, t.get());
        }
        if (c.pair && list.Used() == 2) {
            EXPECT_EQ(list[1]->valid, 0);
        }
    }
}

TEST_F(HeightFieldRayTest, RayBoxRangeRows)
{
    const SBoundingBox box{C3dVector(0, 0, 0), C3dVector(10, 10, 10)};
    struct Case {
        C3dVector o, d;
        bool hit;
        double near, far;
    } cases[] = {
        {{-5, 5, 5}, {1, 0, 0}, true, 5, 15},
        {{-5, 5, 5}, {5e-8, 0, 1}, false, 0, 0},      // outside and parallel within 1e-7
        {{5, 5, 5}, {1, 0, 0}, true, -5, 5},          // inside
        {{-1, -1, 5}, {1, 1, 0}, true, 1, 11},        // entry tie through an edge
        {{-5, 12, 5}, {1, 0, 0}, false, 0, 0},        // passes above
        {{-5, 5, 5}, {1, 0.5, 0}, true, 5, 10},       // leaves through the top
        {{15, 5, 5}, {-1, 0, 0}, true, 5, 15},
    };
    for (const Case& c : cases) {
        SRay r;
        r.objectOrigin = c.o;
        r.objectDirection = c.d;
        double n = 0, f = 0;
        ASSERT_EQ(RayBoxRange(box, n, f, r), c.hit) << c.o.x << "," << c.o.y;
        if (c.hit) {
            EXPECT_DOUBLE_EQ(n, c.near);
            EXPECT_DOUBLE_EQ(f, c.far);
        }
    }
}

// The pyramid walk, the fine walk and a test of every cell agree on random grids and rays.
TEST_F(HeightFieldRayTest, PyramidAndFineWalksMatchEveryCellTest)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t side : {32, 64, 128, 512}) {
        for (int symmetric = 0; symmetric < 2; ++symmetric) {
            std::vector<uint16_t> heights(size_t(side) * side);
            // Smooth hills plus noise, so that blocks differ in range.
            for (int32_t j = 0; j < side; ++j)
                for (int32_t i = 0; i < side; ++i)
                    heights[i + j * side] = uint16_t(20000 + 15000 * std::sin(i * 0.11) * std::cos(j * 0.07) +
                                                     3000 * unit(rng));
            SRayGrid g;
            g.base = heights.data();
            g.symmetric = uint8_t(symmetric);
            ASSERT_EQ(g.Build(side, nullptr, 1), 0);
            g.clipFloor = symmetric ? 0.0 : -0.01;
            g.clipCeiling = 65535.01;
            const double offset = g.HeightOffset();
            const double half = side / 2;
            const SBoundingBox box{C3dVector(-half, -65536, -half), C3dVector(half - 1, 65536, half - 1)};
            int32_t hits = 0;
            for (int32_t k = 0; k < 300; ++k) {
                SRay r;
                r.objectOrigin = C3dVector((unit(rng) * 3 - 1) * side - half, (unit(rng) * 2 - 0.5) * 65535 - offset,
                                           (unit(rng) * 3 - 1) * side - half);
                C3dVector target(unit(rng) * (side - 1) - half, unit(rng) * 50000 + 5000 - offset,
                                 unit(rng) * (side - 1) - half);
                if (symmetric && k % 2)
                    target.y = -target.y;
                r.objectDirection = target - r.objectOrigin;
                if (k % 7 == 0)
                    r.objectDirection.y = 0.0;  // horizontal
                if (k % 11 == 0)
                    r.objectDirection.x = r.objectDirection.z = 0.0;  // vertical
                r.objectDirection.Normalize();
                double tNear = 0, tFar = 0;
                if (!RayBoxRange(box, tNear, tFar, r) || tFar <= 0)
                    continue;
                tNear = std::max(tNear, 0.0);
                SGridTrace coarse, fine;
                const bool a = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, coarse, true);
                const bool b = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, fine, false);
                SGridTrace all;
                const bool c = side <= 64 ? EveryCellHit(g, r, tNear, tFar, all) : a;
                ASSERT_EQ(a, b) << side << " " << symmetric << " ray " << k;
                EXPECT_EQ(b, c) << side << " " << symmetric << " ray " << k << " tmpcheck";
                if (!a)
                    continue;
                ++hits;
                EXPECT_EQ(coarse.bestT, fine.bestT);
                EXPECT_EQ(coarse.hitPoint, fine.hitPoint);
                EXPECT_EQ(coarse.faceNormal, fine.faceNormal);
                EXPECT_EQ(coarse.shadingNormal, fine.shadingNormal);
                if (side <= 64) {
                    EXPECT_NEAR(fine.bestT, all.bestT, 1e-9 * std::max(1.0, all.bestT));
                }
            }
            EXPECT_GT(hits, 30) << side << " " << symmetric;
        }
    }
}

// Rays aimed where walks go wrong: grazing the surface just above its vertices, rising from
// beneath it, meeting vertices, edges and diagonals exactly, and running along grid lines.
// The full-pyramid walk must find what the block walk, the fine walk and a test of every cell
// find, nearest hits and every crossing, on sides with and without block levels.
TEST_F(HeightFieldRayTest, PyramidWalkMatchesEveryCellOnGrazingEdgeAndBelowRays)
{
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t side : {2, 3, 33, 50, 64}) {
        for (int symmetric = 0; symmetric < 2; ++symmetric) {
            std::vector<uint16_t> heights(size_t(side) * side);
            // Ridges with sharp single-vertex peaks, so that blocks at every scale differ.
            for (int32_t j = 0; j < side; ++j)
                for (int32_t i = 0; i < side; ++i)
                    heights[i + j * side] = uint16_t(std::clamp(
                        30000 + 12000 * std::sin(i * 0.37) * std::cos(j * 0.23) + ((i * 7 + j * 13) % 17 == 0 ? 9000 : 0) +
                            2000 * unit(rng),
                        0.0, 65535.0));
            SRayGrid g;
            g.base = heights.data();
            g.symmetric = uint8_t(symmetric);
            ASSERT_EQ(g.Build(side, nullptr, 1), 0);
            ASSERT_NE(g.pyramid, nullptr);
            g.clipFloor = symmetric ? 0.0 : -0.01;
            g.clipCeiling = 65535.01;
            const double offset = g.HeightOffset();
            const double half = side / 2;
            const SBoundingBox box{C3dVector(-half, -65536, -half), C3dVector(half - 1, 65536, half - 1)};
            auto h = [&](int32_t i, int32_t j) { return double(heights[i + j * side]); };
            auto pick = [&](int32_t n) { return std::min(int32_t(unit(rng) * n), n - 1); };
            int32_t hits = 0;
            int32_t vertexCases = 0;
            int32_t exact = 0;
            for (int32_t k = 0; k < 480; ++k) {
                const int32_t i = pick(side - 1), j = pick(side - 1);
                C3dVector target;  // grid space
                C3dVector dir(unit(rng) - 0.5, 0.0, unit(rng) - 0.5);
                switch (k % 6) {
                case 0:  // grazing: nearly level, just over (or onto) a vertex
                    target = C3dVector(i, h(i, j) + (k % 2 ? 0.0 : 0.5), j);
                    dir.y = (unit(rng) - 0.5) * 20.0;
                    break;
                case 1:  // from beneath the surface, upwards
                    target = C3dVector(i + unit(rng), 65000.0, j + unit(rng));
                    dir = C3dVector(unit(rng) - 0.5, 0.0, unit(rng) - 0.5);
                    break;
                case 2:  // onto a vertex
                    target = C3dVector(i, h(i, j), j);
                    dir.y = -2000.0 * unit(rng);
                    break;
                case 3:  // onto the middle of a cell's diagonal or of its lower edge
                    target = k % 2 ? C3dVector(i + 0.5, (h(i + 1, j) + h(i, j + 1)) / 2, j + 0.5)
                                   : C3dVector(i + 0.5, (h(i, j) + h(i + 1, j)) / 2, j);
                    dir.y = -1000.0 * unit(rng);
                    break;
                case 5: {  // falling, level with or just over the highest corner of an 8-cell block
                    int32_t mi = i & ~7, mj = j & ~7;
                    for (int32_t b = j & ~7; b <= std::min((j & ~7) + 8, side - 1); ++b)
                        for (int32_t a = i & ~7; a <= std::min((i & ~7) + 8, side - 1); ++a)
                            if (h(a, b) > h(mi, mj))
                                mi = a, mj = b;
                    const double above[4] = {0.0, 0.5, 1.0, 1.0 + 1e-7};
                    target = C3dVector(mi, h(mi, mj) + above[(k / 6) % 4], mj);
                    dir.y = -30.0 * unit(rng);
                    break;
                }
                default:  // along a grid line
                    target = C3dVector(i, 20000.0 + 40000.0 * unit(rng), j);
                    dir = k % 2 ? C3dVector(1.0, -300.0 * unit(rng), 0.0) : C3dVector(0.0, -300.0 * unit(rng), -1.0);
                    break;
                }
                if (dir.x == 0.0 && dir.z == 0.0)
                    dir.x = 1.0;
                dir.Normalize();
                SRay r;
                if (k % 6 == 1) {
                    // Start below the surface under the target, heading up through it.
                    r.objectOrigin = C3dVector(target.x - half, 1000.0 - offset, target.z - half);
                    r.objectDirection = C3dVector(dir.x, 0.0, dir.z);
                    r.objectDirection.y = 2.0 + 3000.0 * unit(rng);
                    r.objectDirection.Normalize();
                } else {
                    const double back = 2.0 * side + 10.0;
                    r.objectOrigin = C3dVector(target.x - back * dir.x - half, target.y - back * dir.y - offset,
                                               target.z - back * dir.z - half);
                    r.objectDirection = dir;
                }
                if (symmetric && k % 3 == 0) {
                    r.objectOrigin.y = -r.objectOrigin.y;
                    r.objectDirection.y = -r.objectDirection.y;
                }
                double tNear = 0, tFar = 0;
                if (!RayBoxRange(box, tNear, tFar, r) || tFar <= 0)
                    continue;
                tNear = std::max(tNear, 0.0);
                SGridTrace pyr, blocks, fine;
                const bool a = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, pyr, true);
                const CHeightPyramid* pyramid = g.pyramid;
                g.pyramid = nullptr;
                const bool b = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, blocks, true);
                g.pyramid = pyramid;
                const bool c = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, fine, false);
                SGridTrace all;
                const bool e = EveryCellHit(g, r, tNear, tFar, all);
                auto onVertex = [](const C3dVector& p) {
                    return std::fabs(p.x - std::round(p.x)) < 1e-9 && std::fabs(p.z - std::round(p.z)) < 1e-9;
                };
                ASSERT_EQ(a, c) << side << " " << symmetric << " ray " << k;
                ASSERT_EQ(b, c) << side << " " << symmetric << " ray " << k;
                // Where a hit lies on a vertex to within rounding, walks may meet it in different
                // cells around it (the block and fine walks already do), with the normal of the
                // triangle they tested, or only in a cell that every walk steps past diagonally.
                // Nowhere else may they differ.
                const double tolerance = 1e-9 * std::max(1.0, all.bestT);
                if (c != e || (c && all.bestT < fine.bestT - tolerance)) {
                    EXPECT_TRUE(e && onVertex(all.hitPoint)) << side << " " << symmetric << " ray " << k;
                    ++vertexCases;
                    continue;
                }
                if (a) {
                    ++hits;
                    EXPECT_NEAR(pyr.bestT, fine.bestT, tolerance);
                    EXPECT_NEAR(blocks.bestT, fine.bestT, tolerance);
                    EXPECT_NEAR(fine.bestT, all.bestT, tolerance);
                    if (onVertex(fine.hitPoint)) {
                        ++vertexCases;
                    } else {
                        ++exact;
                        EXPECT_EQ(pyr.bestT, fine.bestT) << side << " " << symmetric << " ray " << k;
                        EXPECT_EQ(pyr.hitPoint, fine.hitPoint);
                        EXPECT_EQ(pyr.faceNormal, fine.faceNormal);
                        EXPECT_EQ(pyr.shadingNormal, fine.shadingNormal);
                    }
                }
                // Every crossing from both walks: the same distances (a vertex crossing found
                // in several cells counts once).
                CCrossingList lists[2];
                SCrossing scratch;
                std::vector<double> distances[2];
                for (int32_t w = 0; w < 2; ++w) {
                    SGridTrace st;
                    st.collectAll = 1;
                    st.crossings = &lists[w];
                    st.scratch = &scratch;
                    (void)g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, st, w == 0);
                    for (uint32_t m = 0; m < lists[w].Used(); ++m)
                        distances[w].push_back(lists[w][m]->distance);
                    std::sort(distances[w].begin(), distances[w].end());
                    distances[w].erase(std::unique(distances[w].begin(), distances[w].end(),
                                                   [&](double x, double y) { return y - x < tolerance; }),
                                       distances[w].end());
                }
                ASSERT_EQ(distances[0].size(), distances[1].size()) << side << " " << symmetric << " ray " << k;
                for (size_t m = 0; m < distances[0].size(); ++m)
                    EXPECT_NEAR(distances[0][m], distances[1][m], tolerance);
            }
            EXPECT_GT(hits, side > 3 ? 100 : 20) << side << " " << symmetric;
            EXPECT_GT(exact, side > 3 ? 80 : 10) << side << " " << symmetric << " (" << vertexCases << " on vertices)";
        }
    }
}

// The box walk (taken where the processor has wide vector units) and the step walk through the
// pyramid find the same hits bit for bit, but for hits on a vertex: rays grazing vertices and
// peaks, meeting vertices, edges and diagonals, running along and onto the grid's borders,
// rising from beneath the surface or from on it, nearly vertical, on sides that are and are not
// powers of four, with and without displacement.
TEST_F(HeightFieldRayTest, BoxWalkHitsEqualTheStepWalk)
{
    if (!SRayGrid::BoxWalkAvailable())
        GTEST_SKIP() << "the processor has no wide vector units";
    struct SBoxWalkRestore {
        ~SBoxWalkRestore()
        {
            SRayGrid::SetBoxWalk(true);
            SRayGrid::SetBoxWalk16(true);
        }
    } restore;
    // Where the processor has the 512-bit walk too, the 256-bit one must walk every ray alike.
    const bool both = SRayGrid::BoxWalk16Available();
    int32_t compared = 0;
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t side : {2, 5, 17, 50, 67, 130}) {
        for (int displaced = 0; displaced < 2; ++displaced) {
            std::vector<uint16_t> heights(size_t(side) * side), extra(size_t(side) * side);
            for (int32_t j = 0; j < side; ++j)
                for (int32_t i = 0; i < side; ++i) {
                    heights[i + j * side] = uint16_t(std::clamp(
                        30000 + 12000 * std::sin(i * 0.37) * std::cos(j * 0.23) +
                            ((i * 7 + j * 13) % 17 == 0 ? 9000 : 0) + 2000 * unit(rng),
                        0.0, 65535.0));
                    // Some sums saturate at the top.
                    extra[i + j * side] = uint16_t(displaced ? ((i + 3 * j) % 11 == 0 ? 40000 : 3000 * unit(rng)) : 0);
                }
            SRayGrid g;
            g.base = heights.data();
            g.displacement = displaced ? extra.data() : nullptr;
            ASSERT_EQ(g.Build(side, nullptr, 1), 0);
            ASSERT_TRUE(g.pyramid && g.pyramid->HasNodes());
            const double offset = g.HeightOffset();
            const double half = side / 2;
            const SBoundingBox box{C3dVector(-half, -65536, -half), C3dVector(half - 1, 65536, half - 1)};
            auto h = [&](int32_t i, int32_t j) { return double(g.Height(j, i)); };
            auto pick = [&](int32_t n) { return std::min(int32_t(unit(rng) * n), n - 1); };
            int32_t hits[2] = {0, 0};  // falling, rising, compared bit for bit
            int32_t vertexCases = 0;
            for (int32_t k = 0; k < 400; ++k) {
                int32_t i = pick(side), j = pick(side);
                C3dVector target;  // grid space
                C3dVector dir(unit(rng) - 0.5, 0.0, unit(rng) - 0.5);
                bool fromTarget = false;  // the ray starts at the target instead of reaching it
                switch (k % 8) {
                case 0:  // grazing, just over (or onto) a vertex
                    target = C3dVector(i, h(i, j) + (k % 3 == 0 ? 0.0 : k % 3 == 1 ? 0.5 : 1e-7), j);
                    dir.y = -(unit(rng) * 20.0);
                    break;
                case 1:  // from beneath the surface, upwards through it
                    target = C3dVector(std::min(i + unit(rng), side - 1.0), 1000.0,
                                       std::min(j + unit(rng), side - 1.0));
                    dir.y = 2.0 + 3000.0 * unit(rng);
                    fromTarget = true;
                    break;
                case 2:  // steeply onto a vertex
                    target = C3dVector(i, h(i, j), j);
                    dir.y = -2000.0 * unit(rng);
                    break;
                case 3:  // onto the middle of a cell's diagonal or of its lower edge
                    i = std::min(i, side - 2), j = std::min(j, side - 2);
                    target = k % 2 ? C3dVector(i + 0.5, (h(i + 1, j) + h(i, j + 1)) / 2, j + 0.5)
                                   : C3dVector(i + 0.5, (h(i, j) + h(i + 1, j)) / 2, j);
                    dir.y = -1000.0 * unit(rng);
                    break;
                case 4:  // from the middle of a cell's diagonal, up (a shadow ray)
                    i = std::min(i, side - 2), j = std::min(j, side - 2);
                    target = C3dVector(i + 0.5, (h(i + 1, j) + h(i, j + 1)) / 2 + (k % 3 == 0 ? 0.0 : 1e-4), j + 0.5);
                    dir.y = k % 2 ? 1.0 + 20.0 * unit(rng) : 500.0 + 3000.0 * unit(rng);
                    fromTarget = true;
                    break;
                case 5:  // along or onto the grid's borders
                    (k % 2 ? i : j) = k % 4 < 2 ? 0 : side - 1;
                    target = C3dVector(i, h(i, j) + (k % 3 == 0 ? 0.0 : 0.25), j);
                    dir = k % 3 == 2 ? C3dVector(k % 2 ? 1e-3 : 1.0, -10.0 * unit(rng), k % 2 ? 1.0 : 1e-3)
                                     : C3dVector(unit(rng) - 0.5, -10.0 * unit(rng), unit(rng) - 0.5);
                    break;
                case 6:  // rising from the middle of a cell's edge, grazing over the peaks around
                    i = std::min(i, side - 2);
                    target = C3dVector(i + 0.5, (h(i, j) + h(i + 1, j)) / 2, j);
                    dir.y = 0.5 + 5.0 * unit(rng);
                    fromTarget = true;
                    break;
                default:  // nearly vertical, down or up
                    target = C3dVector(i + unit(rng), h(i, j), j + unit(rng));
                    dir = C3dVector(1e-9 * (unit(rng) - 0.5), k % 16 == 7 ? -1.0 : 1.0, 1e-9 * (unit(rng) - 0.5));
                    if (dir.y > 0)
                        target.y = 500.0;
                    fromTarget = dir.y > 0;
                    break;
                }
                if (dir.x == 0.0 && dir.z == 0.0)
                    dir.x = 1.0;
                dir.Normalize();
                SRay r;
                const double back = fromTarget ? 0.0 : 2.0 * side + 10.0;
                r.objectOrigin = C3dVector(target.x - back * dir.x - half, target.y - back * dir.y - offset,
                                           target.z - back * dir.z - half);
                r.objectDirection = dir;
                double tNear = 0, tFar = 0;
                if (!RayBoxRange(box, tNear, tFar, r) || tFar <= 0)
                    continue;
                tNear = std::max(tNear, 0.0);
                SGridTrace steps, boxes;
                ASSERT_FALSE(SRayGrid::SetBoxWalk(false));
                const bool a = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, steps, true);
                ASSERT_TRUE(SRayGrid::SetBoxWalk(true));
                const bool b = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, boxes, true);
                if (both) {
                    SGridTrace narrow;
                    ASSERT_FALSE(SRayGrid::SetBoxWalk16(false));
                    const bool c = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, narrow, true);
                    ASSERT_TRUE(SRayGrid::SetBoxWalk16(true));
                    EXPECT_EQ(b, c) << side << " " << displaced << " ray " << k;
                    if (b && c) {
                        ++compared;
                        EXPECT_EQ(boxes.bestT, narrow.bestT) << side << " " << displaced << " ray " << k;
                        EXPECT_EQ(boxes.hitPoint, narrow.hitPoint) << side << " " << displaced << " ray " << k;
                        EXPECT_EQ(boxes.faceNormal, narrow.faceNormal) << side << " " << displaced << " ray " << k;
                        EXPECT_EQ(boxes.shadingNormal, narrow.shadingNormal)
                            << side << " " << displaced << " ray " << k;
                    }
                }
                // A hit on a vertex to within rounding may be met in another cell around it, or
                // only in a cell the step walk passes diagonally (as between the step and fine
                // walks); everywhere else the two agree bit for bit.
                auto onVertex = [](const C3dVector& p) {
                    return std::fabs(p.x - std::round(p.x)) < 1e-9 && std::fabs(p.z - std::round(p.z)) < 1e-9;
                };
                if (a != b || (a && (onVertex(steps.hitPoint) || onVertex(boxes.hitPoint)))) {
                    EXPECT_TRUE(onVertex(b ? boxes.hitPoint : steps.hitPoint))
                        << side << " " << displaced << " ray " << k;
                    if (a && b) {
                        EXPECT_NEAR(steps.bestT, boxes.bestT, 1e-9 * std::max(1.0, steps.bestT));
                    }
                    ++vertexCases;
                    continue;
                }
                if (!a)
                    continue;
                ++hits[dir.y > 0.0 ? 1 : 0];
                EXPECT_EQ(steps.bestT, boxes.bestT) << side << " " << displaced << " ray " << k;
                EXPECT_EQ(steps.hitPoint, boxes.hitPoint) << side << " " << displaced << " ray " << k;
                EXPECT_EQ(steps.faceNormal, boxes.faceNormal) << side << " " << displaced << " ray " << k;
                EXPECT_EQ(steps.shadingNormal, boxes.shadingNormal) << side << " " << displaced << " ray " << k;
            }
            EXPECT_LT(vertexCases, 100) << side << " " << displaced;
            EXPECT_GT(hits[0], side > 5 ? 80 : 40) << side << " " << displaced;
            EXPECT_GT(hits[1], side > 5 ? 50 : 10) << side << " " << displaced;
        }
    }
    if (both) {
        EXPECT_GT(compared, 1500);
    }
}

// Rising rays (shadow rays) that start exactly on a vertex or on a cell's edge, on the surface or
// just over it, leaving in every direction: nearly along the grid lines, diagonally, and back across
// the start cell's edge into its neighbour (where the start cell holds no length of the ray).
// The box walk, which tests the start cell ahead of its node, finds what the step walk finds.
TEST_F(HeightFieldRayTest, BoxWalkRaysRisingFromCornersAndEdgesHitAsTheStepWalk)
{
    if (!SRayGrid::BoxWalkAvailable())
        GTEST_SKIP() << "the processor has no wide vector units";
    struct SBoxWalkRestore {
        ~SBoxWalkRestore()
        {
            SRayGrid::SetBoxWalk(true);
            SRayGrid::SetBoxWalk16(true);
        }
    } restore;
    // The 256-bit walk, and the 512-bit one where the processor has it.
    for (const bool sixteen : {false, true}) {
        if (sixteen && !SRayGrid::BoxWalk16Available())
            continue;
        ASSERT_EQ(SRayGrid::SetBoxWalk16(sixteen), sixteen);
        for (int32_t side : {9, 34}) {
            std::vector<uint16_t> heights(size_t(side) * side);
            for (int32_t j = 0; j < side; ++j)
                for (int32_t i = 0; i < side; ++i)
                    heights[i + j * side] =
                        uint16_t(30000 + 9000 * std::sin(i * 0.9) * std::cos(j * 0.7) + ((i + 2 * j) % 5 == 0 ? 6000 : 0));
            SRayGrid g;
            g.base = heights.data();
            ASSERT_EQ(g.Build(side, nullptr, 1), 0);
            ASSERT_TRUE(g.pyramid && g.pyramid->HasNodes());
            const double offset = g.HeightOffset(), half = side / 2;
            const SBoundingBox box{C3dVector(-half, -65536, -half), C3dVector(half - 1, 65536, half - 1)};
            auto h = [&](double x, double z) {  // the height on a grid line (bilinear along it)
                const int32_t i = std::min(int32_t(x), side - 2), j = std::min(int32_t(z), side - 2);
                const double fx = x - i, fz = z - j;
                return (1 - fx) * (1 - fz) * g.Height(j, i) + fx * (1 - fz) * g.Height(j, i + 1) +
                       (1 - fx) * fz * g.Height(j + 1, i) + fx * fz * g.Height(j + 1, i + 1);
            };
            // Starts: vertices, the middles of a cell's lower and left edges.
            std::vector<std::pair<double, double>> points;
            for (int32_t j = 1; j + 2 < side; j += side > 9 ? 3 : 1)
                for (int32_t i = 1; i + 2 < side; i += side > 9 ? 3 : 1)
                    for (const auto& s : {std::pair{0.0, 0.0}, std::pair{0.5, 0.0}, std::pair{0.0, 0.5}})
                        points.emplace_back(i + s.first, j + s.second);
            // Along the grid lines a hair off them: a direction with a zero part takes the step
            // walk, not the box walk.
            const double ways[][2] = {{1, 1e-6}, {-1, -1e-6}, {1e-6, 1}, {-1e-6, -1}, {1, 1},
                                      {-1, 1},   {1, -1},     {-1, -1},  {-1, 1e-3},  {1e-3, -1}};
            int32_t hits = 0, rays = 0;
            for (const auto& [x, z] : points)
                for (const auto& w : ways)
                    for (const double lift : {0.0, 1e-4})
                        for (const double rise : {0.05, 0.6, 40.0}) {
                            C3dVector dir(w[0], rise, w[1]);
                            dir.Normalize();
                            SRay r;
                            r.objectOrigin = C3dVector(x - half, h(x, z) + lift - offset, z - half);
                            r.objectDirection = dir;
                            double tNear = 0, tFar = 0;
                            if (!RayBoxRange(box, tNear, tFar, r) || tFar <= 0)
                                continue;
                            tNear = std::max(tNear, 0.0);
                            SGridTrace steps, boxes;
                            ASSERT_FALSE(SRayGrid::SetBoxWalk(false));
                            const bool a = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, steps, true);
                            ASSERT_TRUE(SRayGrid::SetBoxWalk(true));
                            const bool b = g.Trace(r.objectOrigin, tNear, r.objectDirection, tFar, boxes, true);
                            ++rays;
                            SCOPED_TRACE(testing::Message() << (sixteen ? "512" : "256") << "-bit, side " << side << " from "
                                                            << x << "," << z << " lift " << lift << " way " << w[0]
                                                            << "," << w[1] << " rise " << rise);
                            ASSERT_EQ(a, b);
                            if (!a)
                                continue;
                            ++hits;
                            EXPECT_EQ(steps.bestT, boxes.bestT);
                            EXPECT_EQ(steps.hitPoint, boxes.hitPoint);
                            EXPECT_EQ(steps.faceNormal, boxes.faceNormal);
                        }
            EXPECT_GT(hits, rays / 10) << side;
        }
    }
}

// Render threads trace through their own records (the first of each sets its elevation
// reference under the lock) and find what the single-thread form finds.
TEST_F(HeightFieldRayTest, ThreadFormsMatchTheSingleThreadForm)
{
    auto t = Make(64, false, [](int32_t i, int32_t j) { return 20000 + 131 * i + 77 * j + (i * j) % 500; });
    const int32_t threads = std::min<int32_t>(t->ProcessorCount(), int32_t(kRenderThreadSlots));
    std::vector<SRay> rays;
    for (int32_t k = 0; k < 64; ++k)
        rays.push_back(Ray(-5, 45000, 10 + 0.5 * k, Unit(1, -300 - 5 * k, 0.4 + 0.01 * k), 64));
    std::vector<double> expected;
    for (SRay r : rays)
        expected.push_back(t->IntersectNearest(r) ? r.hitDistance : -1.0);
    std::vector<std::vector<double>> found(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int32_t th = 0; th < threads; ++th) {
        workers.emplace_back([&, th] {
            for (SRay r : rays) {
                r.threadIndex = th;
                found[size_t(th)].push_back(t->IntersectNearestMT(r) ? r.hitDistance : -1.0);
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    for (int32_t th = 0; th < threads; ++th)
        EXPECT_EQ(found[size_t(th)], expected) << th;
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](double d) { return d > 0; }), 20);
}

TEST_F(HeightFieldRayTest, ARayThatAsksOnlyForTheDistanceGetsTheHitWithoutItsBlockAndLeavesTheNextRaysWhole)
{
    // A smooth-shaded bumpy terrain; falling rays (camera rays) and rising ones from low points
    // (shadow rays that meet the bumps), traced alone with the whole hit, then again on one
    // thread with every other ray asking for the distance only. A distance-only ray has the
    // same hit, distance and object and leaves the hit block as it was; the whole rays between
    // them get exactly their hit blocks of the first pass.
    auto t = Make(64, false, [](int32_t i, int32_t j) { return 20000 + 2000 * std::sin(i * 0.4) * std::cos(j * 0.3); });
    t->smoothShading = 1;
    std::vector<SRay> rays;
    for (int32_t k = 0; k < 48; ++k) {
        rays.push_back(Ray(-5, 45000, 10 + 0.7 * k, Unit(1, -300 - 5 * k, 0.4 + 0.01 * k), 64));
        rays.push_back(Ray(3 + k, 18500, 20, Unit(0.8, 120 + 40 * (k % 5), 0.3), 64));
    }
    std::vector<SRay> whole;
    for (SRay r : rays) {
        r.threadIndex = 0;
        (void)t->IntersectNearestMT(r);
        whole.push_back(r);
    }
    int hits[2] = {0, 0};  // falling, rising
    for (size_t k = 0; k < rays.size(); ++k) {
        SRay r = rays[k];
        r.threadIndex = 0;
        r.id += 1000;
        r.distanceOnly = k % 2 == 0 ? 1 : 0;
        r.hit.worldPoint = C3dVector(7, 7, 7);
        r.hit.shadingNormal = C3dVector(7, 7, 7);
        const bool hit = t->IntersectNearestMT(r);
        ASSERT_EQ(hit, whole[k].hitObject != nullptr) << k;
        hits[k % 2] += hit ? 1 : 0;
        if (!hit)
            continue;
        EXPECT_EQ(r.hitDistance, whole[k].hitDistance) << k;
        EXPECT_EQ(r.hitObject, whole[k].hitObject) << k;
        if (r.distanceOnly) {
            EXPECT_EQ(r.hit.worldPoint, C3dVector(7, 7, 7)) << k;
            EXPECT_EQ(r.hit.shadingNormal, C3dVector(7, 7, 7)) << k;
        } else {
            EXPECT_EQ(std::memcmp(&r.hit, &whole[k].hit, sizeof r.hit), 0) << k;
        }
    }
    EXPECT_GT(hits[0], 5);
    EXPECT_GT(hits[1], 5);
}

TEST_F(HeightFieldRayTest, RayPacketsLeaveEveryLaneAsItsSingleTestDoes)
{
    // Two identical bumpy terrains with peaks; the same rays go through one lane by lane and
    // through the other as packets, so each lane's record (ids included) must end byte for byte
    // as its single test left it, and lanes outside the mask untouched. Packets: camera blocks
    // (one eye, neighbouring targets, some grazing just over a vertex; falling with one sign
    // pair, so they share the box walk), wide blocks whose walks start at different levels,
    // mixed lanes (other signs, rising, along an axis, missing the box or the slab, asking for
    // the distance only or for texture values), shadow rays from the surface, and a short segment
    // whose hits are held, then the same rays again to report them. Terrains: smooth and flat
    // shading, clipped with closing faces, a symmetric lattice, and the box walk switched off.
    constexpr int32_t n = 130;
    auto heights = [](int32_t i, int32_t j) {
        return 26000 + 9000 * std::sin(i * 0.37) * std::cos(j * 0.23) + ((i * 7 + j * 13) % 17 == 0 ? 9000 : 0);
    };
    struct SBoxWalkRestore {
        ~SBoxWalkRestore() { SRayGrid::SetBoxWalk(true); }
    } restore;
    const struct {
        bool symmetric;
        uint8_t smooth;
        double clipMax;
        uint32_t caps;
        bool boxWalk;
    } variants[] = {{false, 1, 1.0, 0, true},
                    {false, 0, 1.0, 0, true},
                    {false, 1, 0.5, 63, true},
                    {true, 1, 1.0, 0, true},
                    {false, 1, 1.0, 0, false}};
    for (const auto& variant : variants) {
        const uint8_t smooth = variant.smooth;
        SRayGrid::SetBoxWalk(variant.boxWalk);
        auto single = Make(n, variant.symmetric, heights);
        auto packed = Make(n, variant.symmetric, heights);
        single->smoothShading = packed->smoothShading = smooth;
        single->clipMax = packed->clipMax = variant.clipMax;
        single->capMask = packed->capMask = variant.caps;
        auto h = [&](double i, double j) { return double(heights(int32_t(i), int32_t(j))); };
        std::mt19937 rng(77);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        int32_t hits = 0, held = 0, sharedLanes = 0;
        for (int32_t p = 0; p < 300; ++p) {
            const int32_t kind = p % 5;
            SRay rays[SRayPacket::kLanes];
            const double x = 5 + unit(rng) * (n - 20), z = 5 + unit(rng) * (n - 20);
            const C3dVector eye(x - 30, 70000, z - 40);
            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                SRay& r = rays[k];
                const double tx = x + 0.3 * (k % 4), tz = z + 0.3 * (k / 4);
                switch (kind) {
                case 0:  // a 4 x 2 block of camera rays; lanes 1 and 6 graze a vertex
                    if (k == 1 || k == 6) {
                        const double vx = std::floor(tx), vz = std::floor(tz);
                        const C3dVector d(vx - (vx - 40), 1e-7 - 400.0 * (k == 1 ? 1 : 3), vz - (vz - 25));
                        r = Ray(vx - 40, h(vx, vz) + 400.0 * (k == 1 ? 1 : 3), vz - 25, Unit(d.x, d.y, d.z), n);
                    } else {
                        r = Ray(eye.x, eye.y, eye.z, Unit(tx - eye.x, h(tx, tz) - eye.y, tz - eye.z), n);
                    }
                    break;
                case 1:  // one eye, targets far apart
                    r = Ray(eye.x, eye.y, eye.z,
                            Unit(x + 12.0 * (k % 4) - eye.x, 10000 + 3000.0 * k - eye.y, z + 20.0 * (k / 4) - eye.z), n);
                    break;
                case 2: {  // mixed lanes
                    const double sx = k % 2 ? 1 : -1, sz = k % 3 ? 1 : -1;
                    r = Ray(x, 60000, z, Unit(sx * (1 + k), -200.0 - 30 * k, sz * (2 + k)), n);
                    if (k == 3)
                        r.direction = Unit(0.5, 400, 0.2);  // up into the sky
                    if (k == 4)
                        r.direction = Unit(0, -1, 0.3);  // along an axis: not for the box walk
                    if (k == 5)
                        r.origin = C3dVector(-5000, 60000, -5000);  // beside the box, away from it
                    r.distanceOnly = k % 3 == 0 ? 1 : 0;
                    r.wantsTexture = k == 6 ? 1 : 0;
                    break;
                }
                case 3:  // shadow rays from the surface
                    r = Ray(tx, h(tx, tz) + 1.0, tz, Unit(0.8, 60.0 + 200.0 * (k % 3), 0.3), n);
                    r.distanceOnly = 1;
                    break;
                default:  // held beyond a short segment, then reported
                    r = Ray(eye.x, eye.y, eye.z, Unit(tx - eye.x, h(tx, tz) - eye.y, tz - eye.z), n);
                    r.farLimit = 100.0;
                    break;
                }
                r.threadIndex = 0;
            }
            const uint32_t mask = p % 7 == 6 ? 0xDBu : (p % 11 == 10 ? 0x3Fu : SRayPacket::kAllLanes);
            for (int32_t pass = 0; pass < (kind == 4 ? 2 : 1); ++pass) {
                SRay expected[SRayPacket::kLanes], got[SRayPacket::kLanes];
                std::memcpy(static_cast<void*>(expected), rays, sizeof rays);
                std::memcpy(static_cast<void*>(got), rays, sizeof rays);
                uint32_t want = 0;
                SRayPacket packet;
                packet.count = SRayPacket::kLanes;
                for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                    packet.lanes[k] = &got[k];
                    if (mask >> k & 1u && single->IntersectNearestMT(expected[k]))
                        want |= 1u << k;
                    if (mask >> k & 1u && expected[k].objectDirection.y < 0 && expected[k].objectDirection.x > 0 &&
                        expected[k].objectDirection.z > 0)
                        ++sharedLanes;
                }
                EXPECT_EQ(packed->IntersectNearestPacketMT(packet, mask), want) << "packet " << p << " pass " << pass;
                // The object hit is the other terrain: the one place the records may differ.
                for (SRay& r : got)
                    if (r.hitObject == packed.get())
                        r.hitObject = single.get();
                for (uint32_t k = 0; k < SRayPacket::kLanes; ++k)
                    EXPECT_EQ(std::memcmp(&got[k], &expected[k], sizeof(SRay)), 0)
                        << "packet " << p << " pass " << pass << " lane " << k << " smooth " << int(smooth)
                        << " symmetric " << variant.symmetric << " clip " << variant.clipMax;
                hits += __builtin_popcount(want);
                if (kind == 4 && pass == 0)
                    held += __builtin_popcount(mask) - __builtin_popcount(want);
                // The second pass: the whole segment, where the held hits are reported.
                for (SRay& r : rays)
                    r.farLimit = 1e30;
            }
        }
        SCOPED_TRACE(::testing::Message() << "symmetric " << variant.symmetric << " clip " << variant.clipMax
                                          << " box walk " << variant.boxWalk);
        EXPECT_GT(hits, 1000);
        EXPECT_GT(held, 200);
        EXPECT_GT(sharedLanes, 800);
    }
}

TEST_F(HeightFieldRayTest, PacketLanesSharingACellAtItsDiagonalEdgesAndCornersEndAsTheirSingleTests)
{
    // Eight rays from one eye onto the same cell (or its neighbours across an edge), aimed at
    // points of its diagonal, its edges and its corners, where the two triangles' tests tie: the
    // lanes that meet one cell together are tested side by side, and each lane's record must end
    // byte for byte as its single test leaves it. Falling and rising rays, smooth and flat
    // shading, distance-only lanes.
    constexpr int32_t n = 67;
    auto heights = [](int32_t i, int32_t j) { return 20000 + 7000 * std::sin(i * 0.61) * std::cos(j * 0.47) + 97 * i; };
    // Points of cell (0, 0): its diagonal from (1, 0) to (0, 1), its lower and left edges, its corners.
    const double points[][2] = {{0.25, 0.75}, {0.5, 0.5}, {0.75, 0.25}, {0.5, 0.0}, {0.0, 0.5},
                                {0.0, 0.0},   {1.0, 0.0}, {0.0, 1.0},   {1.0, 1.0}, {0.3, 0.7}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int32_t hits = 0;
    for (uint8_t smooth : {uint8_t(1), uint8_t(0)}) {
        auto single = Make(n, false, heights);
        auto packed = Make(n, false, heights);
        single->smoothShading = packed->smoothShading = smooth;
        auto h = [&](double x, double z) {
            // The surface over (x, z) of the lattice's cell, from the triangle that holds it.
            const int32_t i = std::min(int32_t(x), n - 2), j = std::min(int32_t(z), n - 2);
            const double fx = x - i, fz = z - j, h00 = heights(i, j), h10 = heights(i + 1, j),
                         h01 = heights(i, j + 1), h11 = heights(i + 1, j + 1);
            return fx + fz <= 1.0 ? h00 + fx * (h10 - h00) + fz * (h01 - h00)
                                  : h11 + (1.0 - fx) * (h01 - h11) + (1.0 - fz) * (h10 - h11);
        };
        for (int32_t p = 0; p < 120; ++p) {
            const int32_t i = 3 + int32_t(unit(rng) * (n - 8)), j = 3 + int32_t(unit(rng) * (n - 8));
            const bool rising = p % 3 == 2;
            const C3dVector eye(i - 20 - 10 * unit(rng), 60000, j - 15 - 10 * unit(rng));
            SRay rays[SRayPacket::kLanes];
            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                const double* at = points[(uint32_t(p) + k) % 10];
                const double tx = i + at[0], tz = j + at[1], ty = h(tx, tz);
                if (rising) {
                    // From just under the point, up through it and away.
                    rays[k] = Ray(tx - 0.5, ty - 400.0, tz - 0.4, Unit(0.5, 400.0, 0.4), n);
                } else {
                    rays[k] = Ray(eye.x, eye.y, eye.z, Unit(tx - eye.x, ty - eye.y, tz - eye.z), n);
                }
                rays[k].distanceOnly = k % 4 == 3 ? 1 : 0;
                rays[k].threadIndex = 0;
            }
            SRay expected[SRayPacket::kLanes], got[SRayPacket::kLanes];
            std::memcpy(static_cast<void*>(expected), rays, sizeof rays);
            std::memcpy(static_cast<void*>(got), rays, sizeof rays);
            SRayPacket packet;
            packet.count = SRayPacket::kLanes;
            uint32_t want = 0;
            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                packet.lanes[k] = &got[k];
                if (single->IntersectNearestMT(expected[k]))
                    want |= 1u << k;
            }
            EXPECT_EQ(packed->IntersectNearestPacketMT(packet, SRayPacket::kAllLanes), want) << "packet " << p;
            for (SRay& r : got)
                if (r.hitObject == packed.get())
                    r.hitObject = single.get();
            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k)
                EXPECT_EQ(std::memcmp(&got[k], &expected[k], sizeof(SRay)), 0)
                    << "packet " << p << " lane " << k << " smooth " << int(smooth);
            hits += __builtin_popcount(want);
        }
    }
    EXPECT_GT(hits, 1200);
}

TEST_F(HeightFieldRayTest, PacketLanesAtTheBoxEdgesLeaveEveryLaneAsItsSingleTestDoes)
{
    // Lanes that meet the cell box's faces, edges and limits in every way, taken through the
    // packet test beside lanes that hit, against the single test of each lane.
    constexpr int32_t n = 130;
    auto heights = [](int32_t i, int32_t j) { return 20000 + 7000 * std::sin(i * 0.31) * std::cos(j * 0.27); };
    auto single = Make(n, false, heights);
    auto packed = Make(n, false, heights);
    const SBoundingBox& b = single->LocalBounds();
    // The cell box as the test forms it (the same operations, so the same bits).
    const double loX = b.min.x + 0.01, hiX = b.max.x - 1.01, loZ = b.min.z + 0.01, hiZ = b.max.z - 1.01;
    const double midY = 0.5 * (b.min.y + b.max.y), aboveY = b.max.y + 500.0;
    auto ray = [](C3dVector o, C3dVector d, double nearLimit = 0.0, double nearestLimit = 1e30) {
        static uint32_t sId = 5000;
        SRay r;
        r.origin = o;
        r.direction = d;
        r.nearLimit = nearLimit;
        r.farLimit = 1e30;
        r.nearestLimit = nearestLimit;
        r.id = ++sId;
        r.serial = 1;
        r.threadIndex = 0;
        return r;
    };
    const C3dVector down = Unit(3e-4, -1.0, 2e-4);
    const SRay cases[] = {
        ray({0, aboveY, 0}, down),                                   // hits
        ray({loX - 10, midY, 0}, C3dVector(0, -1, 0)),               // beside x, parallel to it
        ray({loX - 10, midY, 0}, Unit(5e-8, -1, 0.2)),               // beside x, within the tolerance
        ray({hiX + 10, midY, 0}, Unit(1, -0.1, 0)),                  // beyond x, moving away
        ray({loX, aboveY, 3}, Unit(0.2, -1, 0.1)),                   // on the low x face
        ray({hiX, aboveY, hiZ}, Unit(-0.2, -1, -0.3)),               // on the high x and z faces
        ray({3, aboveY, -2}, C3dVector(0, -1, 0)),                   // straight down, along x and z
        ray({3, aboveY, -2}, C3dVector(-0.0, -1, -0.0)),             // the same with negative zeros
        ray({2, b.min.y + 1.0, 1}, Unit(0.3, 1, 0.4)),               // inside, rising out
        ray({2, b.min.y - 100.0, 1}, Unit(0.1, -1, 0.1)),            // below, moving away
        ray({0, aboveY, 0}, down, 1e9),                              // near limit past the box
        ray({0, aboveY, 0}, down, 0.0, 1.0),                         // nearest limit before the box
        ray({loX - 10, midY, loZ - 10}, Unit(1, -0.001, 1)),         // entries tied on x and z
        ray({loX - 50, midY, 4}, Unit(1, 0, 0)),                     // level through the box
        ray({hiX + 5, aboveY, hiZ + 5}, Unit(-1e-4, -1, -1e-4)),     // from beyond both corners
        ray({0, aboveY, 0}, down),                                   // hits
    };
    static_assert(std::size(cases) == 2 * SRayPacket::kLanes);
    for (uint32_t mask : {SRayPacket::kAllLanes, 0x5Au, 0xF0u, 0x0Fu}) {
        for (uint32_t p = 0; p < 2; ++p) {
            SRay expected[SRayPacket::kLanes], got[SRayPacket::kLanes];
            SRayPacket packet;
            packet.count = SRayPacket::kLanes;
            uint32_t want = 0;
            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                expected[k] = got[k] = cases[p * SRayPacket::kLanes + k];
                packet.lanes[k] = &got[k];
                if (mask >> k & 1u && single->IntersectNearestMT(expected[k]))
                    want |= 1u << k;
            }
            EXPECT_EQ(packed->IntersectNearestPacketMT(packet, mask), want) << "packet " << p << " mask " << mask;
            for (SRay& r : got)
                if (r.hitObject == packed.get())
                    r.hitObject = single.get();
            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k)
                EXPECT_EQ(std::memcmp(&got[k], &expected[k], sizeof(SRay)), 0)
                    << "case " << p * SRayPacket::kLanes + k << " mask " << mask;
            if (mask == SRayPacket::kAllLanes) {
                EXPECT_NE(want, 0u) << "packet " << p;
            }
        }
    }
}

} // namespace
