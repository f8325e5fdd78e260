#pragma once
// The popups of the menu bars that the platform layer draws: each title's menu is shown as the
// framework's own scrolling menu, built for the moment from the platform menu's items (texts,
// dimmed and checked items, separators, submenus). Installed as the layer's menu tracker when
// the framework is loaded.

#include "platform/Menus.h"
#include "platform/WinShim.h"

#include <cstdint>

// Shows the platform menu as a scrolling menu with its top-left corner at the desktop point;
// false when nothing was chosen, else the menu holding the choice and its position there.
bool TrackPlatformPopup(HWND owner, HMENU popup, POINT screen, HMENU& holder, uint32_t& position);
