#pragma once
// The windowing half of the application object: the hidden application window that carries
// the menu bar, the one window procedure of every framework window and its dispatcher, which
// offers each message to the OS chain, to its own handlers and to the receivers chain; key,
// pointer and queue queries; the desktop rectangles; error boxes.

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/DesktopGeometry.h"
#include "platform/WinShim.h"

#include <cstdint>

class CPlatformParms : public CApplParms {
public:
    CPlatformParms(const char* name = nullptr, uint32_t objPoolSize = 0, uint32_t spObjPoolSize = 0,
                   uint32_t dataPoolSize = 0, HINSTANCE instance = 0, HWND owner = 0, int32_t iconId = 0,
                   bool installMenu = false)
        : CApplParms(name, objPoolSize, spObjPoolSize, dataPoolSize),
          instance_(instance),
          owner_(owner),
          iconId_(iconId),
          installMenu_(installMenu)
    {
    }
    CPlatformParms(const CPlatformParms& other) = default;
    CPlatformParms& operator=(const CPlatformParms& other) = default;

    HINSTANCE Instance() const { return instance_; }
    void SetInstance(HINSTANCE v) { instance_ = v; }
    HWND Owner() const { return owner_; }
    void SetOwner(HWND v) { owner_ = v; }
    int32_t IconId() const { return iconId_; }
    void SetIconId(int32_t v) { iconId_ = v; }
    bool InstallMenu() const { return installMenu_ != 0; }
    void SetInstallMenu(bool v) { installMenu_ = v; }

private:
    HINSTANCE instance_;
    HWND owner_;        // null for a top-level application
    int32_t iconId_;    // 0: none
    uint8_t installMenu_;
};

class CPlatform : public CAppl {
public:
    static constexpr const char* kAppWindowClass = "fulcrum dispatcher [win32]";
    static constexpr const char* kCanvasWindowClass = "CCanvas";

    static CPlatform* Appl() { return static_cast<CPlatform*>(CAppl::Appl()); }
    static WNDPROC AppWindowProc() { return &WindowProc; }
    // The procedure of the application window and of every canvas window.
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A second start of the program: unless Space is held, hands the command line to the
    // instance of that name already running for this user, whose application window receives
    // it as WM_COPYDATA (the command line and its terminator; no data for an empty one) and
    // comes to the front. True when it was handed over: this start then ends.
    static bool HandOverToRunningInstance(const char* name, const char* commandLine);

    CPlatform();
    // CAppl's creation with the parameters, then Initialize; a failure ends the program.
    explicit CPlatform(const CPlatformParms& parms);
    // As above; Initialize only when initialize is set.
    CPlatform(const CPlatformParms& parms, bool initialize);
    ~CPlatform() override;

    // CAppl's creation, Initialize (a failure ends the program), then the mouse hook.
    bool Create(const CApplParms& parms) override;
    bool Initialize(const CApplParms& parms) override;
    bool Terminate() override;
    void SetupAppEventsHandler() override {}
    virtual void RemoveAppEventsHandler() {}

    // ---- Queries -----------------------------------------------------------------------------
    // The operating system's name as the machine description keeps it.
    const char* Platform() const override;
    bool IsFrontProcess() const override { return frontProcess_ != 0; }
    virtual bool SwitchingTask() const { return switchingTask_ != 0; }
    virtual bool InterceptAlt() const { return interceptAlt_ != 0; }
    virtual void SetInterceptAlt(bool on) { interceptAlt_ = on; }
    virtual HINSTANCE AppInstance() const { return instance_; }
    virtual HWND AppOwner() const { return owner_; }
    virtual HWND AppWindow() const { return appWindow_; }
    bool Minimized() override;
    // Captures the pointer for the canvas's window (null releases it); the previous canvas.
    CXTCanvas* SetCapture(CXTCanvas* canvas) override;

    bool IsKeyDown(uint32_t virtualKey) override;
    bool ShiftDown() override { return IsKeyDown(VK_SHIFT); }
    bool ControlDown() override { return IsKeyDown(VK_CONTROL); }
    bool OptionDown() override { return IsKeyDown(VK_MENU); }
    bool CommandDown() override { return IsKeyDown(VK_CONTROL); }
    bool CapsLockDown() override { return IsKeyDown(VK_CAPITAL); }
    bool SpaceDown() override { return IsKeyDown(VK_SPACE); }
    bool EscapeDown() override { return IsKeyDown(VK_ESCAPE); }
    bool RightArrowDown() override { return IsKeyDown(VK_RIGHT); }
    bool LeftArrowDown() override { return IsKeyDown(VK_LEFT); }
    bool UpArrowDown() override { return IsKeyDown(VK_UP); }
    bool DownArrowDown() override { return IsKeyDown(VK_DOWN); }
    bool UserCancelDown() override { return IsKeyDown(VK_ESCAPE); }
    bool ButtonDown() override;
    // Takes in the display's input first: tracking loops poll it.
    bool ButtonStillDown() override;
    bool EitherButtonDown() override;
    bool EitherButtonStillDown() override;
    bool TrackMouseDown(C2iVector& out) override;
    C2iVector PointerLoc() const override;
    void SetPointerLoc(const C2iVector& point, uint32_t unused = 0) override;
    bool ProcessingPending() override;
    bool ButtonDownsInQueue() override;
    bool UpdatesInQueue() override;
    bool KeyDownsInQueue() override;
    bool InterruptionInQueue() override;
    void FlushQueue() override;
    void WaitClick(bool heartbeat, bool dispatch, bool flush) override;

    CiRect FulcrumDesktop() override;
    CiRect FulcrumAvailableWindowPositioningBounds() override;
    CiRect MenuBarRect() override;
    bool HideMenuBar(bool automatic) override;
    bool ShowMenuBar() override;
    // Shows the text in an error box titled with the application's name; without a display
    // it goes to the error output.
    void NotifyError(const char* text) override;

    int32_t ResolveApplRelative(const char* path, CFileSp& out) override;
    int32_t ResolvePersRelative(const char* path, CFileSp& out) override;

    // The open and save dialogs; 24 when cancelled. On success the folder argument takes the
    // chosen file's folder, so that the next dialog opens there.
    int32_t GetFile(CFileSp& out, CFileSp& folder, const char* filter, const char* title, const char* defaultName,
                    int32_t* filterIndex);
    int32_t PutFile(CFileSp& out, bool& replaces, CFileSp& folder, const char* filter, const char* title,
                    const char* defaultName);

    // ---- Loop ------------------------------------------------------------------------------------
    int32_t Process() override { return 0; }
    // Drains the window-message queue.
    void Dispatch() override;

    // ---- Pointer primitives ------------------------------------------------------------------------
    void reset_p() override { show_p(); }
    void show_p() override;
    void hide_p() override;
    void setready_p() override;
    void setbusy_p() override;
    int32_t heart_p() override;

    // ---- Message handling: non-zero means the message was consumed -------------------------------
    virtual bool Dispatcher(CPlatformData& data);
    virtual int32_t DispatchButtonDown(CPlatformData& data);
    virtual int32_t DispatchKeyDown(CPlatformData& data);
    virtual int32_t DispatchUpdate(CPlatformData& data);
    virtual int32_t DispatchSuspendResume(CPlatformData& data);
    virtual int32_t DispatchWindowsMessage(CPlatformData& data);
    virtual int32_t HandleClose(CPlatformData& data);
    virtual int32_t HandleQuit(CPlatformData& data);
    virtual int32_t HandleMouseActivate(CPlatformData& data);
    virtual int32_t HandleWinSock(CPlatformData&) { return 0; }
    virtual int32_t HandleGetDlgCode(CPlatformData& data);
    virtual int32_t HandleCut(CPlatformData&) { return 0; }
    virtual int32_t HandleCopy(CPlatformData&) { return 0; }
    virtual int32_t HandlePaste(CPlatformData&) { return 0; }
    virtual int32_t HandleClear(CPlatformData&) { return 0; }
    virtual int32_t HandleUndo(CPlatformData&) { return 0; }
    virtual int32_t HandleCommand(CPlatformData& data);
    virtual int32_t HandleMenuSelect(CPlatformData&) { return 0; }
    // The menu bar is about to open a menu: the application brings its items' states up to date.
    virtual int32_t HandleInitMenu(CPlatformData&) { return 1; }
    virtual int32_t AppDispatcher(CPlatformData& data);
    virtual int32_t MenuBarDispatcher(CPlatformData& data);

protected:
    virtual void SetAppWindow(HWND window) { appWindow_ = window; }
    // Brings the active dialog window to the front (dialog windows are canvases).
    virtual void RaiseActiveWindow();
    // The edge flags of an auto-hiding panel (none hides here).
    virtual SEdgeFlags PanelEdgeFlags(const CiRect& work) const;

private:
    int32_t KeyPath_(CPlatformData& data, bool& consumed);
    // Registers the module whose resources are searched; false when no slot is free.
    bool AddResModule_(HINSTANCE module);
    static LRESULT MouseHook_(int32_t code, UINT message, const POINT& point);

    HINSTANCE instance_ = 0;
    HWND owner_ = 0;
    HWND appWindow_ = 0;
    uint8_t waitForClick_ = 0;
    uint8_t switchingTask_ = 0;
    uint8_t interceptAlt_ = 0;
    uint8_t cursorHidden_ = 0;
    uint8_t cursorBusy_ = 0;
    uint8_t frontProcess_ = 1;
    HINSTANCE resModule_ = 0;
    bool resModuleAdded_ = false;
};

