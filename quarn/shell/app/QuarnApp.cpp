/*
 * Runs the program from entry to exit. QuarnMain passes the command line to a running instance or,
 * failing that, makes the memory pool and the application object, queues the named documents and
 * calls Run. RunBegin shows the splash screen while StartUserInterface reads texts and preferences
 * and builds the windows; RunEnd takes it all down, windows before the files they came from. In
 * between, the message handlers turn menu choices, keys and dropped files into commands or queued
 * documents for the palette manager, and Process works those queues off. The steps share the
 * application's members_, above all the palette manager, the data folder and the file names read
 * from the system file.
 */
#include "quarn/shell/app/QuarnApp.h"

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
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "imagegate/ImGt.h"
#include "platform/ScreenSaver.h"
#include "platform/SystemInfo.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/PictureListSwap.h"
#include "quarn/shell/app/EngineServices.h"
#include "quarn/shell/app/Splashscreen.h"
#include "quarn/shell/Preferences.h"

namespace {

// 16 MB, the floor that EffectiveMemorySize puts under the size it is given.
constexpr uint64_t kQuarnAppLeastMemory = 16777216;

// Copies text into a field of size bytes, cut to fit and always terminated.
void QuarnAppCopyField(char* out, uint32_t size, const char* text)
{
    // With no room even for the terminator nothing may be written, so the field is left alone.
    if (size == 0)
        return;
    // A null text gives an empty field. With a size of 4 the text "abcdef" ends up as "abc" and
    // its terminator.
    std::snprintf(out, size, "%s", text ? text : "");
}

void QuarnAppStartFailure(const char* what, int32_t code)
{
    std::fprintf(stderr, "Quarn: start-up stopped: %s (%d).\n", what, code);
}

// A fixed set of six characters, so the answer does not change with the locale, and bytes above
// 127 may be passed as plain char, which std::isspace does not allow where char is signed.
bool QuarnAppIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool QuarnAppFileExists(const std::string& path)
{
    // The overload with an error code returns false instead of throwing when a path cannot be
    // examined. A folder also gives false, because only a regular file can be queued as a
    // document.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

// ---- The application object ----------------------------------------------------------------------

CQuarnApp::CQuarnApp()
{
    // The global pointer leads into this object, so it may be used only while the application
    // lives; the destructor takes it back.
    SetPaletteManager(&members_.paletteManager);
}

CQuarnApp::CQuarnApp(const CPlatformParms& parms) : CFulcrumApp(parms)
{
    SetPaletteManager(&members_.paletteManager);
    // The screen saver stays off while the program runs; the setting found comes back at the end.
    screenSaverWasActive_ = platform::ScreenSaverEnabled() ? 1 : 0;
    platform::SetScreenSaverEnabled(false);
    // The folder has to be set this early because SetupResEnv and RunBegin put their file names
    // directly behind it, without adding a separator.
    QuarnAppCopyField(members_.dataFolder, sizeof members_.dataFolder, CQuarnAppMembers::kDefaultDataFolder);
}

CQuarnApp::~CQuarnApp()
{
    // When RunEnd has run, these three calls are made here a second time, so each must stay
    // harmless when repeated. They also cover an application that is deleted without having run.
    // Windows go before the resource files they were built from.
    members_.paletteManager.ReleaseWindows();
    members_.paletteManager.ReleaseResourceFiles();
    TerminateEngine();
    if (screenSaverWasActive_)
        platform::SetScreenSaverEnabled(true);
    // Cleared only while it still names this object's manager, so that a manager registered later
    // by someone else stays in place.
    if (GetPaletteManager() == &members_.paletteManager)
        SetPaletteManager(nullptr);
}

// Replaces the whole list. A null vector or a count of zero leaves it empty and succeeds; a
// failing append returns its error and keeps the arguments added before it.
int32_t CQuarnApp::SetArguments(int32_t count, const char* const* vector)
{
    StringListClear(members_.arguments);
    for (int32_t i = 0; vector && i < count; ++i)
        if (int32_t err = StringListAppend(members_.arguments, vector[i]))
            return err;
    return kNoErr;
}

// A given file goes straight to the base class. Null selects the system file in the data folder,
// and when that cannot be resolved the base class is not called at all.
bool CQuarnApp::SetupResEnv(const CFileSp* file)
{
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

// Each early failure prints its reason, calls Stop and returns, and the unique pointers release
// whatever was made up to then.
void CQuarnApp::RunBegin()
{
    CPointerBusy busy;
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
    // The environment is declared before the command function and the splash screen. Locals are
    // destroyed in reverse order, so on an early return the splash screen goes before the two
    // objects it holds plain pointers to.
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
    (void)HideMenuBar(true);
    // Centres the splash screen: on a desktop from 0 to 1920 a splash 640 wide gets the left edge
    // 0 + (1920 - 640) / 2 = 640.
    const CiRect desktop = FulcrumDesktop();
    const CiRect own = splash->Destination();
    (void)splash->MoveTo(C2iVector(desktop.left + (desktop.Width() - own.Width()) / 2,
                                   desktop.top + (desktop.Height() - own.Height()) / 2));
    (void)splash->ShowSplash();
    splash->ForceUpdate();
    (void)splash->RunOpeningFade();
    (void)CPlatform::ShowMenuBar();
    // Unlike the failures above, this one does not return: the splash screen is on show by now and
    // is taken down below in either case.
    if (const int32_t code = StartUserInterface(*this, splash.get())) {
        QuarnAppStartFailure("the user interface cannot be built", code);
        Stop();
    }
    // The order matters: the splash screen was built on the function and the environment and must
    // not outlive them.
    splash.reset();
    function.reset();
    env.reset();
}

void CQuarnApp::RunEnd()
{
    (void)ShowMenuBar();
    CPaletteManager& manager = members_.paletteManager;
    manager.HideWindows();
    DeleteProgressWindow();
    // The windows write their settings into the preferences record as they go; every window
    // goes before the file it was built from, and the record is stored after them all.
    manager.ReleaseWindows();
    manager.ReleaseResourceFiles();
    // The pictures the documents' textures shared go with the last document.
    if (gPictureList) {
        // The list is emptied while it still exists, and only then destroyed; the global pointer
        // is tested first because a run may end without a list.
        EmptyPictureList(*gPictureList);
        DestroyPictureList();
    }
    // The image library stores its folder preferences; the record is stored last of all.
    (void)imGt::Terminate();
    // Stored only when start-up got as far as reading the record. A start that stopped at the
    // splash screen leaves the preferences on disk as they were.
    if (preferencesRead_)
        (void)WritePreferences();
    (void)CUIHostCanvas::Terminate();
    TerminateEngine();
}

// The idle step. Queued commands go first, then the documents waiting from drops and command
// lines. For both, 0 and kStatusHandled mean there is nothing to report; any other code goes to
// Tell. The step itself returns 0, so a failed command does not reach the caller as an error.
int32_t CQuarnApp::Process()
{
    const int32_t sent = members_.paletteManager.Commands().SendQueueMsgs();
    if (sent != 0 && sent != kStatusHandled)
        Tell(sent);
    const int32_t batch = members_.paletteManager.RunQueuedDocuments();
    if (batch != 0 && batch != kStatusHandled)
        Tell(batch);
    return 0;
}

// Works across several calls: the first call that finds the pointer in the right zone starts the
// clock, and a later one that finds it still there after more than kMenuBarDelayMs shows or hides
// the bar.
void CQuarnApp::AutoMenuBar_()
{
    CiRect desktop = FulcrumDesktop();
    CiRect bounds = FulcrumAvailableWindowPositioningBounds();
    // Shrinks both rectangles by one pixel on each side. A desktop from 0 to 1080 becomes 1 to
    // 1079, so a pointer in row 0 lies outside it and asks for the bar.
    for (CiRect* r : {&desktop, &bounds}) {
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
    // Leaving the zone even once drops the wait, and the full delay starts again on the next
    // entry.
    if (!waiting) {
        menuBarPending_ = 0;
        return;
    }
    if (!menuBarPending_) {
        menuBarPending_ = 1;
        menuBarSince_ = now;
        return;
    }
    // The unsigned difference stays right when the millisecond counter wraps: from 4294967290 to
    // 10 it gives 16.
    if (now - menuBarSince_ <= kMenuBarDelayMs)
        return;
    menuBarPending_ = 0;
    if (MenuBarHidden()) {
        SetPointerReady();
        (void)ShowMenuBar();
    } else {
        (void)HideMenuBar(true);
    }
}

int32_t CQuarnApp::Heartbeat(bool dispatch, bool pointer, bool pulse)
{
    int32_t result = 0;
    if (IsFrontProcess()) {
        // The bar is left alone while the application or the command dispatcher is in a modal
        // state.
        if (MenuBarAuto() && Modality() == 0 && members_.paletteManager.Commands().Modality() == 0)
            AutoMenuBar_();
        if (pulse) {
            // Only a pulse in the front process advances the count, which the members of the chain
            // receive as their third parameter.
            const uint32_t count = RaisePulse_();
            if (CCmFunction* chain = HeartbeatCF()) {
                const CCFEntryParms parms(0, 0, intptr_t(count));
                result = chain->Execute(&parms);
                // The latch lets only the first of a row of failures through. If beat 4 succeeds
                // and beats 5, 6 and 7 fail, beat 5 is told and the other two are silent; the next
                // success arms the latch again.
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
    if (dispatch)
        Dispatch();
    return result;
}

int32_t CQuarnApp::DispatchKeyDown(CPlatformData& data)
{
    // A control character typed with Control keeps the words the key gave it.
    if (!(ControlDown() && data.WParam() < 32 && data.WParam() != VK_CONTROL)) {
        data.SetMessage0(data.WParam());
        data.SetMessage1(0);
    }
    // The palette manager sees the key first. Only when it answers 0 does the key go on to the
    // base class, so a key it handled or failed on is not acted on twice.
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

// Brings the items' states up to date for the current document window before the menu is seen. In
// a modal state they keep the states they have.
int32_t CQuarnApp::HandleInitMenu(CPlatformData&)
{
    CPaletteManager& manager = members_.paletteManager;
    if (Modality() == 0 && manager.Commands().Modality() == 0)
        (void)manager.UpdateMenuCommandStates(manager.DocWindow());
    return 1;
}

// Closing, quitting and the menu's Quit all run the same command, so whatever that command does
// before the program ends happens on each of these ways out.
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
    (void)members_.paletteManager.ExecuteCommand(kCommandQuit);
}

int32_t CQuarnApp::HandleCommand(CPlatformData& data)
{
    // The platform's menu bar names the chosen item by its number and its menu.
    const auto holder = reinterpret_cast<HMENU>(data.LParam());
    const int32_t item = int32_t(data.WParam());
    data.SetMessage0(uintptr_t(data.LParam()));
    data.SetMessage1(uintptr_t(item));
    if (!holder)
        return 0;
    int32_t result = 0;
    bool found = false;
    // The menu is found by its platform handle, and only then is the item number translated into
    // the program's own command code. While the dispatcher is modal no menu is searched, and the
    // command goes to the base class as if it were unknown.
    if (members_.paletteManager.Commands().Modality() == 0)
        for (CMenu* menu : members_.paletteManager.MenuBar()) {
            int32_t code = 0;
            if (menu && menu->GetPlatformMenu() == holder && menu->CMenuSelection(code, item)) {
                result = members_.paletteManager.ExecuteCommand(uint32_t(code));
                found = true;
                break;
            }
        }
    if (!found)
        return CFulcrumApp::HandleCommand(data);
    // The return value tells the platform whether the command was carried out: 1 for success, 0
    // after a failure has been told.
    if (result == 0 || result == kStatusHandled)
        return 1;
    Tell(result);
    return 0;
}

int32_t CQuarnApp::DispatchWindowsMessage(CPlatformData& data)
{
    switch (data.Message()) {
    case WM_CLOSE:
        (void)members_.paletteManager.ExecuteCommand(kCommandQuit);
        return 1;
    case WM_SYSCHAR:
        // Alt and a letter neither beeps nor opens a system menu.
        return 1;
    case WM_COPYDATA: {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(data.LParam());
        // An empty or null block is ignored, and the message still counts as handled.
        if (copy && copy->lpData && copy->cbData > 0) {
            // The peer's text is ours only up to its length, terminated or not.
            const std::string text(static_cast<const char*>(copy->lpData),
                                   strnlen(static_cast<const char*>(copy->lpData), copy->cbData));
            (void)QueueDocumentPaths(text.c_str(), members_.paletteManager);
        }
        return 1;
    }
    case WM_DROPFILES: {
        // Every dropped file waits in the list for the idle step's batch, in drop order; the
        // drop goes on to the receivers.
        const auto drop = HDROP(data.WParam());
        // The index 0xFFFFFFFF asks for the number of files instead of a path.
        const UINT count = platform::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
        (void)platform::SetForegroundWindow(AppWindow());
        // Asked without a buffer, DragQueryFile returns the length without the terminator. A path
        // of exactly kDroppedPathSize characters therefore does not fit, which is why the test
        // below uses >= and not >.
        for (UINT i = 0; i < count; ++i) {
            char path[kDroppedPathSize] = {};
            // A path longer than the field would name another file: it is left out.
            if (platform::DragQueryFile(drop, i, nullptr, 0) >= sizeof path)
                continue;
            (void)platform::DragQueryFile(drop, i, path, sizeof path);
            CFileSp spec;
            if (spec.Set(path) == kNoErr)
                (void)members_.paletteManager.QueueDroppedFile(spec);
        }
        return CFulcrumApp::DispatchWindowsMessage(data);
    }
    default:
        return CFulcrumApp::DispatchWindowsMessage(data);
    }
}

int32_t CQuarnApp::ResolvePersEnv_(CFileSp& out)
{
    // The name is filled in by ReadSystemTexts. Before that call, or when the system file has no
    // such text, the field is empty and the default name is used.
    const char* name = members_.prefsFileName[0] ? members_.prefsFileName : kDefaultPrefsFile;
    return ResolvePersRelative(name, out);
}

// ---- Creation and the command line ---------------------------------------------------------------

uint64_t EffectiveMemorySize(uint64_t physical)
{
    // A machine that reports 8 MB, or 0, counts as having 16 MB; larger sizes pass unchanged.
    return physical < kQuarnAppLeastMemory ? kQuarnAppLeastMemory : physical;
}

CQuarnApp* CreateApplication(HINSTANCE instance)
{
    const uint64_t memory = EffectiveMemorySize(platform::PhysicalMemoryBytes());
    // The parameter block takes 32 bits, so 8 GB is cut to 4294967295 here, while the pool itself
    // receives the full size.
    const uint32_t poolLimit = uint32_t(std::min<uint64_t>(memory, 0xFFFFFFFFu));
    // The pool comes first, since the selector below works on it. Null is returned both when it
    // fails and when the object cannot be allocated; QuarnMain treats the two alike.
    if (!CMemPool::Initialize(kQuarnPoolBlock, 1, memory))
        return nullptr;
    CSelector selector(CMemPool::Objects());
    const CPlatformParms parms(CQuarnApp::kTitle, kQuarnPoolBlock, 1, poolLimit, instance, 0, 101, true);
    try {
        return new CQuarnApp(parms);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Cuts the text in place and stores pointers into it, so the text must be writable and outlive the
// table. The text a "b c" d gives three arguments: a, b c and d. A quote counts only at the start
// of an argument: x"y z" gives x"y and z". Arguments beyond kMaxArguments are dropped.
int32_t SplitArguments(char* text, char* table[kMaxArguments])
{
    int32_t count = 0;
    char* p = text;
    while (p && *p && count < kMaxArguments) {
        while (QuarnAppIsBlank(*p))
            ++p;
        if (!*p)
            break;
        if (*p == '"') {
            char* close = std::strchr(p + 1, '"');
            // A quote that is never closed ends the split; the arguments found before it are kept.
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
        if (*p)
            *p++ = '\0';
    }
    return count;
}

int32_t QueueDocumentPaths(const char* text, CPaletteManager& manager)
{
    // A text starting with a dash is taken to hold no paths, which is a success.
    if (!text || !*text || *text == '-')
        return kNoErr;
    std::string rest = text;
    // A double quote that ends the whole text closes the last path.
    if (rest.back() == '"')
        rest.pop_back();
    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && QuarnAppIsBlank(rest[at]))
            ++at;
        bool quoted = false;
        if (at < rest.size() && rest[at] == '"') {
            quoted = true;
            ++at;
        }
        if (at >= rest.size())
            break;
        std::string path;
        // The whole remainder is tried as one path first, so a single path with blanks works
        // without quotes. Only when no such file exists is a piece cut off, up to the closing
        // quote or the next blank. With "a b.x" "c.x" the last quote is already gone, the first
        // round cuts off a b.x, and the second finds c.x as the remainder.
        if (QuarnAppFileExists(rest.substr(at))) {
            path = rest.substr(at);
            at = rest.size();
        } else {
            const size_t closing = quoted ? rest.find('"', at) : std::string::npos;
            size_t end = closing;
            if (end == std::string::npos) {
                end = at;
                while (end < rest.size() && !QuarnAppIsBlank(rest[end]))
                    ++end;
            }
            path = rest.substr(at, end - at);
            at = end < rest.size() ? end + 1 : end;
        }
        if (path.empty())
            continue;
        // The first missing file ends the whole call; paths queued before it stay queued.
        if (!QuarnAppFileExists(path))
            return kErrNotFound;
        CFileSp spec;
        if (spec.Set(path.c_str()) != kNoErr)
            return kErrNotFound;
        if (const int32_t code = manager.QueueDroppedFile(spec))
            return code;
    }
    return kNoErr;
}

int32_t TakeCommandLine(CQuarnApp& app, const char* commandLine)
{
    (void)QueueDocumentPaths(commandLine, app.PaletteManager());
    if (!commandLine || !*commandLine)
        return kNoErr;
    // SplitArguments writes terminators into its text, so it gets a copy. The table's pointers are
    // good only until this function returns.
    std::vector<char> copy(commandLine, commandLine + std::strlen(commandLine) + 1);
    char* table[kMaxArguments] = {};
    const int32_t count = SplitArguments(copy.data(), table);
    (void)app.SetArguments(count, table);
    return kNoErr;
}

int32_t QuarnMain(const char* commandLine)
{
    // Tested before anything is initialised, so a second start has nothing to take down.
    if (CPlatform::HandOverToRunningInstance(CQuarnApp::kTitle, commandLine))
        return 0;
    (void)FulcrumSysInitialize_(0, 0, 0);
    if (CQuarnApp* app = CreateApplication(0)) {
        {
            // The inner block ends the selector before the application is deleted and the pools
            // are terminated.
            CSelector selector(CMemPool::Objects());
            (void)TakeCommandLine(*app, commandLine);
            app->Run();
        }
        delete app;
    } else {
        std::fprintf(stderr, "Quarn: the application cannot be made.\n");
    }
    (void)CMemPool::Terminate();
    (void)FulcrumSysTerminate_();
    return 0;
}

// ---- Start-up steps ------------------------------------------------------------------------------

int32_t StartUserInterface(CQuarnApp& app, CUIHostCanvas* splash)
{
    // Started before the windows are built, so the building time counts towards the splash: with
    // splashSeconds at 3 and 2 seconds of building, the wait below lasts 1 second more.
    CTimer timer;
    timer.RememberSeconds();
    CIntlSupport::Initialize();
    // Must come before the preferences, because it supplies the name that ResolvePersEnv_ uses for
    // their file.
    if (const int32_t code = ReadSystemTexts(app))
        return code;
    // The record is read once, before any window reads its settings from it.
    uint8_t read = 0;
    (void)ReadPreferences(true, &read);
    app.SetPreferencesRead();
    (void)imGt::Initialize((std::string(app.Members().dataFolder) + "imagegate.dat").c_str());
    if (const int32_t code = InitializeEngine())
        return code;
    if (const int32_t code = CUIHostCanvas::Initialize())
        return code;
    CPaletteManager& manager = app.PaletteManager();
    if (const int32_t code = manager.BuildWindows(app.Members().dataFolder))
        return code;
    manager.RestoreRecentFiles();
    if (const int32_t code = CreateProgressWindow())
        return code;
    // The splash stays until its time is up or the user clicks.
    while (timer.DeltaSeconds() < app.splashSeconds && !app.ButtonDownsInQueue())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (splash)
        (void)splash->Hide();
    (void)platform::DragAcceptFiles(app.AppWindow(), true);
    (void)app.ShowMenuBar();
    (void)manager.ShowPalettesAtStart();
    // Holding Shift during start-up skips the default document.
    if (!app.ShiftDown())
        (void)manager.OpenDefaultDocument(app.Members().defaultFileName);
    app.SetStarted(true);
    // The bridge to the figure-posing program is not part of this program yet.
    return kNoErr;
}

// A missing environment, list or text is no error and leaves the field untouched, so a value put
// there beforehand serves as the default.
int32_t ReadSystemText(const char* name, CQuarnApp& app, char* out, uint32_t size, uint32_t index)
{
    CResourceEnv* env = app.ResEnv();
    if (!env || !out || size == 0)
        return kNoErr;
    CIxTextLocal list(*env, name, index);
    const char* text = list.IsValid() ? list.Text(index) : nullptr;
    if (!text)
        return kNoErr;
    CIntlSupport::ConvertToSys(out, int32_t(size), text, CIntlSupport::kUTF8);
    // Ends the text even when the conversion has filled the field to its last byte.
    out[size - 1] = '\0';
    return kNoErr;
}

int32_t ReadSystemTexts(CQuarnApp& app)
{
    CQuarnAppMembers& m = app.Members();
    char language[32] = {};
    (void)ReadSystemText("language", app, language, sizeof language, 0);
    if (std::strcmp(language, "Kanji") == 0 || std::strcmp(language, "kanji") == 0)
        CIntlSupport::SetLanguage(CIntlSupport::kKanji);
    (void)ReadSystemText("prefs file", app, m.prefsFileName, sizeof m.prefsFileName, 0);
    (void)ReadSystemText("persis file", app, m.persisFileName, sizeof m.persisFileName, 0);
    (void)ReadSystemText("help file", app, m.helpFileName, sizeof m.helpFileName, 0);
    (void)ReadSystemText("default file", app, m.defaultFileName, sizeof m.defaultFileName, 0);
    (void)ReadSystemText("links file", app, m.linksFileName, sizeof m.linksFileName, 1);
    (void)ReadSystemText("plugin path", app, m.pluginPath, sizeof m.pluginPath, 0);
    // The two parts are joined as they are, so the plugin path has to bring its own separator:
    // "x/" and "data/" give "x/data/".
    const std::string pluginFolder = std::string(m.pluginPath) + m.dataFolder;
    QuarnAppCopyField(m.pluginFolder, sizeof m.pluginFolder, pluginFolder.c_str());
    return kNoErr;
}
