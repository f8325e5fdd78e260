#include "platform/Menus.h"

#include "platform/WinShimInternal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct SPlatformMenu_ {
    struct SItem {
        uint32_t flags = 0;        // MF_ states and kind
        uintptr_t identity = 0;    // command identity, or the popup
        std::string text;
        HBITMAP bitmap = nullptr;
    };
    std::vector<SItem> items;
};

namespace platform {

namespace {

std::set<HMENU>& AliveMenus()
{
    static std::set<HMENU> alive;
    return alive;
}

// By window serial, so that a handle used again never finds an old bar.
std::map<uint64_t, HMENU>& Bars()
{
    static std::map<uint64_t, HMENU> bars;
    return bars;
}

// The index of an item by position or by command identity (searched in popups too: the
// menu that holds it is returned through where); -1 for none.
int32_t MenusFind(HMENU menu, uint32_t item, uint32_t flags, HMENU& where)
{
    where = menu;
    if (!IsMenu(menu))
        return -1;
    if (flags & MF_BYPOSITION)
        return item < menu->items.size() ? int32_t(item) : -1;
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const auto& it = menu->items[i];
        if (it.flags & MF_POPUP) {
            HMENU inner = nullptr;
            const int32_t k = MenusFind(reinterpret_cast<HMENU>(it.identity), item, flags, inner);
            if (k >= 0) {
                where = inner;
                return k;
            }
        } else if (!(it.flags & MF_SEPARATOR) && it.identity == item) {
            return int32_t(i);
        }
    }
    return -1;
}

// The window whose bar the menu is tells its bar that it changed.
void BarTouched(HMENU menu)
{
    for (const auto& [serial, bar] : Bars()) {
        if (bar == menu) {
            MenuBarChanged_(WindowFromSerial_(serial));
            return;
        }
    }
}

bool Append(HMENU menu, uint32_t flags, uintptr_t identity, const char* text, HBITMAP bitmap)
{
    if (!IsMenu(menu))
        return false;
    if ((flags & MF_POPUP) && !IsMenu(reinterpret_cast<HMENU>(identity)))
        return false;
    SPlatformMenu_::SItem item;
    item.flags = flags & (MF_GRAYED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_BITMAP);
    item.identity = identity;
    item.text = text && !(flags & MF_SEPARATOR) ? text : "";
    item.bitmap = bitmap;
    menu->items.push_back(std::move(item));
    BarTouched(menu);
    return true;
}

} // namespace

HMENU CreatePopupMenu()
{
    auto* menu = new SPlatformMenu_;
    AliveMenus().insert(menu);
    return menu;
}

bool DestroyMenu(HMENU menu)
{
    if (!IsMenu(menu))
        return false;
    AliveMenus().erase(menu);
    // No menu keeps a popup that is gone.
    std::vector<HMENU> holders;
    for (HMENU other : AliveMenus())
        if (std::erase_if(other->items, [menu](const SPlatformMenu_::SItem& it) {
                return (it.flags & MF_POPUP) && it.identity == reinterpret_cast<uintptr_t>(menu);
            }) > 0)
            holders.push_back(other);
    for (const auto& it : menu->items) {
        if (it.flags & MF_POPUP)
            DestroyMenu(reinterpret_cast<HMENU>(it.identity));
    }
    std::vector<uint64_t> barOf;
    for (const auto& [serial, bar] : Bars())
        if (bar == menu)
            barOf.push_back(serial);
    std::erase_if(Bars(), [menu](const auto& b) { return b.second == menu; });
    delete menu;
    for (HMENU holder : holders)
        BarTouched(holder);
    for (uint64_t serial : barOf)
        MenuBarChanged_(WindowFromSerial_(serial));
    return true;
}

bool IsMenu(HMENU menu)
{
    return menu && AliveMenus().count(menu) != 0;
}

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t identity, const char* text)
{
    return Append(menu, flags & ~MF_BITMAP, identity, text, nullptr);
}

bool AppendMenuBitmap(HMENU menu, uint32_t flags, uintptr_t identity, HBITMAP bitmap)
{
    return bitmap && Append(menu, (flags | MF_BITMAP) & ~MF_POPUP, identity, nullptr, bitmap);
}

bool RemoveMenu(HMENU menu, uint32_t item, uint32_t flags)
{
    HMENU where = nullptr;
    const int32_t i = MenusFind(menu, item, flags, where);
    if (i < 0)
        return false;
    where->items.erase(where->items.begin() + i);
    BarTouched(where);
    return true;
}

bool ModifyMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t identity, const char* text)
{
    HMENU where = nullptr;
    const int32_t i = MenusFind(menu, item, flags, where);
    if (i < 0)
        return false;
    auto& it = where->items[size_t(i)];
    it.flags = flags & (MF_GRAYED | MF_CHECKED | MF_SEPARATOR);
    it.identity = identity;
    it.text = text ? text : "";
    it.bitmap = nullptr;
    BarTouched(where);
    return true;
}

int32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags)
{
    HMENU where = nullptr;
    const int32_t i = MenusFind(menu, item, flags, where);
    if (i < 0)
        return -1;
    auto& it = where->items[size_t(i)];
    const int32_t old = int32_t(it.flags & MF_GRAYED);
    it.flags = (it.flags & ~MF_GRAYED) | (flags & MF_GRAYED);
    BarTouched(where);
    return old;
}

int32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags)
{
    HMENU where = nullptr;
    const int32_t i = MenusFind(menu, item, flags, where);
    if (i < 0)
        return -1;
    auto& it = where->items[size_t(i)];
    const int32_t old = int32_t(it.flags & MF_CHECKED);
    it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

int32_t GetMenuItemCount(HMENU menu)
{
    return IsMenu(menu) ? int32_t(menu->items.size()) : -1;
}

int32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags)
{
    HMENU where = nullptr;
    const int32_t i = MenusFind(menu, item, flags, where);
    return i < 0 ? -1 : int32_t(where->items[size_t(i)].flags);
}

const char* GetMenuText(HMENU menu, uint32_t item, uint32_t flags)
{
    HMENU where = nullptr;
    const int32_t i = MenusFind(menu, item, flags, where);
    return i < 0 ? "" : where->items[size_t(i)].text.c_str();
}

uintptr_t GetMenuItemID(HMENU menu, uint32_t position)
{
    if (!IsMenu(menu) || position >= menu->items.size())
        return 0;
    return menu->items[position].identity;
}

HMENU GetMenuBar(HWND window)
{
    if (!IsWindow(window))
        return nullptr;
    HMENU& bar = Bars()[WindowSerial(window)];
    if (!IsMenu(bar))
        bar = CreatePopupMenu();
    return bar;
}

HMENU FindMenuBar(HWND window)
{
    if (!IsWindow(window))
        return nullptr;
    const auto it = Bars().find(WindowSerial(window));
    return it != Bars().end() && IsMenu(it->second) ? it->second : nullptr;
}

void DestroyMenuBarOf_(uint64_t serial)
{
    const auto it = Bars().find(serial);
    if (it == Bars().end())
        return;
    HMENU bar = it->second;
    Bars().erase(it);
    DestroyMenu(bar);
}

void ResetMenus()
{
    for (HMENU menu : AliveMenus())
        delete menu;
    AliveMenus().clear();
    std::vector<uint64_t> serials;
    for (const auto& [serial, bar] : Bars())
        serials.push_back(serial);
    Bars().clear();
    // The windows that had bars lose their rows.
    for (uint64_t serial : serials)
        MenuBarChanged_(WindowFromSerial_(serial));
}

} // namespace platform
