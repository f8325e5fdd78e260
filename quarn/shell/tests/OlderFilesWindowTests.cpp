// Files of other programs and older layouts taken in through the document window: ".vlc" scene
// files built here resource by resource (objects, materials, cameras, groups and document sizes
// come in; damaged records give the format error), and gradient files for a new light's gel.

#include "quarn/shell/Win2File.h"
#include "quarn/shell/OldQuarnFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/material/3dTexture.h"
#include "quarn/sky/3dSky.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictureListSwap.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/scene/Selection.h"
#include "platform/FileDialogs.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/shell/PresetFileReaders.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/tests/OlderSceneFiles.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Fixture for tests that open files through a real document window. It swaps in process-wide
// hooks, a configuration folder and a window of its own, then puts back what it found, so a test
// can open several files in a row on one window without affecting the next test.
class OlderFilesWindowTest : public ScratchApplTest {
protected:
    // The base SetUp runs first because Path and appl_ come from it. The four static hooks are
    // copied before the Install calls so that TearDown can put back the values found on entry. A
    // failed ASSERT here skips the test body, but googletest still runs TearDown, which therefore
    // has to cope with members that were not yet made.
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        savedLights_ = C3dDocument::sLightMakers;
        savedSky_ = C3dDocument::sSkyServices;
        savedMaterialCreator_ = C3dObject::sMaterialCreator;
        savedReader_ = CWin2Reader::sMaker;
        InstallDocumentLightMakers();
        InstallSceneFileServices();
        // The text is copied before setenv, which may invalidate the pointer from getenv.
        // hadConfig_ keeps "not set" apart from "set to an empty string", since savedConfig_ is
        // empty in both cases.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? config : "";
        hadConfig_ = config != nullptr;
        // Settings looked up by the XDG convention now land in the scratch folder, so a test
        // neither reads nor changes those of the person running it.
        setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
        platform::ResetWindowing();
        windowEnv_ = std::make_unique<CResourceEnv>(
            CFileSp(Path("window.res").c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
            CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, false);
        ASSERT_TRUE(windowEnv_->IsValid());
        // The window receives raw pointers to function_ and windowEnv_, so both must be made
        // before it and outlive it.
        function_ = std::make_unique<CUICmFunction>();
        window_ = std::make_unique<CDocWindow>(function_.get(), windowEnv_.get());
        ASSERT_EQ(window_->SetupDialog(nullptr), kNoErr);
        CDocWindow::sDocWindow = window_.get();
        ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    }
    // Undoes SetUp roughly backwards. The global window pointer is cleared before the window dies
    // so that it never dangles, and the window goes before the function object and the resource
    // file it was given. The base TearDown comes last, after the hooks and the environment are
    // back.
    void TearDown() override
    {
        CDocWindow::sDocWindow = nullptr;
        window_.reset();
        function_.reset();
        windowEnv_.reset();
        DestroyPictureList();
        platform::ResetWindowing();
        CWin2Reader::sMaker = savedReader_;
        platform::SetFileDialogProvider(nullptr);
        // A variable that was absent is removed again instead of being set to an empty text, which
        // other code could tell apart.
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        C3dObject::sMaterialCreator = savedMaterialCreator_;
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        ScratchApplTest::TearDown();
    }

    // Reaches through window_, so it may be called only between a successful SetupDialog and
    // TearDown.
    CQuarn3dDocument& Doc() { return window_->Document(); }

    using SResource = SWin2Resource;
    // Writes a ".vlc" file of the resources (a fresh file each time), with a sky unless asked
    // not to.
    std::string WriteVlc(const std::string& name, std::vector<SResource> resources, bool sky = true)
    {
        // The sky is looked for by type name. A list that brings its own, such as the "Evening"
        // one, is left alone; otherwise a 64-byte record with id 1 is appended. That id may repeat
        // one in the list, because ids are counted per type: a sphere 1 and a sky 1 live side by
        // side.
        bool hasSky = false;
        for (const SResource& r : resources)
            hasSky = hasSky || std::strcmp(r.type, "C3dBaseSky") == 0;
        if (sky && !hasSky)
            resources.push_back({"C3dBaseSky", 1, SWin2Record(64, "Sky").b});
        const std::string path = Path(name);
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. A
        // failed write is reported, and the path is still returned.
        EXPECT_TRUE(WriteWin2File(path, resources, appl_->SpoolEnv()));
        return path;
    }
    // Goes through the same entry for both families of older files: the tests further down hand it
    // ".vl3" paths as well.
    int32_t OpenVlc(const std::string& path) { return OpenDocument(*window_, CFileSp(path.c_str())); }

    // Gives null both when no entity has the name and when the one found is not a T. A null result
    // therefore proves only that there is no T under that name, which the checks on materials and
    // textures rely on.
    template <class T>
    T* Find(const char* name)
    {
        return dynamic_cast<T*>(Doc().Database()->FindByName(name));
    }

    // The order of these three matters: members are destroyed last to first, so the window would
    // go before the function object and the file even if TearDown had not reset them.
    std::unique_ptr<CResourceEnv> windowEnv_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDocWindow> window_;
    SDocumentLightMakers savedLights_;
    SDocumentSkyServices savedSky_;
    C3dObject::CMaterialCreator savedMaterialCreator_ = nullptr;
    CWin2Reader::CMaker savedReader_ = nullptr;
    std::string savedConfig_;
    bool hadConfig_ = false;
};

// The gradient file the open dialog answers (none: cancelled) and the folder it started in.
std::string gOlderFilesAnswer;
// Written at each request, including a cancelled one, so a test can check the starting folder
// without choosing a file.
std::string gOlderFilesFolder;
// Installed as a plain function address that can carry no state, which is why its answer and its
// finding are globals.
platform::FileDialogAnswer AnswerOlderFilesDialog(platform::FileDialogRequest& request)
{
    gOlderFilesFolder = request.initialFolder;
    if (gOlderFilesAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    // snprintf cuts a path that is too long for the request's buffer and still ends it with a zero
    // byte.
    std::snprintf(request.path, request.pathSize, "%s", gOlderFilesAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}


} // namespace

// Builds one file with a record for each kind under test, opens it once, then checks the entities
// found by name. The numbers written at byte offsets in the first half are the ones expected in
// the second, so a changed value has to be changed in both places.
TEST_F(OlderFilesWindowTest, AVlcSceneOpensWithItsObjectsMaterialsCamerasAndGroups)
{
    // Win2Object takes the record's size, its name, the family and the material's id. The 7 here
    // and the 8 of the torus are the ids of the "C3dBaseMaterial" resources in the list below.
    SWin2Record cube = Win2Object(748, "Box", 3, 7);
    cube.U32(136, 0x2);
    SWin2Record torus = Win2Object(764, "Ring", 30, 8);  // no such family: the first
    torus.Double(748, 0.25).Double(756, 2.0);
    // The heights follow the 848 bytes of fixed fields, two bytes each. A side of 2, stored at
    // 840, means 2 * 2 = 4 heights, hence 848 + 8 = 856 bytes.
    SWin2Record terrain = Win2Object(848 + 2 * 4, "Hills");
    terrain.Double(824, 0.1).Double(832, 0.9).U32(840, 2);
    for (int i = 0; i < 4; ++i)
        terrain.S16(848 + 2 * uint32_t(i), int16_t(1000 * (i + 1)));
    // After 848 fixed bytes come 24 bytes for each vertex of the capacity and 76 for each face:
    // 848 + 72 + 76 = 996. The fields at 752, 756 and 772 are the capacity, the vertices in use
    // and the faces.
    SWin2Record mesh = Win2Object(848 + 3 * 24 + 76, "Sheet");
    mesh.U32(752, 3).U32(756, 3).U32(772, 1);
    const double corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t k = 0; k < 3; ++k)
            mesh.Stored(848 + 24 * v + 8 * k, corners[v][k]);
    // The faces start behind the whole vertex capacity, not behind the vertices in use. Here both
    // are 3, so the face lies at 848 + 72 = 920.
    const uint32_t face = 848 + 3 * 24;
    // Within a face the three vertex indices are at 0, 4 and 8 and the flags at 60; they are read
    // back below as vertex[2] == 2 and flags == 1.
    mesh.U32(face, 0).U32(face + 4, 1).U32(face + 8, 2).Vector(face + 24, 0, 1, 0).U32(face + 60, 1);
    SWin2Record cone = Win2Object(792, "Spot");
    cone.Colour(748, 1, 1, 0).Double(760, 0.75).Double(768, 0.2).Double(784, 3.0);
    // The vector at 748 is the camera's Z axis. The four numbers from 852 on take eight bytes each
    // and end at 884, which is the size of a camera record.
    SWin2Record back = Win2Object(884, "back");
    back.Vector(748, 0, 0, 1).Vector(772, 0, 1, 0).Double(828, 0.5).Double(844, 2.0);
    back.Stored(852, 0.1).Stored(860, -0.1).Stored(868, 2.0).Stored(876, 3.0);
    SWin2Record free = Win2Object(884, "Crane");
    free.Vector(748, 1, 0, 0).Vector(772, 0, 1, 0).Double(828, 0.7);
    // The group's number is at 796 and its member count at 804. Members follow from 808 in twelve
    // bytes each: a kind, a type code and the id of a resource in the same file.
    SWin2Record group = Win2Object(808 + 3 * 12, "Pair");
    group.U32(796, 4).U32(804, 3);
    group.U32(808, FourCC("3dob")).U32(812, FourCC("cube")).U32(816, 11);
    group.U32(820, FourCC("3dob")).U32(824, FourCC("toru")).U32(828, 12);
    group.U32(832, FourCC("lght")).U32(836, FourCC("sunl")).U32(840, 99);  // no type index: skipped
    // Eight consecutive words hold 100 to 107, so each expected setting tells which word it came
    // from: 103 is the fourth, 107 the eighth.
    SWin2Record settings(416);
    for (uint32_t i = 0; i < 8; ++i)
        settings.U32(4 * i, 100 + i);
    // The ids tie the records together: members 11 and 12 of the group are the cube and the torus,
    // and materials 7 and 8 are named by those same two. A changed id has to be changed at both
    // ends.
    const std::string path = WriteVlc("scene.vlc", {
        {"C3dCube", 11, cube.b},
        {"C3dTorusType", 12, torus.b},
        {"C3dHeightField", 13, terrain.b},
        {"C3dTriMeshType2", 14, mesh.b},
        {"C3dConeLight", 15, cone.b},
        {"C3dBaseCamera", 16, back.b},
        {"C3dBaseCamera", 17, free.b},
        {"C3dGroupType", 18, group.b},
        {"C3dBaseMaterial", 7, Win2Material("Brick", 0x1).b},
        {"C3dBaseMaterial", 8, Win2Material("Fog", 0x200).b},
        {"C3dBaseSky", 1, SWin2Record(64, "Evening").b},
        {"quarndocset", 0, settings.b},
    });
    ASSERT_EQ(OpenVlc(path), kNoErr);

    auto* box = Find<C3dObject>("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TypeCode(), FourCC("cube"));
    EXPECT_EQ(box->GetFamily(), 3);
    // The record stores 0x2, and 0x2 | 0x8000040 gives 0x8000042. The mask leaves other flags the
    // object may carry out of the comparison.
    EXPECT_EQ(box->Flags() & 0x8000042u, 0x8000042u) << "the stored flags with 0x8000040";
    auto* brick = dynamic_cast<C3dMaterial*>(box->Material());
    ASSERT_NE(brick, nullptr);
    EXPECT_STREQ(brick->Name(), "Brick");
    EXPECT_EQ(brick->Flags(), 0x2001u) << "bit 0 brings 0x2000";
    EXPECT_FLOAT_EQ(brick->ColorChannel(kMatDiffuseC).constantA.g, 0.5f);
    EXPECT_FLOAT_EQ(brick->ValueChannel(kMatDiffuse).constantA, 0.8f);
    EXPECT_FLOAT_EQ(brick->ColorChannel(kMatSpecExp).constantA.r, 0.0f);
    EXPECT_FLOAT_EQ(brick->ColorChannel(kMatSpecExp).constantA.g, 1.0f);
    EXPECT_FLOAT_EQ(brick->ColorChannel(kMatSpecExp).constantA.b, 0.5f);
    EXPECT_FLOAT_EQ(brick->ValueChannel(kMatTrans).constantA, 0.3f);
    EXPECT_FLOAT_EQ(brick->refract, 1.5f);

    auto* ring = Find<C3dTorus>("Ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_DOUBLE_EQ(ring->TubeRadius(), 0.25);
    EXPECT_DOUBLE_EQ(ring->RingRadius(), 2.0);
    EXPECT_EQ(ring->GetFamily(), 0);
    // A volume material moves its values to the volume channels and refracts at 1.
    auto* fog = dynamic_cast<C3dMaterial*>(ring->Material());
    ASSERT_NE(fog, nullptr);
    // The same stored values end elsewhere because of flag 0x200: the 0.3 that Brick shows in
    // kMatTrans appears here as the density, kMatTrans stays at 0, and the refraction is 1.0 where
    // Brick has 1.5.
    EXPECT_FLOAT_EQ(fog->ValueChannel(kMatHTDensity).constantA, 0.3f);
    EXPECT_FLOAT_EQ(fog->ValueChannel(kMatTrans).constantA, 0.0f);
    EXPECT_FLOAT_EQ(fog->htEdge, 0.4f);
    EXPECT_FLOAT_EQ(fog->htQuality, 0.6f);
    EXPECT_FLOAT_EQ(fog->htSharp, 1.5f);
    EXPECT_FLOAT_EQ(fog->refract, 1.0f);
    EXPECT_FLOAT_EQ(fog->ValueChannel(kMatBump).constantA, 0.0f);

    auto* hills = Find<C3dHeightField>("Hills");
    ASSERT_NE(hills, nullptr);
    EXPECT_EQ(hills->GridSide(), 2);
    EXPECT_DOUBLE_EQ(hills->clipMin, 0.1);
    EXPECT_DOUBLE_EQ(hills->clipMax, 0.9);
    {
        // The grid's memory must be held while Grid() is read. The inner block ends the hold as
        // soon as the first and the last of the four heights are compared.
        C3dHeightField::CMemHolder holder(false, hills);
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_EQ(hills->Grid()[0], 1000);
        EXPECT_EQ(hills->Grid()[3], 4000);
    }

    auto* sheet = Find<C3dTriangleMesh>("Sheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->VertexCount(), 3u);
    ASSERT_EQ(sheet->FaceCount(), 1u);
    EXPECT_DOUBLE_EQ(sheet->GetVertex(1)->x, 1.0);
    EXPECT_EQ(sheet->GetFace(0)->vertex[2], 2);
    EXPECT_EQ(sheet->GetFace(0)->flags, 1);

    auto* spot = Find<C3dConeLight>("Spot");
    ASSERT_NE(spot, nullptr);
    EXPECT_DOUBLE_EQ(spot->intensity, 0.75);
    // Both intensities are expected to be the 0.75 stored at 760; the 0.2 written at 768 must not
    // turn up in specularIntensity.
    EXPECT_DOUBLE_EQ(spot->specularIntensity, 0.75);
    EXPECT_DOUBLE_EQ(spot->falloff, 3.0);
    EXPECT_FLOAT_EQ(spot->color.b, 0.0f);

    // A camera named after a view takes the view's place, whatever its axes say.
    auto* view = Find<C3dCamera>("back");
    ASSERT_NE(view, nullptr);
    // The expected place (0, 1, 500) and the yaw of half a turn are written nowhere in the record
    // above: they belong to the view called "back".
    C3dVector at;
    view->GetWorldPosition(at);
    EXPECT_NEAR(at.x, 0.0, 1e-9);
    EXPECT_NEAR(at.y, 1.0, 1e-9);
    EXPECT_NEAR(at.z, 500.0, 1e-9);
    EXPECT_DOUBLE_EQ(view->yaw, 3.1415926535892);
    EXPECT_DOUBLE_EQ(view->filmScale, 5200000.0);
    // The lens values still come from the record: 0.5 from 828, 2.0 from 844, panX from 852 and
    // zoomY from 876. Only the placement is replaced by the view's.
    EXPECT_DOUBLE_EQ(view->viewAngle, 0.5);
    EXPECT_DOUBLE_EQ(view->aspectFactor, 2.0);
    EXPECT_DOUBLE_EQ(view->panX, 0.1);
    EXPECT_DOUBLE_EQ(view->zoomY, 3.0);
    // Any other camera turns as its axes say: Z along world x is a yaw of a right angle.
    auto* crane = Find<C3dCamera>("Crane");
    ASSERT_NE(crane, nullptr);
    // The absolute value accepts a quarter turn either way; only the size of the angle is fixed
    // here.
    EXPECT_NEAR(std::fabs(crane->yaw), 1.5707963267949, 1e-9);
    EXPECT_DOUBLE_EQ(crane->viewAngle, 0.7);

    auto* pair = Find<C3dGroup>("Pair");
    ASSERT_NE(pair, nullptr);
    // The record counts three members, but the light is skipped, so two children remain and the
    // open still succeeds.
    EXPECT_EQ(pair->CountChildren(false), 2u);
    EXPECT_EQ(box->Parent(), pair);
    EXPECT_EQ(ring->Parent(), pair);
    EXPECT_EQ(pair->GroupNumber(), 4);

    // s refers straight into the held settings, so the holder has to live until the last
    // comparison.
    CHolder holder(Doc().GetDocSettings());
    ASSERT_TRUE(holder.IsHeld());
    const SDocSettings& s = *Doc().GetDocSettings()->Record();
    EXPECT_EQ(s.documentWidth, 100);
    EXPECT_EQ(s.renderHeight, 103);
    EXPECT_EQ(s.renderRight, 107);
}

// Each case opens a file with one damaged record next to a good sphere. The error code shows that
// the damage was noticed, and the missing sphere shows that the objects already read were dropped
// with it.
TEST_F(OlderFilesWindowTest, DamagedRecordsGiveTheFormatErrorAndNeverReadPastTheirEnds)
{
    // Side and size are set independently, so a record can claim more or less than it holds.
    auto terrainOf = [](int32_t side, uint32_t size) {
        SWin2Record t = Win2Object(size, "T");
        t.U32(840, uint32_t(side));
        return t.b;
    };
    auto groupOf = [](uint32_t count, uint32_t size) {
        SWin2Record g = Win2Object(size, "G");
        g.U32(804, count);
        return g.b;
    };
    // The index goes into the first corner of the first face, right behind the vertex capacity. It
    // is written only when there is a face, because the records without faces have no room for it.
    auto meshOf = [](uint32_t capacity, uint32_t count, uint32_t faces, int32_t index, uint32_t size) {
        SWin2Record m = Win2Object(size, "M");
        m.U32(752, capacity).U32(756, count).U32(772, faces);
        if (faces)
            m.U32(848 + 24 * capacity, uint32_t(index));
        return m.b;
    };
    // The table covers both sides of a limit. A terrain of side 2 needs 848 + 8 = 856 bytes, so
    // 855 is one short, while the one of side 3 has its full 848 + 18 and is refused for its side.
    // The capacity 0x0FFFFFFF would need 6,442,450,920 bytes at 24 each, more than 32 bits can
    // count.
    const struct {
        const char* what;
        const char* type;
        Win2Bytes bytes;
    } cases[] = {
        {"a common record of 747 bytes", "C3dSphere", Win2Object(747, "S").b},
        {"a terrain of side 2049", "C3dHeightField", terrainOf(2049, 848)},
        {"a terrain longer than its side", "C3dHeightField", terrainOf(1, 852)},
        {"a terrain shorter than its side", "C3dHeightField", terrainOf(2, 855)},
        {"a negative terrain side", "C3dHeightField", terrainOf(-1, 848)},
        {"an odd terrain side", "C3dHeightField", terrainOf(3, 848 + 18)},
        {"a group of no member", "C3dGroupType", groupOf(0, 808)},
        {"a group of 501 members", "C3dGroupType", groupOf(501, 808 + 12 * 501)},
        {"a group cut inside its members", "C3dGroupType", groupOf(2, 808 + 12)},
        {"more vertices than room", "C3dTriMeshType2", meshOf(1, 2, 0, 0, 848 + 24)},
        {"a capacity past the resource", "C3dTriMeshType2", meshOf(0x0FFFFFFF, 0, 0, 0, 848)},
        {"a face naming a missing vertex", "C3dTriMeshType2", meshOf(3, 3, 1, 3, 848 + 72 + 76)},
        {"a negative face index", "C3dTriMeshType2", meshOf(3, 3, 1, -1, 848 + 72 + 76)},
        {"a camera cut short", "C3dBaseCamera", Win2Object(883, "C").b},
        {"a sun cut short", "C3dSunLight", Win2Object(831, "L").b},
        {"a torus cut short", "C3dTorusType", Win2Object(763, "R").b},
    };
    for (const auto& c : cases) {
        // The good sphere has id 1 and the damaged record id 2, so the two stay apart even in the
        // case where both are of type "C3dSphere".
        const std::string path = WriteVlc("bad.vlc", {{"C3dSphere", 1, Win2Object(748, "Fine").b}, {c.type, 2, c.bytes}});
        // EXPECT lets the remaining cases run after a failure, and c.what names the case that
        // failed.
        EXPECT_EQ(OpenVlc(path), kErrInvalidFormat) << c.what;
        EXPECT_EQ(Find<C3dObject>("Fine"), nullptr) << c.what << ": a failed open keeps nothing of the file";
    }
    // A material record cut at every length, named by a sphere.
    const Win2Bytes material = Win2Material("Cut", 0x200).b;
    // The lengths go up in steps of 29 while n is under 560, then one by one: 551 is followed by
    // 580, 581 and so on. This keeps the number of opened files down. Length 0, an empty record,
    // is the first one tried.
    for (uint32_t n = 0; n < material.size(); n += (n < 560 ? 29 : 1)) {
        const Win2Bytes cut(material.begin(), material.begin() + long(n));
        EXPECT_EQ(OpenVlc(WriteVlc("cutmat.vlc", {{"C3dSphere", 1, Win2Object(748, "Ball", 0, 4).b}, {"C3dBaseMaterial", 4, cut}})),
                  kErrInvalidFormat)
            << n;
    }
    // A file without a sky is refused.
    EXPECT_EQ(OpenVlc(WriteVlc("nosky.vlc", {{"C3dSphere", 1, Win2Object(748, "Fine").b}}, false)), kErrNotFound);
    // A terrain of side 0 is whole at 848 bytes.
    ASSERT_EQ(OpenVlc(WriteVlc("flat.vlc", {{"C3dHeightField", 1, terrainOf(0, 848)}})), kNoErr);
    // The counterpart to the refusals above: side 0 means no heights, so the fixed part alone is a
    // complete record.
    ASSERT_NE(Find<C3dHeightField>("T"), nullptr);

    // A mesh record cut at every length.
    SWin2Record mesh = Win2Object(848 + 72 + 76, "M");
    // Corner 0 is not written because index 0 is what the record already holds; corners 1 and 2
    // are set at face offsets 4 and 8. Uncut, the record has valid indices throughout, so a
    // refusal below can come only from the cut.
    mesh.U32(752, 3).U32(756, 3).U32(772, 1).U32(848 + 72 + 4, 1).U32(848 + 72 + 8, 2);
    // Steps of 37 lead to 740, and from there each length up to 995 is tried. The fine part thus
    // covers the end of the common fields at 748, the fixed part's end at 848, the vertices and
    // the face.
    for (uint32_t n = 0; n < mesh.b.size(); n += (n < 740 ? 37 : 1)) {
        const Win2Bytes cut(mesh.b.begin(), mesh.b.begin() + long(n));
        EXPECT_EQ(OpenVlc(WriteVlc("cut.vlc", {{"C3dTriMeshType2", 1, cut}})), kErrInvalidFormat) << n;
    }
    // The control for the loop: with all 996 bytes present the same record opens.
    EXPECT_EQ(OpenVlc(WriteVlc("whole.vlc", {{"C3dTriMeshType2", 1, mesh.b}})), kNoErr);

    // Materials, textures, pictures and the sky make no object of their own.
    EXPECT_EQ(OpenVlc(WriteVlc("things.vlc", {{"C3dBaseMaterial", 1, Win2Material("Alone", 0).b},
                                              {"C3dTexture", 2, SWin2Record(64, "Tex").b}})),
              kNoErr);
    // Find looks for C3dObject, so this holds even if the database keeps the material under its
    // name as an entity of another kind.
    EXPECT_EQ(Find<C3dObject>("Alone"), nullptr);
    EXPECT_EQ(Find<C3dObject>("Tex"), nullptr);
}

// Checks how a material's selectors, one word per channel, pick entries from its table of texture
// references, and what is left of a channel whose texture is absent.
TEST_F(OlderFilesWindowTest, MaterialTexturesTakeTheirChannelsModesAndScales)
{
    SWin2Record m = Win2Material("Painted", 0);
    m.U32(140, 5);  // DiffuseC: textures 1 and 2 blended, only the first present
    m.U32(144, 2);  // Diffuse: texture 2 alone, which is missing
    m.U32(148, 3);  // AmbientC: texture 3 alone
    // The table has entries of 48 bytes. Each has a type code at 0, the texture's id at 4, the
    // scale at 8, the mapping mode at 40 and its flags at 44. Entries 1, 3 and 4 are filled; the
    // one at refs + 48 stays empty and is the missing texture 2.
    const uint32_t refs = 376;
    m.U32(refs, FourCC("pctx")).U32(refs + 4, 21).Double(refs + 8, 0.18).U32(refs + 40, 3).U32(refs + 44, 5);
    m.U32(refs + 96, FourCC("pctx")).U32(refs + 100, 22).Double(refs + 104, 0.01);
    m.U32(refs + 144, FourCC("vltx")).U32(refs + 148, 23).Double(refs + 152, 2.5);  // taken by no channel
    const std::string path = WriteVlc("painted.vlc", {
        {"C3dSphere", 1, Win2Object(748, "Ball", 0, 9).b},
        {"C3dBaseMaterial", 9, m.b},
        {"CPictTexture", 21, SWin2Record(200, "Bark").b},
        {"CPictTexture", 22, SWin2Record(200, "Moss").b},
        {"C3dTexture", 23, SWin2Record(1300, "Noise").b},
    });
    ASSERT_EQ(OpenVlc(path), kNoErr);
    auto* ball = Find<C3dObject>("Ball");
    ASSERT_NE(ball, nullptr);
    auto* material = dynamic_cast<C3dMaterial*>(ball->Material());
    ASSERT_NE(material, nullptr);
    // Bound by reference to the material's own array of three slots. The length is part of the
    // type, so a change in the number of slots stops the test from compiling.
    CBaseTexture* const(&diffuse)[3] = material->ChannelTextures(kMatDiffuseC);
    ASSERT_NE(diffuse[0], nullptr);
    EXPECT_STREQ(diffuse[0]->Name(), "Bark");
    EXPECT_EQ(diffuse[1], nullptr) << "texture 2 is missing";
    // The blend keeps its mode although only one of its two textures was found. Compare
    // kMatDiffuse below, which loses its only texture and goes back to mode 0.
    EXPECT_EQ(material->ChannelMode(kMatDiffuseC), 2);
    EXPECT_DOUBLE_EQ(diffuse[0]->scale.x, 1.0) << "a picture's scale 0.18 is 1";
    EXPECT_EQ(diffuse[0]->mapping.mode, 3);
    EXPECT_EQ(diffuse[0]->mapping.flags, 5);
    EXPECT_EQ(material->ChannelTextures(kMatDiffuse)[0], nullptr);
    EXPECT_EQ(material->ChannelMode(kMatDiffuse), 0) << "no texture, no mode";
    CBaseTexture* moss = material->ChannelTextures(kMatAmbientC)[0];
    ASSERT_NE(moss, nullptr);
    EXPECT_EQ(material->ChannelMode(kMatAmbientC), int32_t(0x40000000));
    EXPECT_DOUBLE_EQ(moss->scale.x, 0.0) << "a picture's scale 0.01 is 0";
}

// A picture texture's picture is stored under the texture's id: the texture shows it and the
// document's picture list holds it; a texture whose picture the file lacks gets an empty one.
TEST_F(OlderFilesWindowTest, PictureTexturesReadThePicturesStoredUnderTheirIds)
{
    // Two channels take one texture each. Both textures exist in the file, but a picture is stored
    // only for id 21, so one material shows both the found and the missing picture.
    SWin2Record m = Win2Material("Painted", 0);
    m.U32(140, 1);  // DiffuseC: texture 1
    m.U32(148, 2);  // AmbientC: texture 2
    const uint32_t refs = 376;
    m.U32(refs, FourCC("pctx")).U32(refs + 4, 21).Double(refs + 8, 0.18);
    m.U32(refs + 48, FourCC("pctx")).U32(refs + 52, 22).Double(refs + 56, 0.18);
    const std::string path = WriteVlc("pictured.vlc", {
        {"C3dSphere", 1, Win2Object(748, "Ball", 0, 9).b},
        {"C3dBaseMaterial", 9, m.b},
        {"CPictTexture", 21, SWin2Record(200, "Bark").b},
        {"CPictTexture", 22, SWin2Record(200, "Moss").b},
    });
    {
        // Makes a picture of 4 by 2 pixels and adds it to the file that WriteVlc has just written.
        // The block closes the resource file and gives up the picture before the document opens
        // the same path, so what is shown later must have come from the file.
        C3dCImage* picture = NewDocumentPicture(appl_->SpoolEnv(), 4, 2);
        ASSERT_NE(picture, nullptr);
        {
            CHolder held(picture->Image(), true);
            // Gives each pixel a different opaque value, so swapped rows or columns would be
            // noticed. The largest product, 7 * 0x102030 = 0x70E150, stays below the top byte and
            // leaves the alpha at 0xFF.
            for (uint32_t i = 0; i < 8; ++i)
                picture->Image()->Get()[i] = CImVector(0xFF000000u | i * 0x102030u);
        }
        CResourceEnv env(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                         CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                         &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
        ASSERT_TRUE(env.IsValid());
        // The 21 is the link: it is the id of the "CPictTexture" record named Bark, and the
        // picture is found through it.
        ASSERT_EQ(WritePictureResource(picture, &env, 21, "bark picture"), kNoErr);
        CPictureHolder::DropUse(picture);
    }
    ASSERT_EQ(OpenVlc(path), kNoErr);
    auto* ball = Find<C3dObject>("Ball");
    ASSERT_NE(ball, nullptr);
    auto* material = dynamic_cast<C3dMaterial*>(ball->Material());
    ASSERT_NE(material, nullptr);
    auto* bark = dynamic_cast<CPictTexture*>(material->ChannelTextures(kMatDiffuseC)[0]);
    auto* moss = dynamic_cast<CPictTexture*>(material->ChannelTextures(kMatAmbientC)[0]);
    ASSERT_TRUE(bark && moss);
    EXPECT_STREQ(bark->Name(), "Bark");
    auto* shown = dynamic_cast<C3dCImage*>(bark->Picture());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->Image(), nullptr);
    // The size is asserted first because the loop below reads 4 * 2 = 8 pixels without further
    // checks.
    ASSERT_EQ(shown->Image()->UnitsPerRow(), 4u);
    ASSERT_EQ(shown->Image()->TotalRows(), 2u);
    {
        CHolder held(shown->Image());
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(uint32_t(shown->Image()->Get()[i]), 0xFF000000u | i * 0x102030u) << i;
    }
    // Compares addresses, so the list must hold the very picture the texture shows, not an equal
    // copy. With no list at all the loop does not run and the check fails.
    bool listed = false;
    for (uint32_t i = 0; gPictureList && i < gPictureList->Used(); ++i)
        listed = listed || gPictureList->GetEntry(i)->picture == shown;
    EXPECT_TRUE(listed) << "the document's picture list holds it";
    auto* empty = dynamic_cast<C3dCImage*>(moss->Picture());
    ASSERT_NE(empty, nullptr) << "an empty picture of its own";
    // Either form of empty passes: a picture without an image, or one whose image has rows of
    // width 0.
    EXPECT_EQ(empty->Image() ? empty->Image()->UnitsPerRow() : 0u, 0u);
    // The list lets its pictures go as the program's does before it is deleted.
    if (gPictureList)
        ClearPictureList(*gPictureList);
}

// First drives the reader by hand to see the error for a group that contains itself, then opens
// the same file through the document, where that error must not stop the open.
TEST_F(OlderFilesWindowTest, GroupsReadTheirMembersFromTheirResourcesAndAGroupNamingItselfStops)
{
    // The group has id 5, and its first member is the group with id 5. The second member is an
    // ordinary sphere, which must still be loaded.
    SWin2Record self = Win2Object(808 + 2 * 12, "Loop");
    self.U32(804, 2);
    self.U32(808, FourCC("3dob")).U32(812, FourCC("grou")).U32(816, 5);
    self.U32(820, FourCC("3dob")).U32(824, FourCC("sphr")).U32(828, 6);
    const std::string path = WriteVlc("loop.vlc", {{"C3dGroupType", 5, self.b}, {"C3dSphere", 6, Win2Object(748, "Ball").b}});
    CResourceEnv env(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                     nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                     CResourceEnv::kTablePriority, true);
    ASSERT_TRUE(env.IsValid());
    // Declared before the reader, which receives its address, so it is destroyed after it.
    CQuarn3dBaseSys database;
    CWin2File reader(&env, false, &database, 0, appl_->SpoolEnv());
    ASSERT_EQ(reader.Begin(), kNoErr);
    ASSERT_EQ(reader.ReadResourcesOfType(24), kNoErr);
    // Reading the resources only makes the group and puts it on a waiting list; its members are
    // linked by a separate call. That is what makes it possible to call ReadGroupMembers directly
    // on the unfinished group.
    ASSERT_EQ(reader.PendingGroups().size(), 1u);
    C3dObject* loop = reader.PendingGroups()[0].group;
    EXPECT_EQ(reader.ReadGroupMembers(loop), kErrInvalidNesting);

    // Through the document the same file opens, and ends: the group waits on itself and keeps
    // its members unlinked.
    ASSERT_EQ(OpenVlc(path), kNoErr);
    ASSERT_NE(Find<C3dGroup>("Loop"), nullptr);
    ASSERT_NE(Find<C3dObject>("Ball"), nullptr);
}

// Shift held while a light is made asks for a gradient file; its first gradient becomes the
// light's gel gradient, and the dialog's folder is remembered for the next time.
TEST_F(OlderFilesWindowTest, AShiftMadeLightTakesItsGelGradientFromAGradientFile)
{
    // One gradient, red at 0 and blue at 1, opaque; a second that is not used.
    const std::vector<uint8_t> grd = {'8', 'B', 'G', 'R', 0, 3, 0, 2,
                                      1, 'a', 0, 2,
                                      0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0x10, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0,
                                      0, 1, 0, 0, 0, 0, 0, 0, 0, 50, 0, 255,
                                      0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // ofstream does not create folders, so this one must exist before the file is written.
    ASSERT_EQ(system(("mkdir -p " + Path("gradients")).c_str()), 0);
    const std::string file = Path("gradients/sunset.grd");
    {
        // The block closes the stream, so the bytes are on disk before a light is made and the
        // file is read.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(grd.data()), std::streamsize(grd.size()));
    }
    platform::SetFileDialogProvider(&AnswerOlderFilesDialog);
    platform::InjectKey(0, VK_SHIFT, true);
    // The injected key is only queued until Dispatch takes it in; the ASSERT after it makes sure
    // the shift state is really set before any light is made.
    appl_->Dispatch();
    ASSERT_TRUE(appl_->ShiftDown());
    // Sends the message that the create palette would send and returns the last entry of the
    // selection, where the new light is expected. It gives null when nothing is selected or the
    // last object is not a light, and the callers assert on that.
    auto press = [this]() -> C3dLight* {
        CUIMessage message(CUIMessage::kUIMsgNotify, "radial light", nullptr, "create palette", CUIMessage::kMsgGlobal);
        EXPECT_EQ(window_->DispatchUIMessage(&message), kStatusHandled);
        const C3dObjectTable* selected = Doc().Selection().list;
        return selected && selected->Used() ? dynamic_cast<C3dLight*>(*selected->GetEntry(selected->Used() - 1))
                                            : nullptr;
    };

    gOlderFilesAnswer = file;
    C3dLight* lit = press();
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(lit->DistanceGradient(), nullptr);
    const C3dGradient& g = *lit->DistanceGradient();
    ASSERT_EQ(g.ColorCount(), 2u);
    EXPECT_FLOAT_EQ(g.ColorPivot(0).red, 1.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(1).blue, 1.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(1).position, 1.0f);
    ASSERT_EQ(g.AlphaCount(), 1u);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(lit, C3dLight::kUsesDistanceGradient));
    // The test sets no range itself, so 10.0 is what the light must get along with its gradient.
    EXPECT_DOUBLE_EQ(lit->gradientRange, 10.0);
    {
        CPersisFile persis;
        ASSERT_TRUE(persis.Loaded());
        // A find result of 0 means that the stored path begins with the gradients folder; a match
        // further inside would not do.
        EXPECT_EQ(std::string(persis.Slot(CPersisFile::kGelGradient).Path()).find(Path("gradients")), 0u);
    }

    // Cancelled, or a damaged file: the light comes without a gradient.
    gOlderFilesAnswer.clear();
    C3dLight* plain = press();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->DistanceGradient(), nullptr);
    // The folder was noted although the answer was empty, because the dialog function records it
    // before it looks at the answer.
    EXPECT_NE(gOlderFilesFolder.find(Path("gradients")), std::string::npos) << "the dialog starts where the last ended";
    {
        // Rewrites the file with its first 20 bytes only, so the chosen path still exists but the
        // gradient in it is incomplete.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(grd.data()), 20);
    }
    gOlderFilesAnswer = file;
    C3dLight* damaged = press();
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->DistanceGradient(), nullptr);
    // The flag must agree with the pointer: a light without a gradient may not claim to use one.
    EXPECT_FALSE(C3dObject::TestAttributeFlag(damaged, C3dLight::kUsesDistanceGradient));
    // Releases the key, and Dispatch takes the release in, so that shift does not stay down after
    // the test.
    platform::InjectKey(0, VK_SHIFT, false);
    appl_->Dispatch();
}

// An older-layout material file (".SHD" in capitals) imported into a material library: each
// material record becomes a preset under its own name; a damaged record is skipped.
TEST_F(OlderFilesWindowTest, AnOlderMaterialFileGivesOnePresetPerMaterial)
{
    // The damaged record is simply the first 100 bytes of a complete one.
    const Win2Bytes whole = Win2Material("Cut", 0).b;
    const Win2Bytes cut(whole.begin(), whole.begin() + 100);
    // The false leaves out the sky that WriteVlc would add: importing materials must work without
    // one, while opening a scene does not.
    const std::string shades = WriteVlc("Shades.SHD", {{"C3dBaseMaterial", 3, Win2Material("Brick", 0x1).b},
                                                       {"C3dBaseMaterial", 5, Win2Material("Fog", 0x200).b}},
                                        false);
    const std::string damaged = WriteVlc("Damaged.shd", {{"C3dBaseMaterial", 3, Win2Material("Slate", 0x1).b},
                                                         {"C3dBaseMaterial", 9, cut}},
                                         false);
    CPresetFileReaders readers(appl_->SpoolEnv());
    struct SCase {
        const std::string* file;
        std::vector<std::string> names;
    };
    // The second file holds one good and one cut record and is expected to give kNoErr with a
    // single preset: a damaged record costs only itself.
    for (const SCase& c : {SCase{&shades, {"Brick", "Fog"}}, SCase{&damaged, {"Slate"}}}) {
        // The number of names is part of the file name, giving "Mine2.mat" and "Mine1.mat", so
        // neither case finds the other's presets.
        const std::string library = Path("Mine" + std::to_string(c.names.size()) + ".mat");
        CObjMatPresets window(kMaterialPresets, appl_->SpoolEnv());
        ASSERT_EQ(window.OpenLibraryFile(&library, true, CFile::kPermReadWrite), kNoErr);
        EXPECT_EQ(window.ImportPresetFile(CFileSp(c.file->c_str()), &readers), kNoErr) << *c.file;
        // Must be fatal, because the loop below loads presets by index up to this count.
        ASSERT_EQ(window.presets.size(), c.names.size()) << *c.file;
        std::vector<std::string> names;
        for (size_t i = 0; i < c.names.size(); ++i) {
            std::unique_ptr<C3dMaterial> material(CreateMaterial());
            ASSERT_EQ(window.LoadMaterialPreset(material.get(), int32_t(i), nullptr), kNoErr);
            names.push_back(material->Name());
        }
        // Sorted so that the test does not depend on the order of the presets; the expected lists
        // are written in alphabetical order for the same reason.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << *c.file;
    }
}

// An older object library: each "objpreset" group becomes a preset of the open object library
// with its members, the last first, and takes its older description along.
TEST_F(OlderFilesWindowTest, AnOlderObjectLibraryGivesOnePresetPerGroup)
{
    // Builds a group record from the ids of its spheres. For {6, 7} it has 808 + 24 = 832 bytes,
    // the count 2 at 804, and members at 808 and 820. The ids must match "C3dSphere" resources in
    // the same file.
    auto group = [](const char* name, std::vector<int32_t> spheres) {
        SWin2Record g = Win2Object(808 + 12 * uint32_t(spheres.size()), name);
        g.U32(804, uint32_t(spheres.size()));
        for (size_t i = 0; i < spheres.size(); ++i)
            g.U32(808 + 12 * uint32_t(i), FourCC("3dob"))
                .U32(812 + 12 * uint32_t(i), FourCC("sphr"))
                .U32(816 + 12 * uint32_t(i), uint32_t(spheres[i]));
        return g.b;
    };
    CPresetDescription description;
    description.SetName("Pair of balls");
    uint8_t encoded[kPresetDescriptionSize];
    description.Encode(encoded);
    // Stored under id 30, the id of the group "Pair"; that shared id is what joins a description
    // to its group. The group with id 31 has none.
    const Win2Bytes record(encoded, encoded + kPresetDescriptionSize);
    const std::string old = WriteVlc("Old.obj", {{"objpreset", 30, group("Pair", {6, 7})},
                                                 {"objpreset", 31, group("Single", {8})},
                                                 {"objpresetdesc", 30, record},
                                                 {"C3dSphere", 6, Win2Object(748, "Left").b},
                                                 {"C3dSphere", 7, Win2Object(748, "Right").b},
                                                 {"C3dSphere", 8, Win2Object(748, "Alone").b}},
                                     false);
    CPresetFileReaders readers(appl_->SpoolEnv());
    const std::string library = Path("Shapes.obp");
    CObjMatPresets window(kObjectPresets, appl_->SpoolEnv());
    ASSERT_EQ(window.OpenLibraryFile(&library, true, CFile::kPermReadWrite), kNoErr);
    ASSERT_EQ(window.ImportObjects(CFileSp(old.c_str()), &readers), kNoErr);
    ASSERT_EQ(window.LibraryEntries().size(), 2u);

    CResourceEntityStore store(window.Library(), appl_->SpoolEnv());
    std::vector<std::string> roots;
    // Each entry is loaded into a database of its own, so the first root found belongs to that
    // entry. Name and child count are joined into one text, which lets a single comparison check
    // order, names and members together.
    for (const auto& entry : window.LibraryEntries()) {
        CQuarn3dBaseSys database;
        ASSERT_EQ(C3dBaseSys::LoadRootObjList(&database, store, entry.id, false), kNoErr);
        C3dObject* root = FirstRootObject(database);
        ASSERT_NE(root, nullptr);
        roots.push_back(std::string(root->Name()) + " " + std::to_string(root->CountChildren(false)));
        (void)database.RemoveAll(true, true);
    }
    EXPECT_EQ(roots, (std::vector<std::string>{"Single 1", "Pair 2"})) << "the last first";
    CPresetDescription copied;
    // Entry 1 is "Pair", since the last group of the file comes first in the library. The
    // description is read under the new library's id, which shows that it followed its group.
    ASSERT_EQ(ReadPresetDescription(window.Library(), appl_->SpoolEnv(), "objpresetdesc",
                                    window.LibraryEntries()[1].id, copied),
              kNoErr);
    EXPECT_EQ(copied.Name(), "Pair of balls");
}

// ---- Plain-layout "0.02" scene files ----------------------------------------------------------

namespace {

// Width of an object along axis 0, 1 or 2: the extent of its own box times the scale taken from
// its main matrix. Rotation and any parent's transform are left out. The axis is used as an index
// without a check.
double OldWidth(C3dObject* object, int axis)
{
    const SBoundingBox& f = object->FrameBounds();
    STransformComponents d;
    object->GetTransform().mainMatrix.Decompose(d);
    const double extent[3] = {f.max.x - f.min.x, f.max.y - f.min.y, f.max.z - f.min.z};
    const double scale[3] = {d.Scale.x, d.Scale.y, d.Scale.z};
    return extent[axis] * scale[axis];
}

// Collects the entities that are a T or derived from it, in database order. Asking for C3dObject
// therefore also returns the cameras and lights that derive from it, and the count further down
// subtracts them.
template <class T>
std::vector<T*> OldObjectsOf(C3dBaseSys* database)
{
    std::vector<T*> out;
    for (uint32_t i = 0; i < database->Count(); ++i)
        if (auto* t = dynamic_cast<T*>(database->Entity(i)))
            out.push_back(t);
    return out;
}
} // namespace

// A "0.02" file opens through the document window: its scene (cameras, sun, sky, clouds and
// sizes) and its records become entities sized, textured and flagged as the file says; a
// record of a type without a handler is skipped.
TEST_F(OlderFilesWindowTest, APlainLayoutSceneOpensWithItsSceneAndRecords)
{
    // Each record varies one or more fields of the defaults, and "od" is written by byte offset.
    // The material's part starts at 178, so 178 + 10 and m[10] name the same place.
    SOldFile file;
    SOldRecord ball(5, "Ball");
    ball.Scale(1.5);
    ball.od.b[11] = 1;  // state 1
    ball.od.S16(0, 4).S16(2, -1).S16(4, 7);
    // Points into the record's own byte vector, so it is good only as long as that vector is not
    // resized.
    uint8_t* m = ball.od.b.data() + 178;
    m[0] = 3;                            // shading 0x2002
    // Levels are stored in steps of 1/255: 204 / 255 = 0.8. The colour below works likewise, with
    // 0xFF giving red 1.0 and 0x80 giving green 128 / 255.
    ball.od.S16(178 + 10, 204);          // Diffuse 0.8
    ball.od.U32(178 + 14, 0x00FF8000);   // DiffuseC
    ball.od.S16(178 + 34, 100);          // refraction 1.0: flag 8
    m[13] = 0;                           // DiffuseC textured by slot 0
    m[1] = 1;                            // its blocks are shared
    ball.od.Double(178 + 52 + 36, 4.0);  // slot 0 size
    ball.procedural[0] = OldDescription("Marble", 2);
    SOldRecord skipped(3, "Nothing");
    SOldRecord stone = OldQuadStone("Rock", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    // -1 stands for "no texture" in the selectors. They are all cleared first so that the next
    // line leaves Diffuse as the one textured channel.
    stone.SetTextureSelectors(-1);
    stone.od.b[178 + 12] = 0;  // Diffuse from slot 0: a copy of the shared texture
    // Holds only the name "Marble". The texture itself is in the ball's record, which is placed
    // before this one and shares its blocks.
    stone.procedural[0] = OldReference("Marble");
    SOldRecord ring(8, "Ring");
    ring.od.S16(134, 256);
    SOldRecord spot(21, "Spot");
    spot.od.b[178 + 49] = 3;
    spot.od.b[178 + 50] = 255;
    spot.od.b[178 + 51] = 51;
    // Copies the records, so they must be complete by now; a later change to ball or stone would
    // not reach the file.
    file.records = {ball, skipped, stone, ring, spot};

    const std::string path = WriteOldFile(Path("old.vl3"), file.Bytes());
    ASSERT_EQ(OpenVlc(path), kNoErr);
    C3dBaseSys* db = Doc().Database();

    auto spheres = OldObjectsOf<C3dSphere>(db);
    ASSERT_EQ(spheres.size(), 1u);
    C3dSphere* sphere = spheres[0];
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(OldWidth(sphere, axis), 3.0, 1e-9) << axis;
    EXPECT_TRUE(sphere->AttributeFlags() & 0x10);
    EXPECT_TRUE(sphere->AttributeFlags() & 0x80);
    auto* material = dynamic_cast<C3dMaterial*>(sphere->Material());
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->Name(), "Ball");
    EXPECT_NEAR(material->ValueChannel(kMatDiffuse).constantA, 0.8, 1e-6);
    EXPECT_NEAR(material->ColorChannel(kMatDiffuseC).constantA.r, 1.0, 1e-6);
    EXPECT_NEAR(material->ColorChannel(kMatDiffuseC).constantA.g, 128 / 255.0, 1e-6);
    // Both masks must be there in full: 0x2002 comes from shading 3, and 0x8 from the refraction
    // of exactly 1.0.
    EXPECT_EQ(material->Flags() & (0x2002 | 0x8), 0x2002u | 0x8u);
    auto* marble = dynamic_cast<C3dTexture*>(material->ChannelTextures(kMatDiffuseC)[0]);
    ASSERT_NE(marble, nullptr);
    EXPECT_EQ(material->ChannelMode(kMatDiffuseC), 0x10000000);
    EXPECT_STREQ(marble->Name(), "Marble");
    EXPECT_DOUBLE_EQ(marble->scale.x, 4.0);
    EXPECT_EQ(marble->data.distortion.code, 3);
    EXPECT_FLOAT_EQ(marble->data.distortion.amount, 45.0f);

    auto meshes = OldObjectsOf<C3dTriangleMesh>(db);
    ASSERT_EQ(meshes.size(), 1u);
    C3dTriangleMesh* rock = meshes[0];
    EXPECT_EQ(rock->faces.size(), 2u) << "a quadrilateral is two triangles";
    EXPECT_NEAR(OldWidth(rock, 0), 3.06, 1e-9);
    // Only axes 0 and 2 are compared: the four corners all have y = 0, so the stone is a flat
    // square.
    EXPECT_NEAR(OldWidth(rock, 2), 3.06, 1e-9);
    EXPECT_TRUE(rock->AttributeFlags() & 0x40000) << "type 17 is a stone";
    auto* rockMaterial = dynamic_cast<C3dMaterial*>(rock->Material());
    ASSERT_NE(rockMaterial, nullptr);
    CBaseTexture* copy = rockMaterial->ChannelTextures(kMatDiffuse)[0];
    ASSERT_NE(copy, nullptr) << "the reference takes a copy of the texture stored before";
    // A different address under the same name: the two materials hold separate textures, so
    // editing one leaves the other as it was.
    EXPECT_NE(copy, marble);
    EXPECT_STREQ(copy->Name(), "Marble");

    auto tori = OldObjectsOf<C3dTorus>(db);
    ASSERT_EQ(tori.size(), 1u);
    EXPECT_DOUBLE_EQ(tori[0]->TubeRadius(), 0.5);
    EXPECT_DOUBLE_EQ(tori[0]->RingRadius(), 1.5);

    C3dRoundBeamLight* cone = nullptr;
    // The file's scene may bring further lights, and the cast also accepts related classes, so the
    // type code picks out the one wanted.
    for (auto* light : OldObjectsOf<C3dRoundBeamLight>(db))
        if (light->TypeCode() == FourCC("cone"))
            cone = light;
    ASSERT_NE(cone, nullptr);
    EXPECT_DOUBLE_EQ(cone->intensity, 20.0);
    EXPECT_DOUBLE_EQ(cone->falloff, 1.0);
    EXPECT_EQ(cone->AttributeFlags() & 0xB00, 0xB00u);
    // All objects less the cameras and the lights leave the sphere, the stone and the torus. The
    // scene's own cameras and its sun cancel out, so only a surplus from the record of type 3
    // would change the 3.
    EXPECT_EQ(OldObjectsOf<C3dObject>(db).size() - OldObjectsOf<C3dCamera>(db).size() -
                  OldObjectsOf<C3dLight>(db).size(),
              3u)
        << "the record of type 3 makes nothing";

    // The scene of the document block.
    auto* sky = dynamic_cast<C3dSky*>(db->FindByName("current sky"));
    ASSERT_NE(sky, nullptr);
    EXPECT_DOUBLE_EQ(sky->SkyLevel, 2.0);
    ASSERT_NE(sky->CloudTextures[0], nullptr);
    ASSERT_NE(sky->CloudTextures[1], nullptr);
    EXPECT_STREQ(sky->CloudTextures[1]->Name(), "low cloud texture");
    auto* sun = dynamic_cast<C3dSunLight*>(db->FindByName("sunlight"));
    ASSERT_NE(sun, nullptr);
    for (const char* name : {"perspective", "director", "top", "bottom", "front", "back", "right", "left", "dot7"})
        EXPECT_NE(dynamic_cast<C3dCamera*>(db->FindByName(name)), nullptr) << name;
    auto* front = dynamic_cast<C3dCamera*>(db->FindByName("front"));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(Doc().CurrentCamera(), front) << "the selector 2 makes front current";
    EXPECT_DOUBLE_EQ(front->zoomX, 0.5);
    EXPECT_DOUBLE_EQ(front->panX, 0.25);
    // The file's angle of 60 degrees becomes radians: 60 * 0.01745329251994 is about 1.0472.
    EXPECT_NEAR(front->viewAngle, 60 * 0.01745329251994, 1e-12);
    {
        CHolder holder(Doc().GetDocSettings());
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_EQ(Doc().GetDocSettings()->Record()->documentWidth, 640);
        EXPECT_EQ(Doc().GetDocSettings()->Record()->renderWidth, 320);
    }
    ASSERT_NE(Doc().RenderImage(), nullptr);
    // The render image must have the width just read as renderWidth; a size that reached only the
    // settings would fail here.
    EXPECT_EQ(Doc().RenderImage()->UnitsPerRow(), 320u);
}

// Damaged "0.02" files give their codes and keep nothing; cut at every length they never read
// past the end, and absurd sizes and counts allocate nothing.
TEST_F(OlderFilesWindowTest, DamagedPlainLayoutFilesGiveTheirCodes)
{
    // The undamaged file from which each case is made. Its ball has a texture, so cutting the file
    // also cuts through a texture description.
    SOldFile good;
    SOldRecord ball(5, "Ball");
    ball.SetTextureSelectors(-1);
    ball.od.b[178 + 13] = 0;
    ball.procedural[0] = OldDescription("Marble", 1);
    good.records = {ball};
    const Win2Bytes whole = good.Bytes();

    // Returns a copy of the whole file with one 32-bit word replaced. The record of size 1 is only
    // a carrier: its bytes are swapped for the file's so that the U32 writer can be used on them.
    auto patched = [&](uint32_t at, uint32_t value) {
        SWin2Record r(1);
        r.b = whole;
        r.U32(at, value);
        return r.b;
    };
    // The first record follows the 88-byte header and the 6310-byte document block, so it starts
    // at 6398.
    const uint32_t head = 88 + 6310;
    // The cases differ from the good file in a single word, so the code belongs to that word.
    // Values such as 0xFFFFFFF0 are close to the 32-bit limit: adding 16 already wraps to 0, so a
    // bound tested by a plain 32-bit sum would let them through.
    const struct {
        const char* what;
        Win2Bytes bytes;
        int32_t code;
    } cases[] = {
        {"a wrong magic", patched(0, 0x302E3033), kErrInvalidFormat},
        {"a wrong layout code", patched(4, 0x77616F75), kErrInvalidFormat},
        {"no document block", patched(8, 0), kErrNotFound},
        {"a document block of another size", patched(12, 6311), kErrInvalidFormat},
        {"a wrong record magic", patched(head, 0x6F624264), kErrInvalidFormat},
        {"a block far past the end", patched(head + 48, 0xFFFFFFF0u), kErrEndOfFile},
        {"a block offset past the end", patched(head + 32, 0xFFFFFF00u), kErrEndOfFile},
        {"more records than the file holds", patched(28, 0x7FFFFFFF), kErrInvalidFormat},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenVlc(WriteOldFile(Path("bad.vl3"), c.bytes)), c.code) << c.what;
        EXPECT_TRUE(OldObjectsOf<C3dSphere>(Doc().Database()).empty()) << c.what;
    }
    // Lengths go up by 97 from 4 to 6309, then 6406, and from there one by one through the record
    // and its texture. The code depends on where the cut falls, so only success is ruled out.
    for (size_t n = 4; n < whole.size(); n += (n < 6400 ? 97 : 1)) {
        const Win2Bytes cut(whole.begin(), whole.begin() + long(n));
        EXPECT_NE(OpenVlc(WriteOldFile(Path("cut.vl3"), cut)), kNoErr) << n;
    }
    EXPECT_EQ(OpenVlc(WriteOldFile(Path("whole.vl3"), whole)), kNoErr);
    EXPECT_EQ(OldObjectsOf<C3dSphere>(Doc().Database()).size(), 1u);

    // A current camera record of zeros (no view matrix, zoom 0) leaves a usable camera.
    SOldFile zeros;
    zeros.records = {ball};
    // Clears 124 bytes of the camera's part of the document block and leaves the two bytes at 158
    // as they are.
    std::fill(zeros.document.b.begin() + 158 + 2, zeros.document.b.begin() + 158 + 126, 0);
    ASSERT_EQ(OpenVlc(WriteOldFile(Path("zeros.vl3"), zeros.Bytes())), kNoErr);
    auto* camera = dynamic_cast<C3dCamera*>(Doc().CurrentCamera());
    ASSERT_NE(camera, nullptr);
    const C34Matrix& m = camera->GetTransform().mainMatrix;
    // Inverting a matrix of zeros or dividing by a zoom of 0 would leave infinities or NaN, and
    // isfinite rejects both.
    for (const auto& row : m.m)
        for (double v : row)
            EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(camera->zoomX));
}

// The sky table of an older scene file: each 694-byte record gives a sky (its level from the
// record's first word) and both cloud textures (from the descriptions at 222 and 454); after
// the last, 25; a table running past the file's end, -39.
TEST_F(OlderFilesWindowTest, ReadNextOldSkyTakesTheFilesSkyTableRecordByRecord)
{
    SOldFile file;
    // The table is appended to a finished file, so its offset is the old length. The header is
    // pointed at it afterwards, with the offset at 32 and the number of records at 36.
    Win2Bytes bytes = file.Bytes();
    const uint32_t tableAt = uint32_t(bytes.size());
    for (uint32_t k = 0; k < 2; ++k) {
        SWin2Record sky(694);
        // A level is stored in 1024ths: 1024 * 3 = 3072 reads back as 3.0, and the second record's
        // 4096 as 4.0.
        sky.U32(0, 1024 * (k + 3));
        sky.S16(24, int16_t(k == 0 ? 3 : 2));  // cloud layers: both, then the low one alone
        const Win2Bytes high = OldDescription("High", 1 + k), low = OldDescription("Low", 2);
        // Each description has 232 bytes of room: 222 + 232 = 454, where the second one starts,
        // and 454 + 232 = 686 still fits into 694. The cap keeps a longer description from running
        // over its neighbour or the end.
        std::memcpy(sky.b.data() + 222, high.data(), std::min<size_t>(high.size(), 232));
        std::memcpy(sky.b.data() + 454, low.data(), std::min<size_t>(low.size(), 232));
        bytes.insert(bytes.end(), sky.b.begin(), sky.b.end());
    }
    SWin2Record header{1};
    header.b = bytes;
    header.U32(32, tableAt).U32(36, 2);
    COldQuarnFile reader(CFileSp(WriteOldFile(Path("skies.vl3"), header.b).c_str()));
    ASSERT_TRUE(reader.IsValid());
    // One sky takes both records in turn, so the second read also has to replace what the first
    // left: bits 0x60 become 0x40, and the high texture's component count goes from 1 to 2.
    C3dSky sky;
    sky.SetDefaults();
    for (uint32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(reader.ReadNextOldSky(sky), kNoErr) << k;
        EXPECT_DOUBLE_EQ(sky.SkyLevel, 3.0 + k);
        EXPECT_EQ(sky.SkyFlags & 0x60u, k == 0 ? 0x60u : 0x40u) << "the cloud layers' bits";
        ASSERT_NE(sky.CloudTextures[0], nullptr);
        ASSERT_NE(sky.CloudTextures[1], nullptr);
        EXPECT_EQ(sky.CloudTextures[0]->data.componentCount, int32_t(1 + k));
        EXPECT_EQ(sky.CloudTextures[1]->data.componentCount, 2);
    }
    EXPECT_EQ(reader.ReadNextOldSky(sky), kStatusNothingToChange);

    // The header now promises three records while the file still holds two. The first two must
    // read normally, and the error comes only with the one that is not there.
    header.U32(36, 3);
    COldQuarnFile cut(CFileSp(WriteOldFile(Path("cut-skies.vl3"), header.b).c_str()));
    ASSERT_TRUE(cut.IsValid());
    ASSERT_EQ(cut.ReadNextOldSky(sky), kNoErr);
    ASSERT_EQ(cut.ReadNextOldSky(sky), kNoErr);
    EXPECT_EQ(cut.ReadNextOldSky(sky), kErrEndOfFile) << "the third record is not in the file";
}

// The material reading of a single record finds a shared texture stored with a later record
// through the file, and says when the records are used up.
TEST_F(OlderFilesWindowTest, ReadNextMaterialFindsSharedTexturesThroughTheFile)
{
    SOldFile file;
    // The first record selects slot 1, which holds nothing but the name "Later"; the description
    // is in slot 0 of the second record. The order is the reverse of the scene test, where the
    // shared texture comes first.
    SOldRecord first(5, "First");
    first.od.b[178 + 13] = 1;
    first.procedural[1] = OldReference("Later");
    SOldRecord second(4, "Second");
    second.od.b[178 + 1] = 1;  // shares its blocks
    second.od.b[178 + 13] = 0;
    second.procedural[0] = OldDescription("Later", 3);
    file.records = {first, second};
    COldQuarnFile reader(CFileSp(WriteOldFile(Path("mat.vl3"), file.Bytes()).c_str()));
    ASSERT_TRUE(reader.IsValid());
    COldQuarnFile::CObjectFileData record;
    ASSERT_EQ(reader.ReadNextMaterial(record), kNoErr);
    ASSERT_NE(record.material, nullptr);
    auto* later = dynamic_cast<C3dTexture*>(record.material->ChannelTextures(kMatDiffuseC)[0]);
    ASSERT_NE(later, nullptr);
    EXPECT_STREQ(later->Name(), "Later");
    EXPECT_EQ(later->data.componentCount, 3);
    // Also shows that the search ahead for "Later" did not move the reading position: the next
    // material is still that of the second record.
    ASSERT_EQ(reader.ReadNextMaterial(record), kNoErr);
    EXPECT_STREQ(record.material->Name(), "Second");
    EXPECT_EQ(reader.ReadNextMaterial(record), kStatusNothingToChange);
}

// An older scene file imported into a material library: every record's material becomes a
// preset under the offered name; a file without records adds none and still answers 0; a file
// that is neither a library nor an older scene file answers the older reader's error.
TEST_F(OlderFilesWindowTest, AnOlderSceneFilesMaterialsBecomePresets)
{
    SOldFile file;
    file.records = {SOldRecord(5, "First"), SOldRecord(4, "Second")};
    const std::string scene = WriteOldFile(Path("scene.vl3"), file.Bytes());
    const std::string empty = WriteOldFile(Path("empty.vl3"), SOldFile().Bytes());
    const std::string text = Path("notes.vl3");
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before it is imported.
    std::ofstream(text) << "plain words, no scene";
    CPresetFileReaders readers(appl_->SpoolEnv());
    struct SCase {
        const std::string* file;
        size_t presets;
    };
    for (const SCase& c : {SCase{&scene, 2}, SCase{&empty, 0}}) {
        // Gives "Older2.mat" and "Older0.mat", a new library for each case, so the empty file
        // really has to end with 0 presets.
        const std::string library = Path("Older" + std::to_string(c.presets) + ".mat");
        CObjMatPresets window(kMaterialPresets, appl_->SpoolEnv());
        ASSERT_EQ(window.OpenLibraryFile(&library, true, CFile::kPermReadWrite), kNoErr);
        EXPECT_EQ(window.ImportPresetFile(CFileSp(c.file->c_str()), &readers), kNoErr) << *c.file;
        EXPECT_EQ(window.presets.size(), c.presets) << *c.file;
        // Without a "names" list the presets take the name offered, "Untitled Preset".
        for (const auto& preset : window.presets) {
            std::string name;
            ASSERT_EQ(window.ShowDescription(preset.id, &name), kNoErr);
            // rfind with position 0 tests only the beginning, so a number or other ending that
            // tells the presets apart is allowed.
            EXPECT_EQ(name.rfind("Untitled Preset", 0), 0u) << name;
        }
    }
    CObjMatPresets window(kMaterialPresets, appl_->SpoolEnv());
    const std::string library = Path("Plain.mat");
    ASSERT_EQ(window.OpenLibraryFile(&library, true, CFile::kPermReadWrite), kNoErr);
    // Only failure is required, not a particular code, and the library must come out of it without
    // a half-made preset.
    EXPECT_NE(window.ImportPresetFile(CFileSp(text.c_str()), &readers), kNoErr);
    EXPECT_TRUE(window.presets.empty());
}
