#pragma once
// The menu bar this layer draws at the top of each window whose bar (platform/Menus) holds
// menus: a row of titles above the window's client area. A click on a title, or the keyboard
// (Alt or F10, then Left/Right, Down or Return, Escape), opens that title's popup through the
// menu tracker that the framework installs, so that the popups are the framework's own; the
// chosen item comes to the window as WM_COMMAND (wParam the item's identity, lParam the menu
// that holds it). Items whose text ends in a shortcut ("Save\tCtrl+S") answer that key too.

#include "platform/Menus.h"
#include "platform/PointRect.h"
#include "platform/WinShim.h"

#include <cstdint>
#include <vector>

namespace platform {

// Rows of the bar: the menu height when the window's bar has a title, 0 otherwise.
int32_t MenuBarRows(HWND window);

struct SMenuBarTitle {
    RECT rect;        // window coordinates (the bar's rows)
    HMENU popup = nullptr;
    bool grayed = false;
};
// The titles of the window's bar, left to right.
std::vector<SMenuBarTitle> MenuBarTitles(HWND window);
// The title under a point of the window (window coordinates); -1 for none.
int32_t MenuBarTitleAt(HWND window, POINT windowPoint);
// The title shown highlighted (open, or chosen from the keyboard); -1 for none.
int32_t MenuBarHighlight(HWND window);

// Draws the bar into the first MenuBarRows rows of pixels (0xAARRGGBB, width a row).
void DrawMenuBar(HWND window, uint32_t* pixels, int32_t width);

// Shows a popup and answers where the choice lies: holder is the menu holding the chosen
// item (the popup or one of its submenus) and position the item's place in it; false when
// nothing was chosen. screen is the popup's top-left corner in desktop coordinates.
using MenuTracker = bool (*)(HWND owner, HMENU popup, POINT screen, HMENU& holder, uint32_t& position);
// Installs the tracker (null: titles open nothing); answers the previous one.
MenuTracker SetMenuTracker(MenuTracker tracker);

// Answers whether the shortcuts of the window's bar may fire now. The framework installs one
// that says no while the application is modal, so that a modal window's keys reach it and not
// its owner's menus. Null (the default): they always may. Answers the previous one.
using MenuShortcutGate = bool (*)(HWND barWindow);
MenuShortcutGate SetMenuShortcutGate(MenuShortcutGate gate);

// Opens the title's popup below it (WM_INITMENU first) and sends WM_COMMAND for an enabled
// choice; false when nothing was chosen.
bool OpenMenuBarTitle(HWND window, int32_t title);

// The shortcut a menu item's text gives after its tab ("Ctrl+Shift+S", "Alt+F4"): the virtual
// key and the modifiers; false for a text without one.
struct SMenuShortcut {
    UINT key = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};
bool ParseMenuShortcut(const char* text, SMenuShortcut& out);
// The first enabled item of the bar's menus (submenus included) whose shortcut is that key
// with exactly those modifiers: its identity, and the menu holding it; false for none.
bool FindMenuShortcut(HMENU bar, const SMenuShortcut& pressed, uintptr_t& identity, HMENU& holder);

} // namespace platform
