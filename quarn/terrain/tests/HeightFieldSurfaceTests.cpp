/*
 * Checks the surface queries of C3dHeightField against small grids whose elevations come from
 * simple formulas, so that expected points, normals and bounds can be worked out by hand. The
 * fixture adds two helpers to the shared terrain cases: one sets the clip range and builds the ray
 * accelerators, the other compares vectors within a tolerance. In most tests a grid of side N is
 * centred on the origin: column c lies at x = c - N/2, row r at z = r - N/2, and elevation e at y
 * = e - 32767.5. Tests that rely on the accelerators call Accelerate before they query.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/34Matrix.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

class HeightFieldSurfaceTest : public TerrainCaseTest {
protected:
    // Sets the clip fields and passes the same range to the build, so the two agree. The holder
    // covers only the build and is gone on return; a test that reads the ray grid takes its own.
    // ASSERT_* needs a void function, and a failure leaves this helper only, with the calling test
    // running on.
    static void Accelerate(C3dHeightField& t, double floor, double ceiling)
    {
        t.clipMin = floor;
        t.clipMax = ceiling;
        C3dHeightField::CMemHolder holder(true, &t);
        ASSERT_TRUE(holder.IsHeld());
        ASSERT_EQ(t.BuildRayAccelerators(1, floor, ceiling), kNoErr);
    }
    static void ExpectNearVector(const C3dVector& a, const C3dVector& b, double eps = 1e-9)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
};

TEST_F(HeightFieldSurfaceTest, UVAndPointsOfTheGrid)
{
    auto t = MakeTerrain(16, [](int32_t c, int32_t r) { return uint16_t(1000 * c + r); });
    double u = -1, v = -1;
    C3dVector tu, tv;
    ASSERT_TRUE(t->PointToUV(C3dVector(-8, 5, -8), u, v, tu, tv, 0));
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    ExpectNearVector(tu, C3dVector(1, 0, 0));
    ExpectNearVector(tv, C3dVector(0, 0, 1));
    ASSERT_TRUE(t->PointToUV(C3dVector(7, 0, 7), u, v, tu, tv, 0));
    // The last vertex is column 15, x = 7, and u is column / side, so a vertex never reaches u =
    // 1.
    EXPECT_EQ(u, 15.0 / 16.0);
    EXPECT_EQ(v, 15.0 / 16.0);

    // (1, 1) lies past the last vertex: its coordinates go on, its elevation is the last one's.
    C3dVector p;
    ASSERT_TRUE(t->UVToPoint(1.0, 1.0, p, 0));
    ExpectNearVector(p, C3dVector(8, 1000 * 15 + 15 - 32767.5, 8));
    ASSERT_TRUE(t->UVToPoint(0.25, 0.5, p, 0));
    // u = 0.25 gives column 4 (x = -4) and v = 0.5 gives row 8 (z = 0).
    ExpectNearVector(p, C3dVector(-4, 1000 * 4 + 8 - 32767.5, 0));
}

TEST_F(HeightFieldSurfaceTest, SymmetricLatticeKeepsElevationAsHeight)
{
    std::unique_ptr<C3dHeightField> t(CreateHeightField(true));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->SetGridSide(8), kNoErr);
    Fill(*t, [](int32_t c, int32_t) { return uint16_t(500 + c); });
    C3dVector p;
    ASSERT_TRUE(t->UVToPoint(0.5, 0.5, p, 0));
    // Column 4 holds 504, and y is 504 itself, without the 32767.5 offset of the other grids.
    ExpectNearVector(p, C3dVector(0, 504, 0));
    C3dVector snapped(2.7, 0, -1.2);
    t->SnapToSurface(snapped, 'y');
    // Fractions are cut toward zero before the centre is added: 2.7 becomes 2, column 6, elevation
    // 506, while -1.2 becomes -1, not -2.
    ExpectNearVector(snapped, C3dVector(2, 506, -1));
}

TEST_F(HeightFieldSurfaceTest, NormalsInWorldSpace)
{
    auto flat = MakeTerrain(16, 20000);
    const double y = 20000 - 32767.5;
    for (const C3dVector& at : {C3dVector(-8, y, -8), C3dVector(0.3, y, 2.5), C3dVector(7, y, 7)}) {
        C3dVector n;
        flat->NormalAt(n, at, 0);
        ExpectNearVector(n, C3dVector(0, 1, 0));
    }
    // A slope along x of 100 per column: the object normal is (-100, 1, 0), and the world
    // normal is that divided by the scales.
    auto slope = MakeTerrain(16, [](int32_t c, int32_t) { return uint16_t(100 * c); });
    C3dVector n;
    slope->NormalAt(n, C3dVector(1.5, 0, 2.5), 0);
    // The lengths of the transformed unit axes are the scales along x and y, so the expected
    // normal holds for whatever world matrix MakeTerrain sets.
    C3dVector sx, sy;
    slope->GetWorldMatrix().TransformVector(C3dVector(1, 0, 0), sx);
    slope->GetWorldMatrix().TransformVector(C3dVector(0, 1, 0), sy);
    C3dVector expected(-100 / sx.Length(), 1 / sy.Length(), 0);
    expected.Normalize();
    ExpectNearVector(n, expected, 1e-9);
}

TEST_F(HeightFieldSurfaceTest, SnapToSurfaceByAxis)
{
    auto t = MakeTerrain(128, [](int32_t c, int32_t r) { return uint16_t(100 * c + r); });
    struct Case {
        char axis;
        C3dVector in;
        int32_t column, row;
    } cases[] = {
        {'y', C3dVector(3.9, 1e6, -2.2), 67, 62},
        {'x', C3dVector(1e6, 10.5, 20.5), 74, 84},
        {'z', C3dVector(-64, 63.9, 1e6), 0, 127},
        {'y', C3dVector(64, 0, 64), 127, 127},
        {'y', C3dVector(5000, 0, -5000), 127, 0},  // far outside: the grid's edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        C3dVector p = c.in;
        t->SnapToSurface(p, c.axis);
        ExpectNearVector(p, C3dVector(c.column - 64, 100 * c.column + c.row - 32767.5, c.row - 64));
    }
    // Another side centres on its own middle.
    auto small = MakeTerrain(16, [](int32_t c, int32_t r) { return uint16_t(100 * c + r); });
    C3dVector p(1, 0, 2);
    small->SnapToSurface(p, 'y');
    ExpectNearVector(p, C3dVector(1, 100 * 9 + 10 - 32767.5, 2));
}

TEST_F(HeightFieldSurfaceTest, InsideNeedsCapsOrTheSolidAttribute)
{
    auto t = MakeTerrain(16, 40000);
    Accelerate(*t, 0.25, 1.00001);
    // Object points below the surface, above and below the clip floor (grid 16383.75).
    const C3dVector above = t->GetWorldMatrix().TransformPoint(C3dVector(1.5, 30000 - 32767.5, -2.5));
    const C3dVector below = t->GetWorldMatrix().TransformPoint(C3dVector(1.5, 1000 - 32767.5, -2.5));
    const C3dVector air = t->GetWorldMatrix().TransformPoint(C3dVector(1.5, 45000 - 32767.5, -2.5));
    struct Case {
        uint32_t caps;
        bool solid;
        bool inside;
    } cases[] = {{0, false, false}, {1, false, true}, {0x20, false, true}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps * 10 + c.solid);
        t->capMask = c.caps;
        C3dObject::SetAttributeFlag(0x40, t.get(), c.solid);
        EXPECT_EQ(t->IsInside(above), c.inside);
        EXPECT_FALSE(t->IsInside(below));
        EXPECT_FALSE(t->IsInside(air));
        for (int32_t thread = 0; thread < t->ProcessorCount(); ++thread) {
            EXPECT_EQ(t->IsInsideMT(above, thread), c.inside);
            EXPECT_FALSE(t->IsInsideMT(below, thread));
        }
        // A thread index outside the slots answers false, even for a point that is inside.
        EXPECT_FALSE(t->IsInsideMT(above, -1));
        EXPECT_FALSE(t->IsInsideMT(above, int32_t(kRenderThreadSlots)));
    }
}

TEST_F(HeightFieldSurfaceTest, OutlineAndTightBounds)
{
    C34Matrix identity;
    auto t = MakeTerrain(16, [](int32_t c, int32_t r) { return uint16_t(c >= 4 && c <= 6 && r == 9 ? 30000 : 100); });
    t->clipMin = 0.25;
    t->clipMax = 0.75;
    SBoundingBox box;
    t->BuildOutline(box, identity);
    // 0.25 * 65535 - 32767.5 = -16383.75, widened by a margin of 0.01. The outline depends on the
    // clip range and the full side, not on the elevations, so x and z run from -8 to 8.
    EXPECT_NEAR(box.min.y, -16383.76, 1e-9);
    EXPECT_NEAR(box.max.y, 16383.76, 1e-9);
    EXPECT_NEAR(box.min.x, -8.01, 1e-12);
    EXPECT_NEAR(box.max.z, 8.01, 1e-12);

    // Tight bounds: the cells around columns 4..6 and row 9 (and the centre, always in),
    // the ceiling lowered to the highest elevation.
    Accelerate(*t, 0.25, 0.75);
    ASSERT_EQ(t->worldBoundsValid, 0);
    ASSERT_TRUE(t->ClippedBounds(box, identity));
    EXPECT_EQ(t->worldBoundsValid, 1);
    // Elevation 30000 is about 0.458 of the range and passes the clip; 100 does not. The peak's
    // cells span columns 3 to 7 and rows 8 to 10, the centre's span 7 to 9 both ways. Their union
    // gives columns 3 to 9 and rows 7 to 10, so max x and min z come from the centre.
    EXPECT_NEAR(box.min.x, 3 - 8 - 0.01, 1e-12);
    EXPECT_NEAR(box.max.x, 9 - 8 + 0.01, 1e-12);
    EXPECT_NEAR(box.min.z, 7 - 8 - 0.01, 1e-12);
    EXPECT_NEAR(box.max.z, 10 - 8 + 0.01, 1e-12);
    EXPECT_NEAR(box.max.y, (30000 / 65535.0 + 0.00001) * 65535 - 32767.5 + 0.01, 1e-6);
    EXPECT_NEAR(t->localBounds.min.x, box.min.x, 1e-12);
    const SBoundingBox& world = t->WorldBounds();
    EXPECT_EQ(world.min.x, box.min.x) << "the world box is the tight box under the world matrix";
    EXPECT_EQ(world.max.y, box.max.y);

    // The highest elevation sets the top wherever it lies in a row and whatever its top bit
    // (rows of 19 are read eight at a time and three alone).
    struct SHighest {
        int32_t column, row;
        uint16_t value;
    };
    // The cases cover the first group of eight, the start of the second, and the three left over
    // (columns 16 to 18). Values from 32768 up catch a signed comparison: 40000 would read as
    // -25536 and lose to the 5s around it.
    for (const SHighest& h : {SHighest{2, 3, 40000}, SHighest{17, 18, 65535}, SHighest{8, 0, 32768}, SHighest{18, 5, 32767}}) {
        auto peak = MakeTerrain(19, [&](int32_t c, int32_t r) { return uint16_t(c == h.column && r == h.row ? h.value : 5); });
        peak->clipMin = 0.0;
        peak->clipMax = 1.0;
        Accelerate(*peak, 0.0, 1.0);
        ASSERT_TRUE(peak->ClippedBounds(box, identity));
        // The small lift above the highest elevation may not pass clipMax: 65535 would give
        // 1.00001 and is held to 1.
        const double top = std::min(1.0, h.value / 65535.0 + 0.00001);
        EXPECT_NEAR(box.max.y, top * 65535 - 32767.5 + 0.01, 1e-6) << h.column << "," << h.row;
    }

    // Every elevation outside the clip range: only the centre cell.
    auto low = MakeTerrain(16, 10);
    low->clipMin = 0.5;
    low->clipMax = 1.0;
    ASSERT_TRUE(low->ClippedBounds(box, identity));
    // The centre cell spans columns 7 to 9, which is -1 to 1, plus the margin. The call still
    // succeeds with nothing in range.
    EXPECT_NEAR(box.min.x, -1.01, 1e-12);
    EXPECT_NEAR(box.max.x, 1.01, 1e-12);
    EXPECT_NEAR(box.min.z, -1.01, 1e-12);
    EXPECT_NEAR(box.max.z, 1.01, 1e-12);
}

TEST_F(HeightFieldSurfaceTest, SurfaceAtInterpolatesTheTriangles)
{
    auto t = MakeTerrain(8, [](int32_t c, int32_t r) { return uint16_t(100 * c + 10 * r); });
    // The range reaches slightly past both ends, so elevation 0 at the first vertex is not on the
    // clip limit.
    Accelerate(*t, -0.00001, 1.00001);
    C3dHeightField::CMemHolder holder(false, t.get());
    ASSERT_TRUE(holder.IsHeld());
    const SRayGrid& g = t->RayGridFor(0);
    double h = 0;
    C3dVector face, shading;
    struct Case {
        double x, z, height;
    } cases[] = {{2.25, 3.5, 225 + 35}, {2.75, 3.75, 275 + 37.5}, {7.0, 7.0, 770}, {7.5, 2.0, 650 + 20}};  // past the last column: the last cell at x - 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.z);
        ASSERT_TRUE(g.SurfaceAt(h, face, shading, c.x, c.z));
        EXPECT_NEAR(h, c.height, 1e-9);
        EXPECT_NEAR(face.Length(), 1.0, 1e-12);
        EXPECT_GT(face.y, 0.0);
        EXPECT_NEAR(shading.Length(), 1.0, 1e-12);
    }
    // Outside the clip range.
    Accelerate(*t, 0.5, 1.0);
    C3dHeightField::CMemHolder again(false, t.get());
    EXPECT_FALSE(t->RayGridFor(0).SurfaceAt(h, face, shading, 2.25, 3.5));
}

}  // namespace
