/*
 * Carries the program from its command line to its exit. QuarnMain hands over to a running
 * instance or makes the application, stores the arguments and runs it. RunBegin shows the splash
 * screen while StartUserInterface reads texts and preferences, starts the engine and builds the
 * windows. Messages, keys and commands go to the palette manager first and to the base class when
 * it leaves them. RunEnd and the destructor take things down, users before what they use. The
 * members_ record, with its folder, file names and palette manager, is what these steps share.
 */
#include "quarn/app/QuarnApp.h"

#include "quarn/netrenderui/NetworkMovieJobs.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PosewrightTransfers.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/palettes/PrefsDialog.h"
#include "imagegate/ImGt.h"
#include "platform/Gdi.h"
#include "platform/InstanceChannel.h"
#include "platform/ScratchFiles.h"
#include "platform/ScreenSaver.h"
#include "platform/SessionEnd.h"
#include "platform/SystemInfo.h"
#include "quarn/controls/EditControl.h"
#include "quarn/edit/Quarn3dObjectUI.h"
#include "quarn/scene/3dObject.h"
#include "quarn/app/EngineServices.h"
#include "quarn/app/Splashscreen.h"
#include "quarn/shell/Preferences.h"

namespace {

constexpr uint64_t kQuarnAppLeastMemory = 16777216;
// The scratch names' search ends with the triple that starts here.
constexpr int32_t kScratchLastTriple = 99;

// Copies text into a field of size bytes, cut to fit and always terminated.
void QuarnAppCopyField(char* out, uint32_t size, const char* text)
{
    if (size == 0)
        return;
    // A null text empties the field instead of reaching %s.
    std::snprintf(out, size, "%s", text ? text : "");
}

void QuarnAppStartFailure(const char* what, int32_t code)
{
    std::fprintf(stderr, "Quarn: start-up stopped: %s (%d).\n", what, code);
}

bool QuarnAppIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

// ---- The application object ----------------------------------------------------------------------

CQuarnApp::CQuarnApp()
{
    // This form starts no service; the destructor therefore tests the server, the saved creator
    // and the screen saver flag before it undoes them.
    SetPaletteManager(&members_.paletteManager);
}

CQuarnApp::CQuarnApp(const CPlatformParms& parms) : CFulcrumApp(parms)
{
    SetPaletteManager(&members_.paletteManager);
    // The screen saver stays off while the program runs; the setting found comes back at the end.
    screenSaverWasActive_ = platform::ScreenSaverEnabled() ? 1 : 0;
    // The setting is read before it is switched off; read afterwards, it would be the program's
    // own value that came back at the end.
    platform::SetScreenSaverEnabled(false);
    // The end of the session comes as a quit, which asks to save what is unsaved.
    platform::WatchSessionEnd(AppWindow());
    // Every object the program makes gets the program's view companion, with its handles.
    formerCompanionCreator_ = C3dObject::sDefaultCompanionCreator;
    // The former creator is saved one step earlier, so that the destructor can put it back.
    C3dObject::sDefaultCompanionCreator = &CQuarn3dObjectUI::Create;
    QuarnAppCopyField(members_.dataFolder, sizeof members_.dataFolder, CQuarnAppMembers::kDefaultDataFolder);
    // The network render server keeps its job index in the user's settings folder; jobs left
    // pending by the last run are taken up again. Its file errors do not stop the program.
    CFileSp index;
    if (ResolvePersRelative(kNetJobIndexName, index) == kNoErr && index.Path()) {
        std::string folder = index.Path();
        // Counts on the resolved path ending in the index's name: cutting off that many characters
        // leaves the folder with its separator.
        folder.resize(folder.size() - std::strlen(kNetJobIndexName));
        netRenderServer_ = std::make_unique<CNarServer>(0, folder);
        InstallNetworkMovieHooks(netRenderServer_.get());
        try {
            netRenderServer_->RecoverJobIndex();
            // A job is handed only to a running server: it listens from here on. A server that
            // cannot listen keeps the jobs pending for the next start.
            if (netRenderServer_->HasPendingJobs()) {
                // This inner block keeps a failed Start from skipping RestorePendingJobs, which
                // the outer handler would do.
                try {
                    netRenderServer_->Start();
                } catch (const std::exception&) {
                }
                netRenderServer_->RestorePendingJobs();
            }
        } catch (const std::exception&) {
        }
        // A quit asks about the jobs it still runs.
        members_.paletteManager.SetNetworkJobs(netRenderServer_.get());
    }
}

CQuarnApp::~CQuarnApp()
{
    // The hooks and the palette manager hold plain pointers to the server. Both are cleared in
    // this body, because the server itself is freed with the members, after the body ends.
    if (netRenderServer_)
        InstallNetworkMovieHooks(nullptr);
    platform::StopWatchingSessionEnd(AppWindow());
    members_.paletteManager.SetNetworkJobs(nullptr);
    members_.paletteManager.ReleaseWindows();
    members_.paletteManager.ReleaseResourceFiles();
    // Does nothing when RunEnd has already ended the engine.
    TerminateEngine();
    if (formerCompanionCreator_)
        C3dObject::sDefaultCompanionCreator = formerCompanionCreator_;
    if (screenSaverWasActive_)
        platform::SetScreenSaverEnabled(true);
    // Another application object may have set its own manager since; only this object's pointer is
    // withdrawn.
    if (GetPaletteManager() == &members_.paletteManager)
        SetPaletteManager(nullptr);
}

int32_t CQuarnApp::SetArguments(int32_t count, const char* const* vector)
{
    // A new call replaces the former arguments. A null vector leaves the list empty, and an append
    // that fails leaves the arguments before it in place.
    StringListClear(members_.arguments);
    for (int32_t i = 0; vector && i < count; ++i)
        if (int32_t err = StringListAppend(members_.arguments, vector[i]))
            return err;
    return kNoErr;
}

bool CQuarnApp::CreateEnvironments(const CFileSp*, const CFileSp*, const CFileSp*)
{
    // The caller's three files are ignored: the names are chosen here, or, without a private
    // folder, left to the base class.
    const std::string folder = platform::PrivateRuntimeFolder();
    if (folder.empty())
        return CFulcrumApp::CreateEnvironments(nullptr, nullptr, nullptr);
    // No other instance searches the folder while this one chooses its names and takes its file.
    const int lock = platform::LockFolder(folder);
    CFileSp specs[3];
    std::string paths[3];
    // Tries the triples 0-2, 3-5 and so on up to 99-101. When none is free, the loop runs out and
    // the paths of the last triple, 99 to 101, are used.
    for (int32_t n = 0; n <= kScratchLastTriple; n += 3) {
        bool free = true;
        for (int32_t k = 0; k < 3; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/v5spool%ld.tmp", long(n + k));
            // Set for the whole triple even after one file was found held, since the last triple
            // is used as it stands.
            paths[k] = folder + name;
            free = free && !platform::ScratchFileHeld(paths[k]);
        }
        if (free)
            break;
    }
    for (int32_t k = 0; k < 3; ++k)
        (void)specs[k].Set(paths[k].c_str());
    const bool made = CFulcrumApp::CreateEnvironments(&specs[0], &specs[1], &specs[2]);
    if (made) {
        // One hold, on the third file, stands for the whole triple: a triple with one held file
        // counts as taken.
        scratchPath_ = paths[2];
        scratchHold_ = platform::HoldScratchFile(scratchPath_);
    }
    // Given back only after the hold is in place; earlier, another instance could pick the same
    // triple.
    platform::UnlockFolder(lock);
    return made;
}

void CQuarnApp::DestroyEnvironments()
{
    // The bridge is closed and freed while its host still exists, because it was given a pointer
    // to that host.
    if (bridge_)
        bridge_->Close();
    bridge_.reset();
    bridgeHost_.reset();
    CFulcrumApp::DestroyEnvironments();
    // The hold outlasts the environments, so the scratch names are not given up while the files
    // are still in use.
    platform::ReleaseScratchFile(scratchHold_);
    scratchHold_ = -1;
}

int32_t CQuarnApp::ResolveDataRelative(const char* path, CFileSp& out)
{
    return ResolveApplRel_(path, members_.dataFolder, out);
}

int32_t CQuarnApp::CreateBridge()
{
    bridge_.reset(new (std::nothrow) PosewrightBridge);
    // Running out of memory here is no error: the program goes on without the link.
    if (!bridge_)
        return kNoErr;
    // Takes the document window's pointer as it is now, so the windows have to be built before
    // this call.
    bridgeHost_.reset(new (std::nothrow) CPosewrightTransfers(*bridge_, CDocWindow::sDocWindow));
    bridge_->SetHost(bridgeHost_.get());
    PosewrightBridge::sProgramBridge = bridge_.get();
    const CStringList& arguments = members_.arguments;
    // The link is opened only when the switch was given; the first match decides the result and
    // the rest is not read.
    for (const std::string& argument : arguments)
        if (argument == PosewrightBridge::kOpenSwitch) {
            const int32_t code = bridge_->OpenLinkFromSwitch();
            if (code != kNoErr)
                std::fprintf(stderr, "Quarn: the link to the figure-posing program cannot be opened (%d).\n", code);
            return code;
        }
    return kNoErr;
}

bool CQuarnApp::SetupResEnv(const CFileSp* file)
{
    // A file given by the caller is used as it is; null stands for the system file in the data
    // folder.
    if (file)
        return CFulcrumApp::SetupResEnv(file);
    CFileSp system;
    const std::string relative = std::string(members_.dataFolder) + kSystemFile;
    if (const int32_t code = ResolveApplRelative(relative.c_str(), system)) {
        QuarnAppStartFailure("\"system.dat\" cannot be found", code);
        return false;
    }
    return CFulcrumApp::SetupResEnv(&system);
}

void CQuarnApp::RunBegin()
{
    // Each failure below is printed, calls Stop and returns. The unique pointers then free what
    // was made so far, in reverse order.
    CPointerBusy busy;
    // The edit control class is there before any window or plug-in dialog makes a field on it.
    CEditControl::Register();
    // The outside flight-recorder library does not exist here: start-up goes on without it.
    if (!members_.paletteManager.IsValid()) {
        QuarnAppStartFailure("the palette manager is not valid", kErrFailedCreation);
        Stop();
        return;
    }
    CFileSp file;
    const std::string relative = std::string(members_.dataFolder) + kSplashFile;
    if (const int32_t code = ResolveApplRelative(relative.c_str(), file)) {
        QuarnAppStartFailure("\"splashscreen.dat\" cannot be found", code);
        Stop();
        return;
    }
    // Must outlive the splash screen, which gets a plain pointer to it.
    auto env = std::make_unique<CResourceEnv>(file, CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
    if (!env->IsValid()) {
        QuarnAppStartFailure("\"splashscreen.dat\" is missing or not a resource file", kErrFailedCreation);
        Stop();
        return;
    }
    auto function = std::make_unique<CUICmFunction>(CDynParms(0, 16));
    auto splash = std::make_unique<CSplashscreen>(env.get(), function.get());
    splash->fadeScale = splashFadeScale;
    if (!splash->IsValid()) {
        QuarnAppStartFailure("the splash screen cannot be made", kErrFailedCreation);
        Stop();
        return;
    }
    if (const int32_t code = splash->Setup()) {
        QuarnAppStartFailure("the splash screen cannot be set up", code);
        Stop();
        return;
    }
    HideMenuBar(true);
    const CiRect desktop = FulcrumDesktop();
    const CiRect own = splash->Destination();
    // Centred on the desktop: with 1280 pixels of width and a splash of 480, the left edge lies
    // (1280 - 480) / 2 = 400 pixels in.
    splash->MoveTo(C2iVector(desktop.left + (desktop.Width() - own.Width()) / 2,
                             desktop.top + (desktop.Height() - own.Height()) / 2));
    splash->ShowSplash();
    splash->ForceUpdate();
    splash->RunOpeningFade();
    // The qualified call goes past this class's ShowMenuBar, so no owned popups are shown and the
    // application window is not invalidated.
    CPlatform::ShowMenuBar();
    if (const int32_t code = StartUserInterface(*this, splash.get())) {
        QuarnAppStartFailure("the user interface cannot be built", code);
        Stop();
    }
    // The splash screen goes first, then the command function and the resource file it was built
    // with.
    splash.reset();
    function.reset();
    env.reset();
}

void CQuarnApp::RunEnd()
{
    ShowMenuBar();
    CPaletteManager& manager = members_.paletteManager;
    manager.HideWindows();
    // The progress window was built on the document window's command function, so it goes before
    // TearDown.
    DeleteProgressWindow();
    // The windows write their settings into the preferences record as they go; every window
    // goes before the file it was built from, and the record is stored after them all.
    // A record that start-up never read would only put the defaults over the stored one.
    // The store answers 1 when the record was stored; the user hears of a record left unstored.
    if (const int32_t stored = manager.TearDown(preferencesRead_ != 0); preferencesRead_ != 0 && stored != 1)
        NotifyError("The preferences could not be stored in the user's data folder.");
    // The image library ends after the windows, which let their image links go as they end.
    imGt::Terminate();
    CUIHostCanvas::Terminate();
    TerminateEngine();
}

int32_t CQuarnApp::Process()
{
    // Errors of queued commands and documents are told to the user, yet the result stays 0, so one
    // failure does not stop the rounds. The base's Process, with its sleep, is not called.
    const int32_t sent = members_.paletteManager.Commands().SendQueueMsgs();
    if (sent != 0 && sent != kStatusHandled)
        Tell(sent);
    const int32_t batch = members_.paletteManager.RunQueuedDocuments();
    if (batch != 0 && batch != kStatusHandled)
        Tell(batch);
    return 0;
}

void CQuarnApp::AutoMenuBar_()
{
    CiRect desktop = FulcrumDesktop();
    CiRect bounds = FulcrumAvailableWindowPositioningBounds();
    for (CiRect* r : {&desktop, &bounds}) {
        // Both areas shrink by a pixel on each side. On a desktop 1920 pixels wide, a pointer at x
        // = 0 or x = 1919 then counts as resting on the edge.
        r->top += 1;
        r->left += 1;
        r->bottom -= 1;
        r->right -= 1;
    }
    const C2iVector at = PointerLoc();
    const uint32_t now = CTimer::MilliSeconds();
    // The hidden bar shows when the pointer rests on the desktop's outermost pixels; the shown
    // bar hides when the pointer rests inside the working bounds.
    const bool waiting = MenuBarHidden() ? !desktop.InOpenR(at) : bounds.InOpenR(at);
    // A pointer that moves away drops the wait, so the delay must pass in one stretch.
    if (!waiting) {
        menuBarPending_ = 0;
        return;
    }
    if (!menuBarPending_) {
        menuBarPending_ = 1;
        menuBarSince_ = now;
        return;
    }
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32.
    if (now - menuBarSince_ <= kMenuBarDelayMs)
        return;
    menuBarPending_ = 0;
    if (MenuBarHidden()) {
        SetPointerReady();
        ShowMenuBar();
    } else {
        HideMenuBar(true);
    }
}

int32_t CQuarnApp::Heartbeat(bool dispatch, bool pointer, bool pulse)
{
    int32_t result = 0;
    if (IsFrontProcess()) {
        // The bar does not come and go on its own while the application or a command is modal.
        if (MenuBarAuto() && Modality() == 0 && members_.paletteManager.Commands().Modality() == 0)
            AutoMenuBar_();
        if (pulse) {
            const uint32_t count = RaisePulse_();
            if (CCmFunction* chain = HeartbeatCF()) {
                const CCFEntryParms parms(0, 0, intptr_t(count));
                result = chain->Execute(&parms);
                // Only the first failure in a row is told. With results 0, 5, 5, 0, 5 the user
                // hears of the second and the fifth; without the latch a lasting failure would
                // report on each pulse.
                if (result != 0 && beatLatch_)
                    Tell(result);
                beatLatch_ = result == 0 ? 1 : 0;
            }
        }
    }
    // The pointer's tracking and the events go on even while a member of the chain keeps
    // failing: the program stays usable and can be quit.
    if (pointer)
        PointerHeart(true);
    // What the link to the figure-posing program took in since the last beat.
    if (bridge_)
        bridge_->HandlePendingMessages();
    if (dispatch)
        Dispatch();
    // The chain's result alone: what the bridge or the events did is not part of it.
    return result;
}

int32_t CQuarnApp::DispatchKeyDown(CPlatformData& data)
{
    // A control character typed with Control keeps the words the key gave it.
    if (!(ControlDown() && data.WParam() < 32 && data.WParam() != VK_CONTROL)) {
        // VK_CONTROL is 17 and so below 32 itself; the condition names it apart so that the
        // Control key alone is treated like an ordinary key.
        data.SetMessage0(data.WParam());
        data.SetMessage1(0);
    }
    // Three outcomes: handled ends the key here, an error is told and ends it too, and 0 passes it
    // on to the base class and its console keys.
    const int32_t own = members_.paletteManager.HandleKeyDown(data);
    if (own == kStatusHandled)
        return own;
    if (own != 0) {
        Tell(own);
        return own;
    }
    const int32_t result = CFulcrumApp::DispatchKeyDown(data);
    if (result != 0 && result != kStatusHandled) {
        data.SetResult(1);
        Tell(result);
    }
    return result;
}

int32_t CQuarnApp::HandleInitMenu(CPlatformData&)
{
    CPaletteManager& manager = members_.paletteManager;
    // Nothing is updated while something is modal, so the items keep the states they had.
    if (Modality() == 0 && manager.Commands().Modality() == 0)
        manager.UpdateMenuCommandStates(manager.DocWindow());
    return 1;
}

int32_t CQuarnApp::HandleClose(CPlatformData&)
{
    return members_.paletteManager.ExecuteCommand(kCommandQuit);
}

int32_t CQuarnApp::HandleQuit(CPlatformData&)
{
    return members_.paletteManager.ExecuteCommand(kCommandQuit);
}

void CQuarnApp::OnQuit()
{
    members_.paletteManager.ExecuteCommand(kCommandQuit);
}

int32_t CQuarnApp::HandleCommand(CPlatformData& data)
{
    // The platform's menu bar names the chosen item by its number and its menu.
    const auto holder = reinterpret_cast<HMENU>(data.LParam());
    const int32_t item = int32_t(data.WParam());
    // The menu goes into the first word and the item into the second, before the manager gets the
    // data.
    data.SetMessage0(uintptr_t(data.LParam()));
    data.SetMessage1(uintptr_t(item));
    if (!holder)
        return 0;
    int32_t result = 0;
    if (!members_.paletteManager.HandleMenuCommand(data, result))
        return CFulcrumApp::HandleCommand(data);
    // The result turns round here: a command that worked answers 1, for a message taken, and one
    // that failed is told and answers 0.
    if (result == 0 || result == kStatusHandled)
        return 1;
    Tell(result);
    return 0;
}

int32_t CQuarnApp::DispatchWindowsMessage(CPlatformData& data)
{
    CPaletteManager& manager = members_.paletteManager;
    switch (data.Message()) {
    case WM_CLOSE:
        // Answered as taken whatever the command gives back, so a quit the user cancels does not
        // reach the default closing.
        manager.ExecuteCommand(kCommandQuit);
        return 1;
    case WM_QUERYENDSESSION:
        // As in Win32, 1 lets the session end and 0 holds it up.
        data.SetResult(manager.HandleEndSession() ? 1 : 0);
        return 1;
    case WM_SYSCHAR:
        // Alt and a letter neither beeps nor opens a system menu.
        return 1;
    default:
        if (const int32_t handled = manager.HandleWindowsMessage(data))
            return handled;
        return CFulcrumApp::DispatchWindowsMessage(data);
    }
}

bool CQuarnApp::ShowMenuBar()
{
    // A bar already shown ends the call, so popups hidden by minimising do not come back this way;
    // the restore command shows them itself.
    if (!MenuBarHidden())
        return true;
    CFulcrumApp::ShowMenuBar();
    ShowOwnedPopups_(true);
    if (AppWindow())
        platform::InvalidateRect(AppWindow(), nullptr, false);
    return true;
}

void CQuarnApp::ShowOwnedPopups_(bool show)
{
    const HWND app = AppWindow();
    if (!app)
        return;
    if (!show) {
        // Minimising can come here twice, by WM_SYSCOMMAND and by WM_SIZE. The second walk finds
        // those windows invisible and adds nothing, and the list is not emptied, so the windows of
        // the first walk are still remembered.
        for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w))
            if (platform::GetOwner(w) == app && platform::IsWindowVisible(w))
                hiddenPopups_.push_back(w);
        for (HWND w : hiddenPopups_)
            platform::ShowWindow(w, false);
        return;
    }
    // Only the windows hidden with the application window come back.
    for (HWND w : hiddenPopups_)
        if (platform::GetOwner(w) == app)
            platform::ShowWindow(w, true);
    // Emptied so that a later showing does not bring up windows that were hidden for another
    // reason since.
    hiddenPopups_.clear();
}

bool CQuarnApp::MayShowMenuBar_()
{
    CPaletteManager& manager = members_.paletteManager;
    // With no modal command the answer is yes. During one, a visible room refuses, and otherwise
    // the hold flag decides.
    if (manager.Commands().Modality() == 0)
        return true;
    for (CPaletteManager::EWindow room : CPaletteManager::kRooms)
        if (CUIHostCanvas* w = manager.Window(room); w && w->Visible())
            return false;
    return !menuBarHeld_;
}

int32_t CQuarnApp::HandleMouseActivate(CPlatformData& data)
{
    if (!IsFrontProcess()) {
        // From the background, the clicked window is made active by hand, because the answer
        // MA_NOACTIVATE keeps the click itself from doing it.
        platform::SetActiveWindow(data.Window());
        data.SetResult(MA_NOACTIVATE);
        return 1;
    }
    // The program's windows are not activated by a click; the application window keeps the
    // keys, and the menu bar comes back.
    data.SetResult(MA_NOACTIVATE);
    if (MayShowMenuBar_() && MenuBarHidden())
        ShowMenuBar();
    return 1;
}

int32_t CQuarnApp::HandleMenuSelect(CPlatformData& data)
{
    // A zero item leaves the last menu as it was.
    if (data.WParam() != 0)
        lastMenu_ = uint32_t(data.LParam());
    return 0;
}

int32_t CQuarnApp::PaintAppWindow()
{
    PAINTSTRUCT paint;
    // Nothing is drawn between the two calls. As in Win32, the pair marks the area as painted;
    // without it the paint message would keep coming.
    if (!platform::BeginPaint(AppWindow(), paint))
        return 0;
    platform::EndPaint(AppWindow(), paint);
    return 1;
}

int32_t CQuarnApp::ResetCursor()
{
    return CCursor::SetCursor(CCursor::kArrow);
}

int32_t CQuarnApp::MenuBarAccess()
{
    CPaletteManager& manager = members_.paletteManager;
    if (manager.Commands().Modality() != 0)
        return 1;
    // Option keeps a hidden bar hidden and is answered with 1, as a modal command is; a plain
    // access is answered with 0.
    const bool option = OptionDown();
    if (!option && MenuBarHidden())
        ShowMenuBar();
    manager.UpdateMenuCommandStates(manager.DocWindow());
    return option ? 1 : 0;
}

int32_t CQuarnApp::MenuBarDispatcher(CPlatformData& data)
{
    constexpr WPARAM kSysMinimize = 0xF020, kSysClose = 0xF060, kSysRestore = 0xF120;
    CPaletteManager& manager = members_.paletteManager;
    switch (data.Message()) {
    case WM_NCACTIVATE:
        ApplyMonitorPreference(manager, false);
        // A deactivation, with a zero first word, is answered here and does not reach the base
        // class.
        return data.WParam() != 0 ? CFulcrumApp::MenuBarDispatcher(data) : 1;
    case WM_SIZE:
        if (data.WParam() != SIZE_MINIMIZED)
            return CFulcrumApp::MenuBarDispatcher(data);
        ShowOwnedPopups_(false);
        return 1;
    case WM_SYSCOMMAND:
        // Win32 keeps the low four bits for itself, so they are masked off: 0xF063 is still the
        // close command, 0xF060.
        switch (data.WParam() & 0xFFF0) {
        case kSysMinimize:
            ShowOwnedPopups_(false);
            platform::MinimizeWindow(AppWindow());
            return 1;
        case kSysRestore:
            if (MayShowMenuBar_()) {
                // Hidden first because ShowMenuBar returns at once when the bar is not hidden, and
                // its redraw would then be left out.
                HideMenuBar(false);
                ShowMenuBar();
            }
            // Needed when the bar may not be shown. After ShowMenuBar has run, the list is already
            // empty and this changes nothing.
            ShowOwnedPopups_(true);
            manager.ResetPalettes();
            return 1;
        case kSysClose:
            // A quit answered with 0 leaves the switch and goes on to the menu bar's access below.
            if (HandleQuit(data) != 0)
                return 1;
            break;
        default:
            break;
        }
        MenuBarAccess();
        return 1;
    default:
        return CFulcrumApp::MenuBarDispatcher(data);
    }
}

void CQuarnApp::NotifyError(const char* text)
{
    // At most 219 characters are shown, cut where a character begins.
    constexpr size_t kShown = 219;
    std::string shown = text ? text : "";
    if (shown.size() > kShown) {
        size_t cut = kShown;
        // In UTF-8 a byte of the form 10xxxxxx continues a character. With a three-byte character
        // at bytes 217 to 219, the cut goes back from 219 to 217 and the whole character is
        // dropped.
        while (cut > 0 && (uint8_t(shown[cut]) & 0xC0) == 0x80)
            --cut;
        shown.resize(cut);
    }
    CFulcrumApp::NotifyError(shown.c_str());
}

int32_t CQuarnApp::PersAccess(CResourceEnv*& out)
{
    return PersAccess_(out, "Vld6", "Vprf");
}

int32_t CQuarnApp::ResolvePersEnv_(CFileSp& out)
{
    // An empty name falls back to the built-in one, so the path always has a file name.
    const char* name = members_.prefsFileName[0] ? members_.prefsFileName : kDefaultPrefsFile;
    return ResolvePersRelative(name, out);
}

// ---- Creation and the command line ---------------------------------------------------------------

uint64_t EffectiveMemorySize(uint64_t physical)
{
    // Raises small values only: 8 MiB counts as 16 MiB, while 32 MiB stays as it is.
    return physical < kQuarnAppLeastMemory ? kQuarnAppLeastMemory : physical;
}

CQuarnApp* CreateApplication(HINSTANCE instance)
{
    const uint64_t memory = EffectiveMemorySize(platform::PhysicalMemoryBytes());
    // The platform's parameter has 32 bits, so a machine with 8 GiB passes 0xFFFFFFFF; the plain
    // cast would give 0. The pool itself gets the full 64-bit value.
    const uint32_t poolLimit = uint32_t(std::min<uint64_t>(memory, 0xFFFFFFFFu));
    // The pool comes before the selector on it and before the application is made.
    if (!CMemPool::Initialize(kQuarnPoolBlock, 1, memory))
        return nullptr;
    CSelector selector(CMemPool::Objects());
    const CPlatformParms parms(CQuarnApp::kTitle, kQuarnPoolBlock, 1, poolLimit, instance, 0, 101, true);
    try {
        // The caller owns the object. Only a lack of memory becomes null; other exceptions pass
        // through.
        return new CQuarnApp(parms);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t SplitArguments(char* text, char* table[kMaxArguments])
{
    int32_t count = 0;
    char* p = text;
    // Splits in place: the table points into the text, so the text must outlive it. The line a "b
    // c" d gives a, b c and d. Arguments past kMaxArguments are left out.
    while (p && *p && count < kMaxArguments) {
        while (QuarnAppIsBlank(*p))
            ++p;
        if (!*p)
            break;
        // A quote counts only at an argument's start: x"b c" splits at the blank into x"b and c".
        if (*p == '"') {
            char* close = std::strchr(p + 1, '"');
            // A quote without its partner ends the splitting; the arguments found before it stay.
            if (!close)
                break;
            *close = '\0';
            table[count++] = p + 1;
            p = close + 1;
            continue;
        }
        table[count++] = p;
        while (*p && !QuarnAppIsBlank(*p))
            ++p;
        // At the text's end the terminator is already there, and stepping past it would read
        // beyond the buffer.
        if (*p)
            *p++ = '\0';
    }
    return count;
}

int32_t TakeCommandLine(CQuarnApp& app, const char* commandLine)
{
    (void)QueueDocumentPaths(commandLine, app.PaletteManager());
    if (!commandLine || !*commandLine)
        return kNoErr;
    // SplitArguments writes terminators into its text, so it works on a copy, made with the
    // closing zero. The table's pointers last only as long as this copy.
    std::vector<char> copy(commandLine, commandLine + std::strlen(commandLine) + 1);
    char* table[kMaxArguments] = {};
    const int32_t count = SplitArguments(copy.data(), table);
    (void)app.SetArguments(count, table);
    return kNoErr;
}

int32_t QuarnMain(const char* commandLine)
{
    // Comes before any set-up, so a second start only passes its command line on and ends.
    if (CPlatform::HandOverToRunningInstance(CQuarnApp::kTitle, commandLine)) {
        std::fprintf(stderr, "Quarn: handed over to the Quarn already running on this display.\n");
        return 0;
    }
    FulcrumSysInitialize_(0, 0, 0);
    if (CQuarnApp* app = CreateApplication(0)) {
        {
            // The inner block ends the selector before the application is deleted.
            CSelector selector(CMemPool::Objects());
            TakeCommandLine(*app, commandLine);
            app->Run();
        }
        delete app;
    } else {
        std::fprintf(stderr, "Quarn: the application cannot be made.\n");
    }
    // The pool goes after the application, and also when none could be made.
    CMemPool::Terminate();
    FulcrumSysTerminate_();
    // The exit code is 0 even when the application could not be made; that failure shows only on
    // the error output.
    return 0;
}

// ---- Start-up steps ------------------------------------------------------------------------------

int32_t StartUserInterface(CQuarnApp& app, CUIHostCanvas* splash)
{
    // Started before the work below, so the time spent building counts towards the splash screen's
    // stay.
    CTimer timer;
    timer.RememberSeconds();
    CIntlSupport::Initialize();
    // First, because the texts give the file names used further down, such as the links file and
    // the default document.
    if (const int32_t code = ReadSystemTexts(app))
        return code;
    // The record is read once, before any window reads its settings from it.
    uint8_t read = 0;
    ReadPreferences(true, &read);
    // A failure before this point leaves the mark unset, and RunEnd then stores no preferences.
    app.SetPreferencesRead();
    imGt::Initialize((std::string(app.Members().dataFolder) + "imagegate.dat").c_str());
    if (const int32_t code = InitializeEngine())
        return code;
    if (const int32_t code = CUIHostCanvas::Initialize())
        return code;
    CPaletteManager& manager = app.PaletteManager();
    if (const int32_t code = manager.BuildWindows(app.Members().dataFolder, app.Members().linksFileName))
        return code;
    manager.RestoreRecentFiles();
    // After BuildWindows, since CreateProgressWindow fails without a document window.
    if (const int32_t code = CreateProgressWindow())
        return code;
    // The splash stays until its time is up or the user clicks.
    while (timer.DeltaSeconds() < app.splashSeconds && !app.ButtonDownsInQueue())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (splash)
        splash->Hide();
    platform::DragAcceptFiles(app.AppWindow(), true);
    app.ShowMenuBar();
    manager.ShowPalettesAtStart();
    // Holding Shift starts without the default document. A document that fails to open does not
    // stop the start.
    if (!app.ShiftDown())
        (void)manager.OpenDefaultDocument(app.Members().defaultFileName);
    app.SetStarted(true);
    // Comes last, when the document window and the arguments are there; a link that cannot be
    // opened does not fail the start.
    app.CreateBridge();
    return kNoErr;
}

int32_t ReadSystemText(const char* name, CQuarnApp& app, char* out, uint32_t size, uint32_t index)
{
    CResourceEnv* env = app.ResEnv();
    // A missing environment, list or text leaves the field untouched and still answers 0, so the
    // caller's earlier content serves as the default.
    if (!env || !out || size == 0)
        return kNoErr;
    CIxTextLocal list(*env, name, index);
    const char* text = list.IsValid() ? list.Text(index) : nullptr;
    if (!text)
        return kNoErr;
    CIntlSupport::ConvertToSys(out, int32_t(size), text, CIntlSupport::kUTF8);
    // Closes the field even if the conversion filled it to its last byte.
    out[size - 1] = '\0';
    return kNoErr;
}

int32_t ReadSystemTexts(CQuarnApp& app)
{
    CQuarnAppMembers& m = app.Members();
    // Zeroed, so that a missing language text compares as no match and the language stays as it
    // was.
    char language[32] = {};
    ReadSystemText("language", app, language, sizeof language, 0);
    if (std::strcmp(language, "Kanji") == 0 || std::strcmp(language, "kanji") == 0) {
        CIntlSupport::SetLanguage(CIntlSupport::kKanji);
        imGt::SetLanguage(1);
    }
    ReadSystemText("prefs file", app, m.prefsFileName, sizeof m.prefsFileName, 0);
    ReadSystemText("persis file", app, m.persisFileName, sizeof m.persisFileName, 0);
    ReadSystemText("help file", app, m.helpFileName, sizeof m.helpFileName, 0);
    ReadSystemText("default file", app, m.defaultFileName, sizeof m.defaultFileName, 0);
    ReadSystemText("links file", app, m.linksFileName, sizeof m.linksFileName, 1);
    ReadSystemText("plugin path", app, m.pluginPath, sizeof m.pluginPath, 0);
    // Built from the plug-in path just read, so this has to follow that read; a path too long for
    // the field is cut.
    const std::string pluginFolder = std::string(m.pluginPath) + m.dataFolder;
    QuarnAppCopyField(m.pluginFolder, sizeof m.pluginFolder, pluginFolder.c_str());
    return kNoErr;
}
