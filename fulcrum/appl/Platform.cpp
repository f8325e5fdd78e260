/*
 * Connects the application framework to the window system: it owns the application window, feeds
 * queued messages to the framework's receivers and answers questions about input, screen and
 * paths. Dispatch takes messages off the queue, WindowProc finds the object through the window's
 * user data, and Dispatcher offers a message to the receivers in a fixed order before default
 * processing gets it. Initialize must have built the window before this path works, and Terminate
 * takes it down again. The active flag, the remembered key and the installed services are
 * process-wide, so the code counts on one platform object at a time.
 */
#include "fulcrum/appl/Platform.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTCanvasMgr.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/WindowsEnv.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/InstanceChannel.h"
#include "platform/Menus.h"
#include "platform/SystemInfo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Process-wide state of the layer: the application-active flag that the mouse hook reads and
// the lParam of the last key that a receiver took (its character is swallowed).
bool gHookAppActive = false;
bool gKeyRemembered = false;
LPARAM gRememberedKey = 0;

constexpr int32_t kOffScreen = -5000;
constexpr UINT kMouseFirst = WM_MOUSEMOVE;
constexpr UINT kMouseLast = WM_MOUSEWHEEL;
constexpr UINT kButtonFirst = WM_LBUTTONDOWN;
constexpr UINT kButtonLast = 0x0209;
constexpr uint32_t kErrorBoxFlags = MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR;

SFrameMetrics Frame()
{
    SFrameMetrics m;
    m.cxEdge = platform::SystemMetric(Metric::CxEdge);
    m.cyEdge = platform::SystemMetric(Metric::CyEdge);
    m.cxBorder = platform::SystemMetric(Metric::CxBorder);
    m.cyBorder = platform::SystemMetric(Metric::CyBorder);
    return m;
}

// The path with a leading "|" resolved.
int32_t RelativeText(const char* path, std::string& out)
{
    if (!path)
        return 16;
    if (CFileSp::IsUniversalRP(path))
        return CFileSp::ResolveUniversalText(path, out);
    out = path;
    return 0;
}

bool Registered(HINSTANCE module)
{
    // Looks among the modules registered by whatever part of the program, so that AddResModule_
    // neither adds one twice nor later removes one it did not add.
    for (platform::ModuleHandle m : CWindowsEnv::resrefs) {
        if (m == module)
            return true;
    }
    return false;
}

bool Waiting(UINT first, UINT last)
{
    MSG m;
    // The false leaves a found message in the queue; window 0 stands for no particular window, and
    // the range 0 to 0 for every message.
    return platform::PeekMessage(m, 0, first, last, false);
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------------

namespace {

// The platform's window and its open and save dialogs join the services the application
// installed: those of the platform object of the moment.
void InstallFileDialogs()
{
    // Works on a copy of the installed set and writes it back, so the other services stay. The
    // lambdas look up appl_ on each call instead of capturing this: when it names no CPlatform
    // they answer false, 0 or kErrUnexpectedStatus.
    SHostServices services = HostServices();
    services.fileDialogs = [] { return dynamic_cast<CPlatform*>(CAppl::appl_) != nullptr; };
    services.appWindow = []() -> intptr_t {
        auto* platform = dynamic_cast<CPlatform*>(CAppl::appl_);
        return platform ? intptr_t(platform->AppWindow()) : 0;
    };
    services.getFile = [](CFileSp& out, CFileSp& folder, const char* filter, const char* title,
                          const char* defaultName, int32_t* filterIndex) -> int32_t {
        auto* platform = dynamic_cast<CPlatform*>(CAppl::appl_);
        return platform ? platform->GetFile(out, folder, filter, title, defaultName, filterIndex)
                        : int32_t(kErrUnexpectedStatus);
    };
    services.putFile = [](CFileSp& out, bool& replaces, CFileSp& folder, const char* filter, const char* title,
                          const char* defaultName) -> int32_t {
        auto* platform = dynamic_cast<CPlatform*>(CAppl::appl_);
        return platform ? platform->PutFile(out, replaces, folder, filter, title, defaultName)
                        : int32_t(kErrUnexpectedStatus);
    };
    SetHostServices(services);
}

} // namespace

CPlatform::CPlatform()
{
    InstallFileDialogs();
}

CPlatform::CPlatform(const CPlatformParms& parms) : CPlatform(parms, true) {}

// With initialize false only the module is registered and Initialize is left to the caller. A call
// made here reaches no override of a derived class, whose part does not exist yet.
CPlatform::CPlatform(const CPlatformParms& parms, bool initialize) : CAppl(parms)
{
    InstallFileDialogs();
    if (!AddResModule_(parms.Instance()) || (initialize && !Initialize(parms)))
        Fatality_(__FILE__, __LINE__, "The platform layer could not be initialised.");
}

CPlatform::~CPlatform()
{
    // Comes first, while the members and the CAppl part that it uses still exist; a repeated call
    // finds appWindow_ 0 and skips the window.
    Terminate();
    if (resModuleAdded_)
        CWindowsEnv::RemoveResReference(resModule_);
}

bool CPlatform::AddResModule_(HINSTANCE module)
{
    // No module, or one registered already (by the program's own start), needs nothing.
    if (module == 0 || Registered(module) || resModuleAdded_)
        return true;
    if (!CWindowsEnv::AddResReference(module))
        return false;
    resModule_ = module;
    resModuleAdded_ = true;
    return true;
}

bool CPlatform::Create(const CApplParms& parms)
{
    if (!CAppl::Create(parms))
        return false;
    const auto* p = dynamic_cast<const CPlatformParms*>(&parms);
    if (!AddResModule_(p ? p->Instance() : 0) || !Initialize(parms))
        Fatality_(__FILE__, __LINE__, "The platform layer could not be initialised.");
    platform::SetMouseHook(&MouseHook_);
    return true;
}

bool CPlatform::Initialize(const CApplParms& parms)
{
    const auto* p = dynamic_cast<const CPlatformParms*>(&parms);
    reset_p();
    instance_ = p ? p->Instance() : 0;
    owner_ = p ? p->Owner() : 0;
    // Must be 0 before the window is created: WindowProc stores the new window here only when it
    // finds none.
    appWindow_ = 0;
    waitForClick_ = switchingTask_ = cursorHidden_ = cursorBusy_ = 0;
    frontProcess_ = 1;
    interceptAlt_ = 1;

    // The bar is the window's caption, and its menu when the application installs one.
    const bool installMenu = p && p->InstallMenu();
    menuBarHidden_ = 1;
    // With an edge of 2, a border of 1, a caption of 23 and a menu of 20, the height is 26 without
    // a menu and 46 with one.
    menuBarHeight_ = uint32_t(platform::SystemMetric(Metric::CyEdge) + platform::SystemMetric(Metric::CyBorder) +
                              platform::SystemMetric(Metric::CyCaption));
    if (installMenu)
        menuBarHeight_ += uint32_t(platform::SystemMetric(Metric::CyMenu));

    if (!platform::RegisterClass(kAppWindowClass, &WindowProc))
        return false;
    const uint32_t exStyle = owner_ ? 0u : uint32_t(WS_EX_APPWINDOW);
    const uint32_t style = owner_ ? WS_VISIBLE : 0x90CA0000u;
    // The object travels as the creation parameter; WindowProc reads it at WM_NCCREATE and ties
    // window and object together, so messages sent during the rest of the creation already reach
    // the dispatcher.
    const HWND window = platform::CreateWindow(exStyle, kAppWindowClass, Name(), style, kOffScreen, kOffScreen,
                                               kOffScreen, kOffScreen, owner_, instance_, this);
    if (!window) {
        platform::UnregisterClass(kAppWindowClass);
        return false;
    }
    if (!appWindow_)
        appWindow_ = window;
    // An empty menu bar, which the application fills; it goes with the window.
    if (installMenu && !platform::GetMenuBar(window)) {
        // From here on a failure undoes what was built, in reverse: a class cannot be unregistered
        // while one of its windows exists.
        platform::DestroyWindow(window);
        platform::UnregisterClass(kAppWindowClass);
        appWindow_ = 0;
        return false;
    }
    platform::SetWindowTitle(appWindow_, Name());
    if (!CCanvas::Register()) {
        platform::DestroyWindow(window);
        platform::UnregisterClass(kAppWindowClass);
        appWindow_ = 0;
        return false;
    }
    // A later start of the program finds this one through the channel of its name; only the
    // first instance of a name listens.
    if (!owner_)
        platform::OpenInstanceChannel(Name(), appWindow_);
    return true;
}

bool CPlatform::HandOverToRunningInstance(const char* name, const char* commandLine)
{
    if (platform::IsKeyDown(VK_SPACE))
        return false;
    const size_t length = commandLine ? std::strlen(commandLine) : 0;
    // Strictly shorter, since the terminator is sent too: "a.txt" has length 5 and sends 6 bytes.
    // A null or empty command line sends no text at all.
    if (length >= platform::kInstanceMessageMax)
        return false;
    return platform::SendToRunningInstance(name, length ? commandLine : nullptr, length ? uint32_t(length + 1) : 0);
}

bool CPlatform::Terminate()
{
    // Canvases go while their windows can still reach the dispatcher.
    DestroyCover();
    if (GetCanvasMgr())
        GetCanvasMgr()->CloseAll();
    if (platform::GetMouseHook() == &MouseHook_)
        platform::SetMouseHook(nullptr);
    if (appWindow_) {
        const HWND window = appWindow_;
        platform::CloseInstanceChannel(window);
        // Cleared before the window goes, so messages sent by its destruction skip the dispatchers
        // meant for the application window.
        appWindow_ = 0;
        platform::DestroyWindow(window);
        platform::UnregisterClass(kCanvasWindowClass);
        platform::UnregisterClass(kAppWindowClass);
    }
    return true;
}

// ---- The window procedure and the dispatcher -------------------------------------------------------

LRESULT CPlatform::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* appl = reinterpret_cast<CPlatform*>(platform::GetWindowUserData(window));
    if (appl && appl != CAppl::Appl()) // a window that outlived its application
        return platform::DefWindowProc(window, message, wParam, lParam);
    if (!appl) {
        // Messages that come before WM_NCCREATE find no object and get default processing. This
        // one carries the pointer that Initialize passed, which is stored for the later messages
        // of the window.
        if (message == WM_NCCREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            appl = static_cast<CPlatform*>(cs->lpCreateParams);
            platform::SetWindowUserData(window, reinterpret_cast<intptr_t>(appl));
            if (appl && !appl->AppWindow())
                appl->SetAppWindow(window);
        }
        return platform::DefWindowProc(window, message, wParam, lParam);
    }
    CPlatformData data(window, message, wParam, lParam, 0);
    if (appl->Dispatcher(data))
        return data.Result();
    return platform::DefWindowProc(data.Window(), data.Message(), data.WParam(), data.LParam());
}

// True means the message is finished and data's result is the answer; false hands it to default
// processing. The order decides who wins: SendOS, then the handlers of the application window,
// then the switch, and command receivers last for what was not consumed.
bool CPlatform::Dispatcher(CPlatformData& data)
{
    if (SendOS(data) != 0)
        return true;
    if (data.Window() == appWindow_ && appWindow_) {
        if (AppDispatcher(data) != 0 || MenuBarDispatcher(data) != 0)
            return true;
    }
    bool consumed = false;
    switch (data.Message()) {
    case WM_ACTIVATE:
        return true;
    case WM_PAINT:
        consumed = DispatchUpdate(data) != 0;
        break;
    case WM_ACTIVATEAPP:
        DispatchSuspendResume(data);
        return true;
    case WM_SETCURSOR:
        // Over the client area the message ends here, so default processing cannot replace the
        // cursor; over borders and captions it goes on.
        if (LowWord(uintptr_t(data.LParam())) == HTCLIENT) {
            data.SetResult(1);
            return true;
        }
        break;
    case WM_MOUSEACTIVATE:
        consumed = HandleMouseActivate(data) != 0;
        break;
    case WM_NCACTIVATE:
        consumed = DispatchWindowsMessage(data) != 0;
        // This 1 counts only when a command receiver then takes the message. Otherwise WindowProc
        // answers with the default procedure's result.
        if (!consumed)
            data.SetResult(1);
        break;
    case WM_GETDLGCODE:
        consumed = HandleGetDlgCode(data) != 0;
        break;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
        KeyPath_(data, consumed);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // a press too: handlers that care tell it by its message
    case WM_RBUTTONDBLCLK:
        consumed = DispatchButtonDown(data) != 0;
        break;
    case WM_CUT:
        consumed = HandleCut(data) != 0;
        break;
    case WM_COPY:
        consumed = HandleCopy(data) != 0;
        break;
    case WM_PASTE:
        consumed = HandlePaste(data) != 0;
        break;
    case WM_CLEAR:
        consumed = HandleClear(data) != 0;
        break;
    case WM_UNDO:
        consumed = HandleUndo(data) != 0;
        break;
    case WM_USER + 1:
        consumed = HandleWinSock(data) != 0;
        break;
    default:
        consumed = DispatchWindowsMessage(data) != 0;
        break;
    }
    if (consumed)
        return true;
    return Send(kRcvCommand, data, kRcvCommandExtra) != 0;
}

int32_t CPlatform::KeyPath_(CPlatformData& data, bool& consumed)
{
    // A key press and its character share their lParam: when a receiver took the press with
    // 0x001E0001, the character with 0x001E0001 vanishes here. The memory is kept after a match,
    // so further characters of that key go too, until a key message that does not match clears it.
    if (gKeyRemembered && data.IsCharMsg() && data.LParam() == gRememberedKey) {
        consumed = true; // the character of a key that a receiver already handled
        return 1;
    }
    gKeyRemembered = false;
    // Set before the receivers run and read again after them: one that clears it lets the
    // character of its key through.
    data.SetRemoveWmChar(true);
    const int32_t r = DispatchKeyDown(data);
    if (r != 0) {
        if (data.RemoveWmChar() && data.IsKeyMsg()) {
            gKeyRemembered = true;
            gRememberedKey = data.LParam();
        }
        consumed = true;
        return r;
    }
    if (InterceptAlt() && data.Message() == WM_SYSKEYDOWN && data.WParam() == VK_MENU) {
        consumed = true; // Alt alone never opens a window menu
        return 0;
    }
    data.SetResult(1);
    consumed = false;
    return 0;
}

// Receivers see the key first, and the default processing gets it only when none of them answered.
// While OsModality is not 0, neither is asked.
int32_t CPlatform::DispatchKeyDown(CPlatformData& data)
{
    if (OsModality() != 0)
        return 0;
    data.SetMessage0(data.WParam());
    data.SetMessage1(data.WParam());
    int32_t r = Send(kRcvKey, data, 0);
    if (r == 0)
        r = DefaultKeyProcessing(data);
    return r;
}

int32_t CPlatform::DispatchButtonDown(CPlatformData& data)
{
    if (OsModality() != 0) {
        RaiseActiveWindow();
        return 0;
    }
    if (waitForClick_) {
        waitForClick_ = 0;
        return 0;
    }
    // Points left of or above the window are negative: the words are signed.
    const POINT client{LowWordSigned(data.LParam()), HighWordSigned(data.LParam())};
    // An lParam of 0x0005FFF6 reads as (-10, 5); with the corner of the client area at (100, 200)
    // on the screen, the pointer location becomes (90, 205).
    data.SetPointerLoc(C2iVector(platform::ClientToScreen(data.Window(), client)));
    const int32_t r = Send(kRcvButtonDown, data, 0);
    RaiseActiveWindow();
    return r;
}

int32_t CPlatform::DispatchUpdate(CPlatformData& data)
{
    return Send(kRcvUpdate, data, 0);
}

int32_t CPlatform::DispatchSuspendResume(CPlatformData& data)
{
    const bool active = data.WParam() != 0;
    // Set before the test below, because frontProcess_ starts at 1: the first activation returns
    // there, and the hook must learn of it all the same.
    gHookAppActive = active;
    if (!active)
        platform::SetCapture(0);
    if (active == (frontProcess_ != 0))
        return 1;
    switchingTask_ = 1;
    // Stays 1 while the receivers are told, also when the application goes to the back; the new
    // state is stored only afterwards. Suspend runs through the receivers in order, resume in
    // reverse.
    frontProcess_ = 1;
    if (!active)
        Send(kRcvSuspend, data, 0);
    else
        SendBackwards(kRcvResume, data, 0);
    frontProcess_ = active;
    switchingTask_ = 0;
    return 1;
}

int32_t CPlatform::DispatchWindowsMessage(CPlatformData& data)
{
    // Each message number has a receiver kind of its own: WM_TIMER, 0x0113, goes out as
    // kRcvWindowsMessage + 275.
    return Send(kRcvWindowsMessage + int32_t(data.Message()), data, 0);
}

int32_t CPlatform::AppDispatcher(CPlatformData& data)
{
    switch (data.Message()) {
    case WM_DESTROY:
        return 1;
    case WM_CLOSE:
        return HandleClose(data);
    case WM_QUIT:
        return HandleQuit(data);
    default:
        return 0;
    }
}

int32_t CPlatform::HandleClose(CPlatformData& data)
{
    // Answered as a quit and consumed, since default processing of WM_CLOSE would destroy the
    // window here, before Terminate has closed the canvases.
    return HandleQuit(data);
}

int32_t CPlatform::HandleQuit(CPlatformData&)
{
    Stop();
    return 1;
}

int32_t CPlatform::HandleMouseActivate(CPlatformData& data)
{
    // The click that reaches an application in the background is discarded and presses nothing in
    // it; in front, the click goes through. Neither answer activates the window.
    data.SetResult(IsFrontProcess() ? MA_NOACTIVATE : MA_NOACTIVATEANDEAT);
    return 1;
}

int32_t CPlatform::HandleGetDlgCode(CPlatformData& data)
{
    data.SetResult(DLGC_WANTALLKEYS);
    return 1;
}

int32_t CPlatform::HandleCommand(CPlatformData& data)
{
    const uint32_t handle = uint32_t(data.WParam());
    CXTCmdIDMgr& mgr = GetCmdIDMgr();
    // Comparing with kFirstHandle first keeps the unsigned subtraction from wrapping. With a
    // capacity of 10, the handles kFirstHandle to kFirstHandle + 9 pass; other commands are left
    // to the receivers.
    if (!mgr.HasTable() || handle < CXTCmdIDMgr::kFirstHandle || handle - CXTCmdIDMgr::kFirstHandle >= mgr.Capacity())
        return 0;
    uint32_t msgClass = 0, commandId = 0;
    if (mgr.GetMsgClass(handle, msgClass) != 0 || mgr.GetCommandID(handle, commandId) != 0)
        return 0;
    CXTCmdMsg msg(msgClass, commandId);
    OnMsg(msg);
    return 1;
}

int32_t CPlatform::MenuBarDispatcher(CPlatformData& data)
{
    switch (data.Message()) {
    case WM_MOVE:
        if (GetActiveWindow())
            ShowMenuBar();
        return 1;
    case WM_DESTROY:
    case WM_MENUDRAG:
        return 1;
    case WM_CLOSE:
        return HandleClose(data);
    case WM_QUIT:
        return HandleQuit(data);
    case WM_NCHITTEST: {
        const LRESULT hit = platform::DefWindowProc(data.Window(), data.Message(), data.WParam(), data.LParam());
        data.SetResult(hit == HTCAPTION ? LRESULT(HTNOWHERE) : hit); // the bar cannot be dragged
        return 1;
    }
    case WM_COMMAND:
        return HandleCommand(data);
    case WM_INITMENU:
        return HandleInitMenu(data);
    case WM_MENUSELECT:
        return HandleMenuSelect(data);
    case WM_MOVING:
        platform::MoveWindow(appWindow_, 0, 0, -1, -1);
        return 1;
    default:
        return 0;
    }
}

void CPlatform::Dispatch()
{
    MSG msg;
    // Runs until the queue is empty and then returns; it does not wait for messages.
    while (platform::PeekMessage(msg, 0, 0, 0, true)) {
        // The canvas under the pointer is told when the pointer has left it.
        if (CXTCanvas* in = GetCanvasMouseIn()) {
            const C2iVector cursor = PointerLoc();
            if (!in->Destination().Contains(cursor))
                SetCanvasMouseIn(nullptr, cursor);
        }
        // Queues the character of a key press, which KeyPath_ later drops when a receiver has
        // taken the key.
        platform::TranslateMessage(msg);
        platform::DispatchMessage(msg);
        RaiseActiveWindow();
        PointerHeart(true);
        ProcessASQ();
    }
}

LRESULT CPlatform::MouseHook_(int32_t code, UINT message, const POINT& point)
{
    // Acts on pointer moves while the application is active; the answer is 0 in any case, so the
    // move passes on.
    CPlatform* appl = CPlatform::Appl();
    if (!appl || !gHookAppActive || code != HC_ACTION || message != WM_MOUSEMOVE)
        return 0;
    const C2iVector at(point);
    if (CXTCanvas* in = appl->GetCanvasMouseIn(); in && !in->Destination().Contains(at))
        appl->SetCanvasMouseIn(nullptr, at);
    // A canvas that captured the pointer hears of every move at once.
    if (CXTCanvas* capture = appl->GetCapture()) {
        // The hook's point is in screen coordinates, while WM_MOUSEMOVE carries client ones.
        // SendMessage delivers past the queue, so the canvas follows the pointer outside its
        // window too.
        const POINT client = platform::ScreenToClient(capture->DestWindow(), point);
        platform::SendMessage(capture->DestWindow(), WM_MOUSEMOVE, 0, MakeLParam(client.x, client.y));
    }
    return 0;
}

void CPlatform::RaiseActiveWindow()
{
    // A window whose command function has gone a modal level higher (a plug-in's dialog runs
    // over it) stays behind, or it would cover the dialog that waits for the user.
    CUIHostCanvas* dialog = GetActiveWindow();
    if (dialog && (!dialog->UICmF() || dialog->UICmF()->Modality() == dialog->Modality()))
        dialog->ToFront();
}

void CPlatform::WaitClick(bool heartbeat, bool dispatch, bool flush)
{
    // DispatchButtonDown clears the flag, so this form needs the messages dispatched and ends at
    // the press. The other form polls the button and ends only after a press and its release.
    if (heartbeat && dispatch) {
        waitForClick_ = 1;
        while (waitForClick_)
            Heartbeat(dispatch, true, false);
    } else {
        while (!ButtonDown()) {
            if (heartbeat)
                Heartbeat(dispatch, true, false);
        }
        while (ButtonDown()) {
            if (heartbeat)
                Heartbeat(dispatch, true, false);
        }
    }
    if (flush) {
        MSG m;
        platform::PeekMessage(m, appWindow_, kMouseFirst, kMouseLast, true);
    }
}

// ---- Queries ---------------------------------------------------------------------------------------

const char* CPlatform::Platform() const
{
    return CWindowsEnv::OSDescription();
}

bool CPlatform::Minimized()
{
    return platform::IsIconic(appWindow_);
}

bool CPlatform::IsKeyDown(uint32_t virtualKey)
{
    if (!IsFrontProcess())
        return false;
    return virtualKey == VK_CAPITAL ? platform::IsKeyToggled(virtualKey) : platform::IsKeyDown(virtualKey);
}

bool CPlatform::ButtonDown()
{
    if (!IsFrontProcess())
        return false;
    const bool swapped = platform::SystemMetric(Metric::SwapButton) != 0;
    return platform::IsKeyDown(swapped ? VK_RBUTTON : VK_LBUTTON);
}

bool CPlatform::EitherButtonDown()
{
    return IsFrontProcess() && (platform::IsKeyDown(VK_LBUTTON) || platform::IsKeyDown(VK_RBUTTON));
}

bool CPlatform::EitherButtonStillDown()
{
    // A button message in the queue ends the hold as well, so a release and a new press between
    // two questions are not taken for one long press.
    return EitherButtonDown() && !Waiting(kButtonFirst, kButtonLast);
}

bool CPlatform::TrackMouseDown(C2iVector& out)
{
    if (!IsFrontProcess())
        return false;
    // The pause keeps a tracking loop from taking the whole processor, at about 200 rounds a
    // second at most. Input is polled after it, so that position and button are current.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform::PollInput();
    out = PointerLoc();
    return ButtonDown();
}

bool CPlatform::ButtonStillDown()
{
    platform::PollInput();
    return IsFrontProcess() && ButtonDown();
}

C2iVector CPlatform::PointerLoc() const
{
    return C2iVector(platform::GetCursorPos());
}

void CPlatform::SetPointerLoc(const C2iVector& point, uint32_t)
{
    platform::SetCursorPos(POINT(point));
}

bool CPlatform::ProcessingPending()
{
    return Waiting(0, 0);
}

bool CPlatform::ButtonDownsInQueue()
{
    return IsFrontProcess() && Waiting(kButtonFirst, kButtonLast);
}

bool CPlatform::UpdatesInQueue()
{
    return IsFrontProcess() && Waiting(WM_PAINT, WM_PAINT);
}

bool CPlatform::KeyDownsInQueue()
{
    if (!IsFrontProcess())
        return false;
    if (Waiting(WM_KEYDOWN, WM_KEYDOWN))
        return true;
    // Without a key press waiting, the rest of the key messages are thrown away, so asking also
    // clears releases and characters.
    platform::FlushMessages(WM_KEYDOWN, WM_KEYLAST);
    return false;
}

bool CPlatform::InterruptionInQueue()
{
    if (!IsFrontProcess())
        return false;
    if (Waiting(WM_LBUTTONDOWN, WM_LBUTTONDOWN) || Waiting(WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK) ||
        Waiting(WM_MBUTTONDOWN, WM_MBUTTONDOWN) || Waiting(WM_RBUTTONDOWN, WM_RBUTTONDOWN) ||
        Waiting(WM_RBUTTONDBLCLK, WM_RBUTTONDBLCLK) || Waiting(WM_KEYDOWN, WM_KEYDOWN))
        return true;
    // Every flush takes in what the display has to say first: a press or key that arrives then
    // was not looked at, so it stays for the next question; the rest goes.
    platform::FlushMessages(WM_MOUSEMOVE, WM_MOUSEMOVE);
    // Each release is flushed by itself: in the order of message numbers, button releases lie
    // between presses, and one wide range would discard those presses unseen.
    platform::FlushMessages(WM_LBUTTONUP, WM_LBUTTONUP);
    platform::FlushMessages(WM_RBUTTONUP, WM_RBUTTONUP);
    platform::FlushMessages(WM_MBUTTONUP, kMouseLast);
    platform::FlushMessages(WM_KEYUP, WM_KEYLAST);
    return false;
}

void CPlatform::FlushQueue()
{
    platform::FlushMessages(kMouseFirst, kMouseLast);
    platform::FlushMessages(WM_KEYDOWN, WM_KEYLAST);
}

// ---- Desktop and menu bar ---------------------------------------------------------------------------

SEdgeFlags CPlatform::PanelEdgeFlags(const CiRect& work) const
{
    return AutoHideEdgeFlags(work, nullptr);
}

CiRect CPlatform::MenuBarRect()
{
    return MenuBarRectIn(CiRect(platform::WorkArea()), Frame(), int32_t(MenuBarHeight()));
}

CiRect CPlatform::FulcrumDesktop()
{
    const CiRect work(platform::WorkArea());
    return DesktopRectIn(work, PanelEdgeFlags(work), Frame(), MenuBarRect().right);
}

CiRect CPlatform::FulcrumAvailableWindowPositioningBounds()
{
    CiRect pieces[4];
    const int32_t n = CiRect::Difference(FulcrumDesktop(), MenuBarRect(), pieces);
    CiRect bounds;
    // The first piece is copied, not united, so the start value cannot stretch the bounds. A
    // desktop of (0, 0, 1000, 700) with a bar of (0, 0, 1000, 40) leaves (0, 40, 1000, 700).
    for (int32_t i = 0; i < n; ++i)
        bounds = i == 0 ? pieces[0] : CiRect::Union(bounds, pieces[i]);
    return bounds;
}

bool CPlatform::ShowMenuBar()
{
    if (!MenuBarHidden())
        return true;
    CAppl::ShowMenuBar();
    const CiRect work(platform::WorkArea());
    const CiRect at = ShownMenuBarPlacement(work, PanelEdgeFlags(work));
    platform::MoveWindow(appWindow_, at.left, at.top, at.right - at.left, at.bottom - at.top);
    return true;
}

bool CPlatform::HideMenuBar(bool automatic)
{
    if (!MenuBarHidden() || automatic)
        CAppl::HideMenuBar(automatic);
    if (automatic)
        platform::MoveWindow(appWindow_, kOffScreen, kOffScreen, -1, -1);
    return true;
}

void CPlatform::NotifyError(const char* text)
{
    COsModality modal;
    // Texts come in the default encoding; boxes and the error output take the system's.
    // No heap is needed: this also tells that memory ran out.
    const char* in = text ? text : "";
    char shown[1024];
    CIntlSupport::ConvertToSys(shown, int32_t(sizeof shown), in, CIntlSupport::kDefaultEncoding);
    // When the conversion yields nothing for a text that is not empty, the unconverted text is
    // shown instead of an empty box.
    platform::MessageBox(0, shown[0] || !in[0] ? shown : in, Name(), kErrorBoxFlags);
}

// ---- Paths -------------------------------------------------------------------------------------------

int32_t CPlatform::ResolveApplRelative(const char* path, CFileSp& out)
{
    std::string relative;
    if (const int32_t r = RelativeText(path, relative))
        return r;
    const std::string folder = platform::ProgramFolder();
    if (folder.empty())
        return 16;
    CFileSp spec;
    // The two parts are joined as they are, with no separator added. The caller's out is written
    // only on success, so a failed call leaves it alone.
    const int32_t r = spec.Set((folder + relative).c_str());
    if (r != 0)
        return r;
    out = spec;
    return 0;
}

int32_t CPlatform::ResolvePersRelative(const char* path, CFileSp& out)
{
    std::string relative;
    if (const int32_t r = RelativeText(path, relative))
        return r;
    // The user's data folder stands where the per-user settings live on this system.
    std::string base;
    // Only absolute paths count: a relative or empty XDG_DATA_HOME falls back to HOME, and without
    // either there is no folder to name.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.local/share";
    else
        return -120;
    // The 3 counts the separators around the two folder names. The test comes before anything is
    // created, so a path too long leaves no folders behind.
    if (base.size() + std::strlen("Tavin3d") + std::strlen(Name()) + relative.size() + 3 > CFileSp::kMaxPath)
        return 19;
    // The base folder itself may be missing for a new user: it is made with every folder above it
    // that is missing too.
    std::error_code made;
    std::filesystem::create_directories(base, made);
    if (made) {
        const int32_t code = FulcrumErrnoError_(made.value());
        return code ? code : int32_t(kErrGeneric);
    }
    for (const std::string& folder : {base + "/Tavin3d/", base + "/Tavin3d/" + Name() + "/"}) {
        CFile dir(CFileSp(folder.c_str()));
        const int32_t r = dir.CreateDirectoryA();
        if (r != 0 && r != 7)
            return r;
    }
    CFileSp spec;
    const int32_t r = spec.Set((base + "/Tavin3d/" + Name() + "/" + relative).c_str());
    if (r == 0)
        out = spec;
    return r;
}

// ---- Pointer primitives -------------------------------------------------------------------------------

namespace {

// Brings the cursor's display count to exactly the target, whatever unmatched calls left it at:
// one showing call first, then single steps toward the target.
void CursorCountTo(int32_t target)
{
    // Each call returns the new count, and the first one is how the present count is learnt. Left
    // at -3 with target -1, it gives -2 and one more reaches -1; left at 2 with target 0, it gives
    // 3 and three hiding calls reach 0.
    int32_t count = platform::ShowCursor(true);
    while (count < target)
        count = platform::ShowCursor(true);
    while (count > target)
        count = platform::ShowCursor(false);
}

} // namespace

void CPlatform::show_p()
{
    // The cursor shows at a count of 0 or more and is hidden below it, so this 0 and the -1 of
    // hide_p are one call apart.
    CursorCountTo(0);
    cursorHidden_ = 0;
}

void CPlatform::hide_p()
{
    CursorCountTo(-1);
    cursorHidden_ = 1;
}

void CPlatform::setready_p()
{
    platform::SetWaitCursor(false);
    cursorBusy_ = 0;
}

void CPlatform::setbusy_p()
{
    platform::SetWaitCursor(true);
    cursorBusy_ = 1;
}

CXTCanvas* CPlatform::SetCapture(CXTCanvas* canvas)
{
    // A null canvas releases the capture. Both sides must be told, the window system and the
    // framework's own record, or the two would disagree about who has the pointer.
    platform::SetCapture(canvas ? canvas->DestWindow() : 0);
    return CAppl::SetCapture(canvas);
}

int32_t CPlatform::heart_p()
{
    CPlatformData data;
    const int32_t r = Send(kRcvPointer, data, 0);
    // When no receiver answers, Message0 is the result, so a receiver can also reply through data.
    return r != 0 ? r : int32_t(data.Message0());
}
