// Objects received from and sent to the figure-posing program through the link's maps, with the
// other program stood in for by segments of the same names in this process: announced objects
// reach the document only when the last has arrived, several materials give a group, repeats
// give animation frames, and the selection goes out tessellated.

#include "quarn/shell/PosewrightTransfers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/ImGt.h"
#include "platform/WinShim.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/mateditors/tests/TwoColourNoise.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/UndoManager.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PosewrightRelink.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/terrain/HeightField.h"

namespace {

struct SPoseBytes {
    std::vector<uint8_t> b;
    SPoseBytes& I(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    SPoseBytes& F(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return I(int32_t(w));
    }
    SPoseBytes& D(double d)
    {
        uint64_t w;
        std::memcpy(&w, &d, 8);
        return I(int32_t(uint32_t(w))).I(int32_t(uint32_t(w >> 32)));
    }
    SPoseBytes& S(const char* text)
    {
        I(int32_t(std::strlen(text)));
        b.insert(b.end(), text, text + std::strlen(text));
        return *this;
    }
};

// One object as the other program sends it: its triangles over four positions (shifted by
// lift along y), with the material indices given, and one material per name.
std::vector<uint8_t> PoseObject(const char* name, int32_t number, int32_t frameTime, int32_t frameStep,
                                const std::vector<int32_t>& materials, const std::vector<const char*>& names,
                                double lift = 0.0)
{
    SPoseBytes o;
    o.I(0x63744F62).I(100).S(name).I(number).I(frameTime).I(frameStep);
    o.I(0x63744765).I(100).I(4);
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    for (const auto& v : p)
        o.D(v[0]).D(v[1] + lift).D(v[2]);
    o.I(0).I(0).I(int32_t(materials.size())).I(int32_t(names.size()));
    for (const char* n : names)
        o.S(n);
    for (size_t i = 0; i < materials.size(); ++i) {
        o.I(materials[i]);
        const int32_t corners[2][3] = {{0, 1, 2}, {1, 3, 2}};
        for (int32_t c : corners[i % 2])
            o.I(c).I(0).I(0);
    }
    o.I(0x63744D61).I(100).I(0).I(int32_t(names.size()));
    for (const char* n : names) {
        o.S(n).F(1).F(1).F(0.5f).F(0).F(0.8f).F(0).F(0).F(0).F(0.5f).F(1).F(1).F(1).F(1);
        o.F(0.25f).F(0.0f).F(1.5f).F(0).F(0).F(0);
        for (int k = 0; k < 8; ++k)
            o.S("");
    }
    return o.b;
}

// The other program: it takes every message the program posts, writes objects into the
// dynamic map and posts its own messages.
class CPoseStandIn {
public:
    CPoseStandIn()
        : poster_(PosewrightBridge::kStaticKey), taker_(PosewrightBridge::kStaticKey),
          dynamic_(PosewrightBridge::kDynamicKey)
    {
    }
    ~CPoseStandIn()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    void Start()
    {
        ASSERT_TRUE(poster_.Create(PosewrightBridge::kStaticMapSize));
        ASSERT_TRUE(poster_.Attach(1));
        ASSERT_TRUE(taker_.Attach(1));
        const int32_t words[6] = {1, 0, 0, 1, 0, 0};
        std::memcpy(poster_.Data(), words, sizeof words);
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                if (taker_.Lock(5)) {
                    int32_t consumed;
                    std::memcpy(&consumed, taker_.Data() + 12, 4);
                    if (consumed == 0) {
                        int32_t one = 1, message;
                        std::memcpy(&message, taker_.Data() + 16, 4);
                        std::memcpy(taker_.Data() + 12, &one, 4);
                        taken.push_back(message);
                    }
                    taker_.Unlock();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Post(int32_t message, int32_t value)
    {
        ASSERT_TRUE(poster_.Lock(5));
        const int32_t words[3] = {0, message, value};
        std::memcpy(poster_.Data() + 4, &words[1], 8);
        std::memcpy(poster_.Data(), &words[0], 4);
        poster_.Unlock();
    }
    // The object into a fresh dynamic map, then "data sent".
    void SendObject(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(dynamic_.Create(int32_t(bytes.size())));
        ASSERT_TRUE(dynamic_.Attach(1));
        std::memcpy(dynamic_.Data(), bytes.data(), bytes.size());
        Post(PosewrightBridge::eDataSent, 0);
    }
    // After the program read it.
    void ReleaseObject()
    {
        (void)dynamic_.Detach();
        (void)dynamic_.Free(1);
    }
    std::vector<uint8_t> DynamicBytes()
    {
        BridgeSharedMemory reader(PosewrightBridge::kDynamicKey);
        if (!reader.Attach(1))
            return {};
        std::vector<uint8_t> out(reader.Data(), reader.Data() + reader.Size());
        (void)reader.Detach();
        return out;
    }
    std::vector<int32_t> taken;

private:
    BridgeSharedMemory poster_, taker_, dynamic_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

class PosewrightTransfersTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        prefix_ = "quarntest" + std::to_string(getpid()) + "-" + std::to_string(sRun++) + "-";
        setenv("QUARN_SHARED_NAMESPACE", prefix_.c_str(), 1);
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
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        bridge_ = std::make_unique<PosewrightBridge>();
        transfers_ = std::make_unique<CPosewrightTransfers>(*bridge_, window_.get());
        bridge_->SetHost(transfers_.get());
        peer_.Start();
        ASSERT_TRUE(bridge_->StaticMap().Attach(1));
    }
    void TearDown() override
    {
        bridge_.reset();
        transfers_.reset();
        // The segments go under this test's names.
        peerHolder_.reset();
        CDocWindow::sDocWindow = nullptr;
        window_.reset();
        function_.reset();
        windowEnv_.reset();
        platform::ResetWindowing();
        // A lock the stand-in program left behind goes with the test's names.
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator("/dev/shm", fs::directory_options::skip_permission_denied))
            if (entry.path().filename().string().rfind(prefix_, 0) == 0)
                std::filesystem::remove(entry.path());
        unsetenv("QUARN_SHARED_NAMESPACE");
        // The program-wide picture list the received maps made lives in this test's memory
        // pool: it goes with the test, not with a later one.
        DestroyPictureList();
        ScratchApplTest::TearDown();
    }
    // One tick of the link and the interface thread's turn.
    void Tick()
    {
        bridge_->OnTimer();
        bridge_->HandlePendingMessages();
    }
    void Receive(const std::vector<uint8_t>& object)
    {
        peer_.SendObject(object);
        Tick();
        peer_.ReleaseObject();
    }
    std::vector<C3dTriangleMesh*> Meshes(const char* name)
    {
        std::vector<C3dTriangleMesh*> out;
        C3dBaseSys* db = window_->Document().Database();
        for (uint32_t i = 0; i < db->Count(); ++i)
            if (auto* m = dynamic_cast<C3dTriangleMesh*>(db->Entity(i)); m && std::strcmp(m->Name(), name) == 0)
                out.push_back(m);
        return out;
    }

    std::unique_ptr<CPoseStandIn> peerHolder_ = std::make_unique<CPoseStandIn>();
    CPoseStandIn& peer_ = *peerHolder_;
    std::unique_ptr<CResourceEnv> windowEnv_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDocWindow> window_;
    std::unique_ptr<PosewrightBridge> bridge_;
    std::unique_ptr<CPosewrightTransfers> transfers_;
    std::string prefix_;
    static int sRun;
};
int PosewrightTransfersTest::sRun = 0;

} // namespace

// Two announced objects: nothing reaches the document before the second; an object of two
// materials gives two meshes named after them under a group named after the object, one of a
// single material gives one mesh and no group.
TEST_F(PosewrightTransfersTest, AnnouncedObjectsArriveTogetherAsMeshesAndGroups)
{
    peer_.Post(PosewrightBridge::eReadyToSend, 2);
    Tick();
    EXPECT_EQ(bridge_->ObjectsToReceive(), 2);
    Receive(PoseObject("Figure", 1, 0, 160, {0, 1}, {"Skin", "Hair"}));
    EXPECT_EQ(bridge_->ObjectsToReceive(), 1);
    EXPECT_TRUE(Meshes("Skin").empty()) << "the first object waits for the second";
    Receive(PoseObject("Prop", 2, 0, 160, {0}, {"Wood"}));
    EXPECT_EQ(bridge_->ObjectsToReceive(), 0);

    ASSERT_EQ(Meshes("Skin").size(), 1u);
    ASSERT_EQ(Meshes("Hair").size(), 1u);
    ASSERT_EQ(Meshes("Wood").size(), 1u);
    C3dTriangleMesh* skin = Meshes("Skin")[0];
    EXPECT_EQ(skin->faces.size(), 1u);
    EXPECT_EQ(skin->GetFamily(), 20);
    ASSERT_NE(skin->Parent(), nullptr);
    EXPECT_STREQ(skin->Parent()->Name(), "Figure");
    EXPECT_EQ(Meshes("Hair")[0]->Parent(), skin->Parent());
    EXPECT_EQ(Meshes("Wood")[0]->Parent(), nullptr);
    auto* material = dynamic_cast<C3dMaterial*>(skin->Material());
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->Name(), "Skin");
    EXPECT_FLOAT_EQ(material->ValueChannel(kMatDiffuse).constantA, 0.8f);
    EXPECT_TRUE(bridge_->ReceivedMeshes().empty());
}

// The same object sent three times at 0, 160 and 320 ticks a frame step of 160 apart: its mesh
// has three frames, keyed at the start, 1/30 s and 1/15 s later, and the document runs at 30
// frames a second or more.
TEST_F(PosewrightTransfersTest, RepeatsOfAnObjectBecomeAnimationFrames)
{
    peer_.Post(PosewrightBridge::eReadyToSend, 3);
    Tick();
    const double start = bridge_->AnimationStart();
    for (int32_t i = 0; i < 3; ++i)
        Receive(PoseObject("Arm", 7, 160 * i, 160, {0}, {"Arm"}, 0.5 * i));
    auto meshes = Meshes("Arm");
    ASSERT_EQ(meshes.size(), 1u);
    C3dTriangleMesh* arm = meshes[0];
    EXPECT_TRUE(arm->AttributeFlags() & C3dTriangleMesh::kAnimatedMesh);
    ASSERT_EQ(arm->frameTimes.size(), 3u);
    EXPECT_NEAR(arm->frameTimes[0], start, 1e-12);
    EXPECT_NEAR(arm->frameTimes[1], start + 1.0 / 30, 1e-12);
    EXPECT_NEAR(arm->frameTimes[2], start + 1.0 / 15, 1e-12);
    EXPECT_NEAR(arm->frames[2]->vertices[0].y, 1.0, 1e-12) << "the third frame's positions";
    EXPECT_GE(window_->Document().Clock().FrameRate(), 30.0);
}

// The end of a transfer keys the scene at the animation's end, then puts the clock back: the
// selection when there is one (a selected cube gets its keys, the sky none), else the sky and
// the sun.
TEST_F(PosewrightTransfersTest, TheTransfersEndKeysTheSelectionOrElseTheSkyAndSunAtTheAnimationsEnd)
{
    C3dDocument& doc = window_->Document();
    ASSERT_NE(doc.Sky(), nullptr);
    ASSERT_NE(doc.SunLight(), nullptr);
    C3dBaseSys* db = doc.Database();
    const C3dBaseSys::CCreator creator = db->CreatorForType(FourCC("3dob"), FourCC("cube"));
    auto* cube = dynamic_cast<C3dObject*>(creator ? creator() : nullptr);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(AddToBaseSystem(db, cube), kNoErr);
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "a selected cube" : "no selection");
        ClearSelection(doc.Selection());
        if (selected)
            ASSERT_NE(SelectObject(doc.Selection(), cube, false), 0u);
        doc.Clock().SetAnimationTime(0.0);
        // Three frames, then two: the two transfers end at different times.
        const int32_t frames = selected ? 3 : 2;
        peer_.Post(PosewrightBridge::eReadyToSend, frames);
        Tick();
        for (int32_t i = 0; i < frames; ++i)
            Receive(PoseObject(selected ? "Leg" : "Hand", 3, 160 * i, 160, {0}, {"Skin"}, 0.5 * i));
        const double end = bridge_->AnimationEnd();
        ASSERT_GT(end, 0.0);
        EXPECT_NEAR(doc.Clock().AnimationTime(), 0.0, 1e-12) << "the clock goes back";
        EXPECT_EQ(cube->Timelines().HasKeyAt(&end), selected);
        EXPECT_EQ(doc.Sky()->Timelines().HasKeyAt(&end), !selected);
        EXPECT_EQ(doc.SunLight()->Timelines().HasKeyAt(&end), !selected);
    }
}

// A damaged object (a count past the map) makes nothing and the transfer goes on; the other
// program is answered each time.
TEST_F(PosewrightTransfersTest, ADamagedObjectIsRefusedWhole)
{
    peer_.Post(PosewrightBridge::eReadyToSend, 1);
    Tick();
    std::vector<uint8_t> bytes = PoseObject("Bad", 1, 0, 160, {0}, {"Bad"});
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + 8 + 4 + 3 + 12 + 8, &huge, 4);  // the position count
    Receive(bytes);
    EXPECT_TRUE(Meshes("Bad").empty());
    EXPECT_EQ(bridge_->ObjectsToReceive(), 0);
}

// The selection goes out as the object's records: its name, its tessellated triangles and its
// material with four map names.
TEST_F(PosewrightTransfersTest, ASelectedObjectIsSentAsItsRecords)
{
    C3dBaseSys* db = window_->Document().Database();
    const C3dBaseSys::CCreator creator = db->CreatorForType(FourCC("3dob"), FourCC("cube"));
    auto* cube = dynamic_cast<C3dObject*>(creator ? creator() : nullptr);
    ASSERT_NE(cube, nullptr);
    cube->SetName("Box");
    ASSERT_EQ(AddToBaseSystem(db, cube), kNoErr);
    EXPECT_TRUE(CPosewrightTransfers::IsEligible(cube));
    ASSERT_TRUE(transfers_->SendObject(cube));
    const std::vector<uint8_t> bytes = peer_.DynamicBytes();
    ASSERT_GT(bytes.size(), 40u);
    CBridgeCursor cursor(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    CBridgeData::CObjectInfoChunk info;
    info.Read(cursor);
    EXPECT_STREQ(info.name.Text(), "Box");
    const int32_t kind = cursor.ReadInt32();
    EXPECT_EQ(kind, CBridgeData::CGeometryChunk::kKind);
    (void)cursor.ReadInt32();
    const int32_t positions = cursor.ReadInt32();
    EXPECT_GE(positions, 8) << "a tessellated cube";
    // The other program was told.
    for (int i = 0; i < 100 && peer_.taken.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(peer_.taken.empty());
    EXPECT_EQ(peer_.taken.back(), PosewrightBridge::eDataSent);
}

// A procedural diffuse texture goes out as a 256 x 256 JPEG baked over the object's surface
// coordinates; a channel without a texture sends no map.
TEST_F(PosewrightTransfersTest, AProceduralTextureIsBakedIntoItsMapFile)
{
    setenv("TMPDIR", Path("").c_str(), 1);
    C3dBaseSys* db = window_->Document().Database();
    const C3dBaseSys::CCreator creator = db->CreatorForType(FourCC("3dob"), FourCC("cube"));
    auto* cube = dynamic_cast<C3dObject*>(creator ? creator() : nullptr);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(AddToBaseSystem(db, cube), kNoErr);
    if (!cube->Material())
        cube->SetMaterial(CreateMaterial());
    auto* material = dynamic_cast<C3dMaterial*>(cube->Material());
    ASSERT_NE(material, nullptr);

    BridgeString name, path;
    EXPECT_EQ(transfers_->WriteMapFile(cube, 0, *material, name, path), 1) << "no texture yet";

    // The noise's value blends a dark and a light colour.
    ASSERT_EQ(ApplyTwoColourNoise(*material, 8.0f), kNoErr);

    ASSERT_EQ(transfers_->WriteMapFile(cube, 0, *material, name, path), kNoErr);
    EXPECT_EQ(std::string(path.Text()), CPosewrightTransfers::TemporaryFolder() + name.Text() + ".jpg");
    CFileSp file(path.Text());
    CImage* image = nullptr;
    ASSERT_EQ(imGt::LoadImageA(&file, image), kNoErr);
    ASSERT_NE(image, nullptr);
    std::unique_ptr<CImage> owned(image);
    EXPECT_EQ(image->UnitsPerRow(), uint32_t(CPosewrightTransfers::kBakeSide));
    EXPECT_EQ(image->TotalRows(), uint32_t(CPosewrightTransfers::kBakeSide));
    // The noise shows: the map spans dark and light between the texture's two colours.
    CImNavigator nav(image, nullptr, true, false);
    ASSERT_TRUE(nav.IsValid());
    int darkest = 255, lightest = 0;
    for (int32_t y = 0; y < int32_t(image->TotalRows()); y += 4)
        for (int32_t x = 0; x < int32_t(image->UnitsPerRow()); x += 4) {
            const CImVector p = *nav.AtAbs(x, y);
            darkest = std::min<int>(darkest, p.R_());
            lightest = std::max<int>(lightest, p.R_());
        }
    EXPECT_LT(darkest, 0x80);
    EXPECT_GT(lightest, 0xA0);
    unsetenv("TMPDIR");
}

// The colour each map code bakes from a sample, in steps of 1/255; the bump map is the bend the
// bump evaluation gave the shading normal, not the material's bump amount.
TEST(PosewrightChannelColor, EachCodeBakesItsChannel)
{
    SSurfaceSample sample;
    sample.diffuseColor = C3dColor(1.0f, 0.5f, 0.0f);
    sample.diffuse = 0.5;
    sample.ambientColor = C3dColor(0.2f, 0.4f, 1.0f);
    sample.ambient = 1.0;
    sample.transparency = 0.25;
    sample.bump = 3.0;
    SHitPoint flat, bent;
    bent.shadingNormal = C3dVector(0.1, 0.2, 0.0);
    const struct {
        const SHitPoint* hit;
        int32_t code;
        int r, g, b;  // in 255ths
    } cases[] = {
        {&flat, 0, 128, 64, 0},     {&flat, 1, 51, 102, 255}, {&flat, 5, 191, 191, 191},
        {&flat, 11, 127, 127, 127}, {&bent, 11, 19, 19, 19},  {&flat, 3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const C3dColor got = CPosewrightTransfers::ChannelColor(*c.hit, c.code, sample);
        EXPECT_EQ(int(std::lround(got.r * 255)), c.r) << c.code;
        EXPECT_EQ(int(std::lround(got.g * 255)), c.g) << c.code;
        EXPECT_EQ(int(std::lround(got.b * 255)), c.b) << c.code;
    }
}

// A terrain's map pairs come from its own channel pictures, baked over its grid into a private
// folder: a textured diffuse channel sends the path of its picture file; the channels without a
// texture write no file.
TEST_F(PosewrightTransfersTest, ATerrainSendsTheMapsOfItsOwnChannelPictures)
{
    setenv("TMPDIR", Path("").c_str(), 1);
    C3dBaseSys* db = window_->Document().Database();
    const C3dBaseSys::CCreator creator = db->CreatorForType(FourCC("3dob"), FourCC("hfld"));
    auto* terrain = dynamic_cast<C3dHeightField*>(creator ? creator() : nullptr);
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(AddToBaseSystem(db, terrain), kNoErr);
    ASSERT_EQ(terrain->SetGridSide(16), kNoErr);
    if (!terrain->Material())
        terrain->SetMaterial(CreateMaterial());
    auto* material = dynamic_cast<C3dMaterial*>(terrain->Material());
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(ApplyTwoColourNoise(*material, 8.0f), kNoErr);
    EXPECT_TRUE(CPosewrightTransfers::IsEligible(terrain));
    ASSERT_TRUE(transfers_->SendObject(terrain));
    unsetenv("TMPDIR");

    std::vector<std::filesystem::path> baked;
    for (const auto& entry : std::filesystem::directory_iterator(Path("")))
        if (entry.is_directory() && entry.path().filename().string().rfind("quarn-maps-", 0) == 0)
            baked.push_back(entry.path());
    ASSERT_EQ(baked.size(), 1u) << "the terrain's own bake";
    const std::filesystem::path diffuse = baked[0] / "diffuse.jpg";
    EXPECT_TRUE(std::filesystem::is_regular_file(diffuse));
    EXPECT_FALSE(std::filesystem::exists(baked[0] / "ambient.jpg"));
    const std::vector<uint8_t> bytes = peer_.DynamicBytes();
    const std::string sent(bytes.begin(), bytes.end());
    EXPECT_NE(sent.find(diffuse.string()), std::string::npos) << "the record names the file";
    for (const char* name : {"diffuse", "ambient", "opacity", "bumpmap"})
        EXPECT_NE(sent.find(name), std::string::npos) << name;
}

// ---- Finding and starting the other program ----------------------------------------------------


namespace {

// An installation of stand-in programs: the program sleeps, the version utility prints version.
std::string PoseInstallation(const std::string& folder, const char* version, bool withProgram = true)
{
    mkdir(folder.c_str(), 0755);
    auto script = [&](const char* name, const std::string& body) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    };
    if (withProgram)
        script("Posewright.exe", "exec sleep 30");
    script("tvcoreutil.exe", std::string("echo '") + version + "'");
    return folder;
}

void PoseRegistry(const std::string& file, const std::string& path32, const std::string& path64)
{
    std::ofstream out(file);
    const std::string key = "HKEY_CURRENT_USER\\SOFTWARE\\Tavin\\Posewright3\\";
    if (!path32.empty())
        out << key << "InstallPath=" << path32 << "\n";
    if (!path64.empty())
        out << key << "InstallPath-64=" << path64 << "\n";
    setenv("QUARN_REGISTRY_FILE", file.c_str(), 1);
}

std::vector<std::string> gPoseErrors;
void RecordPoseError(const char* text)
{
    gPoseErrors.push_back(text);
}

} // namespace

// The installations come from the registry stand-in; one whose program is missing does not
// count; the version utility's answer decides, and the started program can be ended.
TEST_F(PosewrightTransfersTest, TheOtherProgramIsFoundCheckedAndStarted)
{
    const std::string good = PoseInstallation(Path("pose64"), "50397719");
    PoseRegistry(Path("registry"), "", good);
    EXPECT_EQ(CPosewrightStarter::GetInstallPath(0), good);
    EXPECT_EQ(CPosewrightStarter::GetInstallPath(2), good);
    EXPECT_EQ(CPosewrightStarter::GetInstallPath(1), "");
    EXPECT_TRUE(CPosewrightStarter::IsInstalled(2));
    EXPECT_FALSE(CPosewrightStarter::IsInstalled(1));

    const struct {
        const char* output;
        uint32_t version;
    } versions[] = {{"50397719", 50397719}, {"  50397718\n", 50397718}, {"none", 0}, {"99999999999", 0xFFFFFFFFu}};
    for (const auto& v : versions)
        EXPECT_EQ(CPosewrightStarter::ParseVersion(v.output), v.version) << v.output;

    CPosewrightStarter starter;
    gPoseErrors.clear();
    ASSERT_EQ(starter.StartPosewright(2, &RecordPoseError), 0);
    EXPECT_TRUE(gPoseErrors.empty());
    EXPECT_TRUE(starter.IsPosewrightRunning());
    starter.EndPosewright();
    for (int i = 0; i < 200 && starter.IsPosewrightRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(starter.IsPosewrightRunning());

    for (const char* old : {"50397718", "no digits"}) {
        PoseRegistry(Path("registry"), PoseInstallation(Path("pose32"), old), "");
        gPoseErrors.clear();
        CPosewrightStarter refused;
        EXPECT_EQ(refused.StartPosewright(1, &RecordPoseError), 1) << old;
        ASSERT_EQ(gPoseErrors.size(), 1u) << old;
        EXPECT_EQ(gPoseErrors[0], CPosewrightStarter::kVersionError);
        EXPECT_FALSE(refused.IsPosewrightRunning());
        refused.EndPosewright();  // never started: nothing happens
    }

    // Without its program an installation does not count, and the command does nothing.
    PoseRegistry(Path("registry"), PoseInstallation(Path("bare"), "50397719", false), "");
    EXPECT_FALSE(CPosewrightStarter::IsInstalled(0));
    EXPECT_EQ(SendToPosewright(*bridge_, nullptr, true, &RecordPoseError), kStatusHandled);
    EXPECT_FALSE(bridge_->LinkOpen());
    unsetenv("QUARN_REGISTRY_FILE");
}

// ---- The re-link after an open ------------------------------------------------------------------


// A document with meshes received from the other program and its scene beside it: while the
// program cannot be reached the meshes stay; once it answers they are deleted (to come again)
// and it is asked to load its scene, the animation time kept.
TEST_F(PosewrightTransfersTest, AnOpenedSceneRelinksItsReceivedMeshes)
{
    C3dDocument& doc = window_->Document();
    C3dBaseSys* db = doc.Database();
    const C3dBaseSys::CCreator creator = db->CreatorForType(FourCC("3dob"), FourCC("tmsh"));
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(creator ? creator() : nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), kNoErr);
    mesh->SetName("Received");
    ASSERT_EQ(AddToBaseSystem(db, mesh), kNoErr);
    C3dObject::SetAttributeFlag(C3dTriangleMesh::kAnimatedMesh, mesh, true);
    C3dObject::SetStateFlags(0x4000, mesh, true);
    const double keyAt = 0.5;
    uint8_t changed = 0;
    ASSERT_EQ(mesh->SetKeyAtTime(&keyAt, &changed, -1), kNoErr);
    ASSERT_EQ(doc.RebuildSpools(false), kNoErr);
    float earliest = 0;
    ASSERT_TRUE(EarliestBridgeMeshKeyTime(doc, earliest));
    EXPECT_FLOAT_EQ(earliest, 0.5f);

    const std::string scene = Path("pose.vl7");
    std::ofstream(Path("pose.tvn")) << "scene";
    RememberPeerScene(*window_, scene);
    EXPECT_EQ(PeerScenePath(*window_), Path("pose.tvn"));
    EXPECT_EQ(FindPeerScene(Path("other.vl7")), "") << "no scene beside it";
    PosewrightBridge::sProgramBridge = bridge_.get();
    doc.Clock().SetAnimationTime(2.0);

    // Nothing installed: the meshes stay.
    PoseRegistry(Path("registry"), "", "");
    RelinkAfterOpen(*window_);
    EXPECT_EQ(db->FindByName("Received"), mesh);
    EXPECT_DOUBLE_EQ(doc.Clock().AnimationTime(), 2.0);

    // The program answers: the meshes go and the scene is asked for.
    PoseRegistry(Path("registry"), PoseInstallation(Path("pose32"), "50397719"), "");
    RelinkAfterOpen(*window_);
    EXPECT_EQ(db->FindByName("Received"), nullptr);
    EXPECT_DOUBLE_EQ(doc.Clock().AnimationTime(), 2.0);
    EXPECT_TRUE(bridge_->ScenePending());
    EXPECT_EQ(doc.UndoManager().LastAction(), nullptr);
    transfers_->EndStartedPeer();
    bridge_->StopTimer();
    PosewrightBridge::sProgramBridge = nullptr;
    unsetenv("QUARN_REGISTRY_FILE");
}

// Opening a saved scene with received meshes re-links it; merging the same file into a document
// keeps the merged meshes, since the other program is asked for the window's own scene, which
// does not hold them.
TEST_F(PosewrightTransfersTest, AMergedSceneKeepsItsReceivedMeshesWhereAnOpenRelinks)
{
    C3dDocument& doc = window_->Document();
    C3dBaseSys* db = doc.Database();
    const C3dBaseSys::CCreator creator = db->CreatorForType(FourCC("3dob"), FourCC("tmsh"));
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(creator ? creator() : nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), kNoErr);
    mesh->SetName("Received");
    ASSERT_EQ(AddToBaseSystem(db, mesh), kNoErr);
    C3dObject::SetAttributeFlag(C3dTriangleMesh::kAnimatedMesh, mesh, true);
    C3dObject::SetStateFlags(0x4000, mesh, true);
    const double keyAt = 0.5;
    uint8_t changed = 0;
    ASSERT_EQ(mesh->SetKeyAtTime(&keyAt, &changed, -1), kNoErr);
    ASSERT_EQ(doc.RebuildSpools(false), kNoErr);
    const std::string scene = Path("pose.vl7");
    doc.SetFileSpec(CFileSp(scene.c_str()));
    ASSERT_EQ(SaveSceneDocument(*window_, false, false), kNoErr);
    std::ofstream(Path("pose.tvn")) << "scene";
    PoseRegistry(Path("registry"), PoseInstallation(Path("pose32"), "50397719"), "");
    PosewrightBridge::sProgramBridge = bridge_.get();

    const CFileSp spec(scene.c_str());
    ASSERT_EQ(OpenOrMergeDocument(*window_, &spec, false, true), kNoErr);
    EXPECT_NE(doc.Database()->FindByName("Received"), nullptr) << "the merged meshes stay";
    EXPECT_FALSE(bridge_->ScenePending());

    ASSERT_EQ(OpenOrMergeDocument(*window_, &spec, false, false), kNoErr);
    EXPECT_EQ(doc.Database()->FindByName("Received"), nullptr) << "an open re-links";
    EXPECT_TRUE(bridge_->ScenePending());
    transfers_->EndStartedPeer();
    bridge_->StopTimer();
    PosewrightBridge::sProgramBridge = nullptr;
    unsetenv("QUARN_REGISTRY_FILE");
}

// Objects still waiting for the rest of their transfer go with the link when it is destroyed.
TEST_F(PosewrightTransfersTest, ObjectsStillWaitingGoWithTheLink)
{
    peer_.Post(PosewrightBridge::eReadyToSend, 2);
    Tick();
    Receive(PoseObject("Prop", 1, 0, 160, {0}, {"Wood"}));
    ASSERT_EQ(bridge_->ObjectsToReceive(), 1);
    C3dBaseSys* waiting = bridge_->ReceivingDatabase();
    ASSERT_NE(waiting, nullptr);
    ASSERT_EQ(waiting->Count(), 1u);
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(waiting->Entity(0));
    ASSERT_NE(mesh, nullptr);
    // The mesh's material, held here too, tells whether the mesh let go of it.
    CRef<C3dBase> material(mesh->Material());
    ASSERT_NE(material.Get(), nullptr);
    const int32_t held = material->ReferenceCount();
    transfers_.reset();
    bridge_.reset();
    EXPECT_EQ(material->ReferenceCount(), held - 1) << "the waiting mesh is deleted";
}

// The import scene's database is made through the document on first use and kept: asked again,
// the same one comes back.
TEST_F(PosewrightTransfersTest, TheImportScenesDatabaseIsMadeOnceAndKept)
{
    ASSERT_EQ(bridge_->ReceivingDatabase(), nullptr);
    EXPECT_EQ(GetObjectDatabase(*bridge_, nullptr), nullptr) << "nothing to make it with";
    C3dBaseSys* made = GetObjectDatabase(*bridge_, &window_->Document());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, window_->Document().Database());
    EXPECT_EQ(GetObjectDatabase(*bridge_, &window_->Document()), made);
    EXPECT_EQ(bridge_->ReceivingDatabase(), made);
}
