#pragma once
// CQuarnApp: the program's application object on the framework's ready-made application, with
// its member record (system texts, data folder, palette manager, argument list). Also here: the
// program's entry (QuarnMain), the creation of the application object, the reading of the
// command line and the start-up that builds the user interface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/files/PosewrightBridge.h"
#include "quarn/netrender/NarServer.h"
#include "fulcrum/core/StringList.h"
#include "quarn/app/FulcrumApp.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/pluginhost/PlugInApplication.h"

class C3dObjectUI;
class CUIHostCanvas;

class CQuarnAppMembers : public CBaseObject {
public:
    static constexpr uint32_t kFieldSize = 64;
    static constexpr const char* kDefaultDataFolder = CPlugInApplication::kDefaultDataFolder;

    // The palette manager is built here, before any window exists, on the application that
    // owns the members; the texts are empty.
    explicit CQuarnAppMembers(CAppl* appl) : paletteManager(appl) {}

    char prefsFileName[kFieldSize] = {};
    char persisFileName[kFieldSize] = {};
    char pluginPath[kFieldSize] = {};
    char helpFileName[kFieldSize] = {};
    char defaultFileName[kFieldSize] = {};
    char linksFileName[kFieldSize] = {};
    // Every user-interface file name is appended to it.
    char dataFolder[kFieldSize] = {};
    char pluginFolder[kFieldSize] = {};
    // Set while a plug-in writes an export.
    uint8_t exporting = 0;
    CPaletteManager paletteManager;
    CStringList arguments;
};

class CQuarnApp : public CFulcrumApp, public CPlugInApplication {
public:
    // The title of the application window and the key of the one-instance test.
    static constexpr const char* kTitle = "Quarn 7.1";
    static constexpr const char* kSplashFile = "splashscreen.dat";
    static constexpr const char* kSystemFile = "system.dat";
    // The persistence file when "system.dat" names none.
    static constexpr const char* kDefaultPrefsFile = "Quarn Preferences";
    // The splash screen stays up this long at start-up unless the user clicks.
    static constexpr uint32_t kSplashSeconds = 5;
    // The field a dropped file's path is read into, terminator included.
    static constexpr uint32_t kDroppedPathSize = 261;

    // The members only: no platform, no windows (tests of the members).
    CQuarnApp();
    // The platform on the parameters, the program's hooks, the application window over the
    // desktop, the data folder.
    explicit CQuarnApp(const CPlatformParms& parms);
    ~CQuarnApp() override;

    // The scratch files of spooled memory: the first triple of names "v5spool<n>.tmp" (n = 0,
    // 3, 6, ... 99) in the user's private runtime folder whose files no running instance holds
    // (files left by ended instances are deleted); this instance holds the file it uses until
    // its environments go. Whether the spool environment was made.
    bool CreateEnvironments(const CFileSp* unused1, const CFileSp* unused2, const CFileSp* scratch) override;
    // The bridge is closed and deleted, then the spool environment goes and its file is let go.
    void DestroyEnvironments() override;
    // A path in the program's data folder.
    int32_t ResolveDataRelative(const char* path, CFileSp& out) override;
    // The program's resource environment: "system.dat" in the data folder.
    bool SetupResEnv(const CFileSp* file) override;
    // The program loads no code fragments.
    bool SetupCodeFragments(const char*) override { return true; }
    // Start-up: the splash screen, then the user interface; any failure stops the application
    // (logged to the error output, no message box).
    void RunBegin() override;
    // Shutdown: the menu bar back in place, the windows hidden, then deleted before their files,
    // the preferences record stored, the engine's services ended.
    void RunEnd() override;
    // The idle step: the queued user-interface messages, then the documents waiting to be
    // opened; errors are told; 0.
    int32_t Process() override;
    // While the program is in front: the menu bar's auto-show and auto-hide and, with pulse set,
    // the heartbeat chain (an error is told once until a pass succeeds, and answered). Then,
    // with dispatch set, the pending events are handled, in front or not.
    int32_t Heartbeat(bool dispatch, bool pointer, bool pulse) override;
    // A key: the program's own keys first (the palette manager's), then the application's
    // receivers and the framework's keys. 26 when handled, 0 when not, or the error, which is
    // told.
    int32_t DispatchKeyDown(CPlatformData& data) override;
    // The menu bar opens a menu: unless a modal dialog runs, the menu commands' states are
    // recomputed from the document window; 1.
    int32_t HandleInitMenu(CPlatformData& data) override;
    // Close and quit run the menu command 'quit'.
    int32_t HandleClose(CPlatformData& data) override;
    int32_t HandleQuit(CPlatformData& data) override;
    // The framework's quit command (Control+Q) is the menu command 'quit'.
    void OnQuit() override;
    // A menu choice (the item's number and its menu) runs the item's command; 1 when it
    // succeeded, else the error is told and 0 answered.
    int32_t HandleCommand(CPlatformData& data) override;
    // WM_CLOSE quits; the end of the session quits and answers whether it may go on once the
    // save-changes question is answered; WM_SYSCHAR is swallowed; the palette manager takes the
    // second start's command line, dropped files, work area and display changes; the rest goes
    // to the framework.
    int32_t DispatchWindowsMessage(CPlatformData& data) override;
    // Shows a hidden menu bar in its place, with the windows that were hidden with it; true.
    bool ShowMenuBar() override;
    // A click on a window of the program: in the background, the window is activated; in front
    // the program's windows are not activated by a click. The hidden menu bar comes back unless
    // a modal dialog runs over a room or the bar is held back. 1.
    int32_t HandleMouseActivate(CPlatformData& data) override;
    // Remembers the menu of a selection.
    int32_t HandleMenuSelect(CPlatformData& data) override;
    // The menu bar's own messages: activation applies the rooms' monitor preference; minimising
    // hides the program's windows with it, restoring brings them back, shows the bar and lays
    // the palettes out; closing quits; other system commands open the bar (MenuBarAccess).
    int32_t MenuBarDispatcher(CPlatformData& data) override;
    // While a modal dialog runs, 1. Otherwise whether Option is held; without it a hidden bar is
    // shown; either way the menu commands' states are brought up to date.
    int32_t MenuBarAccess();
    // Begins and ends a paint of the application window: 1, or 0 when the paint cannot begin.
    virtual int32_t PaintAppWindow();
    // The standard arrow pointer; 0.
    virtual int32_t ResetCursor();
    // The save dialog every save-as goes through. The dialog starts in folder (the user's
    // documents when it is empty), shows the filter's types from filterIndex (from 1), the
    // initial name (null: none) and, withOptions, the image options (formats by file type, and
    // the panorama types when optionFlag is set). On a choice: result and exists (the file can
    // be read), folder becomes the chosen file's, size (when given) takes format value
    // 32 x (format + 1) and, with typeIndex, the width and height of the chosen panorama type.
    // result's type number is filterIndex - 1 in every case. 0; 24 cancelled; else the dialog's
    // error.
    using SImageSizeRecord = CPlugInApplication::SImageSizeRecord;
    int32_t PutFileDialog(CFileSp& result, bool& exists, CFileSp& folder, const char* filter,
                          const char* defaultExtension, const char* initialName, int32_t filterIndex,
                          bool withOptions, bool optionFlag, SImageSizeRecord* size, int32_t* typeIndex) override;
    // The width and height of a panorama of the type: 0 square on the height; 1 twice as wide
    // as 0.62 of the width; 2 and 4 four by three of k = floor(0.36 height); 3 three by four.
    static void FitPanoramaSize(int32_t type, SImageSizeRecord& size);

    // Tells the error, cut to 219 characters.
    void NotifyError(const char* text) override;
    // The persistence file: the system text "prefs file" in the user's settings folder.
    int32_t ResolvePersEnv_(CFileSp& out) override;
    // The persistence file opened for reading and writing; a new one is made with creator
    // "Vld6" and type "Vprf". 0 and the environment, or the error and null.
    int32_t PersAccess(CResourceEnv*& out) override;

    // The time the pointer must rest on the desktop's edge (or back inside) before the hidden
    // menu bar shows (or the shown one hides).
    static constexpr uint32_t kMenuBarDelayMs = 250;

    bool IsStarted() const { return started_ != 0; }
    // The network render server (made with the application object) and the bridge to the
    // figure-posing program (made when start-up ends); null when not made.
    CNarServer* NetRenderServer() const { return netRenderServer_.get(); }
    PosewrightBridge* Bridge() const { return bridge_.get(); }
    // Makes the bridge and opens it when the arguments hold its switch; its open's result (0
    // without the switch).
    int32_t CreateBridge();
    // The scratch file the spool environment uses.
    const std::string& ScratchPath() const { return scratchPath_; }
    // Whether start-up read the preferences record: only then does shutdown store it, so that
    // a start-up stopped before the reading leaves the stored settings as they were.
    bool PreferencesRead() const { return preferencesRead_ != 0; }
    void SetPreferencesRead() { preferencesRead_ = 1; }
    void SetStarted(bool on) { started_ = on ? 1 : 0; }
    CQuarnAppMembers& Members() { return members_; }
    // The plug-in host's view of the members.
    const char* DataFolderName() const override { return members_.dataFolder; }
    const char* PlugInPath() const override { return members_.pluginPath; }
    const char* PlugInFolderName() const override { return members_.pluginFolder; }
    bool Exporting() const override { return members_.exporting != 0; }
    void SetExporting(bool on) override { members_.exporting = on ? 1 : 0; }
    CPaletteManager& PaletteManager() { return members_.paletteManager; }

    // Replaces the argument list by the count arguments of vector, in order (a null entry
    // counts as an empty text; a negative count or a null vector leaves the list empty).
    // 0, or 9 when memory runs out (the arguments appended before stay).
    [[nodiscard]] int32_t SetArguments(int32_t count, const char* const* vector);
    const CStringList& Arguments() const { return members_.arguments; }

    // How long start-up holds the splash screen (tests shorten it).
    uint32_t splashSeconds = kSplashSeconds;
    // The splash screen's opening fade takes its durations times this (tests shorten it).
    double splashFadeScale = 1.0;

private:
    uint8_t menuBarHeld_ = 0;
    CQuarnAppMembers members_{this};
    std::unique_ptr<CNarServer> netRenderServer_;
    std::unique_ptr<PosewrightBridge> bridge_;
    std::unique_ptr<CPosewrightHost> bridgeHost_;
    uint32_t lastMenu_ = 0;
    uint8_t screenSaverWasActive_ = 0;
    uint8_t started_ = 0;
    // The menu bar's timing: whether the pointer's wait has begun, and when.
    uint8_t menuBarPending_ = 0;
    uint32_t menuBarSince_ = 0;
    // Set until a heartbeat error is told; set again by the next pass without error.
    uint8_t beatLatch_ = 1;
    uint8_t preferencesRead_ = 0;

    void AutoMenuBar_();
    // Hides the windows the application window owns (remembering them), or shows those again.
    void ShowOwnedPopups_(bool show);
    // Whether a click or a restore may bring the menu bar back: always without a modal dialog;
    // with one only while no room shows and the bar is not held back.
    bool MayShowMenuBar_();

    std::vector<HWND> hiddenPopups_;
    std::string scratchPath_;
    int scratchHold_ = -1;
    // The companion creator the program's replaced.
    C3dObjectUI* (*formerCompanionCreator_)() = nullptr;
};

// ---- Creation and the command line ---------------------------------------------------------------

// The memory size the pool is made for: the physical memory, at least 16 MB.
uint64_t EffectiveMemorySize(uint64_t physical);
// The block size of the framework pool.
constexpr uint32_t kQuarnPoolBlock = 6291456;
// The pool and the application object, or null.
CQuarnApp* CreateApplication(HINSTANCE instance);
// Splits text in place into at most 256 arguments: blanks separate them, a double-quoted
// argument runs to the next double quote (the quotes dropped); an unclosed quote drops its
// argument and ends the split. The number of arguments.
constexpr int32_t kMaxArguments = 256;
int32_t SplitArguments(char* text, char* table[kMaxArguments]);
// The command line of the first start: its documents queued, its arguments kept; 0.
int32_t TakeCommandLine(CQuarnApp& app, const char* commandLine);
// The program's entry on the command line; 0 in every case.
int32_t QuarnMain(const char* commandLine);

// ---- Start-up steps ------------------------------------------------------------------------------

// Builds the user interface behind the splash screen: 0 or the first error.
[[nodiscard]] int32_t StartUserInterface(CQuarnApp& app, CUIHostCanvas* splash);
// Reads the system texts of "system.dat" into the members; the language; 0.
int32_t ReadSystemTexts(CQuarnApp& app);
// Text index of list name of the application's environment, converted and cut to size, into
// out (left as it was when the list is missing); 0.
int32_t ReadSystemText(const char* name, CQuarnApp& app, char* out, uint32_t size, uint32_t index);
// The shared resources of the object classes, the render and shading services, the preview
// window and the default material's name: 0 or the first error.
[[nodiscard]] int32_t InitializeEngine();
// The part of InitializeEngine that opening and rendering a scene needs without windows: the
// scene-file services and the picture lists of picture textures and of the sky. 0 or the lists'
// error.
[[nodiscard]] int32_t InstallSceneReadingServices();
// Takes back what InitializeEngine set up.
void TerminateEngine();
// Lets go the resources the object classes share (the picture lists of picture textures and of
// the sky, their pictures first); always 0.
int32_t ReleaseSharedObjectResources();
// True between InitializeEngine and TerminateEngine.
bool EngineReady();
// The name of the default material (text 0 of "Default material").
const char* DefaultMaterialName();
// The progress window on the application's environment: 0, or 13 when it was not built.
[[nodiscard]] int32_t CreateProgressWindow();
void DeleteProgressWindow();
