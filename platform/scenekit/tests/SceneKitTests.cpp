// The scene kit's standard provider: FBX and COLLADA files read through assimp into kit scenes
// (with what those files carry that does not arrive), the version refusal, our FBX text emitter,
// COLLADA written through assimp and read back, and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include "platform/scenekit/FbxTextEmitter.h"
#include "platform/scenekit/SceneKitFiles.h"
#include "platform/scenekit/SceneKitMatrix.h"
#include "platform/scenekit/tests/SceneKitFixtures.h"

using namespace scenekit;

namespace {

// A folder of its own for one test, removed with everything in it when the object goes out of
// scope. Paths handed out by Write and Path are good only while the object lives, so it is
// declared before whatever reads from them.
class SceneKitFolder {
public:
    SceneKitFolder()
    {
        // A writable array and not a pointer to a literal, because mkdtemp puts the chosen letters
        // in place of the X's.
        char pattern[] = "/tmp/quarn-scenekit-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~SceneKitFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A name may lead into a subfolder, but that folder has to exist already. Writing the same
    // name again replaces the file, which the loops over damaged files rely on.
    std::string Write(const std::string& name, const std::string& contents) const
    {
        const std::string file = path_ + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the contents are
        // on file before the path is handed back.
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Binary mode keeps every byte, NULs included. A file that cannot be opened gives an empty string
// and no error, so callers compare the contents or check the size.
std::string SceneKitRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Searches depth first, the node itself before its children, and returns the first match. Where
// two nodes share a name the later one is not reached this way.
const Node* SceneKitFind(const Node* node, const std::string& name)
{
    if (!node)
        return nullptr;
    if (node->name == name)
        return node;
    for (const Node* child : node->children)
        if (const Node* found = SceneKitFind(child, name))
            return found;
    return nullptr;
}

// The node's matrix in assimp's own reading of the file, as a kit matrix.
XMatrix SceneKitAssimpLocal(const std::string& path, const std::string& name)
{
    Assimp::Importer importer;
    // With pivots preserved, assimp spreads a node's transform over a chain of helper nodes.
    // Turned off, it folds them into the one matrix of the named node, which is what the kit's
    // result is compared with.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // The importer owns the scene it returns, so the numbers are copied out before this function
    // ends.
    const aiScene* scene = importer.ReadFile(path, 0);
    const aiNode* node = scene ? scene->mRootNode->FindNode(name.c_str()) : nullptr;
    if (!node)
        return {};
    const aiMatrix4x4& m = node->mTransformation;
    // assimp's letters are rows and its digits columns, with the translation in a4, b4, c4. The
    // kit has the axes in rows, so the matrix is turned over: a move by (1, 2, 3) lands in
    // elements 12, 13 and 14.
    return {m.a1, m.b1, m.c1, 0, m.a2, m.b2, m.c2, 0, m.a3, m.b3, m.c3, 0, m.a4, m.b4, m.c4, 1};
}

void SceneKitExpectMatrix(const XMatrix& got, const XMatrix& want)
{
    // The tolerance leaves room for the single-precision floats that assimp's matrices hold by
    // default.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << "element " << i;
}

} // namespace

// A polygon's corners held in place up to four and on the heap past them: every way of making,
// growing, copying and moving one keeps the corners in order (the sanitizers see the memory).
TEST(SceneKitPolygon, CornersKeepTheirOrderInPlaceAndOnTheHeap)
{
    // Gives -3, 4, 11, 18 and so on: all different, one of them negative, so a lost, doubled or
    // swapped corner shows.
    const auto corners = [](size_t n) {
        std::vector<int32_t> v;
        for (size_t k = 0; k < n; ++k)
            v.push_back(int32_t(7 * k) - 3);
        return v;
    };
    // The sizes stand on both sides of the in-place limit of four, then go far enough past it that
    // a polygon built one corner at a time has to grow on the heap.
    for (const size_t n : {0u, 1u, 3u, 4u, 5u, 8u, 9u, 33u}) {
        SCOPED_TRACE(n);
        const std::vector<int32_t> want = corners(n);
        PolygonCorners grown;
        for (const int32_t c : want)
            grown.push_back(c);
        EXPECT_TRUE(grown == want);
        EXPECT_EQ(grown.size(), n);
        EXPECT_EQ(std::vector<int32_t>(grown.begin(), grown.end()), want);
        const PolygonCorners fromVector(want);
        EXPECT_TRUE(fromVector == grown);
        // The targets already hold corners, in place for 2 and 4 and on the heap for 6. With the
        // sizes of the outer loop, assignment is tried from either kind of storage into either
        // kind.
        for (const size_t other : {2u, 4u, 6u}) {
            PolygonCorners copied(corners(other)), moved(corners(other));
            copied = grown;
            // Moving from a copy leaves the grown polygon whole for the next round.
            PolygonCorners source = grown;
            moved = std::move(source);
            EXPECT_TRUE(copied == want);
            EXPECT_TRUE(moved == want);
            // The class promises more than the usual "valid but unspecified" state: a moved-from
            // polygon is empty.
            EXPECT_TRUE(source.empty());
            source.push_back(5);  // a moved-from polygon takes corners again
            EXPECT_TRUE(source == std::vector<int32_t>{5});
        }
        PolygonCorners self = grown;
        // Still a plain self-assignment. One that let go of its own corners before copying them
        // would fail here.
        self = *&self;
        EXPECT_TRUE(self == want);
        std::vector<PolygonCorners> table;
        for (int i = 0; i < 20; ++i)  // the table's growth moves its polygons
            table.push_back(fromVector);
        for (const PolygonCorners& p : table)
            EXPECT_TRUE(p == want);
    }
    const PolygonCorners listed{4, 5, 6, 7, 8};
    EXPECT_TRUE(listed == (std::vector<int32_t>{4, 5, 6, 7, 8}));
    // A shorter list with the same beginning must differ, and so must one of equal length whose
    // last corner is another.
    EXPECT_FALSE(listed == (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_FALSE(listed == (PolygonCorners{4, 5, 6, 7, 9}));
}

// Follows one file through the whole reading and checks both what arrives and what is known not
// to. The ASSERT lines guard pointers and sizes that later lines use; the EXPECT lines let the
// rest of the test go on.
TEST(SceneKitImporter, AnFbxFileArrivesAsNodesMeshesMaterialsAndTextures)
{
    SceneKitFolder folder;
    const std::string path = folder.Write("slab.fbx", SceneKitFbxFixture());
    Scene scene;
    ASSERT_TRUE(ReadSceneFile(path, scene));
    const Node* slab = SceneKitFind(scene.root, "slab");
    ASSERT_NE(slab, nullptr);
    ASSERT_EQ(slab->attributeType, kAttributeMesh);
    // The type number and the object's real class are checked separately, since the cast gives
    // null if the attribute is of another class.
    const auto* mesh = dynamic_cast<const Mesh*>(slab->attribute);
    ASSERT_NE(mesh, nullptr);
    // Two polygons, the quad kept whole, each with its own material.
    ASSERT_EQ(mesh->polygons.size(), 2u);
    std::vector<size_t> sizes{mesh->polygons[0].size(), mesh->polygons[1].size()};
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 4}));
    ASSERT_EQ(slab->materials.size(), 2u);
    const Layer* layer = mesh->GetLayer(0);
    ASSERT_TRUE(layer && layer->materials && layer->normals);
    // The polygons are not taken to be in the file's order. Each one is known by its material: the
    // layer's index for the polygon picks an entry in the node's material list, and the name found
    // there says which normal to expect.
    for (size_t p = 0; p < 2; ++p) {
        const int32_t m = layer->materials->index[p];
        ASSERT_GE(m, 0);
        const SurfaceMaterial& material = *slab->materials[size_t(m)];
        // The red quad faces +z, the green one +y: normals follow their polygon.
        double n[3];
        ASSERT_TRUE(mesh->PolygonVertexNormal(p, 0, n));
        if (material.name == "red")
            EXPECT_EQ(n[2], 1.0);
        else
            EXPECT_EQ(n[1], 1.0);
        // An index of 0 or more means that the corner has a UV on the channel, so the coordinates
        // came through with the polygon.
        EXPECT_GE(mesh->TextureUVIndex(p, 0, kChannelDiffuse), 0);
    }
    // Picks the two by name, because the order of the node's material list is not part of what is
    // tested.
    const SurfaceMaterial* red = slab->materials[0]->name == "red" ? slab->materials[0] : slab->materials[1];
    const SurfaceMaterial* clay = red == slab->materials[0] ? slab->materials[1] : slab->materials[0];
    EXPECT_NE(dynamic_cast<const SurfacePhong*>(red), nullptr);
    // The diffuse colour comes multiplied by its factor.
    EXPECT_NEAR(red->Number("DiffuseColor", 0), 0.5, 1e-6);
    // Component 2 is blue, the only part of the fixture's specular colour that is not zero.
    EXPECT_NEAR(red->Number("SpecularColor", 2), 1.0, 1e-6);
    EXPECT_NEAR(red->Number("ShininessExponent"), 30, 1e-6);
    const auto* bark = dynamic_cast<const Texture*>(red->FindProperty("DiffuseColor").GetSrcObject(0));
    const auto* dents = dynamic_cast<const Texture*>(red->FindProperty("Bump").GetSrcObject(0));
    ASSERT_TRUE(bark && dents);
    EXPECT_EQ(bark->fileName, "bark.bmp");
    // Only the end of the name is checked: the fixture gives this texture one path with a folder
    // and one without, and either may be the one that arrives.
    EXPECT_NE(dents->fileName.find("dents.bmp"), std::string::npos);
    // Lambert cannot be told from a model assimp does not know.
    EXPECT_NE(dynamic_cast<const SurfaceLambert*>(clay), nullptr);
    // Both casts are needed, as the one above would also succeed for a class derived from
    // SurfaceLambert.
    EXPECT_EQ(dynamic_cast<const SurfacePhong*>(clay), nullptr);
    // This node hangs under "slab" and not under the root, so finding it also shows that the
    // hierarchy arrived.
    const Node* pivoted = SceneKitFind(scene.root, "pivoted");
    ASSERT_NE(pivoted, nullptr);
    ASSERT_EQ(pivoted->materials.size(), 1u);
    // This is the material whose shading model is "toon"; it must not be taken for a Phong one.
    EXPECT_EQ(dynamic_cast<const SurfacePhong*>(pivoted->materials[0]), nullptr);
    // Normals given by polygon and UVs the same for all do not arrive.
    const auto* flat = dynamic_cast<const Mesh*>(pivoted->attribute);
    ASSERT_TRUE(flat && flat->GetLayer(0));
    EXPECT_EQ(flat->GetLayer(0)->normals, nullptr);
    EXPECT_TRUE(flat->GetLayer(0)->uvs.empty());
}

TEST(SceneKitImporter, TheLclValuesAndTheKeptResidualGiveAssimpsMatrix)
{
    SceneKitFolder folder;
    const std::string path = folder.Write("slab.fbx", SceneKitFbxFixture());
    Scene scene;
    ASSERT_TRUE(ReadSceneFile(path, scene));
    const Node* slab = SceneKitFind(scene.root, "slab");
    ASSERT_NE(slab, nullptr);
    // A plain transform splits into the file's values, with nothing left over.
    const double want[3][3] = {{1, 2, 3}, {10, 20, 30}, {2, 3, 4}};
    const char* names[3] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
    for (int i = 0; i < 3; ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(slab->Number(names[i], c), want[i][c], 1e-4) << names[i] << " " << c;
    // An identity residual means that translation, rotation and scaling alone describe the node.
    SceneKitExpectMatrix(slab->kept, IdentityMatrix());
    // Pivots survive in the residual: kept x local is the matrix assimp gives the node.
    for (const char* name : {"slab", "pivoted", "spot"}) {
        SCOPED_TRACE(name);
        const Node* node = SceneKitFind(scene.root, name);
        ASSERT_NE(node, nullptr);
        SceneKitExpectMatrix(MultiplyMatrices(node->kept, LclMatrix(*node)), SceneKitAssimpLocal(path, name));
    }
}

TEST(SceneKitImporter, LightsArriveWithTheirKindColourConeAndDecayAndNothingElse)
{
    SceneKitFolder folder;
    const std::string path = folder.Write("lights.fbx", SceneKitFbxFixture());
    Scene scene;
    ASSERT_TRUE(ReadSceneFile(path, scene));
    struct SCase {
        const char* node;
        double type, decay;
        double colour[3];
        double intensity;
    };
    // Colour and intensity arrive merged; the merged colour is split back at 1.
    const SCase cases[] = {
        {"spot", 2, 2, {1, 0.5, 0.25}, 200},
        {"bulb", 0, 1, {0.5, 0.5, 0.5}, 100},
        {"sun", 1, 2, {1, 1, 1}, 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.node);
        const Node* node = SceneKitFind(scene.root, c.node);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->attributeType, kAttributeLight);
        const auto* light = dynamic_cast<const Light*>(node->attribute);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->Number("LightType", 0, -1), c.type);
        EXPECT_EQ(light->Number("DecayType", 0, -1), c.decay);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(light->Number("Color", i), c.colour[i], 1e-6);
        EXPECT_NEAR(light->Number("Intensity"), c.intensity, 1e-4);
        // Shadows, far attenuation and the gobo are absent.
        EXPECT_EQ(light->numbers.count("CastShadows"), 0u);
        EXPECT_EQ(light->numbers.count("FarAttenuationEnd"), 0u);
        EXPECT_EQ(light->numbers.count("EnableFarAttenuation"), 0u);
        EXPECT_TRUE(light->Text("FileName").empty());
    }
    // The loop above has already stopped the test if this node were missing or not a light.
    const auto* spot = dynamic_cast<const Light*>(SceneKitFind(scene.root, "spot")->attribute);
    // The cone is the outer angle; the 2010 name beside it is ignored.
    EXPECT_NEAR(spot->Number("Cone angle"), 40, 1e-4);
    // The hot spot is the fixture's InnerAngle.
    EXPECT_NEAR(spot->Number("HotSpot"), 20, 1e-4);
    const auto* old = dynamic_cast<const Light*>(SceneKitFind(scene.root, "oldspot")->attribute);
    ASSERT_NE(old, nullptr);
    // This light has only the older "Cone angle" of 70, and that value does not come through.
    // Rounding first means that a 69.9999 would count as 70 and fail.
    EXPECT_NE(std::lround(old->Number("Cone angle")), 70);
}

TEST(SceneKitImporter, FbxFilesBefore71AreRefused)
{
    // Put together piece by piece because of the NULs inside. It is 23 bytes long and the version
    // follows directly.
    std::string binary = "Kaydara FBX Binary  ";
    binary += '\0';
    binary += "\x1a";
    binary += '\0';
    const auto withVersion = [&](uint32_t v) {
        std::string b = binary;
        // Lowest byte first: 7400 is 0x1CE8 and goes in as E8 1C 00 00.
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i) & 0xff);
        return b;
    };
    struct SCase {
        std::string head;
        int32_t version;
    };
    // Besides both kinds of file, these try a version on the first line, one after extra spaces
    // with a brace behind it, a text without one, and a binary head that ends before its version.
    // Zero means that no version was found.
    const SCase cases[] = {
        {withVersion(7400), 7400}, {withVersion(6100), 6100}, {"FBXVersion: 7000\n", 7000},
        {"; FBX\nFBXHeaderExtension: {\n\tFBXVersion:  6100 }", 6100}, {"no version here", 0},
        {binary.substr(0, 25), 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(FbxFileVersion(c.head.data(), c.head.size()), c.version) << c.head;

    SceneKitFolder folder;
    // 7000 is refused here and 7100 is accepted below, so the two stand on either side of the
    // limit.
    for (const int version : {6100, 7000}) {
        Scene scene;
        EXPECT_FALSE(ReadSceneFile(folder.Write("old.fbx", SceneKitFbxFixture(version)), scene)) << version;
    }
    Scene scene;
    EXPECT_TRUE(ReadSceneFile(folder.Write("new.fbx", SceneKitFbxFixture(7100)), scene));
}

TEST(SceneKitEmitter, TextsNumbersAndContentAreWrittenSafely)
{
    // The lengths cover each remainder by three: one byte over ends in two equals signs, two bytes
    // over in one, and a whole group in none.
    const std::pair<std::string, std::string> base64[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : base64)
        EXPECT_EQ(EncodeBase64(reinterpret_cast<const unsigned char*>(in.data()), in.size()), out);
    // A name cannot end its text early or break the line.
    EXPECT_EQ(FbxTextEmitter::Text("a\"b\nc"), "\"a&quot;b c\"");
    // The shortest text that reads back as the same double, not its long decimal expansion.
    EXPECT_EQ(FbxTextEmitter::Number(0.1), "0.1");
    // FBX text has no spelling for a value that is not finite, so zero is written; the infinity in
    // the array below goes the same way.
    EXPECT_EQ(FbxTextEmitter::Number(std::nan("")), "0");

    SceneKitFolder folder;
    std::vector<unsigned char> data(200);
    // Steps of 7 do not repeat within 200 bytes, so a piece cut at the wrong place cannot look
    // like the right one.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    {
        std::FILE* file = std::fopen(folder.Path("c.txt").c_str(), "wb");
        // The test opens and closes the file itself; the emitter only writes to it. Closing before
        // the text is read matters, since buffered output might not be on file yet.
        ASSERT_NE(file, nullptr);
        FbxTextEmitter out(file);
        out.Begin("Video");
        out.Content(data);
        out.Array("a", std::vector<double>{1.5, -2, std::numeric_limits<double>::infinity()});
        out.End();
        EXPECT_TRUE(out.Good());
        std::fclose(file);
    }
    const std::string text = SceneKitRead(folder.Path("c.txt"));
    // Pieces of 76 characters, each a whole number of groups.
    EXPECT_NE(text.find("\tContent: \"" + EncodeBase64(data.data(), 57) + "\",\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + EncodeBase64(data.data() + 171, 29) + "\"\n"), std::string::npos) << text;
    // The array stands one tab in because it is written between Begin and End, and its values
    // stand one tab further.
    EXPECT_NE(text.find("a: *3 {\n\t\ta: 1.5,-2,0\n\t}"), std::string::npos) << text;
}

// Writes a scene built by hand, then reads it twice: through assimp directly, to see what the file
// holds, and through the kit, to see what a user gets back. The hand-built scene stays alive to
// the end, because its matrix is the one compared with.
TEST(SceneKitCollada, AKitSceneWrittenAsColladaReadsBackThroughAssimpAndTheImporter)
{
    Scene scene;
    scene.name = "Exported_from_Quarn";
    Node* node = scene.Make<Node>("Rock");
    scene.root->children.push_back(node);
    auto* mesh = scene.Make<Mesh>();
    node->attribute = mesh;
    node->attributeType = kAttributeMesh;
    mesh->controlPoints = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    // A unit square cut along the diagonal from corner 0 to corner 2.
    mesh->polygons = {{0, 1, 2}, {0, 2, 3}};
    mesh->layers.resize(1);
    auto* material = scene.Make<SurfacePhong>("Material");
    material->Set("DiffuseColor", {0.25, 0.5, 0.75});
    material->Set("SpecularColor", {0.75, 0.5, 0.25});
    node->materials.push_back(material);
    auto element = std::make_unique<LayerElementMaterial>();
    // One entry serves every polygon, so no index for each of them is given.
    element->mapping = kMapAllSame;
    element->objects.push_back(material);
    mesh->layers[0].materials = std::move(element);
    // Both pictures are put on, although only the diffuse one is expected to come back.
    for (const int32_t channel : {kChannelDiffuse, kChannelBump}) {
        auto* texture = scene.Make<Texture>("t");
        texture->fileName = channel == kChannelBump ? "bump.bmp" : "diffuse.bmp";
        mesh->layers[0].textures[channel].objects.push_back(texture);
    }
    // A sheared placement: the residual must carry it back.
    node->Set("Lcl Translation", {1, 2, 3});
    // Row by row, the y axis becomes (0.5, 1, 0), so the point (0, 1, 0) goes to (0.5, 1, 0).
    // Position, rotation and scaling together cannot express such a slant for a node with neither
    // rotation nor scaling.
    node->kept = {1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The same name twice on purpose: ids in a COLLADA document have to be unique, so the writer
    // must tell the two nodes apart.
    for (const char* name : {"Light node", "Light node"}) {
        Node* lamp = scene.Make<Node>(name);
        auto* light = scene.Make<Light>("Light");
        light->Set("LightType", {2});
        light->Set("Cone angle", {30});
        light->Set("Color", {1, 0, 0});
        light->Set("DecayType", {1});
        lamp->attribute = light;
        lamp->attributeType = kAttributeLight;
        scene.root->children.push_back(lamp);
    }
    SceneKitFolder folder;
    const std::string path = folder.Path("rock.dae");
    ASSERT_TRUE(WriteSceneFile(path, "dae", scene));

    Assimp::Importer importer;
    // No post-processing flags are given, so the mesh and face counts below are the importer's
    // own, with nothing joined or triangulated afterwards.
    const aiScene* read = importer.ReadFile(path, 0);
    ASSERT_NE(read, nullptr) << importer.GetErrorString();
    ASSERT_EQ(read->mNumMeshes, 1u);
    EXPECT_EQ(read->mMeshes[0]->mNumFaces, 2u);
    const aiMaterial* m = read->mMaterials[read->mMeshes[0]->mMaterialIndex];
    // A channel with a picture writes the picture in place of the colour.
    aiColor3D specular;
    // The specular channel has no picture, so its colour is still there to be read.
    ASSERT_EQ(m->Get(AI_MATKEY_COLOR_SPECULAR, specular), AI_SUCCESS);
    EXPECT_NEAR(specular.r, 0.75, 1e-6);
    aiString file;
    ASSERT_EQ(m->GetTexture(aiTextureType_DIFFUSE, 0, &file), AI_SUCCESS);
    EXPECT_NE(std::string(file.C_Str()).find("diffuse.bmp"), std::string::npos);
    // COLLADA has no bump slot.
    EXPECT_EQ(m->GetTextureCount(aiTextureType_HEIGHT) + m->GetTextureCount(aiTextureType_NORMALS), 0u);
    // Both lights arrive, each on its own node; the cone goes as the inner cone.
    ASSERT_EQ(read->mNumLights, 2u);
    // One side is a std::string, so the characters are compared and not the addresses.
    EXPECT_NE(std::string(read->mLights[0]->mName.C_Str()), read->mLights[1]->mName.C_Str());
    // assimp gives cone angles in radians: 30 degrees is about 0.5236.
    EXPECT_NEAR(read->mLights[0]->mAngleInnerCone, 30 * 3.141592653589793 / 180, 1e-4);

    Scene back;
    ASSERT_TRUE(ReadSceneFile(path, back));
    const Node* rock = SceneKitFind(back.root, "Rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->materials.size(), 1u);
    EXPECT_NE(dynamic_cast<const SurfacePhong*>(rock->materials[0]), nullptr);
    // The products are compared and not the parts, because the reader may divide the same matrix
    // differently between the residual and the Lcl values.
    SceneKitExpectMatrix(MultiplyMatrices(rock->kept, LclMatrix(*rock)), MultiplyMatrices(node->kept, LclMatrix(*node)));
    EXPECT_GT(std::fabs(rock->kept[4]), 0.1) << "the shear is in the residual";
    // assimp names COLLADA nodes by their ids; both lights arrive, each on its node.
    int lights = 0;
    // Goes over the children because the lights' names have changed on the way. The rock is a
    // child as well, but its attribute is no light and is passed over.
    for (const Node* lamp : back.root->children) {
        const auto* light = dynamic_cast<const Light*>(lamp->attribute);
        if (!light)
            continue;
        ++lights;
        EXPECT_EQ(light->Number("LightType"), 2);
        EXPECT_EQ(light->Number("DecayType"), 1);
        // The cone angle was written as the inner cone, so its 30 degrees return as the hot spot.
        EXPECT_NEAR(light->Number("HotSpot"), 30, 1e-3);
        EXPECT_NEAR(light->Number("Color", 0), 1, 1e-6);
    }
    EXPECT_EQ(lights, 2);
}

// Most calls here ignore the result, since a damaged file may be refused or may still be readable.
// What counts is that the reader returns at all, without a crash or an uncaught exception.
TEST(SceneKitImporter, DamagedFilesAreRefusedOrReadWithoutFault)
{
    SceneKitFolder folder;
    // A COLLADA file of our own writing as the second sample.
    Scene sample;
    Node* node = sample.Make<Node>("n");
    sample.root->children.push_back(node);
    auto* mesh = sample.Make<Mesh>();
    mesh->controlPoints = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    mesh->polygons = {{0, 1, 2}};
    node->attribute = mesh;
    node->attributeType = kAttributeMesh;
    ASSERT_TRUE(WriteSceneFile(folder.Path("s.dae"), "dae", sample));
    const std::pair<std::string, std::string> samples[] = {
        {"cut.fbx", SceneKitFbxFixture()},
        {"cut.dae", SceneKitRead(folder.Path("s.dae"))},
    };
    for (const auto& [name, whole] : samples) {
        // An empty sample would let both loops below run zero times and the test pass without
        // trying anything.
        ASSERT_GT(whole.size(), 500u);
        // Gives at most 97 positions whatever the sample's size: 9700 bytes make a step of 101.
        // The added 1 keeps the step from being zero.
        const size_t step = whole.size() / 97 + 1;
        // The first cut is at 0, so an empty file is among those tried.
        for (size_t cut = 0; cut < whole.size(); cut += step) {
            Scene scene;
            (void)ReadSceneFile(folder.Write(name, whole.substr(0, cut)), scene);
        }
        // Damaged bytes: braces, quotes and digits turned into others.
        for (size_t at = 7; at < whole.size(); at += step) {
            // A fresh copy each time, so only one byte is wrong in any file.
            std::string damaged = whole;
            damaged[at] = "{}\"<>9-*"[at % 8];
            Scene scene;
            (void)ReadSceneFile(folder.Write(name, damaged), scene);
        }
    }
    Scene scene;
    EXPECT_FALSE(ReadSceneFile(folder.Path("missing.fbx"), scene));
    EXPECT_FALSE(ReadSceneFile(folder.Write("empty.dae", ""), scene));
}

// The pictures an FBX file carries come out into the media folder its reader gives, never beside
// the file; without a folder they stay in the file.
TEST(SceneKitImporter, AnEmbeddedPictureComesOutIntoTheReadersMediaFolderUnderItsLastNameOnly)
{
    SceneKitFolder folder;
    std::filesystem::create_directories(folder.Path("maps"));
    std::filesystem::create_directories(folder.Path("media"));
    std::filesystem::create_directories(folder.Path("other"));
    const std::string picture = folder.Write("maps/wood.bmp", "BM-wood");
    const std::string other = folder.Write("other/wood.bmp", "BM-other-wood");
    Scene scene;
    // Asks the writer to put the pictures' bytes into the FBX file, not just their names.
    scene.settings["Export|AdvOptGrp|Fbx|EMBEDDED"] = true;
    Node* node = scene.Make<Node>("plank");
    scene.root->children.push_back(node);
    auto* mesh = scene.Make<Mesh>();
    mesh->controlPoints = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    mesh->polygons = {{0, 1, 2}};
    mesh->layers.resize(1);
    node->attribute = mesh;
    node->attributeType = kAttributeMesh;
    auto* material = scene.Make<SurfaceLambert>("wood");
    node->materials.push_back(material);
    auto* texture = scene.Make<Texture>("grain");
    // A name that climbs out of its folder: only its last part is used.
    texture->fileName = folder.Path("maps/../maps/wood.bmp");
    material->sources["DiffuseColor"] = texture;
    // A second picture of the same last name, from another folder.
    auto* bump = scene.Make<Texture>("knots");
    bump->fileName = other;
    material->sources["Bump"] = bump;
    const std::string path = folder.Path("plank.fbx");
    ASSERT_TRUE(WriteSceneFile(path, "fbx", scene));
    // With the originals gone, the bytes found after reading can have come only from the FBX file.
    std::filesystem::remove(picture);
    std::filesystem::remove(other);

    Scene back;
    // Has to be set before reading, as the pictures are taken out during it.
    back.mediaFolder = folder.Path("media");
    ASSERT_TRUE(ReadSceneFile(path, back));
    const Node* plank = SceneKitFind(back.root, "plank");
    ASSERT_TRUE(plank && plank->materials.size() == 1);
    const auto* grain = dynamic_cast<const Texture*>(plank->materials[0]->FindProperty("DiffuseColor").GetSrcObject(0));
    const auto* knots = dynamic_cast<const Texture*>(plank->materials[0]->FindProperty("Bump").GetSrcObject(0));
    ASSERT_TRUE(grain && knots);
    // The parent must be the media folder itself, so the pictures lie directly in it and neither
    // above it nor in a subfolder.
    EXPECT_EQ(std::filesystem::path(grain->fileName).parent_path(), std::filesystem::path(folder.Path("media")));
    EXPECT_EQ(std::filesystem::path(knots->fileName).parent_path(), std::filesystem::path(folder.Path("media")));
    // Both end in wood.bmp, so under one name the second would overwrite the first. The contents
    // checked next show that each name leads to its own picture.
    EXPECT_NE(grain->fileName, knots->fileName);
    EXPECT_EQ(SceneKitRead(grain->fileName), "BM-wood");
    EXPECT_EQ(SceneKitRead(knots->fileName), "BM-other-wood");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("plank.fbm"))) << "nothing beside the user's file";

    // Without a media folder nothing is written anywhere and the names stay the file's.
    Scene kept;
    // The file name alone is compared, and nothing must exist at the path, because the original
    // was removed and no picture was taken out.
    ASSERT_TRUE(ReadSceneFile(path, kept));
    plank = SceneKitFind(kept.root, "plank");
    ASSERT_TRUE(plank && plank->materials.size() == 1);
    grain = dynamic_cast<const Texture*>(plank->materials[0]->FindProperty("DiffuseColor").GetSrcObject(0));
    ASSERT_NE(grain, nullptr);
    EXPECT_EQ(std::filesystem::path(grain->fileName).filename(), "wood.bmp");
    EXPECT_FALSE(std::filesystem::exists(grain->fileName));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("plank.fbm")));

    // A folder made on use: at the first picture a file carries, never for a file without one.
    Scene onUse;
    // The X's are a pattern to be filled in. Once a picture needs the folder, the reader makes it,
    // puts its real name into mediaFolder and clears the flag.
    onUse.mediaFolder = folder.Path("made-XXXXXX");
    onUse.mediaFolderOnUse = true;
    ASSERT_TRUE(ReadSceneFile(path, onUse));
    EXPECT_FALSE(onUse.mediaFolderOnUse);
    EXPECT_TRUE(std::filesystem::is_directory(onUse.mediaFolder));
    // Path("x") serves only to name the test's folder: its parent is that folder, where the new
    // one must lie.
    EXPECT_EQ(std::filesystem::path(onUse.mediaFolder).parent_path(), std::filesystem::path(folder.Path("x")).parent_path());
    // The same scene is written once more, now with only the pictures' names, so the reader meets
    // textures but no picture bytes.
    scene.settings["Export|AdvOptGrp|Fbx|EMBEDDED"] = false;
    const std::string bare = folder.Path("bare.fbx");
    ASSERT_TRUE(WriteSceneFile(bare, "fbx", scene));
    Scene none;
    none.mediaFolder = folder.Path("none-XXXXXX");
    none.mediaFolderOnUse = true;
    ASSERT_TRUE(ReadSceneFile(bare, none));
    EXPECT_TRUE(none.mediaFolderOnUse) << "no picture, no folder";
    // The pattern is untouched, X's included, so the same settings could still make a folder
    // later.
    EXPECT_EQ(none.mediaFolder, folder.Path("none-XXXXXX"));
}

TEST(SceneKitImporter, BinaryFbxFilesAreReadAndTheirOldVersionsRefused)
{
    SceneKitFolder folder;
    Scene scene;
    ASSERT_TRUE(ReadSceneFile(folder.Write("tri.fbx", SceneKitBinaryFbxFixture()), scene));
    const Node* tri = SceneKitFind(scene.root, "tri");
    ASSERT_NE(tri, nullptr);
    const auto* mesh = dynamic_cast<const Mesh*>(tri->attribute);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->polygons.size(), 1u);
    // The index list 0, 1, -3 is one triangle, as -3 closes it with corner 2.
    EXPECT_EQ(mesh->polygons[0].size(), 3u);
    // The z part of the move, the last of the three doubles in the fixture's property.
    EXPECT_NEAR(tri->Number("Lcl Translation", 2), 6, 1e-9);
    for (const uint32_t version : {6100u, 7000u}) {
        Scene old;
        EXPECT_FALSE(ReadSceneFile(folder.Write("old.fbx", SceneKitBinaryFbxFixture(version)), old)) << version;
    }
    const std::string whole = SceneKitBinaryFbxFixture();
    // Each position serves twice: the file is cut there, and in a whole copy the byte there is
    // overwritten. In the top byte of a 32-bit field, 0xff makes the value at least 4278190080,
    // far past the end of so small a file.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        Scene cutScene;
        (void)ReadSceneFile(folder.Write("cut.fbx", whole.substr(0, cut)), cutScene);
        std::string damaged = whole;
        damaged[cut] = char(0xff); // a length or offset of the greatest size
        Scene damagedScene;
        (void)ReadSceneFile(folder.Write("bad.fbx", damaged), damagedScene);
    }
}

// Compares one reading with the next and not with the fixture. What the first reading drops is no
// concern here; the test is that writing and reading again lose nothing more.
TEST(SceneKitWriter, AReadSceneWrittenAgainReadsBackTheSame)
{
    SceneKitFolder folder;
    Scene first;
    ASSERT_TRUE(ReadSceneFile(folder.Write("slab.fbx", SceneKitFbxFixture()), first));
    ASSERT_TRUE(WriteSceneFile(folder.Path("again.fbx"), "fbx", first));
    Scene second;
    ASSERT_TRUE(ReadSceneFile(folder.Path("again.fbx"), second));
    for (const char* name : {"slab", "pivoted", "spot", "bulb", "sun"}) {
        SCOPED_TRACE(name);
        const Node* a = SceneKitFind(first.root, name);
        const Node* b = SceneKitFind(second.root, name);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->attributeType, b->attributeType);
        // The whole placement is compared, so a pivot held in the residual has to survive the
        // writing too.
        SceneKitExpectMatrix(MultiplyMatrices(b->kept, LclMatrix(*b)), MultiplyMatrices(a->kept, LclMatrix(*a)));
        if (const auto* meshA = dynamic_cast<const Mesh*>(a->attribute)) {
            const auto* meshB = dynamic_cast<const Mesh*>(b->attribute);
            ASSERT_NE(meshB, nullptr);
            EXPECT_EQ(meshA->polygons.size(), meshB->polygons.size());
            // The loop uses one index for both lists, so their sizes must agree first.
            ASSERT_EQ(a->materials.size(), b->materials.size());
            for (size_t m = 0; m < a->materials.size(); ++m) {
                EXPECT_EQ(a->materials[m]->name, b->materials[m]->name);
                // Compares the kind of material on both sides, so a plain one must not come back
                // as Phong either.
                EXPECT_EQ(dynamic_cast<const SurfacePhong*>(a->materials[m]) != nullptr,
                          dynamic_cast<const SurfacePhong*>(b->materials[m]) != nullptr);
                // The red material was read as 0.5, already multiplied by its factor. If writing
                // applied the factor again, 0.25 would come back.
                EXPECT_NEAR(a->materials[m]->Number("DiffuseColor", 0), b->materials[m]->Number("DiffuseColor", 0), 1e-6);
                EXPECT_EQ(a->materials[m]->sources.size(), b->materials[m]->sources.size());
            }
            // Each polygon keeps its material and its normal.
            for (size_t p = 0; p < meshA->polygons.size(); ++p) {
                const Layer* la = meshA->GetLayer(0);
                const Layer* lb = meshB->GetLayer(0);
                ASSERT_TRUE(la && lb);
                if (la->materials)
                    EXPECT_EQ(a->materials[size_t(la->materials->index[p])]->name,
                              b->materials[size_t(lb->materials->index[p])]->name);
                double na[3], nb[3];
                EXPECT_EQ(meshA->PolygonVertexNormal(p, 0, na), meshB->PolygonVertexNormal(p, 0, nb));
            }
        }
        if (const auto* lightA = dynamic_cast<const Light*>(a->attribute)) {
            const auto* lightB = dynamic_cast<const Light*>(b->attribute);
            ASSERT_NE(lightB, nullptr);
            // The intensity is the telling one: the reader splits it from a merged colour, so the
            // writer has to store the two such that the next reading splits them alike.
            for (const char* property : {"LightType", "DecayType", "Intensity", "Cone angle"})
                EXPECT_NEAR(lightA->Number(property), lightB->Number(property), 1e-4) << property;
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(lightA->Number("Color", i), lightB->Number("Color", i), 1e-6);
        }
    }
}
