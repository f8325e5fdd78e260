/*
 * Runs Import3dmfFile on small files written to a temporary folder and checks what a recording
 * host was given: meshes, triangles, attribute values and the order of calls. Most cases are text
 * files built from a shared header and triangle; MfBin builds the binary ones where sizes, nesting
 * or damaged bytes matter. Each import gets a new SRecordingHost, so counts belong to one file,
 * while a folder is shared by the cases of a test. Successful runs are judged by the meshes they
 * leave, failed ones by every mesh having been deleted again.
 */
#include "plugins/mf3dloader/MfImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "plugins/common/tests/RecordingHost.h"
#include "plugins/mf3dloader/tests/MfFixtures.h"

namespace {

// Sets nothing but the path; the other fields of the record are zero. The return value is the
// plug-in result, so callers can compare it with the kPlugErr codes.
int32_t MfImportRun(SRecordingHost& host, const std::string& path)
{
    PluginFileTypeRecord record{};
    std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
    return Import3dmfFile(&host.table, &record);
}

// The header refers to a table of contents label, toc, that none of the text files here defines;
// they are expected to import all the same.
const std::string kMfImportHeader = "3DMetafile ( 1 6 Normal toc> )\n";

// A right triangle lying in the plane of the given z, so that several in one file can be told
// apart.
std::string MfImportTriangle(float z = 0)
{
    char text[128];
    std::snprintf(text, sizeof(text), "Triangle ( 0 0 %g 1 0 %g 0 1 %g )\n", z, z, z);
    return text;
}

TEST(MfImport, LooseGeometryIsEmittedOnceAtTheEndIntoTheRootGroupsMesh)
{
    MfTempFolder folder;
    SRecordingHost host;
    // One triangle and a square of two make the 3 triangles expected below. The rotation and
    // quaternion are there to be accepted, not to be measured.
    const std::string file = kMfImportHeader + MfImportTriangle() + "Polygon ( 4 0 0 0 1 0 0 1 1 0 0 1 0 )\n" +
                             "Point ( 1 1 1 )\nLine ( 0 0 0 1 1 1 )\nRotate ( X 1.5 )\nQuaternion ( 1 0 0 0 )\n" +
                             "Torus ( 1 0 0 0 1 0 0 0 1 0 0 0 0.5 )\n";
    ASSERT_EQ(MfImportRun(host, folder.Write("loose.t3d", file)), 0);
    // ASSERT rather than EXPECT, because the following lines index meshes[0] and must not run on
    // an empty list.
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].name, "3DMF Mesh 0_0");
    EXPECT_EQ(host.meshes[0].triangles.size(), 3u); // points, lines and the torus add none
    EXPECT_EQ(host.calls.front(), "begin");
    // The mesh has to be finished before the closing call, which comes last.
    EXPECT_EQ(host.calls[host.calls.size() - 2], "finish 0");
    EXPECT_EQ(host.calls.back(), "end 3DMF Group 1");
    EXPECT_EQ(host.progress.front(), "Reading file 0/1");
    // The triangle's outer edges are marked; the z axis is negated.
    const SRecordedTriangle& t = host.meshes[0].triangles[0];
    EXPECT_EQ(t.edges, (std::array<uint8_t, 3>{1, 1, 1}));
    EXPECT_FALSE(t.hasNormals);
}

TEST(MfImport, TranslateMovesAndScaleFollowsInTheGroup)
{
    MfTempFolder folder;
    SRecordingHost host;
    ASSERT_EQ(MfImportRun(host, folder.Write("t.t3d", kMfImportHeader + "Translate ( 1 2 3 )\n" + MfImportTriangle())), 0);
    ASSERT_EQ(host.TriangleCount(), 1u);
    // corners holds nine floats, three to a corner. The corner is searched for in all three
    // places, so the test does not depend on the order in which the host receives them.
    const auto& c = host.meshes[0].triangles[0].corners;
    // The corner at the origin comes out at (1, 2, -3).
    bool found = false;
    for (int q = 0; q < 3; ++q)
        found |= c[size_t(3 * q)] == 1 && c[size_t(3 * q + 1)] == 2 && c[size_t(3 * q + 2)] == -3;
    EXPECT_TRUE(found);
}

struct MfColourCase {
    const char* what;
    const char* attributes;
    // A case lists just the attributes it is about; others the host may have received are not
    // compared.
    std::vector<std::pair<int32_t, int32_t>> expected; // attribute, value
};

// Colour attribute sets inside a geometry's container become the mesh's material.
TEST(MfImport, ColourAttributesBecomeTheMeshMaterial)
{
    // Colours are expected packed with red in the high byte, so ( 1 1 0 ) is 0xFFFF00. Components
    // scale by 255 and drop the fraction: ambient 0.5 is 127.5, hence 127, with 128 left for
    // attribute 3. The specular value 170 equals the mean of 255, 255 and 0. A specular control of
    // 300 lies beyond a byte and must act as 255, giving 0 where a control of 0 gives 254.
    const MfColourCase cases[] = {
        {"diffuse", "DiffuseColor ( 1 0 0 )", {{3, 255}, {4, 0xFF0000}, {1, 50}, {2, 0xFFFFFF}, {9, 100}}},
        {"transparent", "DiffuseColor ( 1 0 0 ) TransparencyColor ( 1 1 1 )",
         {{7, 255}, {8, 0xFFFFFF}, {3, 0}, {1, 0}, {9, 120}}},
        {"clear", "DiffuseColor ( 1 0 0 ) TransparencyColor ( 0 0 0 )", {{7, 0}, {3, 255}, {1, 50}, {9, 100}}},
        {"specular control 0", "SpecularControl ( 0 )", {{10, 254}, {11, 254}, {12, 254}}},
        {"specular control 255", "SpecularControl ( 300 )", {{10, 0}, {11, 0}, {12, 0}}},
        {"ambient", "DiffuseColor ( 0 0 1 ) AmbientCoefficient ( 0.5 )", {{1, 127}, {2, 0x0000FF}, {3, 128}}},
        {"specular", "SpecularColor ( 1 1 0 )", {{5, 170}, {6, 0xFFFF00}}},
    };
    MfTempFolder folder;
    for (const MfColourCase& c : cases) {
        SRecordingHost host;
        // The attribute set sits in a container of its own after the triangle, inside the
        // triangle's container, so it applies to that geometry rather than to the group.
        const std::string file = kMfImportHeader + "Container ( " + MfImportTriangle() + " Container ( AttributeSet ( ) " +
                                 c.attributes + " ) )\n";
        ASSERT_EQ(MfImportRun(host, folder.Write("c.t3d", file)), 0) << c.what;
        ASSERT_EQ(host.meshes.size(), 1u) << c.what;
        for (const auto& [attribute, value] : c.expected)
            EXPECT_EQ(host.Value(0, attribute), value) << c.what << " attribute " << attribute;
    }
}

TEST(MfImport, EqualColoursShareAMeshWithinAGroupOnly)
{
    MfTempFolder folder;
    // Placed directly in a group, outside any geometry's container, the set colours the geometry
    // that follows it there.
    const std::string red = "Container ( AttributeSet ( ) DiffuseColor ( 1 0 0 ) )\n";
    SRecordingHost one;
    ASSERT_EQ(MfImportRun(one, folder.Write("one.t3d", kMfImportHeader + "BeginGroup ( DisplayGroup ( ) )\n" + red +
                                                           MfImportTriangle(0) + MfImportTriangle(1) + "EndGroup ( )\n")),
              0);
    ASSERT_EQ(one.meshes.size(), 1u);
    EXPECT_EQ(one.meshes[0].triangles.size(), 2u);
    // The first number in a mesh name is the group, with 0 for the root, so the first group opened
    // gives 1_0.
    EXPECT_EQ(one.meshes[0].name, "3DMF Mesh 1_0");
    EXPECT_EQ(one.Value(0, 4), 0xFF0000);

    SRecordingHost two;
    // The same group twice: equal colours in different groups must still give two meshes, the
    // second named after group 2.
    const std::string group = "BeginGroup ( DisplayGroup ( ) )\n" + red + MfImportTriangle() + "EndGroup ( )\n";
    ASSERT_EQ(MfImportRun(two, folder.Write("two.t3d", kMfImportHeader + group + group)), 0);
    ASSERT_EQ(two.meshes.size(), 2u);
    EXPECT_EQ(two.meshes[1].name, "3DMF Mesh 2_0");
}

TEST(MfImport, FaceAttributeListsColourTheirFaces)
{
    MfTempFolder folder;
    // A unit square as two faces: 4 vertices, 2 faces, 0 contours, then the corner lists 0 1 2 and
    // 0 2 3.
    const std::string mesh = "Mesh ( 4 0 0 0 1 0 0 1 1 0 0 1 0  2 0  3 0 1 2  3 0 2 3 )\n";
    const std::string set = "Container ( AttributeSet ( ) DiffuseColor ( 0 1 0 ) )\n";
    struct Case {
        const char* list;
        int sets;
        size_t greenTriangles;
    } const cases[] = {
        {"FaceAttributeSetList ( 2 Exclude 0 )", 2, 2},
        {"FaceAttributeSetList ( 2 Include 0 )", 0, 0},
        {"FaceAttributeSetList ( 2 Include 1 1 )", 1, 1},
        {"FaceAttributeSetList ( 2 Exclude 1 1 )", 1, 1},
    };
    for (const Case& c : cases) {
        std::string sets;
        for (int i = 0; i < c.sets; ++i)
            sets += set;
        SRecordingHost host;
        const std::string file = kMfImportHeader + "Container ( " + mesh + "Container ( " + c.list + "\n" + sets + ") )\n";
        ASSERT_EQ(MfImportRun(host, folder.Write("f.t3d", file)), 0) << c.list;
        // Faces are counted by the colour of the mesh they ended up in, since green and uncoloured
        // faces go to separate meshes.
        size_t green = 0;
        for (size_t m = 0; m < host.meshes.size(); ++m)
            if (host.Value(m, 4) == 0x00FF00)
                green += host.meshes[m].triangles.size();
        EXPECT_EQ(green, c.greenTriangles) << c.list;
        // The face without a set must still be emitted, so the total stays at 2 in every case.
        EXPECT_EQ(host.TriangleCount(), 2u) << c.list;
    }
}

TEST(MfImport, VertexNormalsAndSurfaceCoordinatesReachTheHost)
{
    MfTempFolder folder;
    SRecordingHost host;
    // One index follows Include, and it is 2: the single attribute set belongs to the last of
    // three vertices.
    std::string file = kMfImportHeader + "Container ( " + MfImportTriangle() + "Container ( VertexAttributeSetList ( 3 Include 1 2 )\n";
    file += "Container ( AttributeSet ( ) Normal ( 0 0 1 ) SurfaceUV ( 0.25 0.75 ) ) ) )\n";
    ASSERT_EQ(MfImportRun(host, folder.Write("v.t3d", file)), 0);
    ASSERT_EQ(host.TriangleCount(), 1u);
    const SRecordedTriangle& t = host.meshes[0].triangles[0];
    // One vertex with a normal and coordinates is enough to flag the whole triangle as having
    // them.
    ASSERT_TRUE(t.hasNormals);
    ASSERT_TRUE(t.hasUVs);
    // Vertex 2 of the triangle has them, with the normal's z negated for the host.
    int with = 0;
    for (int q = 0; q < 3; ++q)
        if (t.normals[size_t(3 * q + 2)] == -1.0f) {
            ++with;
            // 0.25 is exact in binary floating point, so comparing for equality is sound.
            EXPECT_EQ(t.uvs[size_t(2 * q)], 0.25f);
        }
    EXPECT_EQ(with, 1);
}

TEST(MfImport, APolygonOfMoreThan256CornersUsesTheFirst256)
{
    MfTempFolder folder;
    // The corners lie on a unit circle, giving a convex polygon. Cut to 256 corners it makes 256 -
    // 2 = 254 triangles.
    std::string polygon = "Polygon ( 300";
    for (int i = 0; i < 300; ++i) {
        char corner[64];
        std::snprintf(corner, sizeof(corner), " %f %f 0", std::cos(i * 2 * M_PI / 300), std::sin(i * 2 * M_PI / 300));
        polygon += corner;
    }
    SRecordingHost host;
    ASSERT_EQ(MfImportRun(host, folder.Write("p.t3d", kMfImportHeader + polygon + " )\n")), 0);
    EXPECT_EQ(host.TriangleCount(), 254u);
    // A face of more than 65,535 corners as well.
    const MfBin b;
    // Built in binary: a count and 70,000 points of 12 bytes, 840,004 bytes of data. The result
    // must be the same 254.
    std::string points = b.U32(70000);
    for (int i = 0; i < 70000; ++i)
        points += b.Floats({float(std::cos(i * 2 * M_PI / 70000)), float(std::sin(i * 2 * M_PI / 70000)), 0});
    SRecordingHost large;
    ASSERT_EQ(MfImportRun(large, folder.Write("p.b3d", b.Header() + b.Obj("plyg", points))), 0);
    EXPECT_EQ(large.TriangleCount(), 254u);
}

TEST(MfImport, FailuresLeaveNothingInTheDocument)
{
    MfTempFolder folder;
    const MfBin b;
    struct Case {
        const char* what;
        std::string file;
        int32_t expected;
        // The progress call at which the host cancels; -1 in the rows that do not test this.
        int cancelAt;
    } const cases[] = {
        {"a reference after a container start without a path",
         kMfImportHeader + MfImportTriangle() + "Container ( Reference ( 0 ) CString ( \"x\" ) )\n", kPlugErrFile, -1},
        {"escape while emitting", kMfImportHeader + MfImportTriangle() + MfImportTriangle(1), kPlugErrCancelled, 3},
        {"a parse error after geometry",
         kMfImportHeader + "BeginGroup ( DisplayGroup ( ) )\n" + MfImportTriangle() + "EndGroup ( )\nCaps ( 4 )\n",
         kPlugErrWrongType, -1},
        {"a bad count", b.Header() + b.Triangle() + b.Obj("plyg", b.U32(2)), kPlugErrOpen, -1},
        {"containers deeper than 50", [&] {
             // Wrapped from the inside out, since each container states the size of what it holds.
             // 60 levels go well past the limit of 50.
             std::string nested = b.Triangle();
             for (int i = 0; i < 60; ++i)
                 nested = b.Obj("cntr", nested);
             return b.Header() + b.Triangle() + nested;
         }(),
         kPlugErrOpen, -1},
        {"groups deeper than 50", [&] {
             // Each group is opened and none is closed, so the depth grows by one per round, with
             // a triangle in every group.
             std::string groups;
             for (int i = 0; i < 60; ++i)
                 groups += b.Obj("bgng", b.Obj("dspg", "")) + b.Triangle();
             return b.Header() + groups;
         }(),
         kPlugErrOpen, -1},
        {"no such file", "", kPlugErrFile, -1},
    };
    for (const Case& c : cases) {
        SRecordingHost host;
        host.cancelAtProgress = c.cancelAt;
        // An empty content string marks the row that needs a path with no file behind it.
        const std::string path = c.file.empty() ? "/nonexistent/file.3mf" : folder.Write("fail", c.file);
        EXPECT_EQ(MfImportRun(host, path), c.expected) << c.what;
        // Meshes may have been handed to the host before the failure. Each one must have been both
        // finished and deleted, not left half built.
        for (size_t m = 0; m < host.meshes.size(); ++m)
            EXPECT_TRUE(host.meshes[m].finished && host.meshes[m].deleted) << c.what << " mesh " << m;
        // rfind with position 0 matches only at the start of the text. A call beginning with "end"
        // closes a successful import, so none may appear here.
        for (const std::string& call : host.calls)
            EXPECT_EQ(call.rfind("end", 0), std::string::npos) << c.what;
    }
}

TEST(MfImport, ReaderCodesMapToPlugInResults)
{
    // Besides ordinary codes the pairs test the edges: 11999 and 12056 lie just outside the mapped
    // codes and fall to 10024, as does 0, while 12055 still has a result of its own. 12000, which
    // the reader also gives at a clean end, maps to 10004 here.
    const std::pair<int32_t, int32_t> cases[] = {
        {12000, 10004}, {12001, 10019}, {12002, 10002}, {12003, 10023}, {12004, 10021}, {12016, 10021},
        {12017, 10004}, {12030, 10004}, {12031, 10003}, {12032, 10021}, {12035, 10021}, {12036, 10003},
        {12048, 10003}, {12049, 10004}, {12055, 10004}, {12056, 10024}, {11999, 10024}, {0, 10024},
    };
    for (const auto& [code, result] : cases)
        EXPECT_EQ(ReaderErrorToPluginResult(code), result) << code;
}

} // namespace

namespace {

TEST(MfImport, EveryGroupEmitsItsOwnMeshes)
{
    MfTempFolder folder;
    SRecordingHost host;
    // The box in the second group comes after the red set of the first. Its six faces of two
    // triangles each make the 12 expected below.
    const std::string file = kMfImportHeader + "BeginGroup ( DisplayGroup ( ) )\n" +
                             "Container ( AttributeSet ( ) DiffuseColor ( 1 0 0 ) )\n" + MfImportTriangle() +
                             "EndGroup ( )\nBeginGroup ( DisplayGroup ( ) )\nBox ( 1 0 0 0 1 0 0 0 1 0 0 0 )\nEndGroup ( )\n";
    ASSERT_EQ(MfImportRun(host, folder.Write("g.t3d", file)), 0);
    ASSERT_EQ(host.meshes.size(), 2u);
    EXPECT_EQ(host.meshes[0].triangles.size(), 1u);
    EXPECT_EQ(host.meshes[1].triangles.size(), 12u);
    EXPECT_EQ(host.meshes[1].name, "3DMF Mesh 2_0");
}

} // namespace

namespace {

// Cap attribute sets colour the cap polygons that the caps object made before them.
TEST(MfImport, CapAttributeSetsColourTheirCaps)
{
    MfTempFolder folder;
    const std::string cylinder = "Cylinder ( 0 0 1 1 0 0 0 1 0 0 0 0 )\n";
    const std::string topRed = "Container ( TopCapAttributeSet ( ) Container ( AttributeSet ( ) DiffuseColor ( 1 0 0 ) ) )\n";
    struct Case {
        const char* what;
        std::string body;
        size_t redTriangles;
    } const cases[] = {
        {"top cap after the caps", cylinder + "Caps ( Top | Bottom )\n" + topRed, 38},
        {"top cap before the caps", cylinder + topRed + "Caps ( Top | Bottom )\n", 0},
    };
    for (const Case& c : cases) {
        SRecordingHost host;
        ASSERT_EQ(MfImportRun(host, folder.Write("cap.t3d", kMfImportHeader + "Container ( " + c.body + ")\n")), 0)
            << c.what;
        size_t red = 0;
        for (size_t m = 0; m < host.meshes.size(); ++m)
            if (host.Value(m, 4) == 0xFF0000)
                red += host.meshes[m].triangles.size();
        EXPECT_EQ(red, c.redTriangles) << c.what; // a ring of 40 corners is 38 triangles
        // The side is 40 quads, or 80 triangles, and each cap adds 38. The total of 156 holds in
        // both orders, so colouring neither adds nor loses geometry.
        EXPECT_EQ(host.TriangleCount(), 80u + 38u + 38u) << c.what;
    }
}

} // namespace

namespace {

// Damaged files through the whole import: whatever the reader lets through (indices, list
// counts, cap and attribute structure), the import ends with a result and, when it fails,
// leaves no mesh behind.
TEST(MfImport, DamagedFilesEndWithAResult)
{
    const MfBin b;
    // The unit square of the face list test in binary form, with each face's signed corner count
    // ahead of its indices.
    const std::string mesh = b.Obj("mesh", b.U32(4) + b.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) + b.U32(2) +
                                               b.U32(0) + b.I32(3) + b.U32(0) + b.U32(1) + b.U32(2) + b.I32(3) +
                                               b.U32(0) + b.U32(2) + b.U32(3));
    const std::string list = b.Obj("cntr", b.Obj("fasl", b.U32(2) + b.U32(0) + b.U32(1) + b.U32(1)) +
                                               b.Obj("cntr", b.Obj("attr", "") + b.Obj("kdif", b.Floats({0, 1, 0}))));
    const std::string vertices = b.Obj("cntr", b.Obj("vasl", b.U32(4) + b.U32(1) + b.U32(0)) +
                                                   b.Obj("cntr", b.Obj("attr", "") + b.Obj("nrml", b.Floats({0, 0, 1}))));
    const std::string cylinder = b.Obj("cntr", b.Obj("cyln", b.Floats({0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0})) +
                                                   b.Obj("caps", b.U32(3)) +
                                                   b.Obj("cntr", b.Obj("tcas", "") + b.Obj("cntr", b.Obj("attr", "") +
                                                                                               b.Obj("kdif", b.Floats({1, 0, 0})))));
    // Combines a group, a translation, a mesh with face and vertex lists and a capped, coloured
    // cylinder, so that a random change can land in many kinds of record.
    const std::string base = b.Header() + b.Obj("bgng", b.Obj("dspg", "")) + b.Obj("trns", b.Floats({1, 2, 3})) +
                             b.Obj("cntr", mesh + list + vertices) + cylinder + b.Obj("endg", "");
    MfTempFolder folder;
    {
        // The undamaged file has to import first. Otherwise the rounds below could pass merely
        // because the base was refused; it gives 2 + 156 = 158 triangles.
        SRecordingHost host;
        ASSERT_EQ(MfImportRun(host, folder.Write("whole.b3d", base)), 0);
        EXPECT_EQ(host.TriangleCount(), 2u + 80u + 38u + 38u);
    }
    // A fixed seed makes std::mt19937 give the same numbers in each run, so a failing round can be
    // repeated from its number.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        // Each round starts from the whole file again, so damage does not build up. At most two
        // bytes differ, and a change may be harmless, which is why a result of 0 is accepted too.
        std::string damaged = base;
        for (int k = 0; k < 2; ++k)
            damaged[random() % damaged.size()] = char(random());
        SRecordingHost host;
        const int32_t result = MfImportRun(host, folder.Write("damaged.b3d", damaged));
        EXPECT_TRUE(result == 0 || (result >= kPlugErrMemory && result <= kPlugNotHandled)) << round << ": " << result;
        if (result != 0) {
            // Meshes are checked only after a failure; when the import succeeds they rightly
            // remain with the host.
            for (const auto& m : host.meshes)
                EXPECT_TRUE(m.deleted) << round;
        }
    }
}

} // namespace
