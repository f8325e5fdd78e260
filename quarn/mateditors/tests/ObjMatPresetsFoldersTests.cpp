// The preset window's category folders on disk, its category scroller, the random texture
// preset and the selection rules of the preset grid.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/files/PresetFolders.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

namespace fs = std::filesystem;

// Every path goes through Path(), so the tests build their folder trees below the fixture's own
// folder. A tree has to exist before the window scans it, because nothing is looked up while
// Window() sets the places.
class ObjMatPresetsFoldersTest : public ResEnvTest {
protected:
    void MakeFolder(const std::string& relative) { fs::create_directories(Path(relative)); }
    // Creates a one-byte file, enough where only the name counts. The folder must have been made
    // first: an ofstream creates no directories and its failure would go unnoticed here.
    void Touch(const std::string& relative) { std::ofstream(Path(relative)) << "x"; }
    // A window of the kind over the test folder's "program" and "documents" folders.
    std::unique_ptr<CObjMatPresets> Window(int32_t kind)
    {
        auto window = std::make_unique<CObjMatPresets>(kind, Scratch(), CAppl::Appl());
        window->SetPresetPlaces(Path("program"), {Path("documents")});
        // The bar separates folder levels, so "Presets|Materials" stands for
        // program/Presets/Materials. There is one entry per kind, and the second list names the
        // category folder that is preferred at first.
        window->SetPresetLists({"Presets|Materials", "Presets|Objects", "Presets|Textures"}, {"Installed"});
        return window;
    }
};

} // namespace

TEST_F(ObjMatPresetsFoldersTest, CategoryFoldersAreFoundAndAnEmptyOneGetsItsLibrary)
{
    // Three category folders result: two below the program and one below the documents, where a
    // "Quarn" level comes in between. Only Installed holds files, so the others can show what
    // happens to an empty folder.
    MakeFolder("program/Presets/Materials/User");
    MakeFolder("program/Presets/Materials/Installed");
    MakeFolder("documents/Quarn/Presets/Materials/Rocks");
    Touch("program/Presets/Materials/Installed/Stones.mat");
    Touch("program/Presets/Materials/Installed/Clouds.mat.bak");

    auto window = Window(kMaterialPresets);
    ASSERT_EQ(window->ScanPresetFolders(), kNoErr);
    ASSERT_EQ(window->libraryFolders.size(), 3u);
    EXPECT_NE(window->libraryFolders[size_t(window->CurrentFolder())].find("Installed"), std::string::npos)
        << "the default folder is chosen first";
    // ".mat" may stand anywhere in a file name, so Clouds.mat.bak counts as a library. Only the
    // last extension is cut for display, which leaves "Clouds.mat".
    EXPECT_EQ(window->ShownCategories(), (std::vector<std::string>{"Clouds.mat", "Stones"}));
    EXPECT_FALSE(window->CategoryScrollerShown());

    // The empty folder of the documents gets a library named after it.
    window->SetCurrentFolder(2);
    // Index 2 is Rocks, since the documents' folders follow the program's. The scan itself creates
    // Rocks.mat there.
    ASSERT_EQ(window->ScanPresetFolders(), kNoErr);
    EXPECT_TRUE(fs::exists(Path("documents/Quarn/Presets/Materials/Rocks/Rocks.mat")));
    EXPECT_EQ(window->ShownCategories(), (std::vector<std::string>{"Rocks"}));
    // With no path given, the library of the current category is opened, here the Rocks.mat just
    // created. It holds no presets, which is no error.
    ASSERT_EQ(window->OpenLibraryFile(nullptr, true, CFile::kPermReadWrite), kNoErr) << "a library of no preset";
    EXPECT_NE(window->Library(), nullptr);
    EXPECT_TRUE(window->presets.empty());

    // A folder whose library cannot be made shows no category, and the scan still succeeds.
    MakeFolder("documents/Quarn/Presets/Materials/Shut/Shut.mat");
    window->SetCurrentFolder(3);
    ASSERT_EQ(window->ScanPresetFolders(), kNoErr);
    ASSERT_EQ(window->CurrentFolder(), 3);
    EXPECT_TRUE(window->categoryFiles.empty());

    // An index past the folders becomes 0, and so does the category offset.
    window->SetCurrentFolder(5);
    // Four folders exist by now, so 0 to 3 are valid and 5 is not. Offset 4 is likewise beyond
    // what a folder with so few libraries can scroll to.
    window->SetCategoryOffset(4);
    ASSERT_EQ(window->ScanPresetFolders(), kNoErr);
    EXPECT_EQ(window->CurrentFolder(), 0);
    EXPECT_EQ(window->CategoryOffset(), 0);

    // Without the kind's entry, or without any folder.
    auto lost = Window(kMaterialPresets);
    // A missing list entry and a missing folder are told apart. Without the entry the scan itself
    // fails; without a Textures folder the scan succeeds with no folders, and only opening a
    // library reports kErrNotFound.
    lost->SetPresetLists({}, {});
    EXPECT_EQ(lost->ScanPresetFolders(), kErrNotFound);
    auto textures = Window(kTexturePresets);
    ASSERT_EQ(textures->ScanPresetFolders(), kNoErr);
    EXPECT_TRUE(textures->libraryFolders.empty());
    EXPECT_EQ(textures->OpenLibraryFile(nullptr, false, CFile::kPermRead), kErrNotFound);
}

TEST_F(ObjMatPresetsFoldersTest, ARandomTexturePresetIsReadFromTheCurrentLibraryWhichClosesAgain)
{
    MakeFolder("program/Presets/Textures/Installed");
    {
        // The library lives in this block only, so the file is closed before the window opens it.
        auto library = Open("program/Presets/Textures/Installed/Noises.vlt");
        ASSERT_TRUE(library->IsValid());
        CResourceEntityStore store(library.get(), Scratch());
        for (int32_t i = 0; i < 3; ++i) {
            C3dTexture* t = NewTexture();
            ASSERT_NE(t, nullptr);
            t->SetResourceId(40 + i);
            // The scales 1, 2 and 3 tell the presets apart. The textures get no name of their own,
            // so the "Noise 2" expected below can only come from the description.
            t->scale = C3dVector(1.0 + i, 1.0, 1.0);
            ASSERT_EQ(t->AddResEntries(store), kNoErr);
            CPresetDescription d;
            d.SetName(("Noise " + std::to_string(i)).c_str());
            uint8_t record[kPresetDescriptionSize];
            d.Encode(record);
            // A description belongs to its texture by carrying the same id under its own resource
            // type.
            AddBytes(*library, CResRef("txtpresetdesc", t->ResourceId()),
                     std::string(reinterpret_cast<char*>(record), sizeof record));
            delete t;
        }
    }
    auto window = Window(kMaterialPresets);
    C3dTexture* texture = NewTexture();
    ASSERT_NE(texture, nullptr);
    // A seed whose first number lies in the last third picks the third preset.
    for (uint32_t seed = 1;; ++seed) {
        // The probe starts from the same seed as the shared generator, so it foretells the first
        // number drawn there. Any other draw from CRandom::gs between SetSeed and the call would
        // change the pick.
        CRndSeed probe;
        probe.SetSeed(seed);
        if (RandomPresetIndex(CRandom::uint32_(probe), 3) == 2) {
            CRandom::gs.SetSeed(seed);
            break;
        }
    }
    // The window is of the materials kind and has not scanned any folder, so the call has to find
    // the texture library by itself and then restore the window's state.
    ASSERT_EQ(window->ApplyRandomTexturePreset(texture), kNoErr);
    EXPECT_STREQ(texture->Name(), "Noise 2");
    EXPECT_DOUBLE_EQ(texture->scale.x, 3.0);
    EXPECT_EQ(window->Kind(), kMaterialPresets) << "the kind comes back";
    EXPECT_EQ(window->Library(), nullptr) << "the library is closed again";
    delete texture;
}

// Ctrl toggles one cell, a plain click selects one alone, Shift extends from the first selected
// cell, and a cell past the presets changes nothing.
TEST_F(ObjMatPresetsFoldersTest, GridClicksFollowTheSelectionRules)
{
    auto window = Window(kObjectPresets);
    for (int32_t i = 0; i < 8; ++i)
        window->presets.push_back({100 + i, 0});
    window->cells.resize(6);
    // Cell i now shows presets[i + 2], whose id is 102 + i. A click on cell 1 therefore selects
    // preset 103.
    window->firstVisible = 2;
    // Gives the marks of the six cells, a bar, then those of the eight presets. Both halves must
    // tell the same story, shifted by firstVisible.
    auto marked = [&] {
        std::string cells, entries;
        for (const auto& c : window->cells)
            cells += c.marked ? 'x' : '.';
        for (const auto& p : window->presets)
            entries += p.marked ? 'x' : '.';
        return cells + "|" + entries;
    };
    EXPECT_EQ(window->ClickPresetGrid(1, false, false), kNoErr);
    EXPECT_EQ(marked(), ".x....|...x....");
    EXPECT_EQ(window->CurrentPresetId(), 103);
    // The first selected preset is number 3 and cell 4 shows number 6, so presets 3 to 6 and cells
    // 1 to 4 become marked.
    EXPECT_EQ(window->ClickPresetGrid(4, false, true), kNoErr);
    EXPECT_EQ(marked(), ".xxxx.|...xxxx.") << "Shift: both ends and the cells between";
    EXPECT_EQ(window->ClickPresetGrid(2, true, false), kNoErr);
    EXPECT_EQ(marked(), ".x.xx.|...x.xx.") << "Ctrl toggles one";
    EXPECT_EQ(window->ClickPresetGrid(2, true, false), kNoErr);
    EXPECT_EQ(marked(), ".xxxx.|...xxxx.");
    EXPECT_EQ(window->ClickPresetGrid(0, false, false), kNoErr);
    EXPECT_EQ(marked(), "x.....|..x.....") << "a plain click leaves only that one";
    // Cell 6 lies past the six cells, and would stand for presets[8] where the last index is 7.
    // The click counts as handled and the old selection stays.
    EXPECT_EQ(window->ClickPresetGrid(6, false, false), kStatusHandled) << "past the presets shown";
    EXPECT_EQ(marked(), "x.....|..x.....");
    // A selection that lies before the cells shown extends to the click too.
    window->firstVisible = 4;
    // Assigning firstVisible does not touch the cells, so their old marks are removed by hand.
    // Preset 2 stays marked though no cell shows it; cell 1 now shows preset 5, and Shift marks 2
    // to 5, of which only 4 and 5 are visible.
    for (auto& c : window->cells)
        c.marked = false;
    EXPECT_EQ(window->ClickPresetGrid(1, false, true), kNoErr);
    EXPECT_EQ(marked(), "xx....|..xxxx..");
}

TEST(PresetFolders, ScansListFoldersAndLibrariesAndChooseTheDefault)
{
    // The process id keeps test runs going on at the same time out of each other's folders; what
    // an earlier run left under this name is removed first.
    const fs::path root = fs::temp_directory_path() / ("presetfolders" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "program/Presets/Materials/User");
    fs::create_directories(root / "program/Presets/Materials/Installed");
    fs::create_directories(root / "documents/Quarn/Presets/Materials/Rocks");
    // Two names pass the ".mat" filter and two do not: Notes.txt lacks it, and Upper.MAT differs
    // in case.
    for (const char* name : {"Stones.mat", "Clouds.mat.bak", "Notes.txt", "Upper.MAT"})
        std::ofstream(root / "program/Presets/Materials/Installed" / name) << "x";

    SPresetPlaces places{(root / "program").string(), "Presets|Materials", {(root / "documents").string()}, ""};
    std::vector<std::string> folders;
    ASSERT_EQ(FindPresetFolders(places, folders), kNoErr);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_NE(folders[2].find("Rocks"), std::string::npos) << "the documents' folders come after the program's";
    const int32_t chosen = DefaultPresetFolder(folders, "");
    ASSERT_GE(chosen, 0);
    EXPECT_NE(folders[size_t(chosen)].find("Installed"), std::string::npos);
    // A name that no folder has gives -1, so the result must be checked before it serves as an
    // index.
    EXPECT_EQ(DefaultPresetFolder(folders, "Missing"), -1);

    std::vector<std::string> files;
    ASSERT_EQ(ScanFolder(folders[size_t(chosen)], ".mat", false, files), kNoErr);
    ASSERT_EQ(files.size(), 2u) << "a substring test, case kept";
    EXPECT_NE(files[0].find("Clouds.mat.bak"), std::string::npos);
    EXPECT_NE(files[1].find("Stones.mat"), std::string::npos);
    // Emptied so that the entries of the scan above cannot be mistaken for results. A missing
    // folder is treated like one without libraries, not as an error.
    files.clear();
    EXPECT_EQ(ScanFolder((root / "missing").string(), ".mat", false, files), kNoErr);
    EXPECT_TRUE(files.empty());
    fs::remove_all(root);
}

TEST(PresetFolders, TheCategoryScrollerAndTheRandomPick)
{
    // The rows fit steps = files - 14 (at least 1), length = 220 - 4 x steps (at least 16) and
    // position = 10 + (214 - length) x offset / steps. For 20 files at offset 3 that is 6 steps,
    // length 196 and 10 + 18 x 3 / 6 = 19. With 10 files the single step counts as taken: 10 +
    // (214 - 216) = 8.
    const struct {
        uint32_t files;
        int32_t offset, length, position;
    } scrollers[] = {
        {20, 3, 196, 19},   // 6 steps, half way
        {20, 0, 196, 10},
        {20, 6, 196, 28},
        {10, 0, 216, 8},    // fewer than 15: one step, at its end
        {60, 0, 36, 10},    // 220 - 4 x 46
        {65, 51, 16, 208},  // at least 16
        {200, 0, 16, 10},
    };
    for (const auto& c : scrollers) {
        const SCategoryScroller s = LayoutCategoryScroller(c.files, c.offset);
        EXPECT_EQ(s.length, c.length) << c.files << " at " << c.offset;
        EXPECT_EQ(s.position, c.position) << c.files << " at " << c.offset;
    }
    // The results fit value x count / 2^32 rounded down: 0x80000000 with 10 gives 5, and the
    // largest value gives 9, so the index stays below the count. A count of 0 also gives 0, which
    // is then no valid index.
    EXPECT_EQ(RandomPresetIndex(0xFFFFFFFFu, 10), 9u);
    EXPECT_EQ(RandomPresetIndex(0, 10), 0u);
    EXPECT_EQ(RandomPresetIndex(0x80000000u, 10), 5u);
    EXPECT_EQ(RandomPresetIndex(0xFFFFFFFFu, 0), 0u);
}

namespace {

// Writes the entries in menu order as name/identity, joined by commas, so one comparison covers
// names, ids and sorting. The menu is held while its entries are read.
std::string ObjMatPresetsMenuText(CMenu& menu)
{
    std::string out;
    CHolder hold(&menu);
    for (uint32_t i = 0; i < menu.Used(); ++i)
        out += (i ? "," : "") + std::string(menu.GetEntry(i)->Name()) + "/" +
               std::to_string(menu.GetEntry(i)->Identity());
    return out;
}

} // namespace

// The texture preset menu: an item per library named after its file without the last
// extension, a sorted submenu of its presets named by their capitalised descriptions (31
// characters kept), the ids as identities; a second build replaces the first; the window's own
// library stays open. No library gives an empty menu and 0.
TEST_F(ObjMatPresetsFoldersTest, TheTexturePresetMenuListsEveryLibraryAndItsPresets)
{
    // No folder has been made yet, so there is no library to list. The empty menu still counts as
    // built and up to date.
    auto empty = Window(kMaterialPresets);
    ASSERT_EQ(empty->BuildTexturePresetMenu(), kNoErr);
    ASSERT_NE(empty->menu, nullptr);
    EXPECT_EQ(empty->menu->Used(), 0u);
    EXPECT_EQ(empty->menu->Identity(), 69);
    EXPECT_FALSE(empty->TexturePresetMenuOutOfDate());

    // A texture library of presets described by the names given, ids from firstId on; a name
    // starting with '!' gets a description record cut short.
    const auto library = [&](const char* file, const std::vector<std::string>& names, int32_t firstId) {
        // The file closes when the lambda returns, before a window reads it. A failing ASSERT
        // leaves only the lambda, not the test.
        auto env = Open(file);
        ASSERT_TRUE(env->IsValid());
        CResourceEntityStore store(env.get(), Scratch());
        int32_t id = firstId;
        for (const std::string& name : names) {
            C3dTexture* t = NewTexture();
            ASSERT_NE(t, nullptr);
            t->SetResourceId(id++);
            ASSERT_EQ(t->AddResEntries(store), kNoErr);
            CPresetDescription d;
            d.SetName(name.c_str());
            uint8_t record[kPresetDescriptionSize];
            d.Encode(record);
            AddBytes(*env, CResRef("txtpresetdesc", t->ResourceId()),
                     std::string(reinterpret_cast<char*>(record), name[0] == '!' ? 10 : sizeof record));
            delete t;
        }
    };
    MakeFolder("program/Presets/Textures/Installed");
    MakeFolder("program/Presets/Materials/Installed");
    library("program/Presets/Textures/Installed/Noises.vlt", {"wood", "Wood", "a very long description of a texture preset"}, 40);
    library("program/Presets/Textures/Installed/Rocks.old.vlt", {"granite", "!cut"}, 7);
    auto window = Window(kMaterialPresets);
    ASSERT_EQ(window->ScanPresetFolders(), kNoErr);
    // Building the menu has to go through the texture folders, so the material files are kept here
    // to show that the window gets its own list back.
    const std::vector<std::string> materialFiles = window->categoryFiles;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(window->BuildTexturePresetMenu(), kNoErr);
        EXPECT_EQ(ObjMatPresetsMenuText(*window->menu), "Noises/1,Rocks.old/2") << pass;
        ASSERT_EQ(window->menuEntries.size(), 2u);
        // Fetched anew in each pass, because a rebuild replaces the records and their submenus.
        auto* noises = dynamic_cast<CMenu*>(window->menuEntries[0].object);
        ASSERT_NE(noises, nullptr);
        // Sorting follows the capitalised names, not the ids: "wood" becomes "Wood" and ties with
        // preset 41, and the long text with id 42 comes first, cut after "te", its 31st character.
        EXPECT_EQ(ObjMatPresetsMenuText(*noises), "A very long description of a te/42,Wood/40,Wood/41");
        EXPECT_EQ(noises->Identity(), 1);
        // The lookup key is the address of the submenu's scrolling menu, and the answer points
        // into menuEntries, so it holds only until the records are rebuilt or cleared.
        EXPECT_EQ(window->TexturePresetRecord(reinterpret_cast<intptr_t>(&noises->ScrollingMenu())),
                  &window->menuEntries[0]);
        EXPECT_NE(window->menuEntries[1].text.find("Rocks.old.vlt"), std::string::npos);
        auto* rocks = dynamic_cast<CMenu*>(window->menuEntries[1].object);
        ASSERT_NE(rocks, nullptr);
        EXPECT_EQ(ObjMatPresetsMenuText(*rocks), "Granite/7") << "a damaged description is left out";
    }
    EXPECT_EQ(window->Kind(), kMaterialPresets);
    EXPECT_EQ(window->categoryFiles, materialFiles) << "the window keeps its own kind's files";

    // Clearing empties the menu but keeps the menu object, which is still asked for its count
    // below. It also marks the menu as out of date, unlike the empty menu built at the start.
    ASSERT_EQ(window->ClearTexturePresetMenu(), kNoErr);
    EXPECT_TRUE(window->TexturePresetMenuOutOfDate());
    EXPECT_TRUE(window->menuEntries.empty());
    EXPECT_EQ(window->menu->Used(), 0u);

    EXPECT_STREQ(MaterialPresetName(44), "Mile High Boulder");
    EXPECT_STREQ(MaterialPresetName(50), "Terranean");
    EXPECT_STREQ(MaterialPresetName(55), "Tropical Delight");
    // Not every number in the range has a name; a gap gives nullptr, which a caller must expect.
    EXPECT_EQ(MaterialPresetName(45), nullptr);
}
