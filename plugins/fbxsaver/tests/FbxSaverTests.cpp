// The FBX and COLLADA export over a scene kit provider of the tests' own, which "writes" a file
// by keeping what the scene held; a small host renders and names the texture maps.

#include "plugins/fbxsaver/FbxSceneWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "platform/scenekit/SceneKitFiles.h"
#include "plugins/common/DecomposeMatrix.h"
#include "plugins/common/tests/PlugInTestSupport.h"

// The data pointer changes its type with the selector: a PluginVersionRecord for kPlugInit, a
// PluginExportRecord for the query and export selectors, and null for kPlugTerminate. The compiler
// can't check the pairing, so a caller has to keep selector and record in step.
extern "C" int32_t VLEXPORTOBJECTPLUGINENTRY(uint32_t selector, PluginHostTable* host, void* data);

using namespace scenekit;

namespace {

// Packs four characters with the first in the top byte, so "tmsh" gives 0x746D7368. The string
// needs at least four characters, since the code reads c[0] to c[3] without looking for an end.
int32_t FbxTestCode(const char* c)
{
    // Going through uint8_t keeps a character above 127 from sign-extending over its neighbours,
    // and shifting as uint32_t keeps the top byte out of signed overflow.
    return int32_t(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
                   uint8_t(c[3]));
}

// What the provider kept of the written scene.
struct SFbxWritten {
    std::string path, format;
    bool embedded = false;
    std::vector<const Node*> nodes;
    const Scene* scene = nullptr;
};

// Stands in for a real file writer: it accepts the scene, keeps the path, format and embedding
// flag, and reports success without touching the disk. Tests look at the scene itself through
// `check`, which runs inside Export while the scene is still at hand.
class FbxRecordingFiles : public CFileProvider {
public:
    bool Import(const std::string&, int32_t, Scene&) override { return false; }
    bool HasWriter(const std::string& format) const override { return format == "fbx" || format == "dae"; }
    bool Export(const std::string& path, const std::string& format, const Scene& scene) override
    {
        written.path = path, written.format = format;
        // A setting that was never made counts as false, so a test can't tell "not set" from "set
        // to false" by this flag.
        const auto it = scene.settings.find("Export|AdvOptGrp|Fbx|EMBEDDED");
        written.embedded = it != scene.settings.end() && it->second;
        if (check)
            check(scene);
        return true;
    }
    SFbxWritten written;
    // Set it before kPlugEndExport, because that step is what calls Export. A failed ASSERT inside
    // it leaves only the lambda, and the test body after the finish step still runs. It stays in
    // place until another one replaces it.
    std::function<void(const Scene&)> check;
};

// The host's side: progress and the texture-map services, which make bitmap files of the maps
// chosen in `rendered` beside the target.
struct SFbxHost {
    PluginHostTable table{};
    std::vector<std::string> progress;
    std::vector<int> rendered;
    // Zero-based index of the progress message that is answered with a cancel. With -1 it never
    // matches, because the index compared is taken after the message was added and so is at least
    // 0.
    int cancelAt = -1;
    // The table's callbacks capture nothing, so they reach the host's state through this one
    // pointer. That allows one live SFbxHost at a time: a second would take over the first one's
    // callbacks, and its destructor would leave null behind.
    static SFbxHost*& Current()
    {
        static SFbxHost* current = nullptr;
        return current;
    }
    SFbxHost()
    {
        Current() = this;
        table.HostShowProgress = [](const char* text, int32_t done, int32_t total) {
            SFbxHost& h = *Current();
            h.progress.push_back(std::string(text) + " " + std::to_string(done) + "/" + std::to_string(total));
            // The message was just pushed, so size() - 1 is its own index. With cancelAt 3, the
            // fourth message returns 1 and the others return 0.
            return int32_t(int(h.progress.size()) - 1 == h.cancelAt ? 1 : 0);
        };
        // Marks the chosen kinds and leaves the other flags as they were. A map array used again
        // for a second object therefore keeps the kinds of the first unless the caller zeroes it.
        table.HostRenderTextureMaps = [](PluginObject, PluginImageRecord maps[10], int32_t, PluginImageRecord*) {
            for (int kind : Current()->rendered)
                maps[kind].valid = 1;
            return int32_t(0);
        };
        // Names the marked maps by base and kind: base "Rock_mtltmp1" and kind 7 give
        // "Rock_mtltmp1_7". The tests' file names come from this pattern, with the extension added
        // by BitmapPathForMap.
        table.HostGetTextureMapNames = [](PluginObject, PluginImageRecord maps[10], int32_t, const char* base,
                                          PluginImageRecord*) {
            for (int i = 0; i < 10; ++i)
                if (maps[i].valid)
                    std::snprintf(maps[i].name, sizeof maps[i].name, "%s_%d", base, i);
            return int32_t(0);
        };
        // Uses the writer's own BitmapPathForMap, so the files appear just where that function
        // says the pictures are. The two letters "BM" are the whole content, and the read-back
        // test looks for them after the picture has been embedded and extracted.
        table.HostSaveTextureMaps = [](PluginImageRecord maps[10], const char* path, PluginImageRecord*) {
            for (int i = 0; i < 10; ++i)
                if (maps[i].valid)
                    std::ofstream(BitmapPathForMap(maps[i].name, path)) << "BM";
            return int32_t(0);
        };
        table.HostFreeTextureMaps = [](PluginImageRecord*, PluginImageRecord*) { return int32_t(0); };
    }
    ~SFbxHost() { Current() = nullptr; }
};

class FbxSaverTest : public ::testing::Test {
protected:
    // The provider is a global pointer to a member of this fixture. TearDown resets it so that it
    // doesn't outlive the object it points to.
    void SetUp() override { Files() = &files; }
    void TearDown() override { Files() = nullptr; }
    // A record for a target file in the test folder.
    void Target(const std::string& name)
    {
        // Wipes the whole record, including object, name, matrix, material and maps. Call Target
        // before MeshOf and before any material or matrix values are set, or they are lost.
        record = PluginExportRecord{};
        const std::string path = folder.Path() + "/" + name;
        std::snprintf(record.fileType.path, sizeof record.fileType.path, "%s", path.c_str());
        // Takes the extension with its dot, ".dae" for "rock.dae". A name without a dot makes
        // rfind return npos, and substr then throws std::out_of_range.
        std::snprintf(record.fileType.extension, sizeof record.fileType.extension, "%s",
                      name.substr(name.rfind('.')).c_str());
        std::snprintf(reinterpret_cast<char*>(record.fileType.fileSpec + 8), 260, "%s", path.c_str());
        record.partFlags = 3;
    }
    int32_t Run(uint32_t selector) { return VLEXPORTOBJECTPLUGINENTRY(selector, &host.table, &record); }
    bool Exists(const std::string& name) const { return access((folder.Path() + "/" + name).c_str(), F_OK) == 0; }

    // A mesh of n vertices in a row and n - 2 faces.
    void MeshOf(int n)
    {
        vertices.clear();
        normals.clear();
        faces.clear();
        uvs.clear();
        for (int i = 0; i < n; ++i) {
            // The y values alternate between 0 and 1, so three neighbouring vertices never lie on
            // one line and each face has an area. Vertex 3, for example, is (3, 1, 0), and for n =
            // 4 its UV is (0.75, 0.5).
            vertices.insert(vertices.end(), {float(i), float(i % 2), 0});
            normals.insert(normals.end(), {1, 0, 0});
            uvs.insert(uvs.end(), {float(i) / n, 0.5f});
        }
        for (int f = 0; f + 2 < n; ++f) {
            // Vertex, normal and UV with the same number belong together, so the three index
            // triples are equal. The remaining six of the 15 values are zero. Face 2 begins 2, 3,
            // 4, which the index checks in the tests rely on.
            int32_t face[15] = {f, f + 1, f + 2, f, f + 1, f + 2, f, f + 1, f + 2};
            faces.insert(faces.end(), face, face + 15);
        }
        arrays = PluginMeshArrays{};
        // The record only borrows the vectors' storage, so the pointers are taken after the
        // vectors are full; an insert that reallocates would leave them dangling. A later MeshOf
        // refills the same vectors, so export one mesh before preparing the next.
        arrays.vertices = vertices.data();
        arrays.normals = normals.data();
        arrays.texCoords = uvs.data();
        arrays.faces = faces.data();
        arrays.vertexCount = n;
        arrays.normalCount = n;
        arrays.texCoordCount = n;
        // Matches the loop above for n of 2 or more: 4 vertices give 2 faces, 25 give 23. A
        // smaller n would make the count negative.
        arrays.faceCount = n - 2;
        // A made-up handle. The test host's callbacks don't use their object argument, so nothing
        // on the host's side follows this pointer.
        record.object = reinterpret_cast<void*>(0x51);
        record.objectType = FbxTestCode("tmsh");
        std::snprintf(record.name, sizeof record.name, "Rock");
        record.data = &arrays;
    }

    PlugInTestFolder folder;
    FbxRecordingFiles files;
    SFbxHost host;
    PluginExportRecord record{};
    PluginMeshArrays arrays{};
    std::vector<float> vertices, normals, uvs;
    std::vector<int32_t> faces;
};

} // namespace

// Init and terminate get no host table, and terminate runs twice with no export begun, so both
// have to work without a host or a writer. The queries then go through one record whose fields are
// changed step by step.
TEST_F(FbxSaverTest, TheEntryAnswersTypesFormatsAndRefusesAFlaggedInit)
{
    PluginVersionRecord version{};
    EXPECT_EQ(VLEXPORTOBJECTPLUGINENTRY(kPlugInit, nullptr, &version), 0);
    version.flag = 1;
    EXPECT_EQ(VLEXPORTOBJECTPLUGINENTRY(kPlugInit, nullptr, &version), kPlugErrCancelled);
    (void)VLEXPORTOBJECTPLUGINENTRY(kPlugTerminate, nullptr, nullptr);
    (void)VLEXPORTOBJECTPLUGINENTRY(kPlugTerminate, nullptr, nullptr);
    for (const char* type : {"conl", "cubl", "cyll", "pyrl", "sphl", "tmsh"}) {
        record.objectType = FbxTestCode(type);
        record.fileType.typeIndex = 1;
        EXPECT_EQ(Run(kPlugCanExportType), kPlugYes) << type;
    }
    record.objectType = FbxTestCode("hfld");
    EXPECT_EQ(Run(kPlugCanExportType), kPlugNo);
    record.objectType = FbxTestCode("tmsh");
    // The valid format indexes are 0 and 1, so 2 is the first one out of range. The type is put
    // back to "tmsh" first, so that the refusal can only come from the format.
    record.fileType.typeIndex = 2;
    EXPECT_EQ(Run(kPlugCanExportType), kPlugNo) << "two formats";
    int32_t types[6] = {};
    record.types = types;
    record.typeCapacity = 6;
    EXPECT_EQ(Run(kPlugListExportTypes), 0);
    EXPECT_EQ(record.typeCount, 6);
    EXPECT_EQ(types[0], FbxTestCode("tmsh"));
    record.fileType.typeIndex = 1;
    EXPECT_EQ(Run(kPlugGetFormat), 0);
    // For this selector the path field carries the format's display name, not a file path, so the
    // record can't serve as an export target afterwards without being set up again.
    EXPECT_STREQ(record.fileType.path, "COLLADA export (*.dae)");
    EXPECT_STREQ(record.fileType.extension, ".dae");
}

TEST_F(FbxSaverTest, AMeshIsWrittenWithItsVerticesNormalsFacesAndDecomposedTransform)
{
    Target("rock.dae");
    ASSERT_EQ(Run(kPlugBeginExport), 0);
    MeshOf(25);
    // A quarter turn about z, mirrored in z, moved by (1, 2, 3).
    const float matrix[12] = {0, 1, 0, -1, 0, 0, 0, 0, -1, 1, 2, 3};
    std::memcpy(record.worldMatrix, matrix, sizeof matrix);
    record.material[9] = 1; // specular colour red
    ASSERT_EQ(Run(kPlugExportObject), 0);
    files.check = [](const Scene& scene) {
        ASSERT_EQ(scene.root->children.size(), 1u);
        const Node& node = *scene.root->children[0];
        EXPECT_EQ(node.name, "Rock");
        EXPECT_EQ(node.setting, 4);
        const auto& mesh = dynamic_cast<const Mesh&>(*node.attribute);
        EXPECT_EQ(mesh.controlPoints.size(), 25u);
        EXPECT_EQ(mesh.polygons.size(), 23u);
        // Through the mirror into the files' space the corners keep their order.
        EXPECT_EQ(mesh.polygons[3], (std::vector<int32_t>{3, 4, 5}));
        // Vertex 3 is (3, 1, 0) in the host's space and the files' space negates x, which gives
        // -3. The normal (1, 0, 0) turns into (-1, 0, 0) in the same way.
        EXPECT_EQ(mesh.controlPoints[3][0], -3.0) << "x negated";
        ASSERT_TRUE(mesh.layers[0].normals);
        EXPECT_EQ(mesh.layers[0].normals->direct[0][0], -1.0) << "x negated";
        // Normals are indexed per face corner, so entry 3 * 2 + 1 = 7 is corner 1 of face 2. That
        // face is (2, 3, 4), hence 3.
        EXPECT_EQ(mesh.layers[0].normals->index[3 * 2 + 1], 3);
        // Three negative scales, and the rotation taken from the turned rows.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(node.Number("Lcl Scaling", size_t(i)), -1.0, 1e-9) << i;
        EXPECT_NEAR(node.Number("Lcl Translation", 2), 3.0, 1e-9);
        ASSERT_EQ(node.materials.size(), 1u);
        EXPECT_EQ(node.materials[0]->name, "Material");
        EXPECT_EQ(node.materials[0]->Number("SpecularColor", 0), 1.0);
        EXPECT_EQ(mesh.layers[0].materials->name, "Material_layer");
    };
    ASSERT_EQ(Run(kPlugEndExport), 0);
    EXPECT_EQ(files.written.format, "dae");
    EXPECT_FALSE(files.written.embedded);
    EXPECT_EQ(record.done, 1);
    std::vector<std::string> vertexes;
    for (const std::string& p : host.progress)
        if (p.rfind("Writing vertexes", 0) == 0)
            vertexes.push_back(p);
    // The progress counts by zero-based index, at each tenth vertex and once more at the last. For
    // 25 vertices that means 0, 10, 20 and 24, so the final message reads 24/25 and not 25/25.
    EXPECT_EQ(vertexes, (std::vector<std::string>{"Writing vertexes 0/25", "Writing vertexes 10/25",
                                                  "Writing vertexes 20/25", "Writing vertexes 24/25"}));
}

TEST(FbxSaverDecompose, TheInputIsTakenAsRowsOrFromColumnsWithTheTranslationLast)
{
    // The same placement (a turn about z by 90 degrees, then a move by (5, 6, 7)) in both layouts.
    const float rows[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    // Here element (r, c) of the result sits at 4 * c + r. Row 3, column 0, the x of the move, is
    // columns[3] = 5, and row 0, column 1 is columns[4] = 1, equal to rows[1].
    const float columns[12] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7};
    double a[4][3], b[4][3];
    SetDecomposeInput(rows, false, a);
    SetDecomposeInput(columns, true, b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(a[r][c], double(rows[3 * r + c])) << r << c;
            EXPECT_EQ(b[r][c], a[r][c]) << r << c;
        }
}

TEST_F(FbxSaverTest, APureRotationDecomposesIntoItsAngleWithUnitScalesAndIsWrittenInDegrees)
{
    // The first three rows are the images of the axes, so x goes to (0, 1, 0), a turn of +90
    // degrees about z. The fourth row is the translation. DecomposeMatrix gives radians, while the
    // node property checked below is in degrees.
    const double rows[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    SDecomposedMatrix parts{};
    ASSERT_TRUE(DecomposeMatrix(rows, parts));
    EXPECT_NEAR(parts.rotation[0], 0, 1e-12);
    EXPECT_NEAR(parts.rotation[1], 0, 1e-12);
    EXPECT_NEAR(parts.rotation[2], 3.141592653589793 / 2, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(parts.scale[i], 1.0, 1e-12) << i;

    Target("turn.fbx");
    ASSERT_EQ(Run(kPlugBeginExport), 0);
    MeshOf(3);
    const float matrix[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(record.worldMatrix, matrix, sizeof matrix);
    ASSERT_EQ(Run(kPlugExportObject), 0);
    files.check = [](const Scene& scene) {
        const Node& node = *scene.root->children[0];
        EXPECT_NEAR(node.Number("Lcl Rotation", 0), 0, 1e-9);
        EXPECT_NEAR(node.Number("Lcl Rotation", 1), 0, 1e-9);
        // Negating x on both sides of the matrix flips the signs of its two off-diagonal entries.
        // The image of x changes from +y to -y, and the +90 degree turn becomes -90.
        EXPECT_NEAR(node.Number("Lcl Rotation", 2), -90, 1e-9) << "a turn about z, mirrored in x";
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(node.Number("Lcl Scaling", size_t(i)), 1.0, 1e-9);
    };
    ASSERT_EQ(Run(kPlugEndExport), 0);
}

TEST_F(FbxSaverTest, TextureMapsBecomeUVAndTextureLayersAndAnEmbeddedWriteDeletesTheirBitmaps)
{
    for (const char* name : {"rock.fbx", "rock.dae"}) {
        SCOPED_TRACE(name);
        Target(name);
        ASSERT_EQ(Run(kPlugBeginExport), 0);
        MeshOf(4);
        // Leaving out the transparent colour is the point of this choice: the transparency factor
        // map then has to serve the transparent colour channel as well.
        host.rendered = {0, 7}; // diffuse and transparency factor, no transparent colour
        ASSERT_EQ(Run(kPlugExportObject), 0);
        EXPECT_TRUE(Exists("Rock_mtltmp1_0.bmp"));
        EXPECT_TRUE(Exists("Rock_mtltmp1_7.bmp"));
        files.check = [&](const Scene& scene) {
            const auto& mesh = dynamic_cast<const Mesh&>(*scene.root->children[0]->attribute);
            const Layer& layer = mesh.layers[0];
            EXPECT_EQ(layer.uvs.count(kChannelDiffuse), 1u);
            EXPECT_EQ(layer.uvs.count(kChannelTransparencyFactor), 1u);
            EXPECT_EQ(layer.uvs.at(kChannelDiffuse).direct.size(), 4u);
            // Entry 4 is corner 1 of face 1, whose corners are (1, 2, 3), hence 2.
            EXPECT_EQ(layer.uvs.at(kChannelDiffuse).index[4], 2) << "face 1's corners in their order";
            // Two rendered maps give three texture layers, because kind 7 fills both the factor
            // channel and the transparent channel. The UV sets are still made for the maps that
            // were rendered.
            ASSERT_EQ(layer.textures.size(), 3u);
            EXPECT_EQ(layer.textures.at(kChannelDiffuse).name, "Diffuse_layer");
            EXPECT_EQ(layer.textures.at(kChannelDiffuse).objects[0]->name, "Diffuse_texture");
            EXPECT_EQ(layer.textures.at(kChannelTransparencyFactor).objects[0]->name, "Transparency_factor_texture");
            const auto& second = dynamic_cast<const Texture&>(*layer.textures.at(kChannelTransparent).objects[0]);
            EXPECT_EQ(second.name, "Transparency texture");
            EXPECT_EQ(second.fileName, folder.Path() + "/Rock_mtltmp1_7.bmp") << "the same bitmap";
        };
        ASSERT_EQ(Run(kPlugEndExport), 0);
        const bool embedded = std::string(name) == "rock.fbx";
        EXPECT_EQ(files.written.embedded, embedded);
        // Both formats wrote the bitmaps during the object step, as checked above. Only the finish
        // step separates them: the embedding FBX write removes them, while the COLLADA file still
        // needs them beside it.
        EXPECT_EQ(Exists("Rock_mtltmp1_0.bmp"), !embedded);
        host.rendered.clear();
    }
}

TEST_F(FbxSaverTest, LightsTakeTheirShapeFalloffAndGoboAndSwitchEmbeddingOff)
{
    struct SCase {
        const char* type;
        int32_t mode;
        double lightType, cone, hotSpot, far;
    };
    // The input falloff is 40 in each case, but only the "cubl" light with mode 1 ends there; the
    // other two end at 1000. Only the "sphl" light has a full 360 degree cone.
    const SCase cases[] = {{"cubl", 1, 1, 60, 15, 40}, {"conl", 2, 2, 45, 0, 1000}, {"sphl", 0, 0, 360, 360, 1000}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        Target("lamp.fbx");
        ASSERT_EQ(Run(kPlugBeginExport), 0);
        PluginLightRecord light{};
        light.color[0] = 1;
        light.intensity = 2;
        light.falloff = 40;
        light.mode = c.mode;
        light.castsShadows = 1;
        record.objectType = FbxTestCode(c.type);
        record.data = &light;
        std::snprintf(record.name, sizeof record.name, "Lamp");
        host.rendered = {0}; // a gobo
        ASSERT_EQ(Run(kPlugExportObject), 0);
        files.check = [&](const Scene& scene) {
            const Node& node = *scene.root->children.back();
            EXPECT_EQ(node.name, "Light node");
            const auto& l = dynamic_cast<const Light&>(*node.attribute);
            EXPECT_EQ(l.Number("LightType"), c.lightType);
            EXPECT_EQ(l.Number("Cone angle"), c.cone);
            EXPECT_EQ(l.Number("HotSpot"), c.hotSpot);
            EXPECT_EQ(l.Number("FarAttenuationEnd"), c.far);
            EXPECT_TRUE(l.Bool("CastShadows"));
            // The path is the target's folder, the object's name, "_gobo_tmp", the map kind and
            // ".bmp". The light refers to the picture by this file name, so the bitmap has to stay
            // on disk after the finish step.
            EXPECT_EQ(l.Text("FileName"), folder.Path() + "/Lamp_gobo_tmp_0.bmp");
        };
        ASSERT_EQ(Run(kPlugEndExport), 0);
        EXPECT_FALSE(files.written.embedded) << "a gobo switches embedding off";
        EXPECT_TRUE(Exists("Lamp_gobo_tmp_0.bmp"));
    }
}

TEST_F(FbxSaverTest, FailuresReleaseTheWriterAndAWriteWithoutAKitFails)
{
    Target("x.fbx");
    ASSERT_EQ(Run(kPlugBeginExport), 0);
    // The type is refused with kPlugErrUnsupported, and the failure also drops the scene begun
    // above. The finish step therefore has nothing to write and returns kPlugErrFile, and a new
    // export must start again with kPlugBeginExport.
    record.objectType = FbxTestCode("hfld");
    EXPECT_EQ(Run(kPlugExportObject), kPlugErrUnsupported);
    EXPECT_EQ(Run(kPlugEndExport), kPlugErrFile) << "no writer after a failed object";
    // A cancel in the progress ends the object.
    Target("y.fbx");
    ASSERT_EQ(Run(kPlugBeginExport), 0);
    MeshOf(5);
    // size() is the index the next message will get, so adding 1 cancels the second message of
    // this object. The first one passes, which puts the cancel in the middle of the work.
    host.cancelAt = int(host.progress.size()) + 1;
    EXPECT_EQ(Run(kPlugExportObject), kPlugErrCancelled);
    host.cancelAt = -1;
    // Without a provider nothing is written.
    Files() = nullptr;
    Target("z.fbx");
    ASSERT_EQ(Run(kPlugBeginExport), 0);
    MeshOf(3);
    ASSERT_EQ(Run(kPlugExportObject), 0);
    // Begin and the object step succeed without a provider, because the scene is built in memory.
    // The missing writer shows only here, and `done` stays 0, where a successful write sets it to
    // 1.
    EXPECT_EQ(Run(kPlugEndExport), kPlugErrFile);
    EXPECT_EQ(record.done, 0);
}

TEST_F(FbxSaverTest, TheStandardKitWritesFilesThatAssimpReadsBack)
{
    // Replaces the recording provider that SetUp installed, so this test writes real files and
    // `files.check` isn't called.
    Files() = &StandardFiles();
    for (const char* name : {"rock.fbx", "rock.dae"}) {
        SCOPED_TRACE(name);
        const bool fbx = std::string(name) == "rock.fbx";
        Target(name);
        ASSERT_EQ(Run(kPlugBeginExport), 0);
        PluginLightRecord light{};
        light.color[0] = 1, light.color[1] = 0.5f;
        light.intensity = 150;
        light.mode = 2;
        light.castsShadows = 1;
        record.objectType = FbxTestCode("conl");
        record.data = &light;
        std::snprintf(record.name, sizeof record.name, "Lamp");
        // Identity axes with a move to (0, 9, 0). MeshOf doesn't reset the matrix, so the mesh
        // must store its own below or it would inherit the lamp's place.
        const float lamp[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 0};
        std::memcpy(record.worldMatrix, lamp, sizeof lamp);
        ASSERT_EQ(Run(kPlugExportObject), 0);
        // The mesh last: the finish step's record names the pictures an embedding write deletes.
        MeshOf(4);
        const float matrix[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3}; // a quarter turn about z
        std::memcpy(record.worldMatrix, matrix, sizeof matrix);
        record.material[5] = 0.25f, record.material[6] = 0.5f, record.material[7] = 0.75f; // diffuse
        record.material[4] = 0.5f;                                                      // its factor
        record.material[12] = 0.4f;                                                     // transparency
        host.rendered = {0, 7, 9}; // diffuse, transparency factor, bump
        ASSERT_EQ(Run(kPlugExportObject), 0);
        ASSERT_EQ(Run(kPlugEndExport), 0);
        host.rendered.clear();
        const std::string path = folder.Path() + "/" + name;

        Assimp::Importer importer;
        // No post-processing flags are passed, so the face and mesh counts are those of the file.
        // The importer owns the returned scene, and `read` is valid only as long as `importer` is.
        const aiScene* read = importer.ReadFile(path, 0);
        ASSERT_NE(read, nullptr) << importer.GetErrorString();
        ASSERT_EQ(read->mNumMeshes, 1u);
        const aiMesh& mesh = *read->mMeshes[0];
        EXPECT_EQ(mesh.mNumFaces, 2u);
        ASSERT_TRUE(mesh.HasNormals());
        EXPECT_NEAR(mesh.mNormals[0].x, -1, 1e-6) << "x negated";
        const aiNode* rock = read->mRootNode->FindNode("Rock");
        ASSERT_NE(rock, nullptr);
        // The quarter turn about z and the move by (1, 2, 3), mirrored in x: x turns onto -y.
        EXPECT_NEAR(rock->mTransformation.a4, -1, 1e-5);
        EXPECT_NEAR(rock->mTransformation.b4, 2, 1e-5);
        // The reader's matrix works on column vectors: a4 and b4 hold the move, and b1 is the y
        // part of the image of the x axis. The value -1 is the same -90 degree turn as in the
        // decomposition test.
        EXPECT_NEAR(rock->mTransformation.b1, -1, 1e-5) << "x turned onto -y";
        EXPECT_NEAR(rock->mTransformation.a2, 1, 1e-5);
        ASSERT_EQ(read->mNumLights, 1u);
        EXPECT_EQ(read->mLights[0]->mType, aiLightSource_SPOT);
        EXPECT_NEAR(read->mLights[0]->mAngleOuterCone, 45 * 3.141592653589793 / 180, 1e-4);
        const aiMaterial& material = *read->mMaterials[mesh.mMaterialIndex];
        aiString file;
        ASSERT_EQ(material.GetTexture(aiTextureType_DIFFUSE, 0, &file), AI_SUCCESS);
        // Only the base name is looked for, so the check holds however the file spells the folder
        // and extension.
        EXPECT_NE(std::string(file.C_Str()).find("Rock_mtltmp1_0"), std::string::npos);
        if (!fbx) {
            EXPECT_TRUE(Exists("Rock_mtltmp1_0.bmp")) << "a COLLADA file keeps its pictures beside it";
            continue;
        }
        // FBX: every channel by its name, the factors, the light's own values, embedded pictures.
        for (const char* channel : {"$raw.DiffuseColor|file", "$raw.TransparencyFactor|file", "$raw.Bump|file",
                                    "$raw.TransparentColor|file"}) {
            aiString channelFile;
            EXPECT_EQ(aiGetMaterialString(&material, channel, aiTextureType_UNKNOWN, 0, &channelFile), AI_SUCCESS)
                << channel;
        }
        float factor = 0;
        ASSERT_EQ(material.Get(AI_MATKEY_TRANSPARENCYFACTOR, factor), AI_SUCCESS);
        EXPECT_NEAR(factor, 0.4, 1e-6);
        aiColor3D diffuse;
        ASSERT_EQ(material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse), AI_SUCCESS);
        EXPECT_NEAR(diffuse.b, 0.75 * 0.5, 1e-6) << "the colour times its factor";
        // Intensity is a percentage in the file, so 150 becomes a factor of 1.5, and the green
        // value 0.5 is read back as 0.75.
        EXPECT_NEAR(read->mLights[0]->mColorDiffuse.g, 0.5 * 1.5, 1e-5) << "colour times intensity";
        EXPECT_GT(read->mNumTextures, 0u) << "the pictures travel in the file";
        EXPECT_FALSE(Exists("Rock_mtltmp1_0.bmp"));
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // FBX marks the last corner of a polygon by storing -(index + 1). Faces (0, 1, 2) and (1,
        // 2, 3) therefore become 0,1,-3,1,2,-4, six entries in all. These are exact text matches,
        // so a change in number format or spacing makes them fail.
        for (const char* line : {"FBXVersion: 7400", "Document: ", "\"Exported_from_Quarn\"", "ShadingModel: \"phong\"",
                                 "P: \"DiffuseFactor\", \"Number\", \"\", \"A\",0.5",
                                 "P: \"TransparencyFactor\", \"Number\", \"\", \"A\",0.4",
                                 "P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",-1,2,3",
                                 "P: \"Intensity\", \"Number\", \"\", \"A\",150",
                                 "P: \"DecayType\", \"enum\", \"\", \"\",1",
                                 "P: \"CastShadows\", \"bool\", \"\", \"\",1",
                                 "P: \"Cone angle\", \"Number\", \"\", \"A\",45", "P: \"OuterAngle\", \"Number\", \"\", \"A\",45",
                                 "P: \"HotSpot\"", "P: \"InnerAngle\"", "P: \"FarAttenuationEnd\"",
                                 "P: \"ShadowColor\", \"Color\"", "P: \"Color\", \"Color\", \"\", \"A\",1,0.5,0", "P: \"DrawGroundProjection\"", "PolygonVertexIndex: *6",
                                 "a: 0,1,-3,1,2,-4", "LayerElementTexture: ", "Content: \"", "C: \"OP\","})
            EXPECT_NE(text.find(line), std::string::npos) << line;
        // Read back, the pictures come out of the file into the folder the reader names, and
        // nothing is written beside the file.
        Scene back;
        // The reader extracts embedded pictures into this folder, so it must be set, and the
        // directory made, before ReadSceneFile runs.
        back.mediaFolder = folder.Path() + "/media";
        std::filesystem::create_directory(back.mediaFolder);
        ASSERT_TRUE(ReadSceneFile(path, back));
        const Texture* picture = nullptr;
        // Finds the material by type and takes the first object connected to its DiffuseColor
        // property. The scene holds one mesh and so one material to find; without a connected
        // texture, `picture` stays null and the assert below stops the test.
        for (const auto& object : back.objects)
            if (const auto* material = dynamic_cast<const SurfaceMaterial*>(object.get()))
                picture = dynamic_cast<const Texture*>(material->FindProperty("DiffuseColor").GetSrcObject(0));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->fileName, folder.Path() + "/media/Rock_mtltmp1_0.bmp");
        EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/rock.fbm"));
        std::ifstream extracted(picture->fileName);
        std::string content;
        EXPECT_TRUE(bool(extracted >> content));
        EXPECT_EQ(content, "BM");
    }
}

TEST_F(FbxSaverTest, EachMeshKeepsItsOwnMaterialAndMapsWhateverWasExportedBefore)
{
    Target("pair.fbx");
    ASSERT_EQ(Run(kPlugBeginExport), 0);
    PluginLightRecord light{};
    record.objectType = FbxTestCode("sphl");
    record.data = &light;
    ASSERT_EQ(Run(kPlugExportObject), 0) << "a light first";
    for (const char* name : {"Red", "Blue"}) {
        MeshOf(4);
        std::snprintf(record.name, sizeof record.name, "%s", name);
        // There is no Target call between the two meshes, so the record still holds the first
        // one's values. Without this reset, Blue would also carry the red specular value at index
        // 9.
        std::memset(record.material, 0, sizeof record.material);
        record.material[name[0] == 'R' ? 9 : 11] = 1; // specular red or blue
        // The test host only ever sets map flags, so flags left from an earlier object would give
        // a mesh maps it never asked for.
        std::memset(record.maps, 0, sizeof record.maps);
        host.rendered = name[0] == 'B' ? std::vector<int>{0} : std::vector<int>{};
        ASSERT_EQ(Run(kPlugExportObject), 0) << name;
    }
    host.rendered.clear();
    files.check = [](const Scene& scene) {
        // The light was exported first and takes child 0, so the meshes are children 1 and 2, in
        // export order.
        ASSERT_EQ(scene.root->children.size(), 3u);
        const Node& red = *scene.root->children[1];
        const Node& blue = *scene.root->children[2];
        ASSERT_EQ(red.materials.size(), 1u);
        ASSERT_EQ(blue.materials.size(), 1u);
        EXPECT_EQ(red.materials[0]->Number("SpecularColor", 0), 1.0);
        EXPECT_EQ(blue.materials[0]->Number("SpecularColor", 2), 1.0);
        EXPECT_TRUE(dynamic_cast<const Mesh&>(*red.attribute).layers[0].textures.empty());
        EXPECT_EQ(dynamic_cast<const Mesh&>(*blue.attribute).layers[0].textures.count(kChannelDiffuse), 1u);
    };
    ASSERT_EQ(Run(kPlugEndExport), 0);
}
