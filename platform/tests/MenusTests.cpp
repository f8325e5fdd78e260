/*
 * Covers the life of a menu bar given to a window: a popup is hung in the bar, the bar is set on
 * the window, and destroying the window must end both.
 */
#include "platform/Menus.h"

#include <gtest/gtest.h>

namespace {

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

TEST(Menus, AMenuGoesWithItsWindowAndItsPopUpsWithIt)
{
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("menus", &Proc));
    HWND window = platform::CreateWindow(0, "menus", "", 0, 0, 0, 10, 10, 0, 0, nullptr);
    HMENU bar = platform::CreateMenu();
    HMENU popup = platform::CreatePopupMenu();
    ASSERT_TRUE(platform::AppendMenuA(popup, platform::MF_STRING, 42, "Item"));
    ASSERT_TRUE(platform::AppendMenuA(bar, platform::MF_POPUP, reinterpret_cast<uintptr_t>(popup), "Menu"));
    // A bar inside itself would make a cycle that a walk over popups could not leave, so it is
    // refused.
    EXPECT_FALSE(platform::AppendMenuA(bar, platform::MF_POPUP, reinterpret_cast<uintptr_t>(bar), "Self"));
    ASSERT_TRUE(platform::SetMenu(window, bar));
    EXPECT_EQ(platform::GetMenu(window), bar);

    EXPECT_EQ(platform::EnableMenuItem(popup, 42, platform::MF_GRAYED), 0) << "by identifier";
    // The answer is the state before the call: 0 above, grayed here, while this call enables the
    // item again.
    EXPECT_EQ(platform::EnableMenuItem(popup, 0, platform::MF_BYPOSITION), int32_t(platform::MF_GRAYED));
    EXPECT_EQ(platform::EnableMenuItem(popup, 41, 0), -1);

    platform::DestroyWindow(window);
    EXPECT_EQ(platform::GetMenu(window), nullptr);
    EXPECT_FALSE(platform::IsMenu(bar));
    EXPECT_FALSE(platform::IsMenu(popup));
    EXPECT_FALSE(platform::DestroyMenu(bar));
    platform::ResetWindowing();
}

} // namespace
