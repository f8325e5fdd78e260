// The terrain editor built from the compiled terraineditor.dat: every element it binds is where
// it looks, a loaded terrain shows in the 2D preview, and under a virtual X server the window
// is shown and photographed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/imaging/Image8.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/PnElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/terrain/GridFilters.h"
#include "quarn/terrainui/TerrainBackground.h"
#include "quarn/terrainui/TerrainColourMapStrip.h"
#include "quarn/mateditors/DTE2ElementProcs.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrainui/TerrainPictureBlend.h"
#include "quarn/terrain/tests/PictureCases.h"
#include "quarn/terrain/tests/TerrainEditorScript.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

std::string TerrainDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

C3dAnimBase* TerrainWindowTestMaterial()
{
    return new CTestMaterial;
}

class TerrainEditorWindowTest : public PictureCaseTest {
protected:
    void SetUp() override
    {
        // Headless runs get one stand-in monitor; on an X display the real one is used.
        stubMonitor_ = std::getenv("QUARN_SCREENSHOT") == nullptr;
        if (stubMonitor_) {
            platform::ResetWindowing();
            static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
            platform::SetMonitors(kMonitor, 1);
        }
        PictureCaseTest::SetUp();
        CFileSp system(TerrainDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        env_ = std::make_unique<CResourceEnv>(CFileSp(TerrainDataPath("terraineditor").c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        C3dObject::sMaterialCreator = &TerrainWindowTestMaterial;
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
    }
    void TearDown() override
    {
        editor_.reset();
        function_.reset();
        document_.reset();
        C3dObject::sMaterialCreator = nullptr;
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        PictureCaseTest::TearDown();
        if (stubMonitor_) {
            platform::SetMonitors(nullptr, 0);
            platform::ResetWindowing();
        }
    }
    // The editor set up from the file, with a document terrain of side 64 loaded: a ridge
    // across rows and a bump in the middle.
    void OpenEditor()
    {
        editor_ = std::make_unique<CTerrainEditor>(function_.get(), env_.get());
        ASSERT_TRUE(editor_->IsValid());
        ASSERT_EQ(editor_->Setup(), kNoErr);
        editor_->document = document_.get();
        scene_ = Terrain(64, [](int32_t c, int32_t r) {
                     const int32_t dx = c - 32, dy = r - 32;
                     return uint16_t(std::max(0, 60000 - (dx * dx + dy * dy) * 40) / 2 + (r % 16) * 1500);
                 }).release();
        ASSERT_EQ(document_->Database()->Add(scene_), kNoErr);
        ASSERT_EQ(editor_->LoadTerrain(scene_), kNoErr);
    }

    // A scripted editor set up from the file on a flat document terrain of side 64.
    void OpenScriptedEditor(CScriptedTerrainEditor*& editor)
    {
        editor = new CScriptedTerrainEditor(function_.get(), env_.get());
        editor_.reset(editor);
        ASSERT_EQ(editor->Setup(), kNoErr);
        editor->document = document_.get();
        scene_ = Terrain(64, [](int32_t, int32_t) { return uint16_t(3000); }).release();
        ASSERT_EQ(document_->Database()->Add(scene_), kNoErr);
        ASSERT_EQ(editor->LoadTerrain(scene_), kNoErr);
    }

    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_; // made once the application's pool exists
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CTerrainEditor> editor_;
    C3dHeightField* scene_ = nullptr;
    bool stubMonitor_ = true;
};

} // namespace

// The terrain rendered into the editor's picture: nothing without a request that says go; the
// render sees the editor's clip range and the scene's material, both taken back after; the
// picture is kept upside down (a middle row stays) and square, rows it lacks black.
TEST_F(TerrainEditorWindowTest, TheTerrainIsRenderedIntoTheEditorsSquarePicture)
{
    OpenEditor();
    EXPECT_EQ(editor_->RenderToPicture(), kNoErr) << "no request source: nothing";
    uint8_t go = 0;
    int32_t pictureHeight = 5;
    editor_->renderRequestSource = [&](STerrainPictureRequest& request) {
        request.go = go;
        return kNoErr;
    };
    double seenMin = -1, seenMax = -1;
    C3dAnimBase* seenMaterial = nullptr;
    editor_->pictureRenderer = [&](C3dHeightField& terrain, STerrainPictureRequest& request) {
        seenMin = terrain.clipMin;
        seenMax = terrain.clipMax;
        seenMaterial = terrain.Material();
        if (pictureHeight == 0)
            return kNoErr;
        CImParms parms;
        request.picture = std::make_unique<CImage>(CImCreation(CAppl::Appl()->SpoolEnv(), 3, uint32_t(pictureHeight)), parms);
        CImNavigator nav(request.picture.get(), nullptr, true, true);
        for (int32_t y = 0; y < pictureHeight; ++y)
            for (int32_t x = 0; x < 3; ++x)
                *nav.AtAbs(x, y) = CImVector(uint8_t(y), uint8_t(x), 0);
        return kNoErr;
    };
    EXPECT_EQ(editor_->RenderToPicture(), kNoErr);
    EXPECT_EQ(seenMin, -1.0) << "no go: no render";

    go = 1;
    editor_->clipLow = 0.25;
    editor_->clipHigh = 0.5;
    C3dHeightField* working = editor_->workingTerrain;
    ASSERT_NE(working, nullptr);
    const double keptMin = working->clipMin, keptMax = working->clipMax;
    C3dAnimBase* own = working->Material();
    ASSERT_EQ(editor_->RenderToPicture(), kNoErr);
    EXPECT_EQ(seenMin, 0.25);
    EXPECT_EQ(seenMax, 0.5);
    EXPECT_EQ(working->clipMin, keptMin);
    EXPECT_EQ(working->clipMax, keptMax);
    EXPECT_EQ(working->Material(), own);
    if (!own)
        EXPECT_EQ(seenMaterial, scene_->Material()) << "the scene's material lent for the render";
    ASSERT_EQ(editor_->keptPictureWidth, 3);
    ASSERT_EQ(editor_->keptPicture.size(), 9u);
    EXPECT_TRUE(editor_->keptPictureChanged);
    auto red = [this](int32_t x, int32_t y) { return (editor_->keptPicture[size_t(y * 3 + x)] >> 16) & 0xFF; };
    EXPECT_EQ(red(0, 0), 4u) << "the bottom row on top";
    EXPECT_EQ(red(2, 1), 3u);
    EXPECT_EQ(red(1, 2), 2u) << "the middle row stays";

    // A picture lower than wide: the rows it lacks are black.
    pictureHeight = 2;
    ASSERT_EQ(editor_->RenderToPicture(), kNoErr);
    ASSERT_EQ(editor_->keptPicture.size(), 9u);
    EXPECT_EQ(red(0, 0), 1u);
    EXPECT_EQ(red(0, 1), 0u);
    EXPECT_EQ(editor_->keptPicture[6] & 0xFFFFFFu, 0u);
    EXPECT_EQ(editor_->keptPicture[8] & 0xFFFFFFu, 0u);
    pictureHeight = 0;
    EXPECT_EQ(editor_->RenderToPicture(), 13) << "no picture came";
}

TEST_F(TerrainEditorWindowTest, LayoutHoldsEveryBoundElementAndShowsTheTerrain)
{
    OpenEditor();
    EXPECT_EQ(CTerrainEditor::Current(), editor_.get());
    CHoElement* root = editor_->HoElement();
    for (int32_t i = 0; i < CTerrainEditor::kRequiredElementCount; ++i) {
        CElement* found = nullptr;
        EXPECT_EQ(root->FindByPathName(CTerrainEditor::kRequiredElements[i], found), kNoErr)
            << CTerrainEditor::kRequiredElements[i];
    }
    ASSERT_NE(editor_->preview2DElement, nullptr);
    ASSERT_NE(editor_->brush.modeImage, nullptr);
    // The 2D preview panel is kept in front; the elevation panel drags by its frame.
    CElement* panel = nullptr;
    ASSERT_EQ(root->FindByPathName("Pnel 2d preview", panel), kNoErr);
    EXPECT_EQ(CPnElement::AlwaysFront(), panel);
    EXPECT_TRUE(static_cast<CPnElement*>(panel)->IsFront());
    ASSERT_EQ(root->FindByPathName("Pnel Elevation", panel), kNoErr);
    EXPECT_EQ(panel->TButton(), &CPnElement::DragBoundsButton);
    // The first nine ramps (coloured pictures in the file) are grey.
    ASSERT_NE(editor_->rampImages, nullptr);
    ASSERT_EQ(editor_->rampImages->Entries(), 10u);
    auto coloured = [](CImage* ramp) {
        CImNavigator nav(ramp);
        int32_t count = 0;
        for (int32_t y = 0; nav.IsValid() && y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x) {
                const uint32_t c = nav.AtAbs(x, y)->Get();
                count += ((c >> 16) & 0xFF) != (c & 0xFF) || ((c >> 8) & 0xFF) != (c & 0xFF);
            }
        return count;
    };
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(coloured(editor_->rampImages->Image(i)), 0) << i;
    // The 2D preview shows the working terrain as opaque grey.
    ASSERT_NE(editor_->preview2DImage, nullptr);
    const uint32_t centre = PixelAt(editor_->preview2DImage, 128, 128);
    EXPECT_EQ(centre >> 24, 255u);
    EXPECT_GT(centre & 0xFF, (PixelAt(editor_->preview2DImage, 0, 0) & 0xFF) + 60); // the bump, not the rim

    // A message of an elevation button runs its operation; "ok" ends the run into the scene.
    CUIMessage smooth(CUIMessage::kUIMsgNotify, "elev invert", "", "", CUIMessage::kMsgLocal);
    ASSERT_EQ(editor_->Open(), kNoErr);
    EXPECT_EQ(editor_->DispatchUIMessage(&smooth), kStatusHandled);
    const uint16_t inverted = Cell(*editor_->workingTerrain, 5, 5);
    CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&ok), kStatusHandled);
    EXPECT_EQ(Cell(*scene_, 5, 5), inverted);
    EXPECT_NE(document_->UndoManager().LastAction(), nullptr);
}

TEST_F(TerrainEditorWindowTest, ElevationButtonsRunTheirPressAndPutBackALitButton)
{
    OpenEditor();
    CElement* found = nullptr;
    ASSERT_EQ(editor_->HoElement()->FindByPathName("Pnel Elevation|elevation container|elevation panel|elev invert", found), kNoErr);
    auto* invert = dynamic_cast<CImElement*>(found);
    ASSERT_NE(invert, nullptr);
    ASSERT_EQ(editor_->HoElement()->FindByPathName("Pnel Elevation|elevation container|elevation panel|elev smoothing", found),
              kNoErr);
    auto* smooth = dynamic_cast<CImElement*>(found);
    const uint16_t before = Cell(*editor_->workingTerrain, 5, 5);
    CElement* hit = nullptr;
    CPlatformData event;
    EXPECT_EQ(CTerrainEditor::ElevationButtonProc(invert, hit, C2iVector(), event), kNoErr);
    EXPECT_EQ(hit, invert);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 5, 5), uint16_t(65535 - before));
    EXPECT_EQ(editor_->litElevationButton, nullptr);

    // CHeadlessAppl reports no Space key, so a Space press is simulated by the lit button a
    // press leaves behind: the next press on the panel puts it back.
    editor_->litElevationButton = invert;
    (void)CUIHostCanvas::SetImage(invert, 1u, true);
    EXPECT_EQ(CTerrainEditor::ElevationButtonProc(smooth, hit, C2iVector(), event), kNoErr);
    EXPECT_EQ(editor_->litElevationButton, nullptr);
    EXPECT_EQ(invert->IxImage() ? invert->IxImage()->Index() : -1, 0);
}

TEST_F(TerrainEditorWindowTest, MissingLayoutFailsTheSetUp)
{
    CResourceEnv* system = CAppl::Appl()->ResEnv();
    ASSERT_NE(system, nullptr);
    CTerrainEditor editor(function_.get(), system);
    EXPECT_NE(editor.Setup(), kNoErr); // system.dat has no "terrain editor"
}

TEST_F(TerrainEditorWindowTest, CreationNeedsTheImageLists)
{
    CTerrainEditor* made = nullptr;
    EXPECT_EQ(CreateTerrainEditor(made, function_.get(), CAppl::Appl()->ResEnv()), kErrFailedCreation);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(CreateTerrainEditor(made, function_.get(), env_.get()), kNoErr);
    ASSERT_NE(made, nullptr);
    editor_.reset(made);
    EXPECT_EQ(editor_->Setup(), kNoErr);
}

TEST_F(TerrainEditorWindowTest, LayoutIsKeptPerUserAndStrayPanelsComeBack)
{
    // The preference file goes to a folder of this test's own.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("terrain-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_DATA_HOME", (folder.string() + "/").c_str(), 1);
    struct SRestoreData {
        std::filesystem::path folder;
        std::string kept;
        bool had;
        ~SRestoreData()
        {
            if (had)
                setenv("XDG_DATA_HOME", kept.c_str(), 1);
            else
                unsetenv("XDG_DATA_HOME");
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } restore{folder, kept, old != nullptr};
    OpenEditor();
    CElement* panels[STerrainLayoutRecord::kPanels];
    editor_->PanelsInOrder(panels);
    for (CElement* panel : panels)
        ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panels[1]->SetLocation(C2iVector(500, 40), false) == kNoErr);
    ASSERT_EQ(editor_->SaveLayout(), kNoErr);
    ASSERT_TRUE(panels[1]->SetLocation(C2iVector(10, 10), false) == kNoErr);
    ASSERT_EQ(editor_->RestoreLayout(), kNoErr);
    EXPECT_EQ(panels[1]->Location().left, 500);
    EXPECT_EQ(panels[1]->Location().top, 40);

    // Only the panel that left the canvas is put back.
    (void)panels[3]->SetLocation(C2iVector(5000, 5000), false);
    editor_->EnsurePanelsVisible();
    EXPECT_TRUE(editor_->HoElement()->LocalLocation().Encloses(panels[3]->Location()));
    EXPECT_EQ(panels[1]->Location().left, 500);
    EXPECT_EQ(panels[1]->Location().top, 40);

    // The settings the editor keeps reach the next editor through the preference file.
    editor_->brush.size = 0.25f;
    editor_->linkViews = true;
    editor_.reset();
    editor_ = std::make_unique<CTerrainEditor>(function_.get(), env_.get());
    ASSERT_EQ(editor_->Setup(), kNoErr);
    EXPECT_EQ(editor_->brush.size, 0.25f);
    EXPECT_TRUE(editor_->linkViews);
    editor_->PanelsInOrder(panels);
    EXPECT_EQ(panels[1]->Location().left, 500); // the saved layout is taken at set-up
}

// Each panel's title stands inside its title bar: none of its light pixels on the bar's top
// rows, where a title centred on its top edge loses the tops of its letters.
TEST_F(TerrainEditorWindowTest, PanelTitlesStandInsideTheirTitleBars)
{
    OpenEditor();
    ASSERT_TRUE(editor_->Show(true));
    (void)editor_->Repaint(nullptr);
    int32_t w = 0, h = 0;
    const uint32_t* px = platform::WindowPixels(editor_->DestWindow(), w, h);
    if (!px)
        GTEST_SKIP() << "the window keeps no pixels here";
    const auto light = [&](const CiRect& r, int32_t top, int32_t bottom) {
        int32_t n = 0;
        for (int32_t y = std::max(top, 0); y < std::min(bottom, h); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
                const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
                n += ((c >> 16) & 0xFF) > 170 && ((c >> 8) & 0xFF) > 170 && (c & 0xFF) > 170;
            }
        return n;
    };
    for (const char* name : {"Pnel 2d preview", "Pnel 3d preview", "Pnel Brush Controls", "Pnel Elevation"}) {
        CElement* panel = nullptr;
        ASSERT_EQ(editor_->HoElement()->FindByPathName(name, panel), kNoErr) << name;
        const CiRect r = panel->Translate(panel->LocalLocation(), nullptr);
        // The title's left part, clear of the buttons at the bar's right.
        const CiRect title(r.top, r.left, r.bottom, r.left + 60);
        EXPECT_EQ(light(title, r.top, r.top + 3), 0) << name << ": letters cut at the bar's top";
        EXPECT_GT(light(title, r.top + 3, r.top + 20), 20) << name << ": the title shows";
    }
}

TEST_F(TerrainEditorWindowTest, PreviewSizesMoveThePanelAndResnapTheCrop)
{
    OpenEditor();
    CElement* panel = nullptr;
    ASSERT_EQ(editor_->HoElement()->FindByPathName("Pnel 2d preview", panel), kNoErr);
    const CiRect before = panel->Location();
    EXPECT_EQ(editor_->previewSide, 384);
    editor_->cropRect = CiRect(10, 10, 51, 51);
    ASSERT_EQ(editor_->SetPreviewSize(2, true), kNoErr); // 512 pixels, 64 cells: steps of 8
    EXPECT_EQ(editor_->previewSide, 512);
    EXPECT_EQ(editor_->preview2DElement->Location().Width(), 512);
    EXPECT_EQ(editor_->previewArea.Width(), 512);
    EXPECT_EQ(panel->Location().right, before.right + 128);
    EXPECT_EQ(panel->Location().bottom, before.bottom + 128);
    EXPECT_EQ(panel->Location().left, before.left);
    EXPECT_EQ(editor_->cropRect.top, 8);
    EXPECT_EQ(editor_->cropRect.bottom, 56);
    // 960 pixels do not fit the desktop: the side is cut to fit, on a multiple of 4.
    ASSERT_EQ(editor_->SetPreviewSize(5, true), kNoErr);
    EXPECT_LE(editor_->previewSide, CAppl::Appl()->FulcrumDesktop().Height() - 30);
    EXPECT_GT(editor_->previewSide, 600);
    EXPECT_EQ(editor_->previewSide % 4, 0);
    ASSERT_EQ(editor_->SetPreviewSize(7, true), kNoErr);
    EXPECT_EQ(editor_->previewMode2D, 0);
    EXPECT_EQ(editor_->previewSide, 384);
    EXPECT_EQ(panel->Location().right, before.right);
}

TEST_F(TerrainEditorWindowTest, EditCommandOpensOnceOnTerrainsOnly)
{
    editor_ = std::make_unique<CTerrainEditor>(function_.get(), env_.get());
    scene_ = Terrain(32, [](int32_t, int32_t) { return uint16_t(5000); }).release();
    ASSERT_EQ(document_->Database()->Add(scene_), kNoErr);
    EXPECT_EQ(editor_->EditTerrain(document_.get(), nullptr), kNoErr);
    EXPECT_FALSE(editor_->IsSetup());
    ASSERT_EQ(editor_->EditTerrain(document_.get(), scene_), kStatusHandled);
    EXPECT_TRUE(editor_->IsSetup());
    EXPECT_EQ(editor_->sceneTerrain, scene_);
    ASSERT_NE(editor_->terrainAction, nullptr);
    // While the editor is shown a second request is ignored.
    C3dHeightField* working = editor_->workingTerrain;
    EXPECT_EQ(editor_->EditTerrain(document_.get(), scene_), kNoErr);
    EXPECT_EQ(editor_->workingTerrain, working);
    EXPECT_EQ(editor_->Close("cancel"), kStatusHandled);
    EXPECT_FALSE(editor_->Visible());
    ASSERT_EQ(editor_->EditTerrain(document_.get(), scene_), kStatusHandled); // closed: opens again
    EXPECT_EQ(editor_->Close("ok"), kStatusHandled);

    EXPECT_EQ(editor_->ShowMessage(0), kNoErr);
    EXPECT_EQ(editor_->ShowMessage(40), kErrGeneric);
}

// Listens for the editor's messages to the document window.
struct SPaletteRequests {
    static int32_t Count(intptr_t identity, const CUIMessage* message, CCFEntryData*)
    {
        auto* self = reinterpret_cast<SPaletteRequests*>(identity);
        if (message->NameEqual("update palettes") && message->GroupEqual("CTerrainEditor"))
            ++self->count;
        return 0;
    }
    int32_t count = 0;
};

TEST_F(TerrainEditorWindowTest, SecondMonitorOpensModelessAndEveryCloseAsksForPalettes)
{
    if (!stubMonitor_)
        GTEST_SKIP() << "needs the stand-in monitors";
    static const SMonitorInfo kTwo[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}},
                                        {RECT{1024, 0, 2304, 1024}, RECT{1024, 0, 2304, 1024}}};
    platform::SetMonitors(kTwo, 2);
    SPaletteRequests requests;
    ASSERT_TRUE(function_->AddMember(reinterpret_cast<intptr_t>(&requests), &SPaletteRequests::Count));
    struct SMonitorChoice {
        uint32_t monitor;
        bool another;      // the window went to the second monitor
        uint32_t modality; // the function's modality while open
        bool menuBarHidden;
    };
    const SMonitorChoice cases[] = {{0, false, 1, true}, {1, true, 0, false}};
    const uint32_t kept = CTerrainEditor::editorMonitor;
    for (const SMonitorChoice& c : cases) {
        SCOPED_TRACE(c.monitor);
        CTerrainEditor::editorMonitor = c.monitor;
        (void)CAppl::Appl()->ShowMenuBar();
        editor_ = std::make_unique<CTerrainEditor>(function_.get(), env_.get());
        scene_ = Terrain(32, [](int32_t, int32_t) { return uint16_t(5000); }).release();
        ASSERT_EQ(document_->Database()->Add(scene_), kNoErr);
        ASSERT_EQ(editor_->EditTerrain(document_.get(), scene_), kStatusHandled);
        EXPECT_EQ(editor_->OnAnotherMonitor(), c.another);
        EXPECT_EQ(editor_->onSecondMonitor, c.another);
        EXPECT_EQ(function_->Modality(), c.modality);
        EXPECT_EQ(CAppl::Appl()->MenuBarHidden(), c.menuBarHidden);
        EXPECT_TRUE(editor_->Visible());
        if (c.another) // the window covers the second monitor's work area
            EXPECT_EQ(editor_->CurrMonitorRect().left, 1024);
        else // the window keeps its own size
            EXPECT_EQ(editor_->Local().Width(), 1000);
        const int32_t before = requests.count;
        EXPECT_EQ(editor_->Close("ok"), kStatusHandled);
        EXPECT_EQ(requests.count, before + 1);
        EXPECT_EQ(function_->Modality(), 0u);
        EXPECT_FALSE(editor_->Visible());
        editor_.reset();
    }
    CTerrainEditor::editorMonitor = kept;
    (void)CAppl::Appl()->ShowMenuBar();
    (void)function_->RemoveMember(reinterpret_cast<intptr_t>(&requests));
}

TEST_F(TerrainEditorWindowTest, TabButtonsShowOneContainerAtATime)
{
    OpenEditor();
    CElement* containers[3] = {};
    const char* paths[3] = {"Pnel Elevation|elevation container|elevation panel",
                            "Pnel Elevation|elevation container|filtering panel",
                            "Pnel Elevation|elevation container|pictures panel"};
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(editor_->HoElement()->FindByPathName(paths[i], containers[i]), kNoErr);
    auto shown = [&] {
        int32_t which = -1, count = 0;
        for (int32_t i = 0; i < 3; ++i)
            if (containers[i]->Visible())
                which = i, ++count;
        return count == 1 ? which : -1;
    };
    EXPECT_EQ(shown(), 0);
    // Only a shown editor hears its elements.
    ASSERT_TRUE(editor_->Show(true));
    const struct {
        const char* button;
        int32_t tab;
    } presses[] = {{"elev pictures tab", 2}, {"pictures filtering tab", 1}, {"filter elevation tab", 0},
                   {"elev filtering tab", 1}, {"filter pictures tab", 2}, {"pictures elevation tab", 0}};
    for (const auto& p : presses) {
        CUIMessage message(CUIMessage::kUIMsgNotify, p.button, "", "", CUIMessage::kMsgLocal);
        EXPECT_EQ(editor_->DispatchUIMessage(&message), kStatusHandled) << p.button;
        EXPECT_EQ(shown(), p.tab) << p.button;
        EXPECT_EQ(editor_->currentTab, p.tab) << p.button;
    }
    EXPECT_EQ(editor_->ShowTab(3), kErrGeneric);
}

// An editor whose layout defaults file is a file of the test's own.
class CDefaultsFileTerrainEditor : public CTerrainEditor {
public:
    using CTerrainEditor::CTerrainEditor;
    bool DefaultLayoutFile(CFileSp& out) const override
    {
        out = CFileSp(path.c_str());
        return true;
    }
    std::string path;
};

TEST_F(TerrainEditorWindowTest, DefaultLayoutsAreStoredAndFoundByWindowSize)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("terrain-defaults-" + std::to_string(getpid()) + ".dat")).string();
    auto* editor = new CDefaultsFileTerrainEditor(function_.get(), env_.get());
    editor->path = path;
    editor_.reset(editor);
    ASSERT_EQ(editor_->Setup(), kNoErr);
    CElement* panels[STerrainLayoutRecord::kPanels];
    editor_->PanelsInOrder(panels);
    const CiRect home = panels[2]->Location();
    ASSERT_EQ(panels[2]->SetLocation(C2iVector(300, 400), false), kNoErr);
    ASSERT_EQ(editor_->StoreDefaultLayout(), kNoErr);
    ASSERT_EQ(panels[2]->SetLocation(home.TopLeft(), false), kNoErr);
    ASSERT_EQ(editor_->ApplyDefaultLayout(), kNoErr); // the window's size: 1000 x 720 uses 800 x 600
    EXPECT_EQ(panels[2]->Location().left, home.left);
    // Command+2 makes the window 800 x 600: a default stored there is found there.
    ASSERT_EQ(editor_->SetWindowSize('2'), kStatusHandled);
    EXPECT_EQ(editor_->HoElement()->Location().Width(), 800);
    EXPECT_EQ(editor_->HoElement()->Location().Height(), 600);
    ASSERT_EQ(panels[2]->SetLocation(C2iVector(300, 250), false), kNoErr);
    ASSERT_EQ(editor_->StoreDefaultLayout(), kNoErr);
    ASSERT_EQ(panels[2]->SetLocation(C2iVector(10, 10), false), kNoErr);
    ASSERT_EQ(editor_->ApplyDefaultLayout(), kNoErr);
    EXPECT_EQ(panels[2]->Location().left, 300);
    EXPECT_EQ(panels[2]->Location().top, 250);
    // Panels stay within the window's height: one moved below it keeps its bottom inside.
    ASSERT_EQ(panels[2]->SetLocation(C2iVector(300, 500), false), kNoErr);
    EXPECT_EQ(panels[2]->Location().bottom, 600);
    EXPECT_EQ(editor_->SetWindowSize('9'), kNoErr);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

TEST_F(TerrainEditorWindowTest, PanelMenusShowTheStateAndApplyTheChoice)
{
    CScriptedTerrainEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenScriptedEditor(editor));

    // New-terrain options: in the classic mode only the mode is checked, its options are off.
    editor->menuChoice = FourCC("cm03");
    ASSERT_EQ(editor->NewOptionsMenu(), kNoErr);
    EXPECT_EQ(editor->shownChecks, std::vector<uint32_t>{FourCC("cm00")});
    EXPECT_EQ(editor->newTerrainMode, FourCC("cm03"));
    editor->menuChoice = FourCC("tnth");
    ASSERT_EQ(editor->NewOptionsMenu(), kNoErr);
    EXPECT_EQ(editor->shownChecks,
              (std::vector<uint32_t>{FourCC("cm03"), FourCC("rext"), FourCC("rpos"), FourCC("rchr")}));
    EXPECT_EQ(editor->newTerrainTest, FourCC("tnth"));
    editor->menuChoice = 0;
    ASSERT_EQ(editor->NewOptionsMenu(), kNoErr);
    EXPECT_EQ(editor->shownChecks, (std::vector<uint32_t>{FourCC("cm03"), FourCC("tnth")}));

    // Brush behaviour.
    editor->brush.mode = 2;
    editor->menuChoice = FourCC("bb04");
    ASSERT_EQ(editor->BrushBehaviorMenu(), kNoErr);
    EXPECT_EQ(editor->shownChecks, std::vector<uint32_t>{FourCC("bb02")});
    EXPECT_EQ(editor->brush.mode, 4);

    // The 2D preview menu: its size items and toggles.
    editor->menuChoice = FourCC("p2d3");
    EXPECT_EQ(editor->Preview2dMenu(), kStatusHandled);
    EXPECT_EQ(editor->previewSide, 512);
    EXPECT_EQ(editor->shownChecks, (std::vector<uint32_t>{FourCC("p2d1"), FourCC("vbsh"), FourCC("smth")}));
    editor->menuChoice = FourCC("sold");
    EXPECT_EQ(editor->Preview2dMenu(), kStatusHandled);
    EXPECT_EQ(editor->workingTerrain->capMask & 0x3F, 0x3Fu);
    editor->menuChoice = FourCC("vbsh");
    EXPECT_EQ(editor->Preview2dMenu(), kStatusHandled);
    EXPECT_FALSE(editor->showBrush);
    // The export items queue their messages for the application.
    const uint32_t queued = function_->QueuedMessages();
    for (const uint32_t code : {FourCC("expi"), FourCC("expt")}) {
        editor->menuChoice = code;
        EXPECT_EQ(editor->Preview2dMenu(), kStatusHandled);
    }
    EXPECT_EQ(function_->QueuedMessages(), queued + 2);

    // The terrain options offer the same three settings, through "hf options".
    struct SOptionChoice {
        uint32_t choice;
        std::vector<uint32_t> shown;
        uint32_t capBits;
        bool colourMap;
    };
    const SOptionChoice options[] = {{FourCC("sold"), {FourCC("sold"), FourCC("smth")}, 0u, false},
                                     {FourCC("grad"), {FourCC("smth")}, 0u, true},
                                     {FourCC("sold"), {FourCC("smth"), FourCC("grad")}, 0x3Fu, true},
                                     {0, {FourCC("sold"), FourCC("smth"), FourCC("grad")}, 0x3Fu, true}};
    for (const SOptionChoice& o : options) {
        editor->menuChoice = o.choice;
        CElement* button = nullptr;
        ASSERT_EQ(editor->HoElement()->FindByPathName("Pnel 2d preview|Pnel 2d back panel|hf options", button), kNoErr);
        CElement* hit = nullptr;
        CPlatformData data;
        EXPECT_EQ(CTerrainEditor::PanelIconProc(button, hit, C2iVector(), data), kStatusHandled);
        EXPECT_EQ(editor->shownChecks, o.shown);
        EXPECT_EQ(editor->workingTerrain->capMask & 0x3F, o.capBits);
        EXPECT_EQ(editor->colourMapOn, o.colourMap);
    }

    // A held press on "pictures load src0" offers the sources; a grey level is chosen.
    editor->ticksPerMove = 4;
    editor->Script(C2iVector(0, 0), {C2iVector(0, 0), C2iVector(0, 0), C2iVector(0, 0), C2iVector(0, 0)});
    editor->menuChoice = FourCC("gr50");
    const int32_t shownBefore = editor->menusShown;
    EXPECT_EQ(editor->PictureSourceMenu(0, nullptr), kNoErr);
    EXPECT_EQ(editor->menusShown, shownBefore + 1);
    EXPECT_EQ(editor->pictureSources[0].kind, uint32_t(CTerrainEditor::kSourceGrey50));
}

TEST_F(TerrainEditorWindowTest, ResolutionPopupResamplesOnlyForANewSide)
{
    auto* editor = new CScriptedTerrainEditor(function_.get(), env_.get());
    editor_.reset(editor);
    ASSERT_EQ(editor->Setup(), kNoErr);
    editor->document = document_.get();
    scene_ = Terrain(64, [](int32_t c, int32_t) { return uint16_t(c * 1000); }).release();
    ASSERT_EQ(document_->Database()->Add(scene_), kNoErr);
    ASSERT_EQ(editor->LoadTerrain(scene_), kNoErr);
    const uint32_t edits = editor->editCount;

    editor->menuChoice = FourCC("r064");
    EXPECT_EQ(editor->DispatchEditorCommand("resolution popup"), kStatusHandled);
    EXPECT_EQ(editor->shownChecks, std::vector<uint32_t>{FourCC("r064")});
    EXPECT_EQ(editor->workingTerrain->GridSide(), 64);
    EXPECT_FALSE(editor->editPending);

    editor->menuChoice = FourCC("r128");
    EXPECT_EQ(editor->DispatchEditorCommand("resolution popup"), kStatusHandled);
    EXPECT_EQ(editor->workingTerrain->GridSide(), 128);
    EXPECT_EQ(Cell(*editor->workingTerrain, 0, 5), 0);
    EXPECT_GT(Cell(*editor->workingTerrain, 127, 5), 60000);
    EXPECT_TRUE(editor->editPending);
    EXPECT_EQ(editor->editCount, edits);
    EXPECT_EQ(editor->DispatchEditorCommand("no such command"), -1);
}

TEST_F(TerrainEditorWindowTest, FilteringPanelDrawsAppliesAndProfilesTheCurve)
{
    auto* editor = new CScriptedTerrainEditor(function_.get(), env_.get());
    editor_.reset(editor);
    ASSERT_EQ(editor->Setup(), kNoErr);
    editor->document = document_.get();
    scene_ = Terrain(64, [](int32_t c, int32_t r) { return uint16_t((r * 64 + c) * 16); }).release();
    ASSERT_EQ(document_->Database()->Add(scene_), kNoErr);
    ASSERT_EQ(editor->LoadTerrain(scene_), kNoErr);
    ASSERT_EQ(editor->ShowTab(1), kStatusHandled);

    // Drawing along the graph's top row sets the columns passed to 127 << 9.
    CElement* graph = nullptr;
    ASSERT_EQ(editor->HoElement()->FindByPathName("Pnel Elevation|elevation container|filtering panel|filter src image",
                                                  graph),
              kNoErr);
    const CiRect area = graph->Translate(graph->LocalLocation(), nullptr);
    auto at = [&](int32_t x, int32_t y) { return editor->LocalToFulcrumDesktop(C2iVector(area.left + x, area.top + y)); };
    editor->Script(at(10, 0), {at(30, 0), at(50, 0)});
    EXPECT_EQ(editor->DispatchEditorCommand("filter src image"), kStatusHandled);
    const int32_t w = area.Width();
    for (int32_t c = 10 * 128 / w; c <= 50 * 128 / w; ++c)
        EXPECT_EQ(editor->lookUp.points[c], 65024) << c;

    // Applying an all-high curve changes only the cells inside the clip band.
    std::fill(editor->lookUp.points, editor->lookUp.points + 128, uint16_t(60000));
    editor->clipLow = 0.25;
    editor->clipHigh = 0.75;
    editor->Script(C2iVector(0, 0), {});
    EXPECT_EQ(editor->DispatchEditorCommand("filter apply"), kStatusHandled);
    EXPECT_TRUE(editor->undoAvailable);
    for (int32_t k = 0; k < 64 * 64; k += 37) {
        const uint16_t before = uint16_t(k * 16);
        const bool inBand = before >= editor->BandLow() && before <= editor->BandHigh();
        EXPECT_EQ(Cell(*editor->workingTerrain, k % 64, k / 64), inBand ? 60000 : before) << k;
    }

    // Item 4 of the options on a flat 0 with the identity curve raises each column by half
    // the curve at that column, the profile along the columns.
    EXPECT_EQ(editor->DispatchEditorCommand("filter reset"), kStatusHandled);
    EXPECT_EQ(editor->lookUp.points[127], 65535);
    {
        C3dHeightField::CMemHolder held(true, editor->workingTerrain);
        std::fill(editor->workingTerrain->Grid(), editor->workingTerrain->Grid() + 64 * 64, uint16_t(0));
    }
    editor->menuChoice = FourCC("fo04");
    EXPECT_EQ(editor->DispatchEditorCommand("filter options"), kStatusHandled);
    std::vector<uint16_t> expected(64 * 64, 0);
    ToneGrid(expected.data(), 64, CTerrainLUT().points, kToneColumnsAdd, 0, 65535);
    for (int32_t r = 0; r < 64; r += 9)
        for (int32_t c = 0; c < 64; ++c)
            ASSERT_EQ(Cell(*editor->workingTerrain, c, r), expected[size_t(r) * 64 + size_t(c)]) << r << "," << c;
    EXPECT_EQ(Cell(*editor->workingTerrain, 0, 0), 0);
    EXPECT_GT(Cell(*editor->workingTerrain, 63, 0), 32000);
}

TEST_F(TerrainEditorWindowTest, PicturesPanelBlendsItsSourcesIntoTheTerrain)
{
    auto* editor = new CScriptedTerrainEditor(function_.get(), env_.get());
    editor_.reset(editor);
    ASSERT_EQ(editor->Setup(), kNoErr);
    editor->document = document_.get();
    scene_ = Terrain(32, [](int32_t, int32_t) { return uint16_t(5); }).release();
    ASSERT_EQ(document_->Database()->Add(scene_), kNoErr);
    ASSERT_EQ(editor->LoadTerrain(scene_), kNoErr);
    EXPECT_EQ(editor->blendMode, 1);
    EXPECT_EQ(editor->blendFactor, 128);
    ASSERT_EQ(editor->SetPictureSource(CTerrainEditor::kSourceGrey25, 0), kNoErr);
    ASSERT_EQ(editor->SetPictureSource(CTerrainEditor::kSourceGrey75, 1), kNoErr);
    ASSERT_EQ(editor->ShowTab(2), kStatusHandled);
    // The destination shows the blend of the two source pictures.
    ASSERT_NE(editor->panelPictures[2], nullptr);
    EXPECT_EQ(PixelAt(editor->panelPictures[2], 3, 3) & 0xFFu,
              ComposePixel(PixelAt(editor->panelPictures[0], 3, 3), PixelAt(editor->panelPictures[1], 3, 3), 1, 128) &
                  0xFFu);

    EXPECT_EQ(editor->DispatchEditorCommand("pictures apply"), kStatusHandled);
    EXPECT_EQ(Cell(*editor->workingTerrain, 7, 9), 0x3FFF / 2 + 0xBFFF / 2);

    editor->menuChoice = FourCC("bm02");
    EXPECT_EQ(editor->DispatchEditorCommand("pictures options"), kStatusHandled);
    EXPECT_EQ(editor->shownChecks, std::vector<uint32_t>{FourCC("bm01")});
    EXPECT_EQ(editor->blendMode, 2);

    // A drag of 600 pixels to the right stops at 256.
    editor->Script(C2iVector(100, 100), {C2iVector(400, 100), C2iVector(700, 100)});
    EXPECT_EQ(editor->DispatchEditorCommand("pictures blend"), kStatusHandled);
    EXPECT_EQ(editor->blendFactor, 256);
    EXPECT_EQ(editor->DispatchEditorCommand("pictures apply"), kStatusHandled);
    EXPECT_EQ(Cell(*editor->workingTerrain, 7, 9), 0x3FFF);
}

TEST_F(TerrainEditorWindowTest, BrushOutlineFollowsThePointerWhereAPressPaints)
{
    OpenEditor();
    ASSERT_NE(editor_->brushOutline, nullptr);
    EXPECT_FALSE(editor_->brushOutline->Visible());
    editor_->brush.size = 0.25f; // 48 preview pixels
    editor_->PreviewHover(C2iVector(200, 150));
    EXPECT_TRUE(editor_->brushOutline->Visible());
    const CiRect at = editor_->brushOutline->Location();
    EXPECT_EQ(at.left, 152);
    EXPECT_EQ(at.top, 102);
    EXPECT_EQ(at.Width(), 97);
    // Over a handle of the crop square a press drags it: no outline.
    editor_->cropRect = CiRect(96, 96, 288, 288);
    (void)editor_->ToggleCropSquare();
    // A clip range below the top: the highest levels show darkened red, the lowest dark blue.
    editor_->clipLow = 0.15;
    editor_->clipHigh = 0.8;
    (void)editor_->BuildPalette(false, false);
    // An S-shaped tone curve for the filtering tab's graph.
    for (int32_t i = 0; i < 128; ++i)
        editor_->lookUp.points[i] = uint16_t(65535.0 * (0.5 - 0.5 * std::cos(i / 127.0 * 3.14159265)));
    editor_->PreviewHover(C2iVector(98, 98));
    EXPECT_FALSE(editor_->brushOutline->Visible());
    editor_->showBrush = false;
    editor_->PreviewHover(C2iVector(150, 150));
    EXPECT_FALSE(editor_->brushOutline->Visible());
}

// Keeps the element messages that reach the editor's window.
class CMessageKeepingTerrainEditor : public CTerrainEditor {
public:
    using CTerrainEditor::CTerrainEditor;
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message)
            kept.push_back({message->IDName(), message->IDGroup(), message->XY0(), message->XY1()});
        return CTerrainEditor::DispatchUIMessage(message);
    }
    C2iVector PointerLocation() const override { return pointer; }
    struct SKept {
        std::string name, group;
        C2iVector xy0, xy1;
    };
    std::vector<SKept> kept;
    C2iVector pointer;
};

TEST_F(TerrainEditorWindowTest, PanelElementsHoverWithTheirCursorsAndSendTheirPresses)
{
    auto* editor = new CMessageKeepingTerrainEditor(function_.get(), env_.get());
    editor_.reset(editor);
    ASSERT_EQ(editor->Setup(), kNoErr);
    CHoElement* root = editor->HoElement();
    // The pointer's heartbeat walks down to the hovered element, which shows its cursor.
    ASSERT_EQ(editor->ShowTab(2), kStatusHandled);
    struct SHover {
        const char* path;
        int32_t cursor;
    };
    const SHover hovers[] = {{"Pnel Elevation|elevation container|pictures panel|image dest", 124},
                             {"Pnel Elevation|elevation container|pictures panel|pictures blend", 112}};
    for (const SHover& h : hovers) {
        CElement* element = nullptr;
        ASSERT_EQ(root->FindByPathName(h.path, element), kNoErr);
        const CiRect area = element->Translate(element->LocalLocation(), nullptr);
        const C2iVector inside(area.left + 3, area.top + 3);
        EXPECT_EQ(root->Heartbeat(root->ParentToLocal(inside)), kStatusHandled) << h.path;
        EXPECT_EQ(editor->HoveredElement(), element) << h.path;
        EXPECT_EQ(CCursor::LastCursorId(), h.cursor) << h.path;
        (void)root->Heartbeat(root->ParentToLocal(C2iVector(area.right + 200, area.bottom + 200)));
        EXPECT_EQ(editor->HoveredElement(), nullptr) << h.path;
        EXPECT_EQ(CCursor::LastCursorId(), 0) << h.path;
    }
    // The 2D preview hears the heartbeat too.
    const CiRect preview = editor->previewArea;
    (void)root->Heartbeat(root->ParentToLocal(C2iVector(preview.left + 10, preview.top + 10)));
    EXPECT_EQ(editor->HoveredElement(), editor->preview2DElement);
    EXPECT_EQ(DTE2HoveredElement(), editor->preview2DElement) << "one hovered element for both editors";

    // Presses send the element's message: at the press point, or with the current pointer.
    struct SPress {
        const char* path;
        bool current;
    };
    const SPress presses[] = {{"Pnel Brush Controls|resolution popup", false},
                              {"Pnel Elevation|elevation container|pictures panel|image src1", true}};
    for (const SPress& p : presses) {
        CElement* element = nullptr;
        ASSERT_EQ(root->FindByPathName(p.path, element), kNoErr);
        editor->kept.clear();
        editor->pointer = C2iVector(77, 88);
        CElement* hit = nullptr;
        CPlatformData event;
        (void)element->TButton()(element, hit, C2iVector(1, 1), event);
        EXPECT_EQ(hit, element);
        ASSERT_EQ(editor->kept.size(), 1u) << p.path;
        EXPECT_EQ(editor->kept[0].name, element->Name());
        EXPECT_EQ(editor->kept[0].xy1, p.current ? C2iVector(77, 88) : C2iVector(0, 0)) << p.path;
    }
    CElement* icon = nullptr;
    ASSERT_EQ(root->FindByPathName("Pnel 2d preview|panel popup menu", icon), kNoErr);
    EXPECT_STREQ(icon->Group(), "Pnel 2d preview");
}

TEST_F(TerrainEditorWindowTest, LevelControlShowsARedBarAtTheShownLevel)
{
    OpenEditor();
    CElement* control = editor_->brush.levelElement;
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->TRender(), &CTerrainEditor::LevelMarkerRender);
    const CiRect box = control->LocalLocation();
    ASSERT_GT(box.Height(), 8);
    CImParms parms;
    CImage target(CImCreation(CAppl::Appl()->SpoolEnv(), uint32_t(box.right), uint32_t(box.bottom)), parms);
    auto redRows = [&] {
        CHolder hold(&target);
        std::vector<int32_t> rows;
        for (int32_t y = box.top; y < box.bottom; ++y) {
            int32_t red = 0;
            for (int32_t x = box.left; x < box.right; ++x)
                red += target.Get()[y * int32_t(target.UnitsPerRow()) + x].Get() == CTerrainEditor::kLevelMarkerColour;
            if (red == box.Width())
                rows.push_back(y - box.top);
            else
                EXPECT_EQ(red, 0) << "row " << y - box.top << " is partly red";
        }
        return rows;
    };
    const int32_t h = box.Height() - 4;
    for (double shown : {0.0, 0.5, 1.0}) {
        {
            CHolder hold(&target, true, true);
            for (uint32_t i = 0; i < target.UnitsPerRow() * target.TotalRows(); ++i)
                target.Get()[i] = CImVector(0xFF000000u);
        }
        editor_->brush.shownLevel = shown;
        EXPECT_EQ(CTerrainEditor::LevelMarkerRender(control, 0, &target), kNoErr);
        EXPECT_TRUE(redRows().empty()) << "only the top layer";
        EXPECT_EQ(CTerrainEditor::LevelMarkerRender(control, CTerrainEditor::kCropItemLayer, &target), kNoErr);
        const int32_t top = int32_t(shown * h);
        EXPECT_EQ(redRows(), (std::vector<int32_t>{top, top + 1, top + 2})) << shown;
    }
}

TEST_F(TerrainEditorWindowTest, FilteringTabShowsThePreviewThroughTheLookUpCurve)
{
    OpenEditor();
    ASSERT_NE(editor_->filterImages[0], nullptr);
    ASSERT_NE(editor_->colourStrip, nullptr);
    EXPECT_EQ(editor_->colourStrip->UnitsPerRow(), 12u);
    EXPECT_EQ(editor_->colourStrip->TotalRows(), 258u);
    editor_->colourTable[1] = 0x00112233u;
    editor_->colourTable[256] = 0x00445566u;
    ASSERT_EQ(editor_->Rebuild2DPreview(editor_->workingTerrain), kNoErr);
    // The lower half of the levels shows the first colour, the upper half the last.
    for (int32_t k = 0; k < 128; ++k)
        editor_->lookUp.points[k] = k < 64 ? 0 : 0xFF00;
    auto counts = [&](uint32_t& low, uint32_t& high, uint32_t& other, uint32_t& lowLevels) {
        low = high = other = lowLevels = 0;
        CImNavigator shown(editor_->filterDestPicture);
        CIm8Navigator levels(editor_->filterImages[0]);
        ASSERT_TRUE(shown.IsValid());
        ASSERT_TRUE(levels.IsValid());
        ASSERT_EQ(shown.TotalX(), levels.TotalX());
        for (int32_t y = 0; y < shown.TotalY(); ++y)
            for (int32_t x = 0; x < shown.TotalX(); ++x) {
                const uint32_t c = shown.AtAbs(x, y)->Get();
                (c == 0xFF112233u ? low : c == 0xFF445566u ? high : other)++;
                lowLevels += levels.AtAbs(x, y)->Get() < 128;
            }
    };
    ASSERT_EQ(editor_->ShowTab(1), kStatusHandled);
    ASSERT_NE(editor_->filterDestPicture, nullptr);
    uint32_t low, high, other, lowLevels;
    counts(low, high, other, lowLevels);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(low, lowLevels);
    EXPECT_GT(low, 0u);
    EXPECT_GT(high, 0u);

    // While the tab shows, an update follows the 2D preview; a cached result is dropped on request.
    for (int32_t k = 0; k < 128; ++k)
        editor_->lookUp.points[k] = 0;
    CImParms parms;
    editor_->filterResultPicture = new CImage(CImCreation(CAppl::Appl()->SpoolEnv(), 4, 4), parms);
    EXPECT_EQ(editor_->UpdateFilterImages(true), kNoErr);
    EXPECT_EQ(editor_->filterResultPicture, nullptr);
    counts(low, high, other, lowLevels);
    EXPECT_EQ(high, 0u);
    // With another tab shown the filter pictures stay as they are.
    ASSERT_EQ(editor_->ShowTab(0), kStatusHandled);
    for (int32_t k = 0; k < 128; ++k)
        editor_->lookUp.points[k] = 0xFF00;
    EXPECT_EQ(editor_->UpdateFilterImages(false), kNoErr);
    counts(low, high, other, lowLevels);
    EXPECT_EQ(high, 0u);
}

// Run by CTest under xvfb-run with SDL's X11 driver.
TEST_F(TerrainEditorWindowTest, PanelMessagesReachTheirMenusByGroupAndName)
{
    CScriptedTerrainEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenScriptedEditor(editor));
    ASSERT_TRUE(editor->Show(true));
    const auto send = [editor](const char* group, const char* name) {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, "CTerrainEditor", group, CUIMessage::kMsgLocal);
        return editor->DispatchUIMessage(&message);
    };
    // "export" is posted for later, not run at once.
    const uint32_t queued = function_->QueuedMessages();
    EXPECT_EQ(send("terrain editor", "export"), kStatusHandled);
    EXPECT_EQ(function_->QueuedMessages(), queued + 1);
    // The menus open from any group; a cancelled menu is no error.
    struct Case {
        const char* group;
        const char* name;
    } menus[] = {{"Pnel 2d back", "hf options"}, {"brush panel", "brush behavior"},
                 {"elevation panel", "elev new options"}, {"Pnel 2d preview", "panel popup menu"}};
    for (const Case& c : menus) {
        const int32_t shown = editor->menusShown;
        editor->menuChoice = 0;
        EXPECT_EQ(send(c.group, c.name), kStatusHandled) << c.name;
        EXPECT_EQ(editor->menusShown, shown + 1) << c.name;
    }
    // The 2D preview panel uses up its other messages; others pass on.
    EXPECT_EQ(send("Pnel 2d preview", "anything"), kStatusHandled);
    EXPECT_EQ(editor->DispatchEditorMessage(*std::make_unique<CUIMessage>(CUIMessage::kUIMsgNotify, "anything",
                                                                          "CTerrainEditor", "Pnel 3d preview",
                                                                          CUIMessage::kMsgLocal)),
              kNoErr);
}

TEST_F(TerrainEditorWindowTest, ScreenshotOfTheWindowShowsTheTerrain)
{
    const char* output = std::getenv("QUARN_SCREENSHOT");
    Display* display = output ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SCREENSHOT (run through ctest)";
    OpenEditor();
    editor_->brush.levelFraction = 0.35; // the level marker a third down
    ASSERT_EQ(editor_->Open(), kNoErr);
    if (!editor_->backPanelShown)
        (void)editor_->ToggleBackPanel();
    editor_->cropRect = CiRect(96, 96, 288, 288);
    (void)editor_->ToggleCropSquare();
    // A clip range below the top: the highest levels show darkened red, the lowest dark blue.
    editor_->clipLow = 0.15;
    editor_->clipHigh = 0.8;
    (void)editor_->BuildPalette(false, false);
    // An S-shaped tone curve for the filtering tab's graph.
    for (int32_t i = 0; i < 128; ++i)
        editor_->lookUp.points[i] = uint16_t(65535.0 * (0.5 - 0.5 * std::cos(i / 127.0 * 3.14159265)));
    (void)editor_->DrawPreview(nullptr, true, 0, 0, true);
    editor_->brush.size = 0.25f;
    editor_->PreviewHover(C2iVector(300, 330)); // outside the crop square: the brush outline
    ASSERT_TRUE(editor_->MoveTo(C2iVector(20, 20)));
    ASSERT_TRUE(editor_->Show(true));
    const CiRect size = editor_->HoElement()->Location();
    const RECT placed = platform::GetWindowRect(editor_->DestWindow());
    auto grab = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            platform::PollInput();
            (void)editor_->Repaint(nullptr);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    };
    const uires::SPixels shot = grab(20);
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng(output, shot));
    // The pictures and filtering tabs, photographed beside the first picture.
    ASSERT_EQ(editor_->SetPictureSource(CTerrainEditor::kSourceGrey75, 1), kNoErr);
    editor_->blendMode = 3;
    ASSERT_EQ(editor_->ShowTab(2), kStatusHandled);
    EXPECT_TRUE(uires::WritePng((std::string(output) + "-pictures.png").c_str(), grab(10)));
    ASSERT_EQ(editor_->ShowTab(1), kStatusHandled);
    EXPECT_TRUE(uires::WritePng((std::string(output) + "-filtering.png").c_str(), grab(10)));
    // The colour map chooser's strip as a drag shows it.
    ShowColourMapStrip(*editor_, true, 5);
    EXPECT_TRUE(uires::WritePng((std::string(output) + "-strip.png").c_str(), grab(10)));
    ShowColourMapStrip(*editor_, false, 5);
    XCloseDisplay(display);
    // The preview's centre shows the bump: lighter than the preview's corner.
    CElement* preview = nullptr;
    ASSERT_EQ(editor_->HoElement()->FindByPathName("Pnel 2d preview|2d preview", preview), kNoErr);
    CiRect at = preview->Location();
    for (CElement* up = preview->Parent(); up && up != editor_->HoElement(); up = up->Parent())
        at.Offset(up->Location().left, up->Location().top);
    auto grey = [&](int x, int y) { return shot.argb[size_t(y) * shot.width + size_t(x)] & 0xFF; };
    EXPECT_GT(grey(at.left + at.Width() / 2, at.top + at.Height() / 2), grey(at.left + 2, at.bottom - 3) + 40);
}

namespace {

// Shading for the photograph: hits green, lighter with height between the two levels, misses
// sky blue.
double gWindowShadeLow = 0.0, gWindowShadeHigh = 1.0;
void TerrainWindowReliefShading(SRay& ray)
{
    FindNearestHitMT(ray);
    if (!ray.hitObject) {
        ray.color = C3dColor(0.45f, 0.6f, 0.85f);
        return;
    }
    const double h = (ray.hit.worldPoint.y - gWindowShadeLow) / (gWindowShadeHigh - gWindowShadeLow);
    const float lit = float(0.3 + 0.7 * std::clamp(h, 0.0, 1.0));
    ray.color = C3dColor(0.35f * lit, 0.8f * lit, 0.3f * lit);
}

// Repaints the shown editor a few times and grabs its window from the screen.
uires::SPixels RepaintAndGrab(CTerrainEditor& editor, Display* display)
{
    const CiRect size = editor.HoElement()->Location();
    const RECT placed = platform::GetWindowRect(editor.DestWindow());
    for (int i = 0; i < 20; ++i) {
        platform::PollInput();
        (void)editor.Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
}

// The 3D preview element's rectangle in the editor's window; empty when it is missing.
CiRect Preview3DRect(CTerrainEditor& editor)
{
    CElement* preview = nullptr;
    if (editor.HoElement()->FindByPathName("Pnel 3d preview|3d preview", preview) != kNoErr || !preview)
        return CiRect();
    CiRect at = preview->Location();
    for (CElement* up = preview->Parent(); up && up != editor.HoElement(); up = up->Parent())
        at.Offset(up->Location().left, up->Location().top);
    return at;
}

} // namespace

// Run by CTest under xvfb-run with SDL's X11 driver: the rendered 3D preview after heartbeats.
TEST_F(TerrainEditorWindowTest, ScreenshotOfTheRenderedPreview)
{
    const char* output = std::getenv("QUARN_SCREENSHOT");
    Display* display = output ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SCREENSHOT (run through ctest)";
    const CPrimaryRayShader st = gShadePrimaryRayST, mt = gShadePrimaryRayMT;
    gShadePrimaryRayST = gShadePrimaryRayMT = TerrainWindowReliefShading;
    OpenEditor();
    ASSERT_EQ(editor_->Open(), kNoErr);
    editor_->fullPreviewActive = true;
    gWindowShadeLow = editor_->workingTerrain->WorldBounds().min.y;
    gWindowShadeHigh = editor_->workingTerrain->WorldBounds().max.y;
    AimPreviewCameraAtTerrain(*editor_->previewObject.ViewCamera(), *editor_->workingTerrain);
    ASSERT_EQ(editor_->DrawPreview(nullptr, false, 0, 0, true), kNoErr);
    ASSERT_TRUE(editor_->MoveTo(C2iVector(20, 20)));
    ASSERT_TRUE(editor_->Show(true));
    const CiRect size = editor_->HoElement()->Location();
    const int32_t rows = int32_t(editor_->Preview3DImage()->TotalRows());
    for (int i = 0; i < 2000 && editor_->fullPreviewRow < rows; ++i) {
        platform::PollInput();
        ASSERT_EQ(editor_->Heartbeat(), kNoErr);
    }
    EXPECT_EQ(editor_->fullPreviewRow, rows);
    const uires::SPixels shot = RepaintAndGrab(*editor_, display);
    XCloseDisplay(display);
    gShadePrimaryRayST = st;
    gShadePrimaryRayMT = mt;
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(output) + "-rendered.png").c_str(), shot));
    // The preview shows both the lit terrain (green above red and blue) and the sky.
    const CiRect at = Preview3DRect(*editor_);
    ASSERT_FALSE(at.Empty());
    int32_t terrain = 0, sky = 0;
    for (int32_t y = at.top; y < at.bottom; ++y)
        for (int32_t x = at.left; x < at.right; ++x) {
            const uint32_t p = shot.argb[size_t(y) * shot.width + size_t(x)];
            const int32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            terrain += g > r + 10 && g > b + 10;
            sky += b > r + 40 && b > g;
        }
    // (At one unit a level the terrain is a needle 64 units across.)
    EXPECT_GT(terrain, 100);
    EXPECT_GT(sky, 0);
}

namespace {

// Pixels of the picture in the drawer's background and in other colours.
std::pair<int32_t, int32_t> CountWireFramePixels(CImage& picture, uint32_t background)
{
    CHolder hold(&picture);
    int32_t back = 0, lines = 0;
    const uint32_t n = picture.UnitsPerRow() * picture.TotalRows();
    for (uint32_t i = 0; i < n; ++i)
        (uint32_t(picture.Get()[i]) == (background | 0xFF000000u) ? back : lines)++;
    return {back, lines};
}

} // namespace

// With the views linked the preview scene's wire frame is drawn into the 3D preview at once.
TEST_F(TerrainEditorWindowTest, PreviewSceneWireFrameIsDrawnIntoThePreviewPicture)
{
    OpenEditor();
    editor_->previewObject.FitCameraToObject(*editor_->previewObject.ViewCamera(), false, true);
    editor_->DrawPreviewScene();
    ASSERT_NE(editor_->Preview3DImage(), nullptr);
    const auto [back, lines] =
        CountWireFramePixels(*editor_->Preview3DImage(), editor_->previewObject.Drawer().backgroundColour);
    EXPECT_GT(back, lines);
    EXPECT_GT(lines, 100);
}

// Run by CTest under xvfb-run with SDL's X11 driver: the wire frame of the preview scene.
TEST_F(TerrainEditorWindowTest, ScreenshotOfThePreviewSceneWireFrame)
{
    const char* output = std::getenv("QUARN_SCREENSHOT");
    Display* display = output ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SCREENSHOT (run through ctest)";
    OpenEditor();
    ASSERT_EQ(editor_->Open(), kNoErr);
    // The test terrain's levels are one unit each: flatten it to a landscape and look at it
    // from above one corner.
    C3dHeightField* terrain = editor_->workingTerrain;
    C34Matrix& origin = terrain->GetTransform().originMatrix;
    for (int k = 0; k < 3; ++k)
        origin.m[1][k] *= 24.0 / 65535.0;
    terrain->GetTransform().validBits = 0;
    terrain->MarkDirty();
    C3dCamera* camera = editor_->previewObject.ViewCamera();
    camera->GetTransform().Reset();
    ASSERT_EQ(camera->PlaceAtWorldPosition(C3dVector(45.0, 40.0, -60.0), false, false), kNoErr);
    ASSERT_EQ(camera->AimAt(GetBoxCenter(terrain->WorldBounds()), false), kNoErr);
    editor_->DrawPreviewScene();
    ASSERT_TRUE(editor_->MoveTo(C2iVector(20, 20)));
    ASSERT_TRUE(editor_->Show(true));
    const CiRect size = editor_->HoElement()->Location();
    const uires::SPixels shot = RepaintAndGrab(*editor_, display);
    XCloseDisplay(display);
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(output) + "-wireframe.png").c_str(), shot));
    // The preview element shows the drawer's grey with the terrain's lines over it.
    const CiRect at = Preview3DRect(*editor_);
    ASSERT_FALSE(at.Empty());
    const uint32_t grey = editor_->previewObject.Drawer().backgroundColour;
    const auto nearGrey = [grey](uint32_t p) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(int32_t(p >> shift & 0xFF) - int32_t(grey >> shift & 0xFF)) > 3)
                return false;
        return true;
    };
    int32_t back = 0, lines = 0;
    for (int32_t y = at.top; y < at.bottom; ++y)
        for (int32_t x = at.left; x < at.right; ++x)
            (nearGrey(shot.argb[size_t(y) * shot.width + size_t(x)]) ? back : lines)++;
    EXPECT_GT(back, lines);
    EXPECT_GT(lines, 100);
}

TEST_F(TerrainEditorWindowTest, PreviewMenuShowsItsStateAndRunsTheFullSizeView)
{
    CScriptedTerrainEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenScriptedEditor(editor));
    editor->autoUpdate = false;
    editor->linkViews = true;
    ASSERT_EQ(editor->Set3dPreviewSize(2, false), kNoErr);

    // Nothing chosen: the state is shown and kept.
    editor->menuChoice = 0;
    EXPECT_EQ(editor->PreviewMenu(), kStatusHandled);
    EXPECT_EQ(editor->shownChecks, (std::vector<uint32_t>{FourCC("flat"), FourCC("link"), FourCC("s3d3")}));
    struct Step {
        uint32_t choice;
        bool autoUpdate, linkViews;
        int32_t size;
    };
    for (const Step& s : {Step{FourCC("auto"), true, true, 2}, Step{FourCC("link"), true, false, 2},
                          Step{FourCC("s3d5"), true, false, 4}, Step{FourCC("s3d1"), true, false, 0}}) {
        editor->menuChoice = s.choice;
        EXPECT_EQ(editor->PreviewMenu(), kStatusHandled);
        EXPECT_EQ(editor->autoUpdate, s.autoUpdate);
        EXPECT_EQ(editor->linkViews, s.linkViews);
        EXPECT_EQ(editor->previewSizeChoice3D, s.size);
    }

    // The full-size view: twice the 2D preview across, spinning while auto-update is on, until
    // interrupted; the zoom and the play mode come back.
    editor->framesToShow = 3;
    const double zoom = editor->view3D.zoom;
    const double yaw = editor->view3D.yaw;
    document_->Clock().SetPlayMode(w3dCAnimManager::kPlayOnce);
    editor->menuChoice = FourCC("ript");
    EXPECT_EQ(editor->PreviewMenu(), kStatusHandled);
    const auto w = int32_t(editor->preview2DImage->UnitsPerRow());
    ASSERT_EQ(editor->fullSizeFrames.size(), 3u);
    EXPECT_EQ(editor->fullSizeFrames[0], C2iVector(2 * w, 2 * w));
    EXPECT_NEAR(editor->frameYaws[2] - editor->frameYaws[0], 2 * 0.07857, 1e-9);
    EXPECT_NE(editor->lastFrameCentre, 0xFF323232u) << "the terrain is drawn over the background";
    EXPECT_EQ(editor->view3D.zoom, zoom);
    EXPECT_EQ(editor->frameYaws[0], yaw);
    EXPECT_EQ(document_->Clock().PlayMode(), w3dCAnimManager::kPlayOnce);

    // Command+W opens the same view and offers the key further.
    editor->fullSizeFrames.clear();
    editor->framesToShow = 1;
    EXPECT_EQ(editor->HandleEditorKey('w', true, false), kNoErr);
    EXPECT_EQ(editor->fullSizeFrames.size(), 1u);
}

TEST_F(TerrainEditorWindowTest, BackgroundIsTintedBehindThePanelsOrPlainOnCommandB)
{
    OpenEditor();
    CHoElement* root = editor_->HoElement();
    CElement* bk = nullptr;
    ASSERT_EQ(root->FindByPathName("bk", bk), kNoErr);
    EXPECT_EQ(bk->TRender(), &TintedBackgroundProc);
    const STerrainBackground& background = TerrainBackground();
    ASSERT_NE(background.picture, nullptr);
    EXPECT_EQ(background.picture->UnitsPerRow(), 200u);
    // The ramp runs from black to the tint brought to full brightness.
    EXPECT_EQ(background.ramp[0], 0u);
    EXPECT_EQ(background.ramp[255], 0xBED9FFu);

    // Drawn over a surface of the canvas's size, every pixel is an opaque ramp colour.
    const CiRect area = bk->LocalLocation();
    auto surface = MakePicture(uint32_t(area.Width()), uint32_t(area.Height()), [](int32_t, int32_t) { return 0u; });
    ASSERT_EQ(TintedBackgroundProc(bk, 0, surface.get()), kNoErr);
    const uint32_t centre = PixelAt(surface.get(), area.Width() / 2, area.Height() / 3);
    const uint32_t corner = PixelAt(surface.get(), 0, area.Height() - 1);
    EXPECT_EQ(centre >> 24, 0xFFu);
    EXPECT_GT(centre & 0xFF, corner & 0xFF) << "the picture's light shows in the middle";
    ASSERT_EQ(TintedBackgroundProc(bk, 1, surface.get()), kNoErr) << "other layers draw nothing";

    // Command+B: the plain background drawn by the root, and back.
    EXPECT_EQ(editor_->HandleEditorKey('b', true, false), kNoErr);
    EXPECT_FALSE(bk->Visible());
    EXPECT_EQ(root->TRender(), &PlainBackgroundProc);
    ASSERT_EQ(PlainBackgroundProc(bk, 0, surface.get()), kNoErr);
    EXPECT_EQ(PixelAt(surface.get(), 5, 5), background.plainColour | 0xFF000000u);
    EXPECT_EQ(editor_->HandleEditorKey('b', true, false), kNoErr);
    EXPECT_TRUE(bk->Visible());
    EXPECT_EQ(root->TRender(), nullptr);

    RememberEditorTicks();
    EXPECT_EQ(EditorTicks().period, 20u);
}

TEST_F(TerrainEditorWindowTest, FilterPresetsLoadTheirCurves)
{
    CScriptedTerrainEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenScriptedEditor(editor));
    ASSERT_EQ(editor->ShowTab(1), kStatusHandled);
    for (int32_t i = 0; i < 9; ++i) {
        CElement* preset = nullptr;
        const std::string path = "Pnel Elevation|elevation container|filtering panel|filter " + std::to_string(i);
        ASSERT_EQ(editor->HoElement()->FindByPathName(path.c_str(), preset), kNoErr) << path;
        EXPECT_NE(preset->TButton(), nullptr) << path;
    }
    // "filter 0" keeps the terrain as it is (smoothing leaves the straight curve within a unit or
    // two); "filter 1" turns it upside down.
    std::fill(editor->lookUp.points, editor->lookUp.points + 128, uint16_t(0));
    EXPECT_EQ(editor->DispatchEditorCommand("filter 0"), kStatusHandled);
    for (int32_t i = 0; i < 128; ++i)
        EXPECT_NEAR(editor->lookUp.points[i], i * 65535 / 127, 600) << i;
    EXPECT_EQ(editor->DispatchEditorCommand("filter 1"), kStatusHandled);
    EXPECT_GT(editor->lookUp.points[0], 64000);
    EXPECT_LT(editor->lookUp.points[127], 1000);
}

TEST_F(TerrainEditorWindowTest, ColourMapStripShowsWhileTheChooserIsDragged)
{
    CScriptedTerrainEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenScriptedEditor(editor));
    CElement* strip = nullptr;
    ASSERT_EQ(editor->HoElement()->FindByPathName("color map strip", strip), kNoErr);
    EXPECT_FALSE(strip->Visible());

    // The frame sits around the chosen gradient, 18 pixels a gradient, on the front layer.
    ShowColourMapStrip(*editor, true, 3);
    EXPECT_TRUE(strip->Visible());
    const CiRect box = strip->LocalLocation();
    auto surface = MakePicture(uint32_t(box.right), uint32_t(box.bottom), [](int32_t, int32_t) { return 0u; });
    ASSERT_EQ(ColourMapStripRender(strip, 0, surface.get()), kNoErr);
    EXPECT_EQ(PixelAt(surface.get(), box.left + 54, box.top + 5), 0u);
    ASSERT_EQ(ColourMapStripRender(strip, 1, surface.get()), kNoErr);
    EXPECT_EQ(PixelAt(surface.get(), box.left + 54, box.top + 5), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(surface.get(), box.left + 71, box.top + 5), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(surface.get(), box.left + 60, box.top + 5), 0u);

    // A drag of 40 pixels moves two gradients; the strip goes at release.
    CElement* icon = nullptr;
    ASSERT_EQ(editor->HoElement()->FindByPathName("Pnel 2d preview|Pnel 2d back panel|color map icon", icon), kNoErr);
    editor->gradientIndex = 3;
    editor->Script(C2iVector(500, 500), {C2iVector(520, 500), C2iVector(540, 500)});
    EXPECT_EQ(editor->ChooseColourMap(C2iVector(2, 2)), kStatusHandled);
    EXPECT_EQ(editor->gradientIndex, 5);
    EXPECT_FALSE(strip->Visible());
    EXPECT_EQ(ColourMapStripChoice(), -1);
}

TEST_F(TerrainEditorWindowTest, TimeStripIsBoundToTheEditorsTimeControls)
{
    OpenEditor();
    CHoElement* root = editor_->HoElement();
    CElement* panel = nullptr;
    ASSERT_EQ(root->FindByPathName("Pnel Timeline", panel), kNoErr);
    EXPECT_EQ(panel->TButton(), &CPnElement::DragBoundsButton);
    EXPECT_NE(panel->Options() & 0x8000, 0u);
    CElement* strip = nullptr;
    ASSERT_EQ(root->FindByPathName("Pnel Timeline|panel time controls|time controls", strip), kNoErr);
    EXPECT_EQ(editor_->timeControls.StripElement(), strip);
    EXPECT_EQ(editor_->timeControls.EventProc(), &CTerrainEditor::TimeControlEventProc);
    EXPECT_EQ(editor_->timeControls.TimeChangedProc(), &CTerrainEditor::TimeChangedCallback);
    CElement* icon = nullptr;
    ASSERT_EQ(root->FindByPathName("Pnel Timeline|panel time scale icon", icon), kNoErr);
    EXPECT_EQ(icon->TButton(), &CUIHostCanvas::DefHVirtualTracking);
    EXPECT_FLOAT_EQ(static_cast<CImElement*>(icon)->ImOpacity(), 0.5f);
    // The editor's OK and Cancel live in the strip and stay usable.
    CElement* ok = nullptr;
    ASSERT_EQ(strip->FindByPathName("ok", ok), kNoErr);
    EXPECT_TRUE(ok->Visible());
    EXPECT_NE(ok->TButton(), nullptr);
}

// The X headers name a constant CurrentTime.
#pragma push_macro("CurrentTime")
#undef CurrentTime
TEST_F(TerrainEditorWindowTest, FullSizeViewPlaysAnAnimatedTerrainAndPutsTheTimeBack)
{
    CScriptedTerrainEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenScriptedEditor(editor));
    w3dCAnimManager& clock = document_->Clock();
    clock.SetAnimationMode(true);
    // Two keys: the clip floor rises from 0.1 at 0 s to 0.5 at 1 s.
    editor->clipLow = editor->workingTerrain->clipMin = 0.1;
    clock.SetAnimationTime(0.0);
    ASSERT_EQ(editor->TimeControlEvent(0), kNoErr);
    editor->clipLow = editor->workingTerrain->clipMin = 0.5;
    clock.SetAnimationTime(1.0);
    ASSERT_EQ(editor->TimeControlEvent(0), kNoErr);
    const double fps = clock.FrameRate() > 0.0 ? clock.FrameRate() : 1.0;
    clock.SetWorkingRange(0, uint32_t(fps));
    clock.SetCurrentTime(0.0);
    clock.SetPlayMode(w3dCAnimManager::kPlayOnce);
    const double before = clock.CurrentTime();

    editor->framesToShow = 3;
    editor->menuChoice = FourCC("ript");
    EXPECT_EQ(editor->PreviewMenu(), kStatusHandled);
    // Each frame steps the animation by one frame within the working range; the time comes back.
    ASSERT_EQ(editor->frameTimes.size(), 3u);
    EXPECT_DOUBLE_EQ(editor->frameTimes[0], 1.0 / fps);
    EXPECT_DOUBLE_EQ(editor->frameTimes[2], 3.0 / fps);
    EXPECT_DOUBLE_EQ(clock.CurrentTime(), before);
    EXPECT_EQ(clock.PlayMode(), w3dCAnimManager::kPlayOnce);
}
#pragma pop_macro("CurrentTime")

TEST_F(TerrainEditorWindowTest, TheTextureEditorHandsBackAPictureOrTheTerrainForTheScene)
{
    OpenEditor();
    ASSERT_EQ(editor_->Open(), kNoErr);
    const auto handBack = [this](CUIMessage::EMsgFlag flags) {
        CUIMessage message(CUIMessage::kUIMsgNotify, "terrain editor", "", "dte", flags);
        return editor_->DispatchUIMessage(&message);
    };
    // A rendered picture becomes the working terrain's elevations as one undoable edit.
    const uint16_t before = Cell(*editor_->workingTerrain, 5, 5);
    editor_->dtePicture =
        MakePicture(64, 64, [](int32_t x, int32_t) { return x < 32 ? 0xFF808080u : 0xFF202020u; }).release();
    EXPECT_EQ(handBack(CUIMessage::kMsgLocal), kStatusHandled);
    EXPECT_EQ(editor_->dtePicture, nullptr);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 5, 5), 0x8000);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 50, 5), 0x2000);
    EXPECT_EQ(Cell(*editor_->undoTerrain, 5, 5), before);
    EXPECT_EQ(Cell(*scene_, 5, 5), before) << "the scene changes at the next press";

    // Only the editor's own hand-back counts.
    EXPECT_EQ(handBack(CUIMessage::kMsgGlobal), kNoErr);
    EXPECT_EQ(Cell(*scene_, 5, 5), before);

    // Without a picture the working terrain goes into the scene and the editor starts afresh on it.
    EXPECT_EQ(handBack(CUIMessage::kMsgLocal), kStatusHandled);
    EXPECT_EQ(Cell(*scene_, 5, 5), 0x8000);
    EXPECT_EQ(Cell(*scene_, 50, 5), 0x2000);
    EXPECT_EQ(Cell(*editor_->undoTerrain, 5, 5), 0x8000);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 50, 5), 0x2000);

    // The filter plug-in button answers and is clear again once the filter has run.
    CUIMessage plugins(CUIMessage::kUIMsgNotify, "filter plugins", "", "filtering panel", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&plugins), kStatusHandled);
    CElement* button = nullptr;
    ASSERT_EQ(editor_->HoElement()->FindByPathName("Pnel Elevation|elevation container|filtering panel|filter plugins",
                                                   button),
              kNoErr);
    EXPECT_FLOAT_EQ(dynamic_cast<CImElement*>(button)->ImOpacity(), 0.0f);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 50, 5), 0x2000);

    // A terrain without an elevation texture has nothing to make its elevations from.
    C3dHeightField::CMemHolder hold(true, editor_->workingTerrain);
    EXPECT_EQ(editor_->workingTerrain->RegenerateFromTexture(), kErrNotFound);
}

namespace {

class TerrainEditorDesktop : public TerrainEditorWindowTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (onServer_)
            TerrainEditorWindowTest::SetUp();
    }
    void TearDown() override
    {
        if (onServer_)
            TerrainEditorWindowTest::TearDown();
        platform::ResetWindowing();
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
};

} // namespace

// The elevation panel's tab buttons, clicked through the X server: one container at a time.
TEST_F(TerrainEditorDesktop, ClickedTabButtonsShowOneContainerAtATime)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    OpenEditor();
    ASSERT_TRUE(editor_->MoveTo(C2iVector(0, 0)));
    ASSERT_TRUE(editor_->Show(true));
    xtest::Pump(400);
    const struct {
        const char* button;
        int32_t tab;
    } presses[] = {{"elevation panel|elev pictures tab", 2}, {"pictures panel|pictures filtering tab", 1},
                   {"filtering panel|filter elevation tab", 0}};
    for (const auto& p : presses) {
        CElement* button = nullptr;
        ASSERT_EQ(editor_->HoElement()->FindByPathName((std::string("Pnel Elevation|elevation container|") + p.button).c_str(),
                                                       button),
                  kNoErr)
            << p.button;
        const CiRect r = button->Translate(button->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(editor_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        input_.Click(at.x, at.y);
        xtest::Pump(200);
        EXPECT_EQ(editor_->currentTab, p.tab) << p.button;
    }
}

// Opened as the edit command opens it (modal), the editor takes keys typed on the X server: Tab
// steps to the next tab. A click on the strip's "ok" ends the run and hides it; another window's
// "ok" heard while it is hidden is not its own.
TEST_F(TerrainEditorDesktop, TypedKeysReachTheOpenedEditorAndItsOkClosesIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    OpenEditor();
    ASSERT_EQ(editor_->Open(), kNoErr);
    xtest::Pump(400);
    ASSERT_TRUE(editor_->Visible());
    const RECT placed = platform::GetWindowRect(editor_->DestWindow());
    input_.MoveTo((placed.left + placed.right) / 2, placed.top + 12);
    const int32_t tab = editor_->currentTab;
    input_.Key(XK_Tab);
    xtest::Pump(200);
    EXPECT_EQ(editor_->currentTab, (tab + 1) % 3) << "Tab shows the next tab";

    CElement* ok = nullptr;
    ASSERT_EQ(editor_->HoElement()->FindByPathName("Pnel Timeline|panel time controls|time controls", ok), kNoErr);
    ASSERT_EQ(ok->FindByPathName("ok", ok), kNoErr);
    const CiRect r = ok->Translate(ok->LocalLocation(), nullptr);
    const POINT at = platform::ClientToScreen(editor_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    input_.Click(at.x, at.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !editor_->Visible(); })) << "\"ok\" closes the editor";
    CUIMessage other(CUIMessage::kUIMsgNotify, "ok", "", "pict dlg", CUIMessage::kMsgGlobal);
    EXPECT_EQ(function_->SendUIMessage(&other), kNoErr) << "the hidden editor leaves it to its window";
}

// "play" records the strip's preview movie from the 3D preview: one frame for each frame of the
// play range, the terrain evaluated at each (here its gradient shift, keyed 0 and 8).
TEST_F(TerrainEditorWindowTest, PlayRecordsThePreviewMovieFromTheThreeDPreview)
{
    OpenEditor();
    ASSERT_TRUE(editor_->Show(false));
    C3dHeightField* working = editor_->workingTerrain;
    const auto MoveTo = [&](double t) { document_->Clock().SetAnimationTime(t); };
    working->gradientShift = 0;
    MoveTo(0.0);
    ASSERT_EQ(editor_->TimeControlEvent(0), kNoErr);
    working->gradientShift = 8;
    MoveTo(2.0 / 24.0);
    ASSERT_EQ(editor_->TimeControlEvent(0), kNoErr);
    w3dCAnimManager& clock = document_->Clock();
    clock.SetPlayStartTime(0.0);
    clock.SetPlayEndTime(2.0 / 24.0);
    ASSERT_NE(editor_->Preview3DImage(), nullptr);
    ASSERT_FALSE(editor_->timeControls.NanoMovieValid());
    CUIMessage play(CUIMessage::kUIMsgNotify, "play", "", "time controls", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&play), kStatusHandled);
    EXPECT_TRUE(editor_->timeControls.NanoMovieValid());
    EXPECT_EQ(editor_->timeControls.NanoMovie().FrameCount(), 3u) << "frames 0, 1 and 2";
    EXPECT_EQ(editor_->gradientShift, 8) << "the last frame drawn at the end of the range";
    // A new preview size starts the movie afresh.
    ASSERT_EQ(editor_->Set3dPreviewSize(1, false), kNoErr);
    EXPECT_FALSE(editor_->timeControls.NanoMovieValid());
}
