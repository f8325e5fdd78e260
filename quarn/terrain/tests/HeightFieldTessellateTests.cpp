#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "quarn/geometry/MeshBuilder.h"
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

}  // namespace
