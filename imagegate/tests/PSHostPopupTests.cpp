// The plug-in choice menus: built from a folder of plug-ins scanned through the test's module
// provider, their items and commands, the choice turned back into a plug-in name, and the menu
// shown at the pointer and answered with the keys a person presses.

#include "imagegate/psplugins/PSHostPopup.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "imagegate/tests/PSPluginFakes.h"
#include "platform/FileDialogs.h"
#include "platform/tests/PopupMenuKeys.h"

namespace {

// The mark as a string, so that a category, the mark and a name can be joined with plus.
const std::string kPSPopupMark(1, kPlugInCategoryMark);
int gPSPopupActionCalls = 0;

int32_t PSPopupAction(intptr_t argument, sPopupMenuSpec* spec, char* name, int32_t size)
{
    ++gPSPopupActionCalls;
    // The answer shows which arguments came: the argument, then 100 for the menu description, 1000 for the
    // name, 10000 for its size.
    return int32_t(argument) + (spec ? 100 : 0) + (name && name[0] ? 1000 : 0) + (size > 0 ? 10000 : 0);
}

// The chooser is a plain function pointer, so the test passes it the folder through this global.
std::string gPSPopupChosenFolder;
platform::FileDialogAnswer PSPopupFolderChooser(platform::FileDialogRequest& request)
{
    // Any request other than one for a folder is answered as cancelled, so a wrong kind of dialog
    // shows up as a failed choice.
    if (request.kind != platform::FileDialogKind::Folder)
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gPSPopupChosenFolder.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// Fills a folder with six plug-ins and scans it into the library's plug-in registry. That registry
// is shared and outlives the test, so it is reset before and after.
class PSHostPopupTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        ::mkdir(Path("plug").c_str(), 0755);
        // The last argument is the category. Zoom and Motion spell theirs with different case to
        // show that both land in one submenu, and Plain has none, so it gets no submenu.
        File("plug/zoom.8bf", PSRegPipl("8BFM", "Zoom", "Blur"));
        File("plug/motion.8bf", PSRegPipl("8BFM", "Motion", "blur"));
        File("plug/edges.8bf", PSRegPipl("8BFM", "Edges", "Sharpen"));
        File("plug/plain.8bf", PSRegPipl("8BFM", "Plain"));
        File("plug/scan.8ba", PSRegPipl("8BAM", "Scanner"));
        File("plug/cam.8ba", PSRegPipl("8BAM", "Camera"));
        registry().Reset();
        // The provider and the folders must be in place before the rescan, which finds the files
        // and reads their resources through them.
        registry().SetModuleProvider(&modules);
        registry().SetFolders(Path("plug").c_str(), "");
        ASSERT_EQ(registry().Rescan(), kNoErr);
        CImageGate_PSHostPopup::Construct_PopupMenuSpec(&spec);
        gPSPopupActionCalls = 0;
    }
    void TearDown() override
    {
        // Built menus stay registered for their spec, so they are destroyed while the spec member
        // still exists.
        CImageGate_PSHostPopup::DestroyPopupMenus();
        // The registry holds a pointer to the fixture's own modules, which go away with it, so the
        // pointer is withdrawn first.
        registry().SetModuleProvider(nullptr);
        registry().Reset();
        TestFolder::TearDown();
    }
    static CPlugInRegistry& registry() { return LibraryPlugInRegistry(); }
    // The file on disk is only a two-byte stub for the scan to find. Its resource comes from the
    // module provider, which looks it up under the same full path.
    void File(const std::string& name, const std::string& pipl)
    {
        WriteFile(name, "MZ");
        modules.files[Path(name)] = {{"PIPL", {pipl}}};
    }
    // Only as many entries as the list holds are overwritten and the rest keep their earlier
    // content. Lists therefore finish with the end entry, which stops the build before any
    // leftovers.
    void Entries(std::initializer_list<sPopupMenuEntry> entries)
    {
        int i = 0;
        for (const auto& e : entries)
            spec.entries[i++] = e;
    }
    static sPopupMenuEntry Plugins(int32_t type, uint32_t kind) { return {type, kind}; }
    static sPopupMenuEntry Type(int32_t type) { return {type}; }
    static sPopupMenuEntry Action(int32_t count, const char* text = "Act")
    {
        sPopupMenuEntry e{kPopupActionItem};
        e.text = text;
        e.action = &PSPopupAction;
        e.argument = 7;
        e.argumentCount = count;
        return e;
    }
    // A failed lookup gives an empty string, so comparing with the expected text also covers a
    // missing item.
    static std::string Text(PopupMenuHandle menu, int32_t item)
    {
        char text[256];
        return MenuItemText(menu, item, text, sizeof text) == 0 ? text : "";
    }
    // The query's success tells whether the command exists; the checked state it returns is not
    // used.
    static bool HasCommand(PopupMenuHandle menu, int32_t command)
    {
        bool checked = false;
        return menu->menu.IsChecked(CScrollingMenu::kQueryGet, command, &checked);
    }

    PSRegFakeModules modules;
    sPopupMenuSpec spec;
};

} // namespace

TEST_F(PSHostPopupTest, EntriesGiveItemsNumberedInTheirMenuWithCommandsOfMenuAndItem)
{
    sPopupMenuEntry text{kPopupTextItem};
    text.text = "T";
    // Traced through: the first separator has nothing above it and gives no item, Camera and
    // Scanner are items 1 and 2, the plain separator is 3, and the next one is dropped because it
    // would follow it. Type 99 gives nothing, the text is item 4, and no export plug-in exists.
    Entries({Type(kPopupSeparatorIfNeeded), Plugins(kPopupPlugInItems, kPlugInAcquire), Type(kPopupSeparator),
             Type(kPopupSeparatorIfNeeded), Type(99), text, Plugins(kPopupPlugInItems, kPlugInExport),
             Type(kPopupEnd)});
    PopupMenuHandle menu = nullptr;
    ASSERT_EQ(CImageGate_PSHostPopup::BuildPopupMenu(&spec, menu), kNoErr);
    ASSERT_TRUE(menu);
    // A pair of -1 marks an entry that gave no item. The end entry gets 5, one past the last item.
    const struct {
        int32_t first, last;
    } expected[] = {{-1, -1}, {1, 2}, {3, 3}, {-1, -1}, {-1, -1}, {4, 4}, {-1, -1}, {5, 5}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(spec.entries[i].firstItem, expected[i].first) << "entry " << i;
        EXPECT_EQ(spec.entries[i].lastItem, expected[i].last) << "entry " << i;
    }
    EXPECT_EQ(spec.itemCount, 4) << "a separator first or after another gives no item; nor an export list "
                                    "without plug-ins";
    EXPECT_EQ(CImageGate_PSHostPopup::MenuNumberOf(menu), 180);
    EXPECT_EQ(Text(menu, 1), "Camera") << "in name order";
    EXPECT_EQ(Text(menu, 2), "Scanner");
    EXPECT_EQ(Text(menu, 4), "T");
    // A command joins menu and item number as menu * 256 + item, so item 1 of menu 180 is 46081.
    // Commands therefore stay distinct between menus as long as an item number fits in the low
    // byte.
    for (int32_t item = 1; item <= 4; ++item)
        EXPECT_TRUE(HasCommand(menu, 180 * 256 + item)) << item;

    PopupMenuHandle again = nullptr;
    ASSERT_EQ(CImageGate_PSHostPopup::BuildPopupMenu(&spec, again), kNoErr);
    EXPECT_EQ(again, menu) << "a spec's registered menu is used again";

    sPopupMenuSpec other;
    // Menu 180 is still registered for the first spec, so asking for it again has to yield the
    // next free number.
    other.startMenuNumber = 180;
    other.entries[0] = Type(kPopupEnd);
    PopupMenuHandle second = nullptr;
    ASSERT_EQ(CImageGate_PSHostPopup::BuildPopupMenu(&other, second), kNoErr);
    EXPECT_EQ(CImageGate_PSHostPopup::MenuNumberOf(second), 181) << "the first number not in use";

    sPopupMenuSpec unended;
    unended.entries[0] = Type(kPopupTextItem);
    // Every entry is overwritten so that no end entry remains. The build must stop at the array's
    // end with an error and leave the handle null.
    for (auto& e : unended.entries)
        e.type = kPopupTextItem;
    PopupMenuHandle none = nullptr;
    EXPECT_EQ(CImageGate_PSHostPopup::BuildPopupMenu(&unended, none), 26) << "no end entry";
    EXPECT_FALSE(none);
}

TEST_F(PSHostPopupTest, FiltersGoIntoOneSubmenuPerCategoryAndAChoiceGivesTheFullName)
{
    // The menu gets four items: the titles Blur and Sharpen, a separator, and the action. The
    // submenus are menus of their own, numbered from 192, with their items starting again at 1.
    Entries({Plugins(kPopupCategorySubmenus, kPlugInFilter), Type(kPopupSeparatorIfNeeded),
             Action(0, nullptr), Type(kPopupEnd)});
    PopupMenuHandle menu = nullptr;
    ASSERT_EQ(CImageGate_PSHostPopup::BuildPopupMenu(&spec, menu), kNoErr);
    EXPECT_EQ(spec.entries[0].firstItem, 1);
    EXPECT_EQ(spec.entries[0].lastItem, 2) << "Blur and blur share a submenu; Plain has no category";
    EXPECT_EQ(spec.itemCount, 4);
    PopupMenuHandle blur = CImageGate_PSHostPopup::FindMenuByCommand(192);
    PopupMenuHandle sharpen = CImageGate_PSHostPopup::FindMenuByCommand(193);
    ASSERT_TRUE(blur && sharpen);
    EXPECT_EQ(Text(blur, 1), "Motion");
    EXPECT_EQ(Text(blur, 2), "Zoom");
    EXPECT_EQ(Text(sharpen, 1), "Edges");
    EXPECT_TRUE(HasCommand(blur, 192 * 256 + 2));
    EXPECT_TRUE(HasCommand(menu, 180 * 256 + 2)) << "the second category's title item";

    char name[128];
    uint32_t kind = 0, subkind = 0;
    // The item number counts within the submenu, so the submenu is passed along with the top menu
    // the spec belongs to. Item 2 of Blur is Zoom, after Motion in name order.
    ASSERT_EQ(CImageGate_PSHostPopup::ResolvePopupChoice(blur, menu, 2, name, sizeof name, kind, subkind), kNoErr);
    const int32_t found = registry().FindPlugInByName(name, kPlugInFilter, 0);
    ASSERT_GE(found, 0) << name;
    // The record's name carries category, mark and plug-in name, so the text returned must lead
    // back to exactly that record. Zoom alone is only what the menu shows.
    EXPECT_STREQ(registry().Records()[size_t(found)].name, ("Blur" + kPSPopupMark + "Zoom").c_str());
    EXPECT_EQ(kind, kPlugInFilter);
    // The chosen entry is counted from 1, so 1 stands for entries[0].
    EXPECT_EQ(spec.chosenEntry, 1);
}

TEST_F(PSHostPopupTest, AnActionItemGetsTheArgumentsItsCountAsksFor)
{
    // The action adds up what it receives: two arguments give 7 + 100 = 107, a third adds 1000 for
    // the name and a fourth 10000 for its size. A count of 5 answers 1, a sum the action cannot
    // reach with the argument 7.
    const struct {
        int32_t count;
        int32_t result;
    } cases[] = {{0, 0}, {1, 7}, {2, 107}, {3, 1107}, {4, 11107}, {5, 1}};
    for (const auto& c : cases) {
        // A build hands back the menu already registered for the spec, so the old one must go or
        // the changed entry would not be picked up.
        CImageGate_PSHostPopup::DestroyPopupMenus();
        Entries({Action(c.count), Type(kPopupEnd)});
        PopupMenuHandle menu = nullptr;
        ASSERT_EQ(CImageGate_PSHostPopup::BuildPopupMenu(&spec, menu), kNoErr);
        char name[64];
        uint32_t kind = 1, subkind = 1;
        EXPECT_EQ(CImageGate_PSHostPopup::ResolvePopupChoice(menu, menu, 1, name, sizeof name, kind, subkind),
                  c.result)
            << "count " << c.count;
        EXPECT_STREQ(name, "Act");
    }
    CImageGate_PSHostPopup::DestroyPopupMenus();
    // This entry has a text but no action, so the menu builds as usual and the error comes only
    // when the item is chosen.
    sPopupMenuEntry bare{kPopupActionItem};
    bare.text = "Bare";
    Entries({bare, Type(kPopupEnd)});
    PopupMenuHandle menu = nullptr;
    ASSERT_EQ(CImageGate_PSHostPopup::BuildPopupMenu(&spec, menu), kNoErr);
    char name[64];
    uint32_t kind = 0, subkind = 0;
    EXPECT_EQ(CImageGate_PSHostPopup::ResolvePopupChoice(menu, menu, 1, name, sizeof name, kind, subkind), 28);
}

TEST_F(PSHostPopupTest, TheMenuAtThePointerAnswersThePlugInTheUserPicks)
{
    platform::RegisterClass("PSHostPopupTest", &platform::DefWindowProc);
    const HWND window = platform::CreateWindow(0, "PSHostPopupTest", "owner", 0, 100, 100, 300, 200, 0, 0, nullptr);
    ASSERT_TRUE(window);
    (void)platform::ShowWindow(window, true);
    (void)platform::SetActiveWindow(window);
    // Refills the shared spec before each choice. The action item is entries[2], and its action is
    // switched from the counting one to the library's rescan.
    auto acquireChoice = [this] {
        Entries({Plugins(kPopupPlugInItems, kPlugInAcquire), Type(kPopupSeparatorIfNeeded),
                 Action(0, nullptr), Type(kPopupEnd)});
        spec.entries[2].action = &CImageGate_PSHostPopup::RescanAndChooseFolder;
    };
    char name[64];
    uint32_t kind = 0, subkind = 0;
    {
        acquireChoice();
        // The choice object must exist before the call, which does not return until the menu is
        // answered. Its number steps through the items that can be picked, from 0, so 1 is
        // Scanner.
        const CPopupMenuChoice second(1);
        EXPECT_EQ(CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, sizeof name, kind, subkind), kNoErr);
        ASSERT_TRUE(CPopupMenuChoice::Shown());
        EXPECT_STREQ(name, "Scanner");
        EXPECT_EQ(kind, kPlugInAcquire);
        int32_t item = 0;
        // The item number counts from 1 within the menu, so the second item answers 2.
        EXPECT_EQ(CImageGate_PSHostPopup::GetPopupChoice_MenuItemNumber(&spec, item), kNoErr);
        EXPECT_EQ(item, 2);
        EXPECT_FALSE(CImageGate_PSHostPopup::FindMenuByCommand(180)) << "destroyed after the choice";
    }
    {
        // The other item asks for the additional folder, then scans both folders again.
        acquireChoice();
        ::mkdir(Path("extra").c_str(), 0755);
        File("extra/later.8ba", PSRegPipl("8BAM", "Later"));
        gPSPopupChosenFolder = Path("extra");
        platform::SetFileDialogProvider(PSPopupFolderChooser);
        // Stepping passes over the separator, so 2 reaches the action, which is item 4 of the
        // menu.
        const CPopupMenuChoice other(2);
        const int32_t answer = CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, sizeof name, kind, subkind);
        platform::SetFileDialogProvider(nullptr);
        EXPECT_EQ(answer, kNoErr);
        // The action ran instead of a plug-in being picked, so the call succeeds but the kind is
        // 0. A caller has to test the kind before using the name.
        EXPECT_EQ(kind, 0u);
        EXPECT_EQ(registry().ExtraFolder(), Path("extra"));
        EXPECT_GE(registry().FindPlugInByName("Later", kPlugInAcquire, 0), 0) << "found in the folder chosen";
        EXPECT_GE(registry().FindPlugInByName("Scanner", kPlugInAcquire, 0), 0);
    }
    {
        acquireChoice();
        // A choice of -1 leaves the menu without picking. The call answers 26 and empties the
        // name, so a plug-in from an earlier choice cannot be taken for a new one.
        const CPopupMenuChoice escape(-1);
        EXPECT_EQ(CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, sizeof name, kind, subkind), 26);
        EXPECT_STREQ(name, "");
    }
    (void)platform::DestroyWindow(window);
}

TEST(PopupMenus, AnItemIsGreyedByItsPosition)
{
    PopupMenuHandle menu = NewPopupMenuHandle();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(AppendMenuItem(menu, 180, 1, "One"));
    ASSERT_TRUE(AppendMenuSeparator(menu, 180 * 256 + 2));
    ASSERT_TRUE(AppendMenuItem(menu, 180, 3, "Three"));
    // Position 2 is Three, although its item number is 3, because One is at 0 and the separator at
    // 1. A position past the end is ignored.
    DisableMenuItem(menu, 2);
    DisableMenuItem(menu, 9); // no such position
    // Starts as true so that the false expected for One can only come from the query itself.
    bool dimmed = true;
    ASSERT_TRUE(menu->menu.IsDimmed(CScrollingMenu::kQueryGet, 180 * 256 + 1, &dimmed));
    EXPECT_FALSE(dimmed);
    ASSERT_TRUE(menu->menu.IsDimmed(CScrollingMenu::kQueryGet, 180 * 256 + 3, &dimmed));
    EXPECT_TRUE(dimmed) << "positions count from 0, the separator included";
    DestroyMenuHandle(menu);
    EXPECT_EQ(menu, nullptr);
}
