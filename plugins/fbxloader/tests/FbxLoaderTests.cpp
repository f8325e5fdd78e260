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

// assimp's readers leak what they had built when a damaged file throws them out.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libassimp.so\n";
}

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

TEST_F(FbxLoaderTest, AMeshNodeGivesOneMeshPerMaterialInOneGroupWithItsTransform)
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
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end Table 1"), 1);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end Empty 1"), 1);
    // Scale 2, a quarter turn about z, then the translation: x goes to 2y.
    const std::vector<float>* matrix = FbxAttribute(host, 0, 0);
    ASSERT_NE(matrix, nullptr);
    const float expected[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 1, 2, 3};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR((*matrix)[size_t(i)], expected[i], 1e-6) << i;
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
    ASSERT_EQ(Import(), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    ASSERT_EQ(host.meshes[0].triangles.size(), 1u);
    const SRecordedTriangle& t = host.meshes[0].triangles[0];
    ASSERT_TRUE(t.hasNormals);
    ASSERT_TRUE(t.hasUVs);
    // The corners in the host's order carry their own normal and UV.
    for (int j = 0; j < 3; ++j) {
        const bool second = t.corners[size_t(3 * j)] == 1 && t.corners[size_t(3 * j + 1)] == 0;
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
        EXPECT_FLOAT_EQ((*placement)[9], 7.0f);
        EXPECT_NEAR((*placement)[8], 3.141592653589793 / 2, 1e-6) << "the host's radians";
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

TEST_F(FbxLoaderTest, AChildNodesMeshesAreLinkedToItsParentsLastMesh)
{
    files.build = [](Scene& scene) {
        Node* parent = MeshNode(scene, "Car", {"Body"});
        parent->children.push_back(MeshNode(scene, "Wheel", {"Rubber"}));
        scene.root->children.push_back(parent);
    };
    ASSERT_EQ(Import(), 0);
    ASSERT_EQ(host.meshes.size(), 2u);
    const std::vector<float>* link = FbxAttribute(host, 0, 17);
    ASSERT_NE(link, nullptr) << "the parent gets the child";
    PluginObject child = nullptr;
    std::memcpy(&child, link->data(), sizeof child);
    EXPECT_EQ(SRecordingHost::MeshIndex(child), 1);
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
    EXPECT_FLOAT_EQ(red->triangles[0].normals[2], 1.0f);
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
