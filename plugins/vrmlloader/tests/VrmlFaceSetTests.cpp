// Face sets as triangle meshes: corner order, polygons, normals by binding, texture
// coordinates, smoothing, material records, indices outside the coordinates and failures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugins/vrmlloader/tests/VrmlFixtures.h"

namespace {

// Converts IndexedFaceSet texts and checks the triangles that the recording host kept for the
// resulting meshes. Small helpers pick the single mesh and turn recorded positions and normals
// back into the index numbers used in the scene text, so expectations can be written as indices.
// That works only because the points and normals were chosen to be told apart by one or two
// components.
const char kFaceSetQuad[] = "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n";

// Meshes() counts live meshes that have triangles. EXPECT is used because ASSERT needs a function
// returning void; with no mesh, object 0 is returned, or at() throws if there is none. The
// reference points into host.objects, so it must not be used after that host makes more objects.
const SVrmlObject& FaceSetOnlyMesh(const SVrmlHost& host)
{
    const std::vector<int> meshes = host.Meshes();
    EXPECT_EQ(meshes.size(), 1u);
    return host.objects.at(size_t(meshes.empty() ? 0 : meshes[0]));
}

// The corners of a triangle as coordinate numbers of the quad above.
std::vector<int> FaceSetCorners(const SVrmlTriangle& t)
{
    std::vector<int> corners;
    for (int q = 0; q < 3; ++q) {
        const float x = t.corners[size_t(3 * q)], y = t.corners[size_t(3 * q + 1)];
        // 0 0 gives 0, 1 0 gives 1, 1 1 gives 2 and 0 1 gives 3. The result means something only
        // for points of kFaceSetQuad, whose coordinates are exact.
        corners.push_back(x == 0 ? (y == 0 ? 0 : 3) : (y == 0 ? 1 : 2));
    }
    return corners;
}

// A triangle keeps or reverses its corners; a quad gives two triangles that turn the same way.
TEST(VrmlFaceSet, CornerOrderFollowsTheShapeHints)
{
    // Without ShapeHints the order is kept, but an explicit UNKNOWN_ORDERING reverses it just as
    // CLOCKWISE does.
    const struct {
        const char* hints;
        bool kept;
    } cases[] = {
        {"", true},
        {"ShapeHints { vertexOrdering COUNTERCLOCKWISE }", true},
        {"ShapeHints { vertexOrdering CLOCKWISE }", false},
        {"ShapeHints { vertexOrdering UNKNOWN_ORDERING }", false},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string(kFaceSetQuad) + c.hints +
                                            " IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 1, 2, 3, -1 ] }"),
                  0);
        const SVrmlObject& mesh = FaceSetOnlyMesh(host);
        // One triangle from the first face and two from the quad.
        ASSERT_EQ(mesh.triangles.size(), 3u) << c.hints;
        EXPECT_EQ(FaceSetCorners(mesh.triangles[0]), c.kept ? (std::vector<int>{0, 1, 2}) : (std::vector<int>{2, 1, 0}))
            << c.hints;
        for (const auto& t : mesh.triangles) {
            const float* p = t.corners.data();
            // Twice the signed area in the xy plane. Corners 0, 1, 2 give 1 * 1 - 0 * 1 = 1;
            // reversed to 2, 1, 0 they give 0 * -1 - (-1 * -1) = -1. The sign therefore shows the
            // turning direction however the quad was divided.
            const float area = (p[3] - p[0]) * (p[7] - p[1]) - (p[4] - p[1]) * (p[6] - p[0]);
            EXPECT_EQ(area > 0, c.kept) << c.hints;
        }
    }
}

// The list splits into 0 1 2, then 0 7 2, then 0 1, an empty face between the two -1 entries, and
// 2 3 0. Only the first and the last become triangles: a face with an index past the four points
// is dropped whole, and the faces after it are still read.
TEST(VrmlFaceSet, FacesAreCutAtSeparatorsAndEveryCornerIsChecked)
{
    SVrmlHost host;
    // Face 1 names a point that does not exist; the last face has no closing -1; the second face
    // has two corners only.
    ASSERT_EQ(VrmlConvertText(host, std::string(kFaceSetQuad) +
                                        "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 7, 2, -1, 0, 1, -1, -1, 2, 3, 0 ] }"),
              0);
    const SVrmlObject& mesh = FaceSetOnlyMesh(host);
    ASSERT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(FaceSetCorners(mesh.triangles[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(FaceSetCorners(mesh.triangles[1]), (std::vector<int>{2, 3, 0}));
    EXPECT_TRUE(mesh.finished);

    // Nothing but faces outside the coordinates: no object to place.
    SVrmlHost none;
    ASSERT_EQ(VrmlConvertText(none, std::string(kFaceSetQuad) +
                                        "IndexedFaceSet { coordIndex [ 2147483647, 1, 2 ] } Cube { }"),
              0);
    // Meshes() leaves out deleted meshes and those without triangles, so this holds whether no
    // mesh was made or one was made and dropped. The cube after it shows that the walk went on
    // with result 0.
    EXPECT_TRUE(none.Meshes().empty());
    EXPECT_EQ(none.OfType(VrmlType("cube")).size(), 1u);
}

TEST(VrmlFaceSet, APolygonOfThreeHundredCornersUsesItsFirst256)
{
    std::string points = "Coordinate3 { point [";
    std::string indices = "IndexedFaceSet { coordIndex [";
    for (int i = 0; i < 300; ++i) {
        // Corner i lies on the unit circle at i times 1.2 degrees, so its angle tells its number.
        const double a = 2 * 3.14159265358979 * i / 300;
        points += (i ? ", " : " ") + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0";
        indices += (i ? ", " : " ") + std::to_string(i);
    }
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, points + " ] } " + indices + " ] }"), 0);
    const SVrmlObject& mesh = FaceSetOnlyMesh(host);
    // A polygon of n corners gives n - 2 triangles, here 256 - 2.
    EXPECT_EQ(mesh.triangles.size(), 254u);
    for (const auto& t : mesh.triangles)
        for (int q = 0; q < 3; ++q) {
            double a = std::atan2(t.corners[size_t(3 * q + 1)], t.corners[size_t(3 * q)]);
            // atan2 answers from minus pi to pi, so the lower half of the circle is moved up by a
            // full turn. The small threshold keeps corner 0 at 0 if rounding puts it just below
            // the axis.
            a += a < -1e-6 ? 2 * 3.14159265358979 : 0;
            // Corner 255 is at 306 degrees and corner 256 would be at 307.2. The allowance for the
            // six printed decimals is far smaller than that gap.
            EXPECT_LE(a, 2 * 3.14159265358979 * 255 / 300 + 1e-4) << "a corner past the 256th";
        }
}

// The normal each corner of the mesh received, or none.
std::vector<std::string> FaceSetNormals(const SVrmlObject& mesh)
{
    // The test's normals have their own index as x (0, 1, 2, 3), so the truncated x names the
    // normal that was used. This relies on normals reaching the host without being scaled to unit
    // length.
    std::vector<std::string> out;
    for (const auto& t : mesh.triangles)
        for (int q = 0; q < 3; ++q)
            out.push_back(t.hasNormal[size_t(q)] ? std::to_string(int(t.normals[size_t(3 * q)])) : "-");
    return out;
}

// Without a binding, normalIndex is used if present and the coordinate index if not. A face reads
// normalIndex at the same positions as its coordIndex: in "-1 at the second corner" the early -1
// leaves corners two and three bare, yet the second face still takes positions 4 to 6. In "missing
// normals" the third corner gets none although normal 1 exists, because the negative entry before
// it ends the face's normals.
TEST(VrmlFaceSet, NormalsFollowTheirBinding)
{
    const char* normals = "Normal { vector [ 0 0 1, 1 0 0, 2 0 0, 3 0 0 ] }\n";
    const char* triangles = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n";
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> normals;
    } cases[] = {
        {"by vertex", "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2 ] }", {"0", "1", "2", "1", "3", "2"}},
        {"by normal index", "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2 ] normalIndex [ 3, 2, 1, -1, 0 ] }",
         {"3", "2", "1", "0", "-", "-"}},
        {"-1 at the second corner",
         "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2 ] normalIndex [ 3, -1, 1, -1, 2, 2, 2 ] }",
         {"3", "-", "-", "2", "2", "2"}},
        {"per face", "NormalBinding { value PER_FACE } IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2, -1, 0, 1, 3 ] }",
         {"0", "0", "0", "1", "1", "1", "2", "2", "2"}},
        {"per face indexed",
         "NormalBinding { value PER_FACE_INDEXED } IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2 ] normalIndex [ 3 ] }",
         {"3", "3", "3", "-", "-", "-"}},
        {"per vertex ignores the index",
         "NormalBinding { value PER_VERTEX } IndexedFaceSet { coordIndex [ 0, 1, 3 ] normalIndex [ 2, 2, 2 ] }",
         {"0", "1", "3"}},
        {"overall", "NormalBinding { value OVERALL } IndexedFaceSet { coordIndex [ 0, 1, 3 ] }", {"0", "0", "0"}},
        {"missing normals", "IndexedFaceSet { coordIndex [ 0, 1, 3 ] normalIndex [ 9, -5, 1 ] }", {"-", "-", "-"}},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string(normals) + triangles + c.text), 0) << c.what;
        EXPECT_EQ(FaceSetNormals(FaceSetOnlyMesh(host)), c.normals) << c.what;
    }
}

TEST(VrmlFaceSet, TextureCoordinatesAreScaledAndDroppedWhenOneIsMissing)
{
    const char* text = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n"
                       "TextureCoordinate2 { point [ 0 0, 2 0, 2 4 ] }\n";
    {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string(text) + "IndexedFaceSet { coordIndex [ 0, 1, 2 ] }"), 0);
        const SVrmlObject& mesh = FaceSetOnlyMesh(host);
        ASSERT_TRUE(mesh.triangles[0].hasUVs);
        // u is divided by 2, and v is divided by 4 and turned over: 0 0 becomes 0 1, 2 0 becomes 1
        // 1, and 2 4 becomes 1 0. These values are exact in a float, so plain equality is enough.
        EXPECT_EQ(mesh.triangles[0].uvs, (std::array<float, 6>{0, 1, 1, 1, 1, 0}));
        EXPECT_FALSE(mesh.uvsCleared);
    }
    {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string(text) +
                                            "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2 ] "
                                            "textureCoordIndex [ 2, 1, 0, -1, 0 ] }"),
                  0);
        const SVrmlObject& mesh = FaceSetOnlyMesh(host);
        // The second face has an index for its first corner only. That one gap costs the whole
        // mesh its coordinates, including the first triangle, which had all three.
        EXPECT_TRUE(mesh.uvsCleared);
        for (const auto& t : mesh.triangles)
            EXPECT_FALSE(t.hasUVs);
    }
    // Without texture coordinates in force the mesh has none.
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] }"), 0);
    EXPECT_TRUE(FaceSetOnlyMesh(host).uvsCleared);
}

TEST(VrmlFaceSet, MeshesWithoutNormalsAreSmoothedByTheCreaseAngle)
{
    const char* triangle = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\n";
    SVrmlHost host;
    // The Separators keep each creaseAngle from reaching the next triangle. The Normal comes last
    // because it would otherwise stay in force for the meshes after it.
    ASSERT_EQ(VrmlConvertText(host, std::string("Separator {") + triangle + "}" +
                                        "Separator { ShapeHints { creaseAngle 0 } " + triangle + "}" +
                                        "Separator { ShapeHints { creaseAngle 1.5707963 } " + triangle + "}" +
                                        "Normal { vector [ 0 0 1 ] } " + triangle),
              0);
    const std::vector<int> meshes = host.Meshes();
    ASSERT_EQ(meshes.size(), 4u);
    // The crease angle in degrees: the default gives 28.64789, which is 0.5 radians, and 1.5707963
    // gives 90. The mesh with normals keeps the record's initial -1 since no angle is set on it;
    // it is left out of the smoothing count too, so the last report says 3 of 3.
    const float angles[4] = {28.64789f, 0, 90, -1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(host.objects[size_t(meshes[i])].smoothingAngle, angles[i], 1e-4) << i;
        EXPECT_EQ(host.objects[size_t(meshes[i])].smoothed, i < 3) << i;
    }
    // The smoothing reports come after the walk, one format per mesh.
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "Smoothing object 3 of 3 0/1"), host.progress.end());
}

TEST(VrmlFaceSet, TheMaterialRecordComesFromTheCurrentMaterial)
{
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, "Material { diffuseColor [ 1 0 0, 0 1 0 ] ambientColor 0.2 0.2 0.2 "
                                    "specularColor 1 1 0 transparency 0.25 shininess 1.5 }\n"
                                    "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] }"),
              0);
    const SVrmlObject& mesh = FaceSetOnlyMesh(host);
    // Only the first diffuse colour is used, giving 0xFF0000. Colour parts are scaled to 255 and
    // packed: 0.2 becomes 51, which is 0x33 in each byte of 0x333333.
    const std::map<int32_t, int32_t> expected = {
        {1, 63},  {2, 0x333333}, {3, 63},  {4, 0xFF0000}, {5, 255}, {6, 0xFFFF00}, {7, 63},  {8, 0xFFFFFF},
        {9, 120}, {10, 204},     {11, 204}, {12, 204},    {13, 127}, {15, 127},    {16, 0},  {17, 1},
        {18, 1},  {19, 1}};
    for (const auto& [attribute, value] : expected)
        EXPECT_EQ(mesh.materialValues.at(attribute), value) << attribute;
}

TEST(VrmlFaceSet, AFailingMeshCallDiscardsTheFaceSetAndEndsTheWalk)
{
    const char* triangle = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\n";
    SVrmlHost host;
    // Each face set has one triangle, so failing call 1 hits the second face set and leaves the
    // first complete.
    host.Fail("triangle", kPlugErrMemory, 1);
    EXPECT_EQ(VrmlConvertText(host, std::string(triangle) + "Material { diffuseColor 1 0 0 }" + triangle + "Cube { }"),
              kPlugErrMemory);
    const std::vector<int> meshes = host.Meshes();
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(host.objects.size(), 2u);
    EXPECT_TRUE(host.objects[1].deleted);
    // A discarded mesh is finished as well as deleted. The first mesh stays, and the cube after
    // the failure is never made.
    EXPECT_TRUE(host.objects[1].finished);
    EXPECT_TRUE(host.OfType(VrmlType("cube")).empty());
}

} // namespace
