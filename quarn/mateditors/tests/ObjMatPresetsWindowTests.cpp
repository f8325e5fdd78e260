// The preset library window built from the compiled objmatpresets.dat: every element its code
// looks up is found; placement, opening by a click or a held button, the pop-up tracking,
// closing for a requester, the per-kind view state, and the grid's and the category list's
// scrolling over category files on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/imaging/FoStyle.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "ui/tests/HeadlessMonitor.h"
#include "ui/tests/HeadlessWindowing.h"
#include "platform/Monitors.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/Material.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/tree/3dTree.h"
#include "fulcrum/core/ResRef.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/mateditors/ObjectPreset.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/view/PreviewObject.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/sky/3dSky.h"
#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "platform/WinShim.h"
#include "quarn/edit/tests/DialogTestSupport.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XPopupMenuPick.h"
#include "platform/tests/XServerFixture.h"

namespace {

namespace fs = std::filesystem;

std::string ObjMatWindowDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// A window whose pointer, button and clock follow a script.
class CScriptedObjMatPresets : public CObjMatPresets {
public:
    using CObjMatPresets::CObjMatPresets;
    // TrackPointer hands out one point per call and answers false once they are used up, which the
    // window takes as the button's release. A list of two points is therefore two moves and then a
    // release.
    std::vector<C2iVector> track;  // desktop points while the button is held
    // Index of the next point in track. It isn't reset when track is filled again, so a test that
    // reuses the window sets both.
    size_t next = 0;
    // With 0 an opening counts as a plain click. The count runs down with each poll and is not
    // refilled, so a test sets it before every hold it scripts.
    int heldPolls = 0;  // ButtonStillDown answers true this many times
    // The ticks of each DelayTicks call, in order. Nothing really waits, so the tests run at once
    // and can still check how the repeat delay shrinks.
    std::vector<uint32_t> waits;
    int applied = 0;
    bool applyForReal = false;  // "ok" applies the preset as the window does
    int beeps = 0;
    C2iVector pointer{500, 400};

    // The preview options menus: the item chosen, and the identities found disabled.
    // An image element whose picture is noted at every wait.
    CElement* watched = nullptr;
    // Picture index of the watched element, one entry per wait. It shows what the element looked
    // like in the middle of a scroll, which can't be seen after the message has returned.
    std::vector<int32_t> watchedLooks;
    // Handed back as the chosen item's identity without a look at whether the menu holds it or has
    // it disabled. The tests use 0 for a menu left without a choice.
    uint32_t previewChoice = 0;
    std::vector<uint32_t> disabledItems;
    int menusShown = 0;
    intptr_t TrackPreviewMenu(CMenu& menu, const C2iVector&) override
    {
        ++menusShown;
        // Cleared first, so the list describes the last menu shown and not the sum of them all,
        // while menusShown goes on counting.
        disabledItems.clear();
        for (uint32_t i = 0; i < menu.Used(); ++i)
            if (menu.GetEntry(i)->HasFlag(CMenuItem::kDisabled))
                disabledItems.push_back(uint32_t(menu.GetEntry(i)->Identity()));
        return intptr_t(previewChoice);
    }
    int32_t ApplyPreset() override
    {
        ++applied;
        // Without applyForReal only the call is counted and success answered, so a test of "ok" or
        // of a release over a cell needs no document to receive the preset.
        return applyForReal ? CObjMatPresets::ApplyPreset() : kNoErr;
    }
    void Beep() override { ++beeps; }

protected:
    bool TrackPointer(C2iVector& desktop) override
    {
        if (next >= track.size())
            return false;
        desktop = track[next++];
        return true;
    }
    C2iVector PointerLocation() const override { return pointer; }
    void DelayTicks(uint32_t ticks) override
    {
        waits.push_back(ticks);
        // A null watched or an element that is no CImElement gives a null cast, and nothing is
        // noted; only an image element with a picture adds an entry.
        if (auto* image = dynamic_cast<CImElement*>(watched); image && image->IxImage())
            watchedLooks.push_back(image->IxImage()->Index());
    }
    bool ButtonStillDown() override
    {
        if (heldPolls <= 0)
            return false;
        --heldPolls;
        return true;
    }
};

// Sets up everything the window needs to run without a screen: a stub monitor, the memory pool,
// the shading services, the system resources and the compiled layout. Tests write category files
// with MakeCategory, build the window with MakeWindow and then open it. They drive it with
// messages and read its state, its grid pixels and its recorded waits.
class ObjMatPresetsWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        // The pool belongs to the process and TearDown leaves it standing, so a later test in the
        // same run finds it and must not initialise it again.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ApplSpoolTest::SetUp();
        // The lights' and the sky's shading, as the application installs them at its start: without
        // them every preview ray shades black.
        savedShading_ = ShadingServices();
        // These replace the services of the whole process, so the former ones are saved first and
        // TearDown puts them back.
        InstallLightShadingServices();
        InstallSkyShadingServices();
        CFileSp system(ObjMatWindowDataPath("system").c_str());
        // The application's own resources are set up before the layout file is opened, and
        // TearDown lets them go after the layout file, in the reverse order.
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = OpenUiResourceFile(ObjMatWindowDataPath("objmatpresets"));
        ASSERT_TRUE(env_ && env_->IsValid());
        fs::create_directories(Folder());
    }
    void TearDown() override
    {
        // The window was given bare pointers to env_ and function_, so it has to go before either
        // of them.
        window_.reset();
        env_.reset();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        SetShadingServices(savedShading_);
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // The stock materials folder below the test's program directory. It has to agree with the
    // place and lists MakeWindow passes on: "Presets|Materials" for the kind and "Stock" for the
    // folder.
    std::string Folder() { return Path("program") + "/Presets/Materials/Stock"; }
    // A material category with count presets (ids 1 .. count); every preset but those listed in
    // withoutPicture has a 4 by 4 picture of colour 0xFF000000 | id.
    void MakeCategory(const std::string& name, int32_t count, std::vector<int32_t> withoutPicture = {})
    {
        // The environment is local to the function, so the category file is closed again by the
        // time a window lists and opens it.
        CResourceEnv env(CFileSp((Folder() + "/" + name + ".mat").c_str()), CFile::kPermReadWrite,
                         CResourceEnv::DefFormat(), "Vld6", "Vmat", nullptr, CSpoolSys::kSortByAccess, true,
                         &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
        ASSERT_TRUE(env.IsValid());
        CResourceEntityStore store(&env, Spool());
        // A bare window without a layout; it serves only to write the picture and description
        // entries the way the program does.
        CObjMatPresets adding(kMaterialPresets, Spool(), CAppl::Appl());
        CImParms own;
        CImage picture(CImCreation(Spool(), 4, 4), own);
        adding.SetPreviewImage(&picture);
        for (int32_t id = 1; id <= count; ++id) {
            std::unique_ptr<C3dMaterial> material(CreateMaterial());
            ASSERT_NE(material, nullptr);
            // Material, picture and description are tied together only by sharing this id, so it
            // is set before the material is written and passed on unchanged below.
            material->SetResourceId(id);
            ASSERT_EQ(material->AddResEntries(store), kNoErr);
            // A bare preset still gets its material and its description; only the picture entry is
            // left out, because the preview image is null for that round.
            const bool bare = std::find(withoutPicture.begin(), withoutPicture.end(), id) != withoutPicture.end();
            (void)picture.SetIVs(CImVector(0xFF000000u | uint32_t(id)));
            adding.SetPreviewImage(bare ? nullptr : &picture);
            adding.SetAddPresetTexts(("Preset " + std::to_string(id)).c_str(), "");
            ASSERT_EQ(adding.StorePreviewAndDescription(id, &env), kNoErr);
        }
    }
    // Builds the scripted window from the layout file but doesn't open it. Categories can still be
    // written between this call and the opening.
    void MakeWindow()
    {
        window_ = std::make_unique<CScriptedObjMatPresets>(env_.get(), function_.get(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, CAppl::Appl());
        // The program folder is the test's temporary one, so the window finds the categories
        // written by MakeCategory and no others.
        window_->SetPresetPlaces(Path("program"), {});
        ASSERT_EQ(window_->Setup(), kNoErr);
        window_->SetPresetLists({"Presets|Materials", "Presets|Objects", "Presets|Textures"}, {"Stock"});
    }
    // Opens the window centred (a click that is released at once) on the kind.
    void OpenCentred(int32_t kind)
    {
        // With no held poll the button counts as released, so OpenLibrary opens the window centred
        // and answers kStatusHandled. The held path tracks the pointer instead and answers kNoErr.
        window_->heldPolls = 0;
        ASSERT_EQ(window_->OpenLibrary(kind), kStatusHandled);
        ASSERT_TRUE(window_->Visible());
    }
    // Sends the message an element of the layout would send, straight to the window, so no pointer
    // position or hit test is involved. An unhandled message comes back as kNoErr, a handled one
    // as kStatusHandled.
    int32_t Send(const char* name, const char* cls = "")
    {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, cls, "objmatpresets", CUIMessage::kMsgLocal);
        return window_->DispatchUIMessage(&message);
    }
    // Reads a pixel from the grid's picture, not from the screen. The default offset of 2 lies
    // inside the cell, off its outermost pixels.
    uint32_t CellPixel(int32_t cell, int32_t dx = 2, int32_t dy = 2)
    {
        const CiRect& r = window_->cells[size_t(cell)].area;
        CImage* image = window_->gridImage;
        CHolder hold(image);
        // A cell's area is in the grid picture's own coordinates, and the row is multiplied by the
        // picture's width. In the 361 wide grid a cell at top 44 and left 36 would be read at 46 *
        // 361 + 38 = 16644.
        return image->Get()[size_t(r.top + dy) * image->UnitsPerRow() + size_t(r.left + dx)].Get();
    }
    // A desktop point three pixels inside the cell: the cell's corner is added to the grid's place
    // in the window, and the window converts the sum. The answer holds only for the window's
    // present position, so call it after the window has been placed.
    C2iVector DesktopOfCell(int32_t cell)
    {
        const CiRect g = window_->grid->Location();
        const CiRect& r = window_->cells[size_t(cell)].area;
        const CiRect w = window_->HoElement()->Location();
        (void)w;
        return window_->HoElement()->LocalToFulcrumDesktop(C2iVector(g.left + r.left + 3, g.top + r.top + 3));
    }

    // Declared before window_, so that member destruction too would take the window first, though
    // TearDown has normally emptied all three by then.
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CScriptedObjMatPresets> window_;
    // The answer of BeginHeadlessMonitor, kept only to be handed back to EndHeadlessMonitor.
    bool stubMonitor_ = true;
    SShadingServices savedShading_;
};

} // namespace

// Guards the link between the layout file and the code: the window finds its elements by name, so
// one renamed in the layout shows up here by its path.
TEST_F(ObjMatPresetsWindowTest, TheLayoutHoldsEveryElementTheWindowBinds)
{
    MakeWindow();
    EXPECT_EQ(window_->cells.size(), 50u) << "ten cells a row, five rows";
    for (int32_t row = 0; row < 14; ++row)
        EXPECT_NE(window_->CategoryText(row), nullptr) << row;
    // Building the window is enough to make it the current one; it hasn't been opened here.
    EXPECT_EQ(CObjMatPresets::Current(), window_.get());
    for (const char* name : {"preset title", "ok", "cancel", "import", "export", "add", "catadd", "delete", "catdelete",
                             "category background", "preset grid|grid0", "preset grid|grid49", "scroll item",
                             "catscroll item", "preset name", "preset description", "preview image",
                             "preview options", "preset popup", "preset popup menu"})
        EXPECT_NE(FindEditDialogElement(window_->HoElement(), name), nullptr) << name;
    // The grid's picture is the file's "preset grid" image, the window's own.
    ASSERT_NE(window_->gridImage, nullptr);
    EXPECT_EQ(window_->gridImage->UnitsPerRow(), 361u);
    EXPECT_EQ(window_->gridImage->TotalRows(), 221u);
    CImage* image = nullptr;
    // The two failures answer differently, no environment and no such picture, and after both the
    // caller's pointer is still null.
    EXPECT_EQ(NewImageInResourceEnv(image, nullptr, "preset grid"), kErrUnexpectedStatus) << "no environment";
    EXPECT_EQ(NewImageInResourceEnv(image, env_.get(), "no such picture"), kErrNotFound);
    EXPECT_EQ(image, nullptr);
}

TEST(ObjMatPresetsPlacement, PopUpsStayOnTheDesktopBelowTheMenuBarAndDialogsAreCentred)
{
    // CiRect takes top, left, bottom, right, so this desktop is 1024 wide and 768 high with its
    // middle at 512, 384.
    const CiRect desktop(0, 0, 768, 1024);
    struct {
        C2iVector pointer;
        bool atPointer;
        C2iVector at;
    } const cases[] = {
        {{10, 10}, true, {0, 22}},       // pushed right of 0 and below the menu bar
        {{1000, 700}, true, {364, 362}}, // kept 660 by 406 inside the desktop
        {{300, 200}, true, {275, 175}},  // 25 up and left of the pointer
        {{10, 10}, false, {182, 181}},   // centred: 512 - 330, 384 - 203
    };
    for (const auto& c : cases) {
        // The menu bar is 22 high. At the pointer the window first moves 25 up and left and is
        // then kept inside: for 1000, 700 that gives 975, 675, which is cut to 1024 - 660 = 364
        // and 768 - 406 = 362. For 10, 10 it gives -15, -15, raised to 0 and 22.
        const C2iVector at = CObjMatPresets::PlacementFor(c.pointer, desktop, 22, c.atPointer);
        EXPECT_EQ(at.x, c.at.x) << c.pointer.x << "," << c.pointer.y << " " << c.atPointer;
        EXPECT_EQ(at.y, c.at.y) << c.pointer.x << "," << c.pointer.y << " " << c.atPointer;
    }
}

TEST(ObjMatPresetsRows, TheLastRowsOfTheGridAndTheCategoryList)
{
    struct {
        int32_t presets, lastRow;
    } const grid[] = {{0, 1}, {50, 1}, {51, 1}, {57, 1}, {60, 1}, {61, 2}, {70, 2}, {71, 3}, {500, 45}};
    // The expected rows are the presets in rows of ten, rounded up, less the five rows in view,
    // but at least 1. So 61 presets make 7 rows and give 2, while 50 presets would give 0 and
    // still answer 1.
    for (const auto& c : grid)
        EXPECT_EQ(CObjMatPresets::LastGridRow(c.presets), c.lastRow) << c.presets;
    struct {
        int32_t categories, lastRow;
    } const list[] = {{0, 1}, {14, 1}, {15, 1}, {20, 6}};
    // Here a row is one category and fourteen are in view: 20 - 14 = 6. As in the grid the answer
    // doesn't fall below 1, even for an empty list.
    for (const auto& c : list)
        EXPECT_EQ(CObjMatPresets::LastCategoryRow(c.categories), c.lastRow) << c.categories;
}

TEST_F(ObjMatPresetsWindowTest, FiftySevenPresetsScrollOneRowAndTheLastCellsShowBlack)
{
    // Preset 3 has no picture, which lets the test tell a cell without a preset from a cell whose
    // preset has no picture.
    MakeCategory("Stones", 57, {3});
    MakeWindow();
    OpenCentred(kMaterialPresets);
    ASSERT_EQ(window_->CategoryName(), "Stones");
    ASSERT_EQ(window_->presets.size(), 57u);
    EXPECT_EQ(CellPixel(0), 0xFF000001u) << "cell 0 shows preset 1's picture";
    // Preset 3 has no picture: its cell stays empty until a scroll redraws it.

    // Holding "scrollDown": the first row step, then repeats after 20, 19, ... ticks until the
    // last row is reached; the steps past it change nothing.
    window_->waits.clear();
    // Far more polls than there are rows to go: only one step moves the grid, and the rest show
    // that the loop stays at the last row until the button is released.
    window_->heldPolls = 9;
    EXPECT_EQ(Send("scrollDown"), kStatusHandled);
    // firstVisible counts presets, not rows, so row 1 is 10.
    EXPECT_EQ(window_->firstVisible, 10) << "57 presets: the last first row is 1";
    EXPECT_EQ((std::vector<uint32_t>(window_->waits.begin(), window_->waits.begin() + 3)),
              (std::vector<uint32_t>{20, 19, 18}));
    // A cell shows preset firstVisible + cell + 1, as the ids start at 1: cell 0 gives 11, which
    // is 0x0B, and cell 46 gives 57, which is 0x39. Cells 47 to 49 would be presets 58 to 60,
    // which don't exist.
    EXPECT_EQ(CellPixel(0), 0xFF00000Bu) << "cell 0 now shows preset 11";
    EXPECT_EQ(CellPixel(46), 0xFF000039u) << "cell 46 shows preset 57";
    for (int32_t cell : {47, 48, 49})
        EXPECT_EQ(CellPixel(cell), CObjMatPresets::kEmptyCell) << cell;

    // Back up: row 0 is drawn from the library, and preset 3 without its picture is white.
    window_->waits.clear();
    // A single step, since the hold before has used up all nine polls. The empty waits below
    // depend on that.
    EXPECT_EQ(Send("scrollUp"), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 0);
    EXPECT_TRUE(window_->waits.empty()) << "no repeat without the button held";
    EXPECT_EQ(CellPixel(0), 0xFF000001u);
    // The scroll has redrawn the cell from the library, and a preset without a picture gets a
    // colour other than that of a cell beyond the last preset.
    EXPECT_EQ(CellPixel(2), CObjMatPresets::kUnreadableCell);
    EXPECT_EQ(CellPixel(10), 0xFF00000Bu) << "row 1 moved down from row 0";
    EXPECT_EQ(Send("scrollUp"), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 0) << "no row above the first";
}

TEST_F(ObjMatPresetsWindowTest, TwentyCategoriesScrollFromRowZeroToSixAndKeepTheirSelection)
{
    // The numbers are padded to two digits so that the sorted order is the numeric one and row n
    // shows category n as long as the list isn't scrolled.
    for (int i = 0; i < 20; ++i)
        MakeCategory("Cat" + std::string(i < 10 ? "0" : "") + std::to_string(i), 1);
    MakeWindow();
    OpenCentred(kMaterialPresets);
    EXPECT_EQ(window_->CategoryName(), "Cat00");
    // Fourteen rows are in view, so the last of them shows the fourteenth category, number 13.
    EXPECT_EQ(std::string(window_->CategoryText(13)->TxString()), "Cat13");
    // A category is picked by the name in the message's class field, not by its row.
    CUIMessage pick(CUIMessage::kUIMsgNotify, "category", "Cat02", "objmatpresets", CUIMessage::kMsgLocal);
    EXPECT_EQ(window_->DispatchUIMessage(&pick), kStatusHandled);
    EXPECT_EQ(window_->CategoryName(), "Cat02");
    EXPECT_EQ(window_->CategoryRow(), 2);
    // The mask drops the alpha byte. The selected row is drawn nearly black and the others grey,
    // and that colour is what marks the selection in the list.
    EXPECT_EQ(window_->CategoryText(2)->TxStyle()->Color().Get() & 0xFFFFFFu, 0x0A0A0Au);
    EXPECT_EQ(window_->CategoryText(3)->TxStyle()->Color().Get() & 0xFFFFFFu, 0x969696u);

    // Six steps reach the end; the surplus polls show that the offset stops there.
    window_->heldPolls = 40;
    EXPECT_EQ(Send("catscrollDown"), kStatusHandled);
    EXPECT_EQ(window_->CategoryOffset(), 6) << "20 categories: the first row stops at 6";
    EXPECT_EQ(std::string(window_->CategoryText(0)->TxString()), "Cat06");
    EXPECT_EQ(std::string(window_->CategoryText(13)->TxString()), "Cat19");
    // FindCategoryText searches the rows in view and FindCategoryFile the whole list of files. A
    // selected category can therefore be missing from the first and still be the open one.
    EXPECT_EQ(window_->FindCategoryText("Cat02"), -1) << "scrolled out of the list";
    EXPECT_EQ(window_->CategoryName(), "Cat02") << "the open category stays";
    window_->heldPolls = 0;
    // Without a held button the arrow moves exactly one row, from 6 to 5.
    EXPECT_EQ(Send("catscrollUp"), kStatusHandled);
    EXPECT_EQ(window_->CategoryOffset(), 5);
    EXPECT_EQ(window_->FindCategoryFile("cat07"), 7) << "file names compare without case or extension";
    EXPECT_EQ(window_->FindCategoryFile("Cat20"), -1);
}

// SetKind puts away the category row and first visible preset of the kind it leaves and brings
// back those of the kind it enters. The window isn't opened, so the values set here need no
// matching files.
TEST_F(ObjMatPresetsWindowTest, EachKindKeepsItsCategoryRowAndScrollPosition)
{
    MakeWindow();
    window_->SetKind(kObjectPresets);
    window_->SetCategoryRow(4);
    window_->firstVisible = 30;
    window_->SetKind(kMaterialPresets);
    // The materials haven't been shown yet, so they start at the top and don't take over the
    // objects' 4 and 30.
    EXPECT_EQ(window_->CategoryRow(), 0);
    EXPECT_EQ(window_->firstVisible, 0);
    window_->SetCategoryRow(2);
    window_->firstVisible = 10;
    window_->SetKind(kObjectPresets);
    EXPECT_EQ(window_->CategoryRow(), 4);
    EXPECT_EQ(window_->firstVisible, 30);
    window_->SetKind(kMaterialPresets);
    EXPECT_EQ(window_->CategoryRow(), 2);
    EXPECT_EQ(window_->firstVisible, 10);
}

TEST_F(ObjMatPresetsWindowTest, AClickOpensCentredAndAHeldButtonPicksUnderThePointer)
{
    MakeCategory("Stones", 12);
    MakeWindow();
    // "edit plopup" released within the ten ticks: centred and modal.
    window_->heldPolls = 0;
    EXPECT_EQ(Send("edit plopup"), kStatusHandled);
    EXPECT_EQ(window_->Kind(), kMaterialPresets);
    EXPECT_TRUE(window_->Visible());
    // One wait of ten ticks comes before the button is asked about; that wait is what separates a
    // click from a hold.
    EXPECT_EQ(window_->waits, (std::vector<uint32_t>{10}));
    EXPECT_EQ(Send("cancel"), kStatusHandled);
    EXPECT_FALSE(window_->Visible());
    EXPECT_EQ(window_->applied, 0);

    // Held: the window opens under the pointer; dragging over cell 4 and releasing there
    // applies it.
    window_->heldPolls = 1;
    // One held poll survives the ten ticks, so this opening takes the pop-up path at the pointer.
    // The window then stands up and left of 300, 300, and the scripted point 0, 0 is off its grid.
    window_->pointer = C2iVector(300, 300);
    window_->next = 0;
    window_->track.clear();
    window_->applied = 0;
    // The pointer positions are known once the window is placed: the script is filled then.
    window_->track = {C2iVector(0, 0)};
    // The whole pop-up runs inside this call: it opens, tracks and closes before returning, which
    // is why the window is hidden already on the next line.
    EXPECT_EQ(window_->OpenLibrary(kMaterialPresets), kNoErr);
    EXPECT_FALSE(window_->Visible());
    EXPECT_FALSE(window_->PopUpMode());
    EXPECT_EQ(window_->applied, 0) << "released off the grid: nothing is applied";

    window_->heldPolls = 1;
    window_->next = 0;
    window_->track = {};
    // The window is placed first because DesktopOfCell depends on where it stands. TrackPopUp is
    // then called directly, as OpenLibrary would place and track in one go and leave no room to
    // fill in the script.
    window_->PlaceWindow(true);
    // The pointer rests on the cell for two calls, and the third answers false: the release
    // happens over cell 4, which holds one of the twelve presets.
    window_->track = {DesktopOfCell(4), DesktopOfCell(4)};
    window_->next = 0;
    EXPECT_EQ(window_->TrackPopUp(), kNoErr);
    EXPECT_EQ(window_->applied, 1) << "released over a preset: it is applied";
}

// A requester is known by a name, the material it wants changed and a byte it reads afterwards.
// "ok" sets the byte and hands the material over, "cancel" does neither, and closing forgets the
// requester, so each round registers it anew.
TEST_F(ObjMatPresetsWindowTest, OkRepliesToTheRequesterAndCancelLeavesItsByteClear)
{
    MakeCategory("Stones", 3);
    MakeWindow();
    C3dMaterial* working = CreateMaterial();
    ASSERT_NE(working, nullptr);
    window_->SetWorkingMaterial(working);
    C3dMaterial* asking = CreateMaterial();
    ASSERT_NE(asking, nullptr);

    uint8_t changed = 0;
    // Opened on the textures on purpose, so that the change to the materials below must come from
    // the registration.
    OpenCentred(kTexturePresets);
    asking->SetName("Asking");
    window_->RegisterMaterialRequester("mat comp", asking, &changed);
    EXPECT_EQ(window_->Kind(), kMaterialPresets) << "a material is asked for from the materials";
    EXPECT_STREQ(window_->WorkingMaterial()->Name(), "Asking") << "starting from the requester's own";
    EXPECT_EQ(Send("cancel"), kStatusHandled);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(window_->RequesterName().empty()) << "the requester is forgotten at close";

    OpenCentred(kMaterialPresets);
    window_->RegisterMaterialRequester("mat comp", asking, &changed);
    EXPECT_EQ(Send("ok"), kStatusHandled);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(window_->applied, 0) << "the requester takes the choice, not the selection";
    EXPECT_TRUE(window_->LibraryChanged());

    // In animation mode the requester's material is keyed at the document's time.
    C3dDocument document;
    // With automatic keys on, handing over the material at time 2.0 must also record keys in its
    // timelines, not only set its values.
    document.SetAutoKey(true);
    document.Clock().SetAnimationTime(2.0);
    window_->document = &document;
    EXPECT_EQ(asking->Timelines().Count(), 0u);
    OpenCentred(kMaterialPresets);
    window_->RegisterMaterialRequester("mat comp", asking, &changed);
    // Changed on the window's working material, not on the requester's; the 0.4 reaches the other
    // only through "ok".
    window_->WorkingMaterial()->ValueChannel(kMatDiffuse).constantA = 0.4f;
    EXPECT_EQ(Send("ok"), kStatusHandled);
    EXPECT_FLOAT_EQ(asking->ValueChannel(kMatDiffuse).constantA, 0.4f);
    EXPECT_GT(asking->Timelines().Count(), 0u) << "keyed at the current time";
    // The document lives on this function's stack while the window lasts until TearDown, so the
    // pointer has to be cleared here.
    window_->document = nullptr;
    window_->SetWorkingMaterial(nullptr);
    delete asking;
}

// The deep texture editor asks for a texture: "add texture" opens the library modally with the
// editor as requester; OK tells the editor, which takes the chosen texture as its working texture
// and its components as the reset copies. Cancel leaves the editor's texture as it was.
TEST_F(ObjMatPresetsWindowTest, TheTextureEditorTakesTheTextureChosenInTheLibrary)
{
    MakeWindow();
    std::unique_ptr<CResourceEnv> dteEnv = OpenUiResourceFile(ObjMatWindowDataPath("dteditors"));
    ASSERT_TRUE(dteEnv && dteEnv->IsValid());
    CUIHostCanvas* made = nullptr;
    ASSERT_EQ(CreateDTE2(made, function_.get(), dteEnv.get(), CAppl::Appl()), kNoErr);
    // CreateDTE2 answers a base class pointer. The cast names its real class, and the unique_ptr
    // takes over its destruction.
    std::unique_ptr<CDTE2> editor(static_cast<CDTE2*>(made));
    editor->Working().SetDefaults();
    // One component at the start, against two in the library's texture, so the count alone tells
    // whether a texture was handed over.
    editor->Working().data.componentCount = 1;
    ASSERT_EQ(editor->EditTexture(nullptr), kNoErr);
    ASSERT_TRUE(editor->Visible());
    ASSERT_NE(window_->Texture(), nullptr);

    // "cancel" comes first: the editor must still have its single component afterwards, and that
    // same state is what the undo copy has to hold after "ok".
    for (const char* close : {"cancel", "ok"}) {
        CUIMessage add(CUIMessage::kUIMsgNotify, "add texture", "", "dte", CUIMessage::kMsgLocal);
        EXPECT_EQ(editor->DispatchUIMessage(&add), kStatusHandled);
        ASSERT_TRUE(window_->Visible()) << "the library opens for the editor";
        EXPECT_EQ(window_->RequesterName(), "dte");
        EXPECT_EQ(window_->Kind(), kTexturePresets);
        // The texture the library shows is the one chosen.
        window_->Texture()->data.componentCount = 2;
        // Component 1 is the second one, in use only because the count was raised to 2 just
        // before.
        window_->Texture()->data.components[1].noise.frequency[0] = 12.0f;
        window_->Texture()->SetResourceId(31);
        EXPECT_EQ(Send(close), kStatusHandled);
        EXPECT_FALSE(window_->Visible());
        if (std::string(close) == "cancel") {
            EXPECT_EQ(editor->Working().data.componentCount, 1) << "Cancel hands nothing over";
            continue;
        }
        EXPECT_EQ(editor->Working().data.componentCount, 2);
        EXPECT_EQ(editor->Working().data.components[1].noise.frequency[0], 12.0f);
        EXPECT_EQ(editor->Working().ResourceId(), 31) << "the preset's identity comes with it";
        EXPECT_EQ(editor->ResetCopy(1).noise.frequency[0], 12.0f);
        EXPECT_EQ(editor->ShownCount(), 2);
        EXPECT_EQ(editor->UndoCopy().data.componentCount, 1) << "the hand-over can be undone";
        // The editor has to take the flag back itself, or an old answer could be read as the reply
        // to its next request.
        EXPECT_EQ(editor->presetChosen, 0) << "the flag is cleared after the answer";
    }
    // The editor was built on function_ and dteEnv, and both are still there at this point.
    editor.reset();
}

// ---- Commands ------------------------------------------------------------------------------------

namespace {

// Replaces the dialogs and the folder menu with prepared answers and notes what each was asked. A
// test can then check which questions came up, and also that none did when a command is refused
// beforehand.
class CAskingObjMatPresets : public CScriptedObjMatPresets {
public:
    using CScriptedObjMatPresets::CScriptedObjMatPresets;
    std::vector<std::string> offered, told, confirmed;
    // One answer for both the new preset dialog and the delete confirmation.
    bool accept = true;
    std::string typedCategory;

protected:
    bool AskNewPreset(std::string& name, std::string& text) override
    {
        // The offered name is noted and left as it is, so a preset is stored under the name the
        // window suggested, with "typed" as its description.
        offered.push_back(name);
        text = "typed";
        return accept;
    }
    bool ConfirmDelete(const char* layout) override
    {
        confirmed.emplace_back(layout);
        return accept;
    }
    bool AskCategoryName(std::string& name) override
    {
        // Always answers as confirmed. Whether a name is acceptable is left to the window, which
        // is what the tests of bad names need.
        name = typedCategory;
        return true;
    }
    void NotifyMessage(const char* text) override { told.emplace_back(text); }
    intptr_t TrackFolderMenu(CMenu& menu) override
    {
        menuItems.clear();
        intptr_t chosen = 0;
        for (uint32_t i = 0; i < menu.Used(); ++i) {
            menuItems.emplace_back(menu.GetEntry(i)->Name());
            // The item is chosen by its name and answered by its identity. A name that isn't in
            // the menu leaves 0, so a misspelt choice shows up as no change of folder.
            if (menuItems.back() == choose)
                chosen = menu.GetEntry(i)->Identity();
        }
        return chosen;
    }

public:
    std::vector<std::string> menuItems;
    std::string choose;
};

// Runs the same fixture with the asking window in window_, so the inherited helpers such as Send
// and OpenCentred work on it unchanged.
class ObjMatPresetsCommandsTest : public ObjMatPresetsWindowTest {
protected:
    void MakeAskingWindow()
    {
        window_ = std::make_unique<CAskingObjMatPresets>(env_.get(), function_.get(), nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, CAppl::Appl());
        window_->SetPresetPlaces(Path("program"), {});
        ASSERT_EQ(window_->Setup(), kNoErr);
        window_->SetPresetLists({"Presets|Materials", "Presets|Objects", "Presets|Textures"}, {"Stock"});
    }
    // Valid only after MakeAskingWindow; a window from MakeWindow is of the class above and has
    // none of these fields.
    CAskingObjMatPresets& Asking() { return static_cast<CAskingObjMatPresets&>(*window_); }
    bool HasEntry(const char* type, int32_t id)
    {
        CResEntry entry;
        // Also false while no category is open, so a check that an entry is gone says something
        // only with a library present.
        return window_->Library() && window_->Library()->GetResEntry(CResRef(type, id), entry);
    }
    // The ids in the order of the preset table, which is the order of the cells.
    std::vector<int32_t> Ids()
    {
        std::vector<int32_t> ids;
        for (const auto& p : window_->presets)
            ids.push_back(p.id);
        return ids;
    }
};

} // namespace

TEST_F(ObjMatPresetsCommandsTest, NewPresetsAreOfferedTheirOwnNameOrTheNumberedDefault)
{
    MakeCategory("Stones", 3);
    MakeAskingWindow();
    OpenCentred(kMaterialPresets);
    C3dMaterial* material = CreateMaterial();
    ASSERT_NE(material, nullptr);
    window_->SetWorkingMaterial(material);
    struct {
        const char* name;
        // An empty name gets the numbered default, the name "New Default?" gets the bare word for
        // the kind, and any other name is offered as it is.
        const char* offered;
    } const cases[] = {{"", "Material Preset 3"}, {"New Default?", "Material"}, {"Basalt", "Basalt"}};
    for (const auto& c : cases) {
        material->SetName(c.name);
        EXPECT_EQ(window_->OfferedPresetName(), c.offered) << c.name;
    }
    // SetKind alone doesn't load another category, so the number stays 3 while the word before it
    // follows the kind.
    window_->SetKind(kTexturePresets);
    EXPECT_EQ(window_->DefaultPresetName(), "Texture Preset 3");
    window_->SetKind(kObjectPresets);
    EXPECT_EQ(window_->DefaultPresetName(), "Object Preset 3");
    window_->SetKind(kMaterialPresets);
    window_->SetWorkingMaterial(nullptr);
}

TEST_F(ObjMatPresetsCommandsTest, CamerasAndGroupsHoldingThemAreNotSaved)
{
    MakeAskingWindow();
    window_->SetKind(kObjectPresets);
    auto group = std::make_unique<C3dGroup>();
    auto middle = std::make_unique<C3dGroup>();
    auto camera = std::make_unique<C3dCamera>();
    ASSERT_EQ(group->AddChild(middle.get()), kNoErr);
    ASSERT_EQ(middle->AddChild(camera.get()), kNoErr);
    // The camera is two levels down, so the search has to go through nested groups. It looks at
    // what an object holds and not at the object itself, so a lone camera answers false and needs
    // its own check and message.
    EXPECT_TRUE(CObjMatPresets::HoldsCamera(group.get()));
    EXPECT_FALSE(CObjMatPresets::HoldsCamera(camera.get()));

    // The window's state is tested in three steps: hidden, open with nothing selected, and open
    // with an object that can't be saved.
    window_->SetFirstSelectedObject(nullptr);
    EXPECT_EQ(Send("add"), kNoErr) << "hidden: the window answers nothing";
    OpenCentred(kObjectPresets);
    EXPECT_EQ(Send("add"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 1) << "nothing selected";
    window_->SetFirstSelectedObject(group.get());
    EXPECT_EQ(Send("add"), kStatusHandled);
    window_->SetFirstSelectedObject(camera.get());
    EXPECT_EQ(Send("add"), kStatusHandled);
    // The order shows which test answered which object: the group first, then the camera itself.
    EXPECT_EQ(Asking().told, (std::vector<std::string>{"Groups/hierarchies with cameras cannot be saved into a preset!",
                                                       "Cameras cannot be saved into a preset!"}));
    EXPECT_TRUE(Asking().offered.empty()) << "no dialog, nothing written";

    // The object shown loses its trajectory bit while the window is open, and gets it back.
    C3dObject::SetObjectFlags(0x40, group.get(), true);
    // The bit is taken away at opening, so the window, still open from before, is closed and
    // opened again with the group as its object.
    window_->SetFirstSelectedObject(group.get());
    EXPECT_EQ(Send("cancel"), kStatusHandled);
    OpenCentred(kObjectPresets);
    EXPECT_EQ(group->Flags() & 0x40, 0u);
    EXPECT_EQ(Send("cancel"), kStatusHandled);
    EXPECT_EQ(group->Flags() & 0x40, 0x40u);
    // The window must not keep a pointer to the group past this test. The children are detached
    // below because each is owned by its own unique_ptr and must not go with its parent as well.
    window_->SetFirstSelectedObject(nullptr);
    (void)middle->RemoveChild(camera.get(), true);
    (void)group->RemoveChild(middle.get(), true);
}

TEST_F(ObjMatPresetsCommandsTest, AStoredMaterialTakesTheFirstMarkedPlaceWithItsPictureAndDescription)
{
    MakeAskingWindow();
    // Storing needs an open category; without one the answer is -43 and nothing is asked.
    EXPECT_EQ(window_->StorePreset("Loose", ""), -43) << "no category open";
    MakeCategory("Stones", 3);
    OpenCentred(kMaterialPresets);
    C3dMaterial* material = CreateMaterial();
    ASSERT_NE(material, nullptr);
    material->SetName("Granite");
    window_->SetWorkingMaterial(material);
    CImParms own;
    CImage picture(CImCreation(Spool(), 4, 4), own);
    (void)picture.SetIVs(CImVector(0xFF123456u));
    window_->SetPreviewImage(&picture);
    // The mark decides the place: the table 1, 2, 3 becomes 1, new, 2, 3, and the mark passes to
    // the new entry at index 1.
    window_->presets[1].marked = 1;
    // A picture of the document whose identity a picture of the category already has.
    {
        // Puts an entry with id 77 into the category beforehand, so that the document's picture of
        // the same id collides with it. Had it kept its id, storing it could have replaced the
        // picture already there.
        CResourceEntityStore store(window_->Library(), Spool());
        const uint8_t bytes[4] = {1, 2, 3, 4};
        ASSERT_EQ(store.WriteResEntry(CResRef(C3dImResRef::kType, 77), bytes, 4), kNoErr);
    }
    ASSERT_EQ(CreatePictureList(), kNoErr);
    auto* rock = new C3dCImage(nullptr);
    // The picture is in the program's list but isn't set on the material here; its id still has to
    // change, and not to 0.
    rock->id = 77;
    ASSERT_EQ(gPictureList->Add(rock, "rock.png"), kNoErr);

    EXPECT_EQ(Send("add"), kStatusHandled);
    EXPECT_NE(rock->id, 77) << "the stored material's pictures take identities of their own";
    EXPECT_NE(rock->id, 0);
    (void)gPictureList->Remove(rock);
    CPictureHolder::DropUse(rock);
    DestroyPictureList();
    ASSERT_EQ(Asking().offered, (std::vector<std::string>{"Granite"}));
    ASSERT_EQ(window_->presets.size(), 4u);
    // The new id isn't known in advance, so it is read from the place where the mark stood and
    // used to look up both entries.
    const int32_t id = window_->presets[1].id;
    EXPECT_EQ(window_->presets[1].marked, 1) << "the new preset stands where the mark was";
    EXPECT_EQ(Ids()[0], 1);
    EXPECT_EQ(Ids()[2], 2);
    EXPECT_TRUE(HasEntry("matprevcimage", id));
    CPresetDescription description;
    // Materials keep their description under "CPresetDescr", unlike the objects' and textures'
    // type names.
    ASSERT_EQ(ReadPresetDescription(window_->Library(), Spool(), "CPresetDescr", id, description), kNoErr);
    EXPECT_EQ(description.Name(), "Granite");
    EXPECT_EQ(description.Text(), "typed");
    // The picture is a local of this test, so the window lets go of it before the function ends.
    window_->SetPreviewImage(nullptr);
    window_->SetWorkingMaterial(nullptr);
}

TEST_F(ObjMatPresetsCommandsTest, MovingAPresetAnswersForItsPositionAndItsTable)
{
    MakeCategory("Stones", 3);
    MakeAskingWindow();
    // Before a category is open there is nothing to move and the call counts as done; with an open
    // but empty table, as at the end, the id is reported as not found.
    EXPECT_EQ(window_->MovePreset(1, 0), kNoErr) << "no table";
    OpenCentred(kMaterialPresets);
    struct {
        // Moving 3 to its present position 2 is allowed and changes nothing. Position 3 is one
        // past the last index, and id 9 doesn't exist; both failures leave the order alone.
        int32_t id, position, answer;
        std::vector<int32_t> after;
    } const cases[] = {
        {3, 0, kNoErr, {3, 1, 2}},
        {3, 2, kNoErr, {1, 2, 3}},
        {1, 3, kErrInvalidParameter, {1, 2, 3}},
        {9, 1, kErrNotFound, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        // Filled afresh for every case, as a successful move changes the table for the next one.
        window_->presets = {{1, 0}, {2, 0}, {3, 0}};
        EXPECT_EQ(window_->MovePreset(c.id, c.position), c.answer) << c.id << " to " << c.position;
        EXPECT_EQ(Ids(), c.after) << c.id << " to " << c.position;
    }
    window_->presets.clear();
    EXPECT_EQ(window_->MovePreset(1, 0), kErrNotFound) << "an empty table";
}

TEST_F(ObjMatPresetsCommandsTest, DeletingMarkedPresetsRemovesTheirPicturesAndDescriptions)
{
    MakeCategory("Stones", 3);
    MakeCategory("Single", 1);
    MakeAskingWindow();
    OpenCentred(kMaterialPresets);
    // "Single" sorts before "Stones", so it is the one opened, and the other has to be picked by
    // name.
    ASSERT_EQ(window_->CategoryName(), "Single");
    EXPECT_EQ(Send("delete"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 1) << "nothing marked";

    CUIMessage stones(CUIMessage::kUIMsgNotify, "category", "Stones", "objmatpresets", CUIMessage::kMsgLocal);
    ASSERT_EQ(window_->DispatchUIMessage(&stones), kStatusHandled);
    // Indices 0 and 2 are presets 1 and 3. They aren't neighbours, so removing the first must not
    // shift the second mark onto another preset.
    window_->presets[0].marked = window_->presets[2].marked = 1;
    EXPECT_EQ(Send("delete"), kStatusHandled);
    // One question covers all marked presets, and the earlier press with nothing marked asked
    // none.
    EXPECT_EQ(Asking().confirmed, (std::vector<std::string>{"delete preset"}));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2}));
    for (int32_t gone : {1, 3}) {
        EXPECT_FALSE(HasEntry("C3dBaseMaterial", gone)) << gone;
        EXPECT_FALSE(HasEntry("matprevcimage", gone)) << gone;
        EXPECT_FALSE(HasEntry("CPresetDescr", gone)) << gone;
    }
    EXPECT_TRUE(HasEntry("matprevcimage", 2));
    EXPECT_EQ(window_->firstVisible, 0);

    // Index 0 is preset 2 now, the only one left.
    window_->presets[0].marked = 1;
    EXPECT_EQ(Send("delete"), kStatusHandled);
    // Deleting the last preset also closes the category's table, so code that runs after a delete
    // has to expect a null library.
    EXPECT_EQ(window_->Library(), nullptr) << "the only preset gone: no table";
    EXPECT_TRUE(window_->presets.empty());
}

TEST_F(ObjMatPresetsCommandsTest, AProtectedPresetAndItsCategoryAreNotDeleted)
{
    MakeCategory("Stones", 2);
    MakeAskingWindow();
    std::vector<std::string> files(56);
    // The name list's entry 50 names the category that holds a protected preset; pointing it at
    // this file makes the protection apply here.
    files[50] = Folder() + "/Stones.mat";
    window_->SetPresetFileNames(files);
    OpenCentred(kMaterialPresets);
    ASSERT_STREQ(window_->ProtectedPresetName(), "Terranean");
    // Preset 2 carries the protected name.
    CPresetDescription description;
    description.SetName("Terranean");
    uint8_t record[kPresetDescriptionSize];
    description.Encode(record);
    CResourceEntityStore store(window_->Library(), Spool());
    // Writes a new description over the one of preset 2. The protection goes by this stored name,
    // not by the id.
    ASSERT_EQ(store.WriteResEntry(CResRef("CPresetDescr", 2), record, sizeof record), kNoErr);
    // Both are marked though only one is protected: that one stops the whole command, and preset 1
    // stays too.
    window_->presets[0].marked = window_->presets[1].marked = 1;
    EXPECT_EQ(Send("delete"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 1);
    EXPECT_EQ(window_->presets.size(), 2u);
    // Deleting the category would take the protected preset along, so it is refused with a beep as
    // well, before any question is asked.
    EXPECT_EQ(Send("catdelete"), kStatusHandled);
    EXPECT_EQ(window_->beeps, 2);
    EXPECT_TRUE(Asking().confirmed.empty());
    EXPECT_TRUE(fs::exists(Folder() + "/Stones.mat"));
}

TEST_F(ObjMatPresetsCommandsTest, CategoriesAreMadeOnlyAsPlainFilesOfTheFolderAndExistingOnesSelected)
{
    MakeCategory("Stones", 1);
    MakeCategory("Woods", 1);
    MakeAskingWindow();
    OpenCentred(kMaterialPresets);
    const auto before = window_->categoryFiles.size();
    // Either kind of slash is refused, and so is a double dot anywhere, even inside "x..y". The
    // message still counts as handled, and the file list keeps its length.
    for (const char* bad : {"../Escaped", "a/b", "a\\b", "..", "x..y"}) {
        Asking().typedCategory = bad;
        EXPECT_EQ(Send("catadd"), kStatusHandled) << bad;
        EXPECT_EQ(window_->categoryFiles.size(), before) << bad;
    }
    // From the stock folder "../Escaped" would land one level up, so that is where the test looks
    // for a stray file.
    EXPECT_FALSE(fs::exists(Path("program") + "/Presets/Materials/Escaped.mat"));

    // Lower case on purpose: the comparison ignores case, so "woods" selects "Woods" and makes no
    // second file beside it.
    Asking().typedCategory = "woods";
    EXPECT_EQ(Send("catadd"), kStatusHandled);
    EXPECT_EQ(window_->categoryFiles.size(), before) << "an existing category is selected, not made";
    EXPECT_EQ(window_->CategoryName(), "Woods");

    Asking().typedCategory = "Sands";
    EXPECT_EQ(Send("catadd"), kStatusHandled);
    EXPECT_TRUE(fs::exists(Folder() + "/Sands.mat"));
    EXPECT_EQ(window_->CategoryName(), "Sands");
    EXPECT_EQ(Send("catdelete"), kStatusHandled);
    EXPECT_FALSE(fs::exists(Folder() + "/Sands.mat"));
    // Of the names left, "Stones" and "Woods", the first in order is taken.
    EXPECT_EQ(window_->CategoryName(), "Stones") << "the first category is selected";
}

TEST_F(ObjMatPresetsCommandsTest, TheFolderMenuIsSortedAndAChosenFolderShowsItsFirstCategory)
{
    MakeCategory("Stones", 1);
    fs::create_directories(Path("program") + "/Presets/Materials/Alpha");
    MakeAskingWindow();
    OpenCentred(kMaterialPresets);
    ASSERT_EQ(window_->CategoryName(), "Stones") << "the default folder first";
    Asking().choose = "Alpha";
    EXPECT_EQ(Send("preset popup"), kStatusHandled);
    // The menu is sorted by name, though the window opened on the default folder and not on the
    // first item.
    EXPECT_EQ(Asking().menuItems, (std::vector<std::string>{"Alpha", "Stock"}));
    EXPECT_EQ(window_->CategoryName(), "Alpha") << "an empty folder gets a category of its name";
    EXPECT_EQ(window_->CategoryOffset(), 0);
    Asking().choose = "Stock";
    // The label and the arrow beside it are separate elements with separate messages, and both
    // lead to the same menu.
    EXPECT_EQ(Send("preset popup menu"), kStatusHandled);
    EXPECT_EQ(window_->CategoryName(), "Stones");
}

TEST_F(ObjMatPresetsWindowTest, ScreenshotOfThePresetLibrary)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // The display is opened only when a folder for the picture is given, so a normal run skips the
    // test without touching an X server.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    MakeCategory("Stones", 57, {3});
    MakeCategory("Woods", 2);
    MakeWindow();
    OpenCentred(kMaterialPresets);
    ASSERT_TRUE(window_->MoveTo(C2iVector(40, 30)));
    // Marked and clicked without Shift or Control, so that the photograph shows a picked preset
    // with its name, description and preview.
    window_->presets[4].marked = 1;
    (void)window_->ClickPresetGrid(4, false, false);
    for (size_t i = 0; i < window_->cells.size(); ++i)
        window_->DrawCellFrame(i, true);
    // The material's preview rendered to its end.
    for (int i = 0; i < 4000 && window_->previewScene && window_->previewScene->RaytracePreview().renderPending; ++i)
        (void)window_->PreviewHeartbeat();
    PhotographDialog(display, *window_, std::string(dir) + "/objmatpresets.png");
    XCloseDisplay(display);
}

namespace {

// The window on a real X server: clicks go through the server to the window.
class ObjMatPresetsDesktop : public xtest::CDesktop<ObjMatPresetsWindowTest> {
protected:
    // Screen position of the centre of an element given by its path, with "|" between parent and
    // child. The element's area is translated to the window and from there to the screen, so it
    // must be asked for after the window has been moved. An unknown path fails the test and gives
    // the centre of an empty area.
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

TEST_F(ObjMatPresetsDesktop, AClickPicksACellTheArrowScrollsACategoryOpensAndOkCloses)
{
    XTEST_NEEDS_SERVER(input_);
    MakeCategory("Stones", 57);
    MakeCategory("Woods", 2);
    MakeWindow();
    OpenCentred(kMaterialPresets);
    ASSERT_TRUE(window_->MoveTo(C2iVector(30, 30)));
    // Lets the events of the opening and the move be handled before positions are taken and clicks
    // sent.
    xtest::Pump(300);

    const POINT cell = Middle("preset grid|grid3");
    input_.Click(cell.x, cell.y);
    // The click travels through the server, so the result is waited for and not read at once. Cell
    // 3 holds preset 4, as ids start at 1.
    EXPECT_TRUE(xtest::PumpUntil([this] { return window_->CurrentPresetId() == 4; }));
    EXPECT_TRUE(window_->cells[3].marked);
    // With Shift held a click extends the marks to a range; with Control it toggles a cell.
    const POINT fifth = Middle("preset grid|grid5");
    input_.ClickHolding(XK_Shift_L, fifth.x, fifth.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return window_->cells[5].marked; }));
    // Runs one cell beyond the range on both sides: 3 to 5 must be marked and 2 and 6 must not.
    for (int32_t i = 2; i <= 6; ++i)
        EXPECT_EQ(window_->cells[size_t(i)].marked, i >= 3 && i <= 5) << i;
    const POINT fourth = Middle("preset grid|grid4");
    input_.ClickHolding(XK_Control_L, fourth.x, fourth.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !window_->cells[4].marked; }));
    EXPECT_TRUE(window_->cells[3].marked && window_->cells[5].marked) << "Control toggles one cell";

    // The arrow shows its pressed picture while it scrolls, and its own again after.
    CElement* arrow = nullptr;
    ASSERT_EQ(window_->HoElement()->FindByPathName("scrollParent|scrollDown", arrow), kNoErr);
    window_->watched = arrow;
    // One held poll means one wait after the first step, and so exactly one noted picture. With 57
    // presets the grid is already at its last row by then and stays at 10.
    window_->heldPolls = 1;
    const POINT down = Middle("scrollParent|scrollDown");
    input_.Click(down.x, down.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return window_->firstVisible == 10; }));
    EXPECT_EQ(window_->watchedLooks, (std::vector<int32_t>{1}));
    // The pressed picture has index 1 and the normal one 0; the arrow must be back at 0 once the
    // scroll is over.
    EXPECT_EQ(static_cast<CImElement*>(arrow)->IxImage()->Index(), 0);
    window_->watched = nullptr;
    window_->heldPolls = 0;

    // Rows count from 0, so this is the second category in order, "Woods".
    const POINT woods = Middle("category text1");
    input_.Click(woods.x, woods.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return window_->CategoryName() == "Woods"; }));
    EXPECT_EQ(window_->presets.size(), 2u);

    const POINT ok = Middle("ok");
    input_.Click(ok.x, ok.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !window_->Visible(); }));
}

// A process of its own: one X server per process.
class ObjMatPresetsFolderDesktop : public ObjMatPresetsDesktop {};

// A click on the folder name pops the sorted folder menu up at the pointer; "Alpha", its first
// item, chosen there shows that folder's category.
TEST_F(ObjMatPresetsFolderDesktop, TheFolderMenuOpensOnAClickAndSwitchesToTheChosenFolder)
{
    XTEST_NEEDS_SERVER(input_);
    MakeCategory("Stones", 1);
    fs::create_directories(Path("program") + "/Presets/Materials/Alpha");
    MakeWindow();
    OpenCentred(kMaterialPresets);
    ASSERT_EQ(window_->CategoryName(), "Stones");
    ASSERT_TRUE(window_->MoveTo(C2iVector(30, 30)));
    xtest::Pump(300);
    const POINT at = Middle("preset popup");
    // The window takes the pointer from the script and not from the server, so it has to be told
    // where the click will be, or the menu would open somewhere else.
    window_->pointer = C2iVector(at.x, at.y);
    bool switched = false;
    {
        // In place before the click, since the menu is up only while that click is being handled.
        // Item 0 is "Alpha", the first in order. The folder menu of this window class isn't
        // replaced, so a real one appears.
        xtest::CPopupMenuPick pick(input_, 0);
        input_.Click(at.x, at.y);
        switched = xtest::PumpUntil([this] { return window_->CategoryName() == "Alpha"; }, 6000);
    }
    ASSERT_TRUE(xtest::CPopupMenuPick::Picked()) << "the menu came up";
    // A few pixels of play are left for the menu's border.
    EXPECT_LE(std::abs(xtest::CPopupMenuPick::Menu().left - at.x), 4) << "at the pointer";
    EXPECT_TRUE(switched) << "the chosen folder's category";
}

TEST_F(ObjMatPresetsWindowTest, TheItemScrollerMovesByCellsAndTheTrackByPages)
{
    MakeCategory("Stones", 57);
    MakeCategory("Tall", 100);
    MakeWindow();
    OpenCentred(kMaterialPresets);
    ASSERT_EQ(window_->CategoryName(), "Stones");
    CElement* item = FindEditDialogElement(window_->HoElement(), "scroll item");
    ASSERT_NE(item, nullptr);
    // The last line inside the element. The item scroller has one element for both directions: the
    // upper half goes back and the lower half goes on.
    const int32_t lower = item->Location().Height() - 1;
    // Send carries no position, and here the position decides what the press does.
    auto press = [&](const char* name, C2iVector at) {
        CUIMessage m(CUIMessage::kUIMsgNotify, name, "", "objmatpresets", CUIMessage::kMsgLocal);
        m.SetXY1(at);
        return window_->DispatchUIMessage(&m);
    };
    EXPECT_EQ(press("scroll item", C2iVector(2, 0)), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 0) << "the upper half at the start does nothing";
    EXPECT_EQ(press("scroll item", C2iVector(2, lower)), kStatusHandled);
    // One cell on, not a row of ten. So cell 0 shows preset 2, and cell 49 shows 1 + 49 + 1 = 51,
    // which is 0x33.
    EXPECT_EQ(window_->firstVisible, 1);
    EXPECT_EQ(CellPixel(0), 0xFF000002u) << "the cells moved by one";
    EXPECT_EQ(CellPixel(49), 0xFF000033u) << "the new last cell shows preset 51";
    window_->waits.clear();
    window_->heldPolls = 20;
    EXPECT_EQ(press("scroll item", C2iVector(2, lower)), kStatusHandled);
    // From 1 to 8 takes seven steps, and the other polls change nothing. At 8 cell 48 shows 8 + 48
    // + 1 = 57, the last preset, and cell 49 is empty.
    EXPECT_EQ(window_->firstVisible, 8) << "57 presets, 50 cells: the last first cell is 8";
    // Steps by cells repeat from 30 ticks downwards, while the row arrows start at 20.
    EXPECT_EQ((std::vector<uint32_t>(window_->waits.begin(), window_->waits.begin() + 2)), (std::vector<uint32_t>{30, 29}));
    EXPECT_EQ(CellPixel(48), 0xFF000039u);
    EXPECT_EQ(CellPixel(49), CObjMatPresets::kEmptyCell);
    window_->heldPolls = 0;
    EXPECT_EQ(press("scroll item", C2iVector(2, 0)), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 7);

    // 100 presets: the last row is 5 and the thumb 164 high. A click below it aims a page on,
    // one above it a page back.
    CUIMessage tall(CUIMessage::kUIMsgNotify, "category", "Tall", "objmatpresets", CUIMessage::kMsgLocal);
    ASSERT_EQ(window_->DispatchUIMessage(&tall), kStatusHandled);
    ASSERT_EQ(window_->firstVisible, 0);
    CElement* thumb = FindEditDialogElement(window_->HoElement(), "scrollParent|scrollerParent");
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->Location().Height(), 164);
    // The last row is 10 rows less 5 in view, so a page of five rows reaches it in one press: 5 *
    // 10 = 50.
    EXPECT_EQ(press("scrollParent", C2iVector(12, 200)), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 50) << "five rows on, up to the last";
    EXPECT_EQ(thumb->Location().top, 60);
    // The thumb now covers 60 to 224, so 120 lies on it and 20 lies above it.
    EXPECT_EQ(press("scrollParent", C2iVector(12, 120)), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 50) << "on the thumb: no move";
    EXPECT_EQ(press("scrollParent", C2iVector(12, 20)), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 0);
    // Same height as the press that turned the page, but at x 2 in place of 12: the sideways
    // position counts too.
    EXPECT_EQ(press("scrollParent", C2iVector(2, 200)), kStatusHandled);
    EXPECT_EQ(window_->firstVisible, 0) << "outside the track's inner area";
}

TEST_F(ObjMatPresetsCommandsTest, ThePickedPresetsNameAndDescriptionAreEditedInPlace)
{
    MakeCategory("Stones", 3);
    MakeAskingWindow();
    OpenCentred(kMaterialPresets);
    C3dMaterial* material = CreateMaterial();
    ASSERT_NE(material, nullptr);
    window_->SetWorkingMaterial(material);
    // Editing needs a picked preset; until then the message isn't handled.
    EXPECT_EQ(Send("preset name"), kNoErr) << "no preset picked";

    const CiRect& cell = window_->cells[1].area;
    CUIMessage press(CUIMessage::kUIMsgNotify, "preset grid", "", "objmatpresets", CUIMessage::kMsgLocal);
    // The message names only the grid, and the window finds the cell from the position, here two
    // pixels inside cell 1, which is preset 2.
    press.SetXY1(C2iVector(cell.left + 2, cell.top + 2));
    ASSERT_EQ(window_->DispatchUIMessage(&press), kStatusHandled);
    ASSERT_EQ(window_->CurrentPresetId(), 2);
    auto* nameField = static_cast<CTxElement*>(FindEditDialogElement(window_->HoElement(), "preset name"));
    ASSERT_NE(nameField, nullptr);
    EXPECT_STREQ(nameField->TxString(), "Preset 2");
    EXPECT_TRUE(nameField->Visible());

    EXPECT_EQ(Send("preset name"), kStatusHandled);
    EXPECT_FALSE(nameField->Visible()) << "the edit stands in for the field";
    ASSERT_NE(window_->textEdits, nullptr);
    ASSERT_EQ(window_->textEdits->Used(), 2u) << "both fields have their edit from the set-up";
    // Index 0 is the edit of the name and index 1 that of the description. Both exist from the
    // set-up on and are only shown and hidden.
    CTextEdit* edit = *(*window_->textEdits)[0];
    EXPECT_TRUE(edit->IsVisible());
    EXPECT_FALSE((*(*window_->textEdits)[1])->IsVisible()) << "the description's stays hidden";
    (void)CEditControl::SetText(edit->Window(), "Slate");
    // A second press on the field must not start the edit over, or "Slate", which isn't committed
    // yet, would be lost.
    EXPECT_EQ(Send("preset name"), kStatusHandled) << "a press in the open edit goes on";
    // Committing carries the text to three places, all checked below: the field on screen, the
    // working material and the description stored in the category.
    EXPECT_EQ(window_->CommitTextEdits(), kNoErr);
    EXPECT_TRUE(nameField->Visible());
    EXPECT_STREQ(nameField->TxString(), "Slate");
    EXPECT_STREQ(material->Name(), "Slate");
    CPresetDescription description;
    ASSERT_EQ(ReadPresetDescription(window_->Library(), Spool(), "CPresetDescr", 2, description), kNoErr);
    EXPECT_EQ(description.Name(), "Slate");
    window_->SetWorkingMaterial(nullptr);
}

// Cuts the file at several lengths and then fills it with one byte value. The window may open
// fewer presets or none, but it must not show more than were written and must go on drawing and
// scrolling.
TEST_F(ObjMatPresetsWindowTest, ADamagedCategoryFileOpensAsNoneAtEveryLength)
{
    MakeCategory("Stones", 3);
    const std::string path = Folder() + "/Stones.mat";
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Makes sure that each of the fixed lengths below is a real cut and not the whole file.
    ASSERT_GT(bytes.size(), 700u);
    MakeWindow();
    OpenCentred(kMaterialPresets);
    ASSERT_EQ(window_->presets.size(), 3u);
    const int32_t description = int32_t(bytes.size()) - 200;
    for (size_t cut : {size_t(0), size_t(100), size_t(584), size_t(656), size_t(700), bytes.size() / 2,
                       size_t(description), bytes.size() - 1}) {
        {
            // Written anew from the full copy each time, so the cuts don't build on each other.
            // Length 0 leaves an empty file.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(cut));
        }
        (void)window_->SelectCategory("Stones");
        // How many presets survive a cut isn't fixed here, only that there are never more than the
        // three written.
        EXPECT_LE(window_->presets.size(), 3u) << cut;
        // Whatever opened draws and scrolls without a fault.
        (void)window_->BuildThumbnails();
        (void)window_->ScrollGridCells(C2iVector(0, 100), false);
    }
    // Garbage in place of the directory: a file of the right size with every byte 0xFF.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(bytes.size(), '\xFF');
    }
    // Here, unlike after a cut, the outcome is fixed: an error, no library and an empty table,
    // with nothing left from the category opened before.
    EXPECT_NE(window_->SelectCategory("Stones"), kNoErr);
    EXPECT_EQ(window_->Library(), nullptr);
    EXPECT_TRUE(window_->presets.empty());
}

TEST_F(ObjMatPresetsWindowTest, AChosenMaterialGoesOntoTheSelectionAsOneUndoableStep)
{
    C3dDocument document;
    C3dMaterial* chosen = CreateMaterial();
    ASSERT_NE(chosen, nullptr);
    chosen->SetName("Chosen");
    // A group holding an object, and a camera; both selected.
    auto group = std::make_unique<C3dGroup>();
    // A second group lies between the selected one and the cube, so the material has to go down
    // through more than one level.
    auto member = std::make_unique<C3dGroup>();
    auto inner = std::make_unique<C3dCube>();
    auto camera = std::make_unique<C3dCamera>();
    ASSERT_EQ(group->AddChild(member.get()), kNoErr);
    ASSERT_EQ(member->AddChild(inner.get()), kNoErr);
    inner->SetMaterial(CreateMaterial());
    camera->SetMaterial(CreateMaterial());
    auto* innerMaterial = dynamic_cast<C3dMaterial*>(inner->Material());
    auto* cameraMaterial = dynamic_cast<C3dMaterial*>(camera->Material());
    ASSERT_NE(innerMaterial, nullptr);
    ASSERT_NE(cameraMaterial, nullptr);
    innerMaterial->SetName("Own");
    cameraMaterial->SetName("Lens");
    for (C3dObject* selected : {static_cast<C3dObject*>(group.get()), static_cast<C3dObject*>(camera.get())})
        ASSERT_TRUE(document.SelectionTable().Grow(selected, 1));

    // A bare window is enough: applying works on the document and the working material and needs
    // no layout.
    CObjMatPresets window(kMaterialPresets, Spool(), CAppl::Appl());
    window.document = &document;
    window.SetWorkingMaterial(chosen);
    // The document window's current material becomes the applied one, and the objects'
    // information is refreshed.
    static C3dMaterial* sCurrent = nullptr;
    // Static, because the hooks below are lambdas that capture nothing; both are set again in the
    // test body so that a repeated run starts clean.
    static int32_t sApplied = 0;
    std::unique_ptr<C3dMaterial> current(CreateMaterial());
    sCurrent = current.get();
    sApplied = 0;
    // The hooks are shared by all windows of the class, so they are saved here and put back right
    // after the call.
    const CObjMatPresets::SSceneHooks savedHooks = CObjMatPresets::sSceneHooks;
    CObjMatPresets::sSceneHooks.currentMaterial = [] { return sCurrent; };
    CObjMatPresets::sSceneHooks.materialApplied = [] { ++sApplied; };
    EXPECT_EQ(window.ApplyMaterialToSelection(), kNoErr);
    CObjMatPresets::sSceneHooks = savedHooks;
    EXPECT_STREQ(current->Name(), "Chosen");
    // The refresh comes once for the whole selection, not once per object.
    EXPECT_EQ(sApplied, 1);
    EXPECT_STREQ(innerMaterial->Name(), "Chosen") << "the group's members take it";
    EXPECT_STREQ(cameraMaterial->Name(), "Lens") << "cameras never";
    EXPECT_EQ(document.UndoManager().Undo(), kNoErr);
    // The material is asked from the cube again, so the check holds whether undo put back the
    // former material object or only its contents.
    EXPECT_STREQ(dynamic_cast<C3dMaterial*>(inner->Material())->Name(), "Own") << "one step undoes it";

    // The material's picture joins the program's picture list under its name, once.
    ASSERT_EQ(CreatePictureList(), kNoErr);
    C3dCImage* rust = nullptr;
    ASSERT_EQ(NewPictureInList(Spool(), 2, 2, rust), kNoErr);
    std::snprintf(rust->name, sizeof rust->name, "%s", "Rust");
    CPictTexture* texture = NewPictTexture();
    ASSERT_NE(texture, nullptr);
    // The test's own reference keeps the texture alive after it is taken off the channel below,
    // until it is given up there.
    texture->Reference();
    texture->SetPicture(rust);
    chosen->SetChannelTexture(kMatDiffuseC, 0, texture);
    chosen->SetChannelMode(kMatDiffuseC, 0x10000000);
    // The list holds it under the file name it came from (none); the material's name is added
    // (with nothing selected: the picture step does not depend on the objects).
    document.UndoManager().ClearHistory();
    document.SelectionTable().RemoveAll();
    // The picture is in the list once so far, from NewPictureInList.
    ASSERT_EQ(gPictureList->Used(), 1u);
    // The first pass adds the entry and the second must find it: two entries both times, the new
    // one sharing the picture of the old.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(window.ApplyMaterialToSelection(), kNoErr);
        ASSERT_EQ(gPictureList->Used(), 2u) << pass;
        EXPECT_STREQ(gPictureList->GetEntry(1)->name, "Rust");
        EXPECT_EQ(gPictureList->GetEntry(1)->picture, rust);
    }
    EXPECT_TRUE(PictureListHasName(gPictureList, "Rust"));
    EXPECT_FALSE(PictureListHasName(gPictureList, "rust")) << "case counts";

    document.UndoManager().ClearHistory();
    document.SelectionTable().RemoveAll();
    // Taken off the channel before the test's reference is dropped, and deleted only if that was
    // the last one.
    chosen->SetChannelTexture(kMatDiffuseC, 0, nullptr);
    if (texture->Unreference())
        delete texture;
    window.SetWorkingMaterial(nullptr);
    (void)member->RemoveChild(inner.get(), true);
    (void)group->RemoveChild(member.get(), true);
    inner.reset();
    camera.reset();
    // Two entries share one picture, so the list is emptied from the front until nothing is left
    // and not by a fixed number of calls.
    while (gPictureList->Used() > 0)
        ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
    DestroyPictureList();
}

// Opening the window prepares the preview of its kind: the materials library shows the first
// selected object's material (the current material with nothing selected) on a shape, rendered
// from the heartbeat; the objects library shows a selected light lighting the preview's sphere.
TEST_F(ObjMatPresetsWindowTest, OpeningPreparesThePreviewOfTheKind)
{
    C3dDocument document;
    MakeCategory("Stones", 2);
    MakeWindow();
    window_->document = &document;
    // Static for the same reason as in the test before: the hook's lambda captures nothing.
    static C3dMaterial* current = nullptr;
    current = CreateMaterial();
    ASSERT_NE(current, nullptr);
    // An unusual value, so that finding 0.9 in the working material shows where it came from. The
    // selected object further down uses 0.7.
    current->ValueChannel(kMatDiffuse).constantA = 0.9f;
    const auto savedHook = CMaterialComposer::sDocumentHooks.currentMaterial;
    CMaterialComposer::sDocumentHooks.currentMaterial = [] { return current; };

    // Nothing selected: the current material.
    OpenCentred(kMaterialPresets);
    ASSERT_NE(window_->previewScene, nullptr);
    EXPECT_FLOAT_EQ(window_->WorkingMaterial()->ValueChannel(kMatDiffuse).constantA, 0.9f);
    C3dObject* shown = window_->previewScene->Previewed();
    ASSERT_NE(shown, nullptr);
    // The shape carries the working material itself and not a copy, so edits to it show in the
    // preview.
    EXPECT_EQ(shown->Material(), window_->WorkingMaterial());
    // The heartbeat renders the preview to its end, the bright material lit.
    for (int i = 0; i < 2000 && window_->previewScene->RaytracePreview().renderPending; ++i)
        ASSERT_EQ(window_->PreviewHeartbeat(), kNoErr);
    // The loop above also ends at its limit of 2000 beats, so this tells a finished picture from
    // one given up on.
    EXPECT_FALSE(window_->previewScene->RaytracePreview().renderPending);
    {
        // The lit sphere stands in the middle of the picture.
        CImage* image = window_->previewScene->Image();
        ASSERT_NE(image, nullptr);
        CHolder hold(image);
        const uint32_t middle =
            image->Get()[size_t(image->TotalRows() / 2) * image->UnitsPerRow() + image->UnitsPerRow() / 2].Get();
        // Takes red, green and blue one after the other; each has to reach 0x40, so a black or
        // strongly tinted pixel fails.
        for (int shift : {16, 8, 0})
            EXPECT_GE((middle >> shift) & 0xFFu, 0x40u) << std::hex << middle << ": the bright sphere is lit";
    }
    (void)Send("cancel");

    // A selected sphere: its own material.
    auto sphere = std::make_unique<C3dCube>();
    // The shape plays no part here; only the object's material is compared.
    sphere->SetMaterial(CreateMaterial());
    dynamic_cast<C3dMaterial*>(sphere->Material())->ValueChannel(kMatDiffuse).constantA = 0.7f;
    C3dObject::SetObjectFlags(C3dObject::kSelected, sphere.get(), true);
    // A selected object has both the flag and an entry in the document's table, so the test sets
    // the two together.
    ASSERT_TRUE(document.SelectionTable().Grow(sphere.get(), 1));
    OpenCentred(kMaterialPresets);
    EXPECT_FLOAT_EQ(window_->WorkingMaterial()->ValueChannel(kMatDiffuse).constantA, 0.7f);
    (void)Send("cancel");

    // The objects library with a light selected: the light lights the preview's own sphere.
    document.SelectionTable().RemoveAll();
    auto light = std::make_unique<C3dDistantLight>();
    C3dObject::SetObjectFlags(C3dObject::kSelected | 0x40, light.get(), true);
    ASSERT_TRUE(document.SelectionTable().Grow(light.get(), 1));
    OpenCentred(kObjectPresets);
    EXPECT_EQ(window_->previewScene->Previewed(), light.get());
    C3dObjectSpoolTable& table = window_->previewScene->ObjectTable();
    ASSERT_GE(table.Used(), 2u);
    // The light has no surface to show, so the preview's own sphere stands in its object table to
    // be lit. It is compared by address with the stock shape.
    EXPECT_EQ(*table.GetEntry(1), window_->previewScene->StockShape(FourCC("psph")));
    EXPECT_FALSE(light->Flags() & 0x40) << "cleared while the window shows it";
    (void)Send("cancel");
    EXPECT_TRUE(light->Flags() & 0x40) << "given back on closing";
    // The objects belong to the document and may go at any time once the window is closed, so
    // neither the previewed object nor the object table may still point at one.
    EXPECT_EQ(window_->previewScene->Previewed(), nullptr) << "the closed window holds no document object";
    for (uint32_t i = 0; i < window_->previewScene->ObjectTable().Used(); ++i)
        EXPECT_NE(*window_->previewScene->ObjectTable().GetEntry(i), light.get());

    // A path is drawn at once, not ray traced.
    document.SelectionTable().RemoveAll();
    auto path = std::make_unique<C3dPath>();
    C3dObject::SetObjectFlags(C3dObject::kSelected, path.get(), true);
    ASSERT_TRUE(document.SelectionTable().Grow(path.get(), 1));
    OpenCentred(kObjectPresets);
    EXPECT_EQ(window_->previewScene->Previewed(), path.get());
    // Right after opening, without a heartbeat, nothing is waiting to be rendered.
    EXPECT_FALSE(window_->previewScene->RaytracePreview().renderPending);
    (void)Send("cancel");

    // The window goes while the document and the selected objects still exist, as it has been
    // pointing at the document.
    window_.reset();
    document.SelectionTable().RemoveAll();
    CMaterialComposer::sDocumentHooks.currentMaterial = savedHook;
    (void)current->Unreference();
}

// A click on an object preset shows its object in the preview; "ok" puts it into the document,
// standing on the ground at the place of new objects.
TEST_F(ObjMatPresetsWindowTest, AClickedObjectPresetShowsInThePreviewAndOkAddsItToTheDocument)
{
    const std::string folder = Path("program") + "/Presets/Objects/Stock";
    fs::create_directories(folder);
    {
        // The enclosing block closes this environment before the window opens the same file.
        CResourceEnv env(CFileSp((folder + "/Balls.obp").c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                         "Vld6", "Vobp", nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                         CResourceEnv::kTablePriority, false);
        ASSERT_TRUE(env.IsValid());
        C3dBaseSys database;
        auto* sphere = NewValidEntity<C3dSphere>();
        ASSERT_EQ(database.Add(sphere), kNoErr);
        sphere->SetName("Ball");
        CObjMatPresets adding(kObjectPresets, Spool(), CAppl::Appl());
        adding.SetAddPresetTexts("Ball", "");
        SObjectPreset preset{nullptr, sphere, &adding};
        ASSERT_EQ(StoreObjectPreset(preset, &env), kNoErr);
    }
    C3dDocument document;
    ASSERT_TRUE(document.EngineInit());
    ASSERT_NE(document.Database(), nullptr);
    MakeWindow();
    window_->document = &document;
    const auto savedHooks = CObjMatPresets::sSceneHooks;
    static int added = 0;
    added = 0;
    // Stands in for the scene view: new objects go to the ground point 2, 0, 3, and the other hook
    // counts how often objects were added.
    CObjMatPresets::sSceneHooks.newObjectPosition = [](C3dVector& point) {
        point = C3dVector(2.0, 0.0, 3.0);
        return true;
    };
    CObjMatPresets::sSceneHooks.objectsAdded = [] { ++added; };

    OpenCentred(kObjectPresets);
    ASSERT_EQ(window_->presets.size(), 1u);
    // Applying before a click is no error; it just leaves the document and the count as they were.
    EXPECT_EQ(window_->AddObjectToScene(), kNoErr) << "nothing loaded yet: nothing added";
    EXPECT_EQ(added, 0);
    EXPECT_EQ(window_->ClickPresetGrid(0, false, false), kNoErr);
    C3dObject* shown = window_->PreviewObject();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(window_->previewScene->Previewed(), shown);
    // The scripted window only counts by default; here the preset really has to reach the
    // document.
    window_->applyForReal = true;
    EXPECT_EQ(Send("ok"), kStatusHandled);
    EXPECT_FALSE(window_->Visible());
    // The object has been handed over, so the window must not hold it any longer, or both would
    // claim it.
    EXPECT_EQ(window_->PreviewObject(), nullptr);
    EXPECT_EQ(added, 1);

    C3dObject* ball = nullptr;
    // Found by its name, as the document's database may hold other entities too.
    for (uint32_t i = 0; i < document.Database()->Count(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(document.Database()->Entity(i)); o && std::string(o->Name()) == "Ball")
            ball = o;
    ASSERT_NE(ball, nullptr) << "the preset's object is the document's now";
    C3dVector at;
    (void)ball->GetWorldPosition(at);
    const SBoundingBox& b = ball->WorldBounds();
    EXPECT_NEAR(at.x, 2.0, 1e-9);
    EXPECT_NEAR(at.z, 3.0, 1e-9);
    // The ground is at height 0 and the sphere's position is its centre, so it is raised by half
    // its height: a sphere 2 high would stand at y 1.
    EXPECT_NEAR(at.y, (b.max.y - b.min.y) * 0.5, 1e-6);

    window_.reset();
    CObjMatPresets::sSceneHooks = savedHooks;
}

// "preview options": the materials' and objects' menus change the preview's shape, view and
// drawing; the textures' menu toggles the bump and restarts the texture preview each time; a
// selected tree cannot stand in the materials preview as itself.
TEST_F(ObjMatPresetsWindowTest, PreviewOptionsChangeThePreview)
{
    C3dDocument document;
    MakeCategory("Stones", 1);
    MakeWindow();
    window_->document = &document;
    OpenCentred(kMaterialPresets);
    ASSERT_NE(window_->previewScene, nullptr);
    CPreviewObject& preview = *window_->previewScene;
    // One row per menu choice. The rows run in order on the same preview, so each expectation
    // includes what earlier choices left behind: the drawing value 0 set by "wfpw" still holds for
    // "pcyl".
    struct SCase {
        uint32_t choice;
        uint32_t shape;  // the preview's shape after (0: unchanged)
        bool closeUp;
        int32_t drawing;
    };
    const SCase cases[] = {
        {FourCC("pbox"), FourCC("pbox"), false, 1},
        {FourCC("pupc"), 0, true, 1},
        {FourCC("pnrm"), 0, false, 1},
        {FourCC("wfpw"), 0, false, 0},
        {FourCC("pcyl"), FourCC("pcyl"), false, 0},
    };
    for (const SCase& c : cases) {
        // Kept before the choice, so that rows with shape 0 can check that the shape did not
        // change.
        const uint32_t before = preview.ShapeCode();
        window_->previewChoice = c.choice;
        EXPECT_EQ(Send("preview options"), kStatusHandled);
        EXPECT_EQ(preview.ShapeCode(), c.shape ? c.shape : before) << c.choice;
        EXPECT_EQ(preview.closeUp, c.closeUp) << c.choice;
        EXPECT_EQ(window_->previewDrawing, c.drawing) << c.choice;
    }
    EXPECT_EQ(window_->rememberedShape, FourCC("pcyl")) << "the shape chosen last is remembered";
    EXPECT_TRUE(window_->disabledItems.empty());

    // A selected tree: its own shape is not offered.
    auto tree = std::make_unique<C3dTree>();
    C3dObject::SetObjectFlags(C3dObject::kSelected, tree.get(), true);
    ASSERT_TRUE(document.SelectionTable().Grow(tree.get(), 1));
    // No choice is made here; the menu is shown only to see which items it disables.
    window_->previewChoice = 0;
    EXPECT_EQ(Send("preview options"), kStatusHandled);
    EXPECT_EQ(window_->disabledItems, (std::vector<uint32_t>{FourCC("pact")}));
    // The ban belongs to that one menu; if it stayed, a later object of another kind would lose
    // the choice as well.
    EXPECT_TRUE(window_->allowActualShape) << "offered again afterwards";
    (void)Send("cancel");
    document.SelectionTable().RemoveAll();

    // Textures: 'bump' twice leaves the flag as it was and restarts the preview each time.
    OpenCentred(kTexturePresets);
    const int shownBefore = window_->menusShown;
    for (bool expected : {true, false}) {
        // Set to 0 by hand each round, so the 1 found afterwards can only come from a restart in
        // that round.
        window_->textureRestartStep = 0;
        window_->previewChoice = FourCC("bump");
        EXPECT_EQ(Send("preview options"), kStatusHandled);
        EXPECT_EQ(window_->textureBump, expected);
        EXPECT_EQ(window_->textureRestartStep, 1);
    }
    window_->previewChoice = FourCC("sphr");
    EXPECT_EQ(Send("preview options"), kStatusHandled);
    EXPECT_EQ(window_->textureShapeIndex, 2);
    // Two presses for the bump and one for the shape, each showing its menu once.
    EXPECT_EQ(window_->menusShown, shownBefore + 3);
    // The heartbeat draws the texture's rows over the whole preview.
    CImage* image = window_->previewScene->Image();
    ASSERT_NE(image, nullptr);
    (void)image->SetIVs(CImVector(0xFF123456u));
    // The picture was filled with one marker colour before; the beats draw it bit by bit, and 400
    // of them have to replace every pixel.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(window_->PreviewHeartbeat(), kNoErr);
    {
        CHolder hold(image);
        const size_t n = size_t(image->UnitsPerRow()) * image->TotalRows();
        size_t untouched = 0;
        // The comparison adds 1 for each pixel still in the marker colour.
        for (size_t i = 0; i < n; ++i)
            untouched += image->Get()[i].Get() == 0xFF123456u;
        EXPECT_EQ(untouched, 0u) << "of " << n;
    }
    (void)Send("cancel");
    // Destroyed here and not in TearDown, because the document it points at ends with this
    // function.
    window_.reset();
}
