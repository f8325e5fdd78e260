// The Material Composer: its number format and preview shapes, the noise tables its construction
// resets, the slider read-outs and layouts of the built window, and on a real X server the user's
// path: a slider dragged and a colour picked on the screen, "ok" and "cancel" of the time strip
// clicked, command keys typed.

#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/DTE2ElementProcs.h"
#include "fulcrum/ui/Menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/edit/MaterialAction.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseTypes.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/material/TextureOps.h"
#include "quarn/controls/ValuePopupWindow.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/material/3dTexture.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/sky/3dSky.h"
#include "quarn/scene/SceneHelpers.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/tree/3dTree.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

C3dAnimBase* MaterialComposerTestMaterial() { return CreateMaterial(); }

float MaterialComposerDiffuse(const C3dObject* object)
{
    auto* material = dynamic_cast<C3dMaterial*>(object->Material());
    return material ? material->ValueChannel(kMatDiffuse).constantA : -1.0f;
}

// A composer on a document whose selection is a loose sphere L, a group {A, B flagged 0x4, {C}}
// and a camera; every own material has the diffuse value 0.3.
class MaterialComposerTest : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = desktop_ ? xtest::UseXServer(why_) : false;
        if (desktop_ && !onServer_)
            return;
        HostTest::SetUp();
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        UseSystemFile(*appl_);
        savedOps_ = &MaterialTextureOps();
        InstallBaseTextureOps();
        // The lights' and the sky's shading, as the application installs them at its start: without
        // them every preview ray shades black.
        savedShading_ = ShadingServices();
        InstallLightShadingServices();
        InstallSkyShadingServices();
        ASSERT_EQ(CreatePictureList(), kNoErr);
        C3dObject::sMaterialCreator = &MaterialComposerTestMaterial;
        env_ = OpenData("materialcomposer");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        popup_ = std::make_unique<CTextEditPopupWindow>(function_.get(), env_.get());
        ASSERT_TRUE(popup_->IsValid());
        CTextEditPopup::SetGlobal(popup_.get());
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        composer_ = std::make_unique<CMaterialComposer>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_TRUE(composer_->IsValid());
        ASSERT_EQ(composer_->Setup(), kNoErr);

        for (auto* o : {&a_, &b_, &l_})
            *o = std::make_unique<C3dSphere>();
        c_ = std::make_unique<C3dCube>();
        camera_ = std::make_unique<C3dCamera>();
        inner_ = std::make_unique<C3dGroup>();
        group_ = std::make_unique<C3dGroup>();
        ASSERT_EQ(inner_->AddChild(c_.get()), kNoErr);
        for (C3dObject* child : {static_cast<C3dObject*>(a_.get()), static_cast<C3dObject*>(b_.get()),
                                 static_cast<C3dObject*>(inner_.get())})
            ASSERT_EQ(group_->AddChild(child), kNoErr);
        C3dObject::SetObjectFlags(0x4, b_.get(), true);
        for (C3dObject* o : Members()) {
            if (!o->Material())
                o->SetMaterial(CreateMaterial());
            auto* material = dynamic_cast<C3dMaterial*>(o->Material());
            ASSERT_NE(material, nullptr);
            material->ValueChannel(kMatDiffuse).constantA = 0.3f;
        }
        Select({l_.get(), group_.get(), camera_.get()});
    }
    void TearDown() override
    {
        if (desktop_ && !onServer_)
            return;
        composer_.reset();
        if (document_)
            document_->UndoManager().ClearHistory();
        if (group_) {
            (void)group_->RemoveChild(a_.get(), false);
            (void)group_->RemoveChild(b_.get(), false);
            (void)group_->RemoveChild(inner_.get(), false);
            (void)inner_->RemoveChild(c_.get(), false);
        }
        for (auto* o : {&a_, &b_, &l_})
            o->reset();
        c_.reset();
        camera_.reset();
        inner_.reset();
        group_.reset();
        document_.reset();
        CTextEditPopup::SetGlobal(nullptr);
        popup_.reset();
        function_.reset();
        env_.reset();
        C3dObject::sMaterialCreator = nullptr;
        DestroyPictureList();
        SetMaterialTextureOps(savedOps_);
        SetShadingServices(savedShading_);
        HostTest::TearDown();
        if (desktop_)
            platform::ResetWindowing();
    }
    std::vector<C3dObject*> Members() { return {a_.get(), b_.get(), c_.get(), l_.get()}; }
    // The members "ok" copies into (B is flagged 0x4).
    std::vector<C3dObject*> Edited() { return {a_.get(), c_.get(), l_.get()}; }
    void Select(std::initializer_list<C3dObject*> objects)
    {
        C3dObjectTable& list = *document_->Selection().list;
        (void)list.RemoveAll();
        for (C3dObject* o : objects) {
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
            ASSERT_TRUE(list.Grow(o, 1));
        }
    }
    const char* SliderText(int32_t slider) { return composer_->sliderTexts[slider]->TxString(); }
    // A tree, selected alone, whose trunk and leaf materials have the diffuse value 0.3.
    std::unique_ptr<C3dTree> SelectTree(C3dMaterial*& trunk, C3dMaterial*& leaves)
    {
        auto tree = std::make_unique<C3dTree>();
        trunk = new C3dMaterial;
        leaves = new C3dMaterial;
        trunk->ValueChannel(kMatDiffuse).constantA = 0.3f;
        leaves->ValueChannel(kMatDiffuse).constantA = 0.3f;
        tree->SetMaterial(trunk);
        EXPECT_EQ(tree->SetMeshMaterial(leaves), kNoErr);
        Select({tree.get()});
        return tree;
    }

    bool desktop_ = false;
    bool onServer_ = false;
    std::string why_;
    const CMaterialTextureOps* savedOps_ = nullptr;
    SShadingServices savedShading_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CTextEditPopupWindow> popup_;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CMaterialComposer> composer_;
    std::unique_ptr<C3dSphere> a_, b_, l_;
    std::unique_ptr<C3dCube> c_;
    std::unique_ptr<C3dCamera> camera_;
    std::unique_ptr<C3dGroup> inner_, group_;
};

} // namespace

TEST(MaterialComposerFormat, WholeValuesLoseTheirFractionOthersKeepOneDigit)
{
    const char radix = CIntlSupport::radix;
    struct Case {
        double value;
        char radix;
        const char* text;
        int32_t result;
    };
    const Case cases[] = {
        {7.0004, '.', "7", 0},   {7.5, '.', "7.5", 1},   {0.99999995, '.', "1", 0}, {40.0004, '.', "40", 0},
        {12.5, '.', "12.5", 1},  {7.5, ',', "7,5", 1},   {-12.34, '.', "-12.3", 1}, {-3.0, '.', "-3", 0},
        {0.25, '.', "0.2", 1},
    };
    for (const Case& c : cases) {
        CIntlSupport::radix = c.radix;
        char text[64] = {};
        EXPECT_EQ(FormatValue(text, sizeof text, c.value), c.result) << c.value;
        EXPECT_STREQ(text, c.text) << c.value;
    }
    CIntlSupport::radix = radix;
    char small[2] = {'x', 'x'};
    EXPECT_EQ(FormatValue(small, 0, 5.5), 0) << "no room: nothing written";
    EXPECT_EQ(small[0], 'x');
}

TEST(MaterialComposerPreview, TheShapeFollowsTheFirstSelectedObject)
{
    struct Case {
        const char* type;
        uint32_t mode;
        const char* code;
        bool passed;
    };
    const Case cases[] = {
        {"cone", FourCC("pcur"), "pcon", true}, {"hfld", FourCC("pcur"), "pter", true},
        {"symh", FourCC("pcur"), "pter", true}, {"cube", FourCC("pcur"), "pbox", true},
        {"toru", FourCC("pcur"), "ptor", true}, {"plne", FourCC("pcur"), "pgro", true},
        {"blob", FourCC("pcur"), "psph", true}, {"pmsh", FourCC("pact"), "psph", true},
        {"cone", FourCC("pact"), "pcur", true},
    };
    for (const Case& c : cases) {
        const uint32_t type = uint32_t(uint8_t(c.type[0])) << 24 | uint32_t(uint8_t(c.type[1])) << 16 |
                              uint32_t(uint8_t(c.type[2])) << 8 | uint32_t(uint8_t(c.type[3]));
        CTestObject object(type);
        const SComposerPreviewShape shape = ComposerPreviewShape(&object, c.mode);
        EXPECT_EQ(shape.code, uint32_t(uint8_t(c.code[0])) << 24 | uint32_t(uint8_t(c.code[1])) << 16 |
                                  uint32_t(uint8_t(c.code[2])) << 8 | uint32_t(uint8_t(c.code[3])))
            << c.type;
        EXPECT_EQ(shape.object, c.passed ? &object : nullptr) << c.type;
    }
    struct CLampObject : CTestObject {
        uint32_t FamilyCode() const override { return FourCC("lght"); }
    } lamp;
    EXPECT_EQ(ComposerPreviewShape(&lamp, FourCC("pcur")).code, FourCC("plit"));
    EXPECT_EQ(ComposerPreviewShape(&lamp, FourCC("pact")).code, FourCC("pcur"));
    EXPECT_EQ(ComposerPreviewShape(nullptr, FourCC("pcur")).code, FourCC("psph"));
    EXPECT_EQ(ComposerPreviewShape(nullptr, FourCC("pcur")).object, nullptr);

    C3dTree tree;
    const SComposerPreviewShape bare = ComposerPreviewShape(&tree, FourCC("pact"));
    EXPECT_EQ(bare.code, FourCC("psph"));
    EXPECT_EQ(bare.object, nullptr) << "a tree without leaves passes no object";
    tree.leafTableCount = 1;
    EXPECT_EQ(ComposerPreviewShape(&tree, FourCC("pact")).code, FourCC("pcur"));
    tree.leafTableCount = 0;
}

// The menus' items against the flag words: F the flags, G the second word.
TEST(MaterialComposerShading, MenuItemsMapToFlagBits)
{
    struct Case {
        bool volume;
        uint32_t f, g;
        int32_t item;
        uint32_t wantF, wantG;
        int32_t ticked;  // an item ticked afterwards
    };
    const Case cases[] = {
        // Surface items 1-4 clear 0xE first; item 1 sets nothing and is ticked when none is set.
        {false, 0xEu, 0, 1, 0x0u, 0, 1},
        {false, 0x2u, 0, 2, 0x8u, 0, 2},
        {false, 0x8u, 0, 4, 0x4u, 0, 4},
        // G 0x4 on also sets G 0x1 and F 0x40000000; off leaves them.
        {false, 0, 0, 21, 0x40000000u, 0x5u, 21},
        {false, 0x40000000u, 0x5u, 21, 0x40000000u, 0x1u, 20},
        {false, 0, 0, 19, 0x40000000u, 0x2u, 19},
        // Item 7 is ticked while F lacks 0x80.
        {false, 0, 0, 7, 0x80u, 0, 1},
        // The three states of the bit pair.
        {false, 0x8000000u, 0, 14, 0x4000000u, 0, 14},
        {false, 0x4000000u, 0, 15, 0, 0, 15},
        {false, 0, 0, 16, 0x8000000u, 0, 16},
        // Volume item 2 gives 0x100 and 0x400000, ticked as item 2; item 3 clears them for 0x200.
        {true, 0x400u, 0, 2, 0x100u | 0x400000u, 0, 2},
        {true, 0x100u | 0x400000u, 0, 3, 0x200u, 0, 3},
        {true, 0x100u, 0, 13, 0x100u | 0x800000u, 0, 13},
        {true, 0x100u, 0, 8, 0x100u, 0, 1},  // no such item: nothing changes
    };
    for (const Case& c : cases) {
        C3dMaterial m;
        m.SetFlags(c.f);
        m.SetShadingWord(int32_t(c.g));
        ComposerApplyShadingItem(m, c.volume, c.item);
        EXPECT_EQ(m.Flags(), c.wantF) << c.item << (c.volume ? " volume" : " surface");
        EXPECT_EQ(m.Flags2(), c.wantG) << c.item;
        EXPECT_TRUE(ComposerShadingTicks(m, c.volume) & (1u << c.ticked)) << c.item;
    }
    // Items 1-4 tick one item at a time.
    C3dMaterial none;
    none.SetFlags(0);
    const uint32_t ticks = ComposerShadingTicks(none, false);
    EXPECT_EQ(ticks & 0x1Eu, 1u << 1);
}

TEST(MaterialComposerShading, TheSurfaceVolumeSwitchKeepsTheVolumeKind)
{
    C3dMaterial m;
    m.SetFlags(0x400u | 0x10u);
    ComposerSwitchSurfaceVolume(m);
    EXPECT_EQ(m.Flags() & 0x700u, 0u) << "a surface material";
    EXPECT_EQ(m.Flags() & 0x1E0000u, 0x80000u | 0x100000u) << "the kind is saved";
    ComposerSwitchSurfaceVolume(m);
    EXPECT_EQ(m.Flags() & 0x700u, 0x400u) << "the saved kind comes back";
    EXPECT_TRUE(m.Flags() & 0x10u);
    C3dMaterial never;
    never.SetFlags(0);
    ComposerSwitchSurfaceVolume(never);
    EXPECT_EQ(never.Flags(), 0x100u) << "never a surface material: kind 0x100";
}

namespace {

// A composer whose preview options menu answers a chosen item and notes the disabled ones.
class CMenuChoosingComposer : public CMaterialComposer {
public:
    using CMaterialComposer::CMaterialComposer;
    intptr_t TrackPreviewMenu(CMenu& menu, const C2iVector&) override
    {
        disabled.clear();
        for (uint32_t i = 0; i < menu.Used(); ++i)
            if (menu.GetEntry(i)->HasFlag(CMenuItem::kDisabled))
                disabled.push_back(uint32_t(menu.GetEntry(i)->Identity()));
        return intptr_t(choice);
    }
    uint32_t choice = 0;
    std::vector<uint32_t> disabled;
};

} // namespace

// "down arrow": the preview options menu 800 of the composer's file; a tree whose wood is edited
// cannot stand in the preview itself; the chosen shape is shown.
TEST_F(MaterialComposerTest, ThePreviewOptionsMenuChoosesTheShapeAndKeepsATreesWoodOffThePreview)
{
    auto composer = std::make_unique<CMenuChoosingComposer>(function_.get(), env_.get(), CAppl::Appl());
    ASSERT_EQ(composer->Setup(), kNoErr);
    composer->SetDocument(document_.get());
    ASSERT_TRUE(composer->Show(false));
    CTestObject tree("tree");
    Select({&tree});
    const struct {
        int32_t selector;
        uint32_t choice;
        bool actualOffered;
    } cases[] = {{0, FourCC("pbox"), false}, {1, FourCC("pcon"), true}};
    for (const auto& c : cases) {
        composer->treeMaterialSelector = c.selector;
        composer->choice = c.choice;
        CUIMessage press(CUIMessage::kUIMsgNotify, "down arrow", "", "mat comp", CUIMessage::kMsgLocal);
        EXPECT_EQ(composer->DispatchUIMessage(&press), kStatusHandled);
        const bool offered = std::find(composer->disabled.begin(), composer->disabled.end(), FourCC("pact")) ==
                             composer->disabled.end();
        EXPECT_EQ(offered, c.actualOffered) << c.selector;
        EXPECT_EQ(composer->preview.ShapeCode(), c.choice);
        EXPECT_TRUE(composer->allowActualShape) << "offered again after the menu";
    }
    Select({});
    C3dObject::SetObjectFlags(C3dObject::kSelected, &tree, false);
}

// "right arrow": the preset library opens on its materials with the working material as its
// requester, the tree material selector as the requester's mode and the composer's shape; its
// answer brings a chosen material into the controls and the library's shape back.
TEST_F(MaterialComposerTest, ThePresetLibraryAsksForTheWorkingMaterialAndItsAnswerComesBack)
{
    const std::string root = (std::filesystem::temp_directory_path() /
                              ("quarn-composer-presets-" + std::to_string(::getpid())))
                                 .string();
    std::filesystem::create_directories(root);
    std::unique_ptr<CResourceEnv> presetsEnv = OpenData("objmatpresets");
    ASSERT_TRUE(presetsEnv->IsValid());
    auto presets = std::make_unique<CObjMatPresets>(presetsEnv.get(), function_.get(), nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, CAppl::Appl());
    presets->SetPresetPlaces(root, {});
    presets->SetPresetLists({"Presets|Materials", "Presets|Objects", "Presets|Textures"}, {"Stock"});
    ASSERT_EQ(CObjMatPresets::Current(), presets.get());
    ASSERT_TRUE(composer_->Show(false));
    composer_->treeMaterialSelector = 1;
    ASSERT_EQ(composer_->preview.SetPreviewShape(FourCC("pcyl"), nullptr), kNoErr);
    composer_->Working().SetName("Working");

    CUIMessage open(CUIMessage::kUIMsgNotify, "right arrow", "", "mat comp", CUIMessage::kMsgLocal);
    EXPECT_EQ(composer_->DispatchUIMessage(&open), kStatusHandled);
    EXPECT_TRUE(presets->Visible());
    EXPECT_EQ(presets->Kind(), kMaterialPresets);
    EXPECT_EQ(presets->mode, 1) << "the tree material selector";
    EXPECT_EQ(presets->RequesterName(), "mat comp");
    EXPECT_EQ(presets->requesterMaterial, &composer_->Working());
    ASSERT_NE(presets->previewScene, nullptr);
    EXPECT_EQ(presets->previewScene->ShapeCode(), FourCC("pcyl")) << "the composer's shape";

    // "ok" with a chosen material: the working material takes it and the library's shape.
    presets->WorkingMaterial()->ValueChannel(kMatDiffuse).constantA = 0.7f;
    ASSERT_EQ(presets->previewScene->SetPreviewShape(FourCC("pbox"), nullptr), kNoErr);
    CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", "objmatpresets", CUIMessage::kMsgLocal);
    EXPECT_EQ(presets->DispatchUIMessage(&ok), kStatusHandled);
    EXPECT_FALSE(presets->Visible());
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, 0.7f);
    EXPECT_EQ(composer_->materialPresetFlag, 0) << "cleared once answered";
    EXPECT_EQ(composer_->preview.ShapeCode(), FourCC("pbox"));

    // A Shift-click on a tray asks for a texture: the chosen one goes as a new texture into
    // that tray.
    composer_->OpenTexturePresetLibrary(2);
    EXPECT_TRUE(presets->Visible());
    EXPECT_EQ(presets->Kind(), kTexturePresets);
    ASSERT_NE(presets->Texture(), nullptr);
    presets->Texture()->data.componentCount = 2;
    presets->Texture()->data.components[0].noise.frequency[0] = 7.5f;
    EXPECT_EQ(presets->DispatchUIMessage(&ok), kStatusHandled);
    auto* taken = dynamic_cast<C3dTexture*>(composer_->SlotTexture(2));
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken, presets->Texture()) << "a texture of its own";
    EXPECT_EQ(taken->data.components[0].noise.frequency[0], 7.5f);
    EXPECT_EQ(composer_->texturePresetFlag, 0);
    presets.reset();
    presetsEnv.reset();
    std::filesystem::remove_all(root);
}

TEST_F(MaterialComposerTest, ConstructionPutsTheNoiseTablesBack)
{
    // Another window that scrambled the tables: a second composer puts the fixed values back.
    std::reverse(std::begin(LatticePermutation), std::end(LatticePermutation));
    WaveCentres.x[0] = WaveCentres.y[5] = WaveCentres.z[3] = 99.0;
    gNoisePhaseST = 2.0;  // a phase that would move the third array
    CMaterialComposer second(function_.get(), env_.get(), CAppl::Appl());
    static const int32_t kPermutation[256] = {
        144, 241, 81, 34, 126, 79, 8, 254, 164, 57, 130, 85, 96, 11, 52, 248,
        23, 21, 114, 82, 54, 197, 211, 218, 88, 194, 149, 15, 136, 107, 74, 97,
        72, 51, 128, 135, 243, 30, 191, 86, 161, 115, 209, 19, 84, 69, 168, 94,
        39, 53, 12, 22, 200, 193, 169, 205, 123, 180, 213, 65, 0, 24, 3, 207,
        118, 13, 1, 139, 196, 235, 138, 62, 31, 192, 50, 131, 189, 232, 6, 219,
        125, 63, 44, 111, 5, 121, 229, 228, 157, 40, 108, 27, 41, 153, 90, 174,
        46, 28, 163, 18, 109, 152, 255, 132, 78, 148, 16, 253, 61, 2, 64, 183,
        127, 33, 195, 172, 221, 71, 233, 212, 146, 171, 122, 156, 203, 100, 201, 102,
        216, 141, 20, 104, 105, 247, 83, 177, 137, 110, 59, 176, 87, 225, 143, 173,
        167, 9, 188, 226, 98, 242, 103, 250, 29, 48, 68, 187, 95, 91, 55, 145,
        202, 66, 25, 151, 186, 56, 99, 214, 140, 47, 60, 7, 198, 208, 58, 237,
        89, 236, 239, 227, 77, 75, 67, 220, 134, 92, 182, 185, 101, 133, 170, 158,
        179, 184, 106, 10, 76, 17, 70, 14, 150, 38, 43, 222, 199, 162, 223, 32,
        231, 119, 181, 244, 160, 166, 240, 26, 217, 206, 251, 49, 165, 93, 37, 190,
        210, 112, 142, 238, 204, 234, 155, 73, 252, 175, 159, 80, 4, 230, 120, 113,
        35, 154, 36, 42, 246, 215, 129, 224, 117, 45, 147, 245, 116, 249, 124, 178,
    };
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_EQ(LatticePermutation[i], kPermutation[i]) << i;
    EXPECT_EQ(gNoisePhaseST, 0.0);
    bool seen[256] = {};
    for (int32_t v : LatticePermutation) {
        ASSERT_TRUE(v >= 0 && v < 256);
        EXPECT_FALSE(seen[v]) << v << " twice";
        seen[v] = true;
    }
    const double x[6] = {-210, 150, -320, -70, -270, 104};
    const double y[6] = {-207, 310, 197, -128, 453, -300};
    const double z[6] = {234, -107, 326, 38, -154, -433};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(WaveCentres.x[i], x[i]);
        EXPECT_EQ(WaveCentres.y[i], y[i]);
        EXPECT_EQ(WaveCentres.z[i], z[i]);
    }
}

TEST_F(MaterialComposerTest, EveryNameTheWindowLooksUpIsBound)
{
    EXPECT_NE(composer_->container, nullptr);
    EXPECT_NE(composer_->middle, nullptr);
    EXPECT_NE(composer_->timeStrip, nullptr);
    EXPECT_NE(composer_->statusText, nullptr);
    EXPECT_NE(composer_->procEdit, nullptr);
    EXPECT_NE(composer_->volumeSwatch, nullptr);
    EXPECT_NE(composer_->qualityGauge, nullptr);
    EXPECT_NE(composer_->refractionText, nullptr);
    for (int32_t row = 0; row < CMaterialComposer::kRows; ++row)
        for (int32_t cell = 0; cell < CMaterialComposer::kCells; ++cell)
            EXPECT_NE(composer_->cellElements[row][cell], nullptr) << row << " " << cell;
    for (int32_t s = 0; s < CMaterialComposer::kSliders; ++s) {
        EXPECT_NE(composer_->sliderBars[s], nullptr) << s;
        EXPECT_NE(composer_->sliderTexts[s], nullptr) << s;
    }
    EXPECT_NE(composer_->preview.OwnImage(), nullptr) << "the preview renders into the element";
    // The preview's rectangle is the element's place in the window from the set-up on.
    CElement* shown = composer_->preview.ImageElement();
    ASSERT_NE(shown, nullptr);
    const CiRect place = shown->Translate(shown->LocalLocation(), nullptr);
    EXPECT_EQ(composer_->previewRect.left, place.left);
    EXPECT_EQ(composer_->previewRect.top, place.top);
    EXPECT_EQ(composer_->previewRect.Width(), place.Width());
    // The picture menu is built, empty, at set-up.
    ASSERT_NE(composer_->pictureMenu, nullptr);
    EXPECT_EQ(composer_->pictureMenu->Identity(), 103);
    EXPECT_EQ(composer_->pictureMenu->Flags(), 1);
    EXPECT_EQ(composer_->pictureMenu->Used(), 0u);
}

TEST_F(MaterialComposerTest, SliderTextsShowPercentages)
{
    struct Case {
        int32_t slider;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.25, "25"}, {0, 0.1234, "12.3"}, {4, -0.1234, "-12"}, {0, 1.0, "100"},
        {9, 1.33 / 3.0, "133"}, {12, 0.5, "150"}, {13, 0.0, "0"},
    };
    const char radix = CIntlSupport::radix;
    CIntlSupport::radix = '.';
    for (const Case& c : cases) {
        ASSERT_EQ(composer_->ShowSliderValue(c.slider, c.value, false), kNoErr);
        EXPECT_STREQ(SliderText(c.slider), c.text) << c.slider << " " << c.value;
    }
    CIntlSupport::radix = radix;
    EXPECT_EQ(composer_->ShowSliderValue(14, 0.5, false), kErrOutOfMemory) << "no such slider";
}

TEST_F(MaterialComposerTest, SliderValuesAreClampedInvertedAndTypedBeyondTheDragRange)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    C3dMaterial& m = composer_->Working();
    ASSERT_EQ(composer_->SetSliderValue(4, -2.5, 0.0, true), kNoErr);
    EXPECT_FLOAT_EQ(m.ValueChannel(kMatBump).constantA, -2.5f) << "typed bump values reach -99.9999";
    ASSERT_EQ(composer_->SetSliderValue(4, -2.5, 0.0, false), kNoErr);
    EXPECT_FLOAT_EQ(m.ValueChannel(kMatBump).constantA, -1.0f) << "dragging stops at -1";
    ASSERT_EQ(composer_->SetSliderValue(10, 0.2, 0.0, false), kNoErr);
    EXPECT_FLOAT_EQ(m.ValueChannel(kMatHTDensity).constantA, 0.8f) << "slider 10 is inverted";
    EXPECT_NEAR(composer_->SliderValuePercent(10), 80.0, 1e-4);
    ASSERT_EQ(composer_->SetSliderValue(13, 0.25, 0.0, false), kNoErr);
    EXPECT_FLOAT_EQ(m.htQuality, 0.75f);
    ASSERT_EQ(composer_->SetSliderValue(9, 2.0, 0.0, false), kNoErr);
    EXPECT_FLOAT_EQ(m.refract, 3.0f);
    ASSERT_EQ(composer_->SetSliderValue(9, 0.0, 1.0, false), kNoErr);
    EXPECT_FLOAT_EQ(m.refract, 3.0f) << "a step stays within 0-3";
    ASSERT_EQ(composer_->SetSliderValue(0, 0.0, -0.001, false), kNoErr);
    EXPECT_FLOAT_EQ(m.ValueChannel(kMatDiffuse).constantA, 0.299f);

    // Typed through the value pop-up's answer: 133 on the refraction slider stores 1.33 and
    // names it, 150 names nothing.
    for (const auto& [typed, refract, named] : {std::tuple{"133", 1.33f, true}, std::tuple{"150", 1.5f, false}}) {
        CUIMessage reply(CUIMessage::kUIMsgNotify, typed, composer_->sliderTexts[9]->Name(), "text edit popup",
                         CUIMessage::kMsgLocal);
        ASSERT_TRUE(composer_->Show(false));
        EXPECT_EQ(composer_->DispatchUIMessage(&reply), kStatusHandled);
        EXPECT_NEAR(m.refract, refract, 1e-5) << typed;
        EXPECT_EQ(composer_->refractionText->Visible(), named) << typed;
        if (named)
            EXPECT_EQ(composer_->refractionText->TxText()->Index(), 1u);
    }
}

// The preview renders the edited material, lit, from the application's heartbeat.
TEST_F(MaterialComposerTest, TheHeartbeatRendersTheMaterialLit)
{
    for (C3dObject* o : Members())
        dynamic_cast<C3dMaterial*>(o->Material())->ValueChannel(kMatDiffuse).constantA = 0.9f;
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    ASSERT_TRUE(composer_->Show(false));
    ASSERT_TRUE(composer_->preview.RaytracePreview().renderPending);
    // The application's heartbeat, as its idle loop runs it.
    for (int i = 0; i < 2000 && composer_->preview.RaytracePreview().renderPending; ++i)
        (void)appl_->Heartbeat(false, false, false);
    EXPECT_FALSE(composer_->preview.RaytracePreview().renderPending);
    CImage* image = composer_->preview.Image();
    ASSERT_NE(image, nullptr);
    CHolder hold(image);
    const uint32_t middle =
        image->Get()[size_t(image->TotalRows() / 2) * image->UnitsPerRow() + image->UnitsPerRow() / 2].Get();
    for (int shift : {16, 8, 0})
        EXPECT_GE((middle >> shift) & 0xFFu, 0x40u) << std::hex << middle << ": the bright preview object is lit";
}

TEST_F(MaterialComposerTest, AVolumeMaterialShowsTheVolumeControls)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    for (uint32_t flags : {0x100u, 0u}) {
        composer_->Working().SetFlags(flags);
        composer_->LoadControls();
        const bool volume = flags != 0;
        for (int32_t row = 8; row <= 13; ++row)
            EXPECT_EQ(composer_->rowElements[row]->Visible(), !volume) << row;
        EXPECT_EQ(composer_->rowElements[14]->Visible(), volume);
        for (int32_t s = 3; s <= 9; ++s)
            EXPECT_EQ(composer_->sliderElements[s]->Visible(), !volume) << s;
        for (int32_t s = 10; s <= 13; ++s)
            EXPECT_EQ(composer_->sliderElements[s]->Visible(), volume) << s;
        EXPECT_EQ(composer_->qualityGauge->Visible(), volume);
    }
}

TEST_F(MaterialComposerTest, AHiddenComposerAnswersNothing)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    ASSERT_FALSE(composer_->Visible());
    for (const char* name : {"copy", "paste", "ok"}) {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, "", "mat comp", CUIMessage::kMsgLocal);
        EXPECT_EQ(composer_->DispatchUIMessage(&message), kNoErr) << name;
    }
    CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", "time controls", CUIMessage::kMsgLocal);
    EXPECT_EQ(composer_->DispatchUIMessage(&ok), kNoErr);
    EXPECT_EQ(l_->Material(), &composer_->Working()) << "still open: the working material is lent";
    // Nor keys: Tab, which opens the value pop-up on a shown composer, does nothing.
    CPlatformData tab(composer_->DestWindow(), WM_KEYDOWN, WPARAM(VK_TAB), 0);
    tab.SetMessage0(VK_TAB);
    tab.SetMessage1(VK_TAB);
    EXPECT_EQ(composer_->HandleKeyDown(tab), kNoErr);
    EXPECT_FALSE(popup_->IsVisible());
    ASSERT_TRUE(composer_->Show(false));
    EXPECT_EQ(composer_->HandleKeyDown(tab), kStatusHandled) << "taken: its character must not reach the pop-up";
    EXPECT_TRUE(popup_->IsVisible()) << "shown, it opens the pop-up on slider 0";
    EXPECT_STREQ(popup_->caption, composer_->sliderTexts[0]->Name());
    popup_->Close(false);
}

// A desktop of another size after the program was away: the shown composer takes the
// desktop's size at (0, 0) when the program comes back.
TEST_F(MaterialComposerTest, ComingBackToADesktopOfAnotherSizeFitsTheWindowToIt)
{
    const CiRect desktop = appl_->FulcrumDesktop();
    ASSERT_GT(desktop.Width(), 320);
    ASSERT_TRUE(composer_->Show(false));
    ASSERT_TRUE(composer_->Resize(C2iVector(300, 200), false));
    ASSERT_TRUE(composer_->MoveTo(C2iVector(40, 30)));
    for (const WPARAM active : {WPARAM(0), WPARAM(1)}) {
        CPlatformData data(composer_->DestWindow(), WM_ACTIVATEAPP, active, 0);
        (void)appl_->DispatchSuspendResume(data);
    }
    const CiRect now = composer_->Destination();
    EXPECT_EQ(now.Width(), desktop.Width());
    EXPECT_EQ(now.Height(), desktop.Height());
    EXPECT_EQ(now.left, 0);
    EXPECT_EQ(now.top, 0);
}

// Tab in the value pop-up ("activate next te") passes it on: a slider to the next slider the
// layout shows, the last one to the panel's "scale x" while the panel is shown, else to slider
// 0; the panel's fields in their order, "offset z" to slider 0.
TEST_F(MaterialComposerTest, TabInTheValuePopupMovesToTheNextShownField)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    ASSERT_TRUE(composer_->Show(false));
    const auto slider = [this](int32_t s) { return std::string(composer_->sliderTexts[s]->Name()); };
    struct Case {
        bool volume;
        bool panel;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {false, false, slider(0), slider(1)}, {false, false, slider(9), slider(0)},
        {false, true, slider(9), "scale x"},  {false, true, "scale x", "scale y"},
        {false, true, "rotate z", "offset x"}, {false, true, "offset z", slider(0)},
        {true, false, slider(2), slider(10)}, {true, false, slider(13), slider(0)},
    };
    static const char* const kFields[9] = {"scale x",  "scale y",  "scale z",  "rotate x", "rotate y",
                                           "rotate z", "offset x", "offset y", "offset z"};
    for (const Case& c : cases) {
        composer_->volumeMode = c.volume ? 1 : 0;
        composer_->ShowLayout();
        (void)(c.panel ? composer_->procEdit->Show(false) : composer_->procEdit->Hide(false));
        const auto field = std::find(std::begin(kFields), std::end(kFields), c.from);
        if (field != std::end(kFields))
            (void)composer_->EditTransformField(int32_t(field - std::begin(kFields)) + 2, 0);
        else
            for (int32_t s = 0; s < CMaterialComposer::kSliders; ++s)
                if (slider(s) == c.from)
                    (void)composer_->OpenSliderValuePopup(s);
        ASSERT_STREQ(popup_->caption, c.from.c_str());
        popup_->ActivateNext(false);
        EXPECT_TRUE(popup_->IsVisible()) << c.from;
        EXPECT_STREQ(popup_->caption, c.to.c_str()) << c.from;
        popup_->Close(false);
    }
    // Over the modal composer the pop-up stays in front when the application raises its active
    // window after an event, and the composer is that window again once the pop-up closed.
    composer_->BeginModal(false);
    (void)composer_->OpenSliderValuePopup(0);
    ASSERT_TRUE(platform::PostMessage(composer_->DestWindow(), WM_NULL, 0, 0));
    appl_->Dispatch();
    // The first of the two in the window order (the pop-up's own field may stand before it).
    HWND first = platform::NextInZOrder(0);
    while (first && first != composer_->DestWindow() && first != popup_->Window()->DestWindow())
        first = platform::NextInZOrder(first);
    EXPECT_EQ(first, popup_->Window()->DestWindow());
    popup_->Close(false);
    EXPECT_EQ(appl_->GetActiveWindow(), composer_.get());
    composer_->EndModal();
}

// Lending and giving back: the objects use the working material while the composer is open;
// "ok" copies it into their own (not into the one flagged 0x4, nor the camera), one undo step
// puts the old values back and redo the new ones.
TEST_F(MaterialComposerTest, OkCopiesIntoTheGroupsMembersAndUndoPutsThemBack)
{
    C3dAnimBase* own[4];
    for (size_t i = 0; i < 4; ++i)
        own[i] = Members()[i]->Material();
    C3dAnimBase* cameraMaterial = camera_->Material();
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    for (C3dObject* o : Members())
        EXPECT_EQ(o->Material(), &composer_->Working());
    EXPECT_EQ(camera_->Material(), cameraMaterial) << "cameras lend nothing";
    EXPECT_EQ(composer_->SavedMaterials().size(), 4u);
    ASSERT_TRUE(composer_->Show(false));
    ASSERT_EQ(composer_->SetSliderValue(0, 0.7, 0.0, false), kNoErr);
    CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", "time controls", CUIMessage::kMsgLocal);
    EXPECT_EQ(composer_->DispatchUIMessage(&ok), kStatusHandled);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Members()[i]->Material(), own[i]) << i;
    EXPECT_TRUE(composer_->SavedMaterials().empty());
    EXPECT_FLOAT_EQ(MaterialComposerDiffuse(a_.get()), 0.7f);
    EXPECT_FLOAT_EQ(MaterialComposerDiffuse(c_.get()), 0.7f) << "a group's group is walked";
    EXPECT_FLOAT_EQ(MaterialComposerDiffuse(l_.get()), 0.7f);
    EXPECT_FLOAT_EQ(MaterialComposerDiffuse(b_.get()), 0.3f) << "flag 0x4 keeps its own";
    EXPECT_FALSE(composer_->Visible());

    ASSERT_EQ(document_->UndoManager().Undo(), kNoErr);
    for (C3dObject* o : Edited())
        EXPECT_FLOAT_EQ(MaterialComposerDiffuse(o), 0.3f);
    ASSERT_EQ(document_->UndoManager().Redo(), kNoErr);
    for (C3dObject* o : Edited())
        EXPECT_FLOAT_EQ(MaterialComposerDiffuse(o), 0.7f);
}

TEST_F(MaterialComposerTest, WithTheLeafSelectorOkChangesOnlyTheLeafMaterial)
{
    C3dMaterial* trunk = nullptr;
    C3dMaterial* leaves = nullptr;
    auto tree = SelectTree(trunk, leaves);
    // The preview of the actual object shows a leafy tree's leaf object.
    tree->leafTableCount = 1;
    ASSERT_NE(tree->LeafMeshObject(), nullptr);
    EXPECT_EQ(ComposerPreviewShape(tree.get(), FourCC("pact")).object, tree->LeafMeshObject());
    tree->leafTableCount = 0;
    composer_->treeMaterialSelector = 1;
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    EXPECT_EQ(tree->LeafMaterial(), &composer_->Working());
    EXPECT_EQ(tree->Material(), trunk);
    ASSERT_TRUE(composer_->Show(false));
    ASSERT_EQ(composer_->SetSliderValue(0, 0.9, 0.0, false), kNoErr);
    ASSERT_EQ(composer_->Close(true), kStatusHandled);
    EXPECT_EQ(tree->LeafMaterial(), leaves);
    EXPECT_FLOAT_EQ(leaves->ValueChannel(kMatDiffuse).constantA, 0.9f);
    EXPECT_FLOAT_EQ(trunk->ValueChannel(kMatDiffuse).constantA, 0.3f);
    Select({});
    tree.reset();
}

// A tree whose leaves are edited displaces through its own cache with the leaf object as the
// source; a constant displacement makes it forget the cache. With the wood edited it keeps it.
TEST_F(MaterialComposerTest, ATreesLeafDisplacementGoesThroughItsCacheAndIsClearedByTheConstantCell)
{
    auto tree = std::make_unique<C3dTree>();
    ASSERT_EQ(tree->SetMeshMaterial(new C3dMaterial), kNoErr);
    Select({tree.get()});
    const auto giveCache = [&tree] {
        auto* cache = new STriangleCache;
        ASSERT_TRUE(cache->Allocate(1, 3, 3, 3));
        tree->SetTriangleCache(cache);
    };
    for (const int32_t selector : {1, 0}) {
        giveCache();
        composer_->treeMaterialSelector = selector;
        ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
        C3dTexture* texture = NewTexture();
        ASSERT_NE(texture, nullptr);
        composer_->Working().SetChannelTexture(kMatDisplace, 0, texture);
        composer_->Working().ValueChannel(kMatDisplace).constantA = 0.4f;
        ASSERT_EQ(composer_->RefreshDisplacement(0x10000000, false), kNoErr);
        STriangleCache* cache = tree->TriangleCache();
        ASSERT_NE(cache, nullptr);
        C3dObject* leaf = tree->LeafMeshObject();
        if (selector == 1) {
            EXPECT_FLOAT_EQ(cache->scale, 0.4f);
            ASSERT_NE(cache->Material(), nullptr) << "the working material's copy";
            EXPECT_EQ(cache->Owner(), leaf ? leaf : static_cast<C3dObject*>(tree.get()));
            EXPECT_TRUE(tree->StateFlags() & C3dObject::kRendersThroughCache);
        } else {
            EXPECT_EQ(cache->Material(), nullptr) << "the wood is not displaced";
        }
        ASSERT_EQ(composer_->RefreshDisplacement(0, false), kNoErr);
        EXPECT_FALSE(tree->StateFlags() & C3dObject::kRendersThroughCache);
        EXPECT_EQ(tree->TriangleCache() == nullptr, selector == 1) << selector;
    }
    Select({});
    tree.reset();
}

namespace {

C3dMaterial* gMaterialComposerCurrent = nullptr;
C3dMaterial* MaterialComposerCurrentMaterial() { return gMaterialComposerCurrent; }

} // namespace

// What loading edits: without a selection the document's current material, nothing lent; for
// a selected group its first leaf's material, every member but the camera lent. An unnamed
// material is named; the strip keys every channel of the material; the picture menu lists the
// picture list.
TEST_F(MaterialComposerTest, LoadingEditsTheSelectionsFirstLeafOrTheCurrentMaterial)
{
    const CMaterialComposer::SDocumentHooks saved = CMaterialComposer::sDocumentHooks;
    C3dMaterial current;
    current.ValueChannel(kMatDiffuse).constantA = 0.55f;
    gMaterialComposerCurrent = &current;
    CMaterialComposer::sDocumentHooks.currentMaterial = &MaterialComposerCurrentMaterial;
    dynamic_cast<C3dMaterial*>(a_->Material())->ValueChannel(kMatDiffuse).constantA = 0.41f;

    Select({});
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, 0.55f);
    EXPECT_TRUE(composer_->SavedMaterials().empty()) << "nothing attached";
    EXPECT_EQ(composer_->objectMaterialFlag, 0);
    EXPECT_STREQ(composer_->Working().Name(), "Material");
    ASSERT_EQ(composer_->timeControls.EntryCount(), 1u);
    EXPECT_EQ(composer_->timeControls.Entry(0).entity, &composer_->Working());
    EXPECT_EQ(composer_->timeControls.Entry(0).second, int32_t(composer_->Working().ChannelCount()));
    ASSERT_NE(composer_->pictureMenu, nullptr);
    EXPECT_EQ(composer_->pictureMenu->Used(), 0u) << "an empty picture list";
    for (CElement* tab : composer_->scaleSliders) {
        auto* slider = dynamic_cast<CImElement*>(tab);
        ASSERT_NE(slider, nullptr);
        EXPECT_FLOAT_EQ(slider->ImOpacity(), 0.1f) << "the sliding tabs start hidden";
        EXPECT_EQ(slider->ImLogicalOrigin().y, 47);
    }
    EXPECT_EQ(composer_->Working().Timelines().Timeline(kMatDiffuse), nullptr) << "keys only in animation mode";
    (void)composer_->RestoreOwnMaterials(nullptr);
    // In animation mode a material never animated gets keys on its channels at loading.
    document_->SetAutoKey(true);
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    EXPECT_NE(composer_->Working().Timelines().Timeline(kMatDiffuse), nullptr);
    document_->SetAutoKey(false);
    (void)composer_->RestoreOwnMaterials(nullptr);
    // A group given walks its members (inner groups too) whatever is selected.
    ASSERT_EQ(composer_->AttachToSelection(group_.get()), kNoErr);
    EXPECT_EQ(composer_->SavedMaterials().size(), 3u);
    for (C3dObject* o : std::vector<C3dObject*>{a_.get(), b_.get(), c_.get()})
        EXPECT_EQ(o->Material(), &composer_->Working());
    EXPECT_NE(l_->Material(), &composer_->Working());
    Select({group_.get()});
    (void)composer_->RestoreOwnMaterials(nullptr);
    EXPECT_TRUE(composer_->SavedMaterials().empty());
    Select({});

    Select({group_.get(), camera_.get()});
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, 0.41f) << "the first leaf's";
    EXPECT_EQ(composer_->objectMaterialFlag, 1);
    EXPECT_EQ(composer_->SavedMaterials().size(), 3u) << "A, B and C, not the camera";
    for (C3dObject* o : std::vector<C3dObject*>{a_.get(), b_.get(), c_.get()})
        EXPECT_EQ(o->Material(), &composer_->Working());
    (void)composer_->RestoreOwnMaterials(nullptr);
    CMaterialComposer::sDocumentHooks = saved;
    gMaterialComposerCurrent = nullptr;
}

// Every finished edit applies the working material: one undo record for the selection; the
// document's current material becomes a copy without timelines unless a light's material is
// edited; the pictures of its channels that the picture list lacks join it, once.
TEST_F(MaterialComposerTest, ApplyingPostsOneRecordCopiesIntoTheCurrentMaterialUnlessALightsAndListsNewPictures)
{
    const CMaterialComposer::SDocumentHooks saved = CMaterialComposer::sDocumentHooks;
    CMaterialComposer::sDocumentHooks.currentMaterial = &MaterialComposerCurrentMaterial;
    document_->SetAutoKey(true);
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    document_->SetAutoKey(false);
    C3dMaterial& m = composer_->Working();
    ASSERT_NE(m.Timelines().Timeline(kMatDiffuse), nullptr) << "keyed at opening";
    C3dCImage* image = NewDocumentPicture(Scratch(), 2, 2);
    CPictTexture* texture = NewPictTexture();
    ASSERT_TRUE(image && texture);
    texture->Reference();
    texture->SetPicture(image);
    CPictureHolder::DropUse(image);
    m.SetChannelTexture(kMatAmbient, 0, texture);
    m.SetChannelMode(kMatAmbient, int32_t(0x10000000));
    CUndoManager& ring = document_->UndoManager();
    for (const uint8_t light : {uint8_t(0), uint8_t(1)}) {
        C3dMaterial current;
        current.ValueChannel(kMatDiffuse).constantA = 0.1f;
        gMaterialComposerCurrent = &current;
        composer_->lightFlag = light;
        m.ValueChannel(kMatDiffuse).constantA = 0.6f;
        const int32_t next = ring.NextIndex();
        ASSERT_EQ(composer_->ApplyToSelection(false), kNoErr);
        EXPECT_EQ(ring.LastIndex(), next) << "one record";
        EXPECT_EQ(ring.NextIndex(), (next + 1) % ring.RingSize());
        EXPECT_NE(dynamic_cast<CMaterialAction*>(ring.LastAction()), nullptr);
        EXPECT_EQ(composer_->PendingAction(), nullptr) << "the ring owns it";
        EXPECT_FLOAT_EQ(current.ValueChannel(kMatDiffuse).constantA, light ? 0.1f : 0.6f) << int(light);
        EXPECT_EQ(current.Timelines().Timeline(kMatDiffuse), nullptr) << int(light);
        ASSERT_EQ(gPictureList->Used(), 1u) << int(light);
        EXPECT_EQ(gPictureList->GetEntry(0)->picture, image);
        gMaterialComposerCurrent = nullptr;
    }
    composer_->lightFlag = 0;
    (void)composer_->RestoreOwnMaterials(nullptr);
    m.SetDefaults();
    if (texture->Unreference())
        delete texture;
    while (gPictureList && gPictureList->Used() > 0)
        ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
    CMaterialComposer::sDocumentHooks = saved;
}

// ---- On a real X server ----------------------------------------------------------------------

namespace {

class MaterialComposerDesktop : public MaterialComposerTest {
protected:
    void SetUp() override
    {
        desktop_ = true;
        MaterialComposerTest::SetUp();
        if (!onServer_)
            return;
        document_->Clock().SetKeyDuration(5.0);
        document_->Clock().SetWorkingRange(0, 40);
        ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
        ASSERT_TRUE(composer_->MoveTo(C2iVector(10, 10)));
        composer_->BeginModal(false);
        xtest::Pump(400);
    }
    // A point of an element on the screen: fx, fy the fractions across it.
    POINT At(CElement* e, double fx = 0.5, double fy = 0.5)
    {
        EXPECT_NE(e, nullptr);
        if (!e)
            return POINT{0, 0};
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(composer_->DestWindow(),
                                        POINT{r.left + int32_t(fx * r.Width()), r.top + int32_t(fy * r.Height())});
    }
    CElement* Strip(const char* name)
    {
        CElement* e = nullptr;
        return composer_->timeStrip && composer_->timeStrip->FindByPathName(name, e) == kNoErr ? e : nullptr;
    }
    void Click(POINT p)
    {
        input_.Click(p.x, p.y);
        xtest::Pump(200);
    }
    void ControlKey(KeySym sym)
    {
        ::Display* d = input_.Display();
        const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
        XTestFakeKeyEvent(d, control, 1, 0);
        XFlush(d);
        xtest::Pump(60);
        input_.Key(sym);
        xtest::Pump(60);
        XTestFakeKeyEvent(d, control, 0, 0);
        XFlush(d);
        xtest::Pump(150);
    }

    xtest::CXInput input_;
};

} // namespace

TEST_F(MaterialComposerDesktop, ASliderClickAndOkCopyTheValueIntoTheSelection)
{
    XTEST_NEEDS_SERVER(input_);
    C3dAnimBase* const cameraMaterial = camera_->Material();
    const int32_t next = document_->UndoManager().NextIndex();
    // A fifth of the way along the diffuse slider's bar: 1 - 1/5.
    Click(At(composer_->sliderBars[0], 0.2));
    EXPECT_NEAR(composer_->Working().ValueChannel(kMatDiffuse).constantA, 0.8, 0.02);
    EXPECT_EQ(document_->UndoManager().LastIndex(), next) << "the click posts one undo record";
    EXPECT_NE(dynamic_cast<CMaterialAction*>(document_->UndoManager().LastAction()), nullptr);
    EXPECT_EQ(std::string(composer_->sliderTexts[0]->TxString()).substr(0, 1), "8");
    EXPECT_NEAR(MaterialComposerDiffuse(l_.get()), 0.8, 0.02) << "the scene shows the edit at once";
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        // The preview renders on the application's heartbeat, which the display's events leave alone.
        for (int i = 0; i < 2000 && composer_->preview.RaytracePreview().renderPending; ++i) {
            (void)CAppl::Appl()->Heartbeat(false, false, false);
            xtest::Pump(1);
        }
        xtest::Pump(100);
        const RECT w = platform::GetWindowRect(composer_->DestWindow());
        EXPECT_TRUE(uires::WritePng(std::string(dir) + "/material-composer.png",
                                    GrabScreen(input_.Display(), w.left, w.top, w.right - w.left, w.bottom - w.top)));
    }
    Click(At(Strip("ok")));
    EXPECT_FALSE(composer_->Visible());
    for (C3dObject* o : Edited()) {
        EXPECT_NE(o->Material(), &composer_->Working());
        EXPECT_NEAR(MaterialComposerDiffuse(o), 0.8, 0.02);
    }
    EXPECT_FLOAT_EQ(MaterialComposerDiffuse(b_.get()), 0.3f);
    EXPECT_EQ(camera_->Material(), cameraMaterial) << "the camera is passed over";

    // A tree with the leaf selector: "ok" changes its leaf material only.
    C3dMaterial* trunk = nullptr;
    C3dMaterial* leaves = nullptr;
    auto tree = SelectTree(trunk, leaves);
    composer_->treeMaterialSelector = 1;
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    composer_->BeginModal(false);
    xtest::Pump(300);
    Click(At(composer_->sliderBars[0], 0.2));
    Click(At(Strip("ok")));
    EXPECT_FALSE(composer_->Visible());
    EXPECT_EQ(tree->LeafMaterial(), leaves);
    EXPECT_NEAR(leaves->ValueChannel(kMatDiffuse).constantA, 0.8, 0.02);
    EXPECT_FLOAT_EQ(trunk->ValueChannel(kMatDiffuse).constantA, 0.3f);
    composer_->treeMaterialSelector = 0;
    Select({});
    tree.reset();
}

TEST_F(MaterialComposerDesktop, CancelPutsTheAnimationRangeBackAndLeavesTheMaterials)
{
    XTEST_NEEDS_SERVER(input_);
    // Keying at 8 s stretches the animation to 8 s.
    w3dCAnimManager& clock = document_->Clock();
    clock.SetAnimationMode(true);
    clock.SetCurrentTime(8.0);
    Click(At(composer_->sliderBars[1], 0.5));
    EXPECT_NEAR(composer_->Working().ValueChannel(kMatAmbient).constantA, 0.5, 0.02);
    EXPECT_GE(clock.KeyDuration(), 8.0);
    clock.SetWorkingRange(3, 30);
    // A drag on the preview turns its view.
    C3dCamera* view = composer_->preview.CurrentCamera();
    ASSERT_NE(view, nullptr);
    C3dVector angles, turned;
    (void)view->CurrentAngles(angles);
    const POINT onPreview = At(composer_->preview.ImageElement());
    input_.HandDragBy(onPreview.x, onPreview.y, 40, 0);
    xtest::Pump(200);
    (void)view->CurrentAngles(turned);
    EXPECT_GT(std::fabs(turned.y - angles.y), 0.1) << "yaw";
    ASSERT_TRUE(CAppl::Appl()->HideMenuBar(true)) << "as the opening from the menu does";
    Click(At(Strip("cancel")));
    EXPECT_FALSE(composer_->Visible());
    EXPECT_FALSE(CAppl::Appl()->MenuBarHidden()) << "no other window is modal";
    EXPECT_DOUBLE_EQ(clock.KeyDuration(), 5.0);
    EXPECT_EQ(clock.RangeFirst(), 0u);
    EXPECT_EQ(clock.RangeLast(), 40u);
    for (C3dObject* o : Members()) {
        EXPECT_NE(o->Material(), &composer_->Working());
        EXPECT_FLOAT_EQ(MaterialComposerDiffuse(o), 0.3f);
    }
}

TEST_F(MaterialComposerDesktop, ControlZSwapsWithTheSnapshotOnlyInTheInnermostModalWindow)
{
    XTEST_NEEDS_SERVER(input_);
    Click(At(composer_->sliderBars[0], 0.5));
    const float edited = composer_->Working().ValueChannel(kMatDiffuse).constantA;
    ASSERT_NEAR(edited, 0.5f, 0.02f);
    ControlKey(XK_z);
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, 0.3f);
    EXPECT_STREQ(composer_->sliderTexts[0]->TxString(), "30") << "the controls follow";
    ControlKey(XK_z);
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, edited) << "twice is the identity";
    // A window opened over the composer takes its keys.
    function_->IncreaseModality();
    ControlKey(XK_z);
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, edited);
    function_->DecreaseModality();
    // Tab opens the value pop-up on slider 0, in front of the composer; Tab in the pop-up passes
    // it to slider 1.
    const POINT centre = At(composer_->sliderTexts[0]);
    const auto screen = [&] { return GrabScreen(input_.Display(), centre.x - 30, centre.y - 6, 60, 12).argb; };
    const std::vector<uint32_t> before = screen();
    input_.Key(XK_Tab);
    xtest::Pump(200);
    ASSERT_TRUE(popup_->IsVisible());
    EXPECT_STREQ(popup_->caption, composer_->sliderTexts[0]->Name());
    EXPECT_NE(screen(), before) << "the pop-up shows over the slider";
    input_.Key(XK_Tab);
    xtest::Pump(200);
    EXPECT_TRUE(popup_->IsVisible());
    EXPECT_STREQ(popup_->caption, composer_->sliderTexts[1]->Name());
    input_.Key(XK_Escape);
    xtest::Pump(100);
}

TEST_F(MaterialComposerDesktop, APickedColourGoesIntoTheRowsChannelAndOkKeepsIt)
{
    XTEST_NEEDS_SERVER(input_);
    // The diffuse colour dot dragged onto the window's background picks its colour.
    CCoElement* dot = composer_->cellElements[0][0];
    const POINT from = At(dot);
    const POINT onto = At(composer_->HoElement(), 0.98, 0.5);
    input_.HandDrag(from.x, from.y, onto.x, onto.y);
    const C3dColor& c = composer_->Working().ColorChannel(kMatDiffuseC).constantA;
    EXPECT_NEAR(c.r, 0x2B / 255.0, 0.01);
    EXPECT_NEAR(c.g, 0x2D / 255.0, 0.01);
    EXPECT_NEAR(c.b, 0x31 / 255.0, 0.01);
    EXPECT_EQ(dot->FillColor().GetRGB(), 0x2B2D31u);
    EXPECT_NE(composer_->Snapshot().ColorChannel(kMatDiffuseC).constantA.r, c.r) << "the snapshot is from before";
    const float picked = c.g;
    Click(At(Strip("ok")));
    auto* own = dynamic_cast<C3dMaterial*>(l_->Material());
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &composer_->Working());
    EXPECT_FLOAT_EQ(own->ColorChannel(kMatDiffuseC).constantA.g, picked);
}

// The grid: Control-click on cell 3 blends trays A-C (mode 4), on any other cell A and B (mode 2);
// an empty tray gets a texture, which the channels of the rows share; cell 0 takes the channel's
// textures away and leaves the trays theirs; a drag paints one choice down a column.
TEST_F(MaterialComposerDesktop, GridCellsChooseWhatDrivesEachChannel)
{
    XTEST_NEEDS_SERVER(input_);
    C3dMaterial& m = composer_->Working();
    const auto controlClick = [this](POINT p) { input_.ClickHolding(XK_Control_L, p.x, p.y); };
    // Row 5 (diffuse): Control on cell 3.
    controlClick(At(composer_->cellElements[5][3]));
    EXPECT_EQ(m.ChannelMode(kMatDiffuse), 4);
    for (int32_t cell = 0; cell < CMaterialComposer::kCells; ++cell)
        EXPECT_EQ(composer_->cellElements[5][cell]->Visible(), cell >= 1 && cell <= 3) << cell;
    for (int32_t tray = 0; tray < 3; ++tray) {
        ASSERT_NE(composer_->SlotTexture(tray), nullptr) << tray;
        EXPECT_EQ(m.ChannelTextures(kMatDiffuse)[tray], composer_->SlotTexture(tray)) << tray;
    }
    EXPECT_EQ(composer_->SlotTexture(3), nullptr);
    // The filled trays' scale sliders slid in; tray D's stays out.
    for (int32_t tray = 0; tray < 4; ++tray) {
        auto* slider = dynamic_cast<CImElement*>(composer_->scaleSliders[tray]);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->ImOpacity(), tray < 3 ? 1.0f : 0.1f) << tray;
        EXPECT_EQ(slider->ImLogicalOrigin().y, tray < 3 ? 27 : 47) << tray;
    }
    CBaseTexture* trayA = composer_->SlotTexture(0);
    CBaseTexture* trayB = composer_->SlotTexture(1);

    // Row 6 (ambient): Control on cell 0 gives the A-B blend, from the trays as they are.
    controlClick(At(composer_->cellElements[6][0]));
    EXPECT_EQ(m.ChannelMode(kMatAmbient), 2);
    EXPECT_EQ(m.ChannelTextures(kMatAmbient)[0], trayA);
    EXPECT_EQ(m.ChannelTextures(kMatAmbient)[1], trayB);
    EXPECT_EQ(m.ChannelTextures(kMatAmbient)[2], nullptr);

    // A plain click on cell 0 of row 5: constant again, the trays keep their textures.
    Click(At(composer_->cellElements[5][0]));
    EXPECT_EQ(m.ChannelMode(kMatDiffuse), 0);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(m.ChannelTextures(kMatDiffuse)[k], nullptr) << k;
    EXPECT_EQ(composer_->SlotTexture(0), trayA);
    EXPECT_TRUE(composer_->cellElements[5][0]->Visible());

    // A drag down the column of tray B over rows 5-7 gives each of them texture B.
    const POINT from = At(composer_->cellElements[5][2]);
    const POINT to = At(composer_->cellElements[7][2]);
    input_.HandDrag(from.x, from.y, to.x, to.y, 10);
    for (int32_t c : {kMatDiffuse, kMatAmbient, kMatSpecular}) {
        EXPECT_EQ(uint32_t(m.ChannelMode(c)), 0x20000000u) << c;
        EXPECT_EQ(m.ChannelTextures(c)[0], trayB) << c;
    }
}

// The displacement row: a texture cell gives the selection and the preview's object displaced
// caches (the members of a group that answers ray tests included), the displacement slider
// rescales them, Shift steps their subdivision level and the constant cell takes the mark away.
TEST_F(MaterialComposerDesktop, TheDisplacementRowGivesTheSelectionDisplacedCaches)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject::SetAttributeFlag(C3dGroup::kAnswersRayTests, group_.get(), true);
    const auto displaced = [](const C3dObject* o) {
        return o->TriangleCache() && (o->StateFlags() & C3dObject::kRendersThroughCache);
    };
    Click(At(composer_->cellElements[10][1]));
    ASSERT_NE(composer_->Working().ChannelTextures(kMatDisplace)[0], nullptr);
    EXPECT_EQ(composer_->DisplaceMode(), 0x10000000);
    for (C3dObject* o : {static_cast<C3dObject*>(l_.get()), static_cast<C3dObject*>(a_.get()),
                         static_cast<C3dObject*>(b_.get())})
        EXPECT_TRUE(displaced(o)) << o->Name();
    EXPECT_FALSE(c_->StateFlags() & C3dObject::kRendersThroughCache) << "a nested group's member";
    EXPECT_FALSE(camera_->StateFlags() & C3dObject::kRendersThroughCache);
    C3dObject* shown = composer_->preview.Previewed();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(displaced(shown));
    // The cache displaces with its own copy of the working material.
    STriangleCache* cache = l_->TriangleCache();
    ASSERT_NE(cache->Material(), nullptr);
    EXPECT_NE(cache->Material(), &composer_->Working());
    EXPECT_EQ(cache->Owner(), l_.get());
    EXPECT_EQ(cache->mode, 1);

    // The displacement slider, a fifth along: 0.8 into the caches that exist.
    Click(At(composer_->sliderBars[5], 0.2));
    const float amount = composer_->Working().ValueChannel(kMatDisplace).constantA;
    EXPECT_NEAR(amount, 0.8, 0.02);
    EXPECT_EQ(l_->TriangleCache(), cache) << "kept, not built again";
    EXPECT_FLOAT_EQ(cache->scale, amount);
    EXPECT_FLOAT_EQ(a_->TriangleCache()->scale, amount);
    EXPECT_FLOAT_EQ(shown->TriangleCache()->scale, amount);

    // Shift on the texture cell: one subdivision level up, once for the preview's object too.
    ::Display* d = input_.Display();
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    XTestFakeKeyEvent(d, shift, 1, 0);
    XFlush(d);
    xtest::Pump(60);
    Click(At(composer_->cellElements[10][1]));
    XTestFakeKeyEvent(d, shift, 0, 0);
    XFlush(d);
    xtest::Pump(100);
    EXPECT_EQ(l_->TriangleCache()->mode, 2);
    EXPECT_EQ(b_->TriangleCache()->mode, 2);
    EXPECT_EQ(shown->TriangleCache()->mode, 2);

    // The constant cell: nothing renders displaced any more.
    Click(At(composer_->cellElements[10][0]));
    EXPECT_EQ(composer_->DisplaceMode(), 0);
    for (C3dObject* o : {static_cast<C3dObject*>(l_.get()), static_cast<C3dObject*>(a_.get()),
                         static_cast<C3dObject*>(b_.get()), shown})
        EXPECT_FALSE(o->StateFlags() & C3dObject::kRendersThroughCache) << o->Name();

    // Displaced again, then "reset": the standard material takes the displacement away.
    Click(At(composer_->cellElements[10][1]));
    ASSERT_TRUE(displaced(l_.get()));
    CElement* reset = FindEditDialogElement(composer_->middle, "reset");
    ASSERT_NE(reset, nullptr);
    Click(At(reset));
    EXPECT_EQ(composer_->Working().ChannelTextures(kMatDisplace)[0], nullptr);
    for (C3dObject* o : {static_cast<C3dObject*>(l_.get()), static_cast<C3dObject*>(a_.get()),
                         static_cast<C3dObject*>(b_.get()), composer_->preview.Previewed()})
        EXPECT_FALSE(o->StateFlags() & C3dObject::kRendersThroughCache) << o->Name();
}

// ---- Trays and the transform panel ----------------------------------------------------------

TEST(MaterialComposerMapping, MenuItemsChooseTheModeAndToggleTheTiling)
{
    struct Case {
        int32_t mode, flags, item;
        int32_t wantMode, wantFlags;
        bool changed;
    };
    const Case cases[] = {
        {1, 0, 5, 13, 0, true},       {1, 0, 14, 4, 0, true},      {1, 0, 3, 2, 0, true},
        {2, 0, 3, 2, 0, false},       {1, 0x20, 19, 1, 0x1, true}, {1, 0x1, 20, 1, 0x20, true},
        {1, 0x21, 19, 1, 0x20, true}, {1, 0x10, 24, 1, 0, true},   {1, 0, 30, 1, 0, false},
    };
    for (const Case& c : cases) {
        C3dTexture texture;
        texture.mapping.mode = c.mode;
        texture.mapping.flags = c.flags;
        EXPECT_EQ(ComposerApplyMappingItem(texture, c.item), c.changed) << c.item;
        EXPECT_EQ(texture.mapping.mode, c.wantMode) << c.item;
        EXPECT_EQ(texture.mapping.flags, c.wantFlags) << c.item;
    }
    C3dTexture texture;
    texture.mapping.mode = 13;
    texture.mapping.flags = 0x1;
    const uint32_t ticks = ComposerMappingTicks(texture);
    EXPECT_TRUE(ticks & (1u << 5)) << "mode 13 is item 5";
    EXPECT_TRUE(ticks & (1u << 19));
    EXPECT_FALSE(ticks & (1u << 25)) << "only a picture shows its interpolation";
}

TEST_F(MaterialComposerTest, TheTraysFollowTheChannelsAndThePanelEditsTheirTransform)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    C3dMaterial& m = composer_->Working();
    C3dTexture* first = NewTexture();
    C3dTexture* second = NewTexture();
    ASSERT_TRUE(first && second);
    // Two channels on tray B: the last in channel order is the tray's texture for the panel,
    // the first the one the trays load.
    m.SetChannelTexture(kMatDiffuse, 0, first);
    m.SetChannelMode(kMatDiffuse, int32_t(0x20000000));
    m.SetChannelTexture(kMatSpecular, 0, second);
    m.SetChannelMode(kMatSpecular, int32_t(0x20000000));
    m.SetChannelTexture(kMatAmbient, 0, first);
    m.SetChannelTexture(kMatAmbient, 1, second);
    m.SetChannelMode(kMatAmbient, 2);
    EXPECT_EQ(composer_->TrayTexture(1), second) << "the last match wins";
    EXPECT_EQ(composer_->TrayTexture(0), first) << "mode 2 offers slot 0 to tray A";
    EXPECT_EQ(composer_->TrayTexture(3), nullptr);
    composer_->LoadControls();
    EXPECT_EQ(composer_->SlotTexture(1), first) << "loading takes the first match";
    EXPECT_TRUE(composer_->trayElements[1]->Visible());
    EXPECT_FALSE(composer_->trayElements[3]->Visible()) << "an empty tray is hidden";

    ASSERT_EQ(composer_->SelectTray(1), kNoErr);
    first->scale = C3dVector(1.0, 1.0, 1.0);
    first->rotation = w3dCQuatL();
    EXPECT_EQ(composer_->NudgeTransform("scale x", 5, false), kNoErr);
    EXPECT_DOUBLE_EQ(first->scale.x, 1.05);
    EXPECT_EQ(composer_->NudgeTransform("scale y", 5, true), kNoErr);
    EXPECT_DOUBLE_EQ(first->scale.y, 1.005);
    EXPECT_EQ(composer_->NudgeTransform("offset z", -10, false), kNoErr);
    EXPECT_NEAR(first->offset.z, -0.1, 1e-12);
    EXPECT_EQ(composer_->NudgeTransform("rotate y", 200, false), kNoErr);
    C3dVector angles;
    GetRotationAngles(first->rotation, angles);
    EXPECT_NEAR(angles.y * 57.29577951308, 179.9, 1e-6) << "a 200-pixel drag stops at 179.9";
    EXPECT_EQ(composer_->NudgeTransform("scale w", 5, false), kErrInvalidParameter);
    EXPECT_EQ(composer_->EditTransformField(2, 0), kStatusCancelled) << "the pop-up opened";
    EXPECT_TRUE(popup_->IsVisible());
    popup_->Close(false);
    EXPECT_EQ(composer_->ApplyTypedTransformValue("offset x", 250.0), kStatusHandled);
    EXPECT_DOUBLE_EQ(first->offset.x, 2.5);
    auto* field = FindEditDialogElement<CTxElement>(composer_->procEdit, "offset x");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->TxString(), "250");
    // Angles typed about all three axes show again as typed, one beyond a quarter turn too.
    const char* const rotate[3] = {"rotate x", "rotate y", "rotate z"};
    const double typed[][3] = {{10, 20, 30}, {-40, 100, 170}};
    for (const auto& t : typed) {
        first->rotation = w3dCQuatL();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(composer_->ApplyTypedTransformValue(rotate[k], t[k]), kStatusHandled) << rotate[k];
        w3dCQuatL want;
        const double toRadians = 0.01745329251994;
        (void)EulerToQuaternion(C3dVector(t[0] * toRadians, t[1] * toRadians, t[2] * toRadians), want);
        EXPECT_NEAR(std::fabs(first->rotation.x * want.x + first->rotation.y * want.y + first->rotation.z * want.z +
                              first->rotation.w * want.w),
                    1.0, 1e-9)
            << t[0] << " " << t[1] << " " << t[2];
        for (int k = 0; k < 3; ++k) {
            auto* shown = FindEditDialogElement<CTxElement>(composer_->procEdit, rotate[k]);
            ASSERT_NE(shown, nullptr);
            EXPECT_NEAR(std::atof(shown->TxString()), t[k], 1e-3) << rotate[k] << " of " << t[0] << " " << t[1];
        }
    }
    // Pasting a material whose channels use only tray A leaves the other trays theirs.
    C3dMaterial other;
    other.SetChannelTexture(kMatDiffuse, 0, second);
    other.SetChannelMode(kMatDiffuse, int32_t(0x10000000));
    ASSERT_EQ(m.CopyFrom(other), kNoErr);
    composer_->LoadControls();
    EXPECT_NE(composer_->SlotTexture(0), nullptr);
    EXPECT_EQ(composer_->SlotTexture(1), first) << "tray B keeps what it showed";
}

// A grid click on a tray's cell fills the empty tray D; its edit button opens the transform
// panel on it, inside the window although the press lies near the right edge; a typed scale
// goes into the texture.
TEST_F(MaterialComposerDesktop, TheEditButtonOpensThePanelInsideTheWindowOnTheTray)
{
    XTEST_NEEDS_SERVER(input_);
    Click(At(composer_->cellElements[5][4]));
    ASSERT_NE(composer_->SlotTexture(3), nullptr);
    ASSERT_TRUE(composer_->trayElements[3]->Visible());
    Click(At(FindEditDialogElement(composer_->trayElements[3], "tray edit button"), 0.9));
    ASSERT_TRUE(composer_->procEdit->Visible());
    EXPECT_EQ(composer_->selectedTray, 3);
    const CiRect panel = composer_->procEdit->Translate(composer_->procEdit->LocalLocation(), nullptr);
    const CiRect window = composer_->HoElement()->LocalLocation();
    EXPECT_GE(panel.left, window.left);
    EXPECT_LE(panel.right, window.right);
    EXPECT_LE(panel.bottom, window.bottom);

    // A click on "scale x" opens the pop-up; 250 and Return make the scale 2.5.
    Click(At(FindEditDialogElement(composer_->procEdit, "scale x")));
    ASSERT_TRUE(popup_->IsVisible());
    input_.Type("250");
    input_.Key(XK_Return);
    xtest::Pump(200);
    EXPECT_DOUBLE_EQ(composer_->SlotTexture(3)->scale.x, 2.5);
    Click(At(FindEditDialogElement(composer_->procEdit, "ok")));
    EXPECT_FALSE(composer_->procEdit->Visible());
}

// The deep-edit button of a procedural tray opens the deep texture editor on the tray's texture
// with the caller "mat comp"; its OK writes the edit into the texture and reports back.
TEST_F(MaterialComposerDesktop, TheDeepEditButtonOpensTheTextureEditorOnTheTraysTexture)
{
    XTEST_NEEDS_SERVER(input_);
    std::unique_ptr<CResourceEnv> dteEnv = OpenData("dteditors");
    ASSERT_TRUE(dteEnv->IsValid());
    CUIHostCanvas* made = nullptr;
    ASSERT_EQ(CreateDTE2(made, function_.get(), dteEnv.get(), CAppl::Appl()), kNoErr);
    std::unique_ptr<CDTE2> editor(static_cast<CDTE2*>(made));
    Click(At(composer_->cellElements[5][4]));
    auto* texture = dynamic_cast<C3dTexture*>(composer_->SlotTexture(3));
    ASSERT_NE(texture, nullptr);
    Click(At(FindEditDialogElement(composer_->trayElements[3], "tray deep edit")));
    ASSERT_TRUE(editor->Visible());
    EXPECT_EQ(editor->source, texture);
    EXPECT_STREQ(editor->CloseMessage(), "mat comp");
    EXPECT_EQ(composer_->selectedTray, 3);
    editor->Working().data.components[0].noise.frequency[0] = 77.0f;
    CElement* ok = FindDTE2Element(editor->HoElement(), "ok");
    ASSERT_NE(ok, nullptr);
    const CiRect r = ok->Translate(ok->LocalLocation(), nullptr);
    const POINT at = platform::ClientToScreen(editor->DestWindow(), POINT{r.left + r.Width() / 2, r.top + r.Height() / 2});
    Click(at);
    xtest::Pump(200);
    EXPECT_FALSE(editor->Visible());
    EXPECT_EQ(texture->data.components[0].noise.frequency[0], 77.0f) << "OK writes the edit into the tray's texture";
    EXPECT_TRUE(composer_->Visible());
    editor.reset();
}

// The panel's drag controls: a drag across a region of the offset, rotation or scale control
// moves that region's field(s) by the pointer's horizontal movement, the pointer put back after
// every step; a press on the control's frame (no region) changes nothing.
TEST_F(MaterialComposerDesktop, TheDragControlsMoveTheFieldsOfTheRegionUnderThePress)
{
    XTEST_NEEDS_SERVER(input_);
    Click(At(composer_->cellElements[5][4]));
    Click(At(FindEditDialogElement(composer_->trayElements[3], "tray edit button"), 0.9));
    ASSERT_TRUE(composer_->procEdit->Visible());
    CBaseTexture* texture = composer_->SlotTexture(3);
    ASSERT_NE(texture, nullptr);
    texture->scale = C3dVector(1.0, 1.0, 1.0);
    texture->offset = C3dVector(0.0, 0.0, 0.0);
    texture->rotation = w3dCQuatL();
    CElement* rotate = FindEditDialogElement(composer_->procEdit, "rotate control");
    CElement* scale = FindEditDialogElement(composer_->procEdit, "scale control");
    CElement* offset = FindEditDialogElement(composer_->procEdit, "offset control");
    ASSERT_TRUE(rotate && scale && offset);

    // Rotation, the middle region: rotate y by a degree a pixel.
    POINT p = At(rotate, 0.3, 0.5);
    input_.HandDragBy(p.x, p.y, 30, 0, 6, 30);
    C3dVector angles;
    GetRotationAngles(texture->rotation, angles);
    EXPECT_NEAR(angles.y * 57.29577951308, 30.0, 1e-6);
    EXPECT_NEAR(angles.x, 0.0, 1e-9);
    EXPECT_NEAR(angles.z, 0.0, 1e-9);
    // Scale, the top region: all three by 0.01 a pixel.
    p = At(scale, 0.3, 0.15);
    input_.HandDragBy(p.x, p.y, 20, 0, 5, 30);
    EXPECT_NEAR(texture->scale.x, 1.2, 1e-9);
    EXPECT_NEAR(texture->scale.y, 1.2, 1e-9);
    EXPECT_NEAR(texture->scale.z, 1.2, 1e-9);
    auto* shown = FindEditDialogElement<CTxElement>(composer_->procEdit, "scale y");
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->TxString(), "120");
    // Scale, the third band: scale y alone.
    p = At(scale, 0.5, 0.6);
    input_.HandDragBy(p.x, p.y, 10, 0, 5, 30);
    EXPECT_NEAR(texture->scale.x, 1.2, 1e-9);
    EXPECT_NEAR(texture->scale.y, 1.3, 1e-9);
    EXPECT_NEAR(texture->scale.z, 1.2, 1e-9);
    // Offset, the top band: offset x only, leftwards; the bottom band: offset z.
    p = At(offset, 0.6, 0.15);
    input_.HandDragBy(p.x, p.y, -10, 0, 5, 30);
    EXPECT_NEAR(texture->offset.x, -0.1, 1e-9);
    EXPECT_EQ(texture->offset.y, 0.0);
    EXPECT_EQ(texture->offset.z, 0.0);
    p = At(offset, 0.3, 0.85);
    input_.HandDragBy(p.x, p.y, 5, 0, 5, 30);
    EXPECT_NEAR(texture->offset.z, 0.05, 1e-9);
    EXPECT_NEAR(texture->offset.x, -0.1, 1e-9);
    // Each control shows its resting picture again after the drag.
    for (CElement* control : {rotate, scale, offset})
        EXPECT_EQ(static_cast<CImElement*>(control)->IxImage()->Index(), 0);
    Click(At(FindEditDialogElement(composer_->procEdit, "ok")));
    EXPECT_FALSE(composer_->procEdit->Visible());
}

// A tray's vertical scale slider: shown while its tray holds a texture; a plain drag takes 0.001
// a pixel off the three scales, a Shift drag sets them from the bar's place; the bar returns.
TEST_F(MaterialComposerDesktop, TheTrayScaleSliderScalesItsTextureByVerticalDrags)
{
    XTEST_NEEDS_SERVER(input_);
    Click(At(composer_->cellElements[5][2]));
    auto* bar = dynamic_cast<CImElement*>(composer_->scaleSliders[1]);
    auto* empty = dynamic_cast<CImElement*>(composer_->scaleSliders[0]);
    ASSERT_TRUE(bar && empty);
    EXPECT_EQ(bar->ImOpacity(), 1.0f);
    EXPECT_EQ(bar->ImLogicalOrigin().y, 27);
    EXPECT_FLOAT_EQ(empty->ImOpacity(), 0.1f) << "an empty tray's slider is slid out";
    CBaseTexture* texture = composer_->SlotTexture(1);
    ASSERT_NE(texture, nullptr);
    texture->scale = C3dVector(1.0, 1.0, 1.0);
    composer_->selectedTray = 0;

    const POINT p = At(bar);
    input_.HandDragBy(p.x, p.y, 0, 10, 5, 30);
    EXPECT_EQ(composer_->selectedTray, 1);
    for (double s : {texture->scale.x, texture->scale.y, texture->scale.z})
        EXPECT_NEAR(s, 0.99, 1e-9);
    EXPECT_EQ(bar->ImLogicalOrigin().y, 27) << "the bar is back at rest";

    ::Display* d = input_.Display();
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    XTestFakeKeyEvent(d, shift, 1, 0);
    XFlush(d);
    xtest::Pump(60);
    input_.HandDragBy(p.x, p.y, 0, 10, 5, 30);
    XTestFakeKeyEvent(d, shift, 0, 0);
    XFlush(d);
    xtest::Pump(100);
    // Ten pixels below its resting place 27 of 54: 1 - 37 / 54.
    for (double s : {texture->scale.x, texture->scale.y, texture->scale.z})
        EXPECT_NEAR(s, 1.0 - 37.0 / 54.0, 1e-9);

    // The slid-out slider of the empty tray does nothing.
    const POINT q = At(empty);
    input_.HandDragBy(q.x, q.y, 0, 10, 5, 30);
    EXPECT_EQ(composer_->selectedTray, 1);
    EXPECT_EQ(composer_->SlotTexture(0), nullptr);
}

// ---- Whole-material commands ------------------------------------------------------------------

namespace {

C3dMaterial* gMaterialComposerShared = nullptr;
C3dMaterial* MaterialComposerSharedClipboard() { return gMaterialComposerShared; }
void MaterialComposerKeepShared(C3dMaterial* copy)
{
    delete gMaterialComposerShared;
    gMaterialComposerShared = copy;
}

} // namespace

TEST_F(MaterialComposerTest, PasteStartsFromTheSharedClipboardAndCopyFillsIt)
{
    const CMaterialComposer::SDocumentHooks saved = CMaterialComposer::sDocumentHooks;
    CMaterialComposer::sDocumentHooks.sharedClipboard = &MaterialComposerSharedClipboard;
    CMaterialComposer::sDocumentHooks.keepSharedClipboard = &MaterialComposerKeepShared;
    gMaterialComposerShared = new C3dMaterial;
    gMaterialComposerShared->ValueChannel(kMatDiffuse).constantA = 0.6f;
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, 0.3f) << "the selection's material";
    // Never copied: paste gives what the clipboard held at the opening, the shared one.
    EXPECT_EQ(composer_->CopyOrPaste(false, true), kStatusHandled);
    EXPECT_FLOAT_EQ(composer_->Working().ValueChannel(kMatDiffuse).constantA, 0.6f);
    EXPECT_FLOAT_EQ(composer_->Snapshot().ValueChannel(kMatDiffuse).constantA, 0.3f) << "command-v snapshots";
    EXPECT_STREQ(composer_->sliderTexts[0]->TxString(), "60");
    ASSERT_EQ(composer_->SetSliderValue(0, 0.45, 0.0, false), kNoErr);
    EXPECT_EQ(composer_->CopyOrPaste(true, false), kStatusHandled);
    ASSERT_NE(gMaterialComposerShared, nullptr);
    EXPECT_FLOAT_EQ(gMaterialComposerShared->ValueChannel(kMatDiffuse).constantA, 0.45f);
    EXPECT_NE(gMaterialComposerShared, &composer_->ClipboardMaterial());
    delete gMaterialComposerShared;
    gMaterialComposerShared = nullptr;
    CMaterialComposer::sDocumentHooks = saved;
}

TEST_F(MaterialComposerTest, RandomizeWithAFixedSeedDrawsEachRowsModeFromTheSeed)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    const CRndSeed start(uint32_t(20261219));
    // The draws the command makes: the constants first, then per row a bit and maybe a mode.
    CRndSeed replay = start;
    C3dMaterial scratch;
    RandomizeMaterial(scratch, replay);
    int32_t expected[CMaterialComposer::kRows];
    static constexpr int32_t kModes[5] = {0, 0x10000000, 0x20000000, 0x40000000, int32_t(0x80000000u)};
    int32_t changed = 0;
    for (int32_t row = 0; row < CMaterialComposer::kRows; ++row) {
        expected[row] = -1;
        if ((CRandom::uint32_(replay) & 1u) == 0)
            continue;
        expected[row] = kModes[uint32_t((uint64_t(CRandom::uint32_(replay)) * 5u) >> 32)];
        ++changed;
    }
    ASSERT_GT(changed, 0);
    ASSERT_LT(changed, CMaterialComposer::kRows) << "the seed leaves some rows alone";
    // Every row on texture A beforehand: a row left alone keeps it.
    C3dTexture* before = NewTexture();
    ASSERT_NE(before, nullptr);
    for (int32_t row = 0; row < CMaterialComposer::kRows; ++row) {
        composer_->Working().SetChannelTexture(CMaterialComposer::RowChannel(row), 0, before);
        composer_->Working().SetChannelMode(CMaterialComposer::RowChannel(row), 0x10000000);
    }
    CRandom::gs = start;
    EXPECT_EQ(composer_->RandomizeChannels(), kStatusHandled);
    for (int32_t row = 0; row < CMaterialComposer::kRows; ++row) {
        const int32_t channel = CMaterialComposer::RowChannel(row);
        const int32_t mode = composer_->Working().ChannelMode(channel);
        if (expected[row] < 0) {
            EXPECT_EQ(mode, 0x10000000) << "row " << row << " left alone";
            // A row that filled the emptied tray A anew gave its new texture to the tray only.
            EXPECT_EQ(composer_->Working().ChannelTextures(channel)[0], before) << "row " << row;
        } else {
            EXPECT_EQ(mode, expected[row]) << "row " << row;
        }
    }
}

// "play" records the strip's preview movie from the material preview: a frame for each frame of
// the play range, each rendered to its end.
TEST_F(MaterialComposerTest, PlayRecordsThePreviewMovieFromTheMaterialPreview)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    ASSERT_TRUE(composer_->Show(false));
    w3dCAnimManager& clock = document_->Clock();
    clock.SetDuration(2.0 / 24.0);
    clock.SetPlayStartTime(0.0);
    clock.SetPlayEndTime(2.0 / 24.0);
    ASSERT_FALSE(composer_->timeControls.NanoMovieValid());
    CUIMessage play(CUIMessage::kUIMsgNotify, "play", "", "time controls", CUIMessage::kMsgLocal);
    EXPECT_EQ(composer_->DispatchUIMessage(&play), kStatusHandled);
    EXPECT_TRUE(composer_->timeControls.NanoMovieValid());
    EXPECT_EQ(composer_->timeControls.NanoMovie().FrameCount(), 3u) << "frames 0, 1 and 2";
    EXPECT_FALSE(composer_->preview.RaytracePreview().renderPending) << "each frame rendered to its end";
    CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", "", "time controls", CUIMessage::kMsgLocal);
    (void)composer_->DispatchUIMessage(&cancel);
}

// A new texture for a channel's slot takes the mapping and transform of the procedural texture
// it replaces (a picture's are not taken); the picture library's answer puts its chosen picture,
// else the first of the list, into the selected tray with the tray's mapping, and nothing
// without a picture.
TEST_F(MaterialComposerTest, NewChannelTexturesKeepAProceduralMappingAndThePictureLibraryFillsTheSelectedTray)
{
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    C3dMaterial& m = composer_->Working();
    C3dTexture* old = NewTexture();
    CPictTexture* picture = NewPictTexture();
    ASSERT_TRUE(old && picture);
    old->Reference();
    picture->Reference();
    old->mapping = CBaseTexture::STextureMapping{5, 0x20};
    old->scale = C3dVector(2.0, 3.0, 4.0);
    old->offset = C3dVector(0.5, 0.0, -1.0);
    picture->mapping = CBaseTexture::STextureMapping{9, 0x1};
    m.SetChannelTexture(kMatDiffuse, 0, old);
    m.SetChannelMode(kMatDiffuse, int32_t(0x10000000));
    m.SetChannelTexture(kMatAmbient, 1, picture);
    m.SetChannelMode(kMatAmbient, 2);

    ASSERT_EQ(composer_->NewTextureForChannel(kMatDiffuse, 0), kNoErr);
    CBaseTexture* made = m.ChannelTextures(kMatDiffuse)[0];
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, old);
    EXPECT_TRUE(made->mapping == old->mapping);
    EXPECT_EQ(made->scale.z, 4.0);
    EXPECT_EQ(made->offset.x, 0.5);
    EXPECT_EQ(uint32_t(m.ChannelMode(kMatDiffuse)), 0x10000000u);
    ASSERT_EQ(composer_->NewTextureForChannel(kMatAmbient, 1), kNoErr);
    EXPECT_NE(m.ChannelTextures(kMatAmbient)[1], picture);
    EXPECT_TRUE(m.ChannelTextures(kMatAmbient)[1]->mapping == CBaseTexture::STextureMapping{}) << "a picture's mapping stays";
    EXPECT_EQ(m.ChannelMode(kMatAmbient), 2);

    // The library: no picture at all changes nothing.
    composer_->selectedTray = 2;
    EXPECT_EQ(composer_->UsePictureFromLibrary(), kStatusHandled);
    EXPECT_EQ(composer_->SlotTexture(2), nullptr);
    C3dCImage* first = nullptr;
    C3dCImage* second = nullptr;
    ASSERT_EQ(NewPictureInList(Scratch(), 2, 2, first), kNoErr);
    ASSERT_EQ(NewPictureInList(Scratch(), 3, 3, second), kNoErr);
    ASSERT_EQ(composer_->SetTrayTexture(picture, 2), kNoErr);
    // Without a chosen picture the list's first; the tray's mapping is kept.
    ASSERT_TRUE(composer_->Show(false));
    CUIMessage answer(CUIMessage::kUIMsgNotify, "mat comp", "picttextures", "", CUIMessage::kMsgGlobal);
    EXPECT_EQ(composer_->DispatchUIMessage(&answer), kStatusHandled);
    auto* shown = dynamic_cast<CPictTexture*>(composer_->SlotTexture(2));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, picture);
    EXPECT_EQ(shown->Picture(), first);
    EXPECT_TRUE(shown->mapping == picture->mapping);
    C3dCImage* const keptCurrent = gPictLibraryCurrent;
    gPictLibraryCurrent = second;
    EXPECT_EQ(composer_->UsePictureFromLibrary(), kStatusHandled);
    ASSERT_NE(dynamic_cast<CPictTexture*>(composer_->SlotTexture(2)), nullptr);
    EXPECT_EQ(static_cast<CPictTexture*>(composer_->SlotTexture(2))->Picture(), second);
    gPictLibraryCurrent = keptCurrent;
    (void)composer_->RestoreOwnMaterials(nullptr);
    composer_->ClearTrays();
    m.SetDefaults();
    if (old->Unreference())
        delete old;
    if (picture->Unreference())
        delete picture;
    while (gPictureList && gPictureList->Used() > 0)
        ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
}

// The restore walks the selection backwards: with the leaf selector the tree (last) gets its
// leaf material back first, then the group's cube, then the sphere; the camera takes nothing,
// the list ends empty and a second restore answers false. An object given another material
// meanwhile keeps it, and its saved entry is only let go.
TEST_F(MaterialComposerTest, RestoringGivesTheSavedMaterialsBackFromTheEndOfTheSelection)
{
    auto tree = std::make_unique<C3dTree>();
    auto* leaves = new C3dMaterial;
    ASSERT_EQ(tree->SetMeshMaterial(leaves), kNoErr);
    auto cube = std::make_unique<C3dCube>();
    cube->SetMaterial(CreateMaterial());
    auto group = std::make_unique<C3dGroup>();
    ASSERT_EQ(group->AddChild(cube.get()), kNoErr);
    ASSERT_EQ(group->AddChild(camera_.get()), kNoErr);
    Select({l_.get(), group.get(), tree.get()});
    composer_->treeMaterialSelector = 1;
    composer_->SetDocument(document_.get());
    C3dAnimBase* const wood = tree->Material();

    for (const bool changedMeanwhile : {false, true}) {
        C3dAnimBase* const ownSphere = l_->Material();
        C3dAnimBase* const ownCube = cube->Material();
        EXPECT_FALSE(composer_->RestoreOwnMaterials(nullptr)) << "nothing saved";
        ASSERT_EQ(composer_->LendWorkingMaterial(), kNoErr);
        const std::vector<C3dMaterial*> saved = composer_->SavedMaterials();
        ASSERT_EQ(saved.size(), 3u);
        EXPECT_EQ(saved[0], ownSphere);
        EXPECT_EQ(saved[1], ownCube);
        EXPECT_EQ(saved[2], leaves) << "the tree's leaf material, last";
        EXPECT_EQ(tree->LeafMaterial(), &composer_->Working());
        EXPECT_EQ(tree->Material(), wood) << "the wood is not lent";
        C3dMaterial* other = nullptr;
        if (changedMeanwhile) {
            other = dynamic_cast<C3dMaterial*>(CreateMaterial());
            ASSERT_NE(other, nullptr);
            l_->SetMaterial(other);
        }
        EXPECT_TRUE(composer_->RestoreOwnMaterials(nullptr));
        EXPECT_EQ(tree->LeafMaterial(), leaves);
        EXPECT_EQ(cube->Material(), ownCube);
        EXPECT_EQ(l_->Material(), changedMeanwhile ? static_cast<C3dAnimBase*>(other) : ownSphere);
        EXPECT_TRUE(composer_->SavedMaterials().empty());
        EXPECT_FALSE(composer_->RestoreOwnMaterials(nullptr));
    }
    (void)group->RemoveChild(cube.get(), false);
    (void)group->RemoveChild(camera_.get(), false);
    Select({});
}

namespace {

// The pixels of an element's image, held while read.
std::vector<uint32_t> MaterialComposerPixels(CImElement* element)
{
    std::vector<uint32_t> pixels;
    CImage* image = element ? element->Image() : nullptr;
    if (!image)
        return pixels;
    CHolder hold(image);
    const size_t n = size_t(image->UnitsPerRow()) * size_t(image->TotalRows());
    for (size_t i = 0; i < n; ++i)
        pixels.push_back(image->Get()[i].Get() & 0xFFFFFFu);
    return pixels;
}

} // namespace

// The heartbeat draws each tray's thumbnails (a procedural texture's colour, value and relief
// over a coarse and a fine pass; a picture, its alpha as grey, at once), and the status line
// names the element under the real pointer, emptied off every hotspot.
TEST_F(MaterialComposerDesktop, TheHeartbeatDrawsTheTrayThumbnailsAndTheStatusLineFollowsThePointer)
{
    XTEST_NEEDS_SERVER(input_);
    C3dCImage* picture = nullptr;
    ASSERT_EQ(NewPictureInList(Scratch(), 8, 8, picture), kNoErr);
    {
        CImage* image = picture->Image();
        CHolder hold(image);
        for (int32_t i = 0; i < 64; ++i)
            image->Get()[i] = CImVector(0x80FF0000u);
    }
    Click(At(composer_->cellElements[5][1]));
    Click(At(composer_->cellElements[6][2]));
    ASSERT_NE(dynamic_cast<C3dTexture*>(composer_->SlotTexture(0)), nullptr);
    ASSERT_NE(composer_->SlotTexture(1), nullptr);
    Click(At(FindEditDialogElement(composer_->trayElements[1], "tray pict sel")));
    ASSERT_NE(dynamic_cast<CPictTexture*>(composer_->SlotTexture(1)), nullptr);
    for (int32_t tray : {0, 1})
        for (CImElement* thumbnail : composer_->trayThumbnails[tray])
            ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(composer_->trayElements[0]->UserData0(), 4) << "a coarse pass is pending";

    for (int i = 0; i < 400 && (composer_->trayElements[0]->UserData0() || composer_->trayElements[1]->UserData0());
         ++i) {
        (void)CAppl::Appl()->Heartbeat(false, false, false);
        xtest::Pump(1);
    }
    EXPECT_EQ(composer_->trayElements[0]->UserData0(), 0);
    EXPECT_EQ(composer_->trayElements[1]->UserData0(), 0);
    // The procedural tray's thumbnails end as the texture's own three-image rows drawn fine.
    auto* texture = static_cast<C3dTexture*>(composer_->SlotTexture(0));
    CImage* shown = composer_->trayThumbnails[0][0]->Image();
    ASSERT_NE(shown, nullptr);
    CImParms own;
    std::unique_ptr<CImage> expected[3];
    for (auto& image : expected) {
        image = std::make_unique<CImage>(CImCreation(Scratch(), shown->UnitsPerRow(), shown->TotalRows()), own);
        ASSERT_TRUE(image->IsValid());
    }
    {
        CImNavigator c(expected[0].get(), nullptr, true, true), v(expected[1].get(), nullptr, true, true),
            r(expected[2].get(), nullptr, true, true);
        for (int32_t row = 0; row < c.TotalRows(); ++row)
            C3dTexture::DrawPreviewRowsST(*texture, c, v, r, row, 1);
    }
    for (int32_t k = 0; k < 3; ++k) {
        const std::vector<uint32_t> drawn = MaterialComposerPixels(composer_->trayThumbnails[0][k]);
        std::vector<uint32_t> want;
        {
            CHolder hold(expected[k].get());
            for (size_t i = 0; i < drawn.size(); ++i)
                want.push_back(expected[k]->Get()[i].Get() & 0xFFFFFFu);
        }
        EXPECT_EQ(drawn, want) << "thumbnail " << k;
        if (k == 1)
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0; })) << "value drawn";
    }
    const std::vector<uint32_t> colour = MaterialComposerPixels(composer_->trayThumbnails[1][0]);
    const std::vector<uint32_t> value = MaterialComposerPixels(composer_->trayThumbnails[1][1]);
    ASSERT_FALSE(colour.empty());
    EXPECT_EQ(colour[colour.size() / 2], 0xFF0000u) << "the picture, resampled";
    EXPECT_EQ(value[value.size() / 2], 0x808080u) << "its alpha as grey";
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        xtest::Pump(100);
        const RECT w = platform::GetWindowRect(composer_->DestWindow());
        EXPECT_TRUE(uires::WritePng(std::string(dir) + "/material-composer-trays.png",
                                    GrabScreen(input_.Display(), w.left, w.top, w.right - w.left, w.bottom - w.top)));
    }

    std::unique_ptr<CIxText> help = std::make_unique<CIxText>(*env_, 100, 0u);
    ASSERT_TRUE(help->IsValid());
    const auto hover = [&](CElement* over, double fx, double fy) {
        const POINT p = At(over, fx, fy);
        input_.MoveTo(p.x, p.y);
        for (int i = 0; i < 20; ++i) {
            xtest::Pump(5);
            (void)CAppl::Appl()->Heartbeat(false, false, false);
        }
        return std::string(composer_->statusText->TxString() ? composer_->statusText->TxString() : "");
    };
    CElement* copy = FindEditDialogElement(composer_->middle, "copy");
    CElement* preview = FindEditDialogElement(composer_->middle, "preview");
    CElement* title = FindEditDialogElement(composer_->HoElement(), "mat comp title");
    EXPECT_EQ(hover(copy, 0.5, 0.5), help->Text(5));
    EXPECT_EQ(hover(preview, 0.5, 0.5), help->Text(1));
    EXPECT_EQ(hover(composer_->gridTop, 0.5, 0.5), help->Text(2));
    EXPECT_EQ(hover(title, 0.1, 0.5), "") << "no hotspot";
    EXPECT_EQ(hover(composer_->gridBottom, 0.5, 0.5), help->Text(2)) << "shown again after none";
    while (gPictureList && gPictureList->Used() > 0)
        ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
}

// The strip's time callback evaluates the keyed working material at the new time and the
// sliders follow; the preview starts again when asked.
TEST_F(MaterialComposerTest, ANewTimeOnTheStripShowsTheMaterialAsKeyedThere)
{
    document_->Clock().SetKeyDuration(5.0);
    document_->Clock().SetAnimationMode(true);
    ASSERT_EQ(composer_->LoadMaterial(*document_), kNoErr);
    C3dMaterial& m = composer_->Working();
    for (const auto& [t, diffuse] : {std::pair{0.0, 0.2f}, std::pair{2.0, 0.9f}}) {
        m.ValueChannel(kMatDiffuse).constantA = diffuse;
        uint8_t changed = 0;
        ASSERT_EQ(m.SetKeyAtTime(&t, &changed, -1), kNoErr);
    }
    for (const auto& [t, shown] : {std::pair{2.0, "90"}, std::pair{0.0, "20"}, std::pair{1.0, "5"}}) {
        composer_->preview.RaytracePreview().Restart(0);
        EXPECT_EQ(ComposerTimeChanged(t, false), kNoErr);
        EXPECT_EQ(std::string(composer_->sliderTexts[0]->TxString()).substr(0, std::strlen(shown)), shown) << t;
        EXPECT_TRUE(composer_->preview.RaytracePreview().renderPending) << "restarted at " << t;
    }
    m.SetDefaults();
}
