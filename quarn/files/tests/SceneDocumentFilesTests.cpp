// Saving and opening scene documents through the document window: a scene of every object kind
// comes back record for record, a failed save keeps the previous file, damaged files give an
// error and the default scene, and the folders the dialogs remember.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/appl/Appl.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "fulcrum/core/ResTypeTableVl6.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/FileDialogs.h"
#include "platform/WinShim.h"
#include "quarn/shell/MakeMovieOutput.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/geometry/3dCircle.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/3dPlane.h"
#include "quarn/geometry/3dPyramid.h"
#include "quarn/geometry/3dSlab.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dSquare.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/MeshFillers.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/sky/3dSky.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/TreeDataTable.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/3dBlob.h"

namespace {

template <class T>
C3dObject* NewSceneFilesObject()
{
    return NewValidEntity<T>();
}

C3dObject* NewSceneFilesMesh()
{
    auto* mesh = NewValidEntity<C3dTriangleMesh>();
    if (!mesh)
        return nullptr;
    const C3dVector up(0, 1, 0);
    if (AddTriangleWithNormals(*mesh, C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1), up, up, up) ||
        AddTriangleWithNormals(*mesh, C3dVector(1, 0, 0), C3dVector(1, 0, 1), C3dVector(0, 0, 1), up, up, up)) {
        delete mesh;
        return nullptr;
    }
    return mesh;
}

// A torus as the torus command makes it: both radii set.
C3dObject* NewSceneFilesTorus()
{
    auto* torus = NewValidEntity<C3dTorus>();
    if (torus) {
        torus->SetMajorRadius(1.0);
        torus->SetMinorRadius(0.25);
    }
    return torus;
}

C3dObject* NewSceneFilesTerrain()
{
    auto* terrain = NewValidEntity<C3dHeightField>();
    if (terrain && terrain->InitGrid(nullptr) != kNoErr) {
        delete terrain;
        return nullptr;
    }
    if (terrain)
        terrain->UpdateBounds();
    return terrain;
}

using SRecordKey = std::tuple<uint32_t, uint32_t, std::string>;

// Every entity's record as it writes it, by family, type and name.
std::map<SRecordKey, std::vector<uint8_t>> SceneRecords(const C3dBaseSys& database)
{
    std::map<SRecordKey, std::vector<uint8_t>> records;
    for (uint32_t i = 0; i < database.Count(); ++i) {
        const C3dBase* entity = database.Entity(i);
        std::vector<uint8_t> bytes(entity->PersistentSize());
        uint32_t offset = 0;
        EXPECT_EQ(entity->WriteRecord(bytes.data(), uint32_t(bytes.size()), offset), kNoErr) << entity->Name();
        bytes.resize(offset);
        // The marks of stale cached bounds in an object's flag word are no part of the scene.
        if (dynamic_cast<const C3dObject*>(entity) && bytes.size() >= C3dBase::kHeaderSize + 8) {
            uint32_t flags;
            std::memcpy(&flags, &bytes[C3dBase::kHeaderSize + 4], 4);
            flags &= ~uint32_t(C3dObject::kWorldBoundsStale | C3dObject::kFrameBoundsStale);
            std::memcpy(&bytes[C3dBase::kHeaderSize + 4], &flags, 4);
        }
        const SRecordKey key{entity->FamilyCode(), entity->TypeCode(), entity->Name()};
        EXPECT_EQ(records.count(key), 0u) << "names are unique in the test scene: " << entity->Name();
        records[key] = std::move(bytes);
    }
    return records;
}

std::string SceneFilesCodeText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(code >> (24 - 8 * i));
    return text;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every saved record comes back byte for byte, and opening adds none but the sky's HDRI image
// record and the HDRI light made for it (that light is never written).
void ExpectSameRecords(const std::map<SRecordKey, std::vector<uint8_t>>& saved,
                       const std::map<SRecordKey, std::vector<uint8_t>>& opened)
{
    for (const auto& [key, savedBytes] : saved) {
        const auto [family, type, name] = key;
        if (family == FourCC("lght") && type == FourCC("hdri"))
            continue;
        const auto found = opened.find(key);
        if (found == opened.end()) {
            ADD_FAILURE() << "missing " << SceneFilesCodeText(family) << " " << SceneFilesCodeText(type) << " " << name;
            continue;
        }
        const std::vector<uint8_t>& back = found->second;
        // A camera that reads its record takes main flags 0x100000 and 0x8000000 and attribute
        // flag 0x400000.
        std::vector<uint8_t> bytes = savedBytes;
        if (family == FourCC("camr") && bytes.size() >= 276) {
            uint32_t flags[2];
            std::memcpy(flags, bytes.data() + 268, 8);
            flags[0] |= 0x100000u | 0x8000000u;
            flags[1] |= 0x400000u;
            std::memcpy(bytes.data() + 268, flags, 8);
        }
        size_t differs = 0;
        while (differs < back.size() && differs < bytes.size() && back[differs] == bytes[differs])
            ++differs;
        EXPECT_TRUE(back == bytes) << SceneFilesCodeText(family) << " " << SceneFilesCodeText(type) << " " << name
                                   << ": sizes " << bytes.size() << " / " << back.size() << ", first difference at "
                                   << differs << " words " << std::hex
                                   << (differs + 4 <= bytes.size() ? *reinterpret_cast<const uint32_t*>(&bytes[differs & ~size_t(3)]) : 0)
                                   << " / " << (differs + 4 <= back.size() ? *reinterpret_cast<const uint32_t*>(&back[differs & ~size_t(3)]) : 0) << std::dec;
    }
    for (const auto& [key, bytes] : opened)
        if (!saved.count(key) && std::get<0>(key) != FourCC("HDRI") && std::get<1>(key) != FourCC("hdri"))
            ADD_FAILURE() << "not saved: " << SceneFilesCodeText(std::get<0>(key)) << " "
                          << SceneFilesCodeText(std::get<1>(key)) << " " << std::get<2>(key);
}

// Each entity's own material record and the keys of its timelines, by entity name: what the
// records compared above do not hold (the material and the key tables are resources of their
// own).
struct SSceneExtras {
    std::vector<float> material;   // refraction, the first colour channel's constant
    std::vector<std::pair<int32_t, std::vector<double>>> keys;   // channel, key times
    bool operator==(const SSceneExtras&) const = default;
};
std::map<std::string, SSceneExtras> SceneExtras(C3dBaseSys& database)
{
    std::map<std::string, SSceneExtras> extras;
    for (uint32_t i = 0; i < database.Count(); ++i) {
        auto* entity = dynamic_cast<C3dAnimBase*>(database.Entity(i));
        if (!entity)
            continue;
        SSceneExtras& e = extras[entity->Name()];
        if (auto* object = dynamic_cast<C3dObject*>(entity))
            if (auto* material = dynamic_cast<C3dMaterial*>(object->Material())) {
                const C3dColor& c = material->ColorChannel(0).constantA;
                e.material = {material->refract, float(c.r), float(c.g), float(c.b)};
            }
        w3dCTimelineList& timelines = entity->Timelines();
        for (uint32_t c = 0; c < timelines.Count(); ++c) {
            w3dCTimelineBase* timeline = timelines.Timeline(int32_t(c));
            if (!timeline || timeline->KeyCount() == 0)
                continue;
            std::vector<double> times;
            for (uint32_t k = 0; k < timeline->KeyCount(); ++k)
                times.push_back(timeline->KeyAt(int32_t(k))->time);
            e.keys.emplace_back(int32_t(c), times);
        }
    }
    return extras;
}

constexpr int32_t kSceneFilesPositionChannel = 2;

// The inflated bytes of the entry of that id in a scene file; empty when it has none.
std::vector<uint8_t> SceneFileEntry(const std::string& path, int32_t id)
{
    CQuarnDataFile6 file(CFileSp(path.c_str()));
    CResTypeTableVl6* table = nullptr;
    if (file.Open(CFile::kPermRead, nullptr) || file.Init(CFile::kPermRead, nullptr) ||
        !file.GetResTypeTableVl6(nullptr, table) || !table)
        return {};
    for (uint32_t i = 0; i < table->Used(); ++i)
        if (table->GetEntry(i)->Identity() == id) {
            std::vector<uint8_t> bytes(file.EntrySize(i));
            if (!bytes.empty() && file.ReadEntry(i, reinterpret_cast<char*>(bytes.data())) != kNoErr)
                return {};
            return bytes;
        }
    return {};
}

class SceneDocumentFilesTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        savedLights_ = C3dDocument::sLightMakers;
        savedSky_ = C3dDocument::sSkyServices;
        savedFolders_ = CQuarn3dDocument::sRememberedFolders;
        InstallDocumentLightMakers();
        savedMaterialCreator_ = C3dObject::sMaterialCreator;
        InstallSceneFileServices();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? config : "";
        hadConfig_ = config != nullptr;
        setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
        platform::ResetWindowing();
        windowEnv_ = std::make_unique<CResourceEnv>(
            CFileSp(Path("window.res").c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
            CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, false);
        ASSERT_TRUE(windowEnv_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        window_ = std::make_unique<CDocWindow>(function_.get(), windowEnv_.get());
        ASSERT_EQ(window_->SetupDialog(nullptr), kNoErr);
        CDocWindow::sDocWindow = window_.get();
        ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    }
    void TearDown() override
    {
        CDocWindow::sDocWindow = nullptr;
        window_.reset();
        function_.reset();
        windowEnv_.reset();
        // The program's picture list lives in this test's spool system.
        DestroyPictureList();
        platform::ResetWindowing();
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        CQuarn3dDocument::sRememberedFolders = savedFolders_;
        C3dObject::sMaterialCreator = savedMaterialCreator_;
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        ScratchApplTest::TearDown();
    }
    CQuarn3dDocument& Doc() { return window_->Document(); }

    // Makes the object through the window's create path, with a new material, under a unique name.
    C3dObject* Make(C3dObject* (*creator)(), const char* name)
    {
        C3dObject* made = nullptr;
        EXPECT_EQ(window_->CommandHost().CreateObject(made, creator, 1), kNoErr) << name;
        if (made)
            made->SetName(name);
        return made;
    }

    // A scene with every kind of object the program saves, keys, a group, tracking and a sky
    // that differs from the default.
    void BuildEveryKind()
    {
        struct Kind {
            C3dObject* (*creator)();
            const char* name;
        };
        const Kind kinds[] = {
            {&NewSceneFilesObject<C3dSphere>, "a sphere"},
            {&NewSceneFilesObject<C3dCube>, "a cube"},
            {&NewSceneFilesObject<C3dCone>, "a cone"},
            {&NewSceneFilesObject<C3dCylinder>, "a cylinder"},
            {&NewSceneFilesObject<C3dPlane>, "a plane"},
            {&NewSceneFilesObject<C3dPyramid>, "a pyramid"},
            {&NewSceneFilesObject<C3dSlab>, "a slab"},
            {&NewSceneFilesObject<C3dSquare>, "a square"},
            {&NewSceneFilesObject<C3dCircle>, "a circle"},
            {&NewSceneFilesTorus, "a torus"},
            {&NewSceneFilesObject<C3dPath>, "a path"},
            {&NewSceneFilesObject<C3dBlob>, "a metaball"},
            {&NewSceneFilesMesh, "a mesh"},
            {&NewSceneFilesTerrain, "a terrain"},
        };
        std::vector<C3dObject*> made;
        for (const Kind& k : kinds) {
            C3dObject* object = Make(k.creator, k.name);
            ASSERT_NE(object, nullptr) << k.name;
            made.push_back(object);
        }
        // The lights as the create palette's light commands make them.
        CLightCommandHost lightHost;
        for (const char* element : {"radial light", "spotlight", "square spotlight", "parallel light",
                                    "round parallel light", "distant light", "parallel light round",
                                    "dome light sphere"}) {
            std::set<const C3dBase*> before;
            for (uint32_t i = 0; i < Doc().Database()->Count(); ++i)
                before.insert(Doc().Database()->Entity(i));
            ASSERT_EQ(CreateLightCommand(window_->CommandHost(), lightHost, element), kNoErr) << element;
            C3dBase* light = nullptr;
            for (uint32_t i = 0; i < Doc().Database()->Count(); ++i)
                if (!before.count(Doc().Database()->Entity(i)))
                    light = Doc().Database()->Entity(i);
            ASSERT_NE(light, nullptr) << element;
            light->SetName(element);
        }
        // Two trees of the create command, each with tree data of its own, and a third that
        // shares the second's.
        for (const char* name : {"a tree", "another tree", "a tree sharing"}) {
            std::set<const C3dBase*> before;
            for (uint32_t i = 0; i < Doc().Database()->Count(); ++i)
                before.insert(Doc().Database()->Entity(i));
            ASSERT_EQ(CreateTreeCommand(window_->CommandHost()), kNoErr) << name;
            C3dTree* tree = nullptr;
            for (uint32_t i = 0; i < Doc().Database()->Count(); ++i)
                if (!before.count(Doc().Database()->Entity(i)))
                    tree = dynamic_cast<C3dTree*>(Doc().Database()->Entity(i));
            ASSERT_NE(tree, nullptr) << name;
            tree->SetName(name);
            if (std::strcmp(name, "a tree sharing") == 0)
                tree->SetTreeData(dynamic_cast<C3dTree*>(Doc().Database()->FindByName("another tree"))->TreeData());
        }
        // Every object's own material told apart from the others.
        float n = 1.0f;
        for (C3dObject* object : made)
            if (auto* material = dynamic_cast<C3dMaterial*>(object->Material())) {
                material->refract = n;
                material->ColorChannel(0).constantA = C3dColor(n / 20.0f, 0.5f, 1.0f - n / 20.0f);
                n += 1.0f;
            }
        // Keys at two times and two places on the sphere's position channel.
        for (double t : {0.0, 2.0}) {
            C34Matrix& m = made[0]->GetTransform().mainMatrix;
            m.m[3][0] = t;
            m.m[3][1] = 3.0 * t;
            m.m[3][2] = -t;
            uint8_t changed = 0;
            ASSERT_EQ(made[0]->SetKeyAtTime(&t, &changed, kSceneFilesPositionChannel), kNoErr);
            ASSERT_EQ(changed, 1);
        }
        // A group of two members, and a cone that tracks the cube.
        C3dObject* group = Make(&NewSceneFilesObject<C3dGroup>, "a group");
        ASSERT_NE(group, nullptr);
        C3dObject* memberA = Make(&NewSceneFilesObject<C3dSphere>, "member a");
        C3dObject* memberB = Make(&NewSceneFilesObject<C3dCube>, "member b");
        ASSERT_EQ(group->AddChild(memberA), kNoErr);
        ASSERT_EQ(group->AddChild(memberB), kNoErr);
        ASSERT_EQ(made[2]->SetTrackTarget(made[1]), kNoErr);
        ASSERT_NE(Doc().Sky(), nullptr);
        ASSERT_EQ(Doc().RebuildSpools(false), kNoErr);
    }

    std::unique_ptr<CResourceEnv> windowEnv_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDocWindow> window_;
    SDocumentLightMakers savedLights_;
    SDocumentSkyServices savedSky_;
    C3dObject::CMaterialCreator savedMaterialCreator_ = nullptr;
    CQuarn3dDocument::SRememberedFolders savedFolders_;
    std::string savedConfig_;
    bool hadConfig_ = false;
};

} // namespace

TEST(SceneFileNames, ProposedNamesAndSavedExtension)
{
    EXPECT_EQ(ProposedSceneFileName("Terrain 12"), "Terrain 13.vl7");
    EXPECT_EQ(ProposedSceneFileName("Scene 3"), "Scene 4.vl7");
    EXPECT_EQ(ProposedSceneFileName("Take 99"), "Take 100.vl7");
    EXPECT_EQ(ProposedSceneFileName("Valley"), "Valley.vl7");
    EXPECT_EQ(ProposedSceneFileName("99999999999999999999"), "100000000000000000000.vl7");
    EXPECT_EQ(ProposedSceneFileName(""), ".vl7");
    EXPECT_EQ(SceneFilePath("/d/x.txt"), "/d/x.vl7");
    EXPECT_EQ(SceneFilePath("/d/x"), "/d/x.vl7");
    EXPECT_EQ(SceneFilePath("/d.old/x"), "/d.old/x.vl7") << "a dot in a folder name does not count";
    EXPECT_EQ(SceneFilePath("/d/x.vl7"), "/d/x.vl7");
    EXPECT_EQ(SceneFilePath(("/" + std::string(CFileSp::kMaxPath, 'a')).c_str()), "");
    EXPECT_TRUE(IsWin2SceneName(CFileSp("/d/old.VLC")));
    EXPECT_FALSE(IsWin2SceneName(CFileSp("/d.vlc/old")));
}

TEST_F(SceneDocumentFilesTest, EveryKindOfObjectSavesAndOpensRecordForRecord)
{
    BuildEveryKind();
    // Settings the records carry: the render progress, render words, the clock, a family's
    // colour and name.
    const int32_t progress[6] = {4, 3, 120, 64, 0, 0};
    std::copy(std::begin(progress), std::end(progress), Doc().GetRaytraceParm()->progress);
    Doc().GetRaytraceParm()->extraAASamples = 11;
    Doc().Clock().SetFrameRate(25.0);
    Doc().Families().entries[4].colour = 0x123456;
    std::snprintf(Doc().Families().entries[4].name, sizeof Doc().Families().entries[4].name, "rocks");
    const std::string path = Path("every.vl7");
    Doc().SetFileSpec(CFileSp(path.c_str()));
    window_->SetDocumentFlags(CDocWindow::kDocumentChanged);
    // The make-movie dialog names the next movie after the document again once it was saved
    // or opened under a name.
    CUICmFunction movieCommands;
    CMakeMovie movie(&movieCommands, nullptr);
    std::snprintf(movie.record.movieFileName, sizeof movie.record.movieFileName, "%s", "old movie");
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    EXPECT_STREQ(movie.record.movieFileName, "") << "saved";
    std::snprintf(movie.record.movieFileName, sizeof movie.record.movieFileName, "%s", "old movie");
    EXPECT_EQ(window_->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
    EXPECT_STREQ(Doc().GetTitle(), "every");
    EXPECT_EQ(CQuarnDataFile6::IsQuarnDataFile6(CFileSp(path.c_str())), 1);
    // The tracking list: {1, 1, count} and {family, type, id} of the tracker and of its target.
    {
        const std::vector<uint8_t> tracks = SceneFileEntry(path, kVl6TrackListId);
        ASSERT_EQ(tracks.size(), 12u + 24u);
        std::vector<uint32_t> words(9);
        std::memcpy(words.data(), tracks.data(), tracks.size());
        const C3dBase* cone = Doc().Database()->FindByName("a cone");
        const C3dBase* cube = Doc().Database()->FindByName("a cube");
        EXPECT_EQ(words, (std::vector<uint32_t>{1, 1, 1, cone->FamilyCode(), cone->TypeCode(), uint32_t(cone->ResourceId()),
                                                cube->FamilyCode(), cube->TypeCode(), uint32_t(cube->ResourceId())}));
        EXPECT_FALSE(SceneFileEntry(path, kVl6RootListId).empty());
    }
    const auto saved = SceneRecords(*Doc().Database());
    const auto savedExtras = SceneExtras(*Doc().Database());
    ASSERT_EQ(savedExtras.at("a sphere").keys.size(), 1u);

    // The document's tree data as bytes, and which of them each tree shows.
    const auto treeData = [this] {
        std::vector<std::vector<uint8_t>> all;
        C3dTreeDataTable& table = Doc().TreeDataTable();
        for (uint32_t i = 0; i < table.Count(); ++i) {
            std::vector<uint8_t> bytes(table.At(int32_t(i))->PersistentSize());
            uint32_t offset = 0;
            EXPECT_TRUE(table.At(int32_t(i))->WriteTreeData(bytes.data(), uint32_t(bytes.size()), offset));
            all.push_back(bytes);
        }
        return all;
    };
    const auto treeBytes = [this](const char* name) {
        auto* tree = dynamic_cast<C3dTree*>(Doc().Database()->FindByName(name));
        std::vector<uint8_t> bytes;
        if (!tree || !tree->TreeData())
            return bytes;
        bytes.resize(tree->TreeData()->PersistentSize());
        uint32_t offset = 0;
        EXPECT_TRUE(tree->TreeData()->WriteTreeData(bytes.data(), uint32_t(bytes.size()), offset));
        return bytes;
    };
    const auto savedTreeData = treeData();
    ASSERT_EQ(savedTreeData.size(), 2u);
    const auto savedTree = treeBytes("a tree"), savedOther = treeBytes("another tree");

    // The file goes through the window's open like the user's revert.
    ASSERT_EQ(OpenDocument(*window_, CFileSp(path.c_str())), kNoErr);
    EXPECT_STREQ(movie.record.movieFileName, "") << "opened";
    const auto opened = SceneRecords(*Doc().Database());
    ExpectSameRecords(saved, opened);
    EXPECT_EQ(treeData(), savedTreeData) << "every tree data once, equal";
    EXPECT_EQ(treeBytes("a tree"), savedTree);
    EXPECT_EQ(treeBytes("another tree"), savedOther);
    auto* sharing = dynamic_cast<C3dTree*>(Doc().Database()->FindByName("a tree sharing"));
    auto* other = dynamic_cast<C3dTree*>(Doc().Database()->FindByName("another tree"));
    ASSERT_TRUE(sharing && other);
    EXPECT_EQ(sharing->TreeData(), other->TreeData()) << "the shared tree data read once";
    EXPECT_EQ(other->TreeData()->users, 2);
    EXPECT_NE(other->LeafMaterial(), nullptr) << "the leaf material comes back";
    const auto openedExtras = SceneExtras(*Doc().Database());
    for (const auto& [name, e] : savedExtras) {
        const auto found = openedExtras.find(name);
        if (found == openedExtras.end())
            continue;   // reported above
        EXPECT_TRUE(found->second.material == e.material) << name << ": material record";
        EXPECT_TRUE(found->second.keys == e.keys) << name << ": keys";
    }
    // Between its keys the sphere moves as it did.
    auto* sphere = dynamic_cast<C3dObject*>(Doc().Database()->FindByName("a sphere"));
    ASSERT_NE(sphere, nullptr);
    const double midway = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(sphere->EvaluateTransformAtTime(&midway, &changed, -1), kNoErr);
    const C34Matrix& m = sphere->GetTransform().mainMatrix;
    EXPECT_NEAR(m.m[3][0], 1.0, 1e-9);
    EXPECT_NEAR(m.m[3][1], 3.0, 1e-9);
    EXPECT_NEAR(m.m[3][2], -1.0, 1e-9);
    // Hierarchy and tracking come back.
    auto* group = dynamic_cast<C3dObject*>(Doc().Database()->FindByName("a group"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CountChildren(false), 2u);
    auto* cone = dynamic_cast<C3dObject*>(Doc().Database()->FindByName("a cone"));
    ASSERT_NE(cone, nullptr);
    ASSERT_NE(cone->TrackTarget(), nullptr);
    EXPECT_STREQ(cone->TrackTarget()->Name(), "a cube");
    EXPECT_EQ(opened.count({FourCC("sky0"), FourCC("base"), "current sky"}), 1u);
    EXPECT_EQ(Doc().UndoManager().LastAction(), nullptr) << "the undo history is empty";
    // The progress was stored; without the render image beside the scene the next render
    // starts afresh.
    {
        CHolder holder(Doc().GetDocSettings());
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_TRUE(std::equal(std::begin(progress), std::end(progress), Doc().GetDocSettings()->Record()->progress));
    }
    EXPECT_EQ(Doc().GetRaytraceParm()->progress[C3dRaytraceParm::kSavedBlockSize], 16);
    EXPECT_EQ(Doc().GetRaytraceParm()->progress[C3dRaytraceParm::kColumnOffset], 0);
    EXPECT_EQ(Doc().GetRaytraceParm()->extraAASamples, 11);
    EXPECT_EQ(Doc().Clock().FrameRate(), 25.0);
    EXPECT_EQ(Doc().Families().entries[4].colour, 0x123456u);
    EXPECT_STREQ(Doc().Families().entries[4].name, "rocks");
}

// A version-6 file names its entries by id alone. A scene whose objects hold the ids of the
// file's own lists and settings (100 to 400), and groups whose child lists (the group's id
// plus one) would fall on those or on another object's record, saves and opens whole: before,
// a child list replaced the record of the camera that held its id.
TEST_F(SceneDocumentFilesTest, ObjectsHoldingTheFilesOwnIdsSaveAndOpenWhole)
{
    int32_t last = 0;
    for (uint32_t i = 0; i < Doc().Database()->Count(); ++i)
        last = std::max(last, Doc().Database()->Entity(i)->ResourceId());
    const int32_t first = last + 1;
    // Groups whose child lists would take the next id; the camera is the first group's member,
    // so it is written before the second group's list, which wanted the camera's id.
    const std::set<int32_t> groupIds = {first, first + 5, 99, 199, 299, 399};
    const int32_t cameraId = first + 6;
    std::map<int32_t, C3dObject*> byId;
    while (last < 401) {
        const int32_t next = last + 1;
        C3dObject* (*creator)() = groupIds.count(next) ? &NewSceneFilesObject<C3dGroup>
                                  : next == cameraId   ? &NewSceneFilesObject<C3dCamera>
                                                       : &NewSceneFilesObject<C3dSphere>;
        C3dObject* made = Make(creator, ("object " + std::to_string(next)).c_str());
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->ResourceId(), next) << "objects take the database's ids in turn";
        byId[next] = made;
        last = next;
    }
    const std::vector<std::pair<int32_t, int32_t>> members = {
        {first, cameraId}, {first + 5, first + 7}, {99, 100}, {199, 200}, {299, 300}, {399, 400}};
    for (const auto& [group, member] : members)
        ASSERT_EQ(byId[group]->AddChild(byId[member]), kNoErr);
    ASSERT_EQ(Doc().RebuildSpools(false), kNoErr);
    const std::string path = Path("ids.vl7");
    ASSERT_EQ(WriteSceneDocument(Doc(), CFileSp(path.c_str())), kNoErr);
    const auto saved = SceneRecords(*Doc().Database());

    ASSERT_EQ(OpenDocument(*window_, CFileSp(path.c_str())), kNoErr);
    ExpectSameRecords(saved, SceneRecords(*Doc().Database()));
    for (const auto& [group, member] : members) {
        auto* opened = dynamic_cast<C3dObject*>(Doc().Database()->FindByName(("object " + std::to_string(group)).c_str()));
        ASSERT_NE(opened, nullptr) << group;
        ASSERT_EQ(opened->CountChildren(false), 1u) << group;
        EXPECT_EQ(std::string(opened->GetChild(0)->Name()), "object " + std::to_string(member));
    }
    auto* camera = Doc().Database()->FindByName(("object " + std::to_string(cameraId)).c_str());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->FamilyCode(), FourCC("camr"));
}

namespace {
// Lowers the process's file-size limit for the test's lifetime: a write past it stops short and
// then fails as on a full disk (the signal it raises is ignored).
class CFileSizeLimitFiles {
public:
    explicit CFileSizeLimitFiles(rlim_t bytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~CFileSizeLimitFiles()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool Set() const { return set_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool set_ = false;
};

// What is in the folder but the test's own files.
std::vector<std::string> LeftoversFiles(const std::string& folder, const std::string& stem)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(stem, 0) == 0 && entry.path().filename().string() != stem)
            found.push_back(entry.path().filename().string());
    return found;
}
} // namespace

TEST_F(SceneDocumentFilesTest, AFailedSaveKeepsThePreviousFileAndSaysSo)
{
    BuildEveryKind();
    const std::string path = Path("kept.vl7");
    Doc().SetFileSpec(CFileSp(path.c_str()));
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    const std::vector<uint8_t> before = FileBytes(path);
    ASSERT_GT(before.size(), 1000u);

    // Bigger now, so that the new file cannot fit under limits the old one met.
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(Make(&NewSceneFilesTerrain, ("more terrain " + std::to_string(i)).c_str()), nullptr);
    window_->SetDocumentFlags(CDocWindow::kDocumentChanged);
    // A write cut short at several points: the container's start, its entries, its table.
    for (rlim_t limit : {rlim_t(10), rlim_t(4096), rlim_t(before.size()), rlim_t(before.size() * 3)}) {
        int32_t result = kNoErr;
        {
            CFileSizeLimitFiles cut(limit);
            ASSERT_TRUE(cut.Set());
            result = SaveSceneDocument(*window_, false, false);
        }
        EXPECT_NE(result, kNoErr) << "limit " << limit;
        EXPECT_EQ(FileBytes(path), before) << "limit " << limit;
        EXPECT_TRUE(LeftoversFiles(Path(""), "kept.vl7").empty()) << "no temporary file stays behind";
        EXPECT_TRUE(window_->DocumentFlags() & CDocWindow::kDocumentChanged) << "still unsaved";
    }

    // A folder that cannot be written (not for a user who may write anywhere).
    if (geteuid() != 0) {
        const std::string folder = Path("locked");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string locked = folder + "/scene.vl7";
        PutFileBytes(locked, before);
        ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
        Doc().SetFileSpec(CFileSp(locked.c_str()));
        EXPECT_NE(SaveSceneDocument(*window_, false, false), kNoErr);
        EXPECT_EQ(FileBytes(locked), before);
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    }

    // Keep-name writes a copy and leaves the document as it was.
    const std::string copy = Path("copy.vl7");
    Doc().SetFileSpec(CFileSp(copy.c_str()));
    const std::string title = Doc().GetTitle();
    ASSERT_EQ(SaveSceneDocument(*window_, false, true), kNoErr);
    EXPECT_EQ(CQuarnDataFile6::IsQuarnDataFile6(CFileSp(copy.c_str())), 1);
    EXPECT_EQ(Doc().GetTitle(), title);
    EXPECT_TRUE(window_->DocumentFlags() & CDocWindow::kDocumentChanged);
}

TEST_F(SceneDocumentFilesTest, TheNextSaveRemovesTheTemporaryFileOfAKilledOne)
{
    BuildEveryKind();
    const std::string path = Path("killed.vl7");
    Doc().SetFileSpec(CFileSp(path.c_str()));
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    const std::vector<uint8_t> before = FileBytes(path);
    // A save killed as it writes: a file-size limit whose signal ends the process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit lowered{};
        getrlimit(RLIMIT_FSIZE, &lowered);
        lowered.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &lowered);
        (void)SaveSceneDocument(*window_, false, false);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    ASSERT_EQ(LeftoversFiles(Path(""), "killed.vl7").size(), 1u) << "the killed save's temporary file";
    EXPECT_EQ(FileBytes(path), before);

    // Look-alikes of other names, and a temporary file a save still holds, stay.
    const std::vector<std::string> kept = {"killed.vl7.bak", "killed.vl7.abc-12", "killed.vl7.abcdefg",
                                           "killed.vl7.held00"};
    for (const std::string& name : kept)
        PutFileBytes(Path(name.c_str()), {1, 2, 3});
    const int holder = open(Path("killed.vl7.held00").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    PutFileBytes(Path("other.vl7.Ab3xZ9"), {1});
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    close(holder);
    std::vector<std::string> left = LeftoversFiles(Path(""), "killed.vl7");
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(std::filesystem::exists(Path("other.vl7.Ab3xZ9"))) << "another scene's";
    EXPECT_EQ(CQuarnDataFile6::IsQuarnDataFile6(CFileSp(path.c_str())), 1);
}

TEST_F(SceneDocumentFilesTest, MissingAndDamagedFilesGiveErrorsAndTheDefaultScene)
{
    BuildEveryKind();
    const std::string path = Path("good.vl7");
    Doc().SetFileSpec(CFileSp(path.c_str()));
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    const std::vector<uint8_t> good = FileBytes(path);

    // The default scene: a ground plane and the sun, nothing of the file.
    auto defaultScene = [this] {
        uint32_t planes = 0;
        for (uint32_t i = 0; i < Doc().Database()->Count(); ++i)
            planes += Doc().Database()->Entity(i)->TypeCode() == FourCC("plne");
        return planes == 1 && Doc().SunLight() && !Doc().Database()->FindByName("a sphere");
    };
    // A path that does not exist changes nothing.
    const uint32_t count = Doc().Database()->Count();
    EXPECT_EQ(OpenDocument(*window_, CFileSp(Path("none.vl7").c_str())), kErrFileNotFound);
    EXPECT_EQ(Doc().Database()->Count(), count);
    EXPECT_STREQ(Doc().GetTitle(), "good");

    // Cut at many lengths, and bytes overwritten: an error (never a crash) and the default
    // scene, the ground under the sun, under the old title.
    const std::string damaged = Path("damaged.vl7");
    std::vector<size_t> cuts;
    for (size_t n = 0; n < 64 && n < good.size(); ++n)
        cuts.push_back(n);
    for (size_t n = 64; n < good.size(); n += good.size() / 40 + 1)
        cuts.push_back(n);
    // Every length through the description and the last records of the table.
    for (size_t n = good.size() - std::min<size_t>(good.size() - 64, 32 + 3 * 68); n < good.size(); ++n)
        cuts.push_back(n);
    for (size_t n : cuts) {
        PutFileBytes(damaged, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)));
        // Shorter than the identification text: read as an older plain-layout document, whose
        // header is cut short; then the header cut short; then a table that does not lie where
        // the header says.
        const int32_t expected = n < CQuarnDataFile6::kFirstEntry ? kErrEndOfFile : kErrDamagedData;
        EXPECT_EQ(OpenDocument(*window_, CFileSp(damaged.c_str())), expected) << "cut at " << n;
        EXPECT_TRUE(defaultScene()) << "cut at " << n;
        EXPECT_STREQ(Doc().GetTitle(), "good");
        EXPECT_EQ(Doc().UndoManager().LastAction(), nullptr);
    }
    // Damaged header words and entries: whatever the reader says, it says it without a crash.
    for (size_t at = 14; at < good.size(); at += good.size() / 60 + 1) {
        std::vector<uint8_t> bytes = good;
        for (size_t k = at; k < at + 4 && k < bytes.size(); ++k)
            bytes[k] ^= 0xA5;
        PutFileBytes(damaged, bytes);
        const int32_t result = OpenDocument(*window_, CFileSp(damaged.c_str()));
        EXPECT_NE(Doc().Database(), nullptr) << at << " " << result;
    }
    // A file that is no scene at all.
    PutFileBytes(damaged, std::vector<uint8_t>(200, 'x'));
    EXPECT_NE(OpenDocument(*window_, CFileSp(damaged.c_str())), kNoErr);
    EXPECT_TRUE(defaultScene());
    // The default scene is never saved over the document's previous file without a new name
    // (here no dialog can ask: the save fails and the file stays).
    EXPECT_TRUE(window_->DocumentFlags() & CDocWindow::kConvertedDocument);
    EXPECT_NE(SaveSceneDocument(*window_, false, false), kNoErr);
    EXPECT_EQ(FileBytes(path), good);
}

// A root list whose count does not match its bytes (absurd, one too many, one too few, a header
// cut short): the open answers the damaged-format code and leaves the default scene.
TEST_F(SceneDocumentFilesTest, RootListsWithWrongCountsGiveTheFormatError)
{
    const std::string path = Path("counts.vl7");
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
    };
    const uint32_t entry[] = {FourCC("3dob"), FourCC("sphr"), 7, 0};
    std::vector<uint32_t> one = {1, 1, 1};
    one.insert(one.end(), std::begin(entry), std::end(entry));
    std::vector<uint32_t> tooMany = one;
    tooMany[2] = 2;
    std::vector<uint32_t> tooFew = one;
    tooFew[2] = 0;
    const Case cases[] = {
        {"absurd count", {1, 1, 0x40000000}},
        {"count above the entries", tooMany},
        {"count below the entries", tooFew},
        {"header cut short", {1, 1}},
        {"unknown version", {2, 1, 0}},
    };
    for (const Case& c : cases) {
        {
            CResourceEnv env(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), "V6CF", "VFil",
                             nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                             CResourceEnv::kTablePriority, false);
            ASSERT_TRUE(env.IsValid()) << c.name;
            ASSERT_TRUE(env.IsVl6()) << c.name;
            CResourceEntityStore store(&env, CAppl::appl_->SpoolEnv());
            const CResRef ref(C3dBaseSys::CRootObjRefList().ResourceTypeName(), kVl6RootListId);
            ASSERT_EQ(store.AddResEntry(ref), kNoErr) << c.name;
            ASSERT_EQ(store.WriteResEntry(ref, reinterpret_cast<const uint8_t*>(c.words.data()),
                                          uint32_t(c.words.size() * 4)),
                      kNoErr)
                << c.name;
            ASSERT_EQ(WriteDocSettings(&env, Doc(), 0, 1.0f), kNoErr) << c.name;
            ASSERT_EQ(WriteFamilySettings(&env, Doc()), kNoErr) << c.name;
            ASSERT_EQ(env.FinishVl6(), kNoErr) << c.name;
        }
        EXPECT_EQ(OpenDocument(*window_, CFileSp(path.c_str())), kErrInvalidFormat) << c.name;
        EXPECT_EQ(Doc().Database()->FindByName("a sphere"), nullptr) << c.name;
        EXPECT_NE(Doc().SunLight(), nullptr) << c.name;
    }
}

TEST_F(SceneDocumentFilesTest, PersistenceFileKeepsItsSlots)
{
    const std::string file = Path("config") + "/quarn/" + CPersisFile::kDefaultName;
    {
        CPersisFile persis;
        EXPECT_FALSE(persis.Loaded());
        EXPECT_EQ(persis.Path(), file);
        ASSERT_TRUE(persis.SetSlot(CPersisFile::kSaveScene, CFileSp("/scenes/here/")));
        EXPECT_FALSE(persis.SetSlot(CPersisFile::kSlots, CFileSp("/x")));
        ASSERT_TRUE(persis.Save());
    }
    std::vector<uint8_t> bytes = FileBytes(file);
    ASSERT_EQ(bytes.size(), 9648u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 268 + 8), "/scenes/here/") << "slot 1 at 268, path at 8";
    for (uint32_t slot : {0u, 2u, 35u})
        EXPECT_EQ(bytes[268 * slot + 8], 0) << slot;
    {
        CPersisFile persis;
        ASSERT_TRUE(persis.Loaded());
        EXPECT_STREQ(persis.Slot(1).Path(), "/scenes/here/");
    }

    // The open and merge dialogs' hooks read and write the same file.
    CFileSp folder;
    ASSERT_TRUE(CQuarn3dDocument::sRememberedFolders.save(2, CFileSp("/merged/")));
    ASSERT_TRUE(CQuarn3dDocument::sRememberedFolders.load(2, folder));
    EXPECT_STREQ(folder.Path(), "/merged/");

    // A short file is ignored; a path that fills its field is cut within it.
    PutFileBytes(file, std::vector<uint8_t>(100, 'z'));
    EXPECT_FALSE(CPersisFile().Loaded());
    EXPECT_FALSE(CQuarn3dDocument::sRememberedFolders.load(0, folder));
    bytes.assign(9648, 'p');
    PutFileBytes(file, bytes);
    {
        CPersisFile persis;
        ASSERT_TRUE(persis.Loaded());
        EXPECT_EQ(std::strlen(persis.Slot(5).Path()), 259u);
    }

    // A save that cannot complete leaves the file as it was.
    {
        CPersisFile persis;
        ASSERT_TRUE(persis.SetSlot(0, CFileSp("/new/")));
        CFileSizeLimitFiles cut(4000);
        ASSERT_TRUE(cut.Set());
        EXPECT_FALSE(persis.Save());
    }
    EXPECT_EQ(FileBytes(file), bytes);
    EXPECT_TRUE(LeftoversFiles(Path("config") + "/quarn", CPersisFile::kDefaultName).empty());
}

namespace {
// What the file dialog was asked and what it answers: the chosen path, or cancelled when empty.
struct SSceneFilesDialog {
    std::string answer;
    std::string proposed;
    std::string folder;
    std::string filter;
    int asked = 0;
} gSceneFilesDialog;

platform::FileDialogAnswer AnswerSceneFilesDialog(platform::FileDialogRequest& request)
{
    SSceneFilesDialog& d = gSceneFilesDialog;
    ++d.asked;
    d.proposed = request.path;
    d.folder = request.initialFolder;
    d.filter.clear();
    for (const char* at = request.filter; at && *at; at += std::strlen(at) + 1)
        d.filter.append(at).push_back('|');
    if (d.answer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", d.answer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

struct SSceneFilesDialogScope {
    SSceneFilesDialogScope()
    {
        gSceneFilesDialog = SSceneFilesDialog{};
        platform::SetFileDialogProvider(&AnswerSceneFilesDialog);
    }
    ~SSceneFilesDialogScope() { platform::SetFileDialogProvider(nullptr); }
};
} // namespace

// A scene made with the create palette's commands goes out through the save dialog and comes
// back through the open dialog: the name proposed counts the title on, the chosen name gets the
// scene extension, the folder is remembered for the next save, a second Save asks nothing, and
// a cancelled dialog or a folder that cannot be remembered writes nothing.
TEST_F(SceneDocumentFilesTest, TheSaveAndOpenDialogsWriteAndReadTheScene)
{
    SSceneFilesDialogScope scope;
    SSceneFilesDialog& dialog = gSceneFilesDialog;
    // As the create palette's buttons send them.
    auto press = [this](const char* element) {
        CUIMessage message(CUIMessage::kUIMsgNotify, element, nullptr, "create palette", CUIMessage::kMsgGlobal);
        return window_->DispatchUIMessage(&message);
    };
    for (const char* element : {"sphere", "cube", "terrain", "radial light", "torus"})
        ASSERT_EQ(press(element), kStatusHandled) << element;
    const uint32_t objects = Doc().Database()->Count();
    Doc().SetTitle("Terrain 12");
    ASSERT_EQ(mkdir(Path("scenes").c_str(), 0700), 0);
    const std::string folder = Path("scenes/");

    // Cancelled: nothing written, nothing changed.
    EXPECT_EQ(SaveSceneDocument(*window_, false, false), kStatusCancelled);
    EXPECT_EQ(dialog.proposed, "Terrain 13.vl7");
    EXPECT_STREQ(Doc().GetTitle(), "Terrain 12");
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A folder that cannot be remembered: 1, nothing written (the configuration folder is a file).
    const std::string config = Path("config");
    PutFileBytes(config, {1});
    dialog.answer = folder + "valley.txt";
    EXPECT_EQ(SaveSceneDocument(*window_, false, false), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    ASSERT_EQ(unlink(config.c_str()), 0);

    // Chosen: the scene is written under the scene extension and becomes the document's file.
    window_->SetDocumentFlags(window_->DocumentFlags() | CDocWindow::kDocumentChanged);
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    const std::string saved = folder + "valley.vl7";
    EXPECT_STREQ(Doc().GetFileSpec().Path(), saved.c_str());
    EXPECT_STREQ(Doc().GetTitle(), "valley");
    EXPECT_EQ(window_->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
    EXPECT_EQ(CQuarnDataFile6::IsQuarnDataFile6(CFileSp(saved.c_str())), 1);
    EXPECT_TRUE(SceneFileEntry(saved, kVl6TrackListId).empty()) << "no object tracks another: no list";
    EXPECT_FALSE(std::filesystem::exists(folder + "valley.txt"));
    {
        CPersisFile persis;
        ASSERT_TRUE(persis.Loaded());
        EXPECT_EQ(std::string(persis.Slot(CPersisFile::kSaveScene).Path()).rfind(folder, 0), 0u)
            << persis.Slot(CPersisFile::kSaveScene).Path();
    }
    const int asked = dialog.asked;
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    EXPECT_EQ(dialog.asked, asked) << "a scene file of its own is saved without asking";
    dialog.answer = folder + "copy";
    ASSERT_EQ(SaveSceneDocument(*window_, true, false), kNoErr);
    EXPECT_EQ(dialog.folder.rfind(folder, 0), 0u) << "Save As starts where the last save ended";
    const std::string copy = folder + "copy.vl7";
    EXPECT_STREQ(Doc().GetFileSpec().Path(), copy.c_str());
    const auto made = SceneRecords(*Doc().Database());

    // Opened through the open dialog over a document changed since.
    ASSERT_EQ(press("sphere"), kStatusHandled);
    ASSERT_NE(Doc().Database()->Count(), objects);
    dialog.answer = copy;
    ASSERT_EQ(OpenOrMergeDocument(*window_, nullptr, false, false), kNoErr);
    EXPECT_STREQ(Doc().GetTitle(), "copy");
    ExpectSameRecords(made, SceneRecords(*Doc().Database()));
}

namespace {
class CSceneFilesMovie : public CMakeMovieOutput {
public:
    int refreshed = 0;

protected:
    void RefreshMovieOutput() override { ++refreshed; }
};
} // namespace

// The movie file: the chosen name gives the movie name (its four last digits cut when the
// frame names begin with four digits), the folder is remembered in slot 16, and a file the user
// agreed to replace stays until the first frame is written.
TEST_F(SceneDocumentFilesTest, TheMovieFileIsChosenAndAReplacedOneDeletedOnlyWhenFramesCome)
{
    SSceneFilesDialogScope scope;
    SSceneFilesDialog& dialog = gSceneFilesDialog;
    ASSERT_EQ(mkdir(Path("movies").c_str(), 0700), 0);
    const std::string folder = Path("movies/");
    CSceneFilesMovie movie;
    movie.movieFormats = std::string("AVI movie\0*.avi\0Frames\0*.tga\0\0", 30);
    movie.formatIndex = 1;
    movie.movieName = "untitled";

    struct SCase {
        const char* frameTemplate;
        const char* chosen;
        const char* name;
    };
    const SCase cases[] = {
        {"0000.tga", "take0001.tga", "take"},
        {"frame.tga", "take0001.tga", "take0001"},
        {"0000.tga", "0001.tga", "0001"},
        {"0000.tga", "take01.tga", "take01"},
        {"0000", "take0001", "take"},
        {"", "take0001", "take0001"},
    };
    for (const SCase& c : cases) {
        movie.frameNameTemplate = c.frameTemplate;
        dialog.answer = folder + c.chosen;
        const std::string previous = movie.movieName;
        ASSERT_EQ(movie.ChooseMovieOutputFile(), kNoErr) << c.chosen;
        EXPECT_EQ(dialog.proposed, previous) << "the movie name is proposed";
        EXPECT_EQ(movie.movieName, c.name) << c.frameTemplate << " " << c.chosen;
        EXPECT_EQ(movie.outputName, c.name) << c.chosen;
        EXPECT_STREQ(movie.outputSpec.Path(), (folder + c.chosen).c_str());
        EXPECT_FALSE(movie.replacePending);
    }
    EXPECT_EQ(dialog.filter, "Frames|*.tga|") << "the selected format's pair";
    EXPECT_EQ(dialog.folder.rfind(folder, 0), 0u) << "the dialog starts in the folder of the last movie";
    EXPECT_EQ(movie.refreshed, 6);
    EXPECT_EQ(std::string(CPersisFile().Slot(CPersisFile::kMovieOutput).Path()).rfind(folder, 0), 0u);

    // Cancelled: nothing changes.
    dialog.answer.clear();
    EXPECT_EQ(movie.ChooseMovieOutputFile(), kStatusCancelled);
    EXPECT_EQ(movie.movieName, "take0001");

    // An existing file agreed to be replaced is kept until the first frame is written.
    const std::string existing = folder + "old.avi";
    PutFileBytes(existing, {1, 2, 3});
    dialog.answer = existing;
    ASSERT_EQ(movie.ChooseMovieOutputFile(), kNoErr);
    EXPECT_TRUE(movie.replacePending);
    EXPECT_TRUE(std::filesystem::exists(existing));
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
        EXPECT_EQ(movie.DeleteReplacedMovieFile(), -36);
        EXPECT_TRUE(movie.replacePending);
        EXPECT_EQ(movie.outputName, "old") << "the chosen name stays";
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    }
    EXPECT_EQ(movie.DeleteReplacedMovieFile(), kNoErr);
    EXPECT_FALSE(std::filesystem::exists(existing));
    EXPECT_EQ(movie.replacedDeleted, 1);
    PutFileBytes(existing, {4});
    EXPECT_EQ(movie.DeleteReplacedMovieFile(), kNoErr);
    EXPECT_TRUE(std::filesystem::exists(existing)) << "deleted once, not again";
}

namespace {
uint32_t SceneFilesBig32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void SceneFilesPutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

// The file with the entry of that id's record replaced by its first n bytes, compressed
// soundly: the container is whole, only the record is short. The new stream goes after the
// others, the table behind it.
std::vector<uint8_t> SceneFilesWithRecordCut(const std::vector<uint8_t>& file, int32_t id, size_t n, size_t& size)
{
    constexpr size_t kRecord = 68, kIdentity = 0, kUser0 = 44, kUser1 = 48, kUser2 = 52;
    const uint32_t tableSize = SceneFilesBig32(file, 14), tableOffset = SceneFilesBig32(file, 18);
    const uint32_t persOffset = SceneFilesBig32(file, 26);
    const uint32_t used = SceneFilesBig32(file, persOffset + 12);
    size_t record = 0;
    for (uint32_t i = 0; i < used && !record; ++i)
        if (int32_t(SceneFilesBig32(file, tableOffset + i * kRecord + kIdentity)) == id)
            record = tableOffset + i * kRecord;
    if (!record)
        return {};
    const uint32_t offset = SceneFilesBig32(file, record + kUser1), length = SceneFilesBig32(file, record + kUser2);
    size = SceneFilesBig32(file, record + kUser0);
    std::vector<uint8_t> inflated(size);
    uLongf produced = uLongf(size);
    if (uncompress(inflated.data(), &produced, file.data() + offset, length) != Z_OK || produced != size)
        return {};
    uLongf packed = compressBound(uLong(n));
    std::vector<uint8_t> stream(packed);
    if (compress(stream.data(), &packed, inflated.data(), uLong(n)) != Z_OK)
        return {};
    stream.resize(packed);
    std::vector<uint8_t> out(file.begin(), file.begin() + tableOffset);
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), file.begin() + tableOffset, file.end());
    const size_t moved = record + stream.size();
    SceneFilesPutBig32(out, moved + kUser0, uint32_t(n));
    SceneFilesPutBig32(out, moved + kUser1, tableOffset);
    SceneFilesPutBig32(out, moved + kUser2, uint32_t(stream.size()));
    SceneFilesPutBig32(out, 18, tableOffset + uint32_t(stream.size()));
    SceneFilesPutBig32(out, 26, persOffset + uint32_t(stream.size()));
    (void)tableSize;
    return out;
}
} // namespace

// A record cut short inside a sound file: the object is left out with the warning and the rest
// of the scene is read; a sky or sun that cannot be read is made afresh. Each kind of record
// is cut in its header, at the end of the header, inside its own part and by its last bytes.
TEST_F(SceneDocumentFilesTest, RecordsCutShortAreLeftOutAndTheRestOfTheSceneIsRead)
{
    BuildEveryKind();
    const std::string path = Path("good.vl7");
    Doc().SetFileSpec(CFileSp(path.c_str()));
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    const std::vector<uint8_t> good = FileBytes(path);
    const char* const objects[] = {"a sphere", "a torus", "a path", "a mesh", "a terrain", "a metaball",
                                   "radial light", "distant light", "a group"};
    const char* const madeAgain[] = {"current sky", "sunlight"};
    std::map<std::string, int32_t> ids;
    for (uint32_t i = 0; i < Doc().Database()->Count(); ++i)
        ids[Doc().Database()->Entity(i)->Name()] = Doc().Database()->Entity(i)->ResourceId();
    const std::string damaged = Path("damaged.vl7");
    auto cutOpen = [&](const char* name, size_t n, size_t& size) {
        const std::vector<uint8_t> bytes = SceneFilesWithRecordCut(good, ids.at(name), n, size);
        EXPECT_FALSE(bytes.empty()) << name;
        PutFileBytes(damaged, bytes);
        appl_->ClearErrors();
        return OpenDocument(*window_, CFileSp(damaged.c_str()));
    };
    auto cuts = [](size_t size) {
        return std::vector<size_t>{0, 4, C3dBase::kHeaderSize - 1, C3dBase::kHeaderSize, C3dBase::kHeaderSize + 8,
                                   size / 2, size - 4, size - 1};
    };
    for (const char* name : objects) {
        size_t size = 0;
        (void)SceneFilesWithRecordCut(good, ids.at(name), 0, size);
        for (size_t n : cuts(size)) {
            ASSERT_EQ(cutOpen(name, n, size), kNoErr) << name << " cut at " << n;
            EXPECT_EQ(Doc().Database()->FindByName(name), nullptr) << name << " cut at " << n;
            const bool told = std::count(appl_->Errors().begin(), appl_->Errors().end(),
                                         "There is an object missing, loading will continue without this object...");
            EXPECT_TRUE(told) << name << " cut at " << n;
            const char* other = std::strcmp(name, "a sphere") ? "a sphere" : "a cube";
            EXPECT_NE(Doc().Database()->FindByName(other), nullptr) << name << " cut at " << n;
        }
    }
    for (const char* name : madeAgain) {
        size_t size = 0;
        (void)SceneFilesWithRecordCut(good, ids.at(name), 0, size);
        for (size_t n : cuts(size)) {
            ASSERT_EQ(cutOpen(name, n, size), kNoErr) << name << " cut at " << n;
            EXPECT_NE(Doc().Sky(), nullptr) << name << " cut at " << n;
            EXPECT_NE(Doc().SunLight(), nullptr) << name << " cut at " << n;
            EXPECT_NE(Doc().Database()->FindByName("a sphere"), nullptr) << name << " cut at " << n;
        }
    }
}
