/*
 * Builds the framework's pop-up menus, shows them at the pointer and turns the framework's answer
 * back into a menu and an item. Every append gives its command to the framework first and then to
 * the handle's two parallel lists, which later calls read by position. Menu number and item number
 * travel packed in one command, which the tracking call splits again after a choice.
 * CPopupMenuTables owns the menus made through it and hands out their numbers, so its menus stay
 * valid until DestroyAll.
 */
#include "imagegate/util/PopupMenus.h"

#include <cstring>

#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/WinShim.h"

namespace {

constexpr int32_t kPopupMenusNothingChosen = 26;

int32_t PopupMenusCommand(int32_t menuNumber, int32_t itemNumber)
{
    // Menu 180, item 3 gives 46083; TrackPopupMenuAtCursor gets them back as 46083 >> 8 = 180 and
    // 46083 & 0xFF = 3. An item number above 255 would spill into the menu number.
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
    // Both lists grow only after the framework took the item, so an index means the same item in
    // texts and commands.
    menu->texts.emplace_back(text ? text : "");
    menu->commands.push_back(PopupMenusCommand(menuNumber, itemNumber));
    return true;
}

bool AppendMenuItemOrPopup(PopupMenuHandle menu, int32_t menuNumber, int32_t itemNumber, const char* text,
                           PopupMenuHandle submenu)
{
    // The submenu pointer decides both flags: without one the item is added disabled, with one it
    // stays enabled and leads to the submenu.
    if (!menu || !menu->menu.AppendList(PopupMenusCommand(menuNumber, itemNumber), text ? text : "", false,
                                        !submenu, submenu ? &submenu->menu : nullptr, nullptr))
        return false;
    menu->texts.emplace_back(text ? text : "");
    menu->commands.push_back(PopupMenusCommand(menuNumber, itemNumber));
    return true;
}

bool AppendMenuSeparator(PopupMenuHandle menu, int32_t command)
{
    // A scrolling menu needs an identity above 0 even for a separator.
    if (!menu || !menu->menu.AppendList(command > 0 ? command : 1, nullptr, false, true, nullptr, nullptr))
        return false;
    // The empty text keeps the positions in step and makes MenuItemText answer 1 for a separator.
    menu->texts.emplace_back();
    menu->commands.push_back(command > 0 ? command : 1);
    return true;
}

int32_t MenuItemText(PopupMenuHandle menu, int32_t position, char* text, int32_t size)
{
    // Emptied first, so each early return leaves a terminated, empty text in the caller's buffer.
    CopyText("", text, size);
    if (!menu || position < 1)
        return 1;
    if (size_t(position) > menu->texts.size() || menu->texts[size_t(position - 1)].empty())
        return 1;
    CopyText(menu->texts[size_t(position - 1)].c_str(), text, size);
    return 0;
}

void DisableMenuItem(PopupMenuHandle menu, int32_t position)
{
    // Positions count from 0 here but from 1 in MenuItemText: the third item is 2 here and 3
    // there.
    if (!menu || position < 0 || size_t(position) >= menu->commands.size())
        return;
    bool dimmed = true;
    // The framework is asked by command, not by position, hence the lookup in the stored commands.
    menu->menu.IsDimmed(CScrollingMenu::kQuerySet, menu->commands[size_t(position)], &dimmed);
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

void CursorPosition(int32_t& x, int32_t& y)
{
    const POINT p = platform::GetCursorPos();
    x = int32_t(p.x);
    y = int32_t(p.y);
}

int32_t ShowPopupMenuAtCursor(PopupMenuHandle menu, int32_t& command)
{
    command = 0;
    if (!menu)
        return kPopupMenusNothingChosen;
    int32_t x = 0, y = 0;
    CursorPosition(x, y);
    int32_t chosen = 0;
    bool inSubMenu = false;
    // A chosen command of 0 or less counts as no choice, so commands must be positive to be
    // reported.
    if (!menu->menu.PopupMenu(FindCanvasWindow(), x - 8, y - 8, &chosen, CScrollingMenu::kTrackPopupMaxWidth, 0,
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
    // On 26 the outputs may already be filled, for instance an item whose menu was not found, so
    // callers must test the result first.
    return menuEntry && item > 0 ? 0 : kPopupMenusNothingChosen;
}

int32_t PopupEntryOfItem(const sPopupMenuSpec* spec, int32_t item)
{
    if (!spec)
        return -1;
    // Entries that gave no item keep firstItem at -1 and are passed over. With ranges 1 to 2 and 3
    // to 7 in entries 0 and 1, item 5 gives 1.
    for (int32_t i = 0; i < sPopupMenuSpec::kEntries && spec->entries[i].type != kPopupEnd; ++i)
        if (spec->entries[i].firstItem > 0 && spec->entries[i].firstItem <= item && item <= spec->entries[i].lastItem)
            return i;
    return -1;
}

// ==== The menus of one choice ====================================================================

PopupMenuHandle CPopupMenuTables::FindMenuOfSpec(const sPopupMenuSpec* spec) const
{
    for (const auto& m : mains_)
        if (m.spec == spec)
            return m.menu;
    return nullptr;
}

sPopupMenuSpec* CPopupMenuTables::FindSpecOfMenu(PopupMenuHandle menu) const
{
    for (const auto& m : mains_)
        if (m.menu == menu)
            return m.spec;
    return nullptr;
}

int32_t CPopupMenuTables::SubmenuTitleItem(PopupMenuHandle menu) const
{
    for (const auto& s : subs_)
        if (s.menu == menu)
            return s.titleItem;
    return 0;
}

PopupMenuHandle CPopupMenuTables::MenuOfNumber(int32_t number) const
{
    for (const auto& m : mains_)
        if (m.number == number)
            return m.menu;
    for (const auto& s : subs_)
        if (s.number == number)
            return s.menu;
    return nullptr;
}

int32_t CPopupMenuTables::NumberOf(PopupMenuHandle menu) const
{
    for (const auto& m : mains_)
        if (m.menu == menu)
            return m.number;
    for (const auto& s : subs_)
        if (s.menu == menu)
            return s.number;
    return 0;
}

bool CPopupMenuTables::NumberUsed_(int32_t number) const
{
    // Looks through submenus too, so a main menu skips a number that a submenu already holds.
    return MenuOfNumber(number) != nullptr;
}

PopupMenuHandle CPopupMenuTables::RegisterPopupMenu(sPopupMenuSpec* spec)
{
    if (int32_t(mains_.size()) >= kMaxMainMenus)
        return nullptr;
    int32_t number = 0;
    // With start 0 and 180 and 181 in use, the new menu gets 182. A start above 229 never enters
    // the loop and leaves the number 0.
    for (int32_t k = spec && spec->startMenuNumber > 0 ? spec->startMenuNumber : kFirstMenuNumber;
         k <= kLastMenuNumber; ++k)
        if (!NumberUsed_(k)) {
            number = k;
            break;
        }
    PopupMenuHandle menu = NewPopupMenuHandle();
    if (menu)
        mains_.push_back({menu, number, spec});
    return menu;
}

PopupMenuHandle CPopupMenuTables::NewSubmenu(int32_t itemNumber, PopupMenuHandle parent, const char* title)
{
    if (int32_t(subs_.size()) >= kMaxSubmenus)
        return nullptr;
    PopupMenuHandle submenu = NewPopupMenuHandle();
    if (!submenu)
        return nullptr;
    // Submenu numbers just count up, 192, 193 and so on; a lastSubmenu_ of 0 means none was made
    // since the last DestroyAll.
    const int32_t number = lastSubmenu_ ? lastSubmenu_ + 1 : kFirstSubmenuNumber;
    lastSubmenu_ = number;
    // Entered in the table before it is appended, so DestroyAll frees the submenu whatever the
    // append returns.
    subs_.push_back({submenu, number, itemNumber});
    AppendMenuItemOrPopup(parent, NumberOf(parent), itemNumber, title, submenu);
    return submenu;
}

void CPopupMenuTables::DestroyAll()
{
    for (auto& m : mains_)
        DestroyMenuHandle(m.menu);
    for (auto& s : subs_)
        DestroyMenuHandle(s.menu);
    // The loops leave null handles behind; clearing the tables keeps later searches from meeting
    // them. Handles that callers still hold are dangling from here on.
    mains_.clear();
    subs_.clear();
    lastSubmenu_ = 0;
}
