// The FBX and COLLADA import over a scene kit provider of the tests' own, which "reads" a file by
// building the scene a test describes; the host records what the import makes.

#include "plugins/fbxloader/FbxSceneReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "platform/scenekit/SceneKitFiles.h"
#include "platform/scenekit/tests/SceneKitFixtures.h"
#include "plugins/common/tests/PlugInTestSupport.h"
#include "plugins/common/tests/RecordingHost.h"

using namespace scenekit;

namespace {

class FbxFakeFiles : public CFileProvider {
public:
    std::function<void(Scene&)> build;
    std::string opened;
    bool Import(const std::string& path, int32_t format, Scene& scene) override
    {
        opened = path;
        if (!build || format != -1)
            return false;
        build(scene);
        return true;
    }
    bool HasWriter(const std::string&) const override { return false; }
    bool Export(const std::string&, const std::string&, const Scene&) override { return false; }
};

class FbxLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Files() = &files;
        host.acceptLights = true;
        std::snprintf(record.path, sizeof record.path, "/scenes/room.fbx");
    }
    void TearDown() override { Files() = nullptr; }
    int32_t Import() { return ImportFbxFile(&host.table, &record); }
    // Imports the scene, which makes one mesh of one triangle with normals: that triangle, or
    // null (with the failure told) when the import made anything else.
    const SRecordedTriangle* ImportOneSmoothTriangle()
    {
        EXPECT_EQ(Import(), 0);
        const bool one = host.meshes.size() == 1 && host.meshes[0].triangles.size() == 1;
        EXPECT_TRUE(one) << host.meshes.size() << " meshes";
        if (!one || !host.meshes[0].triangles[0].hasNormals)
            return nullptr;
        return &host.meshes[0].triangles[0];
    }

    // A mesh node of one quad and one triangle, with materials named as given (the quad takes
    // material 0, the triangle material 1), Lambert or Phong.
    static Node* MeshNode(Scene& scene, const std::string& name, const std::vector<std::string>& materialNames,
                          bool phong = false)
    {
        Node* node = scene.Make<Node>(name);
        auto* mesh = scene.Make<Mesh>();
        mesh->controlPoints = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {5, 0, 0, 1}};
        mesh->polygons = {{0, 1, 2, 3}, {1, 4, 2}};
        mesh->layers.resize(1);
        auto materials = std::make_unique<LayerElementMaterial>();
        materials->mapping = 1; // by polygon
        materials->reference = kRefIndexToDirect;
        materials->index = {0, 1};
        for (const std::string& m : materialNames) {
            SurfaceMaterial* material = phong ? static_cast<SurfaceMaterial*>(scene.Make<SurfacePhong>(m))
                                              : scene.Make<SurfaceLambert>(m);
            node->materials.push_back(material);
            materials->objects.push_back(material);
        }
        mesh->layers[0].materials = std::move(materials);
        node->attribute = mesh;
        node->attributeType = kAttributeMesh;
        return node;
    }

    FbxFakeFiles files;
    SRecordingHost host;
    PluginFileTypeRecord record{};
};

// The last floats a selector carried on an object.
const std::vector<float>* FbxAttribute(const SRecordingHost& host, size_t object, int32_t selector)
{
    const std::vector<float>* found = nullptr;
    for (const auto& call : host.attributes)
        if (SRecordingHost::MeshIndex(call.object) == int32_t(object) && call.selector == selector)
            found = &call.data;
    return found;
}

// Whether a triangle of the mesh has a corner at the point.
bool FbxHasCorner(const SRecordedMesh& mesh, float x, float y, float z)
{
    for (const SRecordedTriangle& t : mesh.triangles)
        for (int k = 0; k < 3; ++k)
            if (std::fabs(t.corners[size_t(3 * k)] - x) < 1e-4f && std::fabs(t.corners[size_t(3 * k + 1)] - y) < 1e-4f &&
                std::fabs(t.corners[size_t(3 * k + 2)] - z) < 1e-4f)
                return true;
    return false;
}

// Whether no corner normal of the triangle points away from the side its winding faces in the
// document, (c - a) x (b - a).
bool FbxNormalsAgree(const SRecordedTriangle& t)
{
    const float* c = t.corners.data();
    const float u[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]}, v[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (int k = 0; k < 3; ++k)
        if (n[0] * t.normals[size_t(3 * k)] + n[1] * t.normals[size_t(3 * k + 1)] + n[2] * t.normals[size_t(3 * k + 2)] < 0)
            return false;
    return true;
}

int32_t FbxWord(const std::vector<float>& data)
{
    int32_t v = 0;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

} // namespace

TEST(FbxLoader, TheProbeTakesTheTwoExtensionsExactly)
{
    EXPECT_TRUE(ProbeFbxFile("/a/b.fbx"));
    EXPECT_TRUE(ProbeFbxFile("scene.dae"));
    EXPECT_FALSE(ProbeFbxFile("scene.DAE")) << "case counts";
    EXPECT_FALSE(ProbeFbxFile("scene.obj"));
    EXPECT_FALSE(ProbeFbxFile(nullptr));
}

TEST_F(FbxLoaderTest, WithoutAKitNothingOpensAndNothingIsMade)
{
    Files() = nullptr;
    EXPECT_EQ(Import(), kPlugNo);
    EXPECT_TRUE(host.meshes.empty());
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.front(), "Opening file 0/1");
}

TEST_F(FbxLoaderTest, AMeshNodeGivesOneMeshPerMaterialInWorldCoordinatesAndTheFileOneImport)
{
    files.build = [](Scene& scene) {
        Node* node = MeshNode(scene, "Table", {"Wood", "Glass"});
        node->Set("Lcl Translation", {1, 2, 3});
        node->Set("Lcl Scaling", {2, 2, 2});
        node->Set("Lcl Rotation", {0, 0, 90});
        scene.root->children.push_back(node);
        // A node without materials adds nothing.
        Node* empty = MeshNode(scene, "Empty", {});
        scene.root->children.push_back(empty);
    };
    ASSERT_EQ(Import(), 0);
    EXPECT_EQ(files.opened, "/scenes/room.fbx");
    ASSERT_EQ(host.meshes.size(), 2u);
    EXPECT_EQ(host.meshes[0].name, "Wood_0");
    EXPECT_EQ(host.meshes[1].name, "Glass_0");
    EXPECT_EQ(host.meshes[0].triangles.size(), 2u) << "the quad";
    EXPECT_EQ(host.meshes[1].triangles.size(), 1u) << "the triangle";
    EXPECT_TRUE(host.meshes[0].finished && host.meshes[1].finished);
    // One import for the whole file, named after it, fitted once.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "begin"), 1) << ::testing::PrintToString(host.calls);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end room 1"), 1);
    EXPECT_EQ(host.calls.back(), "end room 1") << "after every node";
    // Scale 2, a quarter turn about z, then the translation: (1, 0, 0) goes to (1, 4, 3), and
    // into the document's space mirrored in x. No transform is left on the mesh.
    EXPECT_TRUE(FbxHasCorner(host.meshes[0], -1, 4, 3));
    EXPECT_TRUE(FbxHasCorner(host.meshes[1], -1, 12, 3)) << "(5, 0, 0)";
    EXPECT_EQ(FbxAttribute(host, 0, 0), nullptr);
}

TEST_F(FbxLoaderTest, NormalsUVsMaterialColoursAndTexturesReachTheMesh)
{
    files.build = [](Scene& scene) {
        Node* node = MeshNode(scene, "Box", {"Paint"}, true);
        auto* mesh = static_cast<Mesh*>(node->attribute);
        mesh->polygons = {{0, 1, 2}};
        mesh->layers[0].materials->index = {0};
        auto normals = std::make_unique<LayerElementNormal>();
        normals->reference = kRefIndexToDirect;
        normals->direct = {{0, 0, 1, 1}, {0, 1, 0, 1}};
        normals->index = {0, 1, 0};
        mesh->layers[0].normals = std::move(normals);
        LayerElement& uvs = mesh->layers[0].uvs[kChannelDiffuse];
        uvs.reference = kRefIndexToDirect;
        uvs.direct = {{0.25, 0.5, 0, 0}, {1, 0, 0, 0}};
        uvs.index = {1, 0, 1};
        SurfaceMaterial& paint = *node->materials[0];
        paint.Set("SpecularColor", {1, 0, 0});
        paint.Set("TransparentColor", {0, 0, 1});
        paint.Set("TransparencyFactor", {1.0});
        paint.Set("ShininessExponent", {300});
        // Six picture textures: the first four carry bits 28 to 31.
        int n = 0;
        for (const char* channel : {"DiffuseColor", "AmbientColor", "SpecularColor", "Bump", "TransparentColor",
                                    "ReflectionFactor"}) {
            auto* texture = scene.Make<Texture>();
            texture->fileName = "maps\\t" + std::to_string(n++) + ".png";
            paint.sources[channel] = texture;
        }
        scene.root->children.push_back(node);
    };
    const SRecordedTriangle* one = ImportOneSmoothTriangle();
    ASSERT_NE(one, nullptr);
    const SRecordedTriangle& t = *one;
    ASSERT_TRUE(t.hasUVs);
    // The corners in the host's order carry their own normal and UV.
    EXPECT_TRUE(FbxNormalsAgree(t)) << "the mirror keeps the outside";
    for (int j = 0; j < 3; ++j) {
        const bool second = t.corners[size_t(3 * j)] == -1 && t.corners[size_t(3 * j + 1)] == 0;
        EXPECT_FLOAT_EQ(t.normals[size_t(3 * j + 1)], second ? 1.0f : 0.0f) << j;
        EXPECT_FLOAT_EQ(t.uvs[size_t(2 * j)], second ? 0.25f : 1.0f) << j;
    }
    EXPECT_EQ(host.Color(0, 3), (std::array<double, 3>{255, 0, 0}));
    EXPECT_EQ(host.Color(0, 4), (std::array<double, 3>{0, 0, 255}));
    EXPECT_FLOAT_EQ(host.ObjectValue(0, 7), 255.0f) << "fully transparent: the host's level 255";
    EXPECT_FLOAT_EQ(host.ObjectValue(0, 6), 255.0f) << "the exponent held to the host's levels";
    ASSERT_EQ(host.applied.size(), 6u);
    const uint32_t channels[6] = {8 | 0x10000000u, 2 | 0x20000000u, 32 | 0x40000000u, 4096 | 0x80000000u, 128,
                                  1024};
    // The textures come in the channel table's order.
    std::vector<uint32_t> got;
    for (const auto& a : host.applied)
        got.push_back(a.channels);
    EXPECT_EQ(got, std::vector<uint32_t>(std::begin(channels), std::end(channels)));
    EXPECT_EQ(host.loads.front(), "/scenes/maps/t0.png") << "beside the imported file";
}

// Under a turned, unevenly scaled and moved node, a flat triangle's normals stay square to its
// edges as placed in the document (the normals go through the inverse transpose) and its
// corners stand where the node's matrix puts them.
TEST_F(FbxLoaderTest, NormalsStaySquareToTheirFaceUnderAnyPlacement)
{
    const double corner[3][3] = {{0, 0, 0}, {1, 0.2, 0.1}, {0.3, 1, 0.4}};
    files.build = [&corner](Scene& scene) {
        Node* node = MeshNode(scene, "Slab", {"Paint"});
        node->Set("Lcl Translation", {1, 2, 3});
        node->Set("Lcl Rotation", {30, 50, 70});
        node->Set("Lcl Scaling", {1, 3, 0.5});
        auto* mesh = static_cast<Mesh*>(node->attribute);
        mesh->controlPoints.clear();
        for (const auto& c : corner)
            mesh->controlPoints.push_back({c[0], c[1], c[2], 1});
        mesh->polygons = {{0, 1, 2}};
        mesh->layers[0].materials->index = {0};
        const double u[3] = {corner[1][0] - corner[0][0], corner[1][1] - corner[0][1], corner[1][2] - corner[0][2]};
        const double v[3] = {corner[2][0] - corner[0][0], corner[2][1] - corner[0][1], corner[2][2] - corner[0][2]};
        auto normals = std::make_unique<LayerElementNormal>();
        normals->reference = kRefIndexToDirect;
        normals->direct = {{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0], 1}};
        normals->index = {0, 0, 0};
        mesh->layers[0].normals = std::move(normals);
        scene.root->children.push_back(node);
    };
    const SRecordedTriangle* one = ImportOneSmoothTriangle();
    ASSERT_NE(one, nullptr);
    const SRecordedTriangle& t = *one;
    const float* c = t.corners.data();
    const double edges[3][3] = {{c[3] - c[0], c[4] - c[1], c[5] - c[2]},
                                {c[6] - c[0], c[7] - c[1], c[8] - c[2]},
                                {c[6] - c[3], c[7] - c[4], c[8] - c[5]}};
    for (int k = 0; k < 3; ++k) {
        const double n[3] = {t.normals[size_t(3 * k)], t.normals[size_t(3 * k + 1)], t.normals[size_t(3 * k + 2)]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ASSERT_GT(length, 0.01) << k;
        for (const auto& e : edges) {
            const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            EXPECT_NEAR((n[0] * e[0] + n[1] * e[1] + n[2] * e[2]) / (length * el), 0.0, 1e-5) << "corner " << k;
        }
    }
    // The edges keep their lengths' ratios only under the node's matrix: the scale shows.
    const double first = std::hypot(edges[0][0], edges[0][1], edges[0][2]);
    const double second = std::hypot(edges[1][0], edges[1][1], edges[1][2]);
    EXPECT_GT(std::fabs(first / second - std::hypot(1, 0.2, 0.1) / std::hypot(0.3, 1, 0.4)), 0.01);
    EXPECT_TRUE(FbxNormalsAgree(t)) << "the mirror keeps the outside";
}

TEST_F(FbxLoaderTest, LightsTakeTheirKindPlacementFalloffAndShadows)
{
    struct SCase {
        int type;
        double cone;
        int decay;
        bool far;
        bool shadows;
        const char* code;
        float yScale;
        int32_t falloff;
    };
    const SCase cases[] = {
        {2, 45, 1, false, true, "conl", 1.0f, 2},
        {2, 30, 0, true, false, "conl", float(1.0 / std::tan(30 * 3.141592653589793 / 180)), 1},
        {0, 0, 2, false, false, "sphl", 1.0f, 3},
        {1, 0, 0, false, false, "cyll", 1.0f, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code + std::to_string(c.cone));
        host.meshes.clear();
        host.attributes.clear();
        files.build = [&](Scene& scene) {
            Node* node = scene.Make<Node>("Lamp");
            auto* light = scene.Make<Light>();
            light->Set("LightType", {double(c.type)});
            light->Set("Cone angle", {c.cone});
            light->Set("DecayType", {double(c.decay)});
            light->Set("EnableFarAttenuation", {c.far ? 1.0 : 0.0});
            light->Set("FarAttenuationEnd", {40});
            light->Set("CastShadows", {c.shadows ? 1.0 : 0.0});
            light->Set("Color", {1, 0.5, 0});
            node->Set("Lcl Translation", {7, 8, 9});
            node->Set("Lcl Rotation", {0, 0, 90});
            node->attribute = light;
            node->attributeType = kAttributeLight;
            scene.root->children.push_back(node);
        };
        ASSERT_EQ(Import(), 0);
        ASSERT_EQ(host.meshes.size(), 1u);
        EXPECT_EQ(host.meshes[0].name, c.code);
        const std::vector<float>* placement = FbxAttribute(host, 0, 2);
        ASSERT_NE(placement, nullptr);
        EXPECT_NEAR((*placement)[1], c.yScale, 1e-5);
        // Mirrored into the document's space: x and the turn about z change sign.
        EXPECT_FLOAT_EQ((*placement)[9], -7.0f);
        EXPECT_FLOAT_EQ((*placement)[10], 8.0f);
        EXPECT_NEAR((*placement)[8], -3.141592653589793 / 2, 1e-6) << "the host's radians";
        const std::vector<float>* falloff = FbxAttribute(host, 0, 24);
        ASSERT_NE(falloff, nullptr);
        EXPECT_EQ(FbxWord(*falloff), c.falloff) << "a whole word";
        const std::vector<float>* flags = FbxAttribute(host, 0, 10);
        ASSERT_NE(flags, nullptr);
        EXPECT_EQ((FbxWord(*flags) & 0x800) != 0, !c.shadows) << "the no-shadow flag";
        EXPECT_EQ(FbxAttribute(host, 0, 25) != nullptr, c.shadows) << "the shadow selector only for shadows";
        EXPECT_FLOAT_EQ(FbxAttribute(host, 0, 23)->at(0), 40.0f);
        EXPECT_FLOAT_EQ(FbxAttribute(host, 0, 21)->at(0), 100.0f) << "an intensity the light lacks is the template's";
    }
    // Another light type is refused; the walk goes on.
    host.meshes.clear();
    files.build = [](Scene& scene) {
        Node* node = scene.Make<Node>("Area");
        auto* light = scene.Make<Light>();
        light->Set("LightType", {3});
        node->attribute = light;
        node->attributeType = kAttributeLight;
        scene.root->children.push_back(node);
        scene.root->children.push_back(MeshNode(scene, "After", {"M"}));
    };
    EXPECT_EQ(Import(), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].name, "M_0");
}

TEST_F(FbxLoaderTest, ChildrenTakeTheirParentsAndTheRootsTransformsAndInstancesStandApart)
{
    files.build = [](Scene& scene) {
        // The root turns z up into y up (as a file's axes do), a node without geometry moves
        // and scales its child, which moves again; a second node shows the same mesh elsewhere.
        scene.root->Set("Lcl Rotation", {-90, 0, 0});
        Node* holder = scene.Make<Node>("holder");
        holder->Set("Lcl Translation", {10, 0, 0});
        holder->Set("Lcl Scaling", {2, 2, 2});
        Node* wheel = MeshNode(scene, "Wheel", {"Rubber"});
        wheel->Set("Lcl Translation", {0, 0, 5});
        holder->children.push_back(wheel);
        Node* spare = scene.Make<Node>("spare");
        spare->attribute = wheel->attribute;
        spare->attributeType = kAttributeMesh;
        spare->materials = wheel->materials;
        spare->Set("Lcl Translation", {0, 7, 0});
        scene.root->children.push_back(holder);
        scene.root->children.push_back(spare);
    };
    ASSERT_EQ(Import(), 0);
    ASSERT_EQ(host.meshes.size(), 2u) << "one mesh for each instance";
    // (1, 0, 0) of the wheel: scaled and moved, (12, 0, 10); turned z up, (12, 10, 0); mirrored.
    EXPECT_TRUE(FbxHasCorner(host.meshes[0], -12, 10, 0));
    // The spare: (1, 7, 0) turned, (1, 0, -7); mirrored.
    EXPECT_TRUE(FbxHasCorner(host.meshes[1], -1, 0, -7));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end room 1"), 1);
    for (size_t i = 0; i < host.meshes.size(); ++i)
        EXPECT_EQ(FbxAttribute(host, i, 17), nullptr) << "no links: the points are in world coordinates";
}

// The standard kit: a file read through assimp reaches the host as the reader prescribes, and
// what the file holds that does not arrive is treated as absent.
TEST_F(FbxLoaderTest, AnFbxFileReadThroughTheStandardKitMakesItsMeshesMaterialsAndLights)
{
    Files() = &StandardFiles();
    PlugInTestFolder folder;
    const std::string path = folder.Write("slab.fbx", SceneKitFbxFixture());
    std::snprintf(record.path, sizeof record.path, "%s", path.c_str());
    ASSERT_EQ(Import(), 0);
    // slab: two material meshes in one group; pivoted: one; four lights of which three are kinds
    // the host has.
    std::vector<std::string> names;
    for (const SRecordedMesh& m : host.meshes)
        names.push_back(m.name);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end slab 1"), 1) << ::testing::PrintToString(host.calls);
    const auto mesh = [&](const std::string& prefix) -> const SRecordedMesh* {
        for (const SRecordedMesh& m : host.meshes)
            if (m.name.rfind(prefix, 0) == 0)
                return &m;
        return nullptr;
    };
    const SRecordedMesh* red = mesh("red");
    const SRecordedMesh* clay = mesh("clay");
    ASSERT_TRUE(red && clay) << ::testing::PrintToString(names);
    // A quad becomes two triangles with its normals and UVs.
    ASSERT_EQ(red->triangles.size(), 2u);
    EXPECT_TRUE(red->triangles[0].hasNormals && red->triangles[0].hasUVs);
    EXPECT_TRUE(FbxNormalsAgree(red->triangles[0]) && FbxNormalsAgree(red->triangles[1]));
    const size_t redIndex = size_t(red - host.meshes.data());
    EXPECT_EQ(host.Color(redIndex, 2), (std::array<double, 3>{127.5, 0, 0})) << "diffuse times its factor";
    EXPECT_EQ(host.Color(redIndex, 3), (std::array<double, 3>{0, 0, 255}));
    EXPECT_FLOAT_EQ(host.ObjectValue(redIndex, 6), 30.0f);
    // Pictures beside the file (assimp hands on the relative name of the one at a foreign path).
    std::vector<std::string> loads = host.loads;
    std::sort(loads.begin(), loads.end());
    EXPECT_EQ(loads, (std::vector<std::string>{folder.Path() + "/bark.bmp", folder.Path() + "/dents.bmp"}));
    std::vector<uint32_t> channels;
    for (const auto& a : host.applied)
        channels.push_back(a.channels);
    EXPECT_EQ(channels, (std::vector<uint32_t>{8 | 0x10000000u, 4096 | 0x20000000u})) << "diffuse, then bump";
    // The spot: its outer angle scales y, no shadows (absent), quadratic decay.
    int lights = 0;
    for (size_t i = 0; i < host.meshes.size(); ++i) {
        if (host.meshes[i].name != "conl" && host.meshes[i].name != "sphl" && host.meshes[i].name != "cyll")
            continue;
        ++lights;
        const std::vector<float>* flags = FbxAttribute(host, i, 10);
        ASSERT_NE(flags, nullptr);
        EXPECT_NE(FbxWord(*flags) & 0x800, 0) << "shadows do not arrive";
        EXPECT_EQ(FbxAttribute(host, i, 25), nullptr);
    }
    EXPECT_EQ(lights, 4);
    const auto spot = std::find_if(host.meshes.begin(), host.meshes.end(), [](const SRecordedMesh& m) { return m.name == "conl"; });
    ASSERT_NE(spot, host.meshes.end());
    const size_t spotIndex = size_t(spot - host.meshes.begin());
    EXPECT_NEAR(FbxAttribute(host, spotIndex, 2)->at(1), 1 / std::tan(40 * 3.141592653589793 / 180), 1e-4);
    EXPECT_NEAR(FbxAttribute(host, spotIndex, 2)->at(10), 5, 1e-5);
    EXPECT_EQ(FbxWord(*FbxAttribute(host, spotIndex, 24)), 3);
}

TEST_F(FbxLoaderTest, OldDamagedAndMissingFilesAnswerNoWithoutFault)
{
    Files() = &StandardFiles();
    PlugInTestFolder folder;
    const auto run = [&](const std::string& name, const std::string& contents) {
        const std::string path = folder.Write(name, contents);
        std::snprintf(record.path, sizeof record.path, "%s", path.c_str());
        host.meshes.clear();
        return Import();
    };
    EXPECT_EQ(run("old.fbx", SceneKitFbxFixture(6100)), kPlugNo);
    EXPECT_TRUE(host.meshes.empty());
    EXPECT_EQ(run("old.fbx", SceneKitFbxFixture(7000)), kPlugNo);
    EXPECT_EQ(run("empty.dae", ""), kPlugNo);
    const std::string whole = SceneKitFbxFixture();
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 61 + 1) {
        const int32_t answer = run("cut.fbx", whole.substr(0, cut));
        EXPECT_TRUE(answer == 0 || answer == kPlugNo) << cut << ": " << answer;
    }
}
