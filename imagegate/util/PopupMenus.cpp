#include "imagegate/util/PopupMenus.h"

#include <cstring>

#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/WinShim.h"

namespace {

constexpr int32_t kPopupMenusNothingChosen = 26;

int32_t PopupMenusCommand(int32_t menuNumber, int32_t itemNumber)
{
    return menuNumber * 256 + itemNumber;
}

} // namespace

PopupMenuHandle NewPopupMenuHandle()
{
    auto* menu = new SPopupMenu();
    if (!menu->menu.IsValid()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

bool AppendMenuItem(PopupMenuHandle menu, int32_t menuNumber, int32_t itemNumber, const char* text)
{
    if (!menu || !menu->menu.AppendList(PopupMenusCommand(menuNumber, itemNumber), text ? text : "", false, false,
                                        nullptr, nullptr))
        return false;
    menu->texts.emplace_back(text ? text : "");
    return true;
}

bool AppendMenuItemOrPopup(PopupMenuHandle menu, int32_t menuNumber, int32_t itemNumber, const char* text,
                           PopupMenuHandle submenu)
{
    if (!menu || !menu->menu.AppendList(PopupMenusCommand(menuNumber, itemNumber), text ? text : "", false,
                                        !submenu, submenu ? &submenu->menu : nullptr, nullptr))
        return false;
    menu->texts.emplace_back(text ? text : "");
    return true;
}

bool AppendMenuSeparator(PopupMenuHandle menu, int32_t command)
{
    // A scrolling menu needs an identity above 0 even for a separator.
    if (!menu || !menu->menu.AppendList(command > 0 ? command : 1, nullptr, false, true, nullptr, nullptr))
        return false;
    menu->texts.emplace_back();
    return true;
}

int32_t MenuItemText(PopupMenuHandle menu, int32_t position, char* text, int32_t size)
{
    CopyText("", text, size);
    if (!menu || position < 1)
        return 1;
    if (size_t(position) > menu->texts.size() || menu->texts[size_t(position - 1)].empty())
        return 1;
    CopyText(menu->texts[size_t(position - 1)].c_str(), text, size);
    return 0;
}

void DestroyMenuHandle(PopupMenuHandle& menu)
{
    delete menu;
    menu = nullptr;
}

intptr_t FindCanvasWindow()
{
    if (HWND active = platform::GetActiveWindow())
        return active;
    for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w))
        if (!platform::GetOwner(w))
            return w;
    return 0;
}

int32_t ShowPopupMenuAtCursor(PopupMenuHandle menu, int32_t& command)
{
    command = 0;
    if (!menu)
        return kPopupMenusNothingChosen;
    const POINT p = platform::GetCursorPos();
    int32_t chosen = 0;
    bool inSubMenu = false;
    if (!menu->menu.PopupMenu(FindCanvasWindow(), p.x - 8, p.y - 8, &chosen, CScrollingMenu::kTrackPopupMaxWidth, 0,
                              CScrollingMenu::kAlignLeftAtPoint, 0, &inSubMenu, true) ||
        chosen <= 0)
        return kPopupMenusNothingChosen;
    command = chosen;
    return 0;
}

int32_t TrackPopupMenuAtCursor(PopupMenuHandle menu, int32_t& item, PopupMenuHandle& menuEntry)
{
    item = 0;
    menuEntry = nullptr;
    int32_t command = 0;
    if (ShowPopupMenuAtCursor(menu, command) != 0)
        return kPopupMenusNothingChosen;
    item = command & 0xFF;
    menuEntry = CImageGate_PSHostPopup::FindMenuByCommand(command >> 8);
    return menuEntry && item > 0 ? 0 : kPopupMenusNothingChosen;
}
