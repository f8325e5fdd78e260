#pragma once
// The few system pop-up menu calls of the library's plug-in menus. The desktop's pop-up menus
// are the framework's scrolling menus; a menu handle is one of them. The command of an item is
// its menu number x 256 + its item number.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/ui/ScrollingMenu.h"

// A menu: the scrolling menu shown and the texts of its items by position (empty for a
// separator).
struct SPopupMenu {
    CScrollingMenu menu;
    std::vector<std::string> texts;
};
using PopupMenuHandle = SPopupMenu*;

// A new empty menu; null when it cannot be made.
PopupMenuHandle NewPopupMenuHandle();
// An enabled text item.
bool AppendMenuItem(PopupMenuHandle menu, int32_t menuNumber, int32_t itemNumber, const char* text);
// With a submenu, the submenu as a pop-up item under the text; without, a disabled grey item.
bool AppendMenuItemOrPopup(PopupMenuHandle menu, int32_t menuNumber, int32_t itemNumber, const char* text,
                           PopupMenuHandle submenu);
bool AppendMenuSeparator(PopupMenuHandle menu, int32_t command);
// The text of the item at a position counted from 1: 0, or 1 when it has none.
int32_t MenuItemText(PopupMenuHandle menu, int32_t position, char* text, int32_t size);
// Destroys the menu and clears the handle; nothing for a null handle.
void DestroyMenuHandle(PopupMenuHandle& menu);
// The owner of the library's system dialogs and menus: the active window, else the frontmost
// window that has no owner.
intptr_t FindCanvasWindow();
// Shows the menu at the pointer less 8 pixels each way: 0 with the chosen command, 26 when
// nothing was chosen.
int32_t ShowPopupMenuAtCursor(PopupMenuHandle menu, int32_t& command);
// Shows the menu at the pointer less 8 pixels each way: 0 with the chosen item number and the
// plug-in menu the command belongs to, 26 when nothing was chosen.
int32_t TrackPopupMenuAtCursor(PopupMenuHandle menu, int32_t& item, PopupMenuHandle& menuEntry);
