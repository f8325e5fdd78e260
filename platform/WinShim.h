#pragma once
// The windowing stand-in: window handles, classes and the per-thread message queue that the
// framework's window procedure is written against, fed by SDL's events. Message and key
// codes keep their customary values, so that handlers compare against the names they know.
//
// Every call runs on the user-interface thread but PostMessage, which any thread may call.
// Without a usable display (no video driver, or the offscreen and dummy drivers of headless
// runs) windows still exist as records, the queue still works, and message boxes print to the
// error output instead of blocking.

#include "platform/PointRect.h"

#include <cstddef>
#include <cstdint>

// A window handle: 0 none, -1 the invalid handle, otherwise a window of this layer.
using HWND = intptr_t;
using HINSTANCE = intptr_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr HWND kInvalidWindow = -1;

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0; // milliseconds of the monotonic clock
    POINT pt;          // the cursor in desktop coordinates when the message was queued
};

// What WM_NCCREATE and WM_CREATE point to in their lParam.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = 0;
    HWND hwndParent = 0;
    int32_t cy = 0;
    int32_t cx = 0;
    int32_t y = 0;
    int32_t x = 0;
    uint32_t style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    uint32_t dwExStyle = 0;
};

// The record of WM_COPYDATA: bytes handed to a window by another program.
struct COPYDATASTRUCT {
    uintptr_t dwData = 0;
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// The files of one drop on a window, handed over as WM_DROPFILES's wParam.
using HDROP = uintptr_t;

// Packing of two 16-bit words into a message parameter; the words are signed coordinates.
constexpr LPARAM MakeLParam(int32_t low, int32_t high)
{
    return LPARAM(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr int32_t LowWordSigned(LPARAM v) { return int16_t(uint16_t(uint32_t(v) & 0xFFFF)); }
constexpr int32_t HighWordSigned(LPARAM v) { return int16_t(uint16_t(uint32_t(v) >> 16)); }
constexpr uint32_t LowWord(uintptr_t v) { return uint32_t(v) & 0xFFFF; }

// What WM_SIZE's wParam says happened to the window.
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Bit of a key message's lParam marking a key the display reported: the display reports the
// text that key types as well (from the keyboard layout, dead keys included), so TranslateMessage
// gives such keys only control characters and system characters.
constexpr uint32_t kKeyFromDisplay = 1u << 25;
// Bit of a queued key message's lParam while it waits: the window it is for is chosen when it is
// taken from the queue (the top-level window's child holding the focus then). Taken messages
// never carry it.
constexpr uint32_t kKeyRoutedWhenTaken = 1u << 26;
// Bit of a key message's lParam: Control was down when the key came in. A press and release
// taken in together leave the polled state without it by the time the message is handled.
constexpr uint32_t kKeyWithControl = 1u << 27;

// Window messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUIT = 0x0012,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_SETTINGCHANGE = 0x001A,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEACTIVATE = 0x0021,
    WM_SETFONT = 0x0030,
    WM_COPYDATA = 0x004A,
    WM_DISPLAYCHANGE = 0x007E,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCHITTEST = 0x0084,
    WM_NCACTIVATE = 0x0086,
    WM_GETDLGCODE = 0x0087,
    EM_GETSEL = 0x00B0,
    EM_SETSEL = 0x00B1,
    EM_LIMITTEXT = 0x00C5,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_KEYLAST = 0x0108,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_INITMENU = 0x0116,
    WM_MENUSELECT = 0x011F,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_MOVING = 0x0216,
    WM_DROPFILES = 0x0233,
    WM_MENUDRAG = 0x0123,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    WM_UNDO = 0x0304,
    WM_USER = 0x0400,
};

// Virtual keys.
enum : UINT {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
    VK_OEM_1 = 0xBA,      // ;:
    VK_OEM_PLUS = 0xBB,   // =+
    VK_OEM_COMMA = 0xBC,  // ,<
    VK_OEM_MINUS = 0xBD,  // -_
    VK_OEM_PERIOD = 0xBE, // .>
    VK_OEM_2 = 0xBF,      // /?
    VK_OEM_3 = 0xC0,      // `~
    VK_OEM_4 = 0xDB,      // [{
    VK_OEM_5 = 0xDC,      // \|
    VK_OEM_6 = 0xDD,      // ]}
    VK_OEM_7 = 0xDE,      // '"
};

// Window styles.
enum : uint32_t {
    WS_POPUP = 0x80000000u,
    // A window placed over its owner: it moves with the owner, keeping its place on it.
    WS_CHILD = 0x40000000u,
    WS_VISIBLE = 0x10000000u,
    WS_CAPTION = 0x00C00000u,
    WS_SYSMENU = 0x00080000u,
    WS_MINIMIZEBOX = 0x00020000u,
    WS_TABSTOP = 0x00010000u,
    ES_AUTOHSCROLL = 0x00000080u,
    WS_EX_APPWINDOW = 0x00040000u,
    WS_EX_TOOLWINDOW = 0x00000080u,
    CS_BYTEALIGNCLIENT = 0x1000u,
};

// Answers of hit testing, mouse activation and dialog codes; hook and box codes.
enum : int32_t {
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    WA_CLICKACTIVE = 2,
    HTTRANSPARENT = -1, // the pointer passes through the window to the one below
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTMENU = 5,
    MA_NOACTIVATE = 3,
    MA_NOACTIVATEANDEAT = 4,
    DLGC_WANTALLKEYS = 4,
    HC_ACTION = 0,
    MB_ICONERROR = 0x10,
    MB_ICONINFORMATION = 0x40,
    MB_TASKMODAL = 0x2000,
    MB_SETFOREGROUND = 0x10000,
};

// System metrics as the classic desktop theme gives them (pixels).
enum class Metric { CxEdge, CyEdge, CxBorder, CyBorder, CyCaption, CyMenu, SwapButton, CxDlgFrame, CyDlgFrame };

// The mouse hook: called for every pointer move that reaches the queue, with the desktop
// point; a non-zero answer keeps the move out of the queue.
using MouseHookProc = LRESULT (*)(int32_t code, UINT message, const POINT& point);

namespace platform {

// Window classes: a name and the procedure of its windows. Registering an existing name
// fails (false); unregistering answers whether the class existed.
bool RegisterClass(const char* name, WNDPROC proc);
bool UnregisterClass(const char* name);
bool IsClassRegistered(const char* name);

// Creates a window of a registered class: sends WM_NCCREATE (a zero answer refuses the
// window) and WM_CREATE with a CREATESTRUCT whose lpCreateParams is param. Answers 0 on
// failure. A negative width or height makes an empty window. A WS_CHILD window with an owner
// has no display window of its own: it shows inside its owner's (clipped to the owner's client
// area, over the owner's pixels), moves, hides and stacks with it, and takes the pointer where it
// lies over the owner unless its WM_NCHITTEST answers HTTRANSPARENT. Its rectangle stays in
// desktop coordinates.
HWND CreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                  int32_t y, int32_t width, int32_t height, HWND owner, HINSTANCE instance, void* param);
// Sends WM_DESTROY and WM_NCDESTROY, then forgets the window and its queued messages.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

LRESULT CallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the given procedure (a window's earlier one, kept when it was replaced); 0 for none.
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A window's procedure, and replacing it (subclassing): answers the one it had, or null, with
// nothing changed, for no window or no procedure.
WNDPROC GetWindowProc(HWND window);
WNDPROC SetWindowProc(HWND window, WNDPROC proc);
// What a window does with a message that its procedure leaves alone.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

intptr_t GetWindowUserData(HWND window);
void SetWindowUserData(HWND window, intptr_t data);

// The window's outer rectangle in desktop coordinates.
RECT GetWindowRect(HWND window);
// The client area: the window less its menu bar's rows at the top, as {0, 0, width, height}.
RECT GetClientRect(HWND window);
bool SetWindowTitle(HWND window, const char* title);
const char* GetWindowTitle(HWND window);
// Moves and sizes the window; a negative width or height keeps the current one.
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height);
bool ShowWindow(HWND window, bool show);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
// Asks the display to minimise the window (false for an unknown window).
bool MinimizeWindow(HWND window);
// The stacking order of windows, front first: a new window goes to the front. Owned windows
// always stay in front of their owner: bringing the owner forward brings them along, and an
// owned window placed behind its owner stops directly in front of it.
bool BringToFront(HWND window);
// Places the window directly behind another (0: at the very back).
bool PlaceBehind(HWND window, HWND above);
// Keeps the window, while it shows, in front of every other window, here and on the display,
// however the others are raised (a tool tip); it never takes the keyboard, and on X no window
// manager handles it.
bool KeepInFront(HWND window);
// The window behind the given one (0: the frontmost); 0 after the last.
HWND NextInZOrder(HWND window);
POINT ClientToScreen(HWND window, POINT point);
POINT ScreenToClient(HWND window, POINT point);
// A number that no other window of the process ever had (handles may be used again).
uint64_t WindowSerial(HWND window);

// The update region of a window, kept as its bounding rectangle in client coordinates. The
// queue answers WM_PAINT once for each visible window with an update region when nothing else
// is waiting; painting (or validating) empties it. A null rectangle is the whole client area.
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
bool ValidateRect(HWND window, const RECT* rect);
// False when the region is empty; erase tells whether the background should be erased first.
bool GetUpdateRect(HWND window, RECT& rect, bool& erase);
// Shows the window's pixels (0xAARRGGBB rows from the top) on the display, when a person can
// see it (not under the headless drivers).
void PresentPixels(HWND window, const uint32_t* pixels, int32_t width, int32_t height);

// The owner given at creation or by SetOwner (0 for none or no window).
HWND GetOwner(HWND window);
// Gives a window that is not a WS_CHILD window another owner (0: none): from then on it stays in
// front of that owner as owned windows do. False for a WS_CHILD window, an owner that is not a
// window, or an owner that the window owns itself (directly or further down). A window whose
// owner is destroyed passes to that owner's owner.
bool SetOwner(HWND window, HWND owner);
// Files dropped on a window go, as WM_DROPFILES, to the first window from it along the owners
// that accepts them; a drop no window accepts is ignored.
bool DragAcceptFiles(HWND window, bool accept);
// With index 0xFFFFFFFF, the number of files of the drop; else the length of that file's path
// (without its terminator). With a buffer, the path cut to size - 1 characters is copied in,
// terminated, and the length copied answered. 0 for an unknown drop or index.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// Forgets the drop (it is forgotten too once its message has been dispatched).
void DragFinish(HDROP drop);
// Posts a drop of one file to the window as the display would deliver it (to the first window
// along the owners that accepts files): false when none accepts it or the path is empty.
bool PostDroppedFile(HWND window, const char* path);
// The frontmost visible window whose rectangle holds the desktop point; 0 for none.
HWND WindowFromPoint(POINT desktop);
// WindowFromPoint's window, and in end the first x along the point's row (past the point, at
// most right) where another window may take over: the run answered with one look-up. A child that
// lets the pointer through at the point is taken to let it through along the run.
HWND WindowFromPointRun(POINT desktop, int32_t right, int32_t& end);

// The active window: the one that takes the keyboard. Activating another sends the old one
// WM_ACTIVATE with WA_INACTIVE (lParam the new window), then the new one WM_ACTIVATE with
// WA_ACTIVE (lParam the old one); the display's focus changes activate the same way.
HWND GetActiveWindow();
bool SetActiveWindow(HWND window);
// The keyboard focus within a window: keys and typed text that reach a window go to its child
// (WS_CHILD, owned by it or by one of its children) holding the focus, if one does. 0 takes the
// focus away from every child; answers the child that held it. On a change the child losing
// the focus is sent WM_KILLFOCUS (wParam the new holder), then the new one WM_SETFOCUS (wParam
// the old).
HWND SetFocus(HWND window);
// The child holding the focus; 0 for none.
HWND GetFocus();
// Activates the window and brings it to the front.
bool SetForegroundWindow(HWND window);

// Window timers: WM_TIMER (wParam the identity) comes when the queue is otherwise empty, once
// the interval of the millisecond clock has passed since it was set or last came. Setting an
// identity again restarts it.
bool SetTimer(HWND window, uintptr_t identity, uint32_t milliseconds);
bool KillTimer(HWND window, uintptr_t identity);

// Pointer capture by a window (0 releases it).
HWND SetCapture(HWND window);
HWND GetCapture();

// The queue. PeekMessage first takes in what the display has to say, then answers the
// oldest message for the window (0: any) within [first, last] (both 0: any message).
bool PeekMessage(MSG& out, HWND window, UINT first, UINT last, bool remove);
// Any thread may post; false for a window that does not exist.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the character message that a key message gives (same lParam), as a keyboard does.
bool TranslateMessage(const MSG& msg);
LRESULT DispatchMessage(const MSG& msg);
// Drops every queued message in [first, last] (for any window).
void FlushMessages(UINT first, UINT last);
// The virtual key of a display key code (SDL's), or 0 for keys the framework does not know.
UINT VirtualKeyFromSdl(int32_t key);
// The character a key gives with the current modifier state; 0 for none.
uint32_t KeyToCharacter(UINT virtualKey, bool shift, bool control, bool capsLock);

// Input state as the queue has seen it (and the display, when one is present).
bool IsKeyDown(UINT virtualKey);
bool IsKeyToggled(UINT virtualKey);
POINT GetCursorPos();
void SetCursorPos(POINT point);
// Relative pointer mode, for drags that put the pointer back after every step: the display
// reports movement only and the position is kept here, never warped. Answers the previous mode.
bool SetRelativePointer(bool on);
// Takes in what the display has to say (queued as messages, input state updated) without
// dispatching anything: the polls of press and drag tracking loops.
void PollInput();
// Waits until the display has something new to say, or at most timeout milliseconds: tracking
// loops pause here between polls instead of spinning. Without a display it sleeps the timeout
// (at most 10 ms); with a poll hook installed it returns at once, the hook driving the input.
void WaitInput(uint32_t timeout);
// The main loop's pause between beats: returns at once while a message, a paint or a due timer
// waits; else waits as WaitInput does until the display says something, a message is posted
// (from any thread) or the next timer falls due, for at most timeout milliseconds.
void WaitIdle(uint32_t timeout);
// Called by every PollInput after the display (tests move the pointer and the buttons there);
// null for none.
using InputPollHook = void (*)();
void SetInputPollHook(InputPollHook hook);
// Raises or lowers the cursor's display count (0 at start) and answers the new count; the
// cursor shows while the count is at least 0.
int32_t ShowCursor(bool show);
// Standard cursors: false the arrow, true the wait cursor.
void SetWaitCursor(bool wait);
bool IsWaitCursor();

// The mouse hook (one at a time; null removes it).
void SetMouseHook(MouseHookProc proc);
MouseHookProc GetMouseHook();

// The usable area of the main display (without panels and docks), in desktop coordinates.
RECT WorkArea();
int32_t SystemMetric(Metric metric);

// Writes the caption and text to the error output and, where a display is present, shows an
// error box (an information box with MB_ICONINFORMATION) and returns when it was dismissed.
void MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags);
// Whether boxes and windows can reach a person (a real display driver is up).
bool HasDisplay();

// Feeds events as a display would (tests): key, button, pointer and focus events become
// queued messages exactly as the display's own do.
void InjectKey(HWND window, UINT virtualKey, bool down);
void InjectButton(HWND window, int button, bool down, POINT client);
// A left click at a point of the window's own rectangle (its menu bar included).
void InjectMenuBarClick(HWND window, POINT windowPoint);
void InjectPointerMove(POINT desktop);
void InjectActivation(bool active);
// Whether the application as a whole has the input (as the last activation message said).
bool IsAppActive();

// Forgets every window, class, queued message and input state (tests start clean).
void ResetWindowing();

} // namespace platform
