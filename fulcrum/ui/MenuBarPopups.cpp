/*
 * Turns a platform menu into a temporary scrolling menu, runs it as a popup and translates the
 * chosen identity back into the platform menu and position it came from. A depth-first fill
 * numbers the items of all levels in one sequence, so the way back is a plain lookup in the shared
 * list of places. A static initialiser hands the platform layer this tracker and a gate that holds
 * shortcuts back during modality.
 */
#include "fulcrum/ui/MenuBarPopups.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/ui/ScrollingMenu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/MenuBar.h"

#include <memory>
#include <vector>

namespace {

// Where each item of the scrolling menus came from: item identity k + 1 is places[k].
struct SPopupPlace {
    HMENU menu = nullptr;
    uint32_t position = 0;
};

// A parent is recorded before its children: for A, B with a submenu of X and Y, then C, the
// identities are 1, 2, 3, 4 and 5. A submenu that fails or stays empty only leaves its item
// without one; a failed append at this level returns false.
bool FillScrollingMenu(CScrollingMenu& out, HMENU menu, std::vector<SPopupPlace>& places,
                       std::vector<std::unique_ptr<CScrollingMenu>>& subMenus, int depth)
{
    const int32_t n = platform::GetMenuItemCount(menu);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t state = platform::GetMenuState(menu, uint32_t(i), platform::MF_BYPOSITION);
        places.push_back(SPopupPlace{menu, uint32_t(i)});
        const int32_t identity = int32_t(places.size());
        if (state & platform::MF_SEPARATOR) {
            if (!out.AppendList(identity, nullptr, false, false, nullptr, nullptr))
                return false;
            continue;
        }
        const char* text = platform::GetMenuText(menu, uint32_t(i), platform::MF_BYPOSITION);
        CScrollingMenu* sub = nullptr;
        if ((state & platform::MF_POPUP) && depth < 8) {
            // Held by pointer because the recursion grows this vector, and sub must stay valid
            // when its elements move.
            subMenus.push_back(std::make_unique<CScrollingMenu>());
            sub = subMenus.back().get();
            if (!FillScrollingMenu(*sub, reinterpret_cast<HMENU>(platform::GetMenuItemID(menu, uint32_t(i))), places,
                                   subMenus, depth + 1) ||
                sub->ItemCount() == 0)
                sub = nullptr;
        }
        if (!out.AppendList(identity, text[0] ? text : " ", (state & platform::MF_CHECKED) != 0,
                            (state & platform::MF_GRAYED) != 0, sub, nullptr))
            return false;
    }
    return true;
}

// The bar's shortcuts wait while the application is modal: a modal window raises its command
// function's level (and so every window's that shares it), and its keys are its own.
bool MenuBarShortcutsAllowed(HWND)
{
    const CAppl* appl = CAppl::Appl();
    if (!appl)
        return true;
    if (appl->Modality() > 0)
        return false;
    const CUIHostCanvas* active = appl->GetActiveWindow();
    return !active || !active->UICmF() || active->UICmF()->Modality() == 0;
}

[[maybe_unused]] const bool gMenuBarTrackerInstalled =
    (platform::SetMenuTracker(&TrackPlatformPopup), platform::SetMenuShortcutGate(&MenuBarShortcutsAllowed), true);

} // namespace

bool TrackPlatformPopup(HWND owner, HMENU popup, POINT screen, HMENU& holder, uint32_t& position)
{
    std::vector<SPopupPlace> places;
    // Declared before the menu, so that the menu is destroyed first and never outlives the
    // submenus its items point to.
    std::vector<std::unique_ptr<CScrollingMenu>> subMenus;
    CScrollingMenu menu;
    if (!menu.IsValid() || !FillScrollingMenu(menu, popup, places, subMenus, 0) || menu.ItemCount() == 0)
        return false;
    int32_t chosen = 0;
    bool inSubMenu = false;
    const CScrollingMenu* in = menu.PopupMenu(owner, screen.x, screen.y, &chosen, CScrollingMenu::kTrackPopupMaxWidth,
                                              0, CScrollingMenu::kAlignLeftAtPoint, 0, &inSubMenu, true);
    // A choice of 4 reads places[3]; without a usable choice, holder and position stay untouched.
    if (!in || chosen <= 0 || size_t(chosen) > places.size())
        return false;
    holder = places[size_t(chosen) - 1].menu;
    position = places[size_t(chosen) - 1].position;
    return true;
}
