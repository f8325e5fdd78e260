// The sky preset window and the render-sky-resolution dialog built from the compiled
// skyfogpresets.dat and renderskyres.dat: every element their code looks up is found; categories,
// the grid, selections, in-place editing, the protected default category and preset, exports that
// never lose the user's file, the default sky and the palette's reset, the memory dots from the
// store, the sky mode picker and the dialog's slider. Under a virtual X server both windows are
// shown and photographed.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "platform/FileDialogs.h"
#include "quarn/files/RememberedFolders.h"

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/light/DocumentSky.h"
#include "quarn/controls/SliderCtrl.h"
#include "quarn/skyui/RenderSkyRes.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyFogPresets.h"
#include "quarn/skyui/SkyFogPresetsDefault.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySettings.h"
#include "quarn/sky/SkySnapshot.h"
#include "quarn/edit/tests/DialogTestSupport.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XPopupMenuPick.h"
#include "platform/tests/XServerFixture.h"

// The desktop bus library's one lasting allocation (started with the X11 display) is suppressed
// for this test program in SkyFogPaletteWindowTests.cpp.

namespace {

std::string SkyPresetsDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

struct SSkyPresetsWindowSunGone {
    void operator()(C3dSunLight* sun) const { DisposeObject(sun); }
};

// A document with a sky of its defaults and a sun light; the document lets both go first.
struct SSkyPresetsDocument {
    C3dSky sky;
    std::unique_ptr<C3dSunLight, SSkyPresetsWindowSunGone> sun{NewSunLight()};
    C3dDocument document;
    SSkyPresetsDocument()
    {
        sky.SetDefaults();
        document.SetSky(&sky);
        document.SetSunLight(sun.get());
    }
    ~SSkyPresetsDocument()
    {
        document.UndoManager().ClearHistory();
        document.SetSky(nullptr);
        document.SetSunLight(nullptr);
    }
};

class CScriptedSkyFogPresets : public CSkyFogPresets {
public:
    using CSkyFogPresets::CSkyFogPresets;
    int beeps = 0;
    std::string exportTo, startedIn;
    bool keepPlace = true;
    std::string typedCategory;
    bool confirm = true;
    std::vector<std::string> asked;
    std::vector<C2iVector> track;
    size_t next = 0;
    intptr_t menuChoice = 0;
    std::vector<uint32_t> waits;
    std::vector<std::string> menuItems;
    // With the real menu on, the folder menu pops up on the screen at the pointer.
    bool realMenu = false;
    std::vector<std::string> heard;

    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && (message->NameEqual("record undo") || message->NameEqual("edit skyfog")))
            heard.push_back(std::string(message->IDName()) + "/" + message->IDGroup());
        return CSkyFogPresets::DispatchUIMessage(message);
    }

protected:
    bool TrackPointer(C2iVector& desktop) override
    {
        if (next >= track.size())
            return false;
        desktop = track[next++];
        return true;
    }
    C2iVector PointerLocation() const override
    {
        return realMenu ? CSkyFogPresets::PointerLocation() : C2iVector(500, 400);
    }
    void DelayTicks(uint32_t ticks) override { waits.push_back(ticks); }
    intptr_t TrackFolderMenu(CMenu& menu) override
    {
        if (realMenu)
            return CSkyFogPresets::TrackFolderMenu(menu);
        for (uint32_t i = 0; i < menu.Used(); ++i)
            menuItems.emplace_back(menu.GetEntry(i)->Name());
        return menuChoice;
    }
    void Beep() override { ++beeps; }
    bool Repaint(const CiRect* rect) override
    {
        if (rect)
            repainted.push_back(*rect);
        return CSkyFogPresets::Repaint(rect);
    }
    bool ChooseExportFile(std::string& path) override
    {
        startedIn = RememberedExportPlace();
        path = exportTo;
        return !exportTo.empty();
    }
    bool RememberExportPlace(const std::string& path) override
    {
        return keepPlace && CSkyFogPresets::RememberExportPlace(path);
    }
    bool AskCategoryName(std::string& name) override
    {
        name = typedCategory;
        return true;
    }
    bool ConfirmDelete(const char* layout) override
    {
        asked.emplace_back(layout);
        return confirm;
    }
    bool AskNewPreset(std::string& name, std::string& text) override
    {
        proposedName = name;
        if (!typedPresetName.empty())
            name = typedPresetName;
        text = typedPresetText;
        return acceptPreset;
    }

public:
    bool acceptPreset = true;
    std::vector<CiRect> repainted;
    std::string proposedName, typedPresetName, typedPresetText;
};

class CScriptedRenderSkyRes : public CRenderSkyRes {
public:
    using CRenderSkyRes::CRenderSkyRes;
};

// A palette that counts what it was told.
class CCountingSkyHost : public CSkyChangeHost {
public:
    C3dDocument* document = nullptr;
    int keyNotes = 0;
    std::vector<int32_t> infoReasons;
    C3dDocument* Document() override { return document; }
    void NotifyKeyAdded() override { ++keyNotes; }
    void NotifyObjectInfoChanged(int32_t reason) override { infoReasons.push_back(reason); }
    void InvalidateViews(uint32_t, uint32_t) override { ++invalidations; }
    int invalidations = 0;
};

class SkyFogPresetsWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ApplSpoolTest::SetUp();
        const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
        savedDocuments_ = documents ? documents : "";
        hadDocuments_ = documents != nullptr;
        setenv("XDG_DOCUMENTS_DIR", Path("docs").c_str(), 1);
        std::filesystem::create_directories(Folder());
        CFileSp system(SkyPresetsDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        window_.reset();
        dialog_.reset();
        function_.reset();
        presetsEnv_.reset();
        resEnv_.reset();
        CAppl::Appl()->ReleaseResEnv();
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
        CurrentSkySettings() = SSkySettings();
        PreviousSkySettings() = SSkySettings();
        if (hadDocuments_)
            setenv("XDG_DOCUMENTS_DIR", savedDocuments_.c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    static std::unique_ptr<CResourceEnv> OpenEnv(const char* name)
    {
        return OpenUiResourceFile(SkyPresetsDataPath(name));
    }
    std::string Folder() { return Path("docs") + "/Quarn"; }
    // A category file of the documents folder with presets named as given.
    void MakeCategory(const std::string& name, std::initializer_list<const char*> presets)
    {
        CSkyPresetFile file(Spool());
        ASSERT_EQ(file.Open(Folder() + "/" + name + ".vsk", false), kNoErr);
        std::unique_ptr<C3dSunLight, SSkyPresetsWindowSunGone> sun(NewSunLight());
        double cover = 0.1;
        for (const char* preset : presets) {
            C3dSky sky;
            sky.SetDefaults();
            sky.Cover = cover += 0.1;
            sky.SkyFlags2 = 0x2800;
            int32_t id = 0;
            ASSERT_EQ(file.WritePreset(sky, *sun, id), kNoErr);
            ASSERT_EQ(file.WriteDescription(id, MakeSkyPresetDescription(preset, "about it", 63, nullptr)), kNoErr);
            CImParms own;
            CImage picture(CImCreation(Spool(), 4, 4), own);
            (void)picture.SetIVs(0xFF336699u);
            ASSERT_EQ(file.WritePreview(id, picture), kNoErr);
        }
    }
    void MakeWindow()
    {
        presetsEnv_ = OpenEnv("skyfogpresets");
        ASSERT_TRUE(presetsEnv_->IsValid());
        CScriptedSkyFogPresets* made = nullptr;
        ASSERT_EQ(CreateEditDialog(made, function_.get(), presetsEnv_.get(), CAppl::Appl()), kNoErr);
        window_.reset(made);
        window_->SetDefaultLibraryPath(Folder() + "/Default.vsk");
        ASSERT_EQ(window_->Setup(), kNoErr);
        const auto& folders = window_->Folders();
        const auto it = std::find(folders.begin(), folders.end(), Folder());
        ASSERT_NE(it, folders.end());
        folderIndex_ = int32_t(it - folders.begin());
        window_->BeginModal(false);
    }
    int32_t Send(CUIHostCanvas& window, const char* name, const char* cls = "", const char* group = "")
    {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, cls, group, CUIMessage::kMsgLocal);
        return window.DispatchUIMessage(&message);
    }
    int32_t ClickCell(int32_t cell)
    {
        CElement* found = nullptr;
        CElement* grid = nullptr;
        EXPECT_EQ(window_->HoElement()->FindByPathName("preset grid", grid), kNoErr);
        EXPECT_EQ(grid->FindByPathName(("grid" + std::to_string(cell)).c_str(), found), kNoErr);
        const CiRect r = found->Location();
        return window_->SelectAt(C2iVector(r.left + 2, r.top + 2), false, false);
    }
    uint32_t GridPixel(int32_t x, int32_t y)
    {
        CImage* image = window_->GridImage();
        CHolder hold(image);
        return image->Get()[size_t(y) * image->UnitsPerRow() + size_t(x)].Get();
    }

    std::unique_ptr<CResourceEnv> presetsEnv_, resEnv_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CScriptedSkyFogPresets> window_;
    std::unique_ptr<CScriptedRenderSkyRes> dialog_;
    int32_t folderIndex_ = 0;
    bool stubMonitor_ = true;
    bool hadDocuments_ = false;
    std::string savedDocuments_;
};

} // namespace

TEST_F(SkyFogPresetsWindowTest, CategoriesListAndSelectAndTheGridShowsTheirPresets)
{
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeCategory("Default", {"Storm", kDefaultSkyPresetName});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    ASSERT_EQ(window_->Categories().size(), 2u);
    EXPECT_EQ(window_->CategoryName(), "Clear") << "the first category is selected";
    EXPECT_EQ(window_->FindCategoryButton("Default"), 1);
    EXPECT_EQ(window_->FindCategoryButton("default"), -1) << "the lines match exactly";

    // A category line's click names its text.
    EXPECT_EQ(Send(*window_, "Default", "category"), kStatusHandled);
    EXPECT_EQ(window_->CategoryName(), "Default");
    ASSERT_NE(window_->Library(), nullptr);
    EXPECT_EQ(window_->Library()->Count(), 2);
    EXPECT_STREQ(window_->ReservedPresetName(), kDefaultSkyPresetName);

    // Cells 0 and 1 show their pictures with the unmarked frame; cell 2 on is cleared.
    CElement* grid = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("preset grid", grid), kNoErr);
    CElement* cell2 = nullptr;
    ASSERT_EQ(grid->FindByPathName("grid2", cell2), kNoErr);
    const CiRect c2 = cell2->Location();
    EXPECT_EQ(GridPixel(c2.left + 5, c2.top + 5), 0x00000000u);
    EXPECT_EQ(GridPixel(c2.left - 1, c2.top + 5), 0x00000000u);
    EXPECT_EQ(GridPixel(5, 5), 0xFF336699u);

    EXPECT_EQ(ClickCell(1), kStatusHandled);
    EXPECT_EQ(window_->NameText(), kDefaultSkyPresetName);
    EXPECT_EQ(window_->DescriptionText(), "about it");
    EXPECT_NE(window_->SelectedId(), 0);
    CElement* cell1 = nullptr;
    ASSERT_EQ(grid->FindByPathName("grid1", cell1), kNoErr);
    EXPECT_EQ(GridPixel(cell1->Location().left - 1, cell1->Location().top + 3), 0x00FF0000u) << "the marked frame";
    EXPECT_EQ(window_->PreviewSky()->Cover, 0.30000000000000004);
    // Past the last preset nothing happens.
    const int32_t selected = window_->SelectedId();
    EXPECT_EQ(ClickCell(20), kStatusHandled);
    EXPECT_EQ(window_->SelectedId(), selected);
}

// The full redraw by page: which cells show presets, which are black past the list's end,
// which are cleared with their frames, and the marks each cell carries.
TEST_F(SkyFogPresetsWindowTest, TheFullGridRedrawFollowsTheListTheOffsetAndTheSelection)
{
    MakeCategory("Empty", {});
    MakeCategory("Few", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    MakeCategory("Many", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
                          "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26",
                          "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38", "39"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    CElement* grid = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("preset grid", grid), kNoErr);
    auto cell = [&](int i) {
        CElement* found = nullptr;
        EXPECT_EQ(grid->FindByPathName(("grid" + std::to_string(i)).c_str(), found), kNoErr);
        return found;
    };
    auto inside = [&](int i) { return GridPixel(cell(i)->Location().left + 1, cell(i)->Location().top + 1); };
    auto frame = [&](int i) { return GridPixel(cell(i)->Location().left - 1, cell(i)->Location().top + 1); };
    auto mark = [&](int i) { return cell(i)->UserData(CExObject::kUserData0); };

    // A preset of every cell selected first, then a category with none: all 35 cleared.
    ASSERT_EQ(window_->SelectCategory("Few"), kNoErr);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(window_->Library()->SetMarkAt(i, true), kNoErr);
    ASSERT_EQ(window_->UpdateGrid(), kNoErr);
    EXPECT_EQ(mark(3), 1);
    ASSERT_EQ(window_->SelectCategory("Empty"), kNoErr);
    for (int i = 0; i < 35; ++i) {
        EXPECT_EQ(inside(i), 0x00000000u) << i;
        EXPECT_EQ(frame(i), 0x00000000u) << i;
        EXPECT_EQ(mark(i), 0) << i;
    }

    // Ten presets, two selected: cells 0-9 show them framed by selection, 10-34 are cleared.
    ASSERT_EQ(window_->SelectCategory("Few"), kNoErr);
    ASSERT_EQ(window_->Library()->SetMarkAt(2, true), kNoErr);
    ASSERT_EQ(window_->Library()->SetMarkAt(9, true), kNoErr);
    ASSERT_EQ(window_->UpdateGrid(), kNoErr);
    for (int i = 0; i < 35; ++i) {
        const bool selected = i == 2 || i == 9;
        EXPECT_EQ(inside(i), i < 10 ? 0xFF336699u : 0x00000000u) << i;
        EXPECT_EQ(frame(i), selected ? 0x00FF0000u : 0x00000000u) << i;
        EXPECT_EQ(mark(i), selected ? 1 : 0) << i;
    }

    // Forty presets at offset 7: cell i shows preset 7 + i; 33 and 34 are black inside.
    ASSERT_EQ(window_->SelectCategory("Many"), kNoErr);
    ASSERT_EQ(window_->Library()->Count(), 40);
    ASSERT_EQ(window_->Library()->SetMarkAt(3, true), kNoErr);  // off the page
    ASSERT_EQ(window_->Library()->SetMarkAt(8, true), kNoErr);  // cell 1
    ASSERT_TRUE(window_->ScrollOneRow(true));
    ASSERT_EQ(window_->Scroll(), 7);
    ASSERT_EQ(window_->UpdateGrid(), kNoErr);
    for (int i = 0; i < 35; ++i) {
        EXPECT_EQ(inside(i), i < 33 ? 0xFF336699u : 0xFF000000u) << i;
        EXPECT_EQ(frame(i), i == 1 ? 0x00FF0000u : 0x00000000u) << i;
        EXPECT_EQ(mark(i), i == 1 ? 1 : 0) << i;
    }

    // Shown, one redraw is asked for; hidden, none, though the picture and marks change.
    const CiRect onCanvas = grid->Translate(grid->LocalLocation(), nullptr);
    const auto gridRepaints = [&] {
        return std::count_if(window_->repainted.begin(), window_->repainted.end(),
                             [&](const CiRect& r) { return r == onCanvas; });
    };
    ASSERT_TRUE(window_->Visible());
    window_->repainted.clear();
    ASSERT_EQ(window_->UpdateGrid(), kNoErr);
    EXPECT_EQ(gridRepaints(), 1) << "one request for the whole grid";
    ASSERT_TRUE(window_->Hide());
    window_->repainted.clear();
    ASSERT_EQ(window_->Library()->SetMarkAt(8, false), kNoErr);
    ASSERT_EQ(window_->UpdateGrid(), kNoErr);
    EXPECT_EQ(gridRepaints(), 0);
    EXPECT_EQ(mark(1), 0);
    EXPECT_EQ(frame(1), 0x00000000u);
}

TEST_F(SkyFogPresetsWindowTest, ThePreviewSceneShowsTheSelectedPresetAndTheDocumentsSky)
{
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    CPreviewObject& preview = window_->Preview();
    ASSERT_NE(preview.OwnSky(), nullptr);
    ASSERT_NE(preview.SunLight(), nullptr);
    EXPECT_EQ(window_->PreviewSky(), preview.OwnSky()) << "the preset sky is the one the preview renders";
    EXPECT_EQ(preview.Sky(), preview.OwnSky());
    EXPECT_EQ(window_->PreviewSun(), preview.SunLight());
    EXPECT_NE(preview.OwnSky()->CloudTextures[0], nullptr);
    EXPECT_NE(preview.OwnSky()->CloudTextures[1], nullptr);

    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    ASSERT_EQ(ClickCell(1), kStatusHandled);
    EXPECT_DOUBLE_EQ(preview.Sky()->Cover, 0.3);
    EXPECT_STREQ(preview.SunLight()->Name(), "sunlight");

    // The document's sky and sun replace the preset in the preview.
    SSkyPresetsDocument scene;
    scene.sky.Cover = 0.45;
    scene.sun->sunVector = C3dVector(0.1, 0.9, -0.3);
    ASSERT_EQ(window_->ShowSkyInPreview(scene.sky, *scene.sun), kNoErr);
    EXPECT_DOUBLE_EQ(preview.Sky()->Cover, 0.45);
    EXPECT_EQ(preview.SunLight()->sunVector.y, 0.9);
    EXPECT_EQ(preview.OwnSky(), window_->PreviewSky()) << "the preview keeps its own sky";
}

TEST_F(SkyFogPresetsWindowTest, TheHeartbeatRendersThePreviewAndAClickOnItStartsAgain)
{
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    C3dRaytracePreview& render = window_->Preview().RaytracePreview();
    CImage* picture = window_->Preview().Image();
    CElement* shown = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("preview image", shown), kNoErr);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture, static_cast<CImElement*>(shown)->Image()) << "the scene renders into the shown picture";

    ASSERT_EQ(ClickCell(1), kStatusHandled);
    ASSERT_TRUE(render.renderPending) << "a selected preset starts a render";
    const uint32_t marker = 0xFF010203u;
    (void)picture->SetIVs(marker);
    auto markedPixels = [&] {
        CHolder hold(picture);
        const size_t n = size_t(picture->UnitsPerRow()) * picture->TotalRows();
        return size_t(std::count_if(picture->Get(), picture->Get() + n,
                                    [&](const CImVector& v) { return v.Get() == marker; }));
    };
    const size_t all = markedPixels();

    // A sleeping window renders nothing.
    ASSERT_TRUE(window_->Hide());
    EXPECT_EQ(window_->PreviewHeartbeat(nullptr), kNoErr);
    EXPECT_TRUE(render.renderPending);
    EXPECT_EQ(markedPixels(), all);

    ASSERT_TRUE(window_->Show(true));
    for (int beat = 0; beat < 100 && render.renderPending; ++beat)
        (void)window_->PreviewHeartbeat(nullptr);
    EXPECT_FALSE(render.renderPending);
    EXPECT_EQ(markedPixels(), 0u) << "the whole picture is the render's";

    EXPECT_EQ(Send(*window_, "preview image", "", "skyfogpresets"), kStatusHandled);
    EXPECT_TRUE(render.renderPending) << "a click on the picture renders it again";

    // The document's sky shown in the preview starts a render too.
    for (int beat = 0; beat < 100 && render.renderPending; ++beat)
        (void)window_->PreviewHeartbeat(nullptr);
    SSkyPresetsDocument scene;
    ASSERT_EQ(window_->ShowSkyInPreview(scene.sky, *scene.sun), kNoErr);
    EXPECT_TRUE(render.renderPending);
}

TEST_F(SkyFogPresetsWindowTest, TheDefaultCategoryAndPresetAreProtected)
{
    MakeCategory("Default", {"Storm", kDefaultSkyPresetName});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);

    // Its name and description cannot be edited in place; another preset's can.
    ASSERT_EQ(ClickCell(1), kStatusHandled);
    EXPECT_EQ(window_->BeginTextEdit("preset name"), kNoErr);
    EXPECT_EQ(window_->BeginTextEdit("preset description"), kNoErr);
    // Nor deleted.
    EXPECT_EQ(window_->DeleteSelectedPresets(), kStatusHandled);
    EXPECT_EQ(window_->beeps, 1);
    EXPECT_EQ(window_->Library()->Count(), 2);
    EXPECT_TRUE(window_->asked.empty()) << "no dialog for a protected preset";
    // Nor the category.
    EXPECT_EQ(Send(*window_, "catdelete"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 2);
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/Default.vsk"));

    // A new preset named as the default one gets " 01".
    ASSERT_EQ(window_->StoreNewPreset(kDefaultSkyPresetName, "mine"), kNoErr);
    EXPECT_EQ(window_->NameText(), "Quarn Default Sky 01");
    EXPECT_EQ(window_->Library()->Count(), 3);

    // The other preset is edited and the edit written back, the name cut to 63. Its name shows
    // from the field's start, however far the field's text was moved before.
    auto* nameField = FindEditDialogElement<CTxElement>(window_->HoElement(), "preset name");
    ASSERT_NE(nameField, nullptr);
    ASSERT_EQ(nameField->SetTxLogicalOrigin(C2Vector(-40.0f, 3.0f), false, false, false), kNoErr);
    ASSERT_EQ(ClickCell(0), kStatusHandled);
    EXPECT_STREQ(nameField->TxString(), "Storm");
    EXPECT_EQ(nameField->TxLogicalOrigin().x, 0.0f);
    EXPECT_EQ(nameField->TxLogicalOrigin().y, 0.0f);
    EXPECT_EQ(window_->BeginTextEdit("preset name"), kStatusHandled);
    EXPECT_EQ(window_->BeginTextEdit("preset name"), kStatusHandled) << "a click on the active edit goes on";
    EXPECT_EQ(window_->CommitTextEdits(), kNoErr);
    CPresetDescription d;
    ASSERT_EQ(window_->Library()->ReadDescription(window_->SelectedId(), d), kNoErr);
    EXPECT_EQ(d.Name(), "Storm");

    // Deleting a plain preset asks first.
    window_->confirm = false;
    EXPECT_EQ(window_->DeleteSelectedPresets(), kStatusCancelled);
    EXPECT_EQ(window_->Library()->Count(), 3);
    window_->confirm = true;
    EXPECT_EQ(window_->DeleteSelectedPresets(), kStatusHandled);
    EXPECT_EQ(window_->Library()->Count(), 2);
}

TEST_F(SkyFogPresetsWindowTest, AddedCategoriesStayInTheFolderAndExistingOnesAreSelected)
{
    MakeCategory("Clear", {"Noon"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);

    for (const char* bad : {"../escape", "a/b", "..", "x\\y"}) {
        window_->typedCategory = bad;
        EXPECT_EQ(Send(*window_, "catadd"), kStatusHandled) << bad;
    }
    EXPECT_EQ(window_->beeps, 4);
    EXPECT_FALSE(std::filesystem::exists(Path("docs") + "/escape.vsk"));
    EXPECT_EQ(window_->Categories().size(), 1u);

    // An existing name in another case is selected, no file is made.
    window_->typedCategory = "CLEAR";
    EXPECT_EQ(Send(*window_, "catadd"), kStatusHandled);
    EXPECT_EQ(window_->CategoryName(), "Clear");
    EXPECT_EQ(window_->Categories().size(), 1u);

    window_->typedCategory = "Evening";
    EXPECT_EQ(Send(*window_, "catadd"), kStatusHandled);
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/Evening.vsk"));
    EXPECT_EQ(window_->CategoryName(), "Evening");
    EXPECT_EQ(window_->Library()->Count(), 0);

    // A plain category can go, after the dialog.
    EXPECT_EQ(Send(*window_, "catdelete"), kStatusHandled);
    EXPECT_EQ(window_->asked, std::vector<std::string>{"delete category"});
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/Evening.vsk"));
    EXPECT_EQ(window_->CategoryName(), "Clear");
}

TEST_F(SkyFogPresetsWindowTest, AFailedExportLeavesTheUsersFileAndAGoodOneReplacesIt)
{
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    const std::string target = Path("Mine.vsk");
    std::ofstream(target) << "the user's own file";

    EXPECT_EQ(window_->ExportPresets(Path("Mine.sky")), kStatusHandled) << "nothing selected";
    EXPECT_EQ(window_->beeps, 1);

    ASSERT_EQ(ClickCell(0), kStatusHandled);
    // A place that cannot be written: the export fails and says so.
    EXPECT_NE(window_->ExportPresets(Path("missing/folder/Out.sky")), kNoErr);
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));

    ASSERT_EQ(window_->ExportPresets(Path("Mine.sky")), kNoErr);
    EXPECT_FALSE(std::filesystem::exists(Path("Mine.sky")));
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    CSkyPresetFile written(Spool());
    ASSERT_EQ(written.Open(target, false), kNoErr);
    EXPECT_EQ(written.Count(), 1);
}

TEST_F(SkyFogPresetsWindowTest, TheExportRemembersItsFolderAndStopsWhenItCannot)
{
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    ASSERT_EQ(ClickCell(0), kStatusHandled);
    std::filesystem::create_directories(Path("out"));

    window_->exportTo = Path("out/First.sky");
    EXPECT_EQ(Send(*window_, "export", "", "skyfogpresets"), kStatusHandled);
    EXPECT_TRUE(std::filesystem::exists(Path("out/First.vsk")));
    window_->exportTo = Path("out/Second.sky");
    (void)Send(*window_, "export", "", "skyfogpresets");
    EXPECT_EQ(window_->startedIn, Path("out")) << "the dialog opens where the last export went";

    // The place cannot be remembered: nothing is written and the export answers 1.
    window_->keepPlace = false;
    window_->exportTo = Path("out/Third.sky");
    EXPECT_EQ(Send(*window_, "export", "", "skyfogpresets"), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("out/Third.vsk")));
}

namespace {
std::string gSkyImportAnswer;
std::string gSkyImportFolder;
platform::FileDialogAnswer SkyImportDialog(platform::FileDialogRequest& request)
{
    gSkyImportFolder = request.initialFolder;
    if (gSkyImportAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gSkyImportAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}
std::map<uint32_t, std::string> gSkyImportSlots;
bool SkyImportLoad(uint32_t slot, CFileSp& folder)
{
    if (!gSkyImportSlots.count(slot))
        return false;
    folder = CFileSp(gSkyImportSlots[slot].c_str());
    return true;
}
bool gSkyImportSaveFails = false;
bool SkyImportSave(uint32_t slot, const CFileSp& folder)
{
    if (gSkyImportSaveFails)
        return false;
    gSkyImportSlots[slot] = folder.Path();
    return true;
}
} // namespace

// The import dialog starts in the folder the last import came from and adds the chosen file's
// presets to the open category; a cancel adds nothing.
TEST_F(SkyFogPresetsWindowTest, TheImportStartsWhereTheLastEndedAndAddsTheFilesPresets)
{
    MakeCategory("Clear", {"Noon"});
    MakeCategory("Other", {"Dawn", "Dusk"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    ASSERT_EQ(window_->SelectCategory("Clear"), kNoErr);
    const SRememberedFolders saved = gRememberedFolders;
    gRememberedFolders = {&SkyImportLoad, &SkyImportSave};
    gSkyImportSlots = {{kFolderImportSky, Path("before")}};
    platform::SetFileDialogProvider(&SkyImportDialog);

    gSkyImportAnswer = Folder() + "/Other.vsk";
    EXPECT_EQ(Send(*window_, "import", "", "skyfogpresets"), kStatusHandled);
    EXPECT_EQ(gSkyImportFolder, Path("before"));
    EXPECT_EQ(window_->Library()->Count(), 3);
    EXPECT_EQ(gSkyImportSlots[kFolderImportSky].find(Folder()), 0u);

    gSkyImportAnswer.clear();
    EXPECT_EQ(Send(*window_, "import", "", "skyfogpresets"), kStatusHandled);
    EXPECT_EQ(gSkyImportFolder.find(Folder()), 0u) << "the dialog starts where the last import ended";
    EXPECT_EQ(window_->Library()->Count(), 3);
    EXPECT_EQ(window_->OpenSkyFile(), kStatusCancelled);

    // A folder that cannot be remembered takes nothing and answers 1.
    gSkyImportAnswer = Folder() + "/Other.vsk";
    gSkyImportSaveFails = true;
    EXPECT_EQ(window_->OpenSkyFile(), 1);
    gSkyImportSaveFails = false;
    EXPECT_EQ(window_->Library()->Count(), 3);

    // A file that is no resource file goes to the older scene files' reader, which stores each
    // sky it reads as a new preset under the window's new-preset name, with a white preview.
    static std::string sReadName;
    static std::string sReadPath;
    const auto savedReader = CSkyFogPresets::sReadOlderSkies;
    CSkyFogPresets::sReadOlderSkies = [](const std::string& path, CSkyFogPresets& window, const std::string& name) {
        sReadPath = path;
        sReadName = name;
        for (int k = 0; k < 2; ++k)
            if (int32_t err = window.StoreNewPreset(name.c_str(), ""))
                return err;
        return int32_t(kNoErr);
    };
    gSkyImportAnswer = Path("older.vl3");
    {
        std::ofstream out(gSkyImportAnswer, std::ios::binary);
        out << "0.02 and not a resource file";
    }
    EXPECT_EQ(Send(*window_, "import", "", "skyfogpresets"), kStatusHandled);
    EXPECT_EQ(sReadPath, gSkyImportAnswer);
    EXPECT_FALSE(sReadName.empty());
    EXPECT_EQ(window_->Library()->Count(), 5);
    std::unique_ptr<CImage> stored;
    std::vector<int32_t> ids;
    ASSERT_EQ(window_->Library()->Ids(ids), kNoErr);
    ASSERT_EQ(window_->Library()->ReadPreview(ids.back(), stored), kNoErr);
    ASSERT_NE(stored, nullptr);
    {
        CImNavigator pixels(stored.get(), nullptr, false, false);
        ASSERT_TRUE(pixels.IsValid());
        EXPECT_EQ(pixels.AtAbs(0, 0)->Get() & 0xFFFFFFu, 0xFFFFFFu) << "a white preview";
    }
    CSkyFogPresets::sReadOlderSkies = savedReader;
    platform::SetFileDialogProvider(nullptr);
    gRememberedFolders = saved;
}

TEST_F(SkyFogPresetsWindowTest, TheDefaultSkyComesFromAnyPositionAndSetsItsFlags)
{
    MakeCategory("Default", {"Storm", "Haze", kDefaultSkyPresetName});
    MakeWindow();
    C3dSky sky;
    sky.SetDefaults();
    sky.SkyFlags = 0x400 | 0x2;
    sky.SkyFlags2 = 0x0;
    std::unique_ptr<C3dSunLight, SSkyPresetsWindowSunGone> sun(NewSunLight());
    sun->SetName("other");
    ASSERT_EQ(ApplyDefaultSkyToDocument(&sky, sun.get()), kNoErr);
    EXPECT_DOUBLE_EQ(sky.Cover, 0.4);
    EXPECT_EQ(sky.SkyFlags & 0xC00u, 0x400u) << "bits 0x400 and 0x800 keep their values";
    EXPECT_EQ(sky.SkyFlags2 & 0x3800u, 0x1000u);
    EXPECT_STREQ(sun->Name(), "sunlight");
    EXPECT_EQ(window_->Library(), nullptr) << "the category is released";

    // Without the library nothing changes, and the answer is still 0.
    window_->SetDefaultLibraryPath(Folder() + "/Missing.vsk");
    sky.Cover = 0.05;
    EXPECT_EQ(ApplyDefaultSkyToDocument(&sky, sun.get()), kNoErr);
    EXPECT_EQ(sky.Cover, 0.05);
}

TEST_F(SkyFogPresetsWindowTest, RestoringTheDefaultSkyTurnsTheHdriOffAndPostsThePendingAction)
{
    MakeCategory("Default", {kDefaultSkyPresetName});
    MakeWindow();
    SSkyPresetsDocument scene;
    C3dSky& documentSky = scene.sky;
    C3dDocument& document = scene.document;
    C3dSky* sky = &documentSky;
    sky->HdrImage->intensity = 7.0;
    sky->HdrImage->flags |= C3dHDRImage::kRenderImage | C3dHDRImage::kBackgroundImage;
    CCountingSkyHost host;
    host.document = &document;
    CSkyFogPalette palette(&host);
    palette.pendingAction = new CSkyAction(&palette, CurrentSkySettings());
    CSkyAction* pending = palette.pendingAction;
    CurrentSkySettings().hdriUseSky = 1;

    ASSERT_EQ(RestoreDefaultSky(&palette), kNoErr);
    EXPECT_EQ(palette.pendingAction == pending, false);
    EXPECT_EQ(document.UndoManager().LastAction() != nullptr, true) << "the pending action went to the ring";
    EXPECT_DOUBLE_EQ(sky->Cover, 0.2);
    EXPECT_EQ(CurrentSkySettings().hdriFlags[0], 0);
    EXPECT_EQ(CurrentSkySettings().hdriFlags[1], 0);
    EXPECT_EQ(CurrentSkySettings().hdriUseSky, 0);
    EXPECT_FALSE(sky->HdrImage->TestFlags(C3dHDRImage::kRenderImage));
    EXPECT_NE(sky->HdrImage->intensity, 7.0) << "the HDRI image holds its defaults";
    EXPECT_GE(host.keyNotes, 1);
    ASSERT_FALSE(host.infoReasons.empty());
    EXPECT_EQ(host.infoReasons.back(), 1);
    delete palette.pendingAction;
    palette.pendingAction = nullptr;
}

TEST(SkyFogPresetsDots, OnlyTheDotsOfTheHdriMaskTakeSettingsFromTheirImages)
{
    if (!CMemPool::Objects())
        CMemPool::Initialize(0, 0, 1u << 30);
    SSkySnapshot& store = CurrentSkySnapshot();
    for (uint32_t i = 0; i < 5; ++i) {
        store.settings[i].hdriIntensity = 11.0f;
        store.settings[i].upperCover = float(i);
        store.dotUsed[i] = i == 2 || i == 4;
        store.dotValues[i] = int32_t(100 + i);
    }
    SSkyMemoryImages& images = SkyMemoryImages();
    ASSERT_TRUE(images.Create());
    images.mask = 0x4;
    C3dHDRImage* third = images.At(2);
    third->intensity = 2.0;
    third->quality = 0.25;
    third->flags = (third->flags | C3dHDRImage::kRenderImage) & ~uint32_t(C3dHDRImage::kBackgroundImage);
    third->orientation[0] = 0.0;
    third->orientation[1] = 1.5707963267948966;
    third->shadowSoftness = 0.5f;

    CViewDotTable dots;
    LoadMemoryDotsFromStore(dots);
    ASSERT_GE(dots.Items.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(dots.Items[i].Settings.upperCover, float(i)) << i;
        EXPECT_EQ(dots.Items[i].HasValue, i == 2 || i == 4) << i;
        EXPECT_EQ(dots.Items[i].Value1, int32_t(100 + i)) << i;
        if (i != 2) {
            EXPECT_EQ(dots.Items[i].Settings.hdriIntensity, 11.0f) << i;
            EXPECT_EQ(dots.Items[i].HdrImage, nullptr) << i;
        }
    }
    const SSkySettings& s = dots.Items[2].Settings;
    EXPECT_EQ(s.hdriIntensity, 10.0f);
    EXPECT_EQ(s.hdriQuality, 25.0f);
    EXPECT_EQ(s.hdriFlags[1], 1);
    EXPECT_EQ(s.hdriFlags[0], 0);
    EXPECT_NEAR(s.hdriDirection[1], 1.0, 1e-12);
    EXPECT_EQ(s.hdriShadowSoftness, 50.0f);
    ASSERT_NE(dots.Items[2].HdrImage, nullptr);
    EXPECT_EQ(dots.Items[2].HdrImage->intensity, 2.0);
    images.Reset();
    store = SSkySnapshot();
}

TEST(SkyFogPresetsPicker, TheSkyModePickerTakesTheColourOfItsMode)
{
    SSkySettings s;
    s.sunSecondColor = CImVector(0x111111u);
    s.baseColor = CImVector(0x222222u);
    s.horizonColor = CImVector(0x333333u);
    s.backgroundColor = CImVector(0x444444u);
    const CImVector datum(0x999999u);
    struct {
        const char* mode;
        int32_t left, x, y;
        uint32_t colour;
    } const cases[] = {
        {"aoff", 0, 50, 50, 0x444444u}, {"cust", 0, 10, 5, 0x111111u},  {"cust", 0, 40, 5, 0x222222u},
        {"cust", 0, 80, 5, 0x333333u},  {"cust", 0, 30, 5, 0x999999u},  {"cust", 0, 60, 5, 0x999999u},
        {"cust", 0, 10, 0, 0x999999u},  {"cust", 0, 10, 10, 0x999999u}, {"cust", 0, 90, 5, 0x999999u},
        {"soft", 0, 10, 5, 0x999999u},  {"dark", 0, 80, 5, 0x999999u},
        // With the area away from the left edge the thirds follow it: 30 | 50 | 70 | 90.
        {"cust", 30, 40, 5, 0x111111u}, {"cust", 30, 60, 5, 0x222222u}, {"cust", 30, 80, 5, 0x333333u},
    };
    for (auto c : cases) {
        s.skyMode = int32_t(uint32_t(uint8_t(c.mode[0])) << 24 | uint32_t(uint8_t(c.mode[1])) << 16 |
                            uint32_t(uint8_t(c.mode[2])) << 8 | uint8_t(c.mode[3]));
        EXPECT_EQ(SkyModePickerColour(s, 0, c.left, 10, c.left + 90 - (c.left ? 30 : 0), c.x, c.y, datum).Get(),
                  c.colour)
            << c.mode << " at " << c.x << "," << c.y << " from " << c.left;
    }
}

TEST_F(SkyFogPresetsWindowTest, TheResolutionDialogStartsAt600KeepsTheLastValueAndTellsCancel)
{
    resEnv_ = OpenEnv("renderskyres");
    ASSERT_TRUE(resEnv_->IsValid());
    CScriptedRenderSkyRes* made = nullptr;
    ASSERT_EQ(CreateEditDialog(made, function_.get(), resEnv_.get()), kNoErr);
    dialog_.reset(made);
    EXPECT_EQ(CRenderSkyRes::Current(), dialog_.get());
    ASSERT_EQ(dialog_->Setup(), kNoErr);
    EXPECT_EQ(dialog_->Resolution(), 600);
    EXPECT_EQ(dialog_->slider.Minimum(), 100.0f);
    EXPECT_EQ(dialog_->slider.Maximum(), 10000.0f);
    EXPECT_EQ(dialog_->cancelled, 0);
    EXPECT_EQ(Send(*dialog_, "ok", "", "render sky res"), kNoErr) << "hidden: nothing";

    dialog_->BeginModal(false);
    ASSERT_TRUE(dialog_->Show(true));
    EXPECT_EQ(Send(*dialog_, "render sky res"), kStatusHandled);
    // Presses at the bar's two ends, through the element's own button procedure (no button is
    // held, so no drag follows): the value is held within the range.
    CElement* slider = dialog_->slider.Element();
    CElement* bar = nullptr;
    ASSERT_EQ(slider->FindByPathName("slider bar", bar), kNoErr);
    ASSERT_NE(slider->TButton(), nullptr);
    const CiRect track = bar->PhLocation();
    CElement* hit = nullptr;
    CPlatformData data;
    EXPECT_EQ(slider->TButton()(slider, hit, C2iVector(track.right - 1, track.top + 1), data), kNoErr);
    EXPECT_EQ(hit, bar);
    EXPECT_EQ(dialog_->Resolution(), 10000);
    EXPECT_EQ(slider->TButton()(slider, hit, C2iVector(track.left, track.top + 1), data), kNoErr);
    EXPECT_EQ(dialog_->Resolution(), 100);
    dialog_->slider.SetValue(1234.0f);

    EXPECT_EQ(Send(*dialog_, "cancel", "", "render sky res"), kNoErr);
    EXPECT_EQ(dialog_->cancelled, 1);
    EXPECT_EQ(dialog_->Setup(), kNoErr) << "set up once";
    EXPECT_EQ(dialog_->Resolution(), 1234) << "the next run starts at the value chosen last";
    EXPECT_EQ(Send(*dialog_, "ok", "", "render sky res"), kNoErr);
    EXPECT_EQ(dialog_->cancelled, 0);
}

namespace {

struct SSkyPresetsSliderCalls {
    int count = 0;
    float replacement = -1.0f; // stored by the callback when not negative
};
SSkyPresetsSliderCalls gSkyPresetsSliderCalls;

int32_t SkyPresetsSliderCallback(CUIControl::_CtrlMessage* message)
{
    auto* slider = message ? dynamic_cast<CSliderCtrl*>(message->control) : nullptr;
    if (!slider || message->code != CSliderCtrl::kCtrlMsgValueChanged)
        return kNoErr;
    ++gSkyPresetsSliderCalls.count;
    if (gSkyPresetsSliderCalls.replacement >= 0.0f)
        slider->SetValue(gSkyPresetsSliderCalls.replacement, false);
    return kNoErr;
}

} // namespace

// The resolution dialog's slider, headless: the bar's image and width by the range, the range
// setters that hold the value unreported, the callback that replaces a value before it is shown,
// and the attribute bits that switch the bar and the text off.
TEST_F(SkyFogPresetsWindowTest, TheSliderDrawsItsBarByTheRangeAndTheOwnerMayReplaceAValue)
{
    resEnv_ = OpenEnv("renderskyres");
    ASSERT_TRUE(resEnv_->IsValid());
    CScriptedRenderSkyRes* made = nullptr;
    ASSERT_EQ(CreateEditDialog(made, function_.get(), resEnv_.get()), kNoErr);
    dialog_.reset(made);
    ASSERT_EQ(dialog_->Setup(), kNoErr);
    CSliderCtrl& slider = dialog_->slider;
    CElement* element = slider.Element();
    ASSERT_NE(element, nullptr);
    CElement* found = nullptr;
    ASSERT_EQ(element->FindByPathName("slider bar", found), kNoErr);
    auto* bar = dynamic_cast<CImElement*>(found);
    ASSERT_EQ(element->FindByPathName("slider text", found), kNoErr);
    auto* text = dynamic_cast<CTxElement*>(found);
    ASSERT_TRUE(bar && text && bar->IxImage());
    ASSERT_NE(bar->IxImage()->Image(1u), nullptr) << "the bar's list has an image for negative values";
    ASSERT_NE(bar->IxImage()->Image(1u), bar->IxImage()->Image(0u));
    const CiRect track = bar->PhLocation();

    struct SCase {
        float minimum, maximum, value;
        int32_t image;
        float share;
        const char* shown;
    } cases[] = {
        {-100.0f, 100.0f, -30.0f, 1, 0.3f, "-30"}, {-100.0f, 100.0f, 30.0f, 0, 0.3f, "30"},
        {0.0f, 100.0f, 50.0f, 0, 0.5f, "50"},      {100.0f, 10000.0f, 600.0f, 0, 500.0f / 9900.0f, "600"},
        {0.0f, 100.0f, 0.0f, 0, 0.0f, "0"},        {100.0f, 10000.0f, 10000.0f, 0, 1.0f, "10000"},
    };
    for (const SCase& c : cases) {
        slider.SetMinimum(c.minimum);
        slider.SetMaximum(c.maximum);
        slider.SetValue(c.value, false);
        EXPECT_EQ(bar->Image(), bar->IxImage()->Image(uint32_t(c.image))) << c.value;
        EXPECT_EQ(bar->Location().right, int32_t(float(track.Width()) * c.share + float(track.left))) << c.value;
        EXPECT_EQ(bar->PhLocation().right, track.right) << "the track keeps its width";
        EXPECT_STREQ(text->TxString(), c.shown);
    }
    slider.decimals = 1;
    slider.SetValue(600.4f, false);
    EXPECT_STREQ(text->TxString(), "600.4");
    slider.decimals = 0;
    EXPECT_EQ(slider.scale, 1.0f);

    // The range setters hold a shown value within the range and never call back.
    slider.SetCallBackFct(&SkyPresetsSliderCallback);
    gSkyPresetsSliderCalls = SSkyPresetsSliderCalls();
    slider.SetMinimum(0.0f);
    slider.SetMaximum(100.0f);
    slider.SetValue(80.0f, false);
    slider.SetMaximum(50.0f);
    EXPECT_EQ(slider.Value(), 50.0f);
    EXPECT_STREQ(text->TxString(), "50");
    slider.SetMinimum(60.0f);
    EXPECT_EQ(slider.Value(), 60.0f);
    EXPECT_EQ(gSkyPresetsSliderCalls.count, 0);

    // A press calls back first; what the owner stores is what is shown.
    slider.SetMinimum(0.0f);
    slider.SetMaximum(100.0f);
    gSkyPresetsSliderCalls.replacement = 12.0f;
    CElement* hit = nullptr;
    CPlatformData data;
    ASSERT_TRUE(element->Active());
    EXPECT_EQ(element->TButton()(element, hit, C2iVector(track.left + track.Width() / 2, track.top), data), kNoErr);
    EXPECT_EQ(gSkyPresetsSliderCalls.count, 1);
    EXPECT_EQ(slider.Value(), 12.0f);
    EXPECT_STREQ(text->TxString(), "12");
    gSkyPresetsSliderCalls.replacement = -1.0f;

    // Without the drag bit the bar and the text go and presses do nothing.
    slider.RemoveAttr(CSliderCtrl::kSliderAttrDrag);
    slider.Invalidate();
    EXPECT_FALSE(bar->Visible());
    EXPECT_FALSE(text->Visible());
    EXPECT_EQ(element->TButton()(element, hit, C2iVector(track.left + 1, track.top), data), kNoErr);
    EXPECT_EQ(gSkyPresetsSliderCalls.count, 1);
    EXPECT_EQ(slider.DispatchUIMessage(nullptr), CUIControl::kNotTaken) << "no typing either";
    slider.SetAttr(CSliderCtrl::kTypeMask);
    slider.Invalidate();
    EXPECT_TRUE(bar->Visible());
    EXPECT_TRUE(text->Visible());

    // A reply of the pop-up for another control, or a message of another group, is not taken.
    CUIMessage other(CUIMessage::kUIMsgNotify, "12", "another slider", "text edit popup", CUIMessage::kMsgLocal);
    EXPECT_EQ(slider.DispatchUIMessage(&other), kNoErr);
    CUIMessage group(CUIMessage::kUIMsgNotify, "12", "resolution slider", "render sky res", CUIMessage::kMsgLocal);
    EXPECT_EQ(slider.DispatchUIMessage(&group), kNoErr);

    // An unattached control shows nothing and keeps its values.
    CSliderCtrl loose;
    EXPECT_EQ(loose.Create(dialog_.get(), nullptr, "no such slider", nullptr), kNoErr);
    EXPECT_EQ(loose.Element(), nullptr);
    loose.SetValue(5.0f);
    loose.SetMaximum(2.0f);
    EXPECT_EQ(loose.Value(), 5.0f);
    EXPECT_EQ(loose.EditValue(5.0), kNoErr);
}

TEST_F(SkyFogPresetsWindowTest, ScreenshotsOfThePresetWindowAndTheResolutionDialog)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    MakeCategory("Clear Days", {"Noon", "Afternoon", "Dusk", "Night"});
    MakeCategory("Default", {kDefaultSkyPresetName});
    MakeCategory("Storms", {"Squall"});
    presetsEnv_ = OpenEnv("skyfogpresets");
    CScriptedSkyFogPresets* made = nullptr;
    ASSERT_EQ(CreateEditDialog(made, function_.get(), presetsEnv_.get(), CAppl::Appl()), kNoErr);
    window_.reset(made);
    ASSERT_TRUE(window_->MoveTo(C2iVector(40, 30)));
    window_->SetDefaultLibraryPath(Folder() + "/Default.vsk");
    ASSERT_EQ(window_->Setup(), kNoErr);
    const auto& folders = window_->Folders();
    folderIndex_ = int32_t(std::find(folders.begin(), folders.end(), Folder()) - folders.begin());
    window_->BeginModal(false);
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    ASSERT_EQ(ClickCell(2), kStatusHandled);

    resEnv_ = OpenEnv("renderskyres");
    CScriptedRenderSkyRes* res = nullptr;
    ASSERT_EQ(CreateEditDialog(res, function_.get(), resEnv_.get()), kNoErr);
    dialog_.reset(res);
    ASSERT_TRUE(dialog_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(dialog_->Setup(), kNoErr);

    // Shown, the window's heartbeats render the preview of the selected preset, shaded as the
    // program shades.
    const SShadingServices services = ShadingServices();
    auto* const visibleAir = gSkyVisibleAir;
    InstallLightShadingServices();
    InstallSkyShadingServices();
    PhotographDialog(display, *window_, std::string(dir) + "/skyfogpresets.png", [this] {
        window_->UpdateGrid();
        for (int beat = 0; beat < 100 && window_->Preview().RaytracePreview().renderPending; ++beat)
            (void)window_->PreviewHeartbeat(nullptr);
    });
    SetShadingServices(services);
    gSkyVisibleAir = visibleAir;
    PhotographDialog(display, *dialog_, std::string(dir) + "/renderskyres.png");
    XCloseDisplay(display);
}

TEST(SkyFogPresetsPlacement, TheWindowOpensAtThePointerInsideTheDesktopOrInItsMiddle)
{
    const CiRect desktop(0, 0, 768, 1024);
    struct {
        C2iVector pointer;
        bool atPointer;
        C2iVector placed;
    } const cases[] = {
        {C2iVector(300, 200), true, C2iVector(275, 175)},
        {C2iVector(900, 200), true, C2iVector(1024 - 660, 175)},
        {C2iVector(300, 700), true, C2iVector(275, 768 - 406)},
        {C2iVector(10, 10), true, C2iVector(0, 22)},
        {C2iVector(300, 200), false, C2iVector(512 - 330, 384 - 203)},
    };
    for (const auto& c : cases) {
        const C2iVector at = CSkyFogPresets::PlacementFor(c.pointer, desktop, 22, c.atPointer);
        EXPECT_EQ(at.x, c.placed.x) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(at.y, c.placed.y) << c.pointer.x << "," << c.pointer.y;
    }
}

TEST_F(SkyFogPresetsWindowTest, PopUpTrackingAppliesTheCellUnderTheReleaseAsOneUndoableStep)
{
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    window_->EndModal();
    (void)window_->Hide();
    SSkyPresetsDocument scene;
    C3dSky& documentSky = scene.sky;
    C3dDocument& document = scene.document;
    window_->document = &document;
    // Where the window will open at the pointer, so that the scripted pointer can find the cells.
    ASSERT_TRUE(window_->MoveTo(CSkyFogPresets::PlacementFor(C2iVector(500, 400), CiRect(0, 0, 768, 1024),
                                                             int32_t(CAppl::Appl()->MenuBarHeight()), true)));

    CElement* grid = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("preset grid", grid), kNoErr);
    CElement* cell = nullptr;
    ASSERT_EQ(grid->FindByPathName("grid1", cell), kNoErr);
    const C2iVector overCell = grid->LocalToFulcrumDesktop(C2iVector(cell->Location().left + 5, cell->Location().top + 20));
    const C2iVector outside = window_->HoElement()->LocalToFulcrumDesktop(C2iVector(600, 300));

    // Released outside the grid: nothing is applied and nothing posted.
    window_->track = {overCell, overCell, outside};
    window_->next = 0;
    ASSERT_EQ(Send(*window_, "sky&fog plopup"), kStatusHandled);
    EXPECT_FALSE(window_->Visible());
    EXPECT_EQ(document.UndoManager().LastAction(), nullptr);
    EXPECT_EQ(documentSky.Cover, 0.5);

    // Released over the second preset: it is applied with one undo entry.
    window_->track = {overCell, overCell, overCell};
    window_->next = 0;
    ASSERT_EQ(Send(*window_, "sky&fog plopup"), kStatusHandled);
    EXPECT_FALSE(window_->Visible());
    EXPECT_DOUBLE_EQ(documentSky.Cover, 0.3);
    EXPECT_NE(document.UndoManager().LastAction(), nullptr);
    EXPECT_EQ(window_->PendingAction(), nullptr);
    EXPECT_EQ(window_->Library(), nullptr) << "the category is released";
}

TEST_F(SkyFogPresetsWindowTest, OkRedrawsTheViewsWhenTheDocumentsViewFlagIsSet)
{
    MakeCategory("Clear", {"Noon"});
    MakeWindow();
    SSkyPresetsDocument scene;
    CCountingSkyHost host;
    host.document = &scene.document;
    CSkyFogPalette palette(&host);
    window_->document = &scene.document;
    window_->palette = &palette;
    for (const uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        scene.document.SetOptionB(flag);
        host.invalidations = 0;
        ASSERT_EQ(window_->BeginForDocument(), kNoErr);
        ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
        ASSERT_EQ(ClickCell(0), kStatusHandled);
        EXPECT_EQ(Send(*window_, "ok", "", "skyfogpresets"), kStatusHandled);
        const int fromOk = host.invalidations;
        EXPECT_EQ(fromOk > 0, flag != 0) << int(flag);
    }
    window_->palette = nullptr;
    window_->document = nullptr;
    scene.document.UndoManager().ClearHistory();
}

TEST_F(SkyFogPresetsWindowTest, OkAppliesTheSelectedPresetToTheDocumentOrToTheLab)
{
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    SSkyPresetsDocument scene;
    C3dSky& documentSky = scene.sky;
    C3dSunLight* documentSun = scene.sun.get();
    C3dDocument& document = scene.document;
    documentSun->shadowAmbience = 0.5;
    window_->document = &document;
    ASSERT_EQ(window_->BeginForDocument(), kNoErr);
    EXPECT_TRUE(window_->Visible());
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);

    // Cancel changes nothing.
    ASSERT_EQ(ClickCell(0), kStatusHandled);
    EXPECT_EQ(Send(*window_, "cancel", "", "skyfogpresets"), kStatusHandled);
    EXPECT_EQ(documentSky.Cover, 0.5);
    EXPECT_EQ(document.UndoManager().LastAction(), nullptr);

    ASSERT_EQ(window_->BeginForDocument(), kNoErr);
    ASSERT_EQ(ClickCell(0), kStatusHandled);
    EXPECT_EQ(Send(*window_, "ok", "", "skyfogpresets"), kStatusHandled);
    EXPECT_DOUBLE_EQ(documentSky.Cover, 0.2);
    EXPECT_STREQ(documentSky.Name(), "Noon");
    EXPECT_EQ(documentSun->shadowAmbience, 0.0);
    EXPECT_NE(document.UndoManager().LastAction(), nullptr);
    document.UndoManager().ClearHistory();

    // From the lab: the lab's sky takes the preset and the lab hears of it.
    C3dSky labSky;
    labSky.SetDefaults();
    std::unique_ptr<C3dSunLight, SSkyPresetsWindowSunGone> labSun(NewSunLight());
    window_->BeginForLab("edit skyfog", 1, &labSky, labSun.get(), nullptr);
    window_->BeginModal(false);
    ASSERT_TRUE(window_->Show(true));
    ASSERT_EQ(window_->SelectCategory("Clear"), kNoErr);
    ASSERT_EQ(ClickCell(1), kStatusHandled);
    window_->heard.clear();
    EXPECT_EQ(Send(*window_, "ok", "", "skyfogpresets"), kStatusHandled);
    EXPECT_DOUBLE_EQ(labSky.Cover, 0.3);
    EXPECT_EQ(window_->heard, (std::vector<std::string>{"record undo/edit skyfog", "edit skyfog/skyfogpresets"}));
    EXPECT_FALSE(window_->OpenedForLab());
    EXPECT_EQ(document.UndoManager().LastAction(), nullptr) << "the lab keeps its own undo";
}

TEST_F(SkyFogPresetsWindowTest, ScrollersFolderMenuAndNewPresetNames)
{
    MakeCategory("Many", {});
    {
        CSkyPresetFile file(Spool());
        ASSERT_EQ(file.Open(Folder() + "/Many.vsk", false), kNoErr);
        std::unique_ptr<C3dSunLight, SSkyPresetsWindowSunGone> sun(NewSunLight());
        C3dSky sky;
        sky.SetDefaults();
        for (int i = 0; i < 42; ++i) {
            int32_t id = 0;
            ASSERT_EQ(file.WritePreset(sky, *sun, id), kNoErr);
            CImParms own;
            CImage picture(CImCreation(Spool(), 4, 4), own);
            (void)picture.SetIVs(0xFF000100u + uint32_t(i));
            ASSERT_EQ(file.WritePreview(id, picture), kNoErr);
        }
    }
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    CElement* grid = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("preset grid", grid), kNoErr);
    // Every cell shows preset scroll + i, or is empty past the last one.
    auto showsItsPresets = [&](const char* when) {
        for (int32_t i = 0; i < kSkyGridCells; ++i) {
            CElement* cell = nullptr;
            ASSERT_EQ(grid->FindByPathName(("grid" + std::to_string(i)).c_str(), cell), kNoErr);
            const int32_t p = window_->Scroll() + i;
            const uint32_t expected = p < 42 ? 0xFF000100u + uint32_t(p) : 0xFF000000u;
            EXPECT_EQ(GridPixel(cell->Location().left + 10, cell->Location().top + 10), expected) << when << " cell " << i;
        }
    };
    showsItsPresets("at first");
    EXPECT_TRUE(window_->ScrollOneRow(true));
    showsItsPresets("a row down");
    EXPECT_FALSE(window_->ScrollOneRow(true)) << "42 presets: the largest first row is 1";
    window_->ScrollByItem(-3);
    showsItsPresets("three items up");
    window_->ScrollByItem(-10);
    EXPECT_EQ(window_->Scroll(), 0);
    showsItsPresets("back at the top");
    EXPECT_FALSE(window_->ScrollOneRow(false));

    // A held arrow repeats, sooner each time, until the grid ends.
    window_->track = {C2iVector(), C2iVector(), C2iVector()};
    window_->next = 0;
    EXPECT_EQ(Send(*window_, "scrollDown"), kStatusHandled);
    EXPECT_EQ(window_->Scroll(), 7);
    EXPECT_EQ(window_->waits, std::vector<uint32_t>{20}) << "the repeat stops at the last row";
    window_->track.clear();
    EXPECT_TRUE(window_->ScrollOneRow(false));

    // The 43rd preset, named from the "names" pattern, shows with the last row.
    EXPECT_EQ(Send(*window_, "add"), kStatusHandled);
    EXPECT_EQ(window_->NameText(), "Sky Preset 42");
    EXPECT_EQ(window_->Scroll(), 14);
    EXPECT_EQ(window_->Library()->Count(), 43);
    // The add dialog proposes the next name; a cancel stores nothing, the typed texts are stored.
    window_->acceptPreset = false;
    EXPECT_EQ(Send(*window_, "add"), kStatusHandled);
    EXPECT_EQ(window_->proposedName, "Sky Preset 43");
    EXPECT_EQ(window_->Library()->Count(), 43);
    window_->acceptPreset = true;
    window_->typedPresetName = "Dusk";
    window_->typedPresetText = "Low sun";
    EXPECT_EQ(Send(*window_, "add"), kStatusHandled);
    EXPECT_EQ(window_->Library()->Count(), 44);
    EXPECT_EQ(window_->NameText(), "Dusk");
    EXPECT_EQ(window_->DescriptionText(), "Low sun");
    window_->typedPresetName.clear();
    window_->typedPresetText.clear();
    window_->confirm = true;
    EXPECT_EQ(Send(*window_, "delete"), kStatusHandled);
    EXPECT_EQ(window_->Library()->Count(), 43);

    // A click on the track above the thumb pages up, row by row, to the top.
    CElement* track = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("scrollParent", track), kNoErr);
    CUIMessage page(CUIMessage::kUIMsgNotify, "scrollParent", "", "skyfogpresets", CUIMessage::kMsgLocal);
    page.SetXY1(C2iVector(9, 15));
    EXPECT_EQ(window_->DispatchUIMessage(&page), kStatusHandled);
    EXPECT_EQ(window_->Scroll(), 0);

    // The folder menu lists the folders and switches to the chosen one.
    window_->menuChoice = 0;
    EXPECT_EQ(Send(*window_, "preset popup menu"), kStatusHandled);
    EXPECT_FALSE(window_->menuItems.empty());
    EXPECT_EQ(window_->CategoryName(), "Many") << "closing without a choice changes nothing";
}

TEST_F(SkyFogPresetsWindowTest, AColumnOfMoreThanFourteenCategoriesScrollsLineByLine)
{
    for (int i = 0; i < 16; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Cat %02d", i);
        MakeCategory(name, {});
    }
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    CElement* thumb = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("catscrollerParent", thumb), kNoErr);
    EXPECT_TRUE(thumb->Visible());
    EXPECT_EQ(thumb->Location().Height(), 212) << "16 categories: 220 - 4 x 2";
    EXPECT_EQ(window_->FindCategoryButton("Cat 14"), -1);

    for (int k = 0; k < 5; ++k)
        window_->ScrollCategories(true);
    EXPECT_EQ(window_->FirstShownCategory(), 2) << "at most 16 - 14";
    EXPECT_EQ(window_->FindCategoryButton("Cat 15"), 13);
    EXPECT_EQ(window_->FindCategoryButton("Cat 00"), -1);
    window_->ScrollCategories(false);
    window_->ScrollCategories(false);
    window_->ScrollCategories(false);
    EXPECT_EQ(window_->FirstShownCategory(), 0);

    // A new category past line 13 is scrolled onto the last line.
    window_->typedCategory = "Zenith";
    EXPECT_EQ(Send(*window_, "catadd"), kStatusHandled);
    EXPECT_EQ(window_->CategoryName(), "Zenith");
    EXPECT_EQ(window_->FindCategoryButton("Zenith"), 13);
}

namespace {

// The presets window on a real X server: clicks go through the server to the window.
class SkyFogPresetsDesktop : public xtest::CDesktop<SkyFogPresetsWindowTest> {
protected:
    POINT Middle(const char* path)
    {
        CElement* e = nullptr;
        EXPECT_EQ(window_->HoElement()->FindByPathName(path, e), kNoErr) << path;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(window_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    xtest::CXInput input_;
};

} // namespace

TEST_F(SkyFogPresetsDesktop, AClickOnACellChoosesItsPresetAndCancelCloses)
{
    XTEST_NEEDS_SERVER(input_);
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    ASSERT_EQ(window_->ChooseFolder(folderIndex_), kNoErr);
    ASSERT_TRUE(window_->MoveTo(C2iVector(30, 30)));
    ASSERT_TRUE(window_->Show(true));
    xtest::Pump(300);
    const POINT cell = Middle("preset grid|grid1");
    input_.Click(cell.x, cell.y);
    xtest::Pump(200);
    EXPECT_EQ(window_->NameText(), "Dusk");
    EXPECT_NE(window_->SelectedId(), 0);
    const POINT cancel = Middle("cancel");
    input_.Click(cancel.x, cancel.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !window_->Visible(); }));
}

// A process of its own: one X server per process.
class SkyFogPresetsFolderDesktop : public SkyFogPresetsDesktop {};

// A click on the folder arrow pops the sorted folder menu up at the pointer; the documents
// folder chosen there becomes the window's folder and shows its first category.
TEST_F(SkyFogPresetsFolderDesktop, TheFolderMenuOpensOnAClickAndSwitchesToTheChosenFolder)
{
    XTEST_NEEDS_SERVER(input_);
    MakeCategory("Clear", {"Noon", "Dusk"});
    MakeWindow();
    window_->realMenu = true;
    const std::vector<std::string> folders = window_->Folders();
    ASSERT_GE(folders.size(), 2u);
    const int32_t other = folderIndex_ == 0 ? 1 : 0;
    (void)window_->ChooseFolder(other);
    ASSERT_NE(window_->CategoryName(), "Clear");
    // The row of the documents folder in the sorted menu.
    CMenu order{CMenuCreation(Spool())};
    ASSERT_TRUE(FillPresetFolderMenu(order, folders, other));
    const int row = int(order.Index(folderIndex_ + 1)) - 1;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(window_->MoveTo(C2iVector(30, 30)));
    ASSERT_TRUE(window_->Show(true));
    xtest::Pump(300);
    const POINT at = Middle("preset popup menu");
    bool switched = false;
    {
        xtest::CPopupMenuPick pick(input_, row);
        input_.Click(at.x, at.y);
        switched = xtest::PumpUntil([this] { return window_->CategoryName() == "Clear"; }, 6000);
    }
    ASSERT_TRUE(xtest::CPopupMenuPick::Picked()) << "the menu came up";
    const RECT menu = xtest::CPopupMenuPick::Menu();
    EXPECT_LE(std::abs(menu.left - at.x), 4) << "at the pointer";
    EXPECT_LE(std::abs(menu.top - at.y), 4);
    EXPECT_TRUE(switched) << "the chosen folder's first category";
}
