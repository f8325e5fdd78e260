#include "platform/WinShim.h"
#include "platform/SessionEnd.h"

#include "platform/Clock.h"
#include "platform/InstanceChannel.h"
#include "platform/MenuBar.h"
#include "platform/TextCodec.h"
#include "platform/Thread.h"
#include "platform/WinShimInternal.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

struct SWindow {
    HWND self = 0;
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    intptr_t userData = 0;
    RECT rect;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    HWND owner = 0;
    bool visible = false;
    bool acceptsFiles = false;
    SDL_Window* sdl = nullptr;
    uint64_t serial = 0;
    RECT update;            // the update region's bounds, client coordinates
    bool updateErase = false;
    bool paintAnswered = false; // WM_PAINT was answered for the present update region
    // The rectangle above is the one place the window's position is kept. After a move of our
    // own, the display may still report where the window was before it: such reports are
    // dropped until the display confirms the position asked, or for kStaleMoveMs at most (a
    // window manager may place the window elsewhere).
    bool movePending = false;
    uint32_t moveAskedAt = 0; // SDL milliseconds
    // The menu bar's rows at the top of the window, above the client area, and the client
    // pixels last shown under it (kept only with a bar, to draw it again alone).
    int32_t barRows = 0;
    std::vector<uint32_t> shown;
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    // A child shown inside its owner keeps the pixels it presented last, to show them again
    // whenever the window it lies in is drawn.
    std::vector<uint32_t> childPixels;
    int32_t childWidth = 0;
    int32_t childHeight = 0;
    // Kept in front of every other window while shown (a tool tip); it never takes the keyboard.
    bool inFront = false;
    // The display window's surface holds the whole picture last presented (its pixels, its bar
    // and its children), so that what the display server loses can be sent again as it was.
    bool surfaceCurrent = false;
};

constexpr uint32_t kStaleMoveMs = 500;

struct STimer {
    HWND window = 0;
    uintptr_t identity = 0;
    uint32_t interval = 0; // milliseconds
    uint32_t due = 0;      // millisecond clock
    uint64_t served = 0;   // when last served, in serving order; 0 for never
};

enum class Video { Unknown, Up, None };

struct WinShimSState {
    std::map<std::string, WNDPROC> classes;
    std::map<HWND, SWindow> windows;
    std::map<uint32_t, HWND> bySdlId;
    std::deque<MSG> queue;
    std::deque<HWND> zOrder; // front first
    // The display's stacking of our shown windows as this layer made it, front first. Raising
    // a window that is already where it should be would still make the display report the
    // pointer crossing into it, which would come back as a move and a raise again.
    std::deque<HWND> displayOrder;
    // Cleared when something outside this layer (a window manager raising a clicked window)
    // may have restacked the display.
    bool displayOrderKnown = true;
    HWND nextHandle = 1;
    HWND capture = 0;
    HWND focus = 0;
    HWND focusChild = 0; // the child that takes the keys reaching its window
    HWND active = 0;
    std::deque<STimer> timers;
    uint64_t timerServes = 0; // timers served so far
    bool keys[256] = {};
    bool toggles[256] = {};
    POINT cursor;
    MouseHookProc hook = nullptr;
    Video video = Video::Unknown;
    bool appActive = false;
    int32_t cursorCount = 0;
    bool waitCursor = false;
    bool relative = false; // the display reports movement only; the cursor is ours to keep
    // Files of the drops the display is delivering, by its window number, and the drops handed
    // over to windows and not yet finished.
    std::map<uint32_t, std::vector<std::string>> dropping;
    std::map<HDROP, std::vector<std::string>> drops;
    HDROP nextDrop = 1;
};

InputPollHook gPollHook = nullptr;

uint64_t gNextSerial = 1; // survives resets, so that a serial is never given twice

// Set while the interface thread waits in WaitIdle: a posted message then wakes it.
std::atomic<bool> gIdleWaiting{false};
std::atomic<uint32_t> gWakeEvent{0};

void WakeIdleWaiter()
{
    if (!gIdleWaiting.load() || gWakeEvent.load() == 0)
        return;
    SDL_Event wake{};
    wake.type = gWakeEvent.load();
    (void)SDL_PushEvent(&wake);
}

WinShimSState& WinShimState()
{
    static WinShimSState state;
    return state;
}

// Guards what another thread may touch through PostMessage (the queue, which windows exist,
// the cursor a posted message records) and the timers taken with the queue. The interface
// thread takes it to change these and to read the queue and the timers; its other reads go
// without. It stands outside the state, which a reset assigns anew.
std::mutex& WinShimLock()
{
    static std::mutex lock;
    return lock;
}

using WinShimGuard = std::lock_guard<std::mutex>;

void SetCursorLocked(POINT desktop)
{
    const WinShimGuard guard(WinShimLock());
    WinShimState().cursor = desktop;
}

// Brings up the display when one can be had; headless drivers count as up (windows exist)
// but not as a display a person sees.
bool VideoUp()
{
    WinShimSState& s = WinShimState();
    if (s.video == Video::Unknown) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Window pixels go to the display's own framebuffer: the accelerated one makes the
        // window again on first use, where the display last reported it, undoing a move that
        // the display has not reported yet.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The click that makes a window manager give a window the keyboard is the user's click
        // on that window: the display library would drop a press that comes within a few
        // milliseconds of the focus.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        s.video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? Video::Up : Video::None;
        const char* driver = s.video == Video::Up ? SDL_GetCurrentVideoDriver() : nullptr;
        if (driver && std::strcmp(driver, "x11") == 0)
            QuietVanishedWindows_();
    }
    return s.video == Video::Up;
}

SWindow* WinShimFind(HWND window)
{
    auto it = WinShimState().windows.find(window);
    return it == WinShimState().windows.end() ? nullptr : &it->second;
}

// The owner that shows a child window inside its own display window: any live window but the
// application's frame (WS_EX_APPWINDOW), which stays hidden here; its children keep display
// windows of their own and follow its moves.
bool ShowsChildren(const SWindow* owner)
{
    return owner && !(owner->exStyle & WS_EX_APPWINDOW);
}

// A child window with an owner that shows it: it lies inside the owner's display window.
bool Embedded(const SWindow& w)
{
    return (w.style & WS_CHILD) && w.owner && w.owner != w.self && ShowsChildren(WinShimFind(w.owner));
}

constexpr int kMaxChildDepth = 64;

// The application's frame shows only its menu bar on the display: its client area lies behind
// every other window of the program, and a display window over all of it would cover them and
// take their clicks.
bool BarOnly(const SWindow& w)
{
    return (w.exStyle & WS_EX_APPWINDOW) && w.barRows > 0;
}

// The height of the window's display window.
int32_t DisplayHeight(const SWindow& w)
{
    return BarOnly(w) ? w.barRows : w.rect.bottom - w.rect.top;
}

// The window whose display window shows window: itself unless it is embedded.
HWND TopLevelOf(HWND window)
{
    for (int depth = 0; depth < kMaxChildDepth; ++depth) {
        const SWindow* w = WinShimFind(window);
        if (!w || !Embedded(*w))
            return window;
        window = w->owner;
    }
    return window;
}

// Visible, and so is every window it shows inside.
bool ShownOnScreen(HWND window)
{
    for (int depth = 0; depth < kMaxChildDepth; ++depth) {
        const SWindow* w = WinShimFind(window);
        if (!w || !w->visible)
            return false;
        if (!Embedded(*w))
            return true;
        window = w->owner;
    }
    return false;
}

// The cursor is read as it stands: the caller holds the lock when it may be another thread.
MSG MakeMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m;
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = MilliSecondClock();
    m.pt = WinShimState().cursor;
    return m;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WinShimGuard guard(WinShimLock());
    WinShimState().queue.push_back(MakeMsg(window, message, wParam, lParam));
}

HWND FromSdl(uint32_t id)
{
    auto it = WinShimState().bySdlId.find(id);
    return it == WinShimState().bySdlId.end() ? 0 : it->second;
}

// Button and modifier flags that mouse messages carry in wParam.
WPARAM MouseFlags()
{
    const WinShimSState& s = WinShimState();
    WPARAM f = 0;
    if (s.keys[VK_LBUTTON])
        f |= 0x01;
    if (s.keys[VK_RBUTTON])
        f |= 0x02;
    if (s.keys[VK_SHIFT])
        f |= 0x04;
    if (s.keys[VK_CONTROL])
        f |= 0x08;
    if (s.keys[VK_MBUTTON])
        f |= 0x10;
    return f;
}

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

// Keys reaching a window go to its child that holds the focus, if one does and is shown.
HWND KeyTarget(HWND window)
{
    const WinShimSState& s = WinShimState();
    const SWindow* w = WinShimFind(window);
    if (!w || Embedded(*w) || !s.focusChild || s.focusChild == window)
        return window;
    return TopLevelOf(s.focusChild) == window && ShownOnScreen(s.focusChild) ? s.focusChild : window;
}

void QueueKey(HWND window, UINT vk, bool down, bool fromDisplay = false)
{
    WinShimSState& s = WinShimState();
    vk &= 0xFF;
    const bool wasDown = s.keys[vk];
    if (down && !wasDown && vk == VK_CAPITAL)
        s.toggles[vk] = !s.toggles[vk];
    s.keys[vk] = down;
    if (!window)
        window = s.focus;
    if (!window || MenuBarKey_(window, vk, down))
        return;
    const bool alt = s.keys[VK_MENU];
    // Alt (without Control) and F10 make system keys, the keys that reach a menu bar.
    const bool sys = (alt && !s.keys[VK_CONTROL]) || vk == VK_F10;
    uint32_t l = 1u | (uint32_t(vk) << 16);
    if (alt)
        l |= 1u << 29;
    if (wasDown)
        l |= 1u << 30;
    if (!down)
        l |= 3u << 30;
    if (fromDisplay)
        l |= kKeyFromDisplay;
    if (s.keys[VK_CONTROL])
        l |= kKeyWithControl;
    const UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    Post(window, message, vk, LPARAM(l | kKeyRoutedWhenTaken));
}

// A press with a click count of 2 or more (the display counts them) is a double click. A left
// press on a window's menu bar opens the title under it instead.
void QueueButton(HWND window, int button, bool down, POINT desktop, int clicks = 1)
{
    WinShimSState& s = WinShimState();
    static constexpr UINT kKeys[] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
    static constexpr UINT kDouble[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
    static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    if (button < 0 || button > 2)
        return;
    s.keys[kKeys[button]] = down;
    const SWindow* w = WinShimFind(window);
    if (w)
        SetCursorLocked(desktop);
    if (w && !s.capture && w->barRows > 0 && desktop.y < w->rect.top + w->barRows) {
        const int32_t title = MenuBarTitleAt(window, POINT{desktop.x - w->rect.left, desktop.y - w->rect.top});
        if (down && button == 0 && title >= 0)
            Post(window, kMenuBarOpenMessage_, WPARAM(title), 0);
        return;
    }
    HWND target = s.capture ? s.capture : window;
    if (!target)
        return;
    const POINT p = ScreenToClient(target, s.cursor);
    const UINT message = !down ? kUp[button] : clicks >= 2 ? kDouble[button] : kDown[button];
    Post(target, message, MouseFlags(), MakeLParam(p.x, p.y));
}

// Text the display typed (UTF-8), as WM_CHAR messages of Windows-1252 characters to the
// window with the keyboard focus; a character that set lacks arrives as '?'. Under Alt the
// keys' own system characters stand instead.
void QueueText(HWND window, const char* utf8)
{
    WinShimSState& s = WinShimState();
    if (s.keys[VK_MENU] && !s.keys[VK_CONTROL])
        return;
    HWND target = s.focus ? s.focus : window;
    if (!target || !utf8 || !utf8[0])
        return;
    char converted[64];
    const size_t n = ConvertText("UTF-8", "WINDOWS-1252", utf8, strnlen(utf8, 32), converted, sizeof converted, 1);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(converted[i]);
        if (c >= 0x20 && c != 0x7F)
            Post(target, WM_CHAR, c, LPARAM(1 | kKeyRoutedWhenTaken));
    }
}

bool Holds(const RECT& r, POINT p)
{
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// Whether an embedded child lets the pointer through to the window below it.
bool PointerPassesThrough(HWND window, POINT desktop)
{
    const SWindow* w = WinShimFind(window);
    return w && Embedded(*w) &&
           LRESULT(CallWindowProc(window, WM_NCHITTEST, 0, MakeLParam(desktop.x, desktop.y))) == LRESULT(HTTRANSPARENT);
}

// The frontmost window shown at a desktop point, and in end the first x (at most right, past the
// point) where another may take the row over: where its rectangle ends or one in front of it
// begins. A window in front that lets the pointer through at the point lets it through along the
// run.
HWND WindowRunAt(POINT desktop, int32_t right, int32_t& end)
{
    end = std::max(right, desktop.x + 1);
    for (HWND handle : WinShimState().zOrder) {
        const SWindow* w = WinShimFind(handle);
        if (!w || !ShownOnScreen(handle))
            continue;
        const RECT shown = BarOnly(*w) ? RECT{w->rect.left, w->rect.top, w->rect.right, w->rect.top + w->barRows}
                                       : w->rect;
        if (shown.left >= shown.right || desktop.y < shown.top || desktop.y >= shown.bottom ||
            shown.right <= desktop.x || shown.left >= end)
            continue;
        if (shown.left > desktop.x)
            end = shown.left;
        else if (!PointerPassesThrough(handle, desktop)) {
            end = std::min(end, shown.right);
            return handle;
        }
    }
    return 0;
}

HWND WindowAt(POINT desktop)
{
    int32_t end = 0;
    return WindowRunAt(desktop, desktop.x + 1, end);
}

// The window that takes the pointer at a desktop point of a display window: the frontmost
// child shown inside it there, or the window itself.
HWND PointerTarget(HWND top, POINT desktop)
{
    for (HWND handle : WinShimState().zOrder) {
        if (handle == top || TopLevelOf(handle) != top)
            continue;
        const SWindow* w = WinShimFind(handle);
        if (w && ShownOnScreen(handle) && Holds(w->rect, desktop) && !PointerPassesThrough(handle, desktop))
            return handle;
    }
    return top;
}

bool EmptyRect(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

RECT ClientRect(const SWindow& w)
{
    return RECT{0, 0, w.rect.right - w.rect.left, std::max(w.rect.bottom - w.rect.top - w.barRows, 0)};
}

RECT ShimIntersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// A WM_PAINT for the first visible window (in stacking order) whose update region waits.
bool PendingPaint(HWND filter, MSG& out)
{
    for (HWND handle : WinShimState().zOrder) {
        if (filter && filter != handle)
            continue;
        // The window's own marks first: whether it shows on screen walks its owners.
        SWindow* w = WinShimFind(handle);
        if (!w || w->paintAnswered || EmptyRect(w->update) || !ShownOnScreen(handle))
            continue;
        out = MakeMsg(handle, WM_PAINT, 0, 0);
        return true;
    }
    return false;
}

void QueuePointerMove(POINT desktop, HWND under)
{
    WinShimSState& s = WinShimState();
    SetCursorLocked(desktop);
    if (s.hook && s.hook(HC_ACTION, WM_MOUSEMOVE, desktop) != 0)
        return;
    HWND target = s.capture ? s.capture : (under ? under : WindowAt(desktop));
    if (!target)
        return;
    const POINT p = ScreenToClient(target, desktop);
    Post(target, WM_MOUSEMOVE, MouseFlags(), MakeLParam(p.x, p.y));
}

// The windows that move with window (WS_CHILD) follow it by (dx, dy), theirs after them.
void FollowOwner(HWND window, int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    std::vector<HWND> children;
    for (const auto& [handle, w] : WinShimState().windows)
        if (w.owner == window && (w.style & WS_CHILD) && handle != window)
            children.push_back(handle);
    for (HWND child : children) {
        const SWindow* c = WinShimFind(child);
        if (c)
            MoveWindow(child, c->rect.left + dx, c->rect.top + dy, c->rect.right - c->rect.left,
                       c->rect.bottom - c->rect.top);
    }
}

// The owner paints again where an embedded child lies (the child moved, hid or went away).
void UncoverInOwner(const SWindow& child)
{
    const POINT origin = ScreenToClient(child.owner, POINT{child.rect.left, child.rect.top});
    const RECT area{origin.x, origin.y, origin.x + (child.rect.right - child.rect.left),
                    origin.y + (child.rect.bottom - child.rect.top)};
    InvalidateRect(child.owner, &area, false);
}

// Copies an embedded child's last pixels into its display window's locked surface, clipped to
// the client area of every window it shows inside.
void ComposeChild(const SWindow& top, const SWindow& child, SDL_Surface* surface)
{
    if (child.childPixels.empty())
        return;
    RECT clip{child.rect.left, child.rect.top, child.rect.left + child.childWidth, child.rect.top + child.childHeight};
    clip = ShimIntersect(clip, child.rect);
    const SWindow* o = &child;
    for (int depth = 0; depth < kMaxChildDepth && Embedded(*o); ++depth) {
        o = WinShimFind(o->owner);
        clip = ShimIntersect(clip, RECT{o->rect.left, o->rect.top + o->barRows, o->rect.right, o->rect.bottom});
    }
    clip = ShimIntersect(clip, RECT{top.rect.left, top.rect.top, top.rect.left + surface->w, top.rect.top + surface->h});
    if (EmptyRect(clip))
        return;
    const uint32_t* from = child.childPixels.data() + size_t(clip.top - child.rect.top) * size_t(child.childWidth) +
                           size_t(clip.left - child.rect.left);
    auto* to = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t(clip.top - top.rect.top) * surface->pitch +
               ptrdiff_t(clip.left - top.rect.left) * surface->format->BytesPerPixel;
    (void)SDL_ConvertPixels(clip.right - clip.left, clip.bottom - clip.top, SDL_PIXELFORMAT_ARGB8888, from,
                            child.childWidth * 4, surface->format->format, to, surface->pitch);
}

// Every shown child of a display window, back to front, over its locked surface.
void ComposeChildren(HWND top, SDL_Surface* surface)
{
    const SWindow* t = WinShimFind(top);
    if (!t)
        return;
    const auto& z = WinShimState().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it)
        if (*it != top && TopLevelOf(*it) == top && ShownOnScreen(*it))
            ComposeChild(*t, *WinShimFind(*it), surface);
}

// The first window from this one along the owners that accepts files; 0 for none.
HWND WinShimDropTarget(HWND target)
{
    for (int hops = 0; target && hops < 64; ++hops) {
        const SWindow* w = WinShimFind(target);
        if (!w || w->acceptsFiles)
            break;
        target = w->owner;
    }
    const SWindow* w = WinShimFind(target);
    return w && w->acceptsFiles ? target : 0;
}

// The display has delivered every file of a drop on its window: they go to the first window
// along the owners that accepts files.
void DeliverDrop(uint32_t sdlWindow)
{
    WinShimSState& s = WinShimState();
    auto files = s.dropping.extract(sdlWindow);
    if (files.empty() || files.mapped().empty())
        return;
    const HWND target = WinShimDropTarget(FromSdl(sdlWindow));
    if (!target)
        return;
    const HDROP drop = s.nextDrop++;
    s.drops[drop] = std::move(files.mapped());
    Post(target, WM_DROPFILES, WPARAM(drop), 0);
}

void QueueActivation(bool active)
{
    WinShimSState& s = WinShimState();
    if (active == s.appActive)
        return;
    s.appActive = active;
    for (auto& [handle, w] : s.windows)
        Post(handle, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

} // namespace

UINT VirtualKeyFromSdl(int32_t k)
{
    if (k >= SDLK_a && k <= SDLK_z)
        return UINT('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return UINT('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return UINT(VK_F1 + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return UINT(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
    static const struct {
        SDL_Keycode sdl;
        UINT vk;
    } table[] = {
        {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},         {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN}, {SDLK_LSHIFT, VK_SHIFT},   {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, VK_CONTROL},  {SDLK_RCTRL, VK_CONTROL},   {SDLK_LALT, VK_MENU},
        {SDLK_RALT, VK_MENU},      {SDLK_PAUSE, VK_PAUSE},     {SDLK_CAPSLOCK, VK_CAPITAL},
        {SDLK_ESCAPE, VK_ESCAPE},  {SDLK_SPACE, VK_SPACE},     {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT},  {SDLK_END, VK_END},         {SDLK_HOME, VK_HOME},
        {SDLK_LEFT, VK_LEFT},      {SDLK_UP, VK_UP},           {SDLK_RIGHT, VK_RIGHT},
        {SDLK_DOWN, VK_DOWN},      {SDLK_INSERT, VK_INSERT},   {SDLK_DELETE, VK_DELETE},
        {SDLK_KP_0, VK_NUMPAD0},   {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
        {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_KP_DIVIDE, VK_DIVIDE},
        {SDLK_SEMICOLON, VK_OEM_1}, {SDLK_EQUALS, VK_OEM_PLUS}, {SDLK_COMMA, VK_OEM_COMMA},
        {SDLK_MINUS, VK_OEM_MINUS}, {SDLK_PERIOD, VK_OEM_PERIOD}, {SDLK_SLASH, VK_OEM_2},
        {SDLK_BACKQUOTE, VK_OEM_3}, {SDLK_LEFTBRACKET, VK_OEM_4}, {SDLK_BACKSLASH, VK_OEM_5},
        {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
    };
    for (const auto& e : table) {
        if (e.sdl == k)
            return e.vk;
    }
    return 0;
}

namespace {

// The display library makes a window's surface anew at a change of size, its pixels unset; the
// tag marks a surface that a present of ours filled.
char gSurfaceFilled = 0;

// Sends the window's surface to the display again when it still holds the whole picture last
// presented; false when the window has to be drawn.
bool SendSurfaceAgain(const SWindow& w)
{
    // A window made for OpenGL shows what its context draws, not a surface.
    if (!w.surfaceCurrent || !w.sdl || !w.visible || (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_OPENGL))
        return false;
    SDL_Surface* surface = SDL_GetWindowSurface(w.sdl);
    return surface && surface->userdata == &gSurfaceFilled && SDL_UpdateWindowSurface(w.sdl) == 0;
}

void TranslateSdl(const SDL_Event& e)
{
    WinShimSState& s = WinShimState();
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (UINT vk = VirtualKeyFromSdl(e.key.keysym.sym))
            QueueKey(FromSdl(e.key.windowID), vk, e.type == SDL_KEYDOWN, true);
        break;
    case SDL_TEXTINPUT:
        QueueText(FromSdl(e.text.windowID), e.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_MIDDLE ? 1
                         : e.button.button == SDL_BUTTON_RIGHT  ? 2
                                                                 : -1;
        HWND window = FromSdl(e.button.windowID);
        const SWindow* w = WinShimFind(window);
        // A window manager may raise the window clicked. When the keyboard went to no window
        // at all, the clicked window takes it: on a server without a window manager nothing
        // else gives it back.
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            s.displayOrderKnown = false;
            if (w && w->sdl && DisplayFocusLost_(w->sdl))
                GiveDisplayFocus_(w->sdl);
        }
        const POINT at = w ? POINT{w->rect.left + e.button.x, w->rect.top + e.button.y} : s.cursor;
        if (w)
            window = PointerTarget(window, at);
        QueueButton(window, button, e.type == SDL_MOUSEBUTTONDOWN, at, e.button.clicks);
        break;
    }
    case SDL_MOUSEMOTION: {
        HWND window = FromSdl(e.motion.windowID);
        POINT p{e.motion.x, e.motion.y};
        if (s.relative)
            p = POINT{s.cursor.x + e.motion.xrel, s.cursor.y + e.motion.yrel};
        else if (SWindow* w = WinShimFind(window))
            p = POINT{w->rect.left + p.x, w->rect.top + p.y};
        QueuePointerMove(p, window ? PointerTarget(window, p) : 0);
        break;
    }
    case SDL_DROPBEGIN:
        s.dropping[e.drop.windowID].clear();
        break;
    case SDL_DROPFILE:
        if (e.drop.file)
            s.dropping[e.drop.windowID].emplace_back(e.drop.file);
        SDL_free(e.drop.file);
        break;
    case SDL_DROPTEXT:
        SDL_free(e.drop.file);
        break;
    case SDL_DROPCOMPLETE:
        DeliverDrop(e.drop.windowID);
        break;
    case SDL_DISPLAYEVENT:
        // A display came, went or changed: the top-level windows hear of it.
        for (auto& [handle, w] : s.windows)
            if (!GetOwner(handle))
                Post(handle, WM_DISPLAYCHANGE, 32, 0);
        break;
    case SDL_MOUSEWHEEL:
        if (HWND window = FromSdl(e.wheel.windowID))
            Post(window, WM_MOUSEWHEEL, MouseFlags() | (WPARAM(uint16_t(int16_t(e.wheel.y * 120))) << 16),
                 MakeLParam(s.cursor.x, s.cursor.y));
        break;
    case SDL_WINDOWEVENT: {
        HWND window = FromSdl(e.window.windowID);
        SWindow* w = WinShimFind(window);
        if (!w)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            // What the server lost (a window over this one went away) is still in the surface:
            // sending it again shows the window as it was, without drawing it anew.
            if (!BarOnly(*w) && SendSurfaceAgain(*w))
                break;
            InvalidateRect(window, nullptr, true);
            if (BarOnly(*w))
                MenuBarRepaint_(window);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: {
            const RECT c = ClientRect(*w);
            Post(window, WM_SIZE, e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MakeLParam(c.right, c.bottom));
            break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Sizes of our own asking are known already; others come from the window manager.
            if (BarOnly(*w))
                break;
            if (e.window.data1 != w->rect.right - w->rect.left || e.window.data2 != w->rect.bottom - w->rect.top) {
                w->rect.right = w->rect.left + e.window.data1;
                w->rect.bottom = w->rect.top + e.window.data2;
                InvalidateRect(window, nullptr, true);
                const RECT c = ClientRect(*w);
                Post(window, WM_SIZE, SIZE_RESTORED, MakeLParam(c.right, c.bottom));
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Post(window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED: {
            if (w->movePending) {
                const bool confirmed = e.window.data1 == w->rect.left && e.window.data2 == w->rect.top;
                if (confirmed || int32_t(e.window.timestamp - w->moveAskedAt) > int32_t(kStaleMoveMs))
                    w->movePending = false;
                if (confirmed || w->movePending)
                    break;
            }
            if (e.window.data1 == w->rect.left && e.window.data2 == w->rect.top)
                break;
            const int32_t width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
            FollowOwner(window, e.window.data1 - w->rect.left, e.window.data2 - w->rect.top);
            w->rect = RECT{e.window.data1, e.window.data2, e.window.data1 + width, e.window.data2 + height};
            Post(window, WM_MOVE, 0, MakeLParam(e.window.data1, e.window.data2));
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            s.focus = window;
            QueueActivation(true);
            SetActiveWindow(window);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (s.focus == window)
                s.focus = 0;
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

// Set when fed events moved the cursor: the display's pointer did not move with them.
std::atomic<bool> gPointerFed{false};

// The display reports no pointer moves outside the program's windows (the bar's edge gesture
// starts on the screen's edge, where no window of the program may lie): while the program is
// active the pointer is asked of the display now and then, and a position outside every window
// of the program is kept as the cursor's. After fed events the display's position is only
// noted: it is where their moves started, and would undo them.
void FollowPointerOutside()
{
    WinShimSState& s = WinShimState();
    static uint32_t lastAsked = 0;
    static POINT lastSeen{-1, -1};
    const uint32_t now = SDL_GetTicks();
    if (!s.appActive || s.relative || s.capture || now - lastAsked < 40 || !HasDisplay())
        return;
    lastAsked = now;
    int x = 0, y = 0;
    SDL_Window* any = nullptr;
    for (const auto& [handle, w] : s.windows)
        if (w.sdl && !any)
            any = w.sdl;
    if (!QueryDisplayPointer_(any, x, y))
        (void)SDL_GetGlobalMouseState(&x, &y);
    const POINT at{x, y};
    const bool fed = gPointerFed.exchange(false);
    if (at.x == lastSeen.x && at.y == lastSeen.y)
        return;
    lastSeen = at;
    if (!fed && !WindowAt(at))
        SetCursorLocked(at);
}

// Takes in the display's events. Losing the focus counts as leaving the application only
// when no window of ours took it over within the same batch; other events (a window mapped or
// unmapped, on a display that gives no window the focus) leave the application as it was.
void PumpDisplay()
{
    PollInstanceChannel();
    PollSessionEnd();
    WinShimSState& s = WinShimState();
    if (s.video != Video::Up)
        return;
    SDL_Event e;
    bool lost = false;
    while (SDL_PollEvent(&e)) {
        TranslateSdl(e);
        lost = lost || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST);
    }
    FollowPointerOutside();
    if (lost && s.appActive && s.focus == 0 && !s.windows.empty()) {
        bool focused = false;
        for (auto& [handle, w] : s.windows)
            focused = focused || (w.sdl && (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_INPUT_FOCUS));
        if (!focused)
            QueueActivation(false);
    }
}

bool InRange(UINT message, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (first <= message && message <= last);
}

// The shown display window that takes the keyboard from a window that hides or goes: the first
// of its owners shown on its own, other than the application's frame (which keeps only its menu
// bar on the display); 0 for none.
HWND FocusHeirOf(HWND leaving)
{
    const SWindow* w = WinShimFind(leaving);
    for (int depth = 0; w && w->owner && depth < kMaxChildDepth; ++depth) {
        const HWND top = TopLevelOf(w->owner);
        if (const SWindow* o = WinShimFind(top); o && top != leaving && o->sdl && !(o->exStyle & WS_EX_APPWINDOW) &&
                                                 ShownOnScreen(top))
            return top;
        w = WinShimFind(w->owner);
    }
    return 0;
}

// Whether the window's display window holds the keyboard, asked before it unmaps.
bool HoldsKeyboard(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w && w->sdl && HoldsDisplayFocus_(w->sdl);
}

// A shown display window of the program that can take the keyboard: not the application's
// frame, not the window leaving.
bool TakesKeyboard(HWND handle, HWND leaving)
{
    const SWindow* w = WinShimFind(handle);
    return w && w->sdl && handle != leaving && !Embedded(*w) && !(w->exStyle & WS_EX_APPWINDOW) && !w->inFront &&
           ShownOnScreen(handle);
}

// The keyboard goes to the heir of a window that held it and is now unmapped. Without an heir,
// a keyboard left with no window goes to the program's window under the pointer, else to its
// frontmost shown window: the server's own rule (the window under the pointer) is no focus the
// display library reports, so the program would count as inactive until a click.
void HandKeyboardOn(HWND leaving)
{
    if (const SWindow* heir = WinShimFind(FocusHeirOf(leaving))) {
        GiveDisplayFocus_(heir->sdl);
        return;
    }
    WinShimSState& s = WinShimState();
    SDL_Window* any = nullptr;
    for (const auto& [handle, w] : s.windows)
        if (w.sdl && handle != leaving && !any)
            any = w.sdl;
    if (!any || !DisplayFocusLost_(any))
        return;
    HWND taker = TopLevelOf(WindowAt(s.cursor));
    if (!TakesKeyboard(taker, leaving)) {
        taker = 0;
        for (HWND handle : s.zOrder)
            if (TakesKeyboard(handle, leaving)) {
                taker = handle;
                break;
            }
    }
    const SWindow* w = WinShimFind(taker);
    if (!w || !GiveDisplayFocus_(w->sdl))
        GivePointerRootFocus_(any);
}

// Whether a window's rectangle lies outside every screen. Such a window (the menu bar's while it
// hides) stays shown here but is not mapped on the display: a window manager would pull it back
// onto a corner of the screen.
bool OffEveryScreen(const SWindow& w)
{
    const int screens = SDL_GetNumVideoDisplays();
    for (int i = 0; i < screens; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0 && w.rect.left < b.x + b.w && b.x < w.rect.right &&
            w.rect.top < b.y + b.h && b.y < w.rect.bottom)
            return false;
    }
    return screens > 0;
}

void MapDisplayWindow(HWND window, bool map);
void RaiseOnDisplay();

// Maps or unmaps a window's display window as it is shown and lies on a screen; a window the
// display maps comes out on top of its stacking, below the windows kept in front.
void FollowScreens(HWND window)
{
    WinShimSState& s = WinShimState();
    const SWindow* w = WinShimFind(window);
    if (!w || !w->sdl)
        return;
    const bool mapped = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
    const bool map = w->visible && !OffEveryScreen(*w);
    if (map == mapped)
        return;
    MapDisplayWindow(window, map);
    std::erase(s.displayOrder, window);
    if (map) {
        s.displayOrder.push_front(window);
        RaiseOnDisplay();
    }
}

// Maps or unmaps the window's display window; the keyboard it held goes to its heir. A window
// kept in front leaves the keyboard where it was.
void MapDisplayWindow(HWND window, bool map)
{
    const SWindow* w = WinShimFind(window);
    if (!w || !w->sdl)
        return;
    if (map) {
        unsigned long focus = 0;
        int revert = 0;
        const bool keep = w->inFront && TakeDisplayFocus_(w->sdl, focus, revert);
        SDL_ShowWindow(w->sdl);
        if (keep)
            RestoreDisplayFocus_(w->sdl, focus, revert);
        return;
    }
    const bool heldKeyboard = HoldsKeyboard(window);
    SDL_HideWindow(w->sdl);
    if (heldKeyboard)
        HandKeyboardOn(window);
}

} // namespace

bool RegisterClass(const char* name, WNDPROC proc)
{
    if (!name || !proc)
        return false;
    return WinShimState().classes.emplace(name, proc).second;
}

bool UnregisterClass(const char* name)
{
    return name && WinShimState().classes.erase(name) > 0;
}

bool IsClassRegistered(const char* name)
{
    return name && WinShimState().classes.count(name) > 0;
}

HWND CreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                  int32_t y, int32_t width, int32_t height, HWND owner, HINSTANCE instance, void* param)
{
    WinShimSState& s = WinShimState();
    auto cls = className ? s.classes.find(className) : s.classes.end();
    if (cls == s.classes.end())
        return 0;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const HWND handle = s.nextHandle++;
    SWindow w;
    w.self = handle;
    w.className = className;
    w.title = title ? title : "";
    w.proc = cls->second;
    w.rect = RECT{x, y, x + width, y + height};
    w.style = style;
    w.exStyle = exStyle;
    w.owner = owner;
    w.visible = (style & WS_VISIBLE) != 0;
    w.serial = gNextSerial++;
    if (w.visible) {
        w.update = ClientRect(w);
        w.updateErase = true;
    }
    const bool embedded = (style & WS_CHILD) && owner && ShowsChildren(WinShimFind(owner));
    if (VideoUp() && !embedded) {
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if (!(style & WS_CAPTION) || (exStyle & WS_EX_APPWINDOW))
            flags |= SDL_WINDOW_BORDERLESS;
        w.sdl = SDL_CreateWindow(w.title.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
        if (w.sdl) {
            s.bySdlId[SDL_GetWindowID(w.sdl)] = handle;
            if (w.visible && !OffEveryScreen(w))
                SDL_ShowWindow(w.sdl);
        }
    }
    {
        const WinShimGuard guard(WinShimLock());
        s.windows.emplace(handle, std::move(w));
    }
    s.zOrder.push_front(handle);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hwndParent = owner;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = style;
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (SendMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 ||
        SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    return handle;
}

bool DestroyWindow(HWND window)
{
    WinShimSState& s = WinShimState();
    if (!WinShimFind(window))
        return false;
    SendMessage(window, WM_DESTROY, 0, 0);
    SendMessage(window, WM_NCDESTROY, 0, 0);
    SWindow* w = WinShimFind(window); // the procedure may have destroyed it meanwhile
    if (!w)
        return true;
    DestroyMenuBarOf_(w->serial);
    w = WinShimFind(window);
    if (!w)
        return true;
    if (Embedded(*w) && w->visible)
        UncoverInOwner(*w);
    const bool heldKeyboard = HoldsKeyboard(window);
    if (w->sdl) {
        s.bySdlId.erase(SDL_GetWindowID(w->sdl));
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
    if (heldKeyboard)
        HandKeyboardOn(window);
    // Windows it owned that stand on their own pass to its owner: no window keeps the handle
    // of a window gone (handles are used again).
    const HWND handedTo = w->owner;
    for (auto& [handle, other] : s.windows)
        if (other.owner == window && handle != window && !(other.style & WS_CHILD))
            other.owner = handedTo;
    {
        const WinShimGuard guard(WinShimLock());
        s.windows.erase(window);
        std::erase_if(s.queue, [window](const MSG& m) { return m.hwnd == window; });
        std::erase_if(s.timers, [window](const STimer& t) { return t.window == window; });
    }
    std::erase(s.zOrder, window);
    std::erase(s.displayOrder, window);
    if (s.capture == window)
        s.capture = 0;
    if (s.focus == window)
        s.focus = 0;
    if (s.focusChild == window)
        s.focusChild = 0;
    if (s.active == window)
        s.active = 0;
    return true;
}

bool IsWindow(HWND window)
{
    return WinShimFind(window) != nullptr;
}

LRESULT CallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SWindow* w = WinShimFind(window);
    return w && w->proc ? w->proc(window, message, wParam, lParam) : 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

WNDPROC GetWindowProc(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? w->proc : nullptr;
}

WNDPROC SetWindowProc(HWND window, WNDPROC proc)
{
    SWindow* w = WinShimFind(window);
    if (!w || !proc)
        return nullptr;
    const WNDPROC previous = w->proc;
    w->proc = proc;
    return previous;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        return 1;
    case WM_NCHITTEST: {
        const SWindow* w = WinShimFind(window);
        if (!w)
            return HTNOWHERE;
        const int32_t x = LowWordSigned(lParam), y = HighWordSigned(lParam);
        if (x < w->rect.left || x >= w->rect.right || y < w->rect.top || y >= w->rect.bottom)
            return HTNOWHERE;
        if (y < w->rect.top + w->barRows)
            return HTMENU;
        const bool caption = (w->style & WS_CAPTION) == WS_CAPTION &&
                             y < w->rect.top + SystemMetric(Metric::CyCaption);
        return caption ? HTCAPTION : HTCLIENT;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_MOUSEACTIVATE:
    case WM_NCACTIVATE:
        return 1;
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    default:
        return 0;
    }
}

intptr_t GetWindowUserData(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? w->userData : 0;
}

void SetWindowUserData(HWND window, intptr_t data)
{
    if (SWindow* w = WinShimFind(window))
        w->userData = data;
}

RECT GetWindowRect(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? w->rect : RECT{};
}

RECT GetClientRect(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? ClientRect(*w) : RECT{};
}

bool SetWindowTitle(HWND window, const char* title)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    w->title = title ? title : "";
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, w->title.c_str());
    return true;
}

const char* GetWindowTitle(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? w->title.c_str() : "";
}

bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    if (width < 0)
        width = w->rect.right - w->rect.left;
    if (height < 0)
        height = w->rect.bottom - w->rect.top;
    if (Embedded(*w) && w->visible && (x != w->rect.left || y != w->rect.top))
        UncoverInOwner(*w);
    FollowOwner(window, x - w->rect.left, y - w->rect.top);
    const bool resized = width != w->rect.right - w->rect.left || height != w->rect.bottom - w->rect.top;
    w->rect = RECT{x, y, x + width, y + height};
    if (resized)
        InvalidateRect(window, nullptr, true);
    else if (!EmptyRect(w->update))
        w->update = ShimIntersect(w->update, ClientRect(*w));
    if (Embedded(*w) && w->visible)
        UncoverInOwner(*w);
    if (w->sdl) {
        w->movePending = true;
        w->moveAskedAt = SDL_GetTicks();
        SDL_SetWindowPosition(w->sdl, x, y);
        SDL_SetWindowSize(w->sdl, std::max(width, 1), std::max(DisplayHeight(*w), 1));
        FollowScreens(window);
        if (BarOnly(*w) && w->visible)
            MenuBarRepaint_(window);
    }
    return true;
}

bool ShowWindow(HWND window, bool show)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    const bool was = w->visible;
    w->visible = show;
    if (show && !was)
        InvalidateRect(window, nullptr, true);
    if (!show && was && Embedded(*w))
        UncoverInOwner(*w);
    if (w->sdl)
        FollowScreens(window);
    return was;
}

bool IsWindowVisible(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w && w->visible;
}

bool IsIconic(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w && w->sdl && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool MinimizeWindow(HWND window)
{
    const SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    if (w->sdl)
        SDL_MinimizeWindow(w->sdl);
    return true;
}

namespace {

// Stacks the given shown windows (front first) on top of the display in that order: owned
// windows stay in front of their owner there too, and the windows kept in front come first.
// Nothing is restacked when they are on top in that order already.
void RaiseShownOnDisplay(const std::vector<HWND>& shown)
{
    WinShimSState& s = WinShimState();
    if (shown.empty())
        return;
    if (s.displayOrderKnown && s.displayOrder.size() >= shown.size() &&
        std::equal(shown.begin(), shown.end(), s.displayOrder.begin()))
        return;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        RaiseDisplayWindow_(WinShimFind(*it)->sdl);
    std::erase_if(s.displayOrder, [&](HWND h) { return std::find(shown.begin(), shown.end(), h) != shown.end(); });
    s.displayOrder.insert(s.displayOrder.begin(), shown.begin(), shown.end());
    s.displayOrderKnown = true;
}

// A display window of a shown window, kept in front or not.
bool ShownOnDisplay(const SWindow* o, bool inFront)
{
    return o && o->sdl && o->visible && o->inFront == inFront;
}

// Stacks the shown windows kept in front on top of the display, in their order.
void RaiseOnDisplay()
{
    WinShimSState& s = WinShimState();
    std::vector<HWND> shown;
    shown.reserve(s.zOrder.size());
    for (HWND h : s.zOrder)
        if (ShownOnDisplay(WinShimFind(h), true))
            shown.push_back(h);
    RaiseShownOnDisplay(shown);
}

} // namespace

bool BringToFront(HWND window)
{
    WinShimSState& s = WinShimState();
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    // The window goes to the front, and the windows it owns, and those they own in turn (in
    // their order), before it: an owned window never ends behind its owner's owner either.
    // The walk up from a window's owner depends on that owner alone, so its answer is kept for
    // the next window of the same owner.
    auto ownerChainReaches = [&](const SWindow* o) {
        for (int depth = 1; o && o->owner && depth < kMaxChildDepth; ++depth) {
            if (o->owner == window)
                return true;
            o = WinShimFind(o->owner);
        }
        return false;
    };
    HWND lastOwner = 0;
    bool lastAnswer = false;
    auto ownedBy = [&](const SWindow* o) {
        if (!o || !o->owner)
            return false;
        if (o->owner == window)
            return true;
        if (o->owner != lastOwner) {
            lastOwner = o->owner;
            lastAnswer = ownerChainReaches(WinShimFind(o->owner));
        }
        return lastAnswer;
    };
    // One pass splits the order into the windows that move to the front and the rest, each in
    // its order; then the shown windows kept in front go ahead of everything, order kept.
    struct SPlaced {
        HWND handle;
        const SWindow* window;
    };
    std::vector<SPlaced> front, rest;
    front.reserve(s.zOrder.size() + 1);
    rest.reserve(s.zOrder.size());
    for (HWND h : s.zOrder) {
        if (h == window)
            continue;
        const SWindow* o = WinShimFind(h);
        (ownedBy(o) ? front : rest).push_back({h, o});
    }
    front.push_back({window, w});
    std::vector<SPlaced> order, behind;
    order.reserve(front.size() + rest.size());
    behind.reserve(front.size() + rest.size());
    for (const std::vector<SPlaced>* part : {&front, &rest})
        for (const SPlaced& p : *part)
            (p.window && p.window->inFront && p.window->visible ? order : behind).push_back(p);
    order.insert(order.end(), behind.begin(), behind.end());
    s.zOrder.clear();
    for (const SPlaced& p : order)
        s.zOrder.push_back(p.handle);
    // The new order's windows kept in front, then the front part's others, from the records
    // found above.
    std::vector<HWND> shown;
    shown.reserve(order.size() + front.size());
    for (const SPlaced& p : order)
        if (ShownOnDisplay(p.window, true))
            shown.push_back(p.handle);
    for (const SPlaced& p : front)
        if (ShownOnDisplay(p.window, false))
            shown.push_back(p.handle);
    RaiseShownOnDisplay(shown);
    return true;
}

bool KeepInFront(HWND window)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    w->inFront = true;
    if (w->sdl) {
        const bool mapped = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
        if (mapped)
            SDL_HideWindow(w->sdl);
        (void)MakeUnmanaged_(w->sdl);
        if (mapped)
            MapDisplayWindow(window, true);
    }
    RaiseOnDisplay();
    return true;
}

bool PlaceBehind(HWND window, HWND above)
{
    WinShimSState& s = WinShimState();
    const SWindow* w = WinShimFind(window);
    if (!w || window == above || (above && !WinShimFind(above)))
        return false;
    std::erase(s.zOrder, window);
    // The display cannot lower a window; only our own order (hit tests, painting) follows.
    auto at = above ? std::find(s.zOrder.begin(), s.zOrder.end(), above) + 1 : s.zOrder.end();
    if (w->owner) {
        auto owner = std::find(s.zOrder.begin(), s.zOrder.end(), w->owner);
        if (owner < at)
            at = owner;
    }
    s.zOrder.insert(at, window);
    return true;
}

HWND NextInZOrder(HWND window)
{
    const auto& z = WinShimState().zOrder;
    if (!window)
        return z.empty() ? 0 : z.front();
    auto it = std::find(z.begin(), z.end(), window);
    return it == z.end() || it + 1 == z.end() ? 0 : *(it + 1);
}

uint64_t WindowSerial(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? w->serial : 0;
}

bool InvalidateRect(HWND window, const RECT* rect, bool erase)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    const RECT client = ClientRect(*w);
    const RECT r = rect ? ShimIntersect(*rect, client) : client;
    if (EmptyRect(r))
        return true;
    if (EmptyRect(w->update))
        w->update = r;
    else
        w->update = RECT{std::min(w->update.left, r.left), std::min(w->update.top, r.top),
                         std::max(w->update.right, r.right), std::max(w->update.bottom, r.bottom)};
    w->updateErase = w->updateErase || erase;
    w->paintAnswered = false;
    return true;
}

bool ValidateRect(HWND window, const RECT* rect)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    // A bounding rectangle cannot lose a piece: only validating all of it empties it.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                  rect->bottom >= w->update.bottom)) {
        w->update = RECT{};
        w->updateErase = false;
        w->paintAnswered = false;
    }
    return true;
}

bool GetUpdateRect(HWND window, RECT& rect, bool& erase)
{
    const SWindow* w = WinShimFind(window);
    rect = w ? w->update : RECT{};
    erase = w && w->updateErase;
    return w && !EmptyRect(w->update);
}

void PresentPixels(HWND window, const uint32_t* pixels, int32_t width, int32_t height)
{
    SWindow* w = WinShimFind(window);
    // Headless drivers show nothing to anyone; their window surfaces are not worth making.
    if (!w || !pixels || width <= 0 || height <= 0 || !HasDisplay())
        return;
    if (Embedded(*w)) {
        w->childPixels.assign(pixels, pixels + size_t(width) * size_t(height));
        w->childWidth = width;
        w->childHeight = height;
        SWindow* top = WinShimFind(TopLevelOf(window));
        SDL_Surface* surface = top && top->sdl && ShownOnScreen(window) ? SDL_GetWindowSurface(top->sdl) : nullptr;
        if (surface && SDL_LockSurface(surface) == 0) {
            ComposeChildren(top->self, surface);
            SDL_UnlockSurface(surface);
            (void)SDL_UpdateWindowSurface(top->sdl);
        }
        return;
    }
    // Pixels not shown now are not in the surface: a later exposure draws the window.
    w->surfaceCurrent = false;
    if (!w->sdl || !w->visible)
        return;
    // The bar is drawn above the client's pixels; a window that shows only its bar draws it alone.
    std::vector<uint32_t> composed;
    if (BarOnly(*w)) {
        width = std::max(w->rect.right - w->rect.left, 1);
        height = 0;
        composed.assign(size_t(width) * size_t(w->barRows), 0xFF000000u);
        DrawMenuBar(window, composed.data(), width);
        pixels = composed.data();
        height = w->barRows;
    } else if (w->barRows > 0) {
        if (w->shown.data() != pixels)
            w->shown.assign(pixels, pixels + size_t(width) * size_t(height));
        w->shownWidth = width;
        w->shownHeight = height;
        composed.assign(size_t(width) * size_t(height + w->barRows), 0xFF000000u);
        DrawMenuBar(window, composed.data(), width);
        std::copy(w->shown.begin(), w->shown.end(), composed.begin() + ptrdiff_t(size_t(width) * size_t(w->barRows)));
        pixels = composed.data();
        height += w->barRows;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
    if (!surface)
        return;
    // The window's place is the one kept here, whatever the display did meanwhile.
    int x = 0, y = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    if (x != w->rect.left || y != w->rect.top)
        SDL_SetWindowPosition(w->sdl, w->rect.left, w->rect.top);
    const int cw = std::min(width, surface->w), ch = std::min(height, surface->h);
    if (SDL_LockSurface(surface) == 0) {
        (void)SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4, surface->format->format,
                                surface->pixels, surface->pitch);
        ComposeChildren(window, surface);
        SDL_UnlockSurface(surface);
        surface->userdata = &gSurfaceFilled;
        w->surfaceCurrent = true;
        (void)SDL_UpdateWindowSurface(w->sdl);
    }
}

POINT ClientToScreen(HWND window, POINT point)
{
    const SWindow* w = WinShimFind(window);
    return w ? POINT{point.x + w->rect.left, point.y + w->rect.top + w->barRows} : point;
}

POINT ScreenToClient(HWND window, POINT point)
{
    const SWindow* w = WinShimFind(window);
    return w ? POINT{point.x - w->rect.left, point.y - w->rect.top - w->barRows} : point;
}

HWND SetCapture(HWND window)
{
    WinShimSState& s = WinShimState();
    const HWND previous = s.capture;
    s.capture = WinShimFind(window) ? window : 0;
    if (s.video == Video::Up)
        SDL_CaptureMouse(s.capture ? SDL_TRUE : SDL_FALSE);
    return previous;
}

HWND GetCapture()
{
    return WinShimState().capture;
}

bool PeekMessage(MSG& out, HWND window, UINT first, UINT last, bool remove)
{
    PumpDisplay();
    std::unique_lock guard(WinShimLock());
    auto& q = WinShimState().queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
        // The display's keys go to the child holding the focus when they are taken, as keys
        // typed ahead follow a focus that the keys before them moved.
        const bool routed = IsKeyMessage(it->message) && (uint32_t(it->lParam) & kKeyRoutedWhenTaken) != 0;
        const HWND to = routed ? KeyTarget(it->hwnd) : it->hwnd;
        if ((window == 0 || to == window) && InRange(it->message, first, last)) {
            out = *it;
            if (routed) {
                out.hwnd = to;
                out.lParam = LPARAM(uint32_t(out.lParam) & ~kKeyRoutedWhenTaken);
            }
            if (remove)
                q.erase(it);
            return true;
        }
    }
    guard.unlock();
    // Painting comes last, once for each update region, so that a window that does not
    // validate its region cannot keep the queue busy for ever.
    if (InRange(WM_PAINT, first, last) && PendingPaint(window, out)) {
        if (remove)
            WinShimFind(out.hwnd)->paintAnswered = true;
        return true;
    }
    // Then the timer whose time came first, so that a short interval cannot starve the others;
    // of timers due in the same millisecond, the one served least recently.
    if (InRange(WM_TIMER, first, last)) {
        guard.lock();
        const uint32_t now = MilliSecondClock();
        STimer* due = nullptr;
        for (STimer& t : WinShimState().timers) {
            if ((window != 0 && t.window != window) || int32_t(now - t.due) < 0)
                continue;
            const int32_t late = int32_t(now - t.due), dueLate = due ? int32_t(now - due->due) : 0;
            if (!due || late > dueLate || (late == dueLate && t.served < due->served))
                due = &t;
        }
        if (due) {
            out = MakeMsg(due->window, WM_TIMER, due->identity, 0);
            if (remove) {
                due->due = now + due->interval;
                due->served = ++WinShimState().timerServes;
            }
            return true;
        }
    }
    return false;
}

bool SetOwner(HWND window, HWND owner)
{
    SWindow* w = WinShimFind(window);
    if (!w || (w->style & WS_CHILD) || owner == window || (owner && !WinShimFind(owner)))
        return false;
    // No window may come to own one of its owners.
    HWND up = owner;
    for (int depth = 0; up && depth < kMaxChildDepth; ++depth) {
        if (up == window)
            return false;
        const SWindow* o = WinShimFind(up);
        up = o ? o->owner : 0;
    }
    w->owner = owner;
    return true;
}

HWND GetOwner(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? w->owner : 0;
}

bool DragAcceptFiles(HWND window, bool accept)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return false;
    w->acceptsFiles = accept;
    return true;
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size)
{
    const auto& drops = WinShimState().drops;
    const auto it = drops.find(drop);
    if (it == drops.end())
        return 0;
    if (index == 0xFFFFFFFFu)
        return UINT(it->second.size());
    if (index >= it->second.size())
        return 0;
    const std::string& path = it->second[index];
    if (!buffer)
        return UINT(path.size());
    if (size == 0)
        return 0;
    const size_t length = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    return UINT(length);
}

void DragFinish(HDROP drop)
{
    WinShimState().drops.erase(drop);
}

bool PostDroppedFile(HWND window, const char* path)
{
    if (!path || !path[0])
        return false;
    const HWND target = WinShimDropTarget(window);
    if (!target)
        return false;
    WinShimSState& s = WinShimState();
    const HDROP drop = s.nextDrop++;
    s.drops[drop] = {std::string(path)};
    Post(target, WM_DROPFILES, WPARAM(drop), 0);
    return true;
}

HWND WindowFromPoint(POINT desktop)
{
    return WindowAt(desktop);
}

HWND WindowFromPointRun(POINT desktop, int32_t right, int32_t& end)
{
    return WindowRunAt(desktop, right, end);
}

HWND GetActiveWindow()
{
    return WinShimState().active;
}

bool SetActiveWindow(HWND window)
{
    WinShimSState& s = WinShimState();
    if (window && !WinShimFind(window))
        return false;
    const HWND old = s.active;
    if (old == window)
        return true;
    s.active = window;
    if (old && WinShimFind(old))
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, window);
    if (window && s.active == window && WinShimFind(window))
        SendMessage(window, WM_ACTIVATE, WA_ACTIVE, old);
    return true;
}

HWND SetFocus(HWND window)
{
    WinShimSState& s = WinShimState();
    const HWND previous = s.focusChild;
    s.focusChild = WinShimFind(window) ? window : 0;
    // The window losing the keys hears it first, then the one taking them.
    if (previous != s.focusChild) {
        const HWND now = s.focusChild;
        if (previous && WinShimFind(previous))
            SendMessage(previous, WM_KILLFOCUS, WPARAM(now), 0);
        if (now && s.focusChild == now && WinShimFind(now))
            SendMessage(now, WM_SETFOCUS, WPARAM(previous), 0);
    }
    return previous;
}

HWND GetFocus()
{
    return WinShimState().focusChild;
}

bool SetForegroundWindow(HWND window)
{
    if (!WinShimFind(window) || !BringToFront(window))
        return false;
    return SetActiveWindow(window);
}

bool SetTimer(HWND window, uintptr_t identity, uint32_t milliseconds)
{
    WinShimSState& s = WinShimState();
    if (!WinShimFind(window))
        return false;
    const WinShimGuard guard(WinShimLock());
    std::erase_if(s.timers, [&](const STimer& t) { return t.window == window && t.identity == identity; });
    s.timers.push_back(STimer{window, identity, milliseconds, MilliSecondClock() + milliseconds});
    return true;
}

bool KillTimer(HWND window, uintptr_t identity)
{
    const WinShimGuard guard(WinShimLock());
    return std::erase_if(WinShimState().timers,
                         [&](const STimer& t) { return t.window == window && t.identity == identity; }) > 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window is looked up and the message queued under one lock: a worker thread may post
    // while the interface thread makes, destroys and takes.
    {
        const WinShimGuard guard(WinShimLock());
        if (window != 0 && !WinShimFind(window))
            return false;
        WinShimState().queue.push_back(MakeMsg(window, message, wParam, lParam));
    }
    WakeIdleWaiter();
    return true;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProc(window, message, wParam, lParam);
}

uint32_t KeyToCharacter(UINT vk, bool shift, bool control, bool capsLock)
{
    if (vk >= 'A' && vk <= 'Z') {
        if (control)
            return vk - 'A' + 1;
        return (shift != capsLock) ? vk : vk - 'A' + 'a';
    }
    if (control)
        return 0;
    if (vk >= '0' && vk <= '9')
        return shift ? uint32_t(")!@#$%^&*("[vk - '0']) : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return '0' + (vk - VK_NUMPAD0);
    static const struct {
        UINT vk;
        char plain;
        char shifted;
    } table[] = {
        {VK_SPACE, ' ', ' '},        {VK_RETURN, '\r', '\r'},     {VK_BACK, '\b', '\b'},
        {VK_TAB, '\t', '\t'},        {VK_ESCAPE, 0x1B, 0x1B},     {VK_MULTIPLY, '*', '*'},
        {VK_ADD, '+', '+'},          {VK_SUBTRACT, '-', '-'},     {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'},       {VK_OEM_1, ';', ':'},        {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_COMMA, ',', '<'},    {VK_OEM_MINUS, '-', '_'},    {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},        {VK_OEM_3, '`', '~'},        {VK_OEM_4, '[', '{'},
        {VK_OEM_5, '\\', '|'},       {VK_OEM_6, ']', '}'},        {VK_OEM_7, '\'', '"'},
    };
    for (const auto& e : table) {
        if (e.vk == vk)
            return uint8_t(shift ? e.shifted : e.plain);
    }
    return 0;
}

bool TranslateMessage(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return false;
    const WinShimSState& s = WinShimState();
    const uint32_t c = KeyToCharacter(UINT(msg.wParam), s.keys[VK_SHIFT], s.keys[VK_CONTROL], s.toggles[VK_CAPITAL]);
    if (c == 0)
        return false;
    // The display's text events type the printable characters of its keys.
    if ((uint32_t(msg.lParam) & kKeyFromDisplay) && msg.message == WM_KEYDOWN && c >= 0x20 && c != 0x7F)
        return false;
    // The character comes before anything queued after its key.
    MSG ch = msg;
    ch.message = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    ch.wParam = c;
    const WinShimGuard guard(WinShimLock());
    WinShimState().queue.push_front(ch);
    return true;
}

LRESULT DispatchMessage(const MSG& msg)
{
    if (msg.message == kMenuBarOpenMessage_) {
        OpenMenuBarTitle(msg.hwnd, int32_t(msg.wParam));
        return 0;
    }
    const LRESULT result = msg.hwnd ? CallWindowProc(msg.hwnd, msg.message, msg.wParam, msg.lParam) : 0;
    if (msg.message == WM_DROPFILES)
        DragFinish(HDROP(msg.wParam));
    return result;
}

void FlushMessages(UINT first, UINT last)
{
    PumpDisplay();
    const WinShimGuard guard(WinShimLock());
    std::erase_if(WinShimState().queue, [=](const MSG& m) { return InRange(m.message, first, last); });
}

bool IsKeyDown(UINT virtualKey)
{
    return virtualKey < 256 && WinShimState().keys[virtualKey];
}

bool IsKeyToggled(UINT virtualKey)
{
    return virtualKey < 256 && WinShimState().toggles[virtualKey];
}

POINT GetCursorPos()
{
    return WinShimState().cursor;
}

void SetCursorPos(POINT point)
{
    SetCursorLocked(point);
    // In relative mode nothing is warped: some displays refuse warps, and the movement the
    // display reports is added to the position kept here.
    if (HasDisplay() && !WinShimState().relative)
        SDL_WarpMouseGlobal(point.x, point.y);
}

bool SetRelativePointer(bool on)
{
    WinShimSState& s = WinShimState();
    const bool was = s.relative;
    s.relative = on;
    if (s.video == Video::Up && was != on) {
        // Switching the mode drops the pointer moves already queued: on a busy machine the first
        // moves of a drag are queued before the drag begins. The queue is kept aside and put
        // back in its order (a queued move is taken as a relative one by its offsets).
        std::vector<SDL_Event> queued(64);
        int n = 0;
        for (int got; (got = SDL_PeepEvents(queued.data() + n, int(queued.size()) - n, SDL_GETEVENT,
                                            SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;) {
            n += got;
            if (n == int(queued.size()))
                queued.resize(queued.size() * 2);
        }
        (void)SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
        if (n > 0)
            (void)SDL_PeepEvents(queued.data(), n, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (!on && HasDisplay())
            SDL_WarpMouseGlobal(s.cursor.x, s.cursor.y);
    }
    return was;
}

void PollInput()
{
    PumpDisplay();
    if (gPollHook)
        gPollHook();
}

void WaitInput(uint32_t timeout)
{
    if (gPollHook || timeout == 0)
        return;
    if (WinShimState().video == Video::Up && HasDisplay())
        (void)SDL_WaitEventTimeout(nullptr, int(std::min<uint32_t>(timeout, 0x7FFFFFFF)));
    else
        SleepMilliseconds(std::min<uint32_t>(timeout, 10));
}

void WaitIdle(uint32_t timeout)
{
    WinShimSState& s = WinShimState();
    PumpDisplay();
    uint32_t wait = timeout;
    {
        const WinShimGuard guard(WinShimLock());
        if (!s.queue.empty())
            return;
        const uint32_t now = MilliSecondClock();
        for (const STimer& t : s.timers) {
            if (int32_t(t.due - now) <= 0)
                return;
            wait = std::min(wait, t.due - now);
        }
    }
    MSG paint;
    if (PendingPaint(0, paint))
        return;
    if (gWakeEvent.load() == 0 && s.video == Video::Up)
        gWakeEvent = SDL_RegisterEvents(1);
    gIdleWaiting = true;
    WaitInput(wait);
    gIdleWaiting = false;
}

void SetInputPollHook(InputPollHook hook)
{
    gPollHook = hook;
}

int32_t ShowCursor(bool show)
{
    WinShimSState& s = WinShimState();
    s.cursorCount += show ? 1 : -1;
    if (s.video == Video::Up)
        SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s.cursorCount;
}

bool IsWaitCursor()
{
    return WinShimState().waitCursor;
}

void SetWaitCursor(bool wait)
{
    WinShimState().waitCursor = wait;
    if (WinShimState().video != Video::Up)
        return;
    static SDL_Cursor* arrow = nullptr;
    static SDL_Cursor* busy = nullptr;
    SDL_Cursor*& c = wait ? busy : arrow;
    if (!c)
        c = SDL_CreateSystemCursor(wait ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    if (c)
        SDL_SetCursor(c);
}

void SetMouseHook(MouseHookProc proc)
{
    WinShimState().hook = proc;
}

MouseHookProc GetMouseHook()
{
    return WinShimState().hook;
}

RECT WorkArea()
{
    SDL_Rect r;
    if (VideoUp() && SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0)
        return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
    return RECT{0, 0, 1024, 768};
}

int32_t SystemMetric(Metric metric)
{
    switch (metric) {
    case Metric::CxEdge:
    case Metric::CyEdge:
        return 2;
    case Metric::CxBorder:
    case Metric::CyBorder:
        return 1;
    case Metric::CyCaption:
    case Metric::CyMenu:
        return 19;
    case Metric::SwapButton:
        return 0;
    case Metric::CxDlgFrame:
    case Metric::CyDlgFrame:
        return 3;
    }
    return 0;
}

bool HasDisplay()
{
    if (!VideoUp())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

namespace {

// The box holds the program until it is answered: what a pop-up closed just before uncovered
// (its picture stays on the windows below until they draw again) is drawn first.
void PaintUncovered()
{
    WinShimSState& s = WinShimState();
    for (const auto& [handle, w] : s.windows)
        if (w.sdl) {
            SyncDisplay_(w.sdl);
            break;
        }
    PumpDisplay();
    MSG m;
    for (size_t n = s.windows.size(); n > 0 && PeekMessage(m, 0, WM_PAINT, WM_PAINT, true); --n)
        (void)DispatchMessage(m);
}

} // namespace

void MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags)
{
    text = text ? text : "";
    caption = caption ? caption : "";
    // The text goes to the error output too, where a box is shown as where none can be.
    if (caption[0])
        std::fprintf(stderr, "%s: %s\n", caption, text);
    else
        std::fprintf(stderr, "%s\n", text);
    if (HasDisplay()) {
        PaintUncovered();
        const SWindow* w = WinShimFind(owner);
        const uint32_t kind = (flags & MB_ICONINFORMATION) ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_ERROR;
        (void)SDL_ShowSimpleMessageBox(kind, caption, text, w ? w->sdl : nullptr);
    }
}

void InjectKey(HWND window, UINT virtualKey, bool down)
{
    if (window)
        WinShimState().focus = window;
    QueueKey(window, virtualKey, down);
}

void InjectButton(HWND window, int button, bool down, POINT client)
{
    gPointerFed = true;
    QueueButton(window, button, down, ClientToScreen(window, client));
}

void InjectMenuBarClick(HWND window, POINT windowPoint)
{
    const RECT r = GetWindowRect(window);
    const POINT at{r.left + windowPoint.x, r.top + windowPoint.y};
    gPointerFed = true;
    QueueButton(window, 0, true, at);
    QueueButton(window, 0, false, at);
}

void InjectPointerMove(POINT desktop)
{
    gPointerFed = true;
    QueuePointerMove(desktop, 0);
}

void InjectActivation(bool active)
{
    QueueActivation(active);
}

bool IsAppActive()
{
    return WinShimState().appActive;
}

SDL_Window* DisplayWindow_(HWND window)
{
    const SWindow* w = WinShimFind(window);
    return w ? w->sdl : nullptr;
}

SDL_Window* OpenGLDisplayWindow_(HWND window)
{
    WinShimSState& s = WinShimState();
    SWindow* w = WinShimFind(window);
    if (!w || !w->sdl)
        return nullptr;
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_OPENGL)
        return w->sdl;
    // A display window takes OpenGL only when it is made for it: it is made again, in the
    // same place; the old one stays when the new one cannot be had.
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (!(w->style & WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    const RECT& r = w->rect;
    SDL_Window* made = SDL_CreateWindow(w->title.c_str(), r.left, r.top, std::max(r.right - r.left, 1),
                                        std::max(r.bottom - r.top, 1), flags);
    if (!made)
        return nullptr;
    s.bySdlId.erase(SDL_GetWindowID(w->sdl));
    SDL_DestroyWindow(w->sdl);
    w->sdl = made;
    s.bySdlId[SDL_GetWindowID(made)] = window;
    if (w->visible && !OffEveryScreen(*w))
        SDL_ShowWindow(made);
    return made;
}

void MenuBarChanged_(HWND window)
{
    SWindow* w = WinShimFind(window);
    if (!w)
        return;
    const int32_t rows = MenuBarRows(window);
    if (rows != w->barRows) {
        w->barRows = rows;
        if (rows == 0)
            std::vector<uint32_t>().swap(w->shown);
        if (w->sdl && (w->exStyle & WS_EX_APPWINDOW))
            SDL_SetWindowSize(w->sdl, std::max(w->rect.right - w->rect.left, 1), std::max(DisplayHeight(*w), 1));
        InvalidateRect(window, nullptr, true);
        const RECT c = ClientRect(*w);
        Post(window, WM_SIZE, SIZE_RESTORED, MakeLParam(c.right, c.bottom));
    }
    MenuBarRepaint_(window);
}

void MenuBarRepaint_(HWND window)
{
    SWindow* w = WinShimFind(window);
    if (w && BarOnly(*w)) {
        const uint32_t none = 0;
        PresentPixels(window, &none, 1, 1);
    } else if (w && w->barRows > 0 && !w->shown.empty()) {
        PresentPixels(window, w->shown.data(), w->shownWidth, w->shownHeight);
    }
}

HWND WindowFromSerial_(uint64_t serial)
{
    for (const auto& [handle, w] : WinShimState().windows)
        if (w.serial == serial)
            return handle;
    return 0;
}

void ResetWindowing()
{
    ResetMenuBarKeys_();
    WinShimSState& s = WinShimState();
    for (auto& [handle, w] : s.windows) {
        if (w.sdl)
            SDL_DestroyWindow(w.sdl);
    }
    SetRelativePointer(false);
    const Video video = s.video;
    const WinShimGuard guard(WinShimLock());
    s = WinShimSState{};
    s.video = video;
}

} // namespace platform
