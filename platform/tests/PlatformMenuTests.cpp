/*
 * Checks how menu items are looked up and changed, and who owns a popup or a window's bar. Lookups
 * by command go down into popups, while positions count within the given menu. Menus and windows
 * live in shared state, so the fixture resets both before and after a test.
 */
#include "platform/Menus.h"

#include <gtest/gtest.h>

namespace {

class PlatformMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        platform::ResetMenus();
    }
    void TearDown() override
    {
        platform::ResetMenus();
        platform::ResetWindowing();
    }
};

TEST_F(PlatformMenus, ItemsAreFoundByPositionOrCommandAlsoInsidePopups)
{
    HMENU inner = platform::CreatePopupMenu(), outer = platform::CreatePopupMenu();
    ASSERT_TRUE(platform::AppendMenu(inner, platform::MF_STRING, 7, "Seven"));
    // A separator keeps neither text nor the string passed for it, as the empty text read at
    // position 1 below shows.
    ASSERT_TRUE(platform::AppendMenu(inner, platform::MF_SEPARATOR, 8, "ignored"));
    ASSERT_TRUE(platform::AppendMenu(outer, platform::MF_STRING | platform::MF_GRAYED, 1, "One"));
    ASSERT_TRUE(platform::AppendMenu(outer, platform::MF_POPUP, reinterpret_cast<uintptr_t>(inner), "Inner"));
    // 12345 is not the handle of a live menu, so nothing is added and outer keeps two items.
    EXPECT_FALSE(platform::AppendMenu(outer, platform::MF_POPUP, 12345, "not a menu"));

    EXPECT_EQ(platform::GetMenuState(outer, 0, platform::MF_BYPOSITION), int32_t(platform::MF_GRAYED));
    // MF_CHECKED without MF_BYPOSITION means 7 is a command. It is found in inner through outer,
    // and the answer 0 is its state before the check.
    EXPECT_EQ(platform::CheckMenuItem(outer, 7, platform::MF_CHECKED), 0);
    EXPECT_EQ(platform::GetMenuState(inner, 0, platform::MF_BYPOSITION), int32_t(platform::MF_CHECKED));
    EXPECT_STREQ(platform::GetMenuText(inner, 1, platform::MF_BYPOSITION), "");
    EXPECT_EQ(platform::EnableMenuItem(outer, 9, platform::MF_GRAYED), -1);
    EXPECT_EQ(platform::EnableMenuItem(outer, 0, platform::MF_BYPOSITION), int32_t(platform::MF_GRAYED));
    ASSERT_TRUE(platform::ModifyMenu(outer, 0, platform::MF_BYPOSITION, 1, "Uno"));
    EXPECT_STREQ(platform::GetMenuText(outer, 1, platform::MF_BYCOMMAND), "Uno");
    // The removal is asked of outer but takes the item from inner, which leaves just the separator
    // there.
    ASSERT_TRUE(platform::RemoveMenu(outer, 7, platform::MF_BYCOMMAND));
    EXPECT_EQ(platform::GetMenuItemCount(inner), 1);

    // Destroying a popup takes it out of the menus that hold it; destroying a holder, its popups.
    ASSERT_TRUE(platform::DestroyMenu(inner));
    EXPECT_EQ(platform::GetMenuItemCount(outer), 1);
    HMENU again = platform::CreatePopupMenu();
    ASSERT_TRUE(platform::AppendMenu(outer, platform::MF_POPUP, reinterpret_cast<uintptr_t>(again), "Again"));
    ASSERT_TRUE(platform::DestroyMenu(outer));
    EXPECT_FALSE(platform::IsMenu(again));
}

TEST_F(PlatformMenus, EachWindowHasItsOwnBarUntilItIsGone)
{
    ASSERT_TRUE(platform::RegisterClass("w", &platform::DefWindowProc));
    const HWND w = platform::CreateWindow(0, "w", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr);
    // The first call makes the bar and later calls return the same one; window 0 gets none.
    HMENU bar = platform::GetMenuBar(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(platform::GetMenuBar(w), bar);
    EXPECT_EQ(platform::GetMenuBar(0), nullptr);
    HMENU popup = platform::CreatePopupMenu();
    ASSERT_TRUE(platform::AppendMenu(bar, platform::MF_POPUP, reinterpret_cast<uintptr_t>(popup), "File"));
    ASSERT_TRUE(platform::DestroyWindow(w));
    EXPECT_FALSE(platform::IsMenu(bar)) << "the bar goes with its window";
    EXPECT_FALSE(platform::IsMenu(popup)) << "and its popups with it";
    const HWND again = platform::CreateWindow(0, "w", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr);
    // FindMenuBar looks without creating, so it has to be asked before GetMenuBar on the next line
    // makes the bar.
    EXPECT_EQ(platform::FindMenuBar(again), nullptr);
    EXPECT_EQ(platform::GetMenuItemCount(platform::GetMenuBar(again)), 0) << "a new window starts with a bare bar";
}

} // namespace
