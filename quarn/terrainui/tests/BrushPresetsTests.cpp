/*
 * Runs the brush preset library against real folders and list files, then compares the open list
 * and the files with what each command should leave. The open list is the global gBrushImageList,
 * shared by the library's commands and the helpers here, so each test makes its CBrushPatterns
 * before touching the list. A typical test fills the list, saves it, selects the category again to
 * read it back from its file, and compares the text made by Listing.
 */
#include "quarn/terrainui/BrushPresets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/material/3dCImage.h"
#include "tools/uires/UiArt.h"

namespace {

namespace fs = std::filesystem;

// An installation with the preset folders "Installed" and "Rocks" below "Presets/Brushes", and a
// user documents root with the folder "Mine".
class BrushPresetsTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        // The folders start without any list file, so a list found later was made by the library
        // or by the test itself.
        for (const char* dir : {"install/Presets/Brushes/Installed", "install/Presets/Brushes/Rocks",
                                "docs/Quarn/Presets/Brushes/Mine"})
            fs::create_directories(Path(dir));
        places_.installRoot = Path("install");
        // The bar separates folder levels: this is Presets/Brushes below the install root, and the
        // same below Quarn in the documents root.
        places_.presetDirectory = "Presets|Brushes";
        places_.documentsRoots = {Path("docs")};
    }

    // The file behind the category "Brush Presets" of the first folder. It is there once
    // InstalledLibrary has run.
    std::string Installed() const { return Path("install/Presets/Brushes/Installed/Brush Presets.vlp"); }

    // A picture of w x 1 pixels named name, given to the open list.
    void AddPicture(const char* name, uint32_t w, const char* description = "")
    {
        C3dCImage* picture = NewDocumentPicture(Scratch(), w, 1);
        ASSERT_NE(picture, nullptr);
        {
            CHolder hold(picture->Image(), true);
            ASSERT_TRUE(hold.IsHeld());
            // The pixels depend on the width: a picture 3 wide gets 0xFF000030, 0xFF000031 and
            // 0xFF000032, so pictures of different widths also differ in content.
            for (uint32_t i = 0; i < w; ++i)
                picture->Image()->Get()[i] = CImVector(0xFF000000u + w * 16 + i);
        }
        std::snprintf(picture->name, sizeof picture->name, "%s", name);
        ASSERT_EQ(gBrushImageList->Add(picture, name, description), kNoErr);
        // Gives up the use held here; the list keeps its own, so the picture stays alive.
        CPictureHolder::DropUse(picture);
    }

    // "name:width" per preset of the open list.
    static std::string Listing()
    {
        // Each entry shows the picture's name, the preset's name and the width, as in
        // "Rock/Rock:2". The two names are kept apart because protection and renaming can make
        // them differ.
        std::string out;
        for (int32_t i = 0; i < gBrushImageList->Count(); ++i) {
            const SBrushImageListEntry& e = gBrushImageList->At(i);
            out += std::string(i ? " " : "") + e.picture->name + "/" + e.name + ":" +
                   std::to_string(e.picture->Image()->UnitsPerRow());
        }
        return out;
    }

    // A library opened on the installed list holding "DefaultBrush", "Rock" and "Sand".
    std::unique_ptr<CBrushPatterns> InstalledLibrary()
    {
        auto library = std::make_unique<CBrushPatterns>(Scratch(), places_);
        EXPECT_EQ(library->ScanPresetFolders(), kNoErr);
        EXPECT_EQ(library->AddCategory("Brush Presets"), kNoErr);
        AddPicture("DefaultBrush", 1, "round");
        AddPicture("Rock", 2, "rough");
        AddPicture("Sand", 3);
        EXPECT_EQ(library->SaveCurrentList(), kNoErr);
        // Selecting the category again loads the saved file, so tests begin with what was stored
        // and not with what was added. The lower-case spelling also checks that case is ignored.
        EXPECT_EQ(library->SelectCategory("brush presets"), kNoErr);
        return library;
    }

    SBrushPresetPlaces places_;
};

} // namespace

TEST_F(BrushPresetsTest, FoldersListsAndAnEmptyListForAFolderWithoutOne)
{
    WriteFile("install/Presets/Brushes/Rocks/Granite.vlp.bak", "not a list");
    CBrushPatterns library(Scratch(), places_);
    ASSERT_EQ(library.ScanPresetFolders(), kNoErr);
    // Two installed folders come first and the user's folder last.
    ASSERT_EQ(library.Folders().size(), 3u);
    EXPECT_EQ(fs::path(library.Folders()[2]).filename(), "Mine");
    // "Installed" is the folder chosen first; it had no list and gets one named after it.
    EXPECT_EQ(library.CurrentFolder(), 0);
    EXPECT_EQ(library.ShownCategories(), std::vector<std::string>{"Installed"});
    EXPECT_TRUE(fs::exists(Path("install/Presets/Brushes/Installed/Installed.vlp")));

    // Only the extension makes a list: the backup copy beside it is none.
    EXPECT_EQ(library.ChooseFolder(1), kNoErr);
    EXPECT_EQ(library.ShownCategories(), std::vector<std::string>{"Rocks"});
    EXPECT_EQ(library.CurrentListName(), "Rocks");
    EXPECT_EQ(gBrushImageList->Count(), 0);

    // The emptied setting reaches only the second library and this test, since the fixture is
    // built anew for each test.
    places_.presetDirectory.clear();
    CBrushPatterns none(Scratch(), places_);
    EXPECT_EQ(none.ScanPresetFolders(), kErrNotFound);
    EXPECT_TRUE(none.Folders().empty());
    EXPECT_EQ(none.SelectCategory("Rocks"), kErrNotFound);
}

TEST_F(BrushPresetsTest, ListsAreWrittenWholeAndReadBackInOrder)
{
    auto library = InstalledLibrary();
    // The picture keeps the name "DefaultBrush" while the preset's own name has become
    // "DefaultBrush 01".
    EXPECT_EQ(Listing(), "DefaultBrush/DefaultBrush 01:1 Rock/Rock:2 Sand/Sand:3")
        << "in the installed list the descriptions may not take the protected name";
    EXPECT_EQ(gBrushImageList->At(1).description, "rough");
    // Identities count from 1 and positions from 0, so identity 3 is at position 2; an unknown
    // identity gives -1.
    EXPECT_EQ(gBrushImageList->FindById(3), 2);
    EXPECT_EQ(gBrushImageList->FindById(9), -1);
    // A save goes through a file with this extra ending, and none may be left behind once it has
    // succeeded.
    EXPECT_FALSE(fs::exists(Installed() + ".new"));
    // A file that is not a resource file is an empty category.
    WriteFile("install/Presets/Brushes/Installed/Junk.vlp", "this is not a resource file");
    // The file was written after the first scan, so the folders have to be scanned again before
    // the category can be selected.
    ASSERT_EQ(library->ScanPresetFolders(), kNoErr);
    EXPECT_EQ(library->SelectCategory("Junk"), kNoErr);
    EXPECT_EQ(gBrushImageList->Count(), 0);
}

TEST_F(BrushPresetsTest, TheInstalledDefaultBrushMeansTheCircularBrushAndIsProtected)
{
    auto library = InstalledLibrary();
    library->ClickCell(0, CBrushPatterns::kClickPlain);
    // With false the protected preset answers null, which stands for the circular brush; with true
    // the picture itself is returned.
    EXPECT_EQ(library->CurrentPattern(false), nullptr);
    EXPECT_EQ(library->CurrentPattern(true), gBrushImageList->At(0).picture);
    EXPECT_FALSE(library->CanEditTexts());
    EXPECT_FALSE(library->CanDeleteSelected());

    library->ClickCell(1, CBrushPatterns::kClickPlain);
    EXPECT_EQ(library->CurrentPattern(false), gBrushImageList->At(1).picture);
    EXPECT_EQ(library->ShownDescription(), "rough");
    // The toggle adds to the selection of cell 1, which gives two selected presets. One protected
    // member is enough to forbid deleting them all.
    library->ClickCell(0, CBrushPatterns::kClickToggle);
    EXPECT_EQ(library->SelectedCount(), 2);
    EXPECT_FALSE(library->CanDeleteSelected()) << "the protected preset is among the selection";

    // The same picture in another list is an ordinary brush.
    ASSERT_EQ(library->AddCategory("Copy"), kNoErr);
    ASSERT_EQ(library->ImportBrushList(Installed()), kNoErr);
    // Outside the installed list the picture is renamed to "defaultcpy" while the preset's name
    // stays, so a click on it yields a real pattern.
    EXPECT_EQ(Listing(), "defaultcpy/DefaultBrush 01:1 Rock/Rock:2 Sand/Sand:3");
    library->ClickCell(0, CBrushPatterns::kClickPlain);
    EXPECT_NE(library->CurrentPattern(false), nullptr);
    // Selecting the current category again empties and reloads the list. The pattern belonged to
    // the old contents, so it must not survive.
    EXPECT_EQ(library->SelectCategory("Copy"), kNoErr);
    EXPECT_EQ(library->CurrentPattern(true), nullptr) << "emptying the list forgets the pattern";
    EXPECT_EQ(gBrushImageList->Count(), 3) << "the import was saved";

    // Importing into the installed list keeps a single protected preset.
    ASSERT_EQ(library->SelectCategory("Brush Presets"), kNoErr);
    // The installed list imports its own file: three presets become six, and the second default
    // brush gets the copy's name.
    ASSERT_EQ(library->ImportBrushList(Installed()), kNoErr);
    EXPECT_EQ(Listing(), "DefaultBrush/DefaultBrush 01:1 Rock/Rock:2 Sand/Sand:3 "
                         "defaultcpy/DefaultBrush 01:1 Rock/Rock:2 Sand/Sand:3");
}

TEST_F(BrushPresetsTest, CategoryNamesStayPlainFileNamesInTheFolder)
{
    CBrushPatterns library(Scratch(), places_);
    ASSERT_EQ(library.ScanPresetFolders(), kNoErr);
    // Empty names, dot names and names with either kind of slash are refused. "../Escaped" would
    // otherwise land one folder up, which is the place checked below.
    for (const char* bad : {"", ".", "..", "../Escaped", "/", "a/b", "a\\b"})
        EXPECT_EQ(library.AddCategory(bad), kErrInvalidParameter) << bad;
    EXPECT_FALSE(fs::exists(Path("install/Presets/Brushes/Escaped.vlp")));
    // The one list is "Installed", made by the scan; none of the refused names added another.
    EXPECT_EQ(library.Lists().size(), 1u);

    ASSERT_EQ(library.AddCategory("Cliffs"), kNoErr);
    EXPECT_EQ(library.CurrentListName(), "Cliffs");
    AddPicture("Edge", 4);
    ASSERT_EQ(library.SaveCurrentList(), kNoErr);
    // An existing name, in any case, selects that category instead of emptying it.
    ASSERT_EQ(library.AddCategory("Installed"), kNoErr);
    ASSERT_EQ(library.AddCategory("CLIFFS"), kNoErr);
    EXPECT_EQ(Listing(), "Edge/Edge:4");

    // The current category, "Cliffs", is the one deleted, and the remaining one is selected in its
    // place.
    ASSERT_EQ(library.DeleteCategory(), kNoErr);
    EXPECT_EQ(library.ShownCategories(), std::vector<std::string>{"Installed"});
    EXPECT_EQ(library.CurrentListName(), "Installed");
}

TEST_F(BrushPresetsTest, AFailedRewriteLeavesTheListAsItWas)
{
    auto library = InstalledLibrary();
    // The temporary file cannot be made: a folder with something in it takes its name.
    fs::create_directories(Installed() + ".new/blocked");
    library->ClickCell(2, CBrushPatterns::kClickPlain);
    library->EditTexts("Dune", "");
    // Ok has to report the failed save. Selecting the category again then reads the old file,
    // where the preset is still "Sand" and not "Dune".
    EXPECT_NE(library->Ok(), kNoErr);
    ASSERT_EQ(library->SelectCategory("Brush Presets"), kNoErr);
    EXPECT_EQ(Listing(), "DefaultBrush/DefaultBrush 01:1 Rock/Rock:2 Sand/Sand:3");

    fs::remove_all(Installed() + ".new");
    library->ClickCell(2, CBrushPatterns::kClickPlain);
    // Both texts are longer than a stored description holds: 70 characters come back as 61 and 500
    // as 455.
    library->EditTexts(std::string(70, 'n'), std::string(500, 'd'));
    ASSERT_EQ(library->Ok(), kNoErr);
    ASSERT_EQ(library->SelectCategory("Brush Presets"), kNoErr);
    EXPECT_EQ(gBrushImageList->At(2).name, std::string(61, 'n'));
    EXPECT_EQ(gBrushImageList->At(2).description, std::string(455, 'd'));
}

TEST_F(BrushPresetsTest, OkKeepsThePatternCancelRestoresIt)
{
    auto library = InstalledLibrary();
    library->ClickCell(1, CBrushPatterns::kClickPlain);
    // Kept to compare the pointer later: Cancel has to bring back this very picture.
    C3dCImage* rock = library->CurrentPattern(false);
    ASSERT_EQ(library->Ok(), kNoErr);
    EXPECT_EQ(library->Result(), kNoErr);
    library->ClickCell(2, CBrushPatterns::kClickPlain);
    library->EditTexts("", "empty names are not stored");
    // Cell 2 was clicked after Ok, yet Cancel returns to the pattern that Ok accepted and clears
    // the selection.
    library->Cancel();
    EXPECT_EQ(library->Result(), kStatusCancelled);
    EXPECT_EQ(library->CurrentPattern(false), rock);
    EXPECT_EQ(library->SelectedCount(), 0);
    // The edit with an empty name was not stored, so the preset keeps its old name.
    EXPECT_EQ(gBrushImageList->At(2).name, "Sand");

    // Deleting the accepted pattern leaves nothing to restore.
    library->ClickCell(1, CBrushPatterns::kClickPlain);
    // The range runs from cell 1 to cell 2. It leaves out the protected cell 0, so deleting is
    // allowed.
    library->ClickCell(2, CBrushPatterns::kClickRange);
    ASSERT_TRUE(library->CanDeleteSelected());
    ASSERT_EQ(library->DeleteSelected(), kNoErr);
    EXPECT_EQ(library->CurrentPattern(true), nullptr);
    library->Cancel();
    // The accepted pattern was among the deleted presets. Cancel must not restore a pointer to a
    // picture the list has given up.
    EXPECT_EQ(library->CurrentPattern(true), nullptr);
    ASSERT_EQ(library->SelectCategory("Brush Presets"), kNoErr);
    EXPECT_EQ(Listing(), "DefaultBrush/DefaultBrush 01:1");
}

TEST_F(BrushPresetsTest, GridScrollsByWholeRows)
{
    struct Case {
        int32_t count, rows, thumb;
    };
    // The grid shows 50 presets, ten to a row, and each started row beyond them is one scroll
    // step: 51 and 60 need 1, 61 needs 2, 300 needs 25. The thumb loses 10 of the track's 214 per
    // step, so 2 steps leave 194, but it stops shrinking at 40, where 25 steps would make it
    // negative.
    for (const Case c : {Case{50, 0, 0}, Case{51, 1, 204}, Case{60, 1, 204}, Case{61, 2, 194}, Case{300, 25, 40}}) {
        CBrushPatterns library(Scratch(), places_);
        for (int32_t i = 0; i < c.count; ++i)
            AddPicture("p", 1);
        EXPECT_EQ(library.ScrollRows(), c.rows) << c.count;
        EXPECT_EQ(library.GridThumbHeight(), c.thumb) << c.count;
        // A jump far past the end stops at the last step: 61 presets stop at step 2, with preset
        // 20 as the first one shown.
        library.ScrollGrid(100);
        EXPECT_EQ(library.FirstPreset(), c.rows * 10) << c.count;
        if (c.rows) {
            // At the last step the thumb touches the end of the track, which starts at 10: a thumb
            // of 204 sits at 20, one of 40 at 184.
            EXPECT_EQ(library.GridThumbTop(), 10 + 214 - c.thumb) << c.count;
        }
        // One step back moves by ten presets; with nothing to scroll, the first preset stays 0.
        library.ScrollGrid(-1);
        EXPECT_EQ(library.FirstPreset(), std::max(0, c.rows * 10 - 10)) << c.count;
        // Cells past the end take no clicks.
        library.ScrollGrid(-100);
        library.ClickCell(std::min(c.count, 49), CBrushPatterns::kClickPlain);
        EXPECT_EQ(library.SelectedCount(), c.count > 49 ? 1 : 0) << c.count;
    }
}

TEST_F(BrushPresetsTest, AddedPictureFilesBecomeGreyPresetsOfTheList)
{
    CBrushPatterns library(Scratch(), places_);
    ASSERT_EQ(library.ScanPresetFolders(), kNoErr);
    ASSERT_EQ(library.AddCategory("Stones"), kNoErr);
    uires::SPixels red;
    red.width = 3;
    red.height = 2;
    // Six pixels for 3 by 2, all pure red. Their channels differ before the import, so equal
    // channels afterwards prove the conversion to grey.
    red.argb.assign(6, 0xFFFF0000u);
    ASSERT_TRUE(uires::WritePng(Path("Pebble.png"), red));
    ASSERT_EQ(library.AddBrushPicture(Path("Pebble.png")), kNoErr);
    ASSERT_EQ(library.SelectCategory("Stones"), kNoErr) << "the list was saved";
    EXPECT_EQ(Listing(), "Pebble/Pebble:3");
    CImage* image = gBrushImageList->At(0).picture->Image();
    CHolder hold(image);
    ASSERT_TRUE(hold.IsHeld());
    const uint32_t pixel = image->Get()[0].Get();
    // Red and green are each compared with blue, which together shows that all three are equal.
    EXPECT_EQ((pixel >> 16) & 0xFF, pixel & 0xFF) << "made grey";
    EXPECT_EQ((pixel >> 8) & 0xFF, pixel & 0xFF);

    WriteFile("notes.png", "not a picture");
    // A file that is no picture and a missing file give different errors, and neither adds a
    // preset.
    EXPECT_EQ(library.AddBrushPicture(Path("notes.png")), kErrInvalidFormat);
    EXPECT_EQ(library.AddBrushPicture(Path("missing.png")), kErrFileNotFound);
    EXPECT_EQ(gBrushImageList->Count(), 1);

    // A new brush picture: 8 x 8, appended under its own name with an empty second text.
    C3dCImage* made = nullptr;
    // NewBrushImage appends the picture itself, so the count is 2 without a separate call.
    ASSERT_EQ(NewBrushImage(*gBrushImageList, made), kNoErr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Image()->UnitsPerRow(), 8u);
    EXPECT_EQ(made->Image()->TotalRows(), 8u);
    ASSERT_EQ(gBrushImageList->Count(), 2);
    EXPECT_EQ(gBrushImageList->At(1).picture, made);
    std::snprintf(made->name, sizeof made->name, "%s", "Own");
    // A null name falls back to the picture's name, here "Own". The same picture is appended
    // again, so a list may hold it more than once.
    EXPECT_TRUE(AppendBrushImage(*gBrushImageList, "second", made, nullptr));
    EXPECT_EQ(gBrushImageList->At(2).name, "Own") << "the picture's own name";
    EXPECT_EQ(gBrushImageList->At(2).description, "second");
    EXPECT_TRUE(AppendBrushImage(*gBrushImageList, nullptr, made, "Given"));
    EXPECT_EQ(gBrushImageList->At(3).name, "Given");
    // A null picture is refused even with a name given, and the count stays at 4.
    EXPECT_FALSE(AppendBrushImage(*gBrushImageList, nullptr, nullptr, "None"));
    EXPECT_EQ(gBrushImageList->Count(), 4);
    // Nothing is selected: there is nothing to save.
    EXPECT_EQ(library.SaveBrushList(), kNoErr);
}

TEST_F(BrushPresetsTest, WithoutCategoriesTheListCommandsHaveNothingToDo)
{
    // No scan has run, so there is no category: opening and importing answer that they are
    // handled, and saving succeeds with nothing written.
    CBrushPatterns library(Scratch(), places_);
    EXPECT_EQ(library.OpenBrushList(), kStatusHandled);
    EXPECT_EQ(library.ImportBrushImage(), kStatusHandled);
    EXPECT_EQ(library.SaveBrushList(), kNoErr);
}

TEST_F(BrushPresetsTest, ABrushPictureWithoutADescriptionJoinsTheListWithTwoEmptyTexts)
{
    CBrushPatterns library(Scratch(), places_);
    auto env = Open("bare.vlp");
    ASSERT_TRUE(env->IsValid());
    C3dCImage* picture = NewDocumentPicture(Scratch(), 3, 1);
    ASSERT_NE(picture, nullptr);
    std::snprintf(picture->name, sizeof picture->name, "%s", "Pebble");
    // Only the picture is stored under number 7. Its description is left out on purpose and
    // follows at the end of the test.
    ASSERT_EQ(StorePresetPicture(env.get(), picture, 7), kNoErr);
    CPictureHolder::DropUse(picture);

    gBrushImageList->Clear();
    ASSERT_EQ(LoadBrushPictureResource(CResRef(kBrushPictureType, 7), gBrushImageList, env.get(), Scratch()), kNoErr);
    ASSERT_EQ(gBrushImageList->Count(), 1);
    const SBrushImageListEntry& entry = gBrushImageList->At(0);
    // The preset's name is empty because it comes from the missing description; the picture's name
    // comes from its own resource.
    EXPECT_EQ(entry.name, "");
    EXPECT_EQ(entry.description, "");
    EXPECT_STREQ(entry.picture->name, "Pebble") << "named after its resource";
    EXPECT_EQ(entry.picture->id, 7) << "the stored identity";
    EXPECT_EQ(entry.picture->users, 1) << "the list's use";
    EXPECT_EQ(entry.picture->Image()->UnitsPerRow(), 3u);
    // A picture that is not there: 9 and the list as it was.
    EXPECT_EQ(LoadBrushPictureResource(CResRef(kBrushPictureType, 8), gBrushImageList, env.get(), Scratch()),
              kErrOutOfMemory);
    EXPECT_EQ(gBrushImageList->Count(), 1);

    // The description itself: 6 and two empty texts without one; its texts once it is stored.
    std::string name = "x", second = "y";
    EXPECT_EQ(ReadBrushDescription(name, 7, env.get(), Scratch(), second), kErrNotFound);
    EXPECT_EQ(name, "");
    EXPECT_EQ(second, "");
    // The description is stored under the same number as the picture, 7, which is how the two
    // belong together. It is encoded into a record of fixed size first.
    CPresetDescription description;
    description.SetName("Pebble brush");
    description.SetText("round and grey");
    uint8_t record[kPresetDescriptionSize];
    description.Encode(record);
    CResourceEntityStore store(env.get(), Scratch());
    ASSERT_EQ(store.WriteResEntry(CResRef(kBrushDescriptionType, 7), record, kPresetDescriptionSize), kNoErr);
    EXPECT_EQ(ReadBrushDescription(name, 7, env.get(), Scratch(), second), kNoErr);
    EXPECT_EQ(name, "Pebble brush");
    EXPECT_EQ(second, "round and grey");
}
