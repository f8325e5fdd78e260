/*
 * Draws a window's menu bar into its pixels, finds the title under a point, and turns keys and
 * chosen items into posted messages. No layout is stored: MenuBarTitles works it out from the menu
 * on each call, and drawing, hit testing and key handling all go through it, so they agree on
 * where titles lie. One static SBarKeys, shared by all windows, records which bar holds the
 * keyboard and which popup is open. Keys enter through MenuBarKey_, which moves the highlight,
 * posts a request to open a title, or posts WM_COMMAND for a shortcut. OpenMenuBarTitle runs the
 * installed tracker and posts the command that was picked.
 */
#include "platform/MenuBar.h"

#include "platform/GuiFont.h"
#include "platform/SysColors.h"
#include "platform/WinShimInternal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr int32_t kBarLeft = 4;      // pixels before the first title
constexpr int32_t kTitlePadding = 8; // pixels each side of a title's text

MenuTracker gTracker = nullptr;
MenuShortcutGate gShortcutGate = nullptr;

// The keyboard's hold on a bar: the window whose bar it is and the title it is on.
struct SBarKeys {
    // Zero when no bar holds the keyboard; window and title are set and cleared together.
    HWND window = 0;
    int32_t title = -1;
    bool altAlone = false; // Alt is down and no other key came since
    HWND openWindow = 0;   // the bar whose popup is open, and its title
    int32_t openTitle = -1;
};

SBarKeys& BarKeys()
{
    static SBarKeys keys;
    return keys;
}

// Swaps red and blue, since a COLORREF keeps red in its lowest byte, and makes the pixel opaque:
// 0x000080FF (red 255, green 128) becomes 0xFFFF8000.
uint32_t Argb(COLORREF c)
{
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Clips the rectangle to the buffer first, so titles running past the window's right edge write
// nothing outside it. Rows are taken to be packed, width pixels apart.
void FillRows(uint32_t* pixels, int32_t width, const RECT& r, uint32_t argb, int32_t rows)
{
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, rows); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = argb;
}

// The window whose bar a key pressed in this window reaches: the window itself or the first
// of its owners with a bar.
HWND BarWindowFor(HWND window)
{
    // The depth limit ends the walk even if the owners form a ring.
    for (int depth = 0; window && depth < 64; ++depth, window = GetOwner(window)) {
        if (MenuBarRows(window) > 0)
            return window;
    }
    return 0;
}

bool SameShortcut(const SMenuShortcut& a, const SMenuShortcut& b)
{
    return a.key == b.key && a.ctrl == b.ctrl && a.alt == b.alt && a.shift == b.shift;
}

// Depth-first search in menu order, so the first of several equal shortcuts wins. Grayed items are
// passed over, and a grayed popup hides everything beneath it. identity and holder are written
// only on a match; holder is the submenu that directly contains the item.
bool FindShortcutIn(HMENU menu, const SMenuShortcut& pressed, uintptr_t& identity, HMENU& holder, int depth)
{
    const int32_t n = GetMenuItemCount(menu);
    // The depth limit also ends the recursion should a menu contain itself.
    for (int32_t i = 0; i < n && depth < 16; ++i) {
        const int32_t state = GetMenuState(menu, uint32_t(i), MF_BYPOSITION);
        if (state < 0 || (state & (MF_GRAYED | MF_SEPARATOR)))
            continue;
        if (state & MF_POPUP) {
            // For a popup item the identity is the handle of its submenu.
            if (FindShortcutIn(reinterpret_cast<HMENU>(GetMenuItemID(menu, uint32_t(i))), pressed, identity, holder,
                               depth + 1))
                return true;
            continue;
        }
        SMenuShortcut shortcut;
        if (ParseMenuShortcut(GetMenuText(menu, uint32_t(i), MF_BYPOSITION), shortcut) &&
            SameShortcut(shortcut, pressed)) {
            identity = GetMenuItemID(menu, uint32_t(i));
            holder = menu;
            return true;
        }
    }
    return false;
}

// Gives the keyboard to a title of this window, or takes it from whichever bar has it when title
// is negative. The bar that had it is repainted too when it loses the hold, or its highlight would
// stay on screen.
void SetKeyboardTitle(HWND window, int32_t title)
{
    SBarKeys& k = BarKeys();
    const HWND before = k.window;
    k.window = title >= 0 ? window : 0;
    k.title = title;
    if (before && before != k.window)
        MenuBarRepaint_(before);
    if (k.window)
        MenuBarRepaint_(k.window);
}

// The next title from one, in a direction, past grayed ones; from itself when all are grayed.
int32_t StepTitle(HWND window, int32_t from, int32_t step)
{
    const auto titles = MenuBarTitles(window);
    const int32_t n = int32_t(titles.size());
    if (n == 0)
        return -1;
    for (int32_t i = 1; i <= n; ++i) {
        // The second addition and remainder bring a negative result back into range: of 3 titles,
        // from 0 with step -1 gives -1, then 2. Starting from -1 with step 1 gives 0, the first
        // title.
        const int32_t t = ((from + step * i) % n + n) % n;
        if (!titles[size_t(t)].grayed)
            return t;
    }
    return from;
}

} // namespace

// Height of the bar in pixels; 0 stands for no bar, which also covers a menu without items.
int32_t MenuBarRows(HWND window)
{
    HMENU bar = FindMenuBar(window);
    return bar && GetMenuItemCount(bar) > 0 ? SystemMetric(Metric::CyMenu) : 0;
}

// Rectangles are relative to the bar's own top left corner. Only popup items become titles, so an
// index in the result can be smaller than the item's position in the menu. A text 30 pixels wide
// gives a title 46 wide: the first spans 4 to 50 and the next begins at 50.
std::vector<SMenuBarTitle> MenuBarTitles(HWND window)
{
    std::vector<SMenuBarTitle> out;
    const int32_t rows = MenuBarRows(window);
    if (rows == 0)
        return out;
    HMENU bar = FindMenuBar(window);
    int32_t x = kBarLeft;
    for (int32_t i = 0; i < GetMenuItemCount(bar); ++i) {
        const int32_t state = GetMenuState(bar, uint32_t(i), MF_BYPOSITION);
        if (!(state & MF_POPUP))
            continue;
        const int32_t w = GuiTextWidth(GetMenuText(bar, uint32_t(i), MF_BYPOSITION)) + 2 * kTitlePadding;
        SMenuBarTitle t;
        t.rect = RECT{x, 0, x + w, rows};
        t.popup = reinterpret_cast<HMENU>(GetMenuItemID(bar, uint32_t(i)));
        t.grayed = (state & MF_GRAYED) != 0;
        out.push_back(t);
        x += w;
    }
    return out;
}

int32_t MenuBarTitleAt(HWND window, POINT p)
{
    const auto titles = MenuBarTitles(window);
    for (size_t i = 0; i < titles.size(); ++i) {
        const RECT& r = titles[i].rect;
        // Right and bottom edges are excluded, so a point on the border of two titles belongs to
        // the right one. Grayed titles are found as well; OpenMenuBarTitle is what refuses them.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return int32_t(i);
    }
    return -1;
}

// An open popup takes precedence over the keyboard's title; -1 when nothing in this window's bar
// is lit.
int32_t MenuBarHighlight(HWND window)
{
    const SBarKeys& k = BarKeys();
    if (k.openWindow == window && k.openTitle >= 0)
        return k.openTitle;
    return k.window == window ? k.title : -1;
}

void DrawMenuBar(HWND window, uint32_t* pixels, int32_t width)
{
    const int32_t rows = MenuBarRows(window);
    if (!pixels || width <= 0 || rows == 0)
        return;
    FillRows(pixels, width, RECT{0, 0, width, rows}, Argb(GetSysColor(SysColor::Menu)), rows);
    // A line under the bar parts it from the client area.
    FillRows(pixels, width, RECT{0, rows - 1, width, rows}, Argb(MakeColorRef(200, 200, 200)), rows);
    HMENU bar = FindMenuBar(window);
    const auto titles = MenuBarTitles(window);
    const int32_t lit = MenuBarHighlight(window);
    // Menu position of titles[i], which runs ahead of i wherever the bar holds items that are not
    // popups.
    int32_t position = 0;
    for (size_t i = 0; i < titles.size(); ++i, ++position) {
        while (!(GetMenuState(bar, uint32_t(position), MF_BYPOSITION) & MF_POPUP))
            ++position;
        const SMenuBarTitle& t = titles[i];
        COLORREF text = GetSysColor(t.grayed ? SysColor::GrayText : SysColor::WindowText);
        if (int32_t(i) == lit) {
            // Stops one row short so that the line under the bar stays visible.
            FillRows(pixels, width, RECT{t.rect.left, 0, t.rect.right, rows - 1}, Argb(GetSysColor(SysColor::Highlight)),
                     rows);
            text = GetSysColor(SysColor::HighlightText);
        }
        GuiTextToPixels(pixels, width, rows, t.rect.left + kTitlePadding, (rows - 1 - GuiFontHeight()) / 2,
                        GetMenuText(bar, uint32_t(position), MF_BYPOSITION), Argb(text));
    }
}

// Returns the former tracker so that a caller can put it back; with none installed,
// OpenMenuBarTitle opens nothing.
MenuTracker SetMenuTracker(MenuTracker tracker)
{
    const MenuTracker before = gTracker;
    gTracker = tracker;
    return before;
}

// Without a gate, shortcuts are looked up for every bar.
MenuShortcutGate SetMenuShortcutGate(MenuShortcutGate gate)
{
    const MenuShortcutGate before = gShortcutGate;
    gShortcutGate = gate;
    return before;
}

// Returns true only when an item was chosen and its command posted. False therefore also covers a
// popup that was dismissed without a choice.
bool OpenMenuBarTitle(HWND window, int32_t title)
{
    const auto titles = MenuBarTitles(window);
    if (title < 0 || size_t(title) >= titles.size() || titles[size_t(title)].grayed || !gTracker)
        return false;
    SBarKeys& k = BarKeys();
    // Sent, not posted, so the window has finished updating its menus before the titles are
    // measured again and the popup is shown.
    SendMessage(window, WM_INITMENU, reinterpret_cast<WPARAM>(FindMenuBar(window)), 0);
    // The window may have changed its bar on WM_INITMENU.
    const auto now = MenuBarTitles(window);
    if (size_t(title) >= now.size())
        return false;
    const SMenuBarTitle t = now[size_t(title)];
    // Set for as long as the tracker runs, so that MenuBarHighlight keeps this title lit; the
    // keyboard's hold on a bar ends here.
    k.openWindow = window;
    k.openTitle = title;
    k.window = 0;
    k.title = -1;
    MenuBarRepaint_(window);
    HMENU holder = nullptr;
    uint32_t position = 0;
    // The bar lies directly above the client area, so the title's bottom less the bar's height is
    // client row 0, where the popup starts.
    const POINT at = ClientToScreen(window, POINT{t.rect.left, t.rect.bottom - MenuBarRows(window)});
    const bool chosen = gTracker(window, t.popup, at, holder, position);
    k.openWindow = 0;
    k.openTitle = -1;
    // The window may have been destroyed while the popup was open.
    if (IsWindow(window))
        MenuBarRepaint_(window);
    if (!chosen || !IsMenu(holder))
        return false;
    // The item is looked up afresh, since the menu can have changed while the tracker ran; one
    // that is now gone, grayed or a popup sends no command.
    const int32_t state = GetMenuState(holder, position, MF_BYPOSITION);
    if (state < 0 || (state & (MF_GRAYED | MF_SEPARATOR | MF_POPUP)))
        return false;
    return PostMessage(window, WM_COMMAND, GetMenuItemID(holder, position), reinterpret_cast<LPARAM>(holder));
}

// Reads the shortcut after the last tab of an item's text: "Save\tCtrl+S" gives ctrl and the key
// 'S'. out is reset first, and on false it may still carry modifiers, but its key is 0.
bool ParseMenuShortcut(const char* text, SMenuShortcut& out)
{
    out = SMenuShortcut{};
    const char* tab = text ? std::strrchr(text, '\t') : nullptr;
    if (!tab)
        return false;
    std::string rest(tab + 1);
    auto takeModifier = [&rest](const char* name) {
        const size_t n = std::strlen(name);
        // Something must remain after the modifier, so "Ctrl++" leaves "+" as the key, while a
        // bare "Ctrl+" is not taken apart and yields no key.
        if (rest.size() > n && strncasecmp(rest.c_str(), name, n) == 0) {
            rest.erase(0, n);
            return true;
        }
        return false;
    };
    // Repeats until a pass takes nothing, which allows any order: "Shift+Ctrl+S" loses Shift in
    // the first pass and Ctrl in the second.
    for (bool any = true; any;) {
        any = false;
        if (takeModifier("Ctrl+"))
            any = out.ctrl = true;
        if (takeModifier("Alt+"))
            any = out.alt = true;
        if (takeModifier("Shift+"))
            any = out.shift = true;
    }
    if (rest.size() == 1) {
        const unsigned char c = uint8_t(std::toupper(uint8_t(rest[0])));
        static const struct {
            char c;
            UINT vk;
        } kPunctuation[] = {{',', VK_OEM_COMMA}, {'.', VK_OEM_PERIOD}, {'-', VK_OEM_MINUS}, {'=', VK_OEM_PLUS},
                            {'+', VK_OEM_PLUS},  {';', VK_OEM_1},      {'/', VK_OEM_2},     {'[', VK_OEM_4},
                            {']', VK_OEM_6},     {'\\', VK_OEM_5},     {'\'', VK_OEM_7},    {'`', VK_OEM_3}};
        // The virtual-key codes of letters and digits equal their uppercase ASCII codes.
        if (std::isalnum(c))
            out.key = c;
        for (const auto& p : kPunctuation)
            if (p.c == char(c))
                out.key = p.vk;
    } else if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3 &&
               std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(uint8_t(c)); })) {
        // "F5" gives VK_F1 + 4; "F0" and "F13" pass the digit test but leave the key 0, so parsing
        // fails.
        const int n = std::atoi(rest.c_str() + 1);
        if (n >= 1 && n <= 12)
            out.key = UINT(VK_F1 + n - 1);
    } else if (strcasecmp(rest.c_str(), "Del") == 0 || strcasecmp(rest.c_str(), "Delete") == 0) {
        out.key = VK_DELETE;
    }
    return out.key != 0;
}

// Clears both results before searching, so they are zero and null whenever this returns false.
bool FindMenuShortcut(HMENU bar, const SMenuShortcut& pressed, uintptr_t& identity, HMENU& holder)
{
    identity = 0;
    holder = nullptr;
    return IsMenu(bar) && FindShortcutIn(bar, pressed, identity, holder, 0);
}

// ---- What the window layer asks of the bar ----------------------------------------------------

bool MenuBarKey_(HWND window, UINT vk, bool down)
{
    // Returns true when the bar has used the key and the window should not get it. The hold is
    // checked before anything else, whichever window the key came from.
    SBarKeys& k = BarKeys();
    // A window destroyed while its bar had the keyboard would otherwise go on swallowing keys.
    if (k.window && !IsWindow(k.window))
        k = SBarKeys{};
    if (k.window) {
        // The bar has the keyboard: every key is its own until it lets go.
        if (!down)
            return true;
        const HWND barWindow = k.window;
        switch (vk) {
        case VK_LEFT:
        case VK_RIGHT:
            SetKeyboardTitle(barWindow, StepTitle(barWindow, k.title, vk == VK_LEFT ? -1 : 1));
            break;
        case VK_DOWN:
        case VK_RETURN:
        case VK_SPACE:
            // Posted before letting go, because SetKeyboardTitle resets k.title to -1. Posting
            // also keeps the popup from opening in the middle of key handling.
            PostMessage(barWindow, kMenuBarOpenMessage_, WPARAM(k.title), 0);
            SetKeyboardTitle(barWindow, -1);
            break;
        case VK_ESCAPE:
        case VK_MENU:
        case VK_F10:
            // When Alt ends the hold, its release does not start it again: altAlone is already
            // false by then.
            SetKeyboardTitle(barWindow, -1);
            break;
        default:
            // A letter opens the first title that starts with it.
            if (vk >= 'A' && vk <= 'Z') {
                HMENU bar = FindMenuBar(barWindow);
                const auto titles = MenuBarTitles(barWindow);
                int32_t position = 0;
                // position follows the menu items and i the titles, as in DrawMenuBar; the message
                // carries the title index.
                for (size_t i = 0; i < titles.size(); ++i, ++position) {
                    while (!(GetMenuState(bar, uint32_t(position), MF_BYPOSITION) & MF_POPUP))
                        ++position;
                    const char* text = GetMenuText(bar, uint32_t(position), MF_BYPOSITION);
                    if (!titles[i].grayed && std::toupper(uint8_t(text[0])) == int(vk)) {
                        PostMessage(barWindow, kMenuBarOpenMessage_, WPARAM(i), 0);
                        SetKeyboardTitle(barWindow, -1);
                        break;
                    }
                }
            }
            break;
        }
        return true;
    }
    const HWND barWindow = BarWindowFor(window);
    if (!barWindow) {
        k.altAlone = false;
        return false;
    }
    if (vk == VK_MENU) {
        // Alt pressed and let go alone gives the bar the keyboard.
        if (down && !IsKeyDown(VK_CONTROL)) {
            // With Ctrl held, Alt is part of a combination and does not arm the bar.
            k.altAlone = true;
        } else if (!down && k.altAlone) {
            k.altAlone = false;
            // Starts at the first title that is not grayed; if all are, StepTitle returns -1 and
            // the bar takes no hold.
            SetKeyboardTitle(barWindow, StepTitle(barWindow, -1, 1));
        }
        // Alt itself still goes on to the window.
        return false;
    }
    // Any other key pressed while Alt is down makes it a combination, so letting go of Alt must
    // not activate the bar.
    if (down)
        k.altAlone = false;
    if (vk == VK_F10 && down && !IsKeyDown(VK_SHIFT) && !IsKeyDown(VK_CONTROL)) {
        SetKeyboardTitle(barWindow, StepTitle(barWindow, -1, 1));
        return true;
    }
    if (!down || vk == VK_SHIFT || vk == VK_CONTROL)
        return false;
    SMenuShortcut pressed;
    pressed.key = vk;
    pressed.ctrl = IsKeyDown(VK_CONTROL);
    pressed.alt = IsKeyDown(VK_MENU);
    pressed.shift = IsKeyDown(VK_SHIFT);
    // Keys without Ctrl or Alt are left to the window as typing, function keys excepted; Shift
    // alone does not make a shortcut.
    if (!pressed.ctrl && !pressed.alt && !(vk >= VK_F1 && vk <= VK_F12))
        return false;
    // Asked only once the key could be a shortcut; a refusal passes the key on to the window.
    if (gShortcutGate && !gShortcutGate(barWindow))
        return false;
    uintptr_t identity = 0;
    HMENU holder = nullptr;
    if (!FindMenuShortcut(FindMenuBar(barWindow), pressed, identity, holder))
        return false;
    PostMessage(barWindow, WM_COMMAND, identity, reinterpret_cast<LPARAM>(holder));
    return true;
}

// Forgets the keyboard's hold, a pending Alt and the open title together, without repainting any
// bar.
void ResetMenuBarKeys_()
{
    BarKeys() = SBarKeys{};
}

} // namespace platform
