#pragma once
// Menus of the desktop: popup menus of items (text or bitmap, command identity, grayed and
// checked states, separators) and each window's menu bar holding popups under titles. The
// display has no menus of its own: this is the model that the framework keeps in step with
// its menus and that a drawn menu bar would show.

#include "platform/GdiDraw.h"
#include "platform/WinShim.h"

#include <cstdint>

struct SPlatformMenu_;
using HMENU = SPlatformMenu_*;

namespace platform {

enum : uint32_t {
    MF_BYCOMMAND = 0x0000,
    MF_ENABLED = 0x0000,
    MF_STRING = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_BITMAP = 0x0004,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
};

// Null when it cannot be made.
HMENU CreatePopupMenu();
// Destroys the menu (also the popups it holds); false for a menu that is not alive.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);

// Appends an item: a text item (MF_STRING), a separator (MF_SEPARATOR), a bitmap item
// (MF_BITMAP, the bitmap not owned) or, with MF_POPUP, a popup (identity the HMENU, owned
// from then on). MF_GRAYED and MF_CHECKED give its states.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t identity, const char* text);
bool AppendMenuBitmap(HMENU menu, uint32_t flags, uintptr_t identity, HBITMAP bitmap);
// Removes an item by position (MF_BYPOSITION) or by command identity; a removed popup is
// not destroyed.
bool RemoveMenu(HMENU menu, uint32_t item, uint32_t flags);
// Replaces the text, identity and states of an item.
bool ModifyMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t identity, const char* text);
// The previous state (MF_GRAYED) or -1 when there is no such item.
int32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags);
// The previous state (MF_CHECKED) or -1 when there is no such item.
int32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags);
int32_t GetMenuItemCount(HMENU menu);
// The item's states (MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, MF_BITMAP), -1 for none.
int32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags);
// The item's text ("" for none or no item) and command identity (0 for none).
const char* GetMenuText(HMENU menu, uint32_t item, uint32_t flags);
uintptr_t GetMenuItemID(HMENU menu, uint32_t position);

// A window's menu bar: a menu whose items are popups under titles; made on first use, it goes
// with its window, and the popups it holds with it.
HMENU GetMenuBar(HWND window);
// The window's menu bar when it has one, null otherwise (nothing is made).
HMENU FindMenuBar(HWND window);

// Forgets every menu (tests start clean).
void ResetMenus();

} // namespace platform
