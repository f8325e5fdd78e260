// The brush preset window built from the compiled brushpresets.dat: every element its code looks
// up is found, the folders come from the window's texts, the grid shows and frames the presets,
// the protected preset stays as it is, edits reach the list file, the scrollers and the folder
// menu work, and the terrain editor's brush control opens the window. Under a virtual X server
// the window is shown and photographed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/FileDialogs.h"
#include "quarn/files/RememberedFolders.h"
#include "quarn/images/DibIO.h"
#include "quarn/material/3dCImage.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/EditControl.h"
#include "quarn/terrainui/BrushPresets.h"
#include "quarn/terrainui/TerrainEditor.h"
// Last: they bring the X11 headers and their macros.
#include "quarn/edit/tests/DialogTestSupport.h"
#include "platform/tests/XInput.h"
#include "platform/tests/XPopupMenuPick.h"
#include "platform/tests/XServerFixture.h"

namespace {

namespace fs = std::filesystem;

std::string BrushWindowDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

class CScriptedBrushPatterns : public CBrushPatterns {
public:
    using CBrushPatterns::CBrushPatterns;
    int beeps = 0;
    std::vector<std::string> asked;
    bool confirm = true;
    std::string typedCategory;
    intptr_t menuChoice = 0;
    std::vector<std::string> menuItems;
    std::vector<uint32_t> waits;
    int heldSteps = 0;
    // With the dialogs on, the window's own file dialogs run (through the dialog provider).
    bool dialogs = false;
    // With the real menu on, the folder menu pops up on the screen.
    bool realMenu = false;

protected:
    void Beep() override { ++beeps; }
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
    bool ChooseListToImport(std::string& path) override
    {
        return dialogs && CBrushPatterns::ChooseListToImport(path);
    }
    bool ChooseListToExport(std::string& path) override
    {
        return dialogs && CBrushPatterns::ChooseListToExport(path);
    }
    bool ChoosePictureToAdd(std::string& path) override
    {
        return dialogs && CBrushPatterns::ChoosePictureToAdd(path);
    }
    bool TrackPointer(C2iVector& desktop) override
    {
        desktop = C2iVector(0, 0);
        return heldSteps-- > 0;
    }
    intptr_t TrackFolderMenu(CMenu& menu) override
    {
        if (realMenu)
            return CBrushPatterns::TrackFolderMenu(menu);
        for (uint32_t i = 0; i < menu.Used(); ++i)
            menuItems.emplace_back(menu.GetEntry(i)->Name());
        return menuChoice;
    }
    void DelayTicks(uint32_t ticks) override { waits.push_back(ticks); }
};

// An installation with the folders "Installed" and "Rocks" below "Presets/Brushes" (the folder
// the window's texts name), the installed list holding "DefaultBrush", "Rock" and "Sand".
class BrushPresetsWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SCREENSHOT");
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ApplSpoolTest::SetUp();
        for (const char* dir : {"install/Presets/Brushes/Installed", "install/Presets/Brushes/Rocks"})
            fs::create_directories(Path(dir));
        CFileSp system(BrushWindowDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = OpenUiResourceFile(BrushWindowDataPath("brushpresets"));
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        window_.reset();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }

    void AddPicture(const char* name, uint32_t w, uint32_t h, uint32_t colour)
    {
        C3dCImage* picture = NewDocumentPicture(Spool(), w, h);
        ASSERT_NE(picture, nullptr);
        (void)picture->Image()->SetIVs(colour);
        std::snprintf(picture->name, sizeof picture->name, "%s", name);
        ASSERT_EQ(gBrushImageList->Add(picture, name, std::string("about ") + name), kNoErr);
        CPictureHolder::DropUse(picture);
    }

    // The window set up from the file, on the installed list.
    void MakeWindow(int32_t extraPresets = 0)
    {
        SBrushPresetPlaces places;
        places.installRoot = Path("install");
        window_ = std::make_unique<CScriptedBrushPatterns>(function_.get(), env_.get(), Spool(), places);
        ASSERT_TRUE(window_->IsValid());
        ASSERT_EQ(window_->Setup(), kNoErr);
        ASSERT_EQ(window_->AddCategory("Brush Presets"), kNoErr);
        AddPicture("DefaultBrush", 8, 8, 0xFFFFFFFFu);
        AddPicture("Rock", 16, 8, 0xFF808080u);
        AddPicture("Sand", 8, 16, 0xFF404040u);
        for (int32_t i = 0; i < extraPresets; ++i)
            AddPicture(("Pebble" + std::to_string(i)).c_str(), 4, 4, 0xFF202020u);
        ASSERT_EQ(window_->SaveCurrentList(), kNoErr);
        ASSERT_EQ(window_->SelectCategory("Brush Presets"), kNoErr);
        ASSERT_TRUE(window_->CurrentIsInstalledList());
        window_->BeginModal(false);
        ASSERT_TRUE(window_->Show(false));
    }

    CElement* Find(const char* path) const
    {
        CElement* found = nullptr;
        return window_->HoElement()->FindByPathName(path, found) == kNoErr ? found : nullptr;
    }
    int32_t Send(const char* name, const char* cls = "", C2iVector xy0 = C2iVector(0, 0),
                 C2iVector xy1 = C2iVector(0, 0))
    {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, cls, "brushpresets", CUIMessage::kMsgLocal);
        message.SetXY0(xy0);
        message.SetXY1(xy1);
        return window_->DispatchUIMessage(&message);
    }
    CiRect Cell(int32_t cell) const
    {
        CElement* grid = Find("preset grid");
        CElement* found = nullptr;
        EXPECT_EQ(grid->FindByPathName(("grid" + std::to_string(cell)).c_str(), found), kNoErr);
        return found->Location();
    }
    int32_t ClickCell(int32_t cell)
    {
        const CiRect r = Cell(cell);
        return Send("preset grid", "", C2iVector(0, 0), C2iVector(r.left + 2, r.top + 2));
    }
    uint32_t Pixel(CImage* image, int32_t x, int32_t y) const
    {
        CHolder hold(image);
        return image->Get()[size_t(y) * image->UnitsPerRow() + size_t(x)].Get();
    }
    std::string ShownText(const char* name) const
    {
        auto* text = dynamic_cast<CTxElement*>(Find(name));
        return text && text->TxString() ? text->TxString() : "";
    }

    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CScriptedBrushPatterns> window_;
    bool stubMonitor_ = true;
};

} // namespace

TEST_F(BrushPresetsWindowTest, SetUpFindsEveryElementAndTakesTheFoldersFromItsTexts)
{
    MakeWindow();
    for (const char* path :
         {"preset grid", "preview image", "preset name", "preset description", "preset popup", "preset popup menu",
          "category background", "ok", "cancel", "import", "export", "add", "delete", "catadd", "catdelete",
          "scrollParent|scrollUp", "scrollParent|scrollDown", "scrollParent|scrollerParent",
          "scrollParent|scroll item", "catscrollParent|catscrollUp", "catscrollParent|catscrollDown",
          "catscrollParent|catscrollerParent", "catscrollParent|catscroll item", "category text0", "category text13",
          "preset grid|grid0", "preset grid|grid49"})
        EXPECT_NE(Find(path), nullptr) << path;

    // "Presets|Brushes" below the installation; "Installed" chosen first.
    ASSERT_EQ(window_->Folders().size(), 2u);
    EXPECT_EQ(fs::path(window_->Folders()[size_t(window_->CurrentFolder())]).filename(), "Installed");
    EXPECT_EQ(ShownText("preset popup"), "Installed");
    EXPECT_EQ(ShownText("category text0"), "Brush Presets");
    EXPECT_EQ(window_->ShownCategoryLine(), 0);
    EXPECT_EQ(ShownText("category text1"), "Installed") << "made for the folder that had no list";
    EXPECT_EQ(ShownText("category text2"), "");
    EXPECT_FALSE(Find("catscrollParent")->Visible()) << "14 lists or fewer: no category scroller";
    EXPECT_FALSE(Find("scrollParent")->Visible()) << "50 presets or fewer: no grid scroller";
    EXPECT_FLOAT_EQ(dynamic_cast<CImElement*>(Find("category background"))->ImOpacity(), 0.1f);
    // The name and description carry their edit fields, hidden until clicked.
    for (const char* field : {"preset name", "preset description"}) {
        CTextEdit* edit = FieldOfElement(Find(field));
        ASSERT_NE(edit, nullptr) << field;
        EXPECT_FALSE(edit->IsVisible());
        EXPECT_EQ(edit->MaxLength(), std::string(field) == "preset name" ? 63u : 456u);
    }
    // Cells with a preset show it fitted and centred; the others are clear.
    const CiRect rock = Cell(1);
    EXPECT_EQ(Pixel(window_->GridImage(), rock.left + 17, rock.top + 17), 0xFF808080u);
    EXPECT_EQ(Pixel(window_->GridImage(), rock.left + 17, rock.top + 2), 0u) << "a wide picture leaves rows free";
    const CiRect empty = Cell(3);
    EXPECT_EQ(Pixel(window_->GridImage(), empty.left + 17, empty.top + 17), 0u);
}

TEST_F(BrushPresetsWindowTest, AClickChoosesThePatternShowsItAndFramesTheSelection)
{
    MakeWindow();
    ASSERT_EQ(ClickCell(2), kStatusHandled);
    ASSERT_NE(window_->CurrentPattern(false), nullptr);
    EXPECT_STREQ(window_->CurrentPattern(false)->name, "Sand");
    EXPECT_EQ(ShownText("preset name"), "Sand");
    EXPECT_EQ(ShownText("preset description"), "about Sand");
    // The tall picture fills the preview's height, centred.
    CImage* preview = window_->PreviewPicture();
    const int32_t w = int32_t(preview->UnitsPerRow()), h = int32_t(preview->TotalRows());
    EXPECT_EQ(Pixel(preview, w / 2, h / 2), 0xFF404040u);
    EXPECT_EQ(Pixel(preview, 2, h / 2), 0u);
    // A one-pixel opaque frame just outside the selected cell only.
    const CiRect sand = Cell(2), rock = Cell(1);
    EXPECT_EQ(Pixel(window_->GridImage(), sand.left - 1, sand.top + 5), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(window_->GridImage(), rock.left - 1, rock.top + 5), 0u);
    // A click past the last preset changes nothing.
    EXPECT_EQ(ClickCell(30), kStatusHandled);
    EXPECT_STREQ(window_->CurrentPattern(false)->name, "Sand");

    // The installed list's protected preset is the plain circular brush.
    ASSERT_EQ(ClickCell(0), kStatusHandled);
    EXPECT_EQ(window_->CurrentPattern(false), nullptr);
    EXPECT_NE(window_->CurrentPattern(true), nullptr);
}

TEST_F(BrushPresetsWindowTest, TheProtectedPresetIsNeitherDeletedNorEditedOthersAre)
{
    MakeWindow();
    ASSERT_EQ(ClickCell(0), kStatusHandled);
    EXPECT_EQ(Send("delete"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 1);
    EXPECT_TRUE(window_->asked.empty());
    EXPECT_EQ(Send("preset name"), kStatusHandled);
    EXPECT_FALSE(FieldOfElement(Find("preset name"))->IsVisible()) << "no edit of the protected preset";

    // Another preset: its name is edited in place and stored by "ok" into the list file.
    ASSERT_EQ(ClickCell(1), kStatusHandled);
    ASSERT_EQ(Send("preset name"), kStatusHandled);
    CTextEdit* edit = FieldOfElement(Find("preset name"));
    ASSERT_TRUE(edit->IsVisible());
    (void)CEditControl::SetText(edit->Window(), "Boulder");
    EXPECT_EQ(Send("ok"), kStatusHandled);
    EXPECT_FALSE(window_->Visible());
    EXPECT_EQ(window_->Result(), kNoErr);
    EXPECT_FALSE(edit->IsVisible());
    ASSERT_EQ(window_->SelectCategory("Brush Presets"), kNoErr);
    ASSERT_EQ(gBrushImageList->Count(), 3);
    EXPECT_EQ(gBrushImageList->At(1).name, "Boulder");
    EXPECT_EQ(gBrushImageList->At(1).description, "about Rock");

    // Deleting asks first; a refusal keeps the preset.
    window_->BeginModal(false);
    ASSERT_TRUE(window_->Show(false));
    ASSERT_EQ(ClickCell(2), kStatusHandled);
    window_->confirm = false;
    EXPECT_EQ(Send("delete"), kStatusHandled);
    EXPECT_EQ(gBrushImageList->Count(), 3);
    window_->confirm = true;
    EXPECT_EQ(Send("delete"), kStatusHandled);
    EXPECT_EQ(window_->asked, (std::vector<std::string>{"delete preset", "delete preset"}));
    EXPECT_EQ(window_->CurrentPattern(true), nullptr);
    ASSERT_EQ(window_->SelectCategory("Brush Presets"), kNoErr);
    EXPECT_EQ(gBrushImageList->Count(), 2) << "the list file was rewritten";
}

TEST_F(BrushPresetsWindowTest, CategoriesAreAddedRefusedDeletedAndChosenByFolder)
{
    MakeWindow();
    // The installed list cannot be deleted; a name that leaves the folder is refused.
    EXPECT_EQ(Send("catdelete"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 1);
    window_->typedCategory = "../Escape";
    EXPECT_EQ(Send("catadd"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 2);
    EXPECT_FALSE(fs::exists(Path("install/Presets/Brushes/Escape.vlp")));

    window_->typedCategory = "Mine";
    EXPECT_EQ(Send("catadd"), kStatusHandled);
    EXPECT_EQ(window_->CurrentListName(), "Mine");
    EXPECT_EQ(ShownText("category text2"), "Mine");
    EXPECT_EQ(window_->ShownCategoryLine(), 2);
    EXPECT_EQ(Send("Brush Presets", "category"), kStatusHandled);
    EXPECT_EQ(window_->ShownCategoryLine(), 0);
    EXPECT_EQ(gBrushImageList->Count(), 3);
    EXPECT_EQ(Send("Mine", "category"), kStatusHandled);
    EXPECT_EQ(Send("catdelete"), kStatusHandled);
    EXPECT_EQ(window_->asked, (std::vector<std::string>{"delete category"}));
    EXPECT_EQ(window_->CurrentListName(), "Brush Presets");
    EXPECT_EQ(ShownText("category text2"), "");

    // The folder menu lists the folders by name with the current one checked; choosing one
    // shows its categories (a folder without a list gets one named after it).
    window_->menuChoice = 2;
    EXPECT_EQ(Send("preset popup"), kStatusHandled);
    EXPECT_EQ(window_->menuItems, (std::vector<std::string>{"Installed", "Rocks"}));
    EXPECT_EQ(ShownText("preset popup"), "Rocks");
    EXPECT_EQ(window_->CurrentListName(), "Rocks");
    EXPECT_EQ(ShownText("category text0"), "Rocks");
}

TEST_F(BrushPresetsWindowTest, TheScrollersMoveTheGridAndTheCategoryColumn)
{
    MakeWindow(58); // 61 presets: two rows to scroll
    EXPECT_TRUE(Find("scrollParent")->Visible());
    auto* thumb = dynamic_cast<CImElement*>(Find("scrollParent|scrollerParent"));
    EXPECT_EQ(thumb->Location().top, 10);
    EXPECT_EQ(thumb->Location().Height(), 194);

    // An arrow held for two repeats steps three rows' worth, stopping at the end.
    window_->heldSteps = 2;
    EXPECT_EQ(Send("scrollDown", "", C2iVector(1, 1)), kStatusHandled);
    EXPECT_EQ(window_->FirstPreset(), 20);
    EXPECT_EQ(window_->waits, (std::vector<uint32_t>{20, 19}));
    EXPECT_EQ(thumb->Location().top, 30);
    const CiRect first = Cell(0);
    EXPECT_EQ(Pixel(window_->GridImage(), first.left + 17, first.top + 17), 0xFF202020u);
    EXPECT_EQ(Send("scrollUp", "", C2iVector(-1, -1)), kStatusHandled);
    EXPECT_EQ(window_->FirstPreset(), 10);

    // The step scroller moves by presets and shows where its range ends.
    auto* item = dynamic_cast<CImElement*>(Find("scrollParent|scroll item"));
    EXPECT_EQ(Send("scroll item", "", C2iVector(0, 1)), kStatusHandled);
    EXPECT_EQ(window_->FirstPreset(), 11);
    EXPECT_EQ(item->IxImage()->Index(), 1u);
    EXPECT_EQ(Send("scroll item", "", C2iVector(0, 50)), kStatusHandled);
    EXPECT_EQ(window_->FirstPreset(), 12);
    EXPECT_EQ(item->IxImage()->Index(), 2u);

    // A click in the track below the thumb pages down.
    ASSERT_EQ(Send("scrollUp", "", C2iVector(-1, -1)), kStatusHandled);
    EXPECT_EQ(window_->FirstPreset(), 2);
    EXPECT_EQ(Send("scrollParent", "", C2iVector(0, 0), C2iVector(12, 220)), kStatusHandled);
    EXPECT_EQ(window_->FirstPreset(), 20);

    // Sixteen lists (with the folder's own "Installed"): the category column scrolls and the
    // selection stays on its name.
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(window_->AddCategory("List" + std::string(1, char('A' + i))), kNoErr);
    EXPECT_EQ(window_->FirstCategory(), 2) << "the new last list is shown as the last line";
    ASSERT_EQ(Send("Brush Presets", "category"), kStatusHandled);
    EXPECT_TRUE(Find("catscrollParent")->Visible());
    EXPECT_EQ(dynamic_cast<CImElement*>(Find("catscrollParent|catscrollerParent"))->Location().Height(), 212);
    EXPECT_EQ(window_->FirstCategory(), 0);
    EXPECT_EQ(window_->ShownCategoryLine(), 0);
    EXPECT_EQ(Send("catscrollDown", "", C2iVector(1, 1)), kStatusHandled);
    EXPECT_EQ(window_->ShownCategoryLine(), -1) << "scrolled out of the column";
    EXPECT_EQ(Send("catscrollUp", "", C2iVector(-1, -1)), kStatusHandled);
    EXPECT_EQ(window_->ShownCategoryLine(), 0) << "the selection stays on its name";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Send("catscrollDown", "", C2iVector(1, 1)), kStatusHandled);
}

TEST_F(BrushPresetsWindowTest, TheTerrainEditorsBrushControlOpensTheWindowAndRemakesTheMask)
{
    MakeWindow();
    window_->EndModal();
    (void)window_->Hide();
    auto terrainEnv = OpenUiResourceFile(BrushWindowDataPath("terraineditor"));
    ASSERT_TRUE(terrainEnv->IsValid());
    CTerrainEditor* made = nullptr;
    ASSERT_EQ(CreateTerrainEditor(made, function_.get(), terrainEnv.get()), kNoErr);
    std::unique_ptr<CTerrainEditor> editor(made);
    ASSERT_EQ(editor->Setup(), kNoErr);
    editor->brush.maskRadius = 12;
    ASSERT_TRUE(editor->Show(true));
    CUIMessage toggle(CUIMessage::kUIMsgNotify, "brush control toggle", "", "Pnel Brush Controls",
                      CUIMessage::kMsgLocal);
    EXPECT_EQ(editor->DispatchUIMessage(&toggle), kStatusHandled);
    EXPECT_TRUE(window_->Visible());
    EXPECT_EQ(window_->CurrentListName(), "Brush Presets");
    EXPECT_EQ(window_->Modality(), function_->Modality());
    EXPECT_EQ(editor->brush.maskRadius, 0) << "the next stroke makes its mask from the chosen pattern";
    EXPECT_EQ(CBrushPatterns::PlacementFor(CiRect(0, 0, 768, 1024)), C2iVector(182, 181));
    editor.reset();
}

namespace {
// Remembered folders kept in memory, and what the file dialogs answer.
std::map<uint32_t, std::string> gBrushFolders;
bool gBrushFoldersSaveFails = false;
bool BrushLoadFolder(uint32_t slot, CFileSp& folder)
{
    folder = CFileSp(gBrushFolders.count(slot) ? gBrushFolders[slot].c_str() : "");
    return true;
}
bool BrushSaveFolder(uint32_t slot, const CFileSp& folder)
{
    if (gBrushFoldersSaveFails)
        return false;
    gBrushFolders[slot] = folder.Path();
    return true;
}
std::string gBrushDialogAnswer;
std::string gBrushDialogFolder;
platform::FileDialogAnswer AnswerBrushDialog(platform::FileDialogRequest& request)
{
    gBrushDialogFolder = request.initialFolder;
    if (gBrushDialogAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gBrushDialogAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}
} // namespace

// Import, export and add start in the folder each last ended in (their own slots), remember the
// new one, and take nothing when it cannot be remembered.
TEST_F(BrushPresetsWindowTest, TheListDialogsRememberTheirFolders)
{
    MakeWindow();
    window_->dialogs = true;
    const SRememberedFolders saved = gRememberedFolders;
    gRememberedFolders = {&BrushLoadFolder, &BrushSaveFolder};
    gBrushFolders = {{kFolderOpenBrushList, Path("lists")}, {kFolderSaveBrushList, Path("saved")}};
    gBrushFoldersSaveFails = false;
    platform::SetFileDialogProvider(&AnswerBrushDialog);
    fs::create_directories(Path("elsewhere"));
    const int32_t before = gBrushImageList->Count();

    // Export the selected brush to another folder: the save dialog starts in its slot.
    ASSERT_EQ(ClickCell(1), kStatusHandled);
    gBrushDialogAnswer = Path("elsewhere/Rocks.vlp");
    EXPECT_EQ(Send("export"), kStatusHandled);
    EXPECT_EQ(gBrushDialogFolder, Path("saved"));
    EXPECT_TRUE(fs::exists(Path("elsewhere/Rocks.vlp")));
    EXPECT_EQ(gBrushFolders[kFolderSaveBrushList].find(Path("elsewhere")), 0u);

    // Import it back: the open dialog starts in its own slot, and remembers the new folder.
    EXPECT_EQ(Send("import"), kStatusHandled);
    EXPECT_EQ(gBrushDialogFolder, Path("lists"));
    EXPECT_EQ(gBrushImageList->Count(), before + 1);
    EXPECT_EQ(gBrushFolders[kFolderOpenBrushList].find(Path("elsewhere")), 0u);

    // A folder that cannot be remembered takes nothing, and each command answers 1.
    gBrushFoldersSaveFails = true;
    EXPECT_EQ(Send("import"), 1);
    EXPECT_EQ(window_->SaveBrushList(), 1);
    EXPECT_EQ(window_->ImportBrushImage(), 1);
    EXPECT_EQ(gBrushImageList->Count(), before + 1);
    gBrushFoldersSaveFails = false;

    // A cancelled picture dialog still remembers its folder and answers 24; cancelled list
    // dialogs answer 0.
    gBrushDialogAnswer.clear();
    EXPECT_EQ(window_->OpenBrushList(), kNoErr);
    EXPECT_EQ(window_->SaveBrushList(), kNoErr);
    EXPECT_EQ(window_->ImportBrushImage(), kStatusCancelled);
    EXPECT_EQ(Send("add"), kStatusHandled);
    EXPECT_EQ(gBrushFolders.count(kFolderImportBrushPicture), 1u);
    EXPECT_EQ(gBrushImageList->Count(), before + 1);

    platform::SetFileDialogProvider(nullptr);
    gRememberedFolders = saved;
}

// Export gives its file the list extension in place of any other; a file that is no composite
// file adds no brush but the category is still written; a picture file named after the
// program's own brush comes in as "defaultcpy", grey.
TEST_F(BrushPresetsWindowTest, ListsTakeTheirExtensionOtherFilesAddNothingAndTheOwnBrushNameIsKept)
{
    MakeWindow();
    window_->dialogs = true;
    platform::SetFileDialogProvider(&AnswerBrushDialog);
    fs::create_directories(Path("out.d"));
    ASSERT_EQ(ClickCell(1), kStatusHandled);
    struct SCase {
        const char* typed;
        const char* written;
    };
    for (const SCase& c : {SCase{"out.d/Rocks.old", "out.d/Rocks.vlp"}, SCase{"out.d/Stones", "out.d/Stones.vlp"}}) {
        gBrushDialogAnswer = Path(c.typed);
        EXPECT_EQ(Send("export"), kStatusHandled) << c.typed;
        EXPECT_TRUE(fs::exists(Path(c.written))) << c.typed;
        EXPECT_FALSE(fs::exists(Path(c.typed))) << c.typed;
    }
    EXPECT_FALSE(fs::exists(Path("out.vlp"))) << "the folder's dot is no extension";

    const int32_t before = gBrushImageList->Count();
    const std::string list = window_->CurrentListPath();
    fs::remove(list);
    {
        std::FILE* f = std::fopen(Path("out.d/notes.vlp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("plain text, no composite file", f);
        std::fclose(f);
    }
    gBrushDialogAnswer = Path("out.d/notes.vlp");
    EXPECT_EQ(Send("import"), kStatusHandled);
    EXPECT_EQ(gBrushImageList->Count(), before);
    EXPECT_TRUE(fs::exists(list)) << "the category is written again";

    // A red picture called DefaultBrush.
    C3dCImage* made = NewDocumentPicture(Spool(), 4, 2);
    ASSERT_NE(made, nullptr);
    (void)made->Image()->SetIVs(0xFFFF0000u);
    {
        qimages::CDibIO writer(CFileSp(Path("out.d/DefaultBrush.bmp").c_str()));
        ASSERT_EQ(writer.WriteImage(made->Image(), true), kNoErr);
    }
    CPictureHolder::DropUse(made);
    gBrushDialogAnswer = Path("out.d/DefaultBrush.bmp");
    EXPECT_EQ(Send("add"), kStatusHandled);
    ASSERT_EQ(gBrushImageList->Count(), before + 1);
    const SBrushImageListEntry& added = gBrushImageList->At(before);
    EXPECT_EQ(added.name, "defaultcpy");
    const uint32_t grey = Pixel(added.picture->Image(), 1, 1);
    EXPECT_EQ((grey >> 16) & 0xFF, grey & 0xFF);
    EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF);
    platform::SetFileDialogProvider(nullptr);
    gBrushDialogAnswer.clear();
}

TEST_F(BrushPresetsWindowTest, ScreenshotOfTheBrushPresetWindow)
{
    const char* shot = std::getenv("QUARN_SCREENSHOT");
    Display* display = shot ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SCREENSHOT";
    SBrushPresetPlaces places;
    places.installRoot = Path("install");
    window_ = std::make_unique<CScriptedBrushPatterns>(function_.get(), env_.get(), Spool(), places);
    ASSERT_TRUE(window_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(window_->Setup(), kNoErr);
    ASSERT_EQ(window_->AddCategory("Brush Presets"), kNoErr);
    for (int i = 0; i < 23; ++i) {
        C3dCImage* picture = NewDocumentPicture(Spool(), 32, 32);
        ASSERT_NE(picture, nullptr);
        {
            CHolder hold(picture->Image(), true);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const int dx = x - 16, dy = y - 16;
                    const int v = std::max(0, 255 - (dx * dx + dy * dy) * (i + 3) / 8);
                    picture->Image()->Get()[y * 32 + x] = CImVector(0xFF000000u | uint32_t(v) * 0x010101u);
                }
        }
        std::snprintf(picture->name, sizeof picture->name, "Brush %d", i);
        ASSERT_EQ(gBrushImageList->Add(picture, picture->name, "A soft round brush."), kNoErr);
        CPictureHolder::DropUse(picture);
    }
    ASSERT_EQ(window_->SaveCurrentList(), kNoErr);
    ASSERT_EQ(window_->AddCategory("Rocks and Cliffs"), kNoErr);
    ASSERT_EQ(window_->SelectCategory("Brush Presets"), kNoErr);
    window_->BeginModal(false);
    ASSERT_EQ(ClickCell(4), kStatusHandled);
    const std::string path = fs::path(shot).parent_path() / "brushpresets.png";
    PhotographDialog(display, *window_, path, [this] { window_->RedrawGrid(); });
    XCloseDisplay(display);
}

namespace {

// The brush preset window on a real X server: clicks and keys go through the server.
class BrushPresetsDesktop : public xtest::CDesktop<BrushPresetsWindowTest> {
protected:
    void Click(const char* path)
    {
        CElement* e = Find(path);
        ASSERT_NE(e, nullptr) << path;
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(window_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        input_.Click(at.x, at.y);
        xtest::Pump(200);
    }

    xtest::CXInput input_;
};

} // namespace

// A click on a cell chooses its pattern; a click on the name opens its field, where the typed
// name replaces the old one; "ok" closes the window and keeps the name in the list.
TEST_F(BrushPresetsDesktop, AClickedCellAndATypedNameReachTheListAndOkClosesTheWindow)
{
    XTEST_NEEDS_SERVER(input_);
    MakeWindow();
    ASSERT_TRUE(window_->MoveTo(C2iVector(40, 30)));
    xtest::Pump(300);
    Click("preset grid|grid2");
    ASSERT_NE(window_->CurrentPattern(false), nullptr);
    EXPECT_STREQ(window_->CurrentPattern(false)->name, "Sand");
    EXPECT_EQ(ShownText("preset name"), "Sand");

    Click("preset name");
    CTextEdit* edit = FieldOfElement(Find("preset name"));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->IsVisible());
    EXPECT_EQ(platform::GetFocus(), edit->Window()) << "the name field takes the keys";
    input_.Key(XK_End);
    for (int i = 0; i < 4; ++i)
        input_.Key(XK_BackSpace);
    input_.Type("Dune");
    xtest::Pump(100);
    EXPECT_STREQ(edit->GetText(), "Dune");

    Click("ok");
    EXPECT_FALSE(window_->Visible());
    EXPECT_FALSE(edit->IsVisible());
    ASSERT_EQ(window_->SelectCategory("Brush Presets"), kNoErr);
    ASSERT_EQ(gBrushImageList->Count(), 3);
    EXPECT_EQ(gBrushImageList->At(2).name, "Dune");
}

// A process of its own: one X server per process.
class BrushPresetsFolderDesktop : public BrushPresetsDesktop {};

// A click on the folder name pops the sorted folder menu up at the pointer; the second item
// ("Rocks") chosen there becomes the window's folder and its name shows.
TEST_F(BrushPresetsFolderDesktop, TheFolderMenuOpensOnAClickAndSwitchesToTheChosenFolder)
{
    XTEST_NEEDS_SERVER(input_);
    MakeWindow();
    window_->realMenu = true;
    ASSERT_TRUE(window_->MoveTo(C2iVector(40, 30)));
    xtest::Pump(300);
    ASSERT_EQ(ShownText("preset popup"), "Installed");
    CElement* popup = Find("preset popup");
    ASSERT_NE(popup, nullptr);
    const CiRect r = popup->Translate(popup->LocalLocation(), nullptr);
    const POINT at = platform::ClientToScreen(window_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    bool switched = false;
    {
        xtest::CPopupMenuPick pick(input_, 1);
        input_.Click(at.x, at.y);
        switched = xtest::PumpUntil([this] { return ShownText("preset popup") == "Rocks"; }, 6000);
    }
    ASSERT_TRUE(xtest::CPopupMenuPick::Picked()) << "the menu came up";
    const RECT menu = xtest::CPopupMenuPick::Menu();
    EXPECT_LE(std::abs(menu.left - at.x), 4) << "at the pointer";
    EXPECT_LE(std::abs(menu.top - at.y), 4);
    ASSERT_TRUE(switched) << "the second item chose the folder";
    EXPECT_EQ(fs::path(window_->Folders()[size_t(window_->CurrentFolder())]).filename(), "Rocks");
}
