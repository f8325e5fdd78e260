/*
 * Writes small drawings to a temporary folder, imports them through the plug-in's import function
 * and checks what a recording host was given: triangles, mesh names and values, progress texts and
 * the order of calls. Most tests build only the entities and let a helper wrap them in a header,
 * tables and optional blocks. Recorded corners have the drawing's y and z exchanged, so tests that
 * compare positions read the third float as the drawing's y. The last tests need no host and call
 * the status mapping, the coordinate conversion and the palette directly.
 */
#include "plugins/dxfloader/DxfImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "plugins/dxfloader/DxfConverter.h"
#include "plugins/dxfloader/tests/DxfFixtures.h"

namespace {

// A drawing of the entities with layer "0" (colour 7) and layer "Blue" (colour 5) in its tables.
std::string DxfImportDrawing(const DxfText& entities, const std::string& blocks = "")
{
    // The tables are written ahead of the blocks because the reader resolves a block's layer while
    // it reads the block; with the other order the block would be left without one.
    DxfText t;
    t.Begin("HEADER")(9, "$ACADVER")(1, "AC1009")(9, "$EXTMIN").Point(10, 0, 0, 0).End();
    t.Begin("TABLES")(0, "TABLE")(2, "LTYPE")(70, "1")(0, "LTYPE")(2, "CONTINUOUS")(70, "0")(3, "Solid line")
        (72, "65")(73, "0")(40, 0.0)(0, "ENDTAB");
    t(0, "TABLE")(2, "LAYER")(70, "3")(0, "LAYER")(2, "0")(70, "0")(62, "7")(6, "CONTINUOUS");
    t(0, "LAYER")(2, "Blue")(70, "0")(62, "5")(6, "CONTINUOUS");
    // The negative colour is what turns this layer off. The "layer off" case counts on it to get
    // no triangles.
    t(0, "LAYER")(2, "Off")(70, "0")(62, "-2")(6, "CONTINUOUS")(0, "ENDTAB").End();
    std::string text = t.text;
    // With no blocks given the section is left out altogether, so most tests also show that a
    // drawing without one is accepted.
    if (!blocks.empty())
        text += DxfText().Begin("BLOCKS").text + blocks + DxfText().End().text;
    return text + DxfText().Begin("ENTITIES").text + entities.text + DxfText().End().Eof().text;
}

// Corners of a recorded triangle as host points.
std::array<std::array<float, 3>, 3> DxfImportCorners(const SRecordedTriangle& t)
{
    // The nine floats are three corners of x, y, z in host order. Element 1 of a corner is the
    // drawing's z and element 2 its y.
    return {{{t.corners[0], t.corners[1], t.corners[2]},
             {t.corners[3], t.corners[4], t.corners[5]},
             {t.corners[6], t.corners[7], t.corners[8]}}};
}

// Half the length of the cross product of two sides, summed over the triangles. The winding does
// not matter, but overlapping triangles count twice, so a badly split polygon shows as too large
// an area.
double DxfImportArea(const SRecordedMesh& mesh)
{
    double area = 0;
    for (const auto& t : mesh.triangles) {
        const auto c = DxfImportCorners(t);
        const double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const double v[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    return area;
}

TEST(DxfImport, FacesGoToOneMeshPerLayerAndColourWithHostAxes)
{
    DxfTempFolder folder;
    SRecordingHost host;
    DxfText e;
    // The two faces with colour 1 on layer "0" share the first mesh. The face on "Blue" has no
    // colour of its own and takes the layer's 5, and the last one differs from the first two only
    // by its colour, which is enough for a third mesh.
    e.Face("0", {{1, 2, 3}, {4, 2, 3}, {1, 5, 3}}, 1);
    e.Face("0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
    e.Face("Blue", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    e.Face("0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0); // by block at top level: white
    e.eol = "\r\n";
    ASSERT_EQ(DxfImportText(host, folder, DxfImportDrawing(e)), 0);
    ASSERT_EQ(host.meshes.size(), 3u);
    EXPECT_EQ(host.meshes[0].triangles.size(), 2u);
    EXPECT_EQ(host.Value(0, 4), 0xFF0000);
    EXPECT_EQ(host.Value(0, 3), 255);
    EXPECT_EQ(host.Value(1, 4), 0x0000FF); // the layer's colour 5
    // The palette alone gives 0x000000 for index 0, so this white is a choice of the import and
    // not a table value.
    EXPECT_EQ(host.Value(2, 4), 0xFFFFFF);
    EXPECT_EQ(host.meshes[0].name, "0_0");
    EXPECT_EQ(host.meshes[1].name, "Blue_0");
    // A drawing point (1, 2, 3) reaches the host as (1, 3, 2).
    EXPECT_EQ(DxfImportCorners(host.meshes[0].triangles[0])[0], (std::array<float, 3>{1, 3, 2}));
    EXPECT_TRUE(host.meshes[0].finished && !host.meshes[0].deleted);
    // The group is closed after all else on success. The failure test below counts this same text
    // and expects none.
    EXPECT_EQ(host.calls.back(), "end DXF Group 1");
    EXPECT_EQ(host.progress.front(), "Parsing file 0/1");
}

// The entities are bare pairs without a section around them; the count is the total over all
// meshes of the host.
struct DxfImportCountCase {
    const char* what;
    std::string entities;
    size_t triangles;
};

TEST(DxfImport, EachKindOfEntityGivesItsTriangles)
{
    auto text = [](const std::function<void(DxfText&)>& f) {
        DxfText t;
        f(t);
        return t.text;
    };
    // Lines and arcs have no surface until a thickness raises a wall from them: one segment gives
    // a quad, so 2 triangles. The thick circle's 80 are two caps of 20 and a wall of 40, and the
    // arc's wall alone is also 40.
    const DxfImportCountCase cases[] = {
        {"line", text([](DxfText& t) { t(0, "LINE").Point(10, 0, 0, 0).Point(11, 1, 0, 0); }), 0},
        {"line with thickness",
         text([](DxfText& t) { t(0, "LINE")(39, 2.0).Point(10, 0, 0, 0).Point(11, 1, 0, 0); }), 2},
        {"circle", text([](DxfText& t) { t(0, "CIRCLE").Point(10, 0, 0, 0)(40, 1.0); }), 20},
        {"circle with thickness", text([](DxfText& t) { t(0, "CIRCLE")(39, 1.0).Point(10, 0, 0, 0)(40, 1.0); }), 80},
        {"arc", text([](DxfText& t) { t(0, "ARC").Point(10, 0, 0, 0)(40, 1.0)(50, 350.0)(51, 10.0); }), 0},
        {"arc with thickness",
         text([](DxfText& t) { t(0, "ARC")(39, 1.0).Point(10, 0, 0, 0)(40, 1.0)(50, 350.0)(51, 10.0); }), 40},
        {"solid", text([](DxfText& t) {
             t(0, "SOLID").Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0).Point(13, 1, 1, 0);
         }), 2},
        {"solid with thickness", text([](DxfText& t) {
             // The thickness makes a box: two caps and four walls, 6 quads of 2 triangles each.
             t(0, "SOLID")(39, 2.0).Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0).Point(13, 1, 1, 0);
         }), 12},
        {"trace", text([](DxfText& t) {
             t(0, "TRACE").Point(10, 0, 0, 0).Point(11, 2, 0, 0).Point(12, 0, 1, 0).Point(13, 2, 1, 0);
         }), 2},
        {"point", text([](DxfText& t) { t(0, "POINT").Point(10, 1, 1, 1); }), 1},
        {"closed polyline", text([](DxfText& t) {
             // Flag 1 closes the outline, and a closed outline without width is filled: 4 corners,
             // 2 triangles.
             t(0, "POLYLINE")(66, "1")(70, "1");
             for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
                 t(0, "VERTEX").Point(10, x, y, 0);
             t(0, "SEQEND");
         }), 2},
        {"open wide polyline", text([](DxfText& t) {
             // Three vertices without the closing flag leave two segments, and the width of 0.2
             // makes each a quad of 2 triangles.
             t(0, "POLYLINE")(66, "1")(40, 0.2)(41, 0.2);
             for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}})
                 t(0, "VERTEX").Point(10, x, y, 0);
             t(0, "SEQEND");
         }), 4},
        {"polygon mesh 3x3", text([](DxfText& t) {
             // Flag 16 reads the vertices as a grid of 3 by 3. It has 2 by 2 cells, each split
             // into 2 triangles, hence 8.
             t(0, "POLYLINE")(66, "1")(70, "16")(71, "3")(72, "3");
             for (int i = 0; i < 9; ++i)
                 t(0, "VERTEX").Point(10, i % 3, i / 3, 0)(70, "64");
             t(0, "SEQEND");
         }), 8},
        {"polyface mesh", text([](DxfText& t) {
             // Vertices with flags 192 (128 + 64) are positions and those with 128 alone are faces
             // whose corners count the positions from 1. The second face is dropped, and the first
             // and third give one triangle each.
             t(0, "POLYLINE")(66, "1")(70, "64")(71, "4")(72, "2");
             for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
                 t(0, "VERTEX").Point(10, x, y, 0)(70, "192");
             // The minus sign only hides the edge that starts at the corner. The corner is still
             // position 3.
             t(0, "VERTEX")(70, "128")(71, "1")(72, "2")(73, "-3");
             t(0, "VERTEX")(70, "128")(71, "1")(72, "2")(73, "0")(74, "4"); // two corners: dropped
             t(0, "VERTEX")(70, "128")(71, "1")(72, "3")(73, "4")(74, "99"); // a corner past the end
             t(0, "SEQEND");
         }), 2},
        {"viewport and dimension", text([](DxfText& t) { t(0, "VIEWPORT")(40, 1.0)(0, "DIMENSION")(1, "x"); }), 0},
        {"paper space", text([](DxfText& t) { t.Face("0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); t(67, "1"); }), 0},
        {"layer off", text([](DxfText& t) { t.Face("Off", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); }), 0},
        {"layer never named", text([](DxfText& t) { t.Face("Nowhere", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); }), 1},
    };
    // The result is 0 for the cases without triangles too: a drawing with nothing to show is no
    // failure.
    for (const auto& c : cases) {
        DxfTempFolder folder;
        SRecordingHost host;
        DxfText e;
        e.text = c.entities;
        EXPECT_EQ(DxfImportText(host, folder, DxfImportDrawing(e)), 0) << c.what;
        EXPECT_EQ(host.TriangleCount(), c.triangles) << c.what;
    }
}

TEST(DxfImport, SolidCornersAreTakenCrosswiseAndArcsSweepTheShortWay)
{
    DxfTempFolder folder;
    SRecordingHost host;
    DxfText e;
    // Corners 1, 2, 3, 4 of a unit square form the polygon 1, 2, 4, 3: area 1, not a bow tie.
    e(0, "SOLID").Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0).Point(13, 1, 1, 0);
    // The other layer puts the arc in a mesh of its own. From 350 to 10 degrees it has to pass
    // through 0, a sweep of 20 degrees and not of 340.
    e(0, "ARC")(8, "Blue")(39, 1.0).Point(10, 0, 0, 0)(40, 1.0)(50, 350.0)(51, 10.0);
    ASSERT_EQ(DxfImportText(host, folder, DxfImportDrawing(e)), 0);
    ASSERT_EQ(host.meshes.size(), 2u);
    // Taken in file order the corners would cross over and the area would not come to 1.
    EXPECT_NEAR(DxfImportArea(host.meshes[0]), 1.0, 1e-6);
    // Every wall point of the arc lies within 10 degrees of the x axis.
    for (const auto& t : host.meshes[1].triangles)
        for (const auto& c : DxfImportCorners(t))
            EXPECT_GT(c[0], std::cos(10.5 * M_PI / 180));
}

TEST(DxfImport, ClosedPolylineHidesItsDiagonalAndBulgesBecomeArcs)
{
    DxfTempFolder folder;
    SRecordingHost host;
    DxfText e;
    e(0, "POLYLINE")(66, "1")(70, "1");
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
        e(0, "VERTEX").Point(10, x, y, 0);
    e(0, "SEQEND");
    // A half circle from (0, 0) to (2, 0) with bulge 1, closed back along the chord.
    e(0, "POLYLINE")(8, "Blue")(66, "1")(70, "1");
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees. A positive
    // one runs counter-clockwise, which from (0, 0) to (2, 0) leads below the chord through (1,
    // -1).
    e(0, "VERTEX").Point(10, 0, 0, 0)(42, 1.0)(0, "VERTEX").Point(10, 2, 0, 0)(0, "SEQEND");
    ASSERT_EQ(DxfImportText(host, folder, DxfImportDrawing(e)), 0);
    ASSERT_EQ(host.meshes.size(), 2u);
    const auto& square = host.meshes[0].triangles;
    ASSERT_EQ(square.size(), 2u);
    for (const auto& t : square)
        EXPECT_EQ(t.edges[0] + t.edges[1] + t.edges[2], 2); // one edge of each is the diagonal
    // Looks for a corner right at the middle of the arc. Equal segments have one there only when
    // their number is even, so a change to an odd number would fail here.
    bool bottom = false;
    for (const auto& t : host.meshes[1].triangles)
        for (const auto& c : DxfImportCorners(t))
            bottom |= std::fabs(c[0] - 1) < 1e-5 && std::fabs(c[2] + 1) < 1e-5; // drawing (1, -1)
    EXPECT_TRUE(bottom);
    // Straight segments lie inside the arc and lose a little area. With 20 of them it is 10 *
    // sin(9 degrees) = 1.564 against 1.571, well within 0.02.
    EXPECT_NEAR(DxfImportArea(host.meshes[1]), M_PI / 2, 0.02);
}

TEST(DxfImport, InsertArraysPlaceTheirBlockAndNestedBlocksCombine)
{
    DxfTempFolder folder;
    SRecordingHost host;
    DxfText blocks;
    blocks(0, "BLOCK")(2, "TILE")(70, "0").Point(10, 0, 0, 0);
    blocks.Face("0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
    blocks(0, "ENDBLK");
    blocks(0, "BLOCK")(2, "PAIR")(70, "0").Point(10, 0, 0, 0);
    blocks(0, "INSERT")(2, "TILE").Point(10, 100, 0, 0)(0, "ENDBLK");
    DxfText e;
    // 70 and 44 are the columns and their spacing along x, 71 and 45 the rows and their spacing
    // along y: 2 * 3 = 6 copies. With the nested one below that makes 7.
    e(0, "INSERT")(2, "TILE").Point(10, 0, 0, 0)(70, "2")(71, "3")(44, 10.0)(45, 5.0);
    e(0, "INSERT")(2, "PAIR").Point(10, 0, 50, 0)(41, 2.0)(42, 2.0)(43, 2.0);
    // An insert of a block that does not exist is passed over and does not fail the import.
    e(0, "INSERT")(2, "MISSING");
    ASSERT_EQ(DxfImportText(host, folder, DxfImportDrawing(e, blocks.text)), 0);
    // The copies share the layer and colour of the block's face, so neither placing nor nesting
    // starts another mesh.
    ASSERT_EQ(host.meshes.size(), 1u);
    ASSERT_EQ(host.TriangleCount(), 7u);
    std::vector<std::pair<float, float>> origins; // the drawing x, y of each copy's first corner
    for (const auto& t : host.meshes[0].triangles)
        origins.emplace_back(t.corners[0], t.corners[2]);
    for (auto [x, y] : {std::pair{0, 0}, {0, 5}, {0, 10}, {10, 0}, {10, 5}, {10, 10}})
        EXPECT_NE(std::find(origins.begin(), origins.end(), std::pair{float(x), float(y)}), origins.end());
    // The nested copy: 100 along x inside PAIR, scaled by 2, moved by (0, 50).
    EXPECT_NE(std::find(origins.begin(), origins.end(), std::pair{200.0f, 50.0f}), origins.end());
}

TEST(DxfImport, ProgressCountsTopLevelEntities)
{
    DxfTempFolder folder;
    SRecordingHost host;
    DxfText e;
    for (int i = 0; i < 25; ++i)
        e(0, "POINT").Point(10, i, 0, 0);
    ASSERT_EQ(DxfImportText(host, folder, DxfImportDrawing(e)), 0);
    std::vector<std::string> converting;
    for (const auto& p : host.progress)
        if (p.rfind("Processing entries", 0) == 0)
            converting.push_back(p);
    // The total is the last index and not the count, so 25 entities run from 0 to 24. Each tenth
    // index is reported and then the last.
    EXPECT_EQ(converting, (std::vector<std::string>{"Processing entries 0/24", "Processing entries 10/24",
                                                    "Processing entries 20/24", "Processing entries 24/24"}));
}

TEST(DxfImport, FailuresAndCancelsLeaveNoMeshBehind)
{
    // The layers take turns so that two meshes have been filled by the time of the cancel, and
    // both must be gone afterwards.
    DxfText e;
    for (int i = 0; i < 12; ++i)
        e.Face(i % 2 ? "0" : "Blue", {{0, 0, 0}, {1, 0, 0}, {0, 1, double(i)}});
    const std::string good = DxfImportDrawing(e);
    struct Case {
        const char* what;
        std::string text;
        int cancelAt;
        int32_t result;
    };
    // The position of the "10/11" report among all progress calls, parsing ones included. A full
    // run finds it first, and as the same text gives the same calls, that number serves as the
    // moment to cancel.
    int convertingCall = -1;
    {
        DxfTempFolder folder;
        SRecordingHost host;
        ASSERT_EQ(DxfImportText(host, folder, good), 0);
        for (size_t i = 0; i < host.progress.size() && convertingCall < 0; ++i)
            if (host.progress[i] == "Processing entries 10/11")
                convertingCall = int(i);
        // Zero would be the first parsing report, and the cancel would then not come while
        // converting.
        ASSERT_GT(convertingCall, 0);
    }
    // Both cuts search for the exact text the fixture writes: the code in three columns and LF
    // line ends. The first leaves the entities section unclosed, the second ends the drawing
    // properly but without that section.
    const Case cases[] = {
        {"cancel while converting", good, convertingCall, kPlugErrCancelled},
        {"no ENDSEC", good.substr(0, good.rfind("  0\nENDSEC")), -1, kPlugErrFile},
        {"no entities section", good.substr(0, good.find("  0\nSECTION\n  2\nENTITIES")) + "  0\nEOF\n", -1,
         kPlugErrFile},
    };
    for (const auto& c : cases) {
        DxfTempFolder folder;
        SRecordingHost host;
        host.cancelAtProgress = c.cancelAt;
        EXPECT_EQ(DxfImportText(host, folder, c.text), c.result) << c.what;
        for (const auto& m : host.meshes)
            EXPECT_TRUE(m.deleted) << c.what;
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end DXF Group 1"), 0) << c.what;
    }
    // The host refusing meshes ends the import as out of memory.
    DxfTempFolder folder;
    SRecordingHost host;
    // The host's own code is not handed on: whatever it answers here, the import reports memory.
    // The setting stays on for the check after this one, which must fail as unreadable before a
    // mesh is asked for.
    host.createFailure = kPlugErrFailed;
    EXPECT_EQ(DxfImportText(host, folder, good), kPlugErrMemory);
    // Not a drawing at all.
    EXPECT_EQ(DxfImportText(host, folder, "hello\nworld\n", "not.dxf"), kPlugErrOpen);
}

// Several statuses share one result, such as 4, -1 and -5, which all give 10002, while -6 comes
// through unchanged.
TEST(DxfImport, StatusMapsToPluginResults)
{
    const std::pair<int, int32_t> cases[] = {{0, 0},     {1, 10003},  {3, 10003},  {4, 10002}, {-1, 10002},
                                             {-5, 10002}, {5, 10021}, {7, 10021}, {8, 10022},  {-6, -6}};
    for (auto [status, result] : cases)
        EXPECT_EQ(DxfStatusToResult(status), result) << status;
}

// For the normal (0, 0, -1) the x axis is Y x N = (-1, 0, 0) and the y axis N x X = (0, 1, 0). The
// point (1, 2, 3) becomes 1 * (-1, 0, 0) + 2 * (0, 1, 0) + 3 * (0, 0, -1) = (-1, 2, -3). A normal
// of zero length leaves the point as it is.
TEST(DxfConverter, ObjectCoordinatesFollowTheArbitraryAxisRule)
{
    DxfEntity e;
    const struct {
        double n[3];
        double in[3];
        double out[3];
    } cases[] = {
        {{0, 0, -1}, {1, 2, 3}, {-1, 2, -3}},
        {{0, 0, 1}, {1, 2, 3}, {1, 2, 3}},
        {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
        {{1, 0, 0}, {1, 2, 3}, {3, 1, 2}},  // x axis = Z x N = (0, 1, 0); y axis = N x X = (0, 0, 1)
        {{0, 0, -5}, {1, 0, 0}, {-1, 0, 0}}, // normalised first
    };
    for (const auto& c : cases) {
        std::copy(c.n, c.n + 3, e.extrusion);
        // The conversion writes over its argument, so the table's point is copied first.
        double p[3] = {c.in[0], c.in[1], c.in[2]};
        CDxfConverter::OcsToWcs(&e, p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.out[i], 1e-12) << c.n[0] << " " << c.n[1] << " " << c.n[2];
    }
}

// From 10 on, each ten is a hue step of 15 degrees and the last digit sets the shade. Index 60 is
// 5 steps past red, at 75 degrees: its red is 0.75 * 255 = 191.25, cut to 0xBF. The greys from 250
// fit steps of 42.5, so 252 is 127.5, cut to 0x7F. An index past the end gives black.
TEST(DxfConverter, PaletteFollowsItsSeries)
{
    const std::pair<int, uint32_t> cases[] = {{0, 0x000000}, {1, 0xFF0000}, {5, 0x0000FF},  {7, 0xFFFFFF},
                                              {8, 0x000000}, {10, 0xFF0000}, {11, 0xFF3333}, {12, 0xCC0000},
                                              {19, 0xFFFFFF}, {18, 0x330000}, {50, 0xFFFF00}, {60, 0xBFFF00}, {61, 0xCBFF33},
                                              {250, 0x2A2A2A}, {252, 0x7F7F7F}, {255, 0xFFFFFF}, {256, 0x000000}};
    for (auto [index, rgb] : cases)
        EXPECT_EQ(DxfPalette(index), rgb) << index;
}

} // namespace
