#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/scene/MeshBuilder.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

struct SMeshOut {
    std::vector<C3dVector> points;
    std::vector<C3dVector> tex;
    std::vector<SMeshBuilder> faces;
};

class HeightFieldTessellateTest : public TerrainCaseTest {
protected:
    static SMeshOut Run(C3dHeightField& t, int32_t r, bool base)
    {
        SMeshOut out;
        EXPECT_TRUE(base ? t.TessellateBase(out.points, out.tex, out.faces, r)
                         : t.Tessellate(out.points, out.tex, out.faces, r));
        return out;
    }
};

TEST_F(HeightFieldTessellateTest, CornersAtResolutionOne)
{
    auto t = MakeTerrain(16, [](int32_t c, int32_t r) { return uint16_t(c == 15 && r == 15 ? 40000 : 0); });
    const C3dVector object[] = {C3dVector(-8, -32767.5, -8), C3dVector(-8, -32767.5, 7), C3dVector(7, -32767.5, -8),
                                C3dVector(7, 40000 - 32767.5, 7)};
    const SMeshOut m = Run(*t, 1, false);
    ASSERT_EQ(m.points.size(), 8u);
    ASSERT_EQ(m.tex.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const C3dVector expected = t->GetWorldMatrix().TransformPoint(object[k]);
        EXPECT_NEAR((m.points[size_t(k)] - expected).Length(), 0.0, 1e-12) << k;
    }
    EXPECT_EQ(m.tex[3], C3dVector(1, 1, 0));
    // Triangle A (0, 1, 3) reaches the raised corner, B (0, 3, 2) too: each top and bottom.
    ASSERT_EQ(m.faces.size(), 4u);
    EXPECT_EQ(m.faces[0].pointIndexes, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(m.faces[1].pointIndexes, (std::vector<int32_t>{7, 5, 4}));
    EXPECT_EQ(m.faces[1].valueIndexes, (std::vector<int32_t>{3, 1, 0}));
    EXPECT_EQ(m.faces[2].pointIndexes, (std::vector<int32_t>{0, 3, 2}));
    EXPECT_EQ(m.faces[3].pointIndexes, (std::vector<int32_t>{6, 7, 4}));

    // Appends after what the lists hold.
    SMeshOut more = m;
    ASSERT_TRUE(t->Tessellate(more.points, more.tex, more.faces, 1));
    EXPECT_EQ(more.faces[4].pointIndexes, (std::vector<int32_t>{8, 9, 11}));
    EXPECT_EQ(more.faces[4].valueIndexes, (std::vector<int32_t>{4, 5, 7}));
}

TEST_F(HeightFieldTessellateTest, SurfaceAndBaseSplitTheTriangles)
{
    struct Case {
        const char* what;
        uint16_t elevation;
        size_t surfaceFaces, baseFaces;
    } cases[] = {
        // 3 cells -> 4 intervals a side: 32 triangles, each as top and bottom.
        {"all zero", 0, 0, 64},
        // One unit high in the scene: 6553 lies below 0.1, 6554 above.
        {"just below the limit", 6553, 0, 0},
        {"just above the limit", 6554, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = MakeTerrain(32, c.elevation);
        t->RescaleForGridSide(0);  // one unit large in the scene
        EXPECT_EQ(Run(*t, 3, false).faces.size(), c.surfaceFaces);
        const SMeshOut base = Run(*t, 3, true);
        EXPECT_EQ(base.faces.size(), c.baseFaces);
        EXPECT_EQ(base.points.size(), 2u * 25u);
        EXPECT_EQ(base.tex.front(), C3dVector(-0.5, -0.5, 0));
        EXPECT_EQ(base.tex.back(), C3dVector(0.5, 0.5, 0));
    }
}

TEST_F(HeightFieldTessellateTest, FullResolutionRepeatsTheLastVertex)
{
    auto t = MakeTerrain(4, [](int32_t c, int32_t r) { return uint16_t(10000 + 1000 * c + r); });
    const SMeshOut m = Run(*t, 4, false);
    ASSERT_EQ(m.points.size(), 2u * 25u);
    // Samples 3 and 4 along x read column 3.
    EXPECT_EQ(m.points[3 * 5 + 2], m.points[4 * 5 + 2]);
    // A symmetric lattice mirrors its base below 0.
    std::unique_ptr<C3dHeightField> s(CreateHeightField(true));
    ASSERT_EQ(s->SetGridSide(4), kNoErr);
    Fill(*s, [](int32_t, int32_t) { return uint16_t(3000); });
    const SMeshOut ms = Run(*s, 1, false);
    const C3dVector top = s->GetWorldMatrix().TransformPoint(C3dVector(-2, 3000, -2));
    const C3dVector bottom = s->GetWorldMatrix().TransformPoint(C3dVector(-2, -3000, -2));
    EXPECT_NEAR((ms.points[0] - top).Length(), 0.0, 1e-12);
    EXPECT_NEAR((ms.points[4] - bottom).Length(), 0.0, 1e-12);
    // A resolution of 0 samples the corners.
    EXPECT_EQ(Run(*t, 0, false).points.size(), 8u);
}

}  // namespace

namespace {

struct SWireLine {
    C3dVector a, b;
};

std::vector<SWireLine> Wire(C3dHeightField& t, int32_t r)
{
    std::vector<SWireLine> lines;
    EXPECT_TRUE(t.WireframeSegments(r, [&lines](const C3dVector& a, const C3dVector& b) { lines.push_back({a, b}); }));
    return lines;
}

TEST_F(HeightFieldTessellateTest, WireframeLinesAndClipping)
{
    // Side 16 every 4 vertices: lines 0, 4, 8, 12 and 15 each way, 4 segments along each.
    auto t = MakeTerrain(16, 40000);
    EXPECT_EQ(Wire(*t, 4).size(), 2u * 5u * 4u);
    // Every vertex: 16 lines each way of 15 segments.
    EXPECT_EQ(Wire(*t, 16).size(), 2u * 16u * 15u);

    // A ramp along x cut by the clip ceiling: the segment ends where y meets it.
    auto ramp = MakeTerrain(4, [](int32_t c, int32_t) { return uint16_t(c * 20000); });
    ramp->clipMin = 0.0;
    ramp->clipMax = 0.5;
    const double high = 0.0;  // (0.5 - 0.5) * 65535 in object space
    size_t clipped = 0;
    for (const SWireLine& l : Wire(*ramp, 4)) {
        EXPECT_LE(l.a.y, high + 1e-9);
        EXPECT_LE(l.b.y, high + 1e-9);
        if (l.a.x != l.b.x && std::max(l.a.y, l.b.y) == high)
            ++clipped;
    }
    // Along each of the 4 rows the segment from column 1 to 2 crosses elevation 32767.5.
    EXPECT_EQ(clipped, 4u);

    // A symmetric lattice draws each line twice, the second mirrored about the clip floor.
    std::unique_ptr<C3dHeightField> s(CreateHeightField(true));
    ASSERT_EQ(s->SetGridSide(4), kNoErr);
    Fill(*s, [](int32_t, int32_t) { return uint16_t(3000); });
    s->clipMin = 0.0;
    s->clipMax = 1.0;
    const std::vector<SWireLine> lines = Wire(*s, 4);
    ASSERT_EQ(lines.size(), 2u * 2u * 4u * 3u);
    EXPECT_EQ(lines[0].a.y, 3000.0);
    EXPECT_EQ(lines[1].a.y, -3000.0);

    // Main flag 8 hides the wireframe.
    C3dObject::SetObjectFlags(8, t.get(), true);
    EXPECT_FALSE(t->WireframeSegments(4, [](const C3dVector&, const C3dVector&) {}));
}

TEST_F(HeightFieldTessellateTest, PreviewStripsAndClipPlanes)
{
    struct Case {
        const char* what;
        bool symmetric;
        double clipMin, clipMax;
        int32_t r;
        size_t strips;
        size_t perStrip;
        bool upperPlane;
        double floorY;  // the clip floor in object space
    } cases[] = {
        {"unclipped", false, 0.0, 1.0, 4, 4, 10, false, 0.0},
        {"floor at half", false, 0.5, 1.0, 4, 4, 10, true, 0.0},
        {"ceiling only", false, 0.0, 0.75, 3, 4, 10, true, -32767.5},
        {"resolution above the side", false, 0.0, 1.0, 64, 16, 34, false, 0.0},
        {"symmetric unclipped", true, 0.0, 1.0, 4, 8, 10, false, 0.0},
        {"symmetric clipped", true, 0.25, 1.0, 2, 4, 6, true, 16383.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<C3dHeightField> t(CreateHeightField(c.symmetric));
        ASSERT_EQ(t->SetGridSide(16), kNoErr);
        Fill(*t, [](int32_t col, int32_t row) { return uint16_t(1000 * col + 10 * row); });
        t->clipMin = c.clipMin;
        t->clipMax = c.clipMax;
        CGarnetGeometry g;
        t->BuildPreviewStrips(c.r, g);
        ASSERT_EQ(g.PrimitiveCount(), c.strips);
        EXPECT_EQ(g.GetDetailLevel(), uint32_t(c.r));
        for (size_t i = 0; i < c.strips; ++i) {
            const GarnetPrimitive& p = g.GetPrimitive(i);
            EXPECT_EQ(p.GetPrimitiveType(), kGarnetTriangleStrip);
            ASSERT_EQ(p.Vertices().size(), c.perStrip);
            const bool lower = i >= (c.symmetric ? c.strips / 2 : c.strips);
            ASSERT_EQ(p.ClipPlane() != nullptr, c.upperPlane) << i;
            if (c.upperPlane) {
                const double expected[4] = {0, lower ? -1.0 : 1.0, 0, lower ? c.floorY : -c.floorY};
                for (int k = 0; k < 4; ++k)
                    EXPECT_DOUBLE_EQ(p.ClipPlane()[k] + 0.0, expected[k] + 0.0) << i;
            }
        }
    }
}

TEST_F(HeightFieldTessellateTest, PreviewStripVerticesAndNormals)
{
    auto t = MakeTerrain(16, [](int32_t col, int32_t row) { return uint16_t(1000 * col + 10 * row); });
    CGarnetGeometry g;
    t->BuildPreviewStrips(4, g);
    ASSERT_EQ(g.PrimitiveCount(), 4u);
    // Strip 1 alternates rows 1 and 2 (columns 4 and 8) along positions 0..4 (rows 0, 4, 8, 12, 15).
    const GarnetPrimitive& strip = g.GetPrimitive(1);
    const GarnetVertex& first = strip.Vertices()[0];
    const GarnetVertex& last = strip.Vertices()[9];
    EXPECT_FLOAT_EQ(first.Position()[0], 4.0f - 8.0f);
    EXPECT_FLOAT_EQ(first.Position()[1], float(4000 - 32767.5));
    EXPECT_FLOAT_EQ(first.Position()[2], -8.0f);
    EXPECT_FLOAT_EQ(last.Position()[0], 8.0f - 8.0f);
    EXPECT_FLOAT_EQ(last.Position()[1], float(8000 + 150 - 32767.5));
    EXPECT_FLOAT_EQ(last.Position()[2], 15.0f - 8.0f);
    EXPECT_FLOAT_EQ(first.U(), 0.25f);
    EXPECT_FLOAT_EQ(last.V(), 1.0f);
    EXPECT_FLOAT_EQ(first.Color()[0], 1.0f);
    // A plane rising along x: every accumulated normal leans towards -x and up.
    const float* n = strip.Vertices()[4].Normal();
    EXPECT_LT(n[0], 0.0f);
    EXPECT_GT(n[1], 0.0f);

    // Mirrored lower half of a symmetric lattice: y about 2F, normals flipped in x and z.
    std::unique_ptr<C3dHeightField> s(CreateHeightField(true));
    ASSERT_EQ(s->SetGridSide(16), kNoErr);
    Fill(*s, [](int32_t col, int32_t row) { return uint16_t(1000 * col + 10 * row); });
    s->clipMin = 0.25;
    CGarnetGeometry m;
    s->BuildPreviewStrips(4, m);
    ASSERT_EQ(m.PrimitiveCount(), 8u);
    const GarnetVertex& up = m.GetPrimitive(1).Vertices()[4];
    const GarnetVertex& down = m.GetPrimitive(5).Vertices()[4];
    EXPECT_FLOAT_EQ(down.Position()[1], float(2 * 0.25 * 65535) - up.Position()[1]);
    EXPECT_FLOAT_EQ(down.Position()[0], up.Position()[0]);
    EXPECT_GT(down.Normal()[0], 0.0f);
}

TEST_F(HeightFieldTessellateTest, PreviewObjectBuildsThreeLevelsOnlyWhenNeeded)
{
    auto t = MakeTerrain(16, 40000);
    C3dHeightField::SPreviewBuildParams params;
    params.detail[0] = 8;
    params.detail[1] = 4;
    params.detail[2] = 2;
    ASSERT_EQ(t->BuildPreviewObject(params), 0);
    CGarnetObject* preview = t->PreviewObject();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->ReferenceCount(), 1);
    EXPECT_EQ(t->PreviewStale(), 0);
    for (int32_t d = 0; d < 3; ++d) {
        ASSERT_EQ(preview->GetGeometry(d), t->PreviewGeometry(d));
        EXPECT_EQ(preview->GetGeometry(d)->GetDetailLevel(), params.detail[d]);
    }
    EXPECT_EQ(preview->GetGeometry(5), nullptr);
    EXPECT_EQ(t->PreviewGeometry(2)->PrimitiveCount(), 2u);

    // Not stale and the same resolution: the strips stay (a mark shows they were not rebuilt).
    t->PreviewGeometry(0)->GetPrimitive(0).SetPrimitiveType(kGarnetPoints);
    ASSERT_EQ(t->BuildPreviewObject(params), 0);
    EXPECT_EQ(t->PreviewObject(), preview);
    EXPECT_EQ(t->PreviewGeometry(0)->GetPrimitive(0).GetPrimitiveType(), kGarnetPoints);
    // A stale preview rebuilds them.
    t->SetPreviewStale(1);
    ASSERT_EQ(t->BuildPreviewObject(params), 0);
    EXPECT_EQ(t->PreviewGeometry(0)->GetPrimitive(0).GetPrimitiveType(), kGarnetTriangleStrip);

    // Boolean roles from the attribute bits draw the geometries as wireframes.
    struct Role {
        uint32_t bits;
        int32_t attribute;
        eGeometryType type;
    } roles[] = {{0x10u, 2, kGarnetWireframeGeometry}, {0x30u, 2, kGarnetWireframeGeometry},
                 {0x20u, 3, kGarnetWireframeGeometry}, {0x8u, 1, kGarnetStyledGeometry},
                 {0u, 0, kGarnetStyledGeometry}};
    for (const Role& r : roles) {
        SCOPED_TRACE(r.bits);
        C3dObject::SetAttributeFlag(0x38u, t.get(), false);
        C3dObject::SetAttributeFlag(r.bits, t.get(), true);
        t->UpdatePreviewAttributes();
        EXPECT_EQ(preview->GetBooleanAttribute(), r.attribute);
        for (int32_t d = 0; d < 3; ++d)
            EXPECT_EQ(preview->GetGeometry(d)->GetGeometryType(), r.type);
    }

    // The preview's object pass builds at the render style's three detail counts.
    CGarnetRenderStyle style;
    style.SetDetails(2, 4, 8);
    ASSERT_EQ(t->BuildPreviewObject(style), 0);
    EXPECT_EQ(t->PreviewGeometry(0)->GetDetailLevel(), 2u);
    EXPECT_EQ(t->PreviewGeometry(2)->GetDetailLevel(), 8u);
    EXPECT_EQ(t->PreviewGeometry(2)->PrimitiveCount(), 8u);

    // A holder outliving the terrain keeps no geometry of it.
    CRef<CGarnetObject> held(preview);
    t.reset();
    EXPECT_EQ(held->GetGeometry(0), nullptr);
}

}  // namespace
