#include "fulcrum/ui/Menu.h"

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "platform/GuiFont.h"
#include "platform/Clock.h"
#include "platform/Menus.h"
#include "platform/ModalDialog.h"
#include "platform/Monitors.h"
#include "platform/SysColors.h"

#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t gMenuItemsNow = 1000;
uint32_t MenuItemsFakeClock()
{
    return gMenuItemsNow;
}
std::function<void(HWND)> gMenuItemsScript;
int gMenuItemsPasses = 0;
void MenuItemsHook(HWND dialog)
{
    ++gMenuItemsNow;
    if (++gMenuItemsPasses > 100000) {
        ADD_FAILURE() << "a modal loop had to be stopped";
        (void)platform::EndDialog(dialog, 0);
        return;
    }
    if (gMenuItemsScript)
        gMenuItemsScript(dialog);
}

class MenuItemsTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        platform::ResetMenus();
        gMenuItemsScript = nullptr;
        gMenuItemsPasses = 0;
        std::setlocale(LC_COLLATE, "C");
    }
    void TearDown() override
    {
        gMenuItemsScript = nullptr;
        platform::SetModalLoopHook(nullptr);
        platform::SetMilliSecondClockSource(nullptr);
        platform::SetMonitors(nullptr, 0);
        platform::ResetMenus();
        ResEnvTest::TearDown();
    }

    // A menu of the given items, its platform menu built first.
    std::unique_ptr<CMenu> Make(const std::vector<CMenuItem>& items, int32_t flags = CMenu::kScrolling)
    {
        auto menu = std::make_unique<CMenu>(CMenuCreation(Scratch()));
        EXPECT_TRUE(menu->IsValid());
        menu->SetFlags(flags);
        EXPECT_EQ(menu->PlatformSetup_(), kNoErr);
        for (const CMenuItem& item : items)
            EXPECT_TRUE(menu->AppendItem(item));
        return menu;
    }
    static std::vector<CMenuItem> Checkables(int n)
    {
        std::vector<CMenuItem> items;
        for (int i = 1; i <= n; ++i)
            items.emplace_back(("Item" + std::to_string(i)).c_str(), 100 + i, CMenuItem::kCheckable);
        return items;
    }
    // The check marks of items 1..n, as "1010", in the scrolling and the platform menu.
    static std::string Checks(CMenu& menu)
    {
        std::string s, p;
        for (uint32_t n = 1; n <= menu.Used(); ++n) {
            s += menu.ItemChecked(n) ? '1' : '0';
            p += platform::GetMenuState(menu.GetPlatformMenu(), n, platform::MF_BYCOMMAND) & platform::MF_CHECKED ? '1'
                                                                                                                    : '0';
        }
        EXPECT_EQ(s, p) << "the mirrors differ";
        return s;
    }
    std::vector<std::string> Names(CMenu& menu)
    {
        std::vector<std::string> out;
        CHolder holder(&menu);
        for (uint32_t i = 0; i < menu.Used(); ++i)
            out.emplace_back(menu.GetEntry(i)->Name());
        return out;
    }
    // A window, a screen and a clock for popups driven by a script.
    HWND PopupStage()
    {
        const SMonitorInfo screen{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 768}};
        platform::SetMonitors(&screen, 1);
        platform::SetMilliSecondClockSource(&MenuItemsFakeClock);
        platform::SetModalLoopHook(&MenuItemsHook);
        (void)platform::RegisterClass("stage", &platform::DefWindowProc);
        return platform::CreateWindow(0, "stage", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0, nullptr);
    }
};

TEST_F(MenuItemsTest, ShortcutsShowTheModifiersAndTheKeyAfterATab)
{
    const struct {
        const char* name;
        int32_t flags;
        char key;
        const char* text;
    } cases[] = {
        {"Save", 0x0030, 's', "Save \tCtrl+S"},
        {"Cut", 0x0150, 'x', "Cut \tAlt+Shift+X"},
        {"Quit", 0x01F0, 'q', "Quit \tCtrl+Alt+Alt+Shift+Q"},
        {"Plain", 0x0020, 'z', "Plain"},
        {"Caf\x8E", 0x0000, 0, "Caf\xE9"}, // the resource's characters become the display's
    };
    for (const auto& c : cases) {
        char text[64];
        CMenu::ItemText_(CMenuItem(c.name, 1, c.flags, c.key), text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.name;
    }
    // A full name with every modifier is cut to the buffer, never past it.
    char small[12];
    CMenu::ItemText_(CMenuItem("abcdefghijklmnopqrstuvwxyz01234", 1, 0x01F0, 'q'), small, sizeof(small));
    EXPECT_STREQ(small, "abcdefghijk");

    auto menu = Make({CMenuItem("Save", 7, 0x0030, 's'), CMenuItem(nullptr, 8, CMenuItem::kSeparator)}, 0);
    EXPECT_STREQ(platform::GetMenuText(menu->GetPlatformMenu(), 1, platform::MF_BYCOMMAND), "Save \tCtrl+S");
    EXPECT_EQ(platform::GetMenuState(menu->GetPlatformMenu(), 1, platform::MF_BYPOSITION),
              int32_t(platform::MF_SEPARATOR));
    EXPECT_EQ(menu->ScrollingMenu().ItemCount(), 0) << "only scrolling menus fill the popup";
}

TEST_F(MenuItemsTest, ModifierNamesComeFromTheApplicationsTextListWhenItHasOne)
{
    {
        auto env = Open("system.res");
        ASSERT_TRUE(env->IsValid());
        CSuParms scratchParms;
        CSubscriber block(CSuCreation(Scratch(), 0), scratchParms);
        const char* const texts[] = {"Strg+", "Wahl+", "Umschalt+"};
        ASSERT_TRUE(CIxText::BuildBlock(block, texts, 3));
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), &block,
                                            CSuParms(false, CResRef("ixtx", "modifiers", false), CSmRef(),
                                                     &CIxText::StorageP),
                                            false),
                  kNoErr);
    }
    const CFileSp file(Path("system.res").c_str());
    ASSERT_TRUE(appl_->SetupResEnv(&file));
    char text[64];
    CMenu::ItemText_(CMenuItem("Quit", 1, 0x01F0, 'q'), text, sizeof(text));
    EXPECT_STREQ(text, "Quit \tStrg+Wahl+Wahl+Umschalt+Q");
}

TEST_F(MenuItemsTest, ItemsSharingAnIdentityAreFoundFirstAndChangedTogether)
{
    for (const int32_t flags : {0, int32_t(CMenu::kScrolling)}) {
        auto menu = Make({CMenuItem("A", 5), CMenuItem("B", 7), CMenuItem("C", 5)}, flags);
        EXPECT_EQ(menu->Index(5), 1u);
        EXPECT_EQ(menu->Index(9), 0u);
        EXPECT_TRUE(menu->EnableItem(5, false));
        EXPECT_FALSE(menu->EnableItem(9, false)) << "no item of that identity";
        bool dimmed = false;
        for (uint32_t n = 1; n <= 3; ++n) {
            const bool want = n != 2;
            EXPECT_EQ(menu->Identity(n - 1) == 5, want);
            if (flags) {
                ASSERT_TRUE(menu->ScrollingMenu().IsDimmed(CScrollingMenu::kQueryGet, int32_t(n), &dimmed));
                EXPECT_EQ(dimmed, want) << n;
            } else {
                EXPECT_EQ((platform::GetMenuState(menu->GetPlatformMenu(), n - 1, platform::MF_BYPOSITION) &
                           platform::MF_GRAYED) != 0,
                          want)
                    << n;
            }
        }
        EXPECT_TRUE(menu->SetItemName(5, "Renamed"));
        EXPECT_EQ(Names(*menu), (std::vector<std::string>{"Renamed", "B", "Renamed"}));
        EXPECT_STREQ(platform::GetMenuText(menu->GetPlatformMenu(), 3, platform::MF_BYCOMMAND), "Renamed");
        EXPECT_EQ(menu->IdentityFromName("B"), 7);
        EXPECT_EQ(menu->IdentityFromName("Z"), 0);
        int32_t identity = 0;
        EXPECT_TRUE(menu->CMenuSelection(identity, 3));
        EXPECT_EQ(identity, 5);
        EXPECT_FALSE(menu->CMenuSelection(identity, 0));
        EXPECT_FALSE(menu->CMenuSelection(identity, 4));
        EXPECT_EQ(menu->Identity(3), 0) << "past the items";
        EXPECT_TRUE(menu->SetLastSelIdentity(7));
        EXPECT_EQ(menu->LastSelected(), 2u);
        EXPECT_FALSE(menu->SetLastSelIdentity(9));
    }
}

TEST_F(MenuItemsTest, CheckingAnItemUnchecksTheOthersUnlessChecksAreIndependent)
{
    auto menu = Make(Checkables(5));
    int32_t identity = 0;
    EXPECT_TRUE(menu->CheckItem(1, true, nullptr, true));
    EXPECT_TRUE(menu->CheckItem(3, true, &identity, true));
    EXPECT_EQ(identity, 103);
    EXPECT_EQ(Checks(*menu), "00100");
    (void)menu->CheckItem(5, true, nullptr, true);
    EXPECT_EQ(Checks(*menu), "00001");
    // Unchecking leaves the others alone.
    menu->SetFlag(CMenu::kIndependentChecks);
    (void)menu->CheckItem(2, true, nullptr, true);
    EXPECT_EQ(Checks(*menu), "01001");
    menu->SetFlags(CMenu::kScrolling);
    (void)menu->CheckItem(2, false, nullptr, true);
    EXPECT_EQ(Checks(*menu), "00001");
    EXPECT_TRUE(menu->CheckName("Item4"));
    EXPECT_EQ(Checks(*menu), "00010");
    EXPECT_FALSE(menu->CheckName("Item"));
    // Items that cannot be checked never are.
    auto plain = Make({CMenuItem("A", 1), CMenuItem("B", 2)});
    (void)plain->CheckItem(1, true, nullptr, true);
    EXPECT_EQ(Checks(*plain), "00");
}

TEST_F(MenuItemsTest, ShortcutKeysNeedTheirExactModifiers)
{
    auto menu = Make({CMenuItem("Off", 1, 0x0032, 'o'), CMenuItem("Save", 2, 0x0030, 's'),
                      CMenuItem("Alt", 3, 0x0090, 'a'), CMenuItem("Both", 4, 0x0130, 'b'),
                      CMenuItem("NoShortcut", 5, 0x0020, 'n')});
    const struct {
        char key;
        bool alt, shift, control;
        int32_t identity; // 0: none
    } cases[] = {
        {'s', false, false, true, 2}, {'S', false, false, true, 2}, {'s', false, false, false, 0},
        {'s', false, true, true, 0},  {'B', false, true, true, 4},  {'o', false, false, true, 0},
        {'a', true, false, false, 0}, {'n', false, false, true, 0}, {0, false, false, true, 0},
    };
    for (const auto& c : cases) {
        int32_t identity = 0;
        EXPECT_EQ(menu->CMenuKey(c.key, identity, false, c.alt, c.shift, c.control), c.identity != 0)
            << c.key << c.alt << c.shift << c.control;
        EXPECT_EQ(identity, c.identity) << c.key;
    }
    // The auxiliary key selects like the key.
    CMenuItem aux("Aux", 6, 0x0030, 'k');
    std::vector<char> bytes(40);
    std::memcpy(bytes.data(), &aux, 40);
    bytes[32] = 'K';
    std::memcpy(&aux, bytes.data(), 40);
    ASSERT_TRUE(menu->AppendItem(aux));
    int32_t identity = 0;
    EXPECT_TRUE(menu->CMenuKey('K', identity, false, false, false, true));
    EXPECT_EQ(identity, 6);
}

TEST_F(MenuItemsTest, SortingByNameOrdersFinalNumbersAsNumbersOnlyWhenIncreasing)
{
    auto menu = Make({CMenuItem("x100", 1), CMenuItem("x9", 2), CMenuItem("y1", 3), CMenuItem("x10", 4),
                      CMenuItem("a2b30", 5), CMenuItem("a2b4", 6), CMenuItem("x99999999999999999999999", 7)});
    ASSERT_TRUE(menu->SortByName(true));
    EXPECT_EQ(Names(*menu), (std::vector<std::string>{"a2b4", "a2b30", "x9", "x10", "x100",
                                                      "x99999999999999999999999", "y1"}));
    ASSERT_TRUE(menu->SortByName(false));
    EXPECT_EQ(Names(*menu), (std::vector<std::string>{"y1", "x99999999999999999999999", "x9", "x100", "x10",
                                                      "a2b4", "a2b30"}));
}

TEST_F(MenuItemsTest, RemovingItemsKeepsBothMirrorsInStepWithTheTable)
{
    auto menu = Make(Checkables(5));
    (void)menu->CheckItem(4, true, nullptr, true);
    ASSERT_TRUE(menu->Remove(1, 2));
    EXPECT_EQ(Names(*menu), (std::vector<std::string>{"Item1", "Item4", "Item5"}));
    EXPECT_EQ(platform::GetMenuItemCount(menu->GetPlatformMenu()), 3);
    EXPECT_EQ(menu->ScrollingMenu().ItemCount(), 3);
    EXPECT_STREQ(platform::GetMenuText(menu->GetPlatformMenu(), 2, platform::MF_BYCOMMAND), "Item4");
    EXPECT_EQ(Checks(*menu), "010");
    EXPECT_FALSE(menu->Remove(3, 1));
    ASSERT_TRUE(menu->RemoveAll());
    EXPECT_EQ(menu->Used(), 0u);
    EXPECT_EQ(platform::GetMenuItemCount(menu->GetPlatformMenu()), 0);
    EXPECT_EQ(menu->ScrollingMenu().ItemCount(), 0);
}

TEST_F(MenuItemsTest, AMenuOutsideTheScrollingKindGoesIntoTheWindowsMenuBar)
{
    const HWND w = PopupStage();
    auto menu = Make({CMenuItem("Open", 1)}, 0);
    menu->SetName("File");
    ASSERT_EQ(menu->InsertInMenuBar_(w), kNoErr);
    HMENU bar = platform::GetMenuBar(w);
    ASSERT_EQ(platform::GetMenuItemCount(bar), 1);
    EXPECT_STREQ(platform::GetMenuText(bar, 0, platform::MF_BYPOSITION), "File");
    EXPECT_TRUE(menu->InMenuBar());
    menu.reset();
    EXPECT_EQ(platform::GetMenuItemCount(bar), 0) << "a destroyed menu leaves the bar";
    auto scrolling = Make({CMenuItem("Open", 1)});
    ASSERT_EQ(scrolling->InsertInMenuBar_(w), kNoErr);
    EXPECT_EQ(platform::GetMenuItemCount(bar), 0);
}

TEST_F(MenuItemsTest, TrackPopupReportsTheChoiceAndChecksIt)
{
    const HWND w = PopupStage();
    ASSERT_NE(w, 0);
    for (const bool independent : {false, true}) {
        auto menu = Make(Checkables(3), CMenu::kScrolling | (independent ? CMenu::kIndependentChecks : 0));
        (void)menu->CheckItem(1, true, nullptr, true);
        for (int round = 0; round < 2; ++round) {
            gMenuItemsScript = [&](HWND dialog) {
                const RECT r = platform::GetWindowRect(dialog);
                if (gMenuItemsPasses == 1)
                    platform::SetCursorPos(POINT{r.left + 10, r.top + 3 + 19 + 9}); // item 2
                if (gMenuItemsPasses == 5)
                    platform::InjectKey(0, VK_RETURN, true);
            };
            intptr_t identity = 0;
            uint32_t number = 0;
            bool inSub = true;
            ASSERT_TRUE(menu->TrackPopup(C2iVector(300, 200), w, &identity, &number, &inSub, true));
            platform::InjectKey(0, VK_RETURN, false);
            gMenuItemsPasses = 0;
            EXPECT_EQ(number, 2u);
            EXPECT_EQ(identity, 102);
            EXPECT_FALSE(inSub);
            EXPECT_EQ(menu->LastSelected(), 2u);
            const char* want = independent ? (round == 0 ? "110" : "100") : "010";
            EXPECT_EQ(Checks(*menu), want) << "independent " << independent << " round " << round;
        }
    }
}

TEST_F(MenuItemsTest, TrackPopupRefusesWhileAnotherPopupIsOpenOrWithoutAPlatformMenu)
{
    const HWND w = PopupStage();
    auto menu = Make(Checkables(2));
    CScrollingMenu other;
    ASSERT_TRUE(other.AppendList(1, "other", false, false, nullptr, nullptr));
    bool refused = false;
    int32_t shown = 0;
    gMenuItemsScript = [&](HWND) {
        ++shown;
        if (shown == 1) {
            intptr_t identity = 0;
            uint32_t number = 0;
            refused = !menu->TrackPopup(C2iVector(10, 10), w, &identity, &number, nullptr, true);
            platform::InjectKey(0, VK_ESCAPE, true);
        }
    };
    int32_t chosen = 0;
    (void)other.PopupMenu(w, 500, 500, &chosen, 240, 0, CScrollingMenu::kAlignLeftAtPoint, 0, nullptr, true);
    platform::InjectKey(0, VK_ESCAPE, false);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(menu->ScrollingMenu().GetMenuIsUp());

    CMenu bare{CMenuCreation(Scratch())};
    intptr_t identity = 0;
    uint32_t number = 0;
    EXPECT_FALSE(bare.TrackPopup(C2iVector(10, 10), w, &identity, &number, nullptr, true));
}

TEST_F(MenuItemsTest, ColourItemsShowTheirSwatchInBothMirrors)
{
    CCoMenu menu{CMenuCreation(Scratch())};
    ASSERT_TRUE(menu.IsValid());
    menu.SetFlags(CMenu::kScrolling);
    ASSERT_EQ(menu.PlatformSetup_(), kNoErr);
    ASSERT_TRUE(menu.AppendCoItem(CCoMenuItem("Red", 3, 0, 0, CImVector(0xFFFF0000u))));
    EXPECT_EQ(menu.CurrentColor().Get(), 0xFFFF0000u);
    EXPECT_NE(platform::GetMenuState(menu.GetPlatformMenu(), 1, platform::MF_BYCOMMAND) & platform::MF_BITMAP, 0);
    EXPECT_EQ(menu.Index(3), 1u);
    // The swatch is a square of the text's height at the left, then the text on the menu colour.
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(CCoMenu::CreateColorItem(bitmap, CImVector(0x00123456u), "ab"), kNoErr);
    HDC dc = platform::CreateCompatibleDC(nullptr);
    HBITMAP old = platform::SelectObject(dc, bitmap);
    EXPECT_EQ(platform::GetPixel(dc, 0, 0), MakeColorRef(0x12, 0x34, 0x56));
    const int32_t h = platform::GuiFontHeight(), w = platform::GuiTextWidth("ab");
    EXPECT_EQ(platform::GetPixel(dc, h - 1, h - 1), MakeColorRef(0x12, 0x34, 0x56));
    EXPECT_EQ(platform::GetPixel(dc, h, 0), platform::GetSysColor(platform::SysColor::Menu));
    EXPECT_EQ(platform::GetPixel(dc, h + w - 1, 0), platform::GetSysColor(platform::SysColor::Menu));
    EXPECT_EQ(platform::GetPixel(dc, h + w, 0), kInvalidColor) << "the swatch and the text wide";
    (void)platform::SelectObject(dc, old);
    (void)platform::DeleteDC(dc);
    (void)platform::DeleteObject(bitmap);
}

TEST_F(MenuItemsTest, HiddenProcKeepsTheCommandOfTheLastMenuChoice)
{
    ASSERT_TRUE(platform::RegisterClass("hidden menu owner", &CMenu::HiddenProc));
    const HWND w = platform::CreateWindow(0, "hidden menu owner", "", 0, 0, 0, 0, 0, 0, 0, nullptr);
    (void)platform::SendMessage(w, WM_COMMAND, 0x12340007, 0);
    EXPECT_EQ(platform::GetWindowUserData(w), 7);
}

} // namespace
